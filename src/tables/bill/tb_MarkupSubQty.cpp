/*
 * Deletes markup records and checks their references. A single delete and the bulk delete both
 * turn away a key that would select the whole table, but only the single one answers false. The
 * check works on a copy of the record, corrects it field by field and stores it once at the end.
 */
#include "bill/tb_MarkupSubQty.h"

#include <string>

#include "bill/tb_Gaeb.h"
#include "bill/tb_LvBeschr.h"
#include "c_AvaDBType.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kMarkupSubQtyTable{&kTTbMarkupSubQtyClass, kTbMarkupSubQtyLetter, kLvDbRecLen,
                                             TTbMarkupSubQty::kRecLen};

// IDBezug leads to a position's description, while IdRef points back into this same table.
constexpr auto kMarkupSubQtyForeignKeys = MakeForeignKeys<TMarkupSubQtyRecord>({
    {"IDBezug", TAvaDBFileTyp::dfLV, &kTTbLvBeschrClass},
    {"IdRef", TAvaDBFileTyp::dfLV, &kTTbMarkupSubQtyClass},
});

}  // namespace

const TStdTBClassInfo kTTbMarkupSubQtyClass{"TTbMarkupSubQty", CreateTableOf<TTbMarkupSubQty>,
                                            TTbMarkupSubQty::InitRecordOf};

bool TTbMarkupSubQty::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return false;
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbMarkupSubQty::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TMarkupSubQtyRecord r;
    TMarkupSubQtyRecord pred;
    // Both records must be readable before the first check; otherwise the stored record stays as
    // it is.
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r) || !ReadCheckedRecord(AAvaRecordPred, pred)) return;
    DataCheck->SetRecordId(r.Id);
    // Set before CheckCode, so the info shows the kind as stored, not a corrected one.
    DataCheck->SetInfo("KzBezug='" + std::string(1, r.KzBezug) + "'");
    r.Id = DataCheck->CheckId("Id", r.Id, pred.Id);
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, DK_FILL_CHAR, "P=Position", "");
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kMarkupSubQtyForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllMarkupSubQty(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbMarkupSubQty>(TGlobalDbSlot::GlobalDbLV, kMarkupSubQtyTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
