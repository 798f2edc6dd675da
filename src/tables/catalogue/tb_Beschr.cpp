/*
 * Builds and parses the keys of catalogue descriptions, repairs and checks their records, and
 * deletes them together with what belongs to them. A key of index '5' passes through
 * TTbBeschr_Index_5 in both directions, while the other indexes use the layout table or the
 * module's key text rule. The bulk routines at the end run a delete loop over one of two
 * databases, and the loop hands each selected description to DeleteRec or DeleteKatRec. Both
 * cascades take the same path through the texts and differ in the table of routines they pass.
 * Dependants are removed before the description's own record.
 */
#include "catalogue/tb_Beschr.h"

#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "KWdebug.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "c_AvaDBType.h"
#include "catalogue/tb_Bauteilklasse.h"
#include "catalogue/tb_KatPreis.h"
#include "catalogue/tb_Kostenverteilung.h"
#include "catalogue/tb_StlbBauId.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "components/tb_Bauteil.h"
#include "core/DeleteAllLoop.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "masterdata/tb_Einheit.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbBeschrClass{"TTbBeschr", CreateTableOf<TTbBeschr>, TTbBeschr::InitRecordOf};

namespace {

constexpr TDeleteAllTable kBeschrTable{&kTTbBeschrClass, kTbBeschrLetter, kKatDbRecLen, TTbBeschr::kRecLen};
constexpr TDeleteAllTable kBauteilWalkTable{&kTTbBauteilClass, kTbBauteilLetter, kTovanDbRecLen, TTbBauteil::kRecLen};

// Convert reaches the amounts by byte position in the raw buffer: seven of 10 bytes each start at
// 954 and end exactly at the record length of 1024.
constexpr std::size_t kBetraegeAt = offsetof(TBeschrRecord, Betraege);
constexpr std::size_t kBetraegeCount = 7;
// Width of the Id in index '1'. The dependants keep the description's Id at the same width, so one
// key serves for all of them.
constexpr std::int32_t kIdKeyLength = 11;

// The key of a null Integer: after a kind letter it makes the prefix of every language and
// bidder of that kind (a key prefix ends at its first fill character).
const std::string kNullIdKey(11, DK_FILL_CHAR);

// The text part of a key as a record keeps it: empty when it starts with the fill character,
// without the blanks and fill characters that pad it.
std::string_view KeyTextOf(std::string_view aPart)
{
    if (aPart.empty() || aPart[0] == DK_FILL_CHAR) return {};
    // A catalogue number "01.02" padded with 25 blanks comes back as its five characters; a part
    // of blanks alone comes back empty.
    const std::size_t last = aPart.find_last_not_of(std::string_view(" \x04", 2));
    return last == std::string_view::npos ? std::string_view() : aPart.substr(0, last + 1);
}

// The text routines of a description's cascade: in the working or in the catalogue's texts.
struct TTextSteps {
    bool (*Headers)(char, const string255&);
    bool (*Supplements)(char, const string255&);
    bool (*Texts)(char, const string255&);
    bool (*Lines)(char, const string255&);
};
// All four routines have the same signature, so a swapped entry would still compile; both tables
// must follow the member order of TTextSteps.
constexpr TTextSteps kWorkingTexts{DeleteAllTextHeader, DeleteAllTextErgHeader, DeleteAllTexte, DeleteAllTextzeile};
constexpr TTextSteps kCatalogueTexts{DeleteAllKatTextHeader, DeleteAllKatTextErgHeader, DeleteAllKatTexte,
                                     DeleteAllKatTextzeile};

// Short ('K') and long ('L') text headers and supplement headers of description K in every
// language, its one-line texts 'K' and its text lines 'L'. Results do not stop the sequence.
void DeleteDescriptionTexts(const TTextSteps& aSteps, const string255& K)
{
    aSteps.Headers('2', KeyWith(K, "K" + kNullIdKey));
    aSteps.Headers('2', KeyWith(K, "L" + kNullIdKey));
    aSteps.Supplements('2', KeyWith(K, "K" + kNullIdKey));
    aSteps.Supplements('2', KeyWith(K, "L" + kNullIdKey));
    aSteps.Texts('1', KeyWith(K, "K"));
    aSteps.Lines('1', KeyWith(K, "L"));
}

}  // namespace

// --- keys -----------------------------------------------------------------------------------

string255 TTbBeschr::KeyString(char aIndex)
{
    // The flag is masked out first, so a flagged and a plain index character give the same key.
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index != '2' && index != '4' && index != '5') return TLayoutTable::KeyString(index);
    if (!GetDbRecord() || RecordBytes() < sizeof(TBeschrRecord)) return {};
    const TBeschrRecord r = Record();
    if (index == '2') return ModulFormatKeyText(kBeschrKatOZWidth, string255::FromBytes(r.KatOZ.bytes()), 0);
    if (index == '4') {
        // The first 20 of the keyword's 40 bytes.
        const std::string_view keyword = r.Stichwort.bytes().substr(0, kBeschrStichwortKeyWidth);
        // The cut comes before the formatting, so two keywords that agree in their first 20 bytes
        // get the same key text.
        return ModulFormatKeyText(kBeschrStichwortKeyWidth, string255::FromBytes(keyword), 0);
    }
    // The record field holds at most 30 bytes, so the length check in SetKatOZ cannot be triggered
    // from here.
    TTbBeschr_Index_5 key;
    key.SetSzKat(r.SzKat);
    key.SetID(r.Id);
    key.SetKzBeschr(r.KzBeschr);
    key.SetKatOZ(string255::FromBytes(r.KatOZ.bytes()));
    return key.GetRawRecord();
}

bool TTbBeschr::SetKeyFields(char aIndex, const string255& aKey)
{
    if (aIndex != '5') return TLayoutTable::SetKeyFields(aIndex, aKey);
    if (!GetDbRecord() || RecordBytes() < sizeof(TBeschrRecord)) return false;
    TTbBeschr_Index_5 key;
    key.SetRawRecord(aKey);
    // Works on a copy of the whole record and stores it back once, so fields that are not part of
    // the key keep their values.
    TBeschrRecord r = Record();
    r.SzKat = key.GetSzKat();
    r.Id = key.GetID();
    r.KzBeschr = key.GetKzBeschr();
    const string255 katOZ = key.GetKatOZ();
    // The padding must go before storing: a null number would otherwise stand in the record as 30
    // fill characters instead of an empty string.
    r.KatOZ = ShortString<30>::FromBytes(KeyTextOf(katOZ.bytes().substr(0, kBeschrKatOZWidth)));
    SetRecord(r);
    return true;
}

ComPtr<ITbBeschr_Index_5> TTbBeschr::Create_Index_5() { return ComPtr<ITbBeschr_Index_5>(new TTbBeschr_Index_5); }

// Thirty fill characters are the null catalogue number. Together with the member defaults a new
// object is null in all four parts and still gives a key of full length.
TTbBeschr_Index_5::TTbBeschr_Index_5()
    : FKatOZ(string255::FromBytes(std::string(kBeschrKatOZWidth, DK_FILL_CHAR)))
{
}

HRESULT TTbBeschr_Index_5::QueryInterface(const GUID& riid, void** obj)
{
    if (obj && SameGuid(riid, ITbIndex::iid)) {
        auto* index = static_cast<ITbIndex*>(static_cast<ITbBeschr_Index_5*>(this));
        *obj = index;
        // The caller receives a counted reference and has to release it, as with every pointer
        // obtained from QueryInterface.
        index->AddRef();
        return S_OK;
    }
    return TInterfacedImpl<ITbBeschr_Index_5>::QueryInterface(riid, obj);
}

string255 TTbBeschr_Index_5::GetRawRecord()
{
    std::string key(IntToKey(11, FSzKat).bytes());
    key += IntToKey(11, FId).bytes();
    // A kind that was never set is the fill character, so it still takes up its one place and the
    // parts after it do not shift.
    key.push_back(FKzBeschr);
    key += ModulFormatKeyText(kBeschrKatOZWidth, FKatOZ, 0).bytes();
    // The parts add up to 11 + 11 + 1 + 30 = 53.
    KW_ASSERT(static_cast<std::int32_t>(key.size()) == GetRawLength(), kTbBeschrIndex5GetInvalidLength);
    return string255::FromBytes(key);
}

void TTbBeschr_Index_5::SetRawRecord(const string255& Value)
{
    KW_ASSERT(static_cast<std::int32_t>(Value.size()) == GetRawLength(), kTbBeschrSetInvalidLength);
    // Positions count from 1: SzKat takes 1 to 11, Id 12 to 22, the kind 23 and the catalogue
    // number 24 to 53. They must match the order in which GetRawRecord joins the parts.
    FSzKat = KeyToInt(Value, 11, 1);
    FId = KeyToInt(Value, 11, 12);
    FKzBeschr = KeyCharAt(Value, 23);
    FKatOZ = StrToKey(Value, kBeschrKatOZWidth, 24, false);
}

void TTbBeschr_Index_5::SetKatOZ(const string255& Value)
{
    KW_ASSERT(static_cast<std::int32_t>(Value.size()) <= kBeschrKatOZWidth, kTbBeschrKatOZTooLong);
    FKatOZ = Value;
}

ComPtr<ITbIndex> TTbBeschr_Index_5::Clone()
{
    // The fields are copied directly and not through the setters, so an overlong catalogue number
    // is taken over without being reported a second time.
    auto* copy = new TTbBeschr_Index_5;
    copy->FSzKat = FSzKat;
    copy->FId = FId;
    copy->FKzBeschr = FKzBeschr;
    copy->FKatOZ = FKatOZ;
    return ComPtr<ITbIndex>(static_cast<ITbIndex*>(static_cast<ITbBeschr_Index_5*>(copy)));
}

// --- records --------------------------------------------------------------------------------

bool TTbBeschr::ValidateRecordBeforeUpdate(void* aDaten)
{
    // Both tests protect the write into aDaten: with a table whose records are shorter than the
    // layout, the amounts at the end would lie outside the data.
    if (aDaten && TbRecLen() >= kRecLen)
        FillAmountCurrencies(RecordFields<TBeschrRecord>(), static_cast<std::uint8_t*>(aDaten), sizeof(TBeschrRecord),
                             FolderCurrency(*this), false);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbBeschr::ValidateRecordAfterRead(const void*)
{
    // The record read is the table's own buffer.
    if (GetDbRecord() && RecordBytes() >= sizeof(TBeschrRecord)) {
        TBeschrRecord r = Record();
        if (!r.Kurztext.bytes().empty() && r.Langname.bytes().empty()) {
            // The short text has at most 10 characters and always fits. Only the buffer changes
            // here; this method does not write the record to the database.
            r.Langname = ShortString<50>::FromBytes(r.Kurztext.bytes());
            SetRecord(r);
        }
    }
    return TStdTbCore::ValidateRecordAfterRead(GetDbRecord());
}

bool TTbBeschr::Convert(std::int32_t aVersion)
{
    // Tested before the version comparison below, because this value asks for the currency pass
    // and does not name a stored layout.
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        std::uint8_t* r = GetDbRecord();
        if (!db || !r || RecordBytes() < sizeof(TBeschrRecord)) return true;
        for (std::size_t i = 0; i < kBetraegeCount; ++i) {
            const std::size_t at = kBetraegeAt + i * sizeof(t_WaeBetrag);
            t_WaeBetrag amount;
            std::memcpy(&amount, r + at, sizeof amount);
            try {
                amount = db->AssignCurrency(amount);
            } catch (const std::exception&) {
                // This amount is lost; the ones after it keep their currency.
                amount.Betrag = 0.0;
                amount.IdWaehrung = FolderCurrency(*this);
                std::memcpy(r + at, &amount, sizeof amount);
                break;
            }
            // Each amount is written back at once, so those already converted stay converted when
            // a later one raises. If the third raises, the first two are converted, the third is 0
            // and the last four are untouched.
            std::memcpy(r + at, &amount, sizeof amount);
        }
        return true;
    }
    // A record of version 805 is refused; one of 806 or later passes without any change to its
    // bytes.
    if (aVersion < kBeschrOldestVersion) RefuseRecordVersion(aVersion, GetTbVarRecLen());
    return true;
}

void TTbBeschr::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TBeschrRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TBeschrRecord::Id)) return;
    r.KzBeschr = DataCheck->CheckCode("KzBeschr", r.KzBeschr, 'P', kKzBeschrCodes, "KzBeschr");
    r.TextSystem = DataCheck->CheckCode("TextSystem", r.TextSystem, ' ', kTextSystemCodes, "");
    // The execution description is itself a description, so the reference is checked against this
    // same table class in the catalogue database.
    r.IdAusf = DataCheck->CheckForeignKey("IdAusf", r.IdAusf, DK_L_NULL,
                                          CoAvaDBType::Create(TAvaDBFileTyp::dfKat).get(), &kTTbBeschrClass);
    r.EPart = DataCheck->CheckCode("EPart", r.EPart, ' ', "", "");
    // The check works with 32 bits while the field has 16, hence the 16-bit null value going in
    // and the narrowing of the result.
    r.IdEinheit = static_cast<std::int16_t>(DataCheck->CheckForeignKey(
        "IdEinheit", r.IdEinheit.get(), DK_I_NULL, CoAvaDBType::Create(TAvaDBFileTyp::dfStamm).get(),
        &kTTbEinheitClass));
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascades -------------------------------------------------------------------------------

bool TTbBeschr::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    if (IsOwnerIdKey(aIndex, aFilterKey, kIdKeyLength)) {
        const string255& K = aFilterKey;
        // If a step raises, the description's record is still there and the same key can start the
        // cascade again.
        DeleteAllStlbBauKopf('1', K);
        DeleteAllBauteilklasse('1', K);
        DeleteAllStlbBauId('1', K);
        DeleteDescriptionTexts(kWorkingTexts, K);
        DeleteAllKostenverteilung('1', K);
        DeleteAllKatPreis('2', K);
        DeleteAllTableT('1', K);
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// The routines called here work on the catalogue folder, while the final base delete works on this
// object's own database; the table must therefore have been opened on GlobalDbKatalog.
bool TTbBeschr::DeleteKatRec(char aIndex, const string255& aFilterKey, bool ADeleteDeep)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    if (IsOwnerIdKey(aIndex, aFilterKey, kIdKeyLength)) {
        const string255& K = aFilterKey;
        DeleteAllKatStlbBauKopf('1', K);
        DeleteAllKatBauteilklasse('1', K);
        DeleteAllKatStlbBauId('1', K);
        DeleteDescriptionTexts(kCatalogueTexts, K);
        // The cost-distribution lines stay; prices and table-'T' records go only in a deep delete.
        if (ADeleteDeep) {
            DeleteAllKatKatPreis('2', K);
            DeleteAllKatTableT('1', K);
        }
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool DeleteAllBeschr(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbBeschr>(TGlobalDbSlot::GlobalDbKat, kBeschrTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatBeschr(char aIndex, const string255& aFilterKey, bool ADeleteDeep)
{
    // The loop passes only the index and the key, so the lambda carries ADeleteDeep to each
    // record's delete.
    return TDeleteAllLoop<TTbBeschr>(TGlobalDbSlot::GlobalDbKatalog, kBeschrTable)
        .DeleteCall([ADeleteDeep](TTbBeschr& t, char i, const string255& k) { return t.DeleteKatRec(i, k, ADeleteDeep); })
        .Run(aIndex, aFilterKey);
}

bool DeleteBeschrOfBauteil(std::int32_t IdBeschr, std::int32_t IdBauteil)
{
    if (IdBeschr == DK_L_NULL) return false;
    IStdDB* tovan = GlobalDb(TGlobalDbSlot::GlobalDbTovan);
    if (!tovan) return false;
    const string255 key = IdKey(IdBeschr);
    {
        // The block ends the component table's lifetime before the delete begins, and an early
        // return releases it as well.
        TOwnedTable owned(kBauteilWalkTable.Class->Create(tovan, kBauteilWalkTable.Letter, kBauteilWalkTable.DbRecLen,
                                                          kBauteilWalkTable.TbRecLen));
        auto* components = static_cast<TTbBauteil*>(owned.get());
        TBauteilRecord r{};
        // The first component with another Id ends the walk. If components 7 and 9 share the
        // description, a call for 7 meets 9 and returns false; if no component refers to it, the
        // description is deleted too.
        for (string255 k = components->GetFirstKey(&r, '1', '2', key, true); !k.empty();
             k = components->GetNextKey(&r, '1', '2', key, true))
            if (r.Id.get() != IdBauteil) return false;
    }
    return DeleteAllBeschr('1', key);
}

}  // namespace kw
