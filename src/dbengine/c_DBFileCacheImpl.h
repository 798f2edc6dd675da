// The record cache of one open database file: per table letter, copies of record images keyed
// by their position in the data file, so that a record read again needs no file access. The
// database layer decides when to fill, use and invalidate it; this unit only stores, finds and
// removes. No locking: a cache is used by the thread that uses its database.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Interfaces.h"

namespace kw {

struct IRecordCacheItem : IInterface {
    static constexpr GUID iid = MakeGuid("{400C69EA-CC72-45D7-8F1C-A3C9BF522E2D}");
    // The cached image; nil while empty.
    virtual void* Buffer() = 0;
    // Its length in bytes; 0 means "nothing cached".
    virtual std::int32_t BufferSize() = 0;
    virtual std::int32_t RecordOffset() = 0;
    // Frees the old image, then copies ASize bytes of ABuffer; a size of 0 or less (or a nil
    // source) leaves the item empty. Raises std::bad_alloc with the item left empty.
    virtual void CopyToBuffer(const void* ABuffer, std::int32_t ASize) = 0;

protected:
    ~IRecordCacheItem() = default;
};

struct ITableRecordCacheItem : IInterface {
    static constexpr GUID iid = MakeGuid("{440296DA-A007-4AF6-947A-FAAD31794C92}");
    // The item of the position; a new empty one when there is none.
    virtual ComPtr<IRecordCacheItem> FindOrCreate(std::int32_t ARecordOffset) = 0;
    virtual char TBKz() = 0;
    virtual void Clear() = 0;
    // The item of the position, or nil.
    virtual ComPtr<IRecordCacheItem> Find(std::int32_t ARecordOffset) = 0;
    // Removes the position's entry when there is one.
    virtual void Delete(std::int32_t ARecordOffset) = 0;

protected:
    ~ITableRecordCacheItem() = default;
};

// Table letters are 'A'..'Z'; any other character has no table cache: nothing is found,
// created or deleted for it.
struct IDBFileCacheItem : IInterface {
    static constexpr GUID iid = MakeGuid("{9A762CEB-9231-4324-96A5-3B0DA3A5D64A}");
    // The letter's table cache, made on first use.
    virtual ComPtr<ITableRecordCacheItem> GetTableRecordCacheItem(char ATbKz) = 0;
    // Releases the table caches of all letters.
    virtual void Clear() = 0;
    // The letter's table cache or nil; creates nothing.
    virtual ComPtr<ITableRecordCacheItem> FindTableRecordCacheItem(char ATbKz) = 0;
    virtual ComPtr<IRecordCacheItem> FindAndCreateRecordCacheItem(char ATBKz, std::int32_t ARecordOffset) = 0;
    virtual void DeleteRecordCacheItem(char ATBKz, std::int32_t ARecordOffset) = 0;
    // The image cached for the position, the same bytes an item of it holds: its first byte
    // and ALength, or nil (ALength 0) when none is cached. Creates nothing. The bytes stay valid
    // until the next call that stores, deletes or clears anything in this cache.
    virtual const std::uint8_t* FindImage(char ATBKz, std::int32_t ARecordOffset, std::int32_t& ALength) = 0;
    // What FindAndCreateRecordCacheItem(...)->CopyToBuffer(ABuffer, ALength) does, without
    // handing out an item. Raises std::bad_alloc with the position's entry left empty.
    virtual void StoreImage(char ATBKz, std::int32_t ARecordOffset, const void* ABuffer, std::int32_t ALength) = 0;

protected:
    ~IDBFileCacheItem() = default;
};

class TRecordCacheItem : public TInterfacedImpl<IRecordCacheItem> {
public:
    explicit TRecordCacheItem(std::int32_t ARecordOffset) : FRecordOffset(ARecordOffset) {}
    void* Buffer() override { return FBuffer.get(); }
    std::int32_t BufferSize() override { return FBufferSize; }
    std::int32_t RecordOffset() override { return FRecordOffset; }
    void CopyToBuffer(const void* ABuffer, std::int32_t ASize) override;

private:
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int32_t FBufferSize = 0;
    std::int32_t FRecordOffset;
};

// The entries of one letter in a flat open-addressing table by record offset (records are
// visited in key order, which is no order of offsets), their images side by side in blocks of
// an arena: storing and finding an image allocates nothing once the table and the arena have
// grown. An item is made only when one is asked for through the interface; from then on the
// entry's image is the item's, so the caller sees every later change of it and keeps it after
// the entry is deleted or cleared.
class TTableRecordCacheItem : public TInterfacedImpl<ITableRecordCacheItem> {
public:
    explicit TTableRecordCacheItem(char ATBKz) : FTBKz(ATBKz) {}
    TTableRecordCacheItem(const TTableRecordCacheItem&) = delete;
    TTableRecordCacheItem& operator=(const TTableRecordCacheItem&) = delete;
    ComPtr<IRecordCacheItem> FindOrCreate(std::int32_t ARecordOffset) override;
    char TBKz() override { return FTBKz; }
    void Clear() override;
    ComPtr<IRecordCacheItem> Find(std::int32_t ARecordOffset) override;
    void Delete(std::int32_t ARecordOffset) override;

    // IDBFileCacheItem's FindImage and StoreImage for this letter.
    const std::uint8_t* FindImage(std::int32_t ARecordOffset, std::int32_t& ALength);
    void StoreImage(std::int32_t ARecordOffset, const void* ABuffer, std::int32_t ALength);

    // Entries held, and bytes the arena holds for images (live and given up).
    std::size_t Count() const { return FUsed; }
    std::size_t ArenaBytes() const { return FArenaBytes; }
    // Empty again as a new item of the letter is, keeping a small table's slots and a block of
    // its arena for the next images (the file cache clears after every write and the same kind
    // of record is read next).
    void Recycle();

private:
    enum class TSlotState : std::uint8_t { Free, Used, Deleted };
    struct TSlot {
        std::int32_t Offset = 0;
        std::int32_t Length = 0;     // bytes of Image in use
        std::int32_t Capacity = 0;   // bytes of the arena behind Image
        TSlotState State = TSlotState::Free;
        std::uint8_t* Image = nullptr;
        ComPtr<TRecordCacheItem> Item;   // set: the image is the item's
    };

    // The used slot of the offset, or nil.
    TSlot* Lookup(std::int32_t ARecordOffset);
    // The used slot of the offset, a new empty one when there is none.
    TSlot& Insert(std::int32_t ARecordOffset);
    void Rehash(std::size_t ACapacity);
    // The slot's item, made from its image when it has none.
    ComPtr<IRecordCacheItem> ItemOf(TSlot& ASlot);
    // Gives the slot's arena bytes up.
    void GiveUp(TSlot& ASlot);
    std::uint8_t* Allocate(std::int32_t ALength);
    // Copies the live images into fresh blocks once more than half of the arena is given up.
    void CompactIfWasteful();

    std::vector<TSlot> FSlots;            // a power of two long, or empty
    std::size_t FUsed = 0, FDeleted = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> FBlocks;
    std::uint8_t* FBlockNext = nullptr;   // the next free byte of the block small images fill
    std::size_t FBlockFree = 0;           // and the bytes left behind it
    std::size_t FArenaBytes = 0, FWasted = 0;
    std::unique_ptr<std::uint8_t[]> FSpareBlock;   // a block kept by Recycle for the next one needed
    char FTBKz;
};

class TDBFileCacheItem : public TInterfacedImpl<IDBFileCacheItem> {
public:
    TDBFileCacheItem() { Clear(); }
    ~TDBFileCacheItem() override { Clear(); }
    ComPtr<ITableRecordCacheItem> GetTableRecordCacheItem(char ATbKz) override;
    void Clear() override;
    ComPtr<ITableRecordCacheItem> FindTableRecordCacheItem(char ATbKz) override;
    ComPtr<IRecordCacheItem> FindAndCreateRecordCacheItem(char ATBKz, std::int32_t ARecordOffset) override;
    void DeleteRecordCacheItem(char ATBKz, std::int32_t ARecordOffset) override;
    const std::uint8_t* FindImage(char ATBKz, std::int32_t ARecordOffset, std::int32_t& ALength) override;
    void StoreImage(char ATBKz, std::int32_t ARecordOffset, const void* ABuffer, std::int32_t ALength) override;

private:
    // The letter's item, a recycled one when Clear kept one.
    ComPtr<TTableRecordCacheItem>& Ensure(std::size_t aLetter);

    std::array<ComPtr<TTableRecordCacheItem>, 26> FTableRecordCache;
    // Items Clear emptied that nobody else held, each ready for its letter's next use.
    std::array<ComPtr<TTableRecordCacheItem>, 26> FRecycled;
};

struct CoDBFileCacheItem {
    static ComPtr<IDBFileCacheItem> Create();
};

}  // namespace kw
