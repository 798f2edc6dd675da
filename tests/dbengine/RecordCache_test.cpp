// The record cache of a database file: items found again by position and the lifetimes of items
// held by callers.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "c_DBFileCacheImpl.h"

namespace kw {
namespace {

// Walks one item from creation to deletion. The key is the pair of letter and position: asking
// twice for 'B', 100 gives the same object, while 'C', 100 gives another.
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
    // The letter's table outlives its last item, so the lookup can be dereferenced here and it is
    // Find that returns null.
    EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem('B')->Find(100));
    // `first` is still held at this point, so its address cannot be reused and an unequal pointer
    // really means a new object.
    EXPECT_NE(first, cache->FindAndCreateRecordCacheItem('B', 100)) << "deleted: a new item";
}

TEST(RecordCache, NothingIsCreatedForLookupsDeletesAndOtherCharacters) {
    const ComPtr<IDBFileCacheItem> cache = CoDBFileCacheItem::Create();
    // Deleting for a letter that has no table yet must not make one as a side effect; the next
    // line would find it.
    cache->DeleteRecordCacheItem('Q', 100);
    EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem('Q'));
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a range check that is off
    // by one. 'a' shows that lower case is not folded to upper case.
    for (const char c : {'a', '@', '[', '\0'}) {
        EXPECT_EQ(nullptr, cache->GetTableRecordCacheItem(c));
        EXPECT_EQ(nullptr, cache->FindAndCreateRecordCacheItem(c, 1));
        cache->DeleteRecordCacheItem(c, 1);
        EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem(c));
    }
}

TEST(RecordCache, CopyToBufferReplacesTheImageAndSizeZeroEmptiesIt) {
    // The cache pointer is a temporary that is released at the end of this statement, so the item
    // has to work from here on without the caller holding its cache.
    const ComPtr<IRecordCacheItem> item = CoDBFileCacheItem::Create()->FindAndCreateRecordCacheItem('A', 80);
    const std::string image = "record image";
    item->CopyToBuffer(image.data(), static_cast<std::int32_t>(image.size()));
    ASSERT_EQ(static_cast<std::int32_t>(image.size()), item->BufferSize());
    EXPECT_EQ(image, std::string(static_cast<const char*>(item->Buffer()), image.size()));
    EXPECT_NE(static_cast<const void*>(image.data()), item->Buffer()) << "a copy, not the caller's bytes";

    item->CopyToBuffer("xy", 2);
    EXPECT_EQ("xy", std::string(static_cast<const char*>(item->Buffer()), 2));
    // The pointer is valid here and still nothing is copied: the size alone decides that the item
    // is emptied.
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
    // The cast reaches the reference count of the implementation class. A count of 1 shows that
    // Clear gave up the cache's own reference.
    EXPECT_EQ(1u, static_cast<TRecordCacheItem*>(held.get())->RefCount()) << "only the caller holds it now";
}

// Returns the stored bytes as a string, or a marker when there is no image. The length starts at
// -1 so that a miss has to set it to 0 itself; a FindImage that returned null and left the length
// alone would give "<bad length>".
std::string ImageOf(IDBFileCacheItem& cache, char letter, std::int32_t offset) {
    std::int32_t length = -1;
    const std::uint8_t* image = cache.FindImage(letter, offset, length);
    if (!image) return length == 0 ? "<none>" : "<bad length>";
    return std::string(reinterpret_cast<const char*>(image), static_cast<std::size_t>(length));
}

// Follows one position through both ways of access, StoreImage and FindImage on the cache and the
// buffer of the item, and expects each to see what the other wrote.
TEST(RecordCache, AnItemAndTheStoredImageOfItsPositionAreOne) {
    const ComPtr<IDBFileCacheItem> cache = CoDBFileCacheItem::Create();
    cache->StoreImage('E', 40, "first", 5);
    const ComPtr<IRecordCacheItem> item = cache->FindAndCreateRecordCacheItem('E', 40);
    EXPECT_EQ("first", std::string(static_cast<const char*>(item->Buffer()), 5)) << "made from the stored image";
    cache->StoreImage('E', 40, "second!", 7);
    // Buffer() is asked again after the store instead of keeping the earlier pointer, since a
    // store may put the image elsewhere.
    EXPECT_EQ("second!", std::string(static_cast<const char*>(item->Buffer()), 7)) << "a later store reaches it";
    item->CopyToBuffer("third", 5);
    EXPECT_EQ("third", ImageOf(*cache, 'E', 40)) << "its copy is what a read finds";
    cache->StoreImage('E', 40, "x", 0);
    EXPECT_EQ("<none>", ImageOf(*cache, 'E', 40));
    EXPECT_EQ(item, cache->FindTableRecordCacheItem('E')->Find(40)) << "an empty entry keeps its item";

    cache->StoreImage('E', 40, "kept", 4);
    cache->DeleteRecordCacheItem('E', 40);
    EXPECT_EQ("<none>", ImageOf(*cache, 'E', 40));
    // After the delete the item and the cache are separate: the position reads as empty while the
    // holder still sees the four bytes stored last.
    EXPECT_EQ("kept", std::string(static_cast<const char*>(item->Buffer()), 4)) << "the holder keeps the image";
    for (const char c : {'a', '[', '\0'}) {
        cache->StoreImage(c, 40, "no", 2);
        EXPECT_EQ("<none>", ImageOf(*cache, c, 40)) << c;
    }
}

// Stores, replacements of every size, deletes, items and clears in random order against a
// plain map: every entry is found with its bytes through the table's growths, its deleted
// slots and the arena's compactions, and the arena stays within a bound of what is live.
// The file's cache clears after every write and fills again with the next reads: a letter's
// table that nobody holds comes back as a new one would be, one that a caller holds keeps what it
// had for the caller.
TEST(RecordCache, AClearedLetterFillsAgainAsANewOneAndAHeldTableKeepsItsImages) {
    for (const bool holdTable : {false, true}) {
        SCOPED_TRACE(holdTable ? "table held" : "table not held");
        const ComPtr<IDBFileCacheItem> cache = CoDBFileCacheItem::Create();
        ComPtr<ITableRecordCacheItem> held;
        for (int round = 0; round < 4; ++round) {
            // The fill letters move on with each round ('a' to 'd' and 'k' to 'n'), so bytes left
            // over from the round before cannot pass as the new image.
            const std::string small(40, static_cast<char>('a' + round));
            const std::string large(20000, static_cast<char>('k' + round));
            cache->StoreImage('E', 8, small.data(), static_cast<std::int32_t>(small.size()));
            cache->StoreImage('E', 16, large.data(), static_cast<std::int32_t>(large.size()));
            ASSERT_EQ(small, ImageOf(*cache, 'E', 8));
            ASSERT_EQ(large, ImageOf(*cache, 'E', 16));
            // A plain pointer taken from a temporary ComPtr. It stays valid because the cache
            // itself holds the table, and must not be used after the Clear below.
            const auto* table = static_cast<TTableRecordCacheItem*>(cache->FindTableRecordCacheItem('E').get());
            EXPECT_EQ(2u, table->Count());
            // 65536 bytes for the shared block plus 20000 for the large image make 85536. The
            // 40-byte image lies in the shared block and adds nothing, and blocks left from an
            // earlier round would raise the sum.
            EXPECT_EQ(64u * 1024 + large.size(), table->ArenaBytes())
                << "a shared block and one of the large image's own, as in a new table";
            // Replaces the table held since the previous round, so from the second round on the
            // letter was filled while a caller still held its predecessor.
            if (holdTable) held = cache->FindTableRecordCacheItem('E');
            cache->Clear();
            EXPECT_EQ(nullptr, cache->FindTableRecordCacheItem('E'));
            EXPECT_EQ("<none>", ImageOf(*cache, 'E', 8));
            EXPECT_EQ("<none>", ImageOf(*cache, 'E', 16));
            if (holdTable) {
                EXPECT_EQ(2u, static_cast<TTableRecordCacheItem*>(held.get())->Count()) << "the caller's table keeps them";
                EXPECT_NE(nullptr, held->Find(8));
            }
        }
    }
}

// Runs 40000 random steps for each case against the cache and a map side by side, then compares
// each possible position, the entry count and the arena size.
TEST(RecordCache, ImagesStayExactThroughGrowthDeletesAndCompaction) {
    struct Case {
        const char* name;
        std::int32_t positions, spacing;
        std::size_t maxImage;
    };
    const Case cases[] = {
        {"records of one length, spaced like a data file", 3000, 200, 200},
        {"lengths from 1 byte to beyond an arena block's share", 400, 8, 40000},
        {"neighbouring positions", 5000, 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComPtr<IDBFileCacheItem> cache = CoDBFileCacheItem::Create();
        std::map<std::int32_t, std::string> model;
        // Keeps items alive past the deletes and clears of their entries, so the table also has to
        // cope with items that callers still hold.
        std::map<std::int32_t, ComPtr<IRecordCacheItem>> held;
        // The fixed seed gives the same sequence on each run, so a failure can be repeated.
        std::mt19937 rng(7);
        for (int step = 0; step < 40000; ++step) {
            const std::int32_t offset = 1 + static_cast<std::int32_t>(rng() % c.positions) * c.spacing;
            // Of 100 draws 60 store, 30 delete, 9 fetch an item, and the last one clears the table
            // if the step is a multiple of 7, which makes roughly 57 clears in 40000 steps.
            const unsigned op = rng() % 100;
            if (op < 60) {
                const std::size_t length = 1 + rng() % c.maxImage;
                std::string image(length, static_cast<char>('a' + step % 26));
                // The low byte of the step sets apart images that share a fill letter: steps 0 and
                // 26 both fill with 'a' but begin with bytes 0 and 26.
                image[0] = static_cast<char>(step);
                cache->StoreImage('R', offset, image.data(), static_cast<std::int32_t>(length));
                model[offset] = image;
            } else if (op < 90) {
                cache->DeleteRecordCacheItem('R', offset);
                model.erase(offset);
            } else if (op < 99) {
                held[offset] = cache->FindAndCreateRecordCacheItem('R', offset);
                // Fetching an item makes an empty entry where there was none, and leaves an
                // existing image as it is.
                if (!model.count(offset)) model[offset] = "";
            } else if (step % 7 == 0) {
                // Empties the table in place, unlike Clear on the cache, which drops the table.
                // The pointer is null as long as nothing was stored for the letter.
                if (const ComPtr<ITableRecordCacheItem> table = cache->FindTableRecordCacheItem('R')) table->Clear();
                model.clear();
            }
        }
        const auto* table = static_cast<TTableRecordCacheItem*>(cache->GetTableRecordCacheItem('R').get());
        EXPECT_EQ(model.size(), table->Count());
        std::size_t live = 0;
        // Goes over the positions instead of the model's entries, so that deleted ones are checked
        // for being gone too.
        for (std::int32_t p = 0; p < c.positions; ++p) {
            const std::int32_t offset = 1 + p * c.spacing;
            const auto it = model.find(offset);
            const std::string expected = it == model.end() || it->second.empty() ? "<none>" : it->second;
            if (it != model.end()) live += it->second.size();
            ASSERT_EQ(expected, ImageOf(*cache, 'R', offset)) << offset;
        }
        // The slack beyond four times the live bytes is two blocks and two images of the largest
        // size: 131072 + 2 * 64 = 131200 bytes for the neighbouring positions.
        EXPECT_LE(table->ArenaBytes(), 4 * live + 2 * 64 * 1024 + 2 * c.maxImage) << "given-up bytes are reclaimed";
    }
}

}  // namespace
}  // namespace kw
