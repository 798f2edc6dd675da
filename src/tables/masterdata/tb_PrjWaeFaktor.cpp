/*
 * Turns a currency id and project identifier into the 31-character key of a rate record and back.
 * KeyString feeds FaktorKey from the record buffer, and SetKeyFields cuts the same two parts out
 * again, so both widths must agree with the key list in the header. Indexes other than '1' go to
 * the base class.
 */
#include "masterdata/tb_PrjWaeFaktor.h"

#include <algorithm>

#include "QUtils.h"
#include "QUtils_Modul.h"
#include "core/DbWriteLock.h"

namespace kw {

const TStdTBClassInfo kTTbPrjWaeFaktorClass{"TTbPrjWaeFaktor", CreateTableOf<TTbPrjWaeFaktor>,
                                            TTbPrjWaeFaktor::InitRecordOf};

namespace {
constexpr std::uint16_t kIdLandKeyWidth = 11;
constexpr std::uint16_t kProjektKeyWidth = 20;
}  // namespace

void TTbPrjWaeFaktor::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    auto* r = static_cast<std::uint8_t*>(aDaten);
    // A negative size counts as 0, since the cast alone would make it a huge length.
    const auto size = static_cast<std::size_t>(std::max(aSize, 0));
    InitRecordFields(RecordFields<TPrjWaeFaktorRecord>(), r, size);
    // Datum ends at byte 86 (82 + 4), so a shorter buffer gets no date and nothing is written past
    // its end.
    if (size >= offsetof(TPrjWaeFaktorRecord, Datum) + 4)
        PutAt<std::int32_t>(r, offsetof(TPrjWaeFaktorRecord, Datum), TodayAsInt());
}

string255 TTbPrjWaeFaktor::FaktorKey(std::int32_t aIdLand, const ShortString<20>& aProjekt)
{
    const std::string id(IntToKey(kIdLandKeyWidth, aIdLand).bytes());
    const string255 projekt = ModulFormatKeyText(kProjektKeyWidth, string255::FromBytes(aProjekt.bytes()), 0);
    return string255::FromBytes(id + std::string(projekt.bytes()));
}

string255 TTbPrjWaeFaktor::KeyString(char aIndex)
{
    // The flag bit is masked out, so '1' with or without kStdTbFromRecord builds the same key.
    if (static_cast<char>(aIndex & ~kStdTbFromRecord) != '1') return TLayoutTable::KeyString(aIndex);
    if (!GetDbRecord() || RecordBytes() < sizeof(TPrjWaeFaktorRecord)) return {};
    const TPrjWaeFaktorRecord r = Record();
    return FaktorKey(r.IdLand, r.Projekt);
}

bool TTbPrjWaeFaktor::SetKeyFields(char aIndex, const string255& aKey)
{
    if (aIndex != '1') return TLayoutTable::SetKeyFields(aIndex, aKey);
    if (!GetDbRecord() || RecordBytes() < sizeof(TPrjWaeFaktorRecord)) return false;
    TPrjWaeFaktorRecord r = Record();
    r.IdLand = KeyToInt(aKey, kIdLandKeyWidth, 1);
    // Key positions count from 1: IdLand takes 1 to 11, Projekt 12 to 31.
    r.Projekt.AssignBytes(StrToKey(aKey, kProjektKeyWidth, kIdLandKeyWidth + 1, false).bytes());
    SetRecord(r);
    return true;
}

bool TTbPrjWaeFaktor::DeleteRec(char aIndex, const string255& aFilterKey)
{
    const TDbWriteLock lock(Db());
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

}  // namespace kw
