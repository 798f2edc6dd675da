/*
 * Defines the class info of the kinds table and checks one record on a local copy, which is
 * written back only after both the record and its predecessor could be read.
 */
#include "addresses/tb_QTyp.h"

namespace kw {

const TStdTBClassInfo kTTbQTypClass{"TTbQTyp", CreateTableOf<TTbQTyp>, TTbQTyp::InitRecordOf};

void TTbQTyp::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    t_QTyp r;
    t_QTyp pred;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r) || !ReadCheckedRecord(AAvaRecordPred, pred)) return;
    DataCheck->SetRecordId(r.Id);
    r.Kz = DataCheck->CheckCode("Kz", r.Kz, DK_FILL_CHAR, kQTypKzCodes, "");
    r.Id = DataCheck->CheckId("Id", r.Id, pred.Id);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
