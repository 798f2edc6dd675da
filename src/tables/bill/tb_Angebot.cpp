#include "bill/tb_Angebot.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QUtils_Process.h"
#include "bill/tb_Bieter.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Struktur.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbAngebotClass{"TTbAngebot", CreateTableOf<TTbAngebot>, TTbAngebot::InitRecordOf};

namespace {

constexpr TDeleteAllTable kAngebotTable{&kTTbAngebotClass, kTbAngebotLetter, kLvDbRecLen, kTbAngebotRecLen};

// The legacy record (5-byte header): a field sits this many bytes before its current place.

// Lengths of the legacy record: the default record of the rebuild below 725, then after the
// steps below 792, 802 and 803, and the longest record each of the last two steps still grows.
constexpr std::int32_t kAngebotLegacy725 = 130;
constexpr std::int32_t kAngebotLegacy792 = 138;
constexpr std::int32_t kAngebotLegacy802 = 149;
constexpr std::int32_t kAngebotLegacy803 = 165;
constexpr std::int32_t kAngebotLongest801 = 148;
constexpr std::int32_t kAngebotLongest802 = 164;
static_assert(kAngebotLegacy803 + kLegacyShift == sizeof(TAngebotRecord));

constexpr auto kAngebotForeignKeys = MakeForeignKeys<TAngebotRecord>({
    {"IdBieter", TAvaDBFileTyp::dfLV, &kTTbBieterClass},
    {"IdLvBgBeschr", TAvaDBFileTyp::dfLV, &kTTbStrukturClass},
});

std::uint8_t* GrowLegacy(TStdTbCore& aTable, std::int32_t NewLength)
{
    const std::int32_t old = std::min(GetAt<std::int32_t>(aTable.GetDbRecord(), 0), aTable.GetTbVarRecLen());
    if (aTable.GetTbVarRecLen() < NewLength) aTable.SetTbVarRecLen(NewLength);
    GrowLegacyRecord(aTable.GetDbRecord(), old, NewLength);
    aTable.SetTbVarRecLen(NewLength);
    return aTable.GetDbRecord();
}

void PutNoAmount(std::uint8_t* r, std::size_t at)
{
    PutAt<double>(r, at, 0.0);
    PutAt<std::int16_t>(r, at + 8, -1);
}

}  // namespace

void TTbAngebot::NotUsedInitRec(void* aDaten) { InitRecordOnOpenDb(*this, aDaten); }

bool TTbAngebot::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen) {
        const ComPtr<IStdDB> db = Db();
        FillAmountCurrencies(RecordFields<TAngebotRecord>(), static_cast<std::uint8_t*>(aDaten), sizeof(TAngebotRecord),
                             GetIdWaehrungForPath(db ? db->GetDbPath() : std::string()), false);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbAngebot::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // The texts are stored under the line's Id, and only by its Id can the line itself go: a
    // key on index '2' is no prefix of theirs.
    if (static_cast<char>(aIndex & ~kStdTbFromRecord) == '1' &&
        static_cast<std::int32_t>(aFilterKey.size()) == kAngebotKeys.LenIndex('1'))
        DeleteAllTexte('1', KeyWith(aFilterKey, kAngebotTextKind));
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// Positions below are those of the legacy record as it stands at each step (5-byte header; a
// field at p sits at p + 43 of the current layout). Each step writes exactly the bytes it names.
bool TTbAngebot::Convert(std::int32_t aVersion)
{
    if (!GetDbRecord()) return true;
    if (aVersion == kCurrencyConvertVersion) {
        const ComPtr<IStdDB> db = Db();
        if (db)
            FillAmountCurrencies(RecordFields<TAngebotRecord>(), GetDbRecord(), RecordBytes(),
                                 static_cast<std::int16_t>(db->GetIdZielWae()), true);
        return true;
    }
    if (aVersion < 725) {
        // A default record overlaid with the bytes stored.
        std::vector<std::uint8_t> record(kAngebotLegacy725, 0);
        std::uint8_t* d = record.data();
        for (const std::size_t at : {offsetof(TAngebotRecord, Id), offsetof(TAngebotRecord, IdBieter),
                                     offsetof(TAngebotRecord, IdLvBgBeschr)})
            PutAt<std::int32_t>(d, Legacy(at), DK_L_NULL);
        for (std::size_t i = 0; i < 8; ++i) PutNoAmount(d, Legacy(offsetof(TAngebotRecord, Betrag1)) + 10 * i);
        PutNoAmount(d, Legacy(offsetof(TAngebotRecord, Betrag9)));
        PutNoAmount(d, Legacy(offsetof(TAngebotRecord, Betrag10)));
        d[Legacy(offsetof(TAngebotRecord, Kennz))] = ' ';
        const std::int32_t stored =
            std::clamp(std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen()), 0, kAngebotLegacy725);
        std::memcpy(d, GetDbRecord(), static_cast<std::size_t>(stored));
        PutAt<std::int32_t>(d, 0, kAngebotLegacy725);
        if (GetTbVarRecLen() < kAngebotLegacy725) SetTbVarRecLen(kAngebotLegacy725);
        std::memcpy(GetDbRecord(), d, record.size());
        SetTbVarRecLen(kAngebotLegacy725);
    }
    if (aVersion < 792) PutAt<double>(GrowLegacy(*this, kAngebotLegacy792), 130, 0.0);
    // Only a record without the amounts yet (a longer one holds them already).
    if (aVersion < 802 && GetAt<std::int32_t>(GetDbRecord(), 0) <= kAngebotLongest801) {
        std::uint8_t* r = GrowLegacy(*this, kAngebotLegacy802);
        PutNoAmount(r, 138);
        r[148] = 0;
    }
    if (aVersion < 803 && GetAt<std::int32_t>(GetDbRecord(), 0) <= kAngebotLongest802) {
        std::uint8_t* r = GrowLegacy(*this, kAngebotLegacy803);
        PutNoAmount(r, 148);
        std::memset(r + 158, 0, 7);
    }
    return true;
}

void TTbAngebot::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TAngebotRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TAngebotRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kAngebotForeignKeys);
    r.Kennz = DataCheck->CheckCode("Kennz", r.Kennz, ' ', kAngebotKennzCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllAngebot(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbAngebot>(TGlobalDbSlot::GlobalDbLV, kAngebotTable).Batch().Run(aIndex, aFilterKey);
}

}  // namespace kw
