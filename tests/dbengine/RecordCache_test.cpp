// The record cache of a database file: items found again by position, the sorted list's order
// and insertion point, lifetimes of items held by callers, and the refusals of the list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Exception.h"
#include "KWdebug.h"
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

TEST(SortedInterfaceList, KeepsOffsetsInOrderAndFindsTheInsertionPoint) {
    TSortedInterfaceList list;
    for (const std::int32_t offset : {300, 100, 200})
        list.Add(ComPtr<IInterface>(static_cast<IRecordCacheItem*>(new TRecordCacheItem(offset))));
    ASSERT_EQ(3, list.Count());
    std::vector<std::int32_t> order;
    for (std::int32_t i = 0; i < list.Count(); ++i) order.push_back(list.GetItem(i).As<IRecordCacheItem>()->RecordOffset());
    EXPECT_EQ((std::vector<std::int32_t>{100, 200, 300}), order);

    struct Case {
        std::int32_t offset;
        bool found;
        std::int32_t index;
    };
    for (const Case c : {Case{100, true, 0}, Case{200, true, 1}, Case{300, true, 2}, Case{50, false, 0},
                         Case{150, false, 1}, Case{250, false, 2}, Case{301, false, 3}}) {
        std::int32_t index = -1;
        EXPECT_EQ(c.found, list.Find(c.offset, index)) << c.offset;
        EXPECT_EQ(c.index, index) << c.offset;
    }
    EXPECT_EQ(nullptr, list.GetItem(-1));
    EXPECT_EQ(nullptr, list.GetItem(3));
}

TEST(SortedInterfaceList, RefusesDuplicatesAndItemsOfAnotherKind) {
    TSortedInterfaceList list;
    const ComPtr<IInterface> item(static_cast<IRecordCacheItem*>(new TRecordCacheItem(100)));
    EXPECT_EQ(0, list.Add(item));
    try {
        list.Add(ComPtr<IInterface>(static_cast<IRecordCacheItem*>(new TRecordCacheItem(100))));
        FAIL() << "a second item of offset 100 must raise";
    } catch (const Exception& e) {
        EXPECT_STREQ("Duplicate Items are not allowed", e.what());
    }
    ASSERT_EQ(1, list.Count());
    EXPECT_EQ(item, list.GetItem(0));

    const int assertions = KWdebug_AssertionCount();
    const ComPtr<IInterface> other(static_cast<IDBFileCacheItem*>(new TDBFileCacheItem));
    EXPECT_EQ(-1, list.Add(other));
    EXPECT_EQ(assertions + 1, KWdebug_AssertionCount()) << "IRecordCacheItem expected";
    EXPECT_EQ(1, list.Count());
}

}  // namespace
}  // namespace kw
