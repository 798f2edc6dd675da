/*
 * Deletes a section with its description and checks a section's record. The description is
 * reachable only through the stored section, so that is read before the base delete removes it.
 */
#include "bill/tb_LvBg.h"

#include <algorithm>
#include <vector>

#include "bill/tb_Gaeb.h"
#include "catalogue/tb_Beschr.h"
#include "core/DeleteAllLoop.h"
#include "core/OwnerCascade.h"

namespace kw {

const TStdTBClassInfo kTTbLvBgClass{"TTbLvBg", CreateTableOf<TTbLvBg>, TTbLvBg::InitRecordOf};

namespace {
constexpr TDeleteAllTable kLvBgTable{&kTTbLvBgClass, kTbLvBgLetter, kLvDbRecLen, TTbLvBg::kRecLen};
}  // namespace

bool TTbLvBg::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    std::vector<std::uint8_t> section;
    // Three outcomes: a section found loses its description first, a failed read returns false
    // with nothing deleted, and a key without a match falls through to the base delete, which
    // gives the result.
    if (ReadNamedOwner(*this, aIndex, aFilterKey, section))
        DeleteAllBeschr('1', IdKey(GetAt<std::int32_t>(section.data(), offsetof(TLvBgRecord, IDBeschr))));
    else if (OwnerReadFailed(*this))
        return false;
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbLvBg::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TLvBgRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TLvBgRecord::Id)) return;
    // The shared first part starts at offset 0 here as in a position, so one routine can check
    // both as raw bytes.
    CheckLvBgBeschrFirstPart(DataCheck, reinterpret_cast<std::uint8_t*>(&r));
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllLvBg(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbLvBg>(TGlobalDbSlot::GlobalDbLV, kLvBgTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
