/*
 * Registers the account table and checks an account's kind and references in a local copy, written
 * back once at the end.
 */
#include "accounting/tb_Konto.h"

#include "accounting/tb_KntPlan.h"
#include "accounting/tb_KoSt.h"
#include "accounting/tb_Steuer.h"
#include "core/ForeignKeyChecks.h"

namespace kw {

const TStdTBClassInfo kTTbKontoClass{"TTbKonto", CreateTableOf<TTbKonto>, TTbKonto::InitRecordOf};

namespace {

// In the order the check runs them: the chart before the kind, the kind before the other two.
constexpr auto kKontoChart = MakeForeignKeys<TKontoRecord>({
    {"IdKntPlan", TAvaDBFileTyp::dfRv, &kTTbKntPlanClass},
});
// Kept apart from kKontoChart because the Art check runs between the two lists; one merged list
// would lose that order.
constexpr auto kKontoTaxAndCostCentre = MakeForeignKeys<TKontoRecord>({
    {"IdSteuer", TAvaDBFileTyp::dfRv, &kTTbSteuerClass},
    {"IdKoSt", TAvaDBFileTyp::dfRv, &kTTbKoStClass},
});

}  // namespace

void TTbKonto::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TKontoRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TKontoRecord::Id)) return;
    // This view aliases r, so whatever the key checks change through it is in r when
    // WriteCheckedRecord runs.
    auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
    CheckForeignKeys(DataCheck, bytes, kKontoChart);
    r.Art = DataCheck->CheckCode("Art", r.Art, ' ', kKontoArtCodes, "");
    CheckForeignKeys(DataCheck, bytes, kKontoTaxAndCostCentre);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
