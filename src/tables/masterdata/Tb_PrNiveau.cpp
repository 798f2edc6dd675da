/*
 * Numbers price levels, stamps them with the current user and checks their references. A new
 * record starts in InitRecordOf with today's dates and placeholder user values; GetNewKey supplies
 * its index-'1' key, and ValidateRecordBeforeUpdate replaces the placeholders in the caller's
 * buffer before the base check runs. DoValidateRecord works apart from this, on a copy read
 * through the record interface and written back after the bidder check.
 */
#include "masterdata/Tb_PrNiveau.h"

#include <cstring>

#include "QUtils_Modul.h"
#include "QVars.h"
#include "bill/tb_Bieter.h"
#include "c_AvaDBType.h"
#include "c_SystemInfo.h"

namespace kw {

const TStdTBClassInfo kTTbPrNiveauClass{"TTbPrNiveau", CreateTableOf<TTbPrNiveau>, TTbPrNiveau::InitRecordOf};

void TTbPrNiveau::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    TLayoutTable::InitRecordOf(aDaten, aSize);
    if (!aDaten) return;
    auto* r = static_cast<std::uint8_t*>(aDaten);
    // A date is written when its four bytes fit into aSize: GeaendertAm at 320 needs 324 bytes, so
    // a buffer of 320 gets ErstelltAm alone.
    for (const std::size_t at : {offsetof(TPrNiveauRecord, ErstelltAm), offsetof(TPrNiveauRecord, GeaendertAm)})
        if (aSize >= static_cast<std::int32_t>(at + 4)) PutAt<std::int32_t>(r, at, TodayAsInt());
}

string255 TTbPrNiveau::GetNewKey(void* aDaten, char aIndex, const string255&)
{
    if (aIndex & kKeyFromRecordFlag) {
        if (!aDaten || TbRecLen() < kRecLen) return {};
        return IdKey(GetAt<std::int32_t>(static_cast<const std::uint8_t*>(aDaten), offsetof(TPrNiveauRecord, Id)));
    }
    const ComPtr<IStdDB> db = Db();
    if (!db) return {};
    db->CacheClear();
    const string255 all{};
    std::int32_t last = 0;
    // Walks down from the last key past the reserved ids, so a stored reserved id does not block
    // the numbering. Gaps are not refilled: ids 1, 2 and 5 give 6.
    for (string255 key = GetLastKey(nullptr, '1', '1', all, false); !key.empty();
         key = GetPreviousKey(nullptr, '1', '1', all, false)) {
        const std::int32_t id = KeyToInt(key, 11, 1);
        if (id < kPrNiveauFirstReservedId) {
            last = id;
            break;
        }
    }
    if (last + 1 >= kPrNiveauFirstReservedId) return {};
    return IdKey(last + 1);
}

bool TTbPrNiveau::ValidateRecordBeforeUpdate(void* aDaten)
{
    TSystemInfo* info = SystemInfo();
    if (aDaten && info && TbRecLen() >= kRecLen) {
        TPrNiveauRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        // A stored user survives later updates, because nothing but the placeholder is replaced.
        // To have a new editor stamped, the caller must set IdBearbeiter back to -1 and empty
        // Bearbeiter.
        if (r.IdErsteller.get() == kPrNiveauUserOnWrite) r.IdErsteller = info->IdTivonCurrentUser();
        if (r.IdBearbeiter.get() == kPrNiveauUserOnWrite) r.IdBearbeiter = info->IdTivonCurrentUser();
        const AnsiString user = AnsiString::FromUtf8(info->TivonCurrentUser());
        if (r.Ersteller.empty()) r.Ersteller = user;
        if (r.Bearbeiter.empty()) r.Bearbeiter = user;
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

void TTbPrNiveau::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TPrNiveauRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TPrNiveauRecord::Id)) return;
    const ComPtr<IAvaDBType> bills = CoAvaDBType::Create(TAvaDBFileTyp::dfLV);
    r.IdBezug = DataCheck->CheckForeignKey("IdBezug", r.IdBezug, kPrNiveauNoBezug, bills.get(), &kTTbBieterClass);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
