/*
 * Widens the three identifiers of old records, checks the description they belong to and deletes a
 * description's identifier records. Convert holds the identifiers in local variables while the
 * record grows, since their old and new positions overlap. Both delete routines run the same loop,
 * one on each global database.
 */
#include "catalogue/tb_StlbBauId.h"

#include "catalogue/KatLegacySteps.h"
#include "catalogue/tb_Beschr.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"

namespace kw {

const TStdTBClassInfo kTTbStlbBauIdClass{"TTbStlbBauId", CreateTableOf<TTbStlbBauId>, TTbStlbBauId::InitRecordOf};

namespace {

constexpr TDeleteAllTable kStlbBauIdTable{&kTTbStlbBauIdClass, kTbStlbBauIdLetter, kKatCompanionDbRecLen,
                                          TTbStlbBauId::kRecLen};

constexpr auto kStlbBauIdForeignKeys = MakeForeignKeys<TStlbBauIdRecord>({
    {"IdBeschr", TAvaDBFileTyp::dfKat, &kTTbBeschrClass, true},
});

}  // namespace

bool TTbStlbBauId::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || KatRecordIsCurrent(*this, aVersion) || aVersion >= 789) return true;
    std::int32_t stored = KatLegacyLength(*this);
    // The length must match exactly: the three SmallInts occupy bytes 9 to 14, the end of a
    // 15-byte record.
    if (stored != kStlbBauIdLegacy788) RefuseRecordVersion(aVersion, stored);
    constexpr std::size_t first = Legacy(offsetof(TStlbBauIdRecord, StlbId1));
    // Read before the widened values are written: the old ones start at 9, 11 and 13, the new ones
    // at 9, 13 and 17, so the first Integer would overwrite the second SmallInt.
    const std::int16_t ids[3] = {GetAt<std::int16_t>(GetDbRecord(), first), GetAt<std::int16_t>(GetDbRecord(), first + 2),
                                 GetAt<std::int16_t>(GetDbRecord(), first + 4)};
    std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kStlbBauIdLegacy788, kStlbBauIdLegacy789);
    // The sign is kept, so -1 stays -1; DK_I_NULL also keeps its value, which is the default of
    // the widened fields.
    for (std::size_t i = 0; i < 3; ++i) PutAt<std::int32_t>(r, first + 4 * i, ids[i]);
    static_assert(Legacy(sizeof(TStlbBauIdRecord)) == kStlbBauIdLegacy789);
    return true;
}

void TTbStlbBauId::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TStlbBauIdRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdBeschr);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kStlbBauIdForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllStlbBauId(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbStlbBauId>(TGlobalDbSlot::GlobalDbKat, kStlbBauIdTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatStlbBauId(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbStlbBauId>(TGlobalDbSlot::GlobalDbKatalog, kStlbBauIdTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
