/*
 * Registers the price-group table class and checks one record: a local copy is read, its material
 * reference and code are tested, and the copy is written back.
 */
#include "masterdata/tb_Pg.h"

#include "core/ForeignKeyChecks.h"
#include "masterdata/Tb_MatR.h"

namespace kw {

const TStdTBClassInfo kTTbPgClass{"TTbPg", CreateTableOf<TTbPg>, TTbPg::InitRecordOf};

namespace {
constexpr auto kPgForeignKeys = MakeForeignKeys<TPgRecord>({
    {"IdMatgr", TAvaDBFileTyp::dfKR, &kTTbMatRClass},
});
}  // namespace

void TTbPg::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TPgRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdMatgr);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kPgForeignKeys);
    // The fallback is the blank that a new record starts with.
    r.KzArt = DataCheck->CheckCode("KzArt", r.KzArt, ' ', "", "");
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
