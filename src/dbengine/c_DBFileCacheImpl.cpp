#include "c_DBFileCacheImpl.h"

#include <cstring>
#include <new>

#include "KWdebug.h"

namespace kw {

namespace {
bool IsTableLetter(char c) { return c >= 'A' && c <= 'Z'; }
}  // namespace

void TRecordCacheItem::CopyToBuffer(const void* ABuffer, std::int32_t ASize) {
    FBuffer.reset();
    FBufferSize = 0;
    if (ASize <= 0 || ABuffer == nullptr) return;
    FBuffer.reset(new std::uint8_t[static_cast<std::size_t>(ASize)]);
    std::memcpy(FBuffer.get(), ABuffer, static_cast<std::size_t>(ASize));
    FBufferSize = ASize;
}

ComPtr<IRecordCacheItem> TTableRecordCacheItem::FindOrCreate(std::int32_t ARecordOffset) {
    ComPtr<IRecordCacheItem>& slot = FRecords[ARecordOffset];
    if (!slot) slot = ComPtr<IRecordCacheItem>(new TRecordCacheItem(ARecordOffset));
    return slot;
}

ComPtr<IRecordCacheItem> TTableRecordCacheItem::Find(std::int32_t ARecordOffset) {
    const auto it = FRecords.find(ARecordOffset);
    return it == FRecords.end() ? nullptr : it->second;
}

void TTableRecordCacheItem::Delete(std::int32_t ARecordOffset) { FRecords.erase(ARecordOffset); }

ComPtr<ITableRecordCacheItem> TDBFileCacheItem::GetTableRecordCacheItem(char ATbKz) {
    if (!IsTableLetter(ATbKz)) return nullptr;
    auto& slot = FTableRecordCache[static_cast<std::size_t>(ATbKz - 'A')];
    if (!slot) slot = ComPtr<ITableRecordCacheItem>(new TTableRecordCacheItem(ATbKz));
    return slot;
}

void TDBFileCacheItem::Clear() {
    for (auto& slot : FTableRecordCache) slot = nullptr;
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
    if (const ComPtr<ITableRecordCacheItem> table = FindTableRecordCacheItem(ATBKz)) table->Delete(ARecordOffset);
}

ComPtr<IDBFileCacheItem> CoDBFileCacheItem::Create() { return ComPtr<IDBFileCacheItem>(new TDBFileCacheItem); }

}  // namespace kw
