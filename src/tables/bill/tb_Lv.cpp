/*
 * Fills new bill records with initial values, replaces unset markers before a write, builds and
 * splits keys, deletes a bill with its dependent records, and converts stored records. Markers
 * such as 0x80 or -1 may stay in a record until ValidateRecordBeforeUpdate swaps them for project
 * or database values. The compile-time field list drives both the initial values and the walk over
 * amounts. DeleteRec reads the bill before deleting anything, because the Id it finds leads to the
 * access rights and the import folder. The legacy upgrade works on raw byte positions instead, so
 * its steps must run in ascending order, each on the layout the previous one left.
 */
#include "bill/tb_Lv.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "DbWorkUnit.h"
#include "FileLib.h"
#include "FixedNames.h"
#include "KWdebug.h"
#include "ProjectDataServices.h"
#include "QUtils.h"
#include "QUtils_Guid.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/Tb_Vertrag.h"
#include "addresses/tb_BriselBez.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Bieter.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_LvHierarchie.h"
#include "bill/tb_Struktur.h"
#include "c_AvaDBType.h"
#include "components/tb_CadKey.h"
#include "components/tb_Lkt.h"
#include "core/OwnerCascade.h"
#include "projects/tb_ZugriffsRecht.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using TLv = t_Lv_DB_VERSION_201601;

constexpr std::span<const TFieldDesc> kLvFields = RecordFields<TLv>();
// The markers below lie outside the normal values of their fields: a Boolean byte holds 0 or 1, so
// 0x80 can mean "not decided yet" without being mistaken for false.
constexpr std::uint8_t kUnsetBoolean = 0x80;
constexpr std::uint16_t kUnsetIdWae = 0xFFFF;
constexpr std::int16_t kUnsetCurrency = -1;
constexpr double kUnsetUst = -1.0;
constexpr std::int16_t kUnsetStep = -1;
constexpr char kDefaultGwlEinheit[] = "Months";

// The print-option bytes of a bill that take the project's option while they hold 0x80.
struct TLvPrintOptionSource {
    std::size_t Offset;  // inside LvDruckOptionen
    TAvPrintOption Option;
};
// Rows are matched by offset, so their order is free. A print option newly marked as taken from
// the project needs a row here, or the static_assert below stops the build.
constexpr TLvPrintOptionSource kLvPrintOptionSources[] = {
    {offsetof(LvDruckOptionen, DruckeVortext), TAvPrintOption::DruckeVortext},
    {offsetof(LvDruckOptionen, DruckeMengen), TAvPrintOption::DruckeMengen},
    {offsetof(LvDruckOptionen, KtextDrucken), TAvPrintOption::KtextDrucken},
    {offsetof(LvDruckOptionen, LTextDrucken), TAvPrintOption::LTextdrucken},
    {offsetof(LvDruckOptionen, OZDrucken), TAvPrintOption::OZDrucken},
    {offsetof(LvDruckOptionen, StLBNrDrucken), TAvPrintOption::StlbNrDrucken},
    {offsetof(LvDruckOptionen, KogrDruck), TAvPrintOption::Kogrdruck},
    {offsetof(LvDruckOptionen, TeilmengenDruck), TAvPrintOption::Teilmengendruck},
    {offsetof(LvDruckOptionen, PreiseDrucken), TAvPrintOption::Preisedrucken},
    {offsetof(LvDruckOptionen, UnformatiertDrucken), TAvPrintOption::UnformatiertDrucken},
    {offsetof(LvDruckOptionen, NurBieterAngaben), TAvPrintOption::NurBieterAngaben},
    {offsetof(LvDruckOptionen, VollstaendigeOZ), TAvPrintOption::VollstaendigeOZ},
    {offsetof(LvDruckOptionen, OZvorHinweistexten), TAvPrintOption::OZvorHinweistexten},
    {offsetof(LvDruckOptionen, PersistentPrintedPreText), TAvPrintOption::PersistentPrintedPreText},
    {offsetof(LvDruckOptionen, LvNurTitelsummen), TAvPrintOption::NurTitelsummen},
    {offsetof(LvDruckOptionen, bFormFeedBG), TAvPrintOption::FormFeedBG},
    {offsetof(LvDruckOptionen, DruckeMengenErmittlung), TAvPrintOption::DruckeMengenermittlung},
    {offsetof(LvDruckOptionen, LKTextDrucken), TAvPrintOption::LKTextDrucken},
};

// Every print option the field list marks as taken from the project has its source above.
consteval bool EveryMarkedPrintOptionHasASource()
{
    for (const TFieldDesc& f : RecordFields<LvDruckOptionen>()) {
        // Options without the project marker may lack a row; the reverse case, a row whose field
        // is not marked, passes this check unnoticed.
        if (!(f.Flags & kFieldProjectMarker)) continue;
        bool found = false;
        for (const TLvPrintOptionSource& s : kLvPrintOptionSources) found = found || s.Offset == f.Offset;
        if (!found) return false;
    }
    return true;
}
static_assert(EveryMarkedPrintOptionHasASource());

// The code fields the integrity check asks about, with their defaults and valid codes.
struct TLvCodeCheck {
    const char* Name;
    std::size_t Offset;
    char Default;
    const char* ValidCodes;
    const char* ListName;
};
// Shared by Status and KalkStatus, so a change here alters both checks.
constexpr char kLvStatusCodes[] = "N=neu, S=geschätzt,A=ausgeschrieben,B=angeboten,V=vergeben,F=abgerechnet";
// DoValidateRecord walks this table and treats each field as one byte at its offset; a wider field
// cannot be added here.
constexpr TLvCodeCheck kLvCodeChecks[] = {
    {"Status", offsetof(TLv, Status), 'N', kLvStatusCodes, "STATUS"},
    {"KalkStatus", offsetof(TLv, KalkStatus), 'N', kLvStatusCodes, "KalkStatus"},
    {"LvArt", offsetof(TLv, LvArt), ' ', "N=Normal, A=Alternativ, E=Eventual", "Lvart"},
    {"AngVerfahren", offsetof(TLv, AngVerfahren), 'P',
     "A=Ab- und Aufgebote gegenüber Anschlagspreisen, P=Preisangebotsverfahren", ""},
    {"KalkVerfahren", offsetof(TLv, KalkVerfahren), 'Z', "Z=Zuschlagskalk, E=Endummenkalk.", "kalkverf"},
    {"LvForm", offsetof(TLv, LvForm), 'S', "S=?", ""},
    {"Zugriffsrecht", offsetof(TLv, Zugriffsrecht), 'S', "S=?", ""},
    {"Zeilenart", offsetof(TLv, Zeilenart), '9',
     "0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,7=GSumme,9=Normal", ""},
    {"VergabeArt", offsetof(TLv, VergabeArt), 'N', "N=?", ""},
    {"NachtrPhase", offsetof(TLv, NachtrPhase), ' ', "", ""},
    {"LBArt", offsetof(TLv, LBArt), 'P', "L=Leistungsverzeichnis, P=Leistungsprogramm", "LbArt"},
};

void InitLvClassRecord(void* aDaten, std::int32_t aSize)
{
    // A negative size becomes 0, which InitLvRecord rejects as too short, instead of wrapping to a
    // huge unsigned length.
    TTbLV::InitLvRecord(static_cast<std::uint8_t*>(aDaten), static_cast<std::size_t>(std::max(aSize, 0)));
}

TStdTB* CreateLv(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize)
{
    return new TTbLV(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
}

// Little-endian values at byte positions of a record.
template <class T>
void Put(std::uint8_t* r, std::size_t at, T v)
{
    // The bytes are copied rather than written through a typed pointer, because record positions
    // such as 121 or 149 are not aligned for their types.
    const le<T> x(v);
    std::memcpy(r + at, &x, sizeof x);
}
template <class T>
T Get(const std::uint8_t* r, std::size_t at)
{
    le<T> x;
    std::memcpy(&x, r + at, sizeof x);
    return x.get();
}
void PutAmount(std::uint8_t* r, std::size_t at, double Betrag, std::int16_t Currency)
{
    // An amount takes 10 bytes: the double at 0 to 7 and its currency at 8 and 9. The array
    // strides of 10 in the upgrade steps rest on this.
    Put<double>(r, at, Betrag);
    Put<std::int16_t>(r, at + 8, Currency);
}
// The short string of Width bytes at From (its length cut to Width - 1) as a short string of
// Capacity bytes at To; the rest of the target zeroed.
void MoveText(std::uint8_t* r, std::size_t From, std::size_t Width, std::size_t To, std::size_t Capacity)
{
    // The stored length byte is not taken at its word: with Width 9 and Capacity 20, a length byte
    // of 12 gives min(12, 8, 20) = 8 characters.
    const std::size_t n = std::min<std::size_t>({r[From], Width - 1, Capacity});
    // The text waits in a local buffer because zeroing the target would destroy it where source
    // and target overlap. The length is a single byte, so 256 bytes suffice.
    std::uint8_t text[256];
    std::memcpy(text, r + From + 1, n);
    std::memset(r + To, 0, Capacity + 1);
    r[To] = static_cast<std::uint8_t>(n);
    std::memcpy(r + To + 1, text, n);
}

// Calls Step for every amount of the record (the elements of amount arrays one by one).
template <class F>
void ForEachAmount(std::size_t Size, F Step)
{
    for (const TFieldDesc& f : kLvFields) {
        // An amount field that does not fit completely within Size is skipped; for an array this
        // drops the whole array, including elements that would still fit.
        if (f.Kind != TFieldKind::fkAmount || f.End() > Size) continue;
        for (std::uint32_t i = 0; i < f.Count; ++i) Step(f.Offset + i * f.ElementWidth());
    }
}

}  // namespace

const TStdTBClassInfo kTTbLVClass{"TTbLV", CreateLv, InitLvClassRecord};

TTbLV::TTbLV(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
    : TStdTbCore(aDb, aTableTyp, aDbReclen, aTbReclen)
{
}

TStdTbCore* TTbLV::CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                                  std::int32_t StaticRecordSize)
{
    return new TTbLV(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
}

// A negative length counts as 0, so the bounds checks that use this result see an empty record.
std::size_t TTbLV::RecordBytes() { return static_cast<std::size_t>(std::max(GetTbVarRecLen(), 0)); }

// --- keys -----------------------------------------------------------------------------------

string255 TTbLV::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    // Tested before the range check so that the record position gives an empty key without raising
    // the assertion.
    if (index == '0') return {};
    if (index < '1' || index > kLvKeys.MaxIndex()) {
        KW_ASSERT(false, kTbLvGetKeyStringInvalidIndex);
        return {};
    }
    if (!GetDbRecord()) return {};
    return kLvKeys.KeyString(GetDbRecord(), RecordBytes(), index);
}

bool TTbLV::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!GetDbRecord()) return false;
    // With the flag set the key is the one already in the record, so there is nothing to decode
    // and aKey is ignored. The flag is tested first because a flagged index would not compare
    // properly with '0' and the highest index.
    if (aIndex & kKeyFromRecordFlag) return true;
    if (aIndex < '0' || aIndex > kLvKeys.MaxIndex()) {
        KW_ASSERT(false, kTbLvSetKeyInvalidIndex);
        return false;
    }
    return kLvKeys.SetKeyFields(GetDbRecord(), RecordBytes(), aIndex, aKey, GetLastRecPos());
}

ComPtr<ITbLV_Index_3> TTbLV::Create_Index_3() { return ComPtr<ITbLV_Index_3>(new TTbLV_Index_3); }

void TTbLV::DecodeKey(const std::string& AKey, char AIndex, std::vector<std::string>* AStrings)
{
    if (AIndex != '3' || !AStrings) return;
    // Converted to single-byte text first, since the positions below count bytes of the stored key
    // and a UTF-8 character may take several.
    const std::string key = AnsiString::FromUtf8(AKey).bytes();
    const auto part = [&](std::size_t from, std::size_t count) {
        // A part that starts beyond the end becomes empty instead of making substr throw. A
        // 15-character key gives 11 characters, then 4, then an empty string, so three entries are
        // added whatever the key's length.
        return AnsiString::FromBytes(from < key.size() ? key.substr(from, count) : std::string()).ToUtf8();
    };
    AStrings->push_back(part(0, 11));
    AStrings->push_back(part(11, 11));
    AStrings->push_back(part(22, 1));
}

HRESULT TTbLV_Index_3::QueryInterface(const GUID& riid, void** obj)
{
    // ITbIndex is answered here and other interfaces are left to the base. The cast passes through
    // ITbLV_Index_3 to reach the ITbIndex part of this object, and the added reference belongs to
    // the caller.
    if (obj && SameGuid(riid, ITbIndex::iid)) {
        auto* index = static_cast<ITbIndex*>(static_cast<ITbLV_Index_3*>(this));
        *obj = index;
        index->AddRef();
        return S_OK;
    }
    return TInterfacedImpl<ITbLV_Index_3>::QueryInterface(riid, obj);
}

string255 TTbLV_Index_3::GetRawRecord()
{
    // The order and widths must match index '3' of kLvKeys: 11 + 11 + 1 = 23 characters.
    AnsiString key = IntToKey(11, FSzPrj);
    key += IntToKey(11, FID);
    key += AnsiString::FromBytes(std::string(1, FZeilenart));
    KW_ASSERT(static_cast<std::int32_t>(key.size()) == GetRawLength(), kTbLvIndex3GetInvalidLength);
    return string255::From(key);
}

void TTbLV_Index_3::SetRawRecord(const string255& Value)
{
    KW_ASSERT(static_cast<std::int32_t>(Value.size()) == GetRawLength(), kTbLvIndex3SetInvalidLength);
    // Positions count from 1 here: the project number is at 1 to 11, the Id at 12 to 22 and the
    // line kind at 23. DecodeKey cuts the same parts counting from 0.
    FSzPrj = KeyToInt(Value, 11, 1);
    FID = KeyToInt(Value, 11, 12);
    FZeilenart = KeyCharAt(Value, 23);
}

ComPtr<ITbIndex> TTbLV_Index_3::Clone()
{
    auto* copy = new TTbLV_Index_3;
    copy->FSzPrj = FSzPrj;
    copy->FID = FID;
    copy->FZeilenart = FZeilenart;
    return ComPtr<ITbIndex>(static_cast<ITbIndex*>(static_cast<ITbLV_Index_3*>(copy)));
}

// --- records --------------------------------------------------------------------------------

void TTbLV::InitLvRecord(std::uint8_t* aRecord, std::size_t Size)
{
    // A buffer that holds no more than the header has no fields to fill and is left untouched.
    if (!aRecord || Size <= kDbRecordHeaderSize) return;
    // Zeroing comes first so that fields without an initial value of their own, and any gaps, hold
    // zero; the field list then writes over it.
    std::memset(aRecord + kDbRecordHeaderSize, 0, Size - kDbRecordHeaderSize);
    InitRecordFields(kLvFields, aRecord, Size);
    constexpr const TFieldDesc& datum = LvField("Datum");
    // The date depends on the day of the call, so it cannot come from the compile-time field list
    // and is written afterwards, provided the buffer reaches that far.
    if (datum.End() <= Size) Put<std::int32_t>(aRecord, datum.Offset, TodayAsInt());
}

void TTbLV::InitRecord(void* aDaten)
{
    const auto size = static_cast<std::size_t>(std::max(TbRecLen(), 0));
    if (!aDaten) return;
    // InitLvRecord leaves the header alone, so it is cleared here, limited to the record length
    // when that is shorter than a header.
    std::memset(aDaten, 0, std::min(size, kDbRecordHeaderSize));
    InitLvRecord(static_cast<std::uint8_t*>(aDaten), size);
}

bool TTbLV::ValidateRecordBeforeUpdate(void* aDaten)
{
    TProjectInfo* project = ProjectManager().ActiveProject();
    // A record shorter than the current layout also returns here, because copying it into the
    // typed record would read past its end. The base class check is skipped in these cases.
    if (!project || !aDaten || TbRecLen() < kTbLvRecLen) return true;
    const TProjectData& settings = project->ProjectData();
    ComPtr<IStdDB> db = Db();
    const std::int16_t currency = GetIdWaehrungForPath(db ? db->GetDbPath() : std::string());

    TLv r;
    // Changes are made in a local copy and written back in one go at the end; bytes of the buffer
    // beyond the typed record keep their contents.
    std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
    if (r.IdWae.get() == kUnsetIdWae) r.IdWae = static_cast<std::uint16_t>(currency);
    ForEachAmount(sizeof r, [&](std::size_t at) {
        // This only names the currency of an amount that had none; the number itself is not
        // converted. Converting is the business of CurrencyPass.
        if (Get<std::int16_t>(bytes, at + 8) == kUnsetCurrency) Put<std::int16_t>(bytes, at + 8, currency);
    });

    if (r.UseLongKT.raw == kUnsetBoolean) r.UseLongKT.raw = settings.UseLongKT();
    // The exact comparison works because -1.0 has an exact binary form and is stored as such. A
    // rate of 0 is a real value and stays.
    if (r.Ust.get() == kUnsetUst) r.Ust = settings.Mwst();
    if (r.UstAbrechnung.get() == kUnsetUst) r.UstAbrechnung = settings.Mwst();
    auto* options = reinterpret_cast<std::uint8_t*>(&r.Druckoptionen);
    for (const TLvPrintOptionSource& s : kLvPrintOptionSources) {
        // Once 0 or 1 is stored the marker is gone, so later changes to the project's option no
        // longer reach this bill.
        if (options[s.Offset] == kUnsetBoolean) options[s.Offset] = settings.PrintOptionAV(s.Option) ? 1 : 0;
    }
    if (r.PosMaske.empty()) r.PosMaske = AnsiString::FromUtf8(settings.OZFormat());
    for (std::int32_t i = 0; i < 10; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Each of the ten levels is decided separately, so a bill may set its own step for one
        // level and take the project's for the others.
        if (r.OZSchrittweiteGT[at].get() == kUnsetStep)
            r.OZSchrittweiteGT[at] = static_cast<std::int16_t>(settings.GetOZSchrittweiteGT(i));
        if (r.OZAutoNumGT[at].raw == kUnsetBoolean) r.OZAutoNumGT[at] = settings.GetOZAutoNumGT(i);
    }
    if (r.useKatOZ.raw == kUnsetBoolean) r.useKatOZ = settings.useKatOZ();
    if (r.unterschrift.raw == kUnsetBoolean) r.unterschrift = settings.PrintOptionAV(TAvPrintOption::Unterschriftdrucken);
    if (r.lohnmaterial.raw == kUnsetBoolean) r.lohnmaterial = settings.PrintOptionAV(TAvPrintOption::MatLohnDrucken);

    if (r.GwlEinheit.empty()) r.GwlEinheit = AnsiString::FromBytes(kDefaultGwlEinheit);
    // A GUID already present is kept, so repeated writes do not change the bill's identity.
    if (TGuidEx::IsEmptyGuid(r.GUID.get())) r.GUID = TGuidEx::NewGuid();

    std::memcpy(aDaten, &r, sizeof r);
    // The base class runs last and therefore sees the completed record.
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// --- delete ---------------------------------------------------------------------------------

bool TTbLV::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // A key that selects every bill (the engine ends a key at its first fill character) deletes
    // nothing.
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    // A refused key ends the call before the unit of work is opened, so no dependent record has
    // been touched.
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // The whole cascade and the bill's own delete are one unit of work.
    TDbWorkUnit unit(Db().get());
    // 1. The bill itself, for its Id.
    std::int32_t id = DK_L_NULL;
    try {
        // At least the current record length is allocated, so reading FId below stays inside the
        // buffer even if the table reports a shorter record.
        std::vector<std::uint8_t> bill(static_cast<std::size_t>(std::max(TbRecLen(), kTbLvRecLen)));
        // The Id is taken only when the read returns 0. Otherwise it stays DK_L_NULL, which later
        // skips the access rights and the import folder but not the delete itself.
        if (GetRec(bill.data(), aIndex, aFilterKey) == 0) id = Get<std::int32_t>(bill.data(), offsetof(TLv, FId));
    } catch (const std::exception&) {
        id = DK_L_NULL;
    }

    // 2. The records of the dependent tables, each through its table's delete-by-prefix routine,
    //    in the cascade order, keyed by aFilterKey. Only a whole index-'1' key is the bill's Id
    //    (and only by its Id can the bill itself go): for another key none of them runs. A bill
    //    already gone still takes what its key names, but not the rights keyed by the Id read.
    const bool byId = static_cast<char>(aIndex & ~kStdTbFromRecord) == '1' &&
                      aFilterKey.size() == kLvKeys.LenIndex('1') && !DeleteAllKeySelectsEverything(aFilterKey);
    if (byId) {
        for (const char kind : kLvShortTextKinds) DeleteAllTexte('1', KeyWith(aFilterKey, kind));
        DeleteAllLvHierarchie('1', aFilterKey);
        DeleteAllStruktur('2', aFilterKey);
        DeleteAllGaeb('1', aFilterKey);
        DeleteAllDokument('2', KeyWith(aFilterKey, 'L'), u' ', u' ');
        DeleteAllBieter('2', aFilterKey);
        DeleteAllTextHeader('2', KeyWith(aFilterKey, kLvTextHeaderKind));
        DeleteAllVertrag('2', aFilterKey);
        DeleteAllRechnung('4', aFilterKey);
        // Its address roles in the active project. Keyed by the Id key given (the bill's Id when
        // it was read): a bill already gone must not make the key a bare project prefix.
        DeleteAllBriselBez('1', BriselBezObjectKey('L', aFilterKey));
        DeleteAllAufmassHeader('2', aFilterKey);
        // The rights key is built from the Id that was read, not from aFilterKey, and would name
        // no particular bill without it.
        if (id != DK_L_NULL) DeleteAllZugriffsRecht('1', KeyWith(IdKey(id), kLvAccessRightKind));
    }

    // 3. The files of the bill's import folder; the folder stays.
    if (id != DK_L_NULL) {
        // For Id 42 the fixed name is Bim-Lv-Container/Import/42 below the project directory, with
        // a slash appended. The bill's number keeps the cleanup away from other bills' folders.
        try {
            if (TProjectInfo* project = ProjectManager().ActiveProject()) {
                const std::string folder =
                    ResolveFixedName(project->Directory(), std::string(kLvImportFolder) + std::to_string(id)) + "/";
                if (fileDirectoryExists(folder)) fileRemoveFilesInDir(folder);
            }
        } catch (const std::exception&) {
            // A failing step never stops the delete of the bill.
        }
    }

    // 4. The bill: this alone decides the result, with the unit's publication of it all.
    return unit.End(TStdTbCore::DeleteRec(aIndex, aFilterKey));
}

// --- integrity ------------------------------------------------------------------------------

void TTbLV::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    const ComPtr<IAvaLvRecord> record = ComPtr<IAvaRecord>(AAvaRecord).As<IAvaLvRecord>();
    const ComPtr<IAvaLvRecord> pred = ComPtr<IAvaRecord>(AAvaRecordPred).As<IAvaLvRecord>();
    if (!DataCheck || !record || !pred) return;

    DataCheck->SetRecordId(record->GetId());
    // The checker's answer is written back, so a corrected Id lands in the record. SetRecordId
    // above was given the Id as it stood before.
    record->SetId(DataCheck->CheckId("Id", record->GetId(), pred->GetId()));

    const ComPtr<IAvaDBType> tovan = CoAvaDBType::Create(TAvaDBFileTyp::dfTovan);
    record->SetIdCad(DataCheck->CheckForeignKey("IdCad", record->GetIdCad(), DK_L_NULL, tovan.get(), &kTTbCadLinkClass));
    record->SetIdLkt(DataCheck->CheckForeignKey("IdLkt", record->GetIdLkt(), DK_L_NULL, tovan.get(), &kTTbLktClass));

    auto* bytes = reinterpret_cast<std::uint8_t*>(record->RecordByRef());
    // Without direct access to the bytes the code checks are skipped; the Id and reference results
    // set above remain.
    if (!bytes) return;
    for (const TLvCodeCheck& c : kLvCodeChecks) {
        const char value = static_cast<char>(bytes[c.Offset]);
        bytes[c.Offset] = static_cast<std::uint8_t>(DataCheck->CheckCode(c.Name, value, c.Default, c.ValidCodes, c.ListName));
    }
}

// --- conversion -----------------------------------------------------------------------------

bool TTbLV::Convert(std::int32_t aVersion)
{
    // This version number requests a separate pass over the current layout and must be tested
    // first, or it would be compared with the upgrade thresholds.
    if (aVersion == kCurrencyConvertVersion)
        CurrencyPass();
    else
        UpgradeLegacy(aVersion);
    return true;
}

void TTbLV::CurrencyPass()
{
    ComPtr<IStdDB> db = Db();
    std::uint8_t* r = GetDbRecord();
    // The pass uses offsets of the current layout, so a record shorter than that is left
    // unchanged, IdWae included.
    if (!db || !r || RecordBytes() < sizeof(TLv)) return;
    Put<std::uint16_t>(r, offsetof(TLv, IdWae), static_cast<std::uint16_t>(db->GetIdZielWae()));
    ForEachAmount(RecordBytes(), [&](std::size_t at) {
        t_WaeBetrag amount;
        // Value and currency are converted together through a local copy, since AssignCurrency
        // needs both and the amount may lie at an unaligned position.
        std::memcpy(&amount, r + at, sizeof amount);
        const t_WaeBetrag converted = db->AssignCurrency(amount);
        std::memcpy(r + at, &converted, sizeof converted);
    });
}

std::uint8_t* TTbLV::GrowLegacy(std::int32_t NewLength)
{
    // The record ends where its length field says, whatever the buffer holds behind it.
    const std::int32_t old = std::clamp(Get<std::int32_t>(GetDbRecord(), 0), 0, NewLength);
    // With a stored length of 657 and NewLength 667, bytes 657 to 666 are zeroed. A stored length
    // above NewLength is cut to it, so nothing is zeroed and the length field shrinks.
    SetTbVarRecLen(NewLength);
    // Fetched after the length change; callers should go on with the returned pointer, not one
    // taken earlier.
    std::uint8_t* r = GetDbRecord();
    std::memset(r + old, 0, static_cast<std::size_t>(NewLength - old));
    Put<std::int32_t>(r, 0, NewLength);
    return r;
}

// Positions below are those of the legacy record as it stands at each step (5-byte header; at
// version 805 a field at p sits at p + 43 of the current layout). Each step writes exactly the
// bytes it names, also where they do not match the current layout.
void TTbLV::UpgradeLegacy(std::int32_t aVersion)
{
    // The steps below form a chain: a record of version 740 skips the first two, then runs those
    // for 745, 775 and onwards to 805.
    if (aVersion >= 805 || !GetDbRecord()) return;
    std::int16_t dbCurrency = 0;
    bool haveCurrency = false;
    // The database currency is looked up on first use and then kept, as two of the steps need it
    // and many records need neither.
    const auto currency = [&]() {
        if (!haveCurrency) {
            ComPtr<IStdDB> db = Db();
            dbCurrency = GetIdWaehrungForPath(db ? db->GetDbPath() : std::string());
            haveCurrency = true;
        }
        return dbCurrency;
    };

    if (aVersion < 729) {
        // Amounts gain a currency: rebuilt from a copy of the old record.
        std::vector<std::uint8_t> old(kLvLegacyLength700, 0);
        const std::int32_t stored = std::min(Get<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
        // The copy is bounded by the length field, the buffer length and 615; whatever a short
        // record lacks stays zero.
        std::memcpy(old.data(), GetDbRecord(), static_cast<std::size_t>(std::clamp(stored, 0, kLvLegacyLength700)));
        std::uint8_t* r = GrowLegacy(657);
        std::memset(r, 0, 657);
        const std::int16_t cur = currency();
        const auto copy = [&](std::size_t from, std::size_t to, std::size_t n) { std::memcpy(r + to, old.data() + from, n); };
        const auto amount = [&](std::size_t from, std::size_t to) {
            copy(from, to, 8);
            Put<std::int16_t>(r, to + 8, cur);
        };
        // Each amount grows from 8 to 10 bytes and pushes what follows by 2. The field at 129
        // moves to 131, and the currency inserted at 147 adds 2 more, so 145 lands at 149. In
        // total 20 amounts and that insert give 42 bytes: 615 + 42 = 657.
        copy(0, 0, 121);
        amount(121, 121);
        copy(129, 131, 16);
        Put<std::int16_t>(r, 147, cur);
        amount(145, 149);
        amount(153, 159);
        copy(161, 169, 39);
        for (std::size_t i = 0; i < 10; ++i) amount(200 + 8 * i, 208 + 10 * i);
        copy(280, 308, 12);
        for (std::size_t i = 0; i < 6; ++i) amount(292 + 8 * i, 320 + 10 * i);
        copy(340, 380, 267);
        amount(607, 647);
        // Written again because the first copy brought back the old length. With that left in
        // place, the next GrowLegacy would zero everything from the old end onwards.
        Put<std::int32_t>(r, 0, 657);
    }
    if (aVersion < 735) GrowLegacy(667);  // the direct-costs amount, zero
    if (aVersion < 745) {
        std::uint8_t* r = GrowLegacy(688);
        const std::int16_t step = Get<std::int16_t>(r, 455);
        // The single step width becomes the start value of all ten levels: a 5 at 455 is repeated
        // at 582, 584 and so on to 600. The byte at 458 is spread over 602 to 611 likewise.
        for (std::size_t i = 0; i < 10; ++i) Put<std::int16_t>(r, 582 + 2 * i, step);
        std::memset(r + 602, r[458], 10);
        std::memset(r + 612, 0, 31);
        // GrowLegacy clears only what lies behind the stored length, so these bytes are zeroed
        // explicitly for a record whose length field already reached further.
        std::memset(r + 667, 0, 21);
    }
    if (aVersion < 775) Put<double>(GrowLegacy(696), 688, 0.0);
    if (aVersion < 788) {
        std::uint8_t* r = GrowLegacy(764);
        const std::int16_t cur = currency();
        for (std::size_t i = 0; i < 6; ++i) PutAmount(r, 696 + 10 * i, 0.0, cur);
        TProjectInfo* project = ProjectManager().ActiveProject();
        // Without an active project the rate keeps the -1.0 marker instead of a made-up value.
        Put<double>(r, 756, project ? project->ProjectData().Mwst() : kUnsetUst);
    }
    if (aVersion < 791) GrowLegacy(774);
    if (aVersion < 802) {
        std::uint8_t* r = GrowLegacy(1053);
        // The text must be moved before its old place is cleared. It had room for 8 characters and
        // now gets 20, taking 763 to 783 with its length byte.
        MoveText(r, 17, 9, 763, 20);
        std::memset(r + 17, 0, 9);
        r[784] = 0;
        Put<std::int32_t>(r, 785, 0);
        r[789] = 0;
        // Unlike the step for 788, amounts added from here on carry the currency marker -1, which
        // is resolved when the record is next written with an active project.
        for (std::size_t i = 0; i < 10; ++i) PutAmount(r, 790 + 10 * i, 0.0, kUnsetCurrency);
        Put<double>(r, 890, 0.0);
        Put<double>(r, 898, 0.0);
        PutAmount(r, 906, 0.0, kUnsetCurrency);
        Put<double>(r, 916, 0.0);
        Put<double>(r, 924, 0.0);
        for (std::size_t i = 0; i < 12; ++i) PutAmount(r, 932 + 10 * i, 0.0, kUnsetCurrency);
        r[1052] = 0;
    }
    if (aVersion < 803) {
        std::uint8_t* r = GrowLegacy(1709);
        // The catalogue codes move from their old places (text width) into the new fields.
        struct TMove {
            std::size_t From, Width, To;
        };
        // Each target is a length byte plus 50 characters, so the positions advance by 51: 1053,
        // 1104, 1155, 1206, 1257. Five further empty texts follow from 1308 to 1562.
        static constexpr TMove kCodes[] = {{34, 10, 1053}, {667, 10, 1104}, {753, 10, 1155}, {44, 21, 1206}, {100, 21, 1257}};
        for (const TMove& m : kCodes) {
            MoveText(r, m.From, m.Width, m.To, 50);
            std::memset(r + m.From, 0, m.Width);
        }
        std::memset(r + 1308, 0, 5 * 51);
        const LeGuid guid = [] {
            LeGuid g{};
            g = TGuidEx::NewGuid();
            return g;
        }();
        // The GUID is assigned during the upgrade, so the write hook finds it filled and keeps it.
        std::memcpy(r + 1563, &guid, sizeof guid);
        for (std::size_t i = 0; i < 4; ++i) PutAmount(r, 1579 + 10 * i, 0.0, kUnsetCurrency);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t at = 1619 + sizeof(TCashDiscount) * i;
            // The first of the three entries inherits the old values, the double at 308 and the
            // integer at 316; the other two start at zero. The old positions are read but not
            // cleared.
            Put<double>(r, at, i == 0 ? Get<double>(r, 308) : 0.0);
            Put<std::int32_t>(r, at + 8, 0);
            r[at + 12] = static_cast<std::uint8_t>(TCashDiscDaysTypeOfDays::cddtCalendarDays);
            Put<std::int32_t>(r, at + 13, i == 0 ? Get<std::int32_t>(r, 316) : 0);
        }
        MoveText(r, 75, 21, 1670, 30);
        std::memset(r + 75, 0, 21);
        std::memset(r + 1701, 0, 8);
    }
    if (aVersion < 805) {
        std::uint8_t* r = GrowLegacy(kLvLegacyLength805);
        // The four amounts start at 1701, over the 8 zero bytes the previous step ended with, and
        // run to 1740. Eight new zero bytes follow, which gives 1741 + 8 = 1749, the final legacy
        // length.
        for (std::size_t i = 0; i < 4; ++i) PutAmount(r, 1701 + 10 * i, 0.0, kUnsetCurrency);
        std::memset(r + 1741, 0, 8);
    }
}

}  // namespace kw
