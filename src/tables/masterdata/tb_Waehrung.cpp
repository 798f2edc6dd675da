/*
 * Finds the next currency id by walking the keys from the last one backwards, deletes under the
 * database's write lock, and checks a record's id against its predecessor's.
 */
#include "masterdata/tb_Waehrung.h"

#include "core/DbWriteLock.h"

namespace kw {

const TStdTBClassInfo kTTbWaehrungClass{"TTbWaehrung", CreateTableOf<TTbWaehrung>, TTbWaehrung::InitRecordOf};

std::int32_t TTbWaehrung::GetFirstAvailableIdLand()
{
    TWaehrungRecord r;
    const string255 all{};
    for (string255 key = GetLastKey(&r, '1', '2', all, true); !key.empty();
         key = GetPreviousKey(&r, '1', '2', all, true)) {
        const std::int32_t id = r.IdLand;
        // The euro's id and higher ones are skipped: with 12, 40 and 32766 stored, the walk passes
        // 32766, stops at 40 and returns 41.
        if (id < kIdLandEuro) return id + 1;
    }
    return DK_L_NULL;
}

bool TTbWaehrung::DeleteRec(char aIndex, const string255& aFilterKey)
{
    const TDbWriteLock lock(Db());
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbWaehrung::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TWaehrungRecord r;
    TWaehrungRecord pred;
    // Both records must be readable, because the id check compares them.
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r) || !ReadCheckedRecord(AAvaRecordPred, pred)) return;
    DataCheck->SetRecordId(r.Id);
    r.Id = DataCheck->CheckId("Id", r.Id, pred.Id);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
