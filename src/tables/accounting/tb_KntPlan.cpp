/*
 * Registers the chart-of-accounts table and checks one record at a time in a local copy.
 */
#include "accounting/tb_KntPlan.h"

namespace kw {

const TStdTBClassInfo kTTbKntPlanClass{"TTbKntPlan", CreateTableOf<TTbKntPlan>, TTbKntPlan::InitRecordOf};

void TTbKntPlan::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TKntPlanRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TKntPlanRecord::Id)) return;
    r.TypAusgabe = DataCheck->CheckCode("TypAusgabe", r.TypAusgabe, '1', kKntPlanTypAusgabeCodes, "");
    // Without this call the TypAusgabe that CheckCode returned would stay in the local copy.
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
