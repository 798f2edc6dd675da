// Unit std_tb: the table type descriptor and the enumerators a table hands out.
#include "std_tb.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "KWdebug.h"
#include "c_EnumByIndex.h"
#include "c_EnumByRecord.h"
#include "c_RegisterTableProvider.h"
#include "c_StdDBProvider.h"

namespace kw {

std::string TAvaTBTypeBase::TBName()
{
    if (!FDBType) return {};
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItem(FDBType->Key(), FKey, item);
    const TStdTBClass tableClass = item ? item->TableClass() : nullptr;
    return tableClass && tableClass->ClassName ? std::string(tableClass->ClassName) : std::string();
}

ComPtr<IAvaTBType> CoAvaTBType::Create(const ComPtr<IAvaDBType>& ADBType, char aKey)
{
    return ComPtr<IAvaTBType>(new TAvaTBTypeBase(ADBType, aKey));
}

namespace {

char Unflagged(char aIndex) { return static_cast<char>(static_cast<std::uint8_t>(aIndex) & 0x7F); }

// Frees the table's batch buffer when the scope ends, however it ends.
class TBatchBufferScope {
public:
    explicit TBatchBufferScope(TStdTbCore& aTable) : table_(aTable) {}
    ~TBatchBufferScope() { table_.FreeBatchBuffer(); }
    TBatchBufferScope(const TBatchBufferScope&) = delete;
    TBatchBufferScope& operator=(const TBatchBufferScope&) = delete;

private:
    TStdTbCore& table_;
};

}  // namespace

ComPtr<IEnumByIndex> TStdTbCore::CreateEnum(ITbIndex* aFilter)
{
    ComPtr<IEnumByIndex> result(new TEnumByIndex);
    if (!aFilter) return result;
    const char token = aFilter->GetToken();
    // The keys come as one block of keys of the index's length; a filter of another length
    // would step beside them.
    const std::int32_t width = GetLenIndex(Unflagged(token));
    if (aFilter->GetRawLength() != width) {
        KwAssertFailed(kStdTbEnumFilterLengthText, __FILE__, __LINE__);
        return result;
    }
    std::vector<std::uint8_t> temp(static_cast<std::size_t>(std::max(GetTbVarRecLen(), 1)));
    string255 filterKey = aFilter->GetRawRecord();
    std::uint8_t* buffer = nullptr;
    std::int32_t count = 0;
    TBatchBufferScope batch(*this);
    if (!GetKeyBatchEx(temp.data(), token, filterKey, buffer, count) || !buffer) return result;
    const auto step = static_cast<std::size_t>(width);
    for (std::int32_t i = 0; i < count; ++i) {
        const ComPtr<ITbIndex> clone = aFilter->Clone();
        if (!clone) continue;
        const char* key = reinterpret_cast<const char*>(buffer) + static_cast<std::size_t>(i) * step;
        clone->SetRawRecord(string255::FromBytes(std::string_view(key, step)));
        result->AddIndex(clone);
    }
    return result;
}

TAvaRecordClass TStdTbCore::RecordClass()
{
    const TStdDbRecordClasses* classes = StdDbRecordClasses();
    const ComPtr<IStdDB> db = Db();
    if (!classes || !classes->Registry || !db) return nullptr;
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItem(db->GetDbTyp(), TbTyp(), item);
    if (!item) return nullptr;
    GUID recordGuid{};
    item->RecordGUID(recordGuid);
    const ComPtr<IRegisterRecordProvider> registry = classes->Registry();
    const ComPtr<IRegisterRecordProviderItem> entry = registry ? registry->FindByGUID(recordGuid) : nullptr;
    return entry ? entry->RecordClass() : nullptr;
}

ComPtr<IEnumByRecord> TStdTbCore::CreateRecordEnum(ITbIndex* aFilter)
{
    ComPtr<IEnumByRecord> result(new TEnumByRecord);
    if (!aFilter) return result;
    const TAvaRecordClass recordClass = RecordClass();
    if (!recordClass || !recordClass->CreateSized) return result;
    std::vector<std::uint8_t> temp(static_cast<std::size_t>(std::max(GetTbVarRecLen(), 1)));
    string255 filterKey = aFilter->GetRawRecord();
    std::vector<std::uint8_t*> records;
    TBatchBufferScope batch(*this);
    if (!GetBatch(temp.data(), '1', aFilter->GetToken(), filterKey, &records)) return result;
    const std::int32_t length = TbRecLen();
    for (const std::uint8_t* record : records) {
        // An object of its own, filled after its construction (which writes the table's
        // defaults); the batch buffer goes when this call ends.
        const ComPtr<IAvaRecord> object = recordClass->CreateSized(length);
        if (!object) continue;
        const std::int32_t n = std::min(length, object->RecordSize());
        if (n > 0) std::memcpy(object->RecordPointer(), record, static_cast<std::size_t>(n));
        result->AddRecord(object);
    }
    return result;
}

}  // namespace kw
