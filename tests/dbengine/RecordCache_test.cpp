// The record cache of a database file: items found again by position and the lifetimes of items
// held by callers.

#include <gtest/gtest.h>

#include <string>

#include "c_DBFileCacheImpl.h"

namespace kw {
namespace {

TEST(RecordCache, AnItemIsFoundAgainByLetterAndPosition) {
    const ComPtr<IDBFileCacheItem> cache = CoDBFileCacheItem::Create();
    const ComPtr<IRecordCacheItem> first = cache->FindAndCreateRecordCacheItem('B', 100);
    EXPECT_EQ(0, first->BufferSize()) << "a new item holds nothing";
    EXPECT_EQ(nullptr, first->Buffer());
    EXPECT_EQ(100, first->RecordOffset());
    EXPECT_EQ(first, cache->FindAndCreateRecordCacheItem('B', 100));
    EXPECT_NE(first, cache->FindAndCreateRecordCacheItem('C', 100)) << "letters have caches of their own";
    EXPECT_EQ('B', cache->FindTableRecordCacheItem('B')->TBKz());

    cache->DeleteRecordCacheItem('B', 100);
    EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem('B')->Find(100));
    EXPECT_NE(first, cache->FindAndCreateRecordCacheItem('B', 100)) << "deleted: a new item";
}

TEST(RecordCache, NothingIsCreatedForLookupsDeletesAndOtherCharacters) {
    const ComPtr<IDBFileCacheItem> cache = CoDBFileCacheItem::Create();
    cache->DeleteRecordCacheItem('Q', 100);
    EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem('Q'));
    for (const char c : {'a', '@', '[', '\0'}) {
        EXPECT_EQ(nullptr, cache->GetTableRecordCacheItem(c));
        EXPECT_EQ(nullptr, cache->FindAndCreateRecordCacheItem(c, 1));
        cache->DeleteRecordCacheItem(c, 1);
        EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem(c));
    }
}

TEST(RecordCache, CopyToBufferReplacesTheImageAndSizeZeroEmptiesIt) {
    const ComPtr<IRecordCacheItem> item = CoDBFileCacheItem::Create()->FindAndCreateRecordCacheItem('A', 80);
    const std::string image = "record image";
    item->CopyToBuffer(image.data(), static_cast<std::int32_t>(image.size()));
    ASSERT_EQ(static_cast<std::int32_t>(image.size()), item->BufferSize());
    EXPECT_EQ(image, std::string(static_cast<const char*>(item->Buffer()), image.size()));
    EXPECT_NE(static_cast<const void*>(image.data()), item->Buffer()) << "a copy, not the caller's bytes";

    item->CopyToBuffer("xy", 2);
    EXPECT_EQ("xy", std::string(static_cast<const char*>(item->Buffer()), 2));
    item->CopyToBuffer(image.data(), 0);
    EXPECT_EQ(0, item->BufferSize()) << "the next read goes to the file again";
    EXPECT_EQ(nullptr, item->Buffer());
}

TEST(RecordCache, AnItemHeldByACallerOutlivesClearAndDelete) {
    const ComPtr<IDBFileCacheItem> cache = CoDBFileCacheItem::Create();
    ComPtr<IRecordCacheItem> held = cache->FindAndCreateRecordCacheItem('D', 8);
    held->CopyToBuffer("abc", 3);
    cache->Clear();
    EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem('D'));
    EXPECT_EQ("abc", std::string(static_cast<const char*>(held->Buffer()), 3));
    EXPECT_EQ(1u, static_cast<TRecordCacheItem*>(held.get())->RefCount()) << "only the caller holds it now";
}

}  // namespace
}  // namespace kw
