#include "c_DBFileCacheImpl.h"

#include <cstring>
#include <new>

#include "Exception.h"
#include "KWdebug.h"

namespace kw {

namespace {
constexpr const char* kDuplicateItemsText = "Duplicate Items are not allowed";
constexpr const char* kRecordItemExpectedText = "IRecordCacheItem expected";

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

void TCacheDataList::Insert(std::size_t i, std::int32_t RecordOffset, ComPtr<IInterface> Item) {
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(i), TCacheData{RecordOffset, std::move(Item)});
}

bool TSortedInterfaceList::Find(std::int32_t RecordOffset, std::int32_t& AIndex) const {
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    while (hi >= lo) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        const std::int32_t at = FList.GetRecordOffsets(static_cast<std::size_t>(mid));
        if (at == RecordOffset) {
            AIndex = mid;
            return true;
        }
        if (at < RecordOffset)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    AIndex = lo;
    return false;
}

void TSortedInterfaceList::Insert(std::int32_t AIndex, std::int32_t RecordOffset, ComPtr<IInterface> AItem) {
    FList.Insert(static_cast<std::size_t>(AIndex), RecordOffset, std::move(AItem));
}

std::int32_t TSortedInterfaceList::Add(const ComPtr<IInterface>& AItem) {
    const ComPtr<IRecordCacheItem> record = AItem.As<IRecordCacheItem>();
    KW_ASSERT(record, kRecordItemExpectedText);
    if (!record) return -1;
    std::int32_t index = 0;
    if (Find(record->RecordOffset(), index) && !FAllowDuplicates) throw Exception(kDuplicateItemsText);
    Insert(index, record->RecordOffset(), AItem);
    return index;
}

void TSortedInterfaceList::Delete(std::int32_t AIndex) {
    if (AIndex >= 0 && AIndex < Count()) FList.Delete(static_cast<std::size_t>(AIndex));
}

ComPtr<IInterface> TSortedInterfaceList::GetItem(std::int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) return nullptr;
    return FList.GetItems(static_cast<std::size_t>(AIndex));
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
