/*
 * Checks the description reference of class records and deletes such records in bulk. Both public
 * deletes share one loop and differ just in the global database they name. In the integrity check
 * IdBeschr is at once the reported record Id and the reference looked up.
 */
#include "catalogue/tb_Bauteilklasse.h"

#include "catalogue/tb_Beschr.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"

namespace kw {

const TStdTBClassInfo kTTbBauteilklasseClass{"TTbBauteilklasse", CreateTableOf<TTbBauteilklasse>,
                                             TTbBauteilklasse::InitRecordOf};

namespace {

constexpr TDeleteAllTable kBauteilklasseTable{&kTTbBauteilklasseClass, kTbBauteilklasseLetter, kKatCompanionDbRecLen,
                                              TTbBauteilklasse::kRecLen};

constexpr auto kBauteilklasseForeignKeys = MakeForeignKeys<TBauteilklasseRecord>({
    {"IdBeschr", TAvaDBFileTyp::dfKat, &kTTbBeschrClass},
});

// A description's class records, written by their class key ('2'), share its index-'1' key:
// the loop counts them down.
bool DeleteAllOn(TGlobalDbSlot aSlot, char aIndex, const string255& aFilterKey)
{
    // SharedKeys has to be set before Run: one index-'1' key can stand for several records, so the
    // same key may turn up again after a successful delete.
    return TDeleteAllLoop<TTbBauteilklasse>(aSlot, kBauteilklasseTable).SharedKeys().Run(aIndex, aFilterKey);
}

}  // namespace

// The predecessor goes unused: neighbouring records may share one IdBeschr, so there is no unique
// Id to compare.
void TTbBauteilklasse::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TBauteilklasseRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdBeschr);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kBauteilklasseForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllBauteilklasse(char aIndex, const string255& aFilterKey)
{
    return DeleteAllOn(TGlobalDbSlot::GlobalDbKat, aIndex, aFilterKey);
}

bool DeleteAllKatBauteilklasse(char aIndex, const string255& aFilterKey)
{
    return DeleteAllOn(TGlobalDbSlot::GlobalDbKatalog, aIndex, aFilterKey);
}

}  // namespace kw
