// The record cache of one open database file: per table letter, copies of record images keyed
// by their position in the data file, so that a record read again needs no file access. The
// database layer decides when to fill, use and invalidate it; this unit only stores, finds and
// removes. No locking: a cache is used by the thread that uses its database.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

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

class TTableRecordCacheItem : public TInterfacedImpl<ITableRecordCacheItem> {
public:
    explicit TTableRecordCacheItem(char ATBKz) : FTBKz(ATBKz) {}
    ComPtr<IRecordCacheItem> FindOrCreate(std::int32_t ARecordOffset) override;
    char TBKz() override { return FTBKz; }
    void Clear() override { FRecords.clear(); }
    ComPtr<IRecordCacheItem> Find(std::int32_t ARecordOffset) override;
    void Delete(std::int32_t ARecordOffset) override;

private:
    // By record offset. Records are visited in key order, which is no order of offsets: a hash
    // keeps each insertion constant instead of shifting a sorted list.
    std::unordered_map<std::int32_t, ComPtr<IRecordCacheItem>> FRecords;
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

private:
    std::array<ComPtr<ITableRecordCacheItem>, 26> FTableRecordCache;
};

struct CoDBFileCacheItem {
    static ComPtr<IDBFileCacheItem> Create();
};

}  // namespace kw
