/*
 * Stamps new price records with today's date, gives amounts their currency before a write, lifts
 * old stored records to the current layout, checks their references and deletes a description's
 * prices. The upgrade works on the form with the 5-byte header, where each field lies 43 bytes
 * lower than in TKatPreisRecord; the other methods use the current layout. The two delete routines
 * share one table description and differ only in the global database slot.
 */
#include "catalogue/tb_KatPreis.h"

#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "bill/tb_Bieter.h"
#include "catalogue/KatLegacySteps.h"
#include "catalogue/tb_Beschr.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "masterdata/Tb_PrNiveau.h"
#include "projects/tb_QProjekt.h"

namespace kw {

const TStdTBClassInfo kTTbKatPreisClass{"TTbKatPreis", CreateTableOf<TTbKatPreis>, TTbKatPreis::InitRecordOf};

namespace {

constexpr TDeleteAllTable kKatPreisTable{&kTTbKatPreisClass, kTbKatPreisLetter, kKatCompanionDbRecLen,
                                         TTbKatPreis::kRecLen};

// Only IdBeschr is marked as required; the project, bidder and price level start as DK_L_NULL in a
// new record.
constexpr auto kKatPreisForeignKeys = MakeForeignKeys<TKatPreisRecord>({
    {"IdBeschr", TAvaDBFileTyp::dfKat, &kTTbBeschrClass, true},
    {"IdProjekt", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass},
    {"IdBieter", TAvaDBFileTyp::dfLV, &kTTbBieterClass},
    {"IdPreisNiveau", TAvaDBFileTyp::dfQPR, &kTTbPrNiveauClass},
});

// The number an old record kept for "not yet numbered" (as a Word), and today's.
constexpr std::uint16_t kKatPreisOldLastNr = 65534;
constexpr std::int16_t kKatPreisLastNr = DK_I_NULL - 1;

}  // namespace

void TTbKatPreis::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    // The base call comes first because it writes the field list's values, which would put Datum
    // back to 0.
    TLayoutTable::InitRecordOf(aDaten, aSize);
    constexpr std::size_t datum = offsetof(TKatPreisRecord, Datum);
    // Datum lies at 202, so a buffer below 206 bytes keeps just what the base call gave it.
    if (aDaten && aSize >= static_cast<std::int32_t>(datum + 4))
        PutAt<std::int32_t>(static_cast<std::uint8_t*>(aDaten), datum, TodayAsInt());
}

bool TTbKatPreis::ValidateRecordBeforeUpdate(void* aDaten)
{
    // The fill is told the full record size, so a table with shorter records skips it rather than
    // reach past the buffer.
    if (aDaten && TbRecLen() >= kRecLen) {
        const ComPtr<IStdDB> db = Db();
        FillAmountCurrencies(RecordFields<TKatPreisRecord>(), static_cast<std::uint8_t*>(aDaten),
                             sizeof(TKatPreisRecord), GetIdWaehrungForPath(db ? db->GetDbPath() : std::string()),
                             false);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// Positions below are those of the legacy record (5-byte header).
bool TTbKatPreis::Convert(std::int32_t aVersion)
{
    // This value asks for the currency pass, not for a layout step, so it is handled before the
    // version comparisons.
    if (aVersion == kCurrencyConvertVersion) {
        const ComPtr<IStdDB> db = Db();
        if (GetDbRecord()) AssignAmountCurrencies(RecordFields<TKatPreisRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (KatRecordIsCurrent(*this, aVersion) || aVersion >= 780) return true;
    std::int32_t stored = KatLegacyLength(*this);
    constexpr std::size_t niveau = Legacy(offsetof(TKatPreisRecord, IdPreisNiveau));
    constexpr std::size_t reserve = Legacy(offsetof(TKatPreisRecord, Reserve));
    static_assert(niveau + 4 == kKatPreisLegacy740 && reserve + 2 == kKatPreisLegacy773);
    if (aVersion < 740)
        PutAt<std::int32_t>(KatGrowLegacy(*this, aVersion, stored, niveau, kKatPreisLegacy740), niveau, DK_L_NULL);
    // Not an else branch: a record from before 740 has 168 bytes by now and needs this step too,
    // while one from 740 to 772 starts here.
    if (aVersion < 773)
        PutAt<std::int16_t>(KatGrowLegacy(*this, aVersion, stored, kKatPreisLegacy740, kKatPreisLegacy773), reserve, 0);
    // With both bounds at 170 nothing grows; the call checks the length and gives the record in
    // which Nr is corrected.
    std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kKatPreisLegacy773, kKatPreisLegacy773);
    constexpr std::size_t nr = Legacy(offsetof(TKatPreisRecord, Nr));
    // Compared as a Word, because the same two bytes read as a SmallInt give -2 and would not
    // match 65534.
    if (GetAt<std::uint16_t>(r, nr) == kKatPreisOldLastNr) PutAt<std::int16_t>(r, nr, kKatPreisLastNr);
    static_assert(Legacy(sizeof(TKatPreisRecord)) == kKatPreisLegacy773);
    return true;
}

void TTbKatPreis::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TKatPreisRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TKatPreisRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kKatPreisForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllKatPreis(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbKatPreis>(TGlobalDbSlot::GlobalDbKat, kKatPreisTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatKatPreis(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbKatPreis>(TGlobalDbSlot::GlobalDbKatalog, kKatPreisTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
