/*
 * Keeps a table whose single constant key leads to one record: the version of the stored records
 * and the creation time. InitRecord stamps a new record, and ConvertRecord puts the database's own
 * version into a converted one. Record and SetRecord copy the whole record out of the buffer and
 * back.
 */
#include "tb_Info.h"

#include <algorithm>
#include <cstring>

#include "DateTime.h"
#include "LeField.h"
#include "c_RcrdHeader.h"
#include "std_tb.h"

namespace kw {

TTbInfo::TTbInfo(IStdDB* aDb) : TTbInfo(aDb, kTbInfoLetter, kTbInfoDbRecLen, kTbInfoRecLen) {}

TTbInfo::TTbInfo(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize)
    : TStdTbCore(aDb, aTableTyp, VariantRecordSize, StaticRecordSize)
{
}

TStdTbCore* TTbInfo::CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                                    std::int32_t StaticRecordSize)
{
    return new TTbInfo(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
}

// Index '1' gives 4, the letters of INFO without the terminating zero; other indexes give 0,
// matching KeyString's empty key.
std::int32_t TTbInfo::GetLenIndex(char aIndex) { return aIndex == '1' ? kTbInfoKeyLength : 0; }

string255 TTbInfo::KeyString(char aIndex)
{
    return aIndex == '1' ? string255::FromBytes(kTbInfoKey) : string255{};
}

bool TTbInfo::SetKeyFields(char aIndex, const string255& /*aKey*/)
{
    // The only key is constant; '0' carries the position in the first field.
    if (aIndex == '0') {
        // Record returns a copy, so the position reaches the buffer only through SetRecord.
        t_DbInfo info = Record();
        info.Header.CoreHeader.RecLen = GetLastRecPos();
        SetRecord(info);
    }
    return aIndex == '0' || aIndex == '1';
}

void TTbInfo::InitRecord(void* aDaten)
{
    // A null buffer or a record shorter than t_DbInfo stays untouched, which keeps both copies
    // below within the record.
    if (!aDaten || TbRecLen() < static_cast<std::int32_t>(sizeof(t_DbInfo))) return;
    auto* r = static_cast<std::uint8_t*>(aDaten);
    const le<std::int32_t> version(kStdDbCurrentVersion);
    const le<double> now(Now());
    std::memcpy(r + offsetof(t_DbInfo, Version), &version, sizeof version);
    std::memcpy(r + offsetof(t_DbInfo, CreateDate), &now, sizeof now);
}

bool TTbInfo::ConvertRecord(std::int32_t /*aVersion*/, IRcrdHeader* /*AOld*/, IRcrdHeader* ANew)
{
    ComPtr<IStdDB> db = Db();
    // With nothing to stamp the conversion still counts as done: true comes back on every path.
    if (!ANew || !db || !ANew->GetData()) return true;
    const le<std::int32_t> version(db->GetDBVersion());
    std::memcpy(ANew->GetData(), &version, sizeof version);
    return true;
}

// The info record has no rules: the checker hears so, as of any table without checks.
void TTbInfo::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* /*AAvaRecord*/, IAvaRecord* /*AAvaRecordPred*/)
{
    if (DataCheck) DataCheck->SetNotChecked(true);
}

t_DbInfo TTbInfo::Record() { return RecordAs<t_DbInfo>(); }

void TTbInfo::SetRecord(const t_DbInfo& aRecord) { SetRecordAs(aRecord); }

TStdTB* NewInfoTable(IStdDB* aDb) { return new TTbInfo(aDb); }

TTbInfo* TStdDb::InfoTable() const { return static_cast<TTbInfo*>(TbInfo); }

}  // namespace kw
