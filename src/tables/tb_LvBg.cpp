/*
 * Checks the records of one bill database table and deletes them in bulk through the shared loop.
 */
#include "tb_LvBg.h"

#include "DeleteAllLoop.h"
#include "tb_Gaeb.h"

namespace kw {

const TStdTBClassInfo kTTbLvBgClass{"TTbLvBg", CreateTableOf<TTbLvBg>, TTbLvBg::InitRecordOf};

namespace {
constexpr TDeleteAllTable kLvBgTable{&kTTbLvBgClass, kTbLvBgLetter, kLvDbRecLen, TTbLvBg::kRecLen};
}  // namespace

void TTbLvBg::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TLvBgRecord r;
    // The helper also checks the Id against the preceding record; the field is named by member
    // pointer.
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TLvBgRecord::Id)) return;
    // Works on the local copy, so its changes reach the caller only through WriteCheckedRecord.
    CheckLvBgBeschrFirstPart(DataCheck, reinterpret_cast<std::uint8_t*>(&r));
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllLvBg(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbLvBg>(TGlobalDbSlot::GlobalDbLV, kLvBgTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
