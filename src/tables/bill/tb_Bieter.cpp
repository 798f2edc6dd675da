#include "bill/tb_Bieter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KWdebug.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "addresses/tb_BriselBez.h"
#include "bill/tb_Angebot.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Lv.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbBieterClass{"TTbBieter", CreateTableOf<TTbBieter>, TTbBieter::InitRecordOf};

namespace {

constexpr TDeleteAllTable kBieterTable{&kTTbBieterClass, kTbBieterLetter, kLvDbRecLen, kTbBieterRecLen};

constexpr float kUstNotSet = -1.0f;
constexpr std::int16_t kNoCurrency = -1;

// Lengths of the legacy record (5-byte header) after the steps below 740, 767, 800 and 803/805.
constexpr std::int32_t kBieterLegacy740 = 232;
constexpr std::int32_t kBieterLegacy767 = 236;
constexpr std::int32_t kBieterLegacy800 = 242;
constexpr std::int32_t kBieterLegacy805 = 293;
static_assert(kBieterLegacy805 + kLegacyShift == sizeof(TBieterRecord));

constexpr auto kBieterForeignKeys = MakeForeignKeys<TBieterRecord>({
    {"IDLv", TAvaDBFileTyp::dfLV, &kTTbLVClass},
    {"IdAdresse", TAvaDBFileTyp::dfQOffice, &kTTbBriselBezClass},
});

// The legacy record in the table's buffer grows to NewLength; the bytes added are zero.
std::uint8_t* GrowLegacy(TStdTbCore& aTable, std::int32_t NewLength)
{
    const std::int32_t old = std::min(GetAt<std::int32_t>(aTable.GetDbRecord(), 0), aTable.GetTbVarRecLen());
    if (aTable.GetTbVarRecLen() < NewLength) aTable.SetTbVarRecLen(NewLength);
    GrowLegacyRecord(aTable.GetDbRecord(), old, NewLength);
    aTable.SetTbVarRecLen(NewLength);
    return aTable.GetDbRecord();
}

// The VAT rate of the bill the host has open, when it offers one with an Id.
bool CurrentBillUst(double& aUst)
{
    if (!TransferRecords) return false;
    const ComPtr<IAvaActiveLv> lv = TransferRecords->ActiveLv();
    const ComPtr<IAvaLvRecord> record = lv ? lv->LvRecord() : nullptr;
    if (!record || record->GetId() == DK_L_NULL) return false;
    aUst = record->GetUst();
    return true;
}

// The Id key (11 digits) a whole key of index '1' or '3' names; "" for any other key.
string255 IdNamedBy(char aIndex, const string255& aKey)
{
    const char index = static_cast<char>(aIndex & ~kStdTbFromRecord);
    const auto length = static_cast<std::int32_t>(aKey.size());
    if (index == '1' && length == kBieterKeys.LenIndex('1')) return aKey;
    if (index != '3' || length != kBieterIndex3Len) return {};
    TTbBieter_Index_3 key;
    key.Decode(aKey);
    return key.GetID() == DK_L_NULL ? string255{} : IdKey(key.GetID());
}

}  // namespace

void InitRecordOnOpenDb(TStdTbCore& aTable, void* aDaten)
{
    aTable.InitRecord(aDaten);
    const ComPtr<IStdDB> db = aTable.Db();
    IStdDBData* data = db ? db->GetDbData() : nullptr;
    if (data && data->GetnDbHandle() != -1) aTable.ValidateRecordBeforeUpdate(aDaten);
}

// --- keys -----------------------------------------------------------------------------------

std::int32_t TTbBieter::GetLenIndex(char aIndex)
{
    return aIndex == '3' ? kBieterIndex3Len : kBieterKeys.LenIndex(aIndex);
}

string255 TTbBieter::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index != '3') return TLayoutTable::KeyString(index);
    if (!GetDbRecord() || RecordBytes() < sizeof(TBieterRecord)) return {};
    const TBieterRecord r = Record();
    TTbBieter_Index_3 key;
    key.SetIDLv(r.IDLv);
    key.SetSzLv(r.SzLv);
    key.SetID(r.Id);
    key.Setmarkiert(ByteToBooleanState(r.markiert));
    return key.GetRawRecord();
}

bool TTbBieter::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!GetDbRecord()) return false;
    if (aIndex & kKeyFromRecordFlag) return true;
    if (aIndex < '0' || aIndex > '3') return false;
    if (aIndex != '3') return TLayoutTable::SetKeyFields(aIndex, aKey);
    if (RecordBytes() < sizeof(TBieterRecord)) return false;
    TTbBieter_Index_3 key;
    key.Decode(aKey);
    TBieterRecord r = Record();
    r.IDLv = key.GetIDLv();
    r.SzLv = key.GetSzLv();
    r.Id = key.GetID();
    r.markiert = BooleanStateToByte(key.Getmarkiert());
    SetRecord(r);
    return true;
}

ComPtr<ITbBieter_Index_3> TTbBieter::Create_Index_3() { return ComPtr<ITbBieter_Index_3>(new TTbBieter_Index_3); }

HRESULT TTbBieter_Index_3::QueryInterface(const GUID& riid, void** obj)
{
    if (obj && SameGuid(riid, ITbIndex::iid)) {
        auto* index = static_cast<ITbIndex*>(static_cast<ITbBieter_Index_3*>(this));
        *obj = index;
        index->AddRef();
        return S_OK;
    }
    return TInterfacedImpl<ITbBieter_Index_3>::QueryInterface(riid, obj);
}

string255 TTbBieter_Index_3::GetRawRecord()
{
    AnsiString key = IntToKey(11, FIDLv);
    key += WordToKey(6, FSzLv);
    key += IntToKey(11, FID);
    key += AnsiString::FromBytes(std::string(1, BooleanStateToChar(Fmarkiert)));
    KW_ASSERT(static_cast<std::int32_t>(key.size()) == GetRawLength(), kTbBieterIndex3GetInvalidLength);
    return string255::From(key);
}

void TTbBieter_Index_3::SetRawRecord(const string255& Value)
{
    KW_ASSERT(static_cast<std::int32_t>(Value.size()) == GetRawLength(), kTbBieterIndex3SetInvalidLength);
    Decode(Value);
}

void TTbBieter_Index_3::Decode(const string255& Value)
{
    FIDLv = KeyToInt(Value, 11, 1);
    FSzLv = KeyToWord(Value, 6, 12);
    FID = KeyToInt(Value, 11, 18);
    Fmarkiert = Value.size() >= 29 ? TextToBooleanState(Value.bytes().substr(28, 1)) : TBooleanState::bsUnknown;
}

ComPtr<ITbIndex> TTbBieter_Index_3::Clone()
{
    auto* copy = new TTbBieter_Index_3;
    copy->FIDLv = FIDLv;
    copy->FSzLv = FSzLv;
    copy->FID = FID;
    copy->Fmarkiert = Fmarkiert;
    return ComPtr<ITbIndex>(static_cast<ITbIndex*>(static_cast<ITbBieter_Index_3*>(copy)));
}

// --- records --------------------------------------------------------------------------------

void TTbBieter::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    TLayoutTable::InitRecordOf(aDaten, aSize);
    constexpr std::size_t datum = offsetof(TBieterRecord, Datum);
    if (aDaten && aSize >= static_cast<std::int32_t>(datum + 4))
        PutAt<std::int32_t>(static_cast<std::uint8_t*>(aDaten), datum, TodayAsInt());
}

void TTbBieter::NotUsedInitRec(void* aDaten) { InitRecordOnOpenDb(*this, aDaten); }

bool TTbBieter::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen) {
        const ComPtr<IStdDB> db = Db();
        const std::int16_t currency = GetIdWaehrungForPath(db ? db->GetDbPath() : std::string());
        TBieterRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        if (r.IdWaehrung.get() == kNoCurrency) r.IdWaehrung = currency;
        FillAmountCurrencies(RecordFields<TBieterRecord>(), reinterpret_cast<std::uint8_t*>(&r), sizeof r, currency,
                             false);
        double ust = 0;
        if (r.Ust.get() == kUstNotSet && CurrentBillUst(ust)) r.Ust = static_cast<float>(ust);
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// --- delete ---------------------------------------------------------------------------------

bool TTbBieter::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // Its dependants are stored under its Id, and only a key that names the Id (a whole key of
    // index '1' or '3') lets the bidder itself go: for a key on index '2' none of them runs. A
    // bidder already gone still takes what its Id names.
    const string255 id = IdNamedBy(aIndex, aFilterKey);
    if (!id.empty()) {
        // Its offer lines.
        DeleteAllAngebot('2', id);
        // Its address roles in the active project: keyed by the Id of the bidder read by
        // aFilterKey, and only when that read finds a bidder with an Id.
        std::vector<std::uint8_t> bidder(static_cast<std::size_t>(std::max(TbRecLen(), kTbBieterRecLen)));
        const std::int32_t bidderId = GetRec(bidder.data(), aIndex, aFilterKey) == 0
                                          ? GetAt<std::int32_t>(bidder.data(), offsetof(TBieterRecord, Id))
                                          : DK_L_NULL;
        if (bidderId != DK_L_NULL) DeleteAllBriselBez('1', BriselBezObjectKey('B', IdKey(bidderId)));
        // Its supplement headers.
        for (const char kind : kBieterTextErgHeaderKinds)
            DeleteAllTextErgHeader('3', KeyWith(string255::FromBytes(std::string(1, kind)), id.bytes()));
    }
    // The bidder: this alone decides the result.
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// --- conversion -----------------------------------------------------------------------------

// Positions below are those of the legacy record as it stands at each step (5-byte header; a
// field at p sits at p + 43 of the current layout). Each step writes exactly the bytes it names.
bool TTbBieter::Convert(std::int32_t aVersion)
{
    if (!GetDbRecord()) return true;
    if (aVersion == kCurrencyConvertVersion) {
        const ComPtr<IStdDB> db = Db();
        if (db)
            FillAmountCurrencies(RecordFields<TBieterRecord>(), GetDbRecord(), RecordBytes(),
                                 static_cast<std::int16_t>(db->GetIdZielWae()), true);
        return true;
    }
    if (aVersion < 740) {
        std::uint8_t* r = GrowLegacy(*this, kBieterLegacy740);
        PutAt<double>(r, 220, 1.0);
        PutAt<std::int32_t>(r, 228, TodayAsInt());
    }
    if (aVersion < 767) PutAt<std::int32_t>(GrowLegacy(*this, kBieterLegacy767), 232, 0);
    // The byte set here lies inside the first cash discount the next step writes.
    if (aVersion < 800) GrowLegacy(*this, kBieterLegacy800)[241] = 2;
    if (aVersion < 803) {
        std::uint8_t* r = GrowLegacy(*this, kBieterLegacy805);
        // The earlier cash discount becomes the first of three.
        const float percent = GetAt<float>(r, 203);
        const std::int16_t days = GetAt<std::int16_t>(r, 207);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t at = 237 + sizeof(TCashDiscount) * i;
            PutAt<double>(r, at + offsetof(TCashDiscount, DiscountPcnt), i == 0 ? percent : 0.0);
            PutAt<std::int32_t>(r, at + offsetof(TCashDiscount, CashDiscDate), 0);
            r[at + offsetof(TCashDiscount, CashDiscDays)] = static_cast<std::uint8_t>(TCashDiscDaysTypeOfDays::cddtCalendarDays);
            PutAt<std::int32_t>(r, at + offsetof(TCashDiscount, CashDiscDays) + 1, i == 0 ? days : 0);
        }
        std::memset(r + 288, 0, 5);
    }
    if (aVersion < 805) {
        std::uint8_t* r = GrowLegacy(*this, kBieterLegacy805);
        PutAt<std::int32_t>(r, 288, 0);
        r[292] = 0;
    }
    return true;
}

// --- integrity ------------------------------------------------------------------------------

void TTbBieter::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TBieterRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TBieterRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kBieterForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllBieter(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbBieter>(TGlobalDbSlot::GlobalDbLV, kBieterTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
