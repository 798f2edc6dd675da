/*
 * Keeps record images in memory, one hash table per table letter, keyed by the record's offset in
 * the data file. A stored image first lies as plain bytes in large blocks that its table fills
 * from front to back. When a caller asks for the record as an object, the bytes move into a
 * reference-counted item, and from then on later stores and reads of that offset go through the
 * item. Space of replaced or deleted images is only counted, until compaction copies the live ones
 * into fresh blocks. Clearing the file's cache sets emptied tables aside for reuse by the same
 * letter.
 */
#include "c_DBFileCacheImpl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "KWdebug.h"

namespace kw {

namespace {
bool IsTableLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Images up to a quarter of a block share blocks; a larger one gets a block of its own.
constexpr std::size_t kArenaBlockBytes = 64 * 1024;
constexpr std::size_t kSharedImageLimit = kArenaBlockBytes / 4;
constexpr std::size_t kMinSlots = 16;

// Offsets are positions in the data file, spaced by record lengths: a multiplicative hash
// spreads them over the slots.
std::size_t SlotOf(std::int32_t offset, std::size_t mask)
{
    // The cast through uint32_t keeps a negative offset from being sign-extended. The slot comes
    // from the upper half of the product, because its low bits depend only on the low bits of the
    // offset, which evenly spaced records share.
    const std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(offset)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask;
}
}  // namespace

// The old buffer goes first, so ABuffer must not point into it. Nil or a size of 0 or less leaves
// the item empty, and so does a failed allocation.
void TRecordCacheItem::CopyToBuffer(const void* ABuffer, std::int32_t ASize) {
    FBuffer.reset();
    FBufferSize = 0;
    if (ASize <= 0 || ABuffer == nullptr) return;
    FBuffer.reset(new std::uint8_t[static_cast<std::size_t>(ASize)]);
    std::memcpy(FBuffer.get(), ABuffer, static_cast<std::size_t>(ASize));
    FBufferSize = ASize;
}

// --- the table of one letter ------------------------------------------------------------------

TTableRecordCacheItem::TSlot* TTableRecordCacheItem::Lookup(std::int32_t ARecordOffset) {
    // Without slots the mask below would wrap around to all ones.
    if (FSlots.empty()) return nullptr;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = SlotOf(ARecordOffset, mask);; i = (i + 1) & mask) {
        TSlot& slot = FSlots[i];
        // Only a free slot ends the search; a deleted one is passed over, since the offset may
        // have been placed behind it.
        if (slot.State == TSlotState::Free) return nullptr;
        if (slot.State == TSlotState::Used && slot.Offset == ARecordOffset) return &slot;
    }
}

// The reference holds until the next Insert that rehashes, which moves the slots.
TTableRecordCacheItem::TSlot& TTableRecordCacheItem::Insert(std::int32_t ARecordOffset) {
    if (TSlot* found = Lookup(ARecordOffset)) return *found;
    // At most three quarters used or deleted: every probe ends at a free slot.
    if ((FUsed + FDeleted + 1) * 4 > FSlots.size() * 3) {
        // With 16 slots and 12 used, the 13th offset gives 52 > 48 and the capacity doubles to 64
        // (192 >= 104). With 3 used and 9 deleted it stays 16 (48 >= 32), and the rehash merely
        // clears out the deleted ones.
        std::size_t capacity = kMinSlots;
        while (capacity * 3 < (FUsed + 1) * 4 * 2) capacity *= 2;
        Rehash(capacity);
    }
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = SlotOf(ARecordOffset, mask);
    while (FSlots[i].State == TSlotState::Used) i = (i + 1) & mask;
    TSlot& slot = FSlots[i];
    if (slot.State == TSlotState::Deleted) --FDeleted;
    slot = TSlot{};
    slot.Offset = ARecordOffset;
    slot.State = TSlotState::Used;
    ++FUsed;
    return slot;
}

// ACapacity must be a power of two, as the mask requires, with room for more than the used slots.
// The new array is allocated before the swap, so a failure leaves the table as it was. Images stay
// where they are; only the slots pointing to them move.
void TTableRecordCacheItem::Rehash(std::size_t ACapacity) {
    std::vector<TSlot> old(ACapacity);
    old.swap(FSlots);
    FDeleted = 0;
    const std::size_t mask = FSlots.size() - 1;
    for (TSlot& slot : old) {
        if (slot.State != TSlotState::Used) continue;
        std::size_t i = SlotOf(slot.Offset, mask);
        while (FSlots[i].State != TSlotState::Free) i = (i + 1) & mask;
        FSlots[i] = std::move(slot);
    }
}

// ALength must be positive. With 1000 bytes left, an image of 1500 starts a new block and the 1000
// count as wasted. A large image leaves the block being filled untouched, so small ones continue
// there.
std::uint8_t* TTableRecordCacheItem::Allocate(std::int32_t ALength) {
    const auto length = static_cast<std::size_t>(ALength);
    if (length > kSharedImageLimit) {
        FBlocks.emplace_back(new std::uint8_t[length]);
        FArenaBytes += length;
        return FBlocks.back().get();
    }
    if (FBlockFree < length) {
        FBlocks.push_back(FSpareBlock ? std::move(FSpareBlock)
                                      : std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kArenaBlockBytes]));
        FWasted += FBlockFree;   // the tail of the block before is never filled
        FArenaBytes += kArenaBlockBytes;
        FBlockNext = FBlocks.back().get();
        FBlockFree = kArenaBlockBytes;
    }
    std::uint8_t* image = FBlockNext;
    FBlockNext += length;
    FBlockFree -= length;
    return image;
}

// Zeroing the capacity keeps a second call for the same slot from counting its bytes twice.
void TTableRecordCacheItem::GiveUp(TSlot& ASlot) {
    FWasted += static_cast<std::size_t>(ASlot.Capacity);
    ASlot.Image = nullptr;
    ASlot.Length = ASlot.Capacity = 0;
}

void TTableRecordCacheItem::CompactIfWasteful() {
    // Runs only when more than half of the arena is wasted and it exceeds one block: of 131072
    // bytes, 65536 wasted is not enough, 65537 is. Pointers handed out by FindImage do not survive
    // it.
    if (FWasted * 2 <= FArenaBytes || FArenaBytes <= kArenaBlockBytes) return;
    std::vector<std::unique_ptr<std::uint8_t[]>> old;
    const std::size_t oldBytes = FArenaBytes;
    old.swap(FBlocks);
    FBlockNext = nullptr;
    FBlockFree = 0;
    FArenaBytes = FWasted = 0;
    try {
        for (TSlot& slot : FSlots) {
            if (slot.State != TSlotState::Used || !slot.Image) continue;
            std::uint8_t* image = Allocate(slot.Length);
            std::memcpy(image, slot.Image, static_cast<std::size_t>(slot.Length));
            slot.Image = image;
            slot.Capacity = slot.Length;
        }
    } catch (...) {
        // Images not yet moved still point into the old blocks: those stay, counted as given up.
        for (auto& block : old) FBlocks.push_back(std::move(block));
        FArenaBytes += oldBytes;
        // Counting everything as wasted makes the next store that needs new space try the
        // compaction again.
        FWasted = FArenaBytes;
        throw;
    }
}

// ABuffer must not point into this table's own images, which may be released before the copy. An
// empty input keeps the slot but drops its image, so FindImage then returns nil.
void TTableRecordCacheItem::StoreImage(std::int32_t ARecordOffset, const void* ABuffer, std::int32_t ALength) {
    TSlot& slot = Insert(ARecordOffset);
    if (slot.Item) {
        slot.Item->CopyToBuffer(ABuffer, ALength);
        return;
    }
    if (ALength <= 0 || ABuffer == nullptr) {
        GiveUp(slot);
        return;
    }
    // In place while the image fills at least half of its bytes: so that what the arena holds
    // for live images stays within twice their lengths.
    if (ALength > slot.Capacity || ALength * 2 < slot.Capacity) {
        // For a capacity of 100, lengths 50 to 100 stay in place; 49 or 101 come here. Giving up
        // the old image first spares compaction from copying it, and compacting before allocating
        // keeps the new image out of the move.
        GiveUp(slot);
        CompactIfWasteful();
        std::uint8_t* image = Allocate(ALength);
        slot.Image = image;
        slot.Capacity = ALength;
    }
    std::memcpy(slot.Image, ABuffer, static_cast<std::size_t>(ALength));
    slot.Length = ALength;
}

const std::uint8_t* TTableRecordCacheItem::FindImage(std::int32_t ARecordOffset, std::int32_t& ALength) {
    ALength = 0;
    const TSlot* slot = Lookup(ARecordOffset);
    if (!slot) return nullptr;
    if (slot->Item) {
        if (slot->Item->BufferSize() <= 0) return nullptr;
        ALength = slot->Item->BufferSize();
        return static_cast<const std::uint8_t*>(slot->Item->Buffer());
    }
    if (slot->Length <= 0) return nullptr;
    ALength = slot->Length;
    return slot->Image;
}

// The bytes are copied before the image is given up, so a failed allocation leaves the slot
// intact. A slot without an image yields an empty item.
ComPtr<IRecordCacheItem> TTableRecordCacheItem::ItemOf(TSlot& ASlot) {
    if (!ASlot.Item) {
        ComPtr<TRecordCacheItem> item(new TRecordCacheItem(ASlot.Offset));
        item->CopyToBuffer(ASlot.Image, ASlot.Length);
        ASlot.Item = std::move(item);
        GiveUp(ASlot);
    }
    return ASlot.Item;
}

ComPtr<IRecordCacheItem> TTableRecordCacheItem::FindOrCreate(std::int32_t ARecordOffset) {
    return ItemOf(Insert(ARecordOffset));
}

// Never adds an offset, but does turn a stored image into an item.
ComPtr<IRecordCacheItem> TTableRecordCacheItem::Find(std::int32_t ARecordOffset) {
    TSlot* slot = Lookup(ARecordOffset);
    return slot ? ItemOf(*slot) : nullptr;
}

void TTableRecordCacheItem::Delete(std::int32_t ARecordOffset) {
    TSlot* slot = Lookup(ARecordOffset);
    if (!slot) return;
    GiveUp(*slot);
    slot->Item = nullptr;
    // Marking the slot free instead would cut off offsets that were placed further along the same
    // probe.
    slot->State = TSlotState::Deleted;
    --FUsed;
    ++FDeleted;
}

void TTableRecordCacheItem::Recycle() {
    // The block small images were filling last is kept.
    if (!FSpareBlock && FBlockNext) {
        // FBlockNext has advanced by the bytes already used, so this steps back to the block's
        // start: with 60000 free, 5536 bytes back.
        const std::uint8_t* start = FBlockNext + FBlockFree - kArenaBlockBytes;
        for (auto& block : FBlocks) {
            if (block.get() != start) continue;
            FSpareBlock = std::move(block);
            break;
        }
    }
    FBlocks.clear();
    FBlockNext = nullptr;
    FBlockFree = FArenaBytes = FWasted = 0;
    // A table of many slots is not kept: emptying it after every write would cost what it saves.
    if (FSlots.size() > kMinSlots) {
        FSlots.clear();
        FSlots.shrink_to_fit();
    } else {
        for (TSlot& slot : FSlots) slot = TSlot{};
    }
    FUsed = FDeleted = 0;
}

// Unlike Recycle, this keeps neither the slots nor the block being filled.
void TTableRecordCacheItem::Clear() {
    FSlots.clear();
    FSlots.shrink_to_fit();
    FUsed = FDeleted = 0;
    FBlocks.clear();
    FBlockNext = nullptr;
    FBlockFree = FArenaBytes = FWasted = 0;
}

// --- the letters of a file ----------------------------------------------------------------------

ComPtr<TTableRecordCacheItem>& TDBFileCacheItem::Ensure(std::size_t aLetter) {
    auto& slot = FTableRecordCache[aLetter];
    if (slot) return slot;
    if (FRecycled[aLetter])
        slot = std::move(FRecycled[aLetter]);
    else
        slot = ComPtr<TTableRecordCacheItem>(new TTableRecordCacheItem(static_cast<char>('A' + aLetter)));
    return slot;
}

// Creates the letter's table when it has none, whereas FindTableRecordCacheItem returns nil; both
// return nil for anything but 'A' to 'Z'.
ComPtr<ITableRecordCacheItem> TDBFileCacheItem::GetTableRecordCacheItem(char ATbKz) {
    if (!IsTableLetter(ATbKz)) return nullptr;
    return Ensure(static_cast<std::size_t>(ATbKz - 'A'));
}

void TDBFileCacheItem::Clear() {
    for (std::size_t i = 0; i < FTableRecordCache.size(); ++i) {
        ComPtr<TTableRecordCacheItem>& slot = FTableRecordCache[i];
        if (!slot) continue;
        // An item somebody else still holds goes with its content, as it always did.
        if (slot->RefCount() == 1 && !FRecycled[i]) {
            // A count of 1 means this cache holds the only reference, so nobody can see the table
            // being emptied.
            slot->Recycle();
            FRecycled[i] = std::move(slot);
        }
        slot = nullptr;
    }
}

ComPtr<ITableRecordCacheItem> TDBFileCacheItem::FindTableRecordCacheItem(char ATbKz) {
    if (!IsTableLetter(ATbKz)) return nullptr;
    return FTableRecordCache[static_cast<std::size_t>(ATbKz - 'A')];
}

ComPtr<IRecordCacheItem> TDBFileCacheItem::FindAndCreateRecordCacheItem(char ATBKz, std::int32_t ARecordOffset) {
    const ComPtr<ITableRecordCacheItem> table = GetTableRecordCacheItem(ATBKz);
    return table ? table->FindOrCreate(ARecordOffset) : nullptr;
}

void TDBFileCacheItem::DeleteRecordCacheItem(char ATBKz, std::int32_t ARecordOffset) {
    // Looked up without creating, so deleting from an unused letter leaves no empty table behind.
    if (const ComPtr<ITableRecordCacheItem> table = FindTableRecordCacheItem(ATBKz)) table->Delete(ARecordOffset);
}

const std::uint8_t* TDBFileCacheItem::FindImage(char ATBKz, std::int32_t ARecordOffset, std::int32_t& ALength) {
    ALength = 0;
    if (!IsTableLetter(ATBKz)) return nullptr;
    TTableRecordCacheItem* table = FTableRecordCache[static_cast<std::size_t>(ATBKz - 'A')].get();
    return table ? table->FindImage(ARecordOffset, ALength) : nullptr;
}

void TDBFileCacheItem::StoreImage(char ATBKz, std::int32_t ARecordOffset, const void* ABuffer, std::int32_t ALength) {
    if (!IsTableLetter(ATBKz)) return;
    Ensure(static_cast<std::size_t>(ATBKz - 'A'))->StoreImage(ARecordOffset, ABuffer, ALength);
}

ComPtr<IDBFileCacheItem> CoDBFileCacheItem::Create() { return ComPtr<IDBFileCacheItem>(new TDBFileCacheItem); }

}  // namespace kw
