/*
 * Builds and splits the index keys of the document table, upgrades old records, corrects
 * references and deletes documents with their dependents. KeyString and SetKeyFields work on the
 * table object's record buffer and hand indexes '3' and '4' to key objects, while the other
 * indexes stay with the base class. DoValidateRecord uses the owner table to decide where IdBezug
 * must point. DeleteAllDokument removes the text headers of added texts, and DeleteRec removes the
 * catalogue document and address roles before the record itself. Both steps need the document's
 * fields, so they read it while it still exists.
 */
#include "texts/tb_Dokument.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Format.h"
#include "KWdebug.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/Tb_Vertrag.h"
#include "addresses/tb_BriselBez.h"
#include "bill/tb_Angebot.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_AvaDBType.h"
#include "catalogue/tb_Beschr.h"
#include "catalogue/tb_KatDokument.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Lkt.h"
#include "components/tb_RebAnsatz.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "projects/tb_QProjekt.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbDokumentClass{"TTbDokument", CreateTableOf<TTbDokument>, TTbDokument::InitRecordOf};

namespace {

constexpr TDeleteAllTable kDokumentTable{&kTTbDokumentClass, kTbDokumentLetter, kLvDbRecLen, TTbDokument::kRecLen};

// The owner kinds whose owner is a record of a table, and that table.
struct TDokumentOwner {
    char Code;
    // The database file in which the integrity check looks for the owner; it has to fit Class.
    TAvaDBFileTyp Kind;
    const TStdTBClassInfo* Class;
};
// The codes '*', 'A', 'G' and 'C' are listed in kKzBezugCodes but have no row here, so the check
// handles them like a blank kind and lets them keep no IdBezug. Adding a row makes an existing
// owner mandatory for that kind.
constexpr TDokumentOwner kDokumentOwners[] = {
    {'L', TAvaDBFileTyp::dfLV, &kTTbLVClass},
    {'O', TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {'B', TAvaDBFileTyp::dfTovan, &kTTbBauteilClass},
    {'P', TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass},
    {'H', TAvaDBFileTyp::dfKat, &kTTbBeschrClass},
    {'I', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'J', TAvaDBFileTyp::dfLvEx, &kTTbAufmassClass},
    {'K', TAvaDBFileTyp::dfLvEx, &kTTbLvTeilmengeClass},
    {'M', TAvaDBFileTyp::dfAnsatz, &kTTbRebAnsatzClass},
    {'N', TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
    {'Q', TAvaDBFileTyp::dfLvEx, &kTTbRechnungClass},
    {'R', TAvaDBFileTyp::dfLvEx, &kTTbAufmassHeaderClass},
};

// Gives a pointer into the constant table, or nullptr for a kind without an owner table.
const TDokumentOwner* OwnerOf(char aCode)
{
    for (const TDokumentOwner& o : kDokumentOwners)
        if (o.Code == aCode) return &o;
    return nullptr;
}

// The list the checker shows for the owner kind; the missing comma after K is the system's.
constexpr char kKzBezugCodes[] =
    "L=LV, O=Lkt, B=Bauteil, P=Projekt, *=Gemeinsam, A=Adresse, G=Adresse Geschäftstelle, C=Adresse Person, "
    "H=LV Pos, I=Angebots Pos, J=Aufmass Pos, K=LV Teilmenge M=REB Ansatz, N=Vertrag, Q=Zahlungsfreigabe, "
    "R=Aufmass";
constexpr char kTypCodes[] = "V=Vortext, N=Nachtext, F=Freies Dokument, D=Deckblatt, Z=AddText";

// References checked the same way for every document, whatever its owner kind.
constexpr auto kDokumentCatalogueKeys = MakeForeignKeys<TDokumentRecord>({
    {"IdKatProjekt", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass},
    {"IdKatDokument", TAvaDBFileTyp::dfKat, &kTTbKatDokumentClass},
});

// The kind of an added text's text headers: the Windows-1252 byte of the character ('?' for one
// outside the code page).
char TextKindByte(char16_t aKind)
{
    const std::string b = AnsiString::FromUtf16(std::u16string_view(&aKind, 1)).bytes();
    return b.empty() ? '?' : b[0];
}

}  // namespace

// --- keys -----------------------------------------------------------------------------------

std::int32_t TTbDokument::GetLenIndex(char aIndex)
{
    // The two composed lengths are sums of their parts: 11 + 1 + 6 + 11 + 1 = 30 for '3' and 11 +
    // 1 = 12 for '4'.
    if (aIndex == '3') return kDokumentIndex3Length;
    if (aIndex == '4') return kDokumentIndex4Length;
    return kDokumentKeys.LenIndex(aIndex);
}

string255 TTbDokument::KeyString(char aIndex)
{
    // The flag bit is masked only to recognise '3' and '4'; the base class still receives aIndex
    // with the flag.
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index != '3' && index != '4') return TLayoutTable::KeyString(index);
    // A buffer shorter than the full record, such as one still in the legacy form, gives an empty
    // key.
    if (!GetDbRecord() || RecordBytes() < sizeof(TDokumentRecord)) return {};
    const TDokumentRecord r = Record();
    if (index == '3') {
        TTbDokument_Index_3 key;
        key.SetIdBezug(r.IdBezug);
        key.SetKzBezug(r.KzBezug);
        key.SetSzBezug(r.SzBezug);
        key.SetID(r.Id);
        key.Setmarkiert(ByteToBooleanState(r.markiert));
        return key.GetRawRecord();
    }
    TTbDokument_Index_4 key;
    key.SetID(r.Id);
    key.Setmarkiert(ByteToBooleanState(r.markiert));
    return key.GetRawRecord();
}

bool TTbDokument::SetKeyFields(char aIndex, const string255& aKey)
{
    // An index carrying the flag goes to the base class without the range test. Without the flag,
    // '0', '1' and '2' go to the base class and anything outside '0' to '4' is refused.
    if (aIndex != '3' && aIndex != '4') {
        if ((aIndex & kKeyFromRecordFlag) == 0 && (aIndex < '0' || aIndex > '4')) return false;
        return TLayoutTable::SetKeyFields(aIndex, aKey);
    }
    if (!GetDbRecord() || RecordBytes() < sizeof(TDokumentRecord)) return false;
    // Starts from the current record so that fields absent from the key keep their values; index
    // '4' changes only Id and markiert.
    TDokumentRecord r = Record();
    if (aIndex == '3') {
        TTbDokument_Index_3 key;
        key.SetRawRecord(aKey);
        r.IdBezug = key.GetIdBezug();
        r.KzBezug = key.GetKzBezug();
        r.SzBezug = key.GetSzBezug();
        r.Id = key.GetID();
        r.markiert = BooleanStateToByte(key.Getmarkiert());
    } else {
        TTbDokument_Index_4 key;
        key.SetRawRecord(aKey);
        r.Id = key.GetID();
        r.markiert = BooleanStateToByte(key.Getmarkiert());
    }
    SetRecord(r);
    return true;
}

ComPtr<ITbDokument_Index_3> TTbDokument::Create_Index_3()
{
    return ComPtr<ITbDokument_Index_3>(new TTbDokument_Index_3);
}

ComPtr<ITbDokument_Index_4> TTbDokument::Create_Index_4()
{
    return ComPtr<ITbDokument_Index_4>(new TTbDokument_Index_4);
}

HRESULT TTbDokument_Index_3::QueryInterface(const GUID& riid, void** obj)
{
    // ITbIndex is answered here because the key object reaches it only through
    // ITbDokument_Index_3; other ids, and a null obj, go to the base.
    if (obj && SameGuid(riid, ITbIndex::iid)) {
        auto* index = static_cast<ITbIndex*>(static_cast<ITbDokument_Index_3*>(this));
        *obj = index;
        // The pointer handed out carries its own reference, which the caller has to release.
        index->AddRef();
        return S_OK;
    }
    return TInterfacedImpl<ITbDokument_Index_3>::QueryInterface(riid, obj);
}

string255 TTbDokument_Index_3::GetRawRecord()
{
    // The order and widths must match SetRawRecord: owner Id in characters 1 to 11, kind at 12,
    // number in 13 to 18, Id in 19 to 29, marked state at 30.
    AnsiString key = IntToKey(11, FIdBezug);
    key += AnsiString::FromBytes(std::string(1, FKzBezug));
    key += SmallIntToKey(6, FSzBezug);
    key += IntToKey(11, FID);
    key += AnsiString::FromBytes(std::string(1, BooleanStateToChar(Fmarkiert)));
    KW_ASSERT(static_cast<std::int32_t>(key.size()) == GetRawLength(), kTbDokumentIndex3GetInvalidLength);
    return string255::From(key);
}

void TTbDokument_Index_3::SetRawRecord(const string255& Value)
{
    KW_ASSERT(static_cast<std::int32_t>(Value.size()) == GetRawLength(), kTbDokumentSetInvalidLength);
    // Positions count from 1, and the number helpers take the width before the start: 11
    // characters from 1, 6 from 13, 11 from 19.
    FIdBezug = KeyToInt(Value, 11, 1);
    FKzBezug = KeyCharAt(Value, 12);
    FSzBezug = KeyToSmallInt(Value, 6, 13);
    FID = KeyToInt(Value, 11, 19);
    Fmarkiert = TextToBooleanState(std::string(1, KeyCharAt(Value, 30)));
}

ComPtr<ITbIndex> TTbDokument_Index_3::Clone()
{
    // The copy shares nothing with this object, so later setters on one leave the other unchanged.
    auto* copy = new TTbDokument_Index_3;
    copy->FIdBezug = FIdBezug;
    copy->FKzBezug = FKzBezug;
    copy->FSzBezug = FSzBezug;
    copy->FID = FID;
    copy->Fmarkiert = Fmarkiert;
    return ComPtr<ITbIndex>(static_cast<ITbIndex*>(static_cast<ITbDokument_Index_3*>(copy)));
}

HRESULT TTbDokument_Index_4::QueryInterface(const GUID& riid, void** obj)
{
    if (obj && SameGuid(riid, ITbIndex::iid)) {
        auto* index = static_cast<ITbIndex*>(static_cast<ITbDokument_Index_4*>(this));
        *obj = index;
        index->AddRef();
        return S_OK;
    }
    return TInterfacedImpl<ITbDokument_Index_4>::QueryInterface(riid, obj);
}

string255 TTbDokument_Index_4::GetRawRecord()
{
    // The Id fills characters 1 to 11 and the marked state is character 12, where SetRawRecord
    // reads it back.
    AnsiString key = IntToKey(11, FID);
    key += AnsiString::FromBytes(std::string(1, BooleanStateToChar(Fmarkiert)));
    KW_ASSERT(static_cast<std::int32_t>(key.size()) == GetRawLength(), kTbDokumentIndex4GetInvalidLength);
    return string255::From(key);
}

void TTbDokument_Index_4::SetRawRecord(const string255& Value)
{
    KW_ASSERT(static_cast<std::int32_t>(Value.size()) == GetRawLength(), kTbDokumentSetInvalidLength);
    FID = KeyToInt(Value, 11, 1);
    Fmarkiert = TextToBooleanState(std::string(1, KeyCharAt(Value, 12)));
}

ComPtr<ITbIndex> TTbDokument_Index_4::Clone()
{
    auto* copy = new TTbDokument_Index_4;
    copy->FID = FID;
    copy->Fmarkiert = Fmarkiert;
    return ComPtr<ITbIndex>(static_cast<ITbIndex*>(static_cast<ITbDokument_Index_4*>(copy)));
}

// --- records --------------------------------------------------------------------------------

bool TTbDokument::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // An unsuitable key is refused before any dependent record is touched.
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    TDokumentRecord r = InitialRecord<TDokumentRecord>();
    const bool found = ReadNamedOwner(*this, aIndex, aFilterKey, r);
    // A failed read stops here with nothing deleted. A document that simply was not found goes on
    // to the base delete, which then decides the result.
    if (!found && OwnerReadFailed(*this)) return false;
    // The catalogue document goes with a document that does not keep it.
    if (found && r.KzKatDokument == 0) DeleteAllKatDokument('1', IdKey(r.IdKatDokument));
    // Its address roles in the active project, for a document found with an Id.
    if (found && r.Id.get() != DK_L_NULL) DeleteAllBriselBez('1', BriselBezObjectKey('D', IdKey(r.Id.get())));
    // The document goes last, since IdKatDokument and Id had to be read from it to find its
    // dependents.
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbDokument::Convert(std::int32_t aVersion)
{
    // Nothing to upgrade counts as success: a currency conversion, no record buffer, or a version
    // already at 805 or above.
    if (aVersion == kCurrencyConvertVersion || !GetDbRecord() || aVersion >= kDokumentVersion805) return true;
    {
        const ComPtr<IStdDB> db = Db();
        if (db && aVersion >= db->GetDBVersion()) return true;
    }
    // The stored length: what was read, else the record's own length field.
    std::int32_t stored = GetTbPhysRecLen();
    // The length field is capped at the buffer length, so a larger value in the record cannot pass
    // for bytes that are present.
    if (stored <= 0) stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    // A record of at least kRecLen already has the current layout; the legacy offsets below would
    // hit the wrong fields.
    if (stored >= kRecLen) return true;
    if (GetTbVarRecLen() < kDokumentLegacyLength805) SetTbVarRecLen(kDokumentLegacyLength805);
    // Fetched after the length change, so the pointer belongs to the buffer as it now stands.
    std::uint8_t* r = GetDbRecord();
    GrowLegacyRecord(r, stored, kDokumentLegacyLength805);
    // The legacy form has the same fields behind a 5-byte header instead of 48 bytes, a shift of
    // 43: Id moves from 48 to 5, IdOriginal from 71 to 28 and Reserve2 from 75 to 32, and 32 + 5
    // gives the length 37.
    constexpr std::size_t id = offsetof(TDokumentRecord, Id) - kLegacyShift;
    constexpr std::size_t original = offsetof(TDokumentRecord, IdOriginal) - kLegacyShift;
    constexpr std::size_t reserve = offsetof(TDokumentRecord, Reserve2) - kLegacyShift;
    static_assert(id == 5 && original == 28 && reserve + 5 == kDokumentLegacyLength805);
    PutAt<std::int32_t>(r, original, GetAt<std::int32_t>(r, id));
    std::memset(r + reserve, 0, 5);
    // Also cuts a buffer that was longer than 37 bytes down to the legacy length.
    SetTbVarRecLen(kDokumentLegacyLength805);
    return true;
}

void TTbDokument::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TDokumentRecord r;
    // When this read fails, the check ends without writing anything back.
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TDokumentRecord::Id)) return;
    // The kind is settled first because the corrected value selects the owner table.
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, ' ', kKzBezugCodes, "");
    if (const TDokumentOwner* owner = OwnerOf(r.KzBezug)) {
        const ComPtr<IAvaDBType> kind = CoAvaDBType::Create(owner->Kind);
        r.IdBezug = DataCheck->CheckForeignKey("IdBezug", r.IdBezug, DK_L_NULL, kind.get(), owner->Class);
        // Tested after the key check, so it covers both an Id that was already null and one the
        // check reset. An 'L' document left without its owner ends with kind ' '.
        if (r.IdBezug.get() == DK_L_NULL) {
            // A kind that needs an owner without one: the document becomes ownerless.
            DataCheck->SetInfo(Format(kDokumentOwnerLostText, {"IdBezug", r.IdBezug.get(), owner->Class->ClassName}));
            r.KzBezug = ' ';
            DataCheck->SetCorrected(true);
        }
    } else if (r.IdBezug.get() != DK_L_NULL) {
        // Formatted before the reset so the message shows the Id being dropped: kind '*' with
        // IdBezug 7 reports 7 and ends with DK_L_NULL.
        DataCheck->SetInfo(Format(kDokumentNoOwnerText, {"IdBezug", r.IdBezug.get()}));
        r.IdBezug = DK_L_NULL;
        DataCheck->SetCorrected(true);
    }
    // Works on the bytes of r, so corrected catalogue references land directly in the local
    // record.
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kDokumentCatalogueKeys);
    r.Typ = DataCheck->CheckCode("Typ", r.Typ, 'F', kTypCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade --------------------------------------------------------------------------------

bool DeleteAllDokument(char aIndex, const string255& aFilterKey, char16_t aTextKind1, char16_t aTextKind2)
{
    const char kind1 = TextKindByte(aTextKind1);
    const char kind2 = TextKindByte(aTextKind2);
    // The kinds are converted to bytes beforehand and captured by value, so the step does not
    // depend on the parameters.
    return TDeleteAllLoop<TTbDokument>(TGlobalDbSlot::GlobalDbLV, kDokumentTable)
        .ExtraStep([kind1, kind2](TTbDokument& aTable, const string255& aKey) {
            TDokumentRecord r = InitialRecord<TDokumentRecord>();
            // aKey is the document's Id key for index '1'. An unreadable document or one of
            // another Typ gets no text header delete.
            if (aTable.GetRec(&r, '1', aKey) != 0 || r.Typ != 'Z') return;
            // The key joins the document's Id key with one kind byte, so headers of other kinds
            // are left alone. Equal kinds only repeat the same delete.
            DeleteAllTextHeader('2', KeyWith(aKey, kind1));
            DeleteAllTextHeader('2', KeyWith(aKey, kind2));
        })
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
