/*
 * Deletes a position together with the rows that hang on it, and checks a position's record.
 * DeleteRec goes through DeleteRecEx, which takes the dependants' keys from the stored record and
 * so must read it before the base delete removes it. The dependants go first and the position
 * last. Validation works on a local copy that is written back only at the end.
 */
#include "bill/tb_LvBeschr.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bill/tb_Aufmass.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_LvTeilmenge.h"
#include "bill/tb_MarkupSubQty.h"
#include "c_AvaDBType.h"
#include "catalogue/tb_Beschr.h"
#include "components/tb_RebAnsatz.h"
#include "components/tb_Variable.h"
#include "core/DeleteAllLoop.h"
#include "core/OwnerCascade.h"

namespace kw {

const TStdTBClassInfo kTTbLvBeschrClass{"TTbLvBeschr", CreateTableOf<TTbLvBeschr>, TTbLvBeschr::InitRecordOf};

namespace {
constexpr TDeleteAllTable kLvBeschrTable{&kTTbLvBeschrClass, kTbLvBeschrLetter, kLvDbRecLen, TTbLvBeschr::kRecLen};
}  // namespace

bool TTbLvBeschr::DeleteRec(char aIndex, const string255& aFilterKey) { return DeleteRecEx(aIndex, aFilterKey, true); }

bool TTbLvBeschr::DeleteRecEx(char aIndex, const string255& aFilterKey, bool AWithBeschr)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    std::vector<std::uint8_t> position;
    const bool found = ReadNamedOwner(*this, aIndex, aFilterKey, position);
    // A key that finds nothing still goes on to the base delete, but a failed read stops here:
    // deleting the position without its Id would leave its dependants behind.
    if (!found && OwnerReadFailed(*this)) return false;
    if (found) {
        const std::int32_t beschr = GetAt<std::int32_t>(position.data(), offsetof(TLvBeschrRecord, IDBeschr));
        if (beschr != 0 && beschr != DK_L_NULL) {
            const string255 key = IdKey(GetAt<std::int32_t>(position.data(), offsetof(TLvBeschrRecord, Id)));
            if (AWithBeschr) DeleteAllBeschr('1', IdKey(beschr));
            DeleteAllAufmass('2', key);
            DeleteAllLvTeilmenge('4', key);
            // Index '2' of the formula lines is shared with the partial quantities, which use 'O',
            // 'P' and 'T' after their Id; the letter keeps equal Ids apart.
            DeleteAllRebAnsatz('2', KeyWith(key, 'L'));
            DeleteAllRebAnsatz('2', KeyWith(key, 'V'));
            DeleteAllVariable('2', KeyWith(key, "LT"));
            // Here the letter comes before the Id, unlike the keys above.
            DeleteAllMarkupSubQty('2', string255::FromBytes(std::string(1, 'P') + std::string(key.bytes())));
        }
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbLvBeschr::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TLvBeschrRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TLvBeschrRecord::Id)) return;
    CheckLvBgBeschrFirstPart(DataCheck, reinterpret_cast<std::uint8_t*>(&r));
    r.ZuschArt = DataCheck->CheckCode("ZuschArt", r.ZuschArt, ' ', "Z=Zuschlagsposition, A=A, S=S, B=Bezuschlagung", "");
    r.IdBezug = DataCheck->CheckForeignKey("IdBezug", r.IdBezug, DK_L_NULL,
                                           CoAvaDBType::Create(TAvaDBFileTyp::dfKat).get(), &kTTbBeschrClass);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllLvBeschr(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbLvBeschr>(TGlobalDbSlot::GlobalDbLV, kLvBeschrTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
