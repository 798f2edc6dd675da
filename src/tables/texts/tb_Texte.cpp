/*
 * Keeps the four tables of the texts database consistent: it completes records before they are
 * stored, numbers new one-line texts, upgrades old records, checks references and cascades
 * deletes. A header's delete first removes its text lines through one of the DeleteAll...Textzeile
 * routines, then the header itself; which routine is called decides which texts database loses the
 * lines. The checkers read a record into a local copy, look up the owner table by the record's
 * kind code, correct fields from the answers and write the copy back. Defaults such as the
 * language come from the active project, so they depend on one being open.
 */
#include "texts/tb_Texte.h"

#include <algorithm>
#include <cstring>

#include "KWdebug.h"
#include "ProjectDataServices.h"
#include "QUtils_Files.h"
#include "QUtils_Guid.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/Tb_Vertrag.h"
#include "accounting/tb_Buchung.h"
#include "accounting/tb_RechZahlung.h"
#include "addresses/tb_QAnschrift.h"
#include "bill/tb_Angebot.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Bieter.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvHierarchie.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_AvaDBType.h"
#include "catalogue/tb_Beschr.h"
#include "components/tb_Lkt.h"
#include "components/tb_Variable.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "std_db.h"
#include "texts/tb_Dokument.h"

namespace kw {
namespace {

// Each of these rows describes one table to TDeleteAllLoop. The routines for the working and the
// catalogue texts share a row and differ in the database slot they pass.
constexpr TDeleteAllTable kTextHeaderTable{&kTTbTextHeaderClass, kTbTextHeaderLetter, kTexteDbRecLen,
                                           TTbTextHeader::kRecLen};
constexpr TDeleteAllTable kTextErgHeaderTable{&kTTbTextErgHeaderClass, kTbTextErgHeaderLetter, kTexteDbRecLen,
                                              TTbTextErgHeader::kRecLen};
constexpr TDeleteAllTable kTextzeileTable{&kTTbTextzeileClass, kTbTextzeileLetter, kTexteDbRecLen,
                                          TTbTextzeile::kRecLen};
constexpr TDeleteAllTable kTexteTable{&kTTbTexteClass, kTbTexteLetter, kTexteDbRecLen, TTbTexte::kRecLen};

// Equals the default of the Sprache fields, so a record that nobody gave a language still carries
// it when it reaches ValidateRecordBeforeUpdate.
constexpr std::int16_t kLanguageFromProject = -1;
constexpr std::int16_t kWidthChars90 = 55;
constexpr std::int16_t kWidthCharsNational = 43;
// In hundredths of a millimetre: 10000 is 100 mm. RandBreite is a 16-bit field, so a width in this
// unit cannot exceed 32767, about 327 mm.
constexpr std::int16_t kWidthHundredthsMm = 10000;
// The legacy form of a one-line text before the OEM conversion: 85 bytes, the text at 14.
constexpr std::int32_t kTexteLegacyLength706 = 85;
// The text is a ShortString<70>, one length byte and 70 characters, so 14 + 71 gives the 85 bytes
// of the legacy record.
constexpr std::size_t kTexteLegacyTextAt = 14;

// The table a text's kind code names as its owner.
struct TTextOwner {
    char Code;
    TAvaDBFileTyp Kind;
    // The tables below need just the address of the class info, not its contents, so they can
    // stand before the definitions of those objects.
    const TStdTBClassInfo* Class;
    // Ids from kLktTextRefOffset on name a locality (its Id shifted), not a record of Class.
    bool LocalityRange = false;
};

// A code missing here has no table to check against, and the checker then clears IdBezug. That
// applies to H, I, N, U and G, which kTextHeaderKzBezugCodes nevertheless lists as valid kinds. A
// new kind with an owner therefore needs an entry in both places.
constexpr TTextOwner kTextHeaderOwners[] = {
    {'B', TAvaDBFileTyp::dfLV, &kTTbBieterClass},
    {'C', TAvaDBFileTyp::dfLV, &kTTbLVClass},
    {'D', TAvaDBFileTyp::dfQOffice, &kTTbQAnschriftClass},
    {'J', TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
    {'V', TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
    {'K', TAvaDBFileTyp::dfKat, &kTTbBeschrClass, true},
    {'L', TAvaDBFileTyp::dfKat, &kTTbBeschrClass, true},
    {'O', TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {'Z', TAvaDBFileTyp::dfTovan, &kTTbLktClass},
};

// A supplement header's owner whatever its kind.
constexpr TTextOwner kSupplementOwner{' ', TAvaDBFileTyp::dfKat, &kTTbBeschrClass, true};

// The header of a line by its kind; the first row serves every kind not listed.
constexpr TTextOwner kLineHeaders[] = {
    {'T', TAvaDBFileTyp::dfTexte, &kTTbTextHeaderClass},
    {'E', TAvaDBFileTyp::dfTexte, &kTTbTextErgHeaderClass},
};

// The codes are separate from those of kTextHeaderOwners, even where the letters agree: 'B' means
// an Angebot here and a Bieter there, 'D' a Dokument here and an address there. F and U are listed
// in kTexteKzBezugCodes but have no row, so their IdBezug is cleared.
constexpr TTextOwner kTexteOwners[] = {
    {'1', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'2', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'3', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'4', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'5', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'6', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'B', TAvaDBFileTyp::dfLV, &kTTbAngebotClass},
    {'A', TAvaDBFileTyp::dfLvEx, &kTTbAbzugClass},
    {'X', TAvaDBFileTyp::dfLvEx, &kTTbAbzugClass},
    {'D', TAvaDBFileTyp::dfLV, &kTTbDokumentClass},
    {'H', TAvaDBFileTyp::dfTovan, &kTTbLvHierarchieClass},
    {'I', TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {'O', TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {'J', TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
    {'K', TAvaDBFileTyp::dfKat, &kTTbBeschrClass},
    {'L', TAvaDBFileTyp::dfLV, &kTTbLVClass},
    {'M', TAvaDBFileTyp::dfLvEx, &kTTbAufmassClass},
    {'P', TAvaDBFileTyp::dfLvEx, &kTTbAufmassClass},
    {'R', TAvaDBFileTyp::dfLvEx, &kTTbRechnungClass},
    {'T', TAvaDBFileTyp::dfLvEx, &kTTbLvTeilmengeClass},
    {'V', TAvaDBFileTyp::dfTovan, &kTTbVariableClass},
    {'Y', TAvaDBFileTyp::dfRv, &kTTbBuchungClass},
    {'Z', TAvaDBFileTyp::dfRv, &kTTbRechZahlungClass},
};

// A hierarchy text's owner may also sit in the bill's own hierarchy table.
constexpr char kTexteHierarchyCode = 'H';
// Kept out of kTexteOwners because OwnerOf returns the first row of a code: a second 'H' row there
// would never be reached. TTbTexte::DoValidateRecord asks this one separately.
constexpr TTextOwner kTexteBillHierarchy{kTexteHierarchyCode, TAvaDBFileTyp::dfLV, &kTTbLvHierarchieClass};

// The code lists the checker shows, as the records' users know them (blanks and the missing
// commas included).
constexpr char kTextHeaderKzBezugCodes[] =
    "K=Kurztext zu Beschr, L=Langtext zu Beschr, V=Vertrag, D=Notiz an der Adresse,H=Hinweis1 zu KE, "
    "I=Hinweis2 zu KE, J=Bemerkung am Vertrag, Z=Zusatztext Lkt,N=Nachtragsbegründung, B=zusätzl. Text zum "
    "Bieter, U=Unterpositionslangtext ,O=Langtext an der Lokalität,G=GEAB Projekt Beschreibung am importierten "
    "LV,C=Kommentar am LV";
constexpr char kRandUnitCodes[] = "M=mm*100, Z=Zeichen";
constexpr char kSupplementKzBezugCodes[] = "K=Kurztext zu Beschr, L=Langtext zu Beschr";
constexpr char kKnrArtCodes[] = "A=Auslober, B=Bieter";
constexpr char kKzHeaderCodes[] = "T=Text, E=Ergänzungstext, L=Leistungscode";
constexpr char kKzTypCodes[] = "T=Text, F=Format, R=RichText";
constexpr char kTexteKzBezugCodes[] =
    "L=Lv-Bez.,K=Kurztext auch für BGs!, O=Lokalität, V=Variable, P=Prüfbemerkung, A=Abzugsbezeichnung,"
    "R=Rechnung, I=Info Lkt, F=Info KE, B=Angebotsprüfungskommentar, D=Dokumentenbezeichnung,M=Aufmass "
    "Bemerkung, Y=Buchung, T=LvTeilmenge, J=Vertrag, X=Abzug Kommentar, Z=Kontoauszug,H=Hierarchiebezeichnung, "
    "U=Entity-Typ,1=EP-Anteilbez.1,2=EP-Anteilbez.2,3=EP-Anteilbez.3,4=EP-Anteilbez.4,5=EP-Anteilbez.5,"
    "6=EP-Anteilbez.6";
constexpr char kBothHierarchiesText[] = "- DS in beiden Hierarchietabellen enthalten -";

constexpr auto kSupplementBidderKeys = MakeForeignKeys<TTextErgHeaderRecord>({
    {"IdBieter", TAvaDBFileTyp::dfLV, &kTTbBieterClass},
});

// Gives nullptr for an unlisted code, and the callers read that differently: the header and
// one-line text checkers clear the reference, the line checker falls back to the first row of its
// table.
template <std::size_t N>
const TTextOwner* OwnerOf(const TTextOwner (&aOwners)[N], char aCode)
{
    for (const TTextOwner& o : aOwners)
        if (o.Code == aCode) return &o;
    return nullptr;
}

// The checker's answer for aId as a reference to aOwner. A shifted locality reference is asked
// as the locality it names and answered shifted again: asked as a description it would be
// reported missing and cleared.
std::int32_t CheckOwner(IDataCheck* DataCheck, const char* aName, std::int32_t aId, const TTextOwner& aOwner)
{
    // DK_L_NULL is excluded before the range test so that an empty reference is never shifted down
    // and looked up as a locality. It goes to the ordinary check below instead.
    if (aOwner.LocalityRange && aId != DK_L_NULL && aId >= kLktTextRefOffset) {
        const ComPtr<IAvaDBType> kind = CoAvaDBType::Create(TAvaDBFileTyp::dfTovan);
        const std::int64_t locality = DataCheck->CheckForeignKey(
            aName, static_cast<std::int32_t>(aId - kLktTextRefOffset), DK_L_NULL, kind.get(), &kTTbLktClass);
        // The sum is formed in 64 bits, so it cannot wrap before it is compared with DK_L_NULL.
        // For example, an id of kLktTextRefOffset + 5 is asked as locality 5, and an answer of 5
        // becomes kLktTextRefOffset + 5 again. An empty or negative answer, or a sum reaching
        // DK_L_NULL, gives DK_L_NULL.
        const std::int64_t shifted = locality + kLktTextRefOffset;
        return locality == DK_L_NULL || locality < 0 || shifted >= DK_L_NULL ? DK_L_NULL
                                                                             : static_cast<std::int32_t>(shifted);
    }
    const ComPtr<IAvaDBType> kind = CoAvaDBType::Create(aOwner.Kind);
    return DataCheck->CheckForeignKey(aName, aId, DK_L_NULL, kind.get(), aOwner.Class);
}

// Gives nullptr when no project is active; each caller has to decide what happens to its defaults
// then.
TProjectData* ActiveProjectData()
{
    TProjectInfo* project = ProjectManager().ActiveProject();
    return project ? &project->ProjectData() : nullptr;
}

string255 WithSuffix(const string255& aKey, char c)
{
    std::string s(aKey.bytes());
    s.push_back(c);
    return string255::FromBytes(s);
}

bool LinesOf(TGlobalDbSlot aSlot, char aIndex, const string255& aFilterKey)
{
    // A line record owns a text buffer once read: the loop's reads go to the table's own buffer
    // (no data), so nothing stays allocated.
    return TDeleteAllLoop<TTbTextzeile>(aSlot, kTextzeileTable).Run(aIndex, aFilterKey);
}

}  // namespace

const TStdTBClassInfo kTTbTextHeaderClass{"TTbTextHeader", CreateTableOf<TTbTextHeader>, TTbTextHeader::InitRecordOf};
const TStdTBClassInfo kTTbTextErgHeaderClass{"TTbTextErgHeader", CreateTableOf<TTbTextErgHeader>,
                                             TTbTextErgHeader::InitRecordOf};
const TStdTBClassInfo kTTbTextzeileClass{"TTbTextzeile", CreateTableOf<TTbTextzeile>, TTbTextzeile::InitRecordOf};
const TStdTBClassInfo kTTbTexteClass{"TTbTexte", CreateTableOf<TTbTexte>, TTbTexte::InitRecordOf};

// --- text headers ---------------------------------------------------------------------------

string255 TTbTextHeader::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    // The flag bit is masked out first, so index '2' is recognised whether or not the caller asks
    // for the key to be taken from the record.
    if ((aIndex & ~kKeyFromRecordFlag) == '2') return aKey;
    return TStdTbCore::GetNewKey(aDaten, aIndex, aKey);
}

bool TTbTextHeader::ValidateRecordBeforeUpdate(void* aDaten)
{
    TProjectData* project = ActiveProjectData();
    if (project && aDaten) {
        TTextHeaderRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        // Without an active project this whole block is skipped, and the record goes to the base
        // with language -1 and its width unset.
        if (r.Sprache.get() == kLanguageFromProject) r.Sprache = project->DataLanguage();
        // Both fields must be zero for the width to count as unset. A record with a unit but width
        // 0, or a width but no unit, is left as it is.
        if (r.RandUnit == 0 && r.RandBreite.get() == 0) {
            if (project->FixedLineFormat90() || project->NationalLineFormat()) {
                r.RandUnit = 'Z';
                // When both line formats are switched on, the 90 format wins and the width is 55
                // characters, not 43.
                r.RandBreite = project->FixedLineFormat90() ? kWidthChars90 : kWidthCharsNational;
            } else {
                r.RandUnit = 'M';
                r.RandBreite = kWidthHundredthsMm;
            }
        }
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// Shared by the three delete methods that differ only in the database holding the lines. The lines
// go first, while the header still exists. The return value is that of the header's delete; the
// result of aLines is not passed on.
bool TTbTextHeader::DeleteWithLines(char aIndex, const string255& aFilterKey, bool (*aLines)(char, const string255&))
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // Line keys start with IdHeader (11 characters) and KzHeader, so the header's 11-character Id
    // plus 'T' selects exactly its own lines and not those of a supplement header with the same
    // Id. The test must look at the bare key: an empty key would become "T" and no longer be
    // recognised as one that selects everything.
    if (!DeleteAllKeySelectsEverything(aFilterKey)) aLines('1', WithSuffix(aFilterKey, 'T'));
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbTextHeader::DeleteRec(char aIndex, const string255& aFilterKey)
{
    return DeleteWithLines(aIndex, aFilterKey, DeleteAllTextzeile);
}

bool TTbTextHeader::DeleteKatRec(char aIndex, const string255& aFilterKey)
{
    return DeleteWithLines(aIndex, aFilterKey, DeleteAllKatTextzeile);
}

bool TTbTextHeader::DeleteStammRec(char aIndex, const string255& aFilterKey)
{
    return DeleteWithLines(aIndex, aFilterKey, DeleteAllStammTextzeile);
}

// Does not go through DeleteWithLines because the line routine needs the folder as a third
// argument, which the function pointer there cannot carry.
bool TTbTextHeader::DeleteRecExt(char aIndex, const string255& aFilterKey, const std::string& aPfad)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    if (!DeleteAllKeySelectsEverything(aFilterKey)) DeleteAllExtTextzeile('1', WithSuffix(aFilterKey, 'T'), aPfad);
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbTextHeader::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* /*AAvaRecordPred*/)
{
    TTextHeaderRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.Id);
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, DK_FILL_CHAR, kTextHeaderKzBezugCodes, "");
    if (!DataCheck->IsNullCode("KzBezug", r.KzBezug, DK_FILL_CHAR)) {
        const TTextOwner* owner = OwnerOf(kTextHeaderOwners, r.KzBezug);
        // The kind has to be checked before this line because it chooses the table. An id cleared
        // here also makes the IsNullKey test below true, so the line width's unit is then not
        // checked.
        r.IdBezug = owner ? CheckOwner(DataCheck, "IdBezug", r.IdBezug, *owner) : DK_L_NULL;
    }
    if (!DataCheck->IsNullKey("IdBezug", r.IdBezug, DK_L_NULL))
        r.RandUnit = DataCheck->CheckCode("RandUnit", r.RandUnit, 0, kRandUnitCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

// --- supplement headers ---------------------------------------------------------------------

string255 TTbTextErgHeader::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index == '2' || index == '3') return aKey;
    return TStdTbCore::GetNewKey(aDaten, aIndex, aKey);
}

bool TTbTextErgHeader::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten) {
        TTextErgHeaderRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        if (r.Sprache.get() == kLanguageFromProject) {
            if (TProjectData* project = ActiveProjectData()) r.Sprache = project->DataLanguage();
            // The Guid is looked at only while the language is still -1. A record that already has
            // a language keeps an empty Guid, whereas one without an active project gets a Guid
            // although its language stays -1.
            if (TGuidEx::IsEmptyGuid(r.Guid.get())) r.Guid.set(TGuidEx::NewGuid());
        }
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbTextErgHeader::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // The suffix 'E' selects lines of supplement headers. Text headers use 'T' with the same line
    // table, so a wrong letter would delete the lines of an unrelated header that happens to have
    // the same Id.
    if (!DeleteAllKeySelectsEverything(aFilterKey)) DeleteAllTextzeile('1', WithSuffix(aFilterKey, 'E'));
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbTextErgHeader::DeleteKatRec(char aIndex, const string255& aFilterKey)
{
    if (!DeleteAllKeySelectsEverything(aFilterKey)) DeleteAllKatTextzeile('1', WithSuffix(aFilterKey, 'E'));
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbTextErgHeader::DeleteRecExt(char aIndex, const string255& aFilterKey, const std::string& aPfad)
{
    if (!DeleteAllKeySelectsEverything(aFilterKey)) DeleteAllExtTextzeile('1', WithSuffix(aFilterKey, 'E'), aPfad);
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// Nothing is rearranged here: a record of version 803 or later, or one passed with
// kCurrencyConvertVersion, is accepted as it stands, while version 802 goes to
// RefuseRecordVersion.
bool TTbTextErgHeader::Convert(std::int32_t aVersion)
{
    // The older upgrade steps do not add up to the current layout: such records are refused.
    if (aVersion < kTextErgHeaderOldestVersion && aVersion != kCurrencyConvertVersion)
        RefuseRecordVersion(aVersion, GetTbVarRecLen());
    return true;
}

void TTbTextErgHeader::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TTextErgHeaderRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TTextErgHeaderRecord::Id)) return;
    // kSupplementOwner serves both kinds, so the reference can be checked before KzBezug, unlike
    // in the text headers, where the kind picks the table.
    r.IdBezug = CheckOwner(DataCheck, "IdBezug", r.IdBezug, kSupplementOwner);
    DataCheck->IsNullKey("IdBezug", r.IdBezug, DK_L_NULL);
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, DK_FILL_CHAR, kSupplementKzBezugCodes, "");
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kSupplementBidderKeys);
    r.KnrArt = DataCheck->CheckCode("KnrArt", r.KnrArt, ' ', kKnrArtCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

// --- text lines -----------------------------------------------------------------------------

string255 TTbTextzeile::CopyR(TStdTB* aTbQuelle, TStdTB* aTbZiel, char aIndex, const string255& aFilterKey,
                              const string255& aNewKey)
{
    string255 result = string255::FromBytes(std::string(1, DK_FILL_CHAR));
    if (!aTbQuelle || !aTbZiel) return result;
    TTextzeileRecord line{};
    InitRecordOf(&line, kRecLen);
    string255 filter = aFilterKey;
    string255 key = aTbQuelle->GetFirstKey(&line, '1', aIndex, filter, true);
    while (!key.empty()) {
        std::string newKey(aNewKey.bytes());
        // The new key replaces as many leading characters as it is long, and the rest of the old
        // key is kept. With aNewKey "00000000042T", the line "00000000007TT000003" is stored as
        // "00000000042TT000003", so type and line number survive. aNewKey should therefore cover
        // whole key fields.
        if (key.size() > aNewKey.size()) newKey += std::string(key.bytes().substr(aNewKey.size()));
        if (newKey.size() > 128) newKey.resize(128);
        result = aTbZiel->UpDateRec(&line, aIndex, string255::FromBytes(newKey));
        key = aTbQuelle->GetNextKey(&line, '1', aIndex, aFilterKey, true);
    }
    // The record owns the text buffer of the last line read, and nothing else in this function
    // releases it, so a new early return after the first read must free it too.
    FreeText(&line);
    return result;
}

void TTbTextzeile::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* /*AAvaRecordPred*/)
{
    TTextzeileRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // A line has no Id of its own, so the checker reports it under the Id of its header.
    DataCheck->SetRecordId(r.IdHeader);
    // A supplement's lines hang on a supplement header: asked as a text header's they would be
    // reported missing and cleared.
    const TTextOwner* header = OwnerOf(kLineHeaders, r.KzHeader);
    // The table is chosen by the kind as stored, before CheckCode may change it. Kind 'L' has no
    // row of its own and is looked up among the text headers.
    r.IdHeader = CheckOwner(DataCheck, "IdHeader", r.IdHeader, header ? *header : kLineHeaders[0]);
    r.KzHeader = DataCheck->CheckCode("KzHeader", r.KzHeader, DK_FILL_CHAR, kKzHeaderCodes, "");
    r.KzTyp = DataCheck->CheckCode("KzTyp", r.KzTyp, DK_FILL_CHAR, kKzTypCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

// --- one-line texts -------------------------------------------------------------------------

string255 TTbTexte::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    ComPtr<IStdDB> db = Db();
    if (db) db->CacheClear();
    const char unique = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    std::string key;
    // With '1' as the only index, aKey may be a prefix: the search finds the last text under it,
    // whose number is then raised by one.
    const string255 last = GetLastKey(nullptr, unique, unique, aKey, false);
    if (!last.empty()) {
        // The running number occupies characters 19 to 24 and the first 18 hold IdBezug, kind and
        // language. A last number of 7 gives the same 18 characters followed by 8.
        const std::uint16_t next = static_cast<std::uint16_t>(KeyToWord(last, 6, 19) + 1);
        key = std::string(last.bytes().substr(0, 18)) + WordToKey(6, next).bytes();
    } else {
        string255 base = aKey;
        // When the key is to come from the record, aKey is replaced by the key built from the
        // record's own fields; otherwise aKey itself supplies the parts.
        if ((aIndex & kKeyFromRecordFlag) && aDaten) {
            SetKeyFields(aDaten, kKeyFromRecordFlag, {});
            base = TrimKey(KeyString(unique));
        }
        // The positions follow index '1': IdBezug at 1 to 11, kind at 12, language at 13 to 18,
        // running number at 19 to 24. Each part is completed on its own, so a key holding only an
        // id and a kind keeps both and gains language and number 1.
        std::int32_t id = KeyToInt(base, 11, 1);
        char kind = KeyCharAt(base, 12);
        std::uint16_t language = KeyToWord(base, 6, 13);
        std::uint16_t number = KeyToWord(base, 6, 19);
        if (id == DK_L_NULL) id = 1;
        if (kind == DK_FILL_CHAR) kind = 'L';
        if (language == DK_W_NULL) {
            TProjectData* project = ActiveProjectData();
            language = static_cast<std::uint16_t>(project ? project->DataLanguage() : 0);
        }
        if (number == DK_W_NULL) number = 1;
        key = std::string(IntToKey(11, id).bytes()) + kind + std::string(WordToKey(6, language).bytes()) +
              std::string(WordToKey(6, number).bytes());
    }
    const string255 result = string255::FromBytes(key);
    SetKeyFields(unique, result);
    if ((aIndex & kKeyFromRecordFlag) && aDaten) std::memcpy(aDaten, GetDbRecord(), sizeof(TTexteRecord));
    return result;
}

bool TTbTexte::ValidateRecordBeforeUpdate(void* aDaten)
{
    TProjectData* project = ActiveProjectData();
    if (project && aDaten) {
        auto* r = static_cast<std::uint8_t*>(aDaten);
        if (GetAt<std::int16_t>(r, offsetof(TTexteRecord, Sprache)) == kLanguageFromProject)
            PutAt<std::int16_t>(r, offsetof(TTexteRecord, Sprache), project->DataLanguage());
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbTexte::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // Eleven characters would name an id without its kind, and ids of different owner tables can
    // coincide: 42 may be a Rechnung under 'R' and an LV under 'L'. Such a key would take the
    // texts of both.
    if (aFilterKey.size() < 12) return false;
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbTexte::Convert(std::int32_t aVersion)
{
    if (aVersion >= 706 || aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    // Takes the smaller of the length stored in the record's first four bytes and the current
    // record length, so the old content is never assumed to reach beyond the buffer.
    const std::int32_t old = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    // The room must exist before GrowLegacyRecord extends the record to 85 bytes. The record
    // pointer is fetched again after each SetTbVarRecLen, so none taken before a length change is
    // used afterwards.
    if (GetTbVarRecLen() < kTexteLegacyLength706) SetTbVarRecLen(kTexteLegacyLength706);
    std::uint8_t* r = GetDbRecord();
    GrowLegacyRecord(r, old, kTexteLegacyLength706);
    SetTbVarRecLen(kTexteLegacyLength706);
    r = GetDbRecord();
    ShortString<70> text;
    std::memcpy(&text, r + kTexteLegacyTextAt, sizeof text);
    const string255 converted = ConvertOemUmlauts(string255::FromBytes(text.bytes()));
    text.AssignBytes(converted.bytes());
    std::memcpy(r + kTexteLegacyTextAt, &text, sizeof text);
    return true;
}

string255 TTbTexte::FillLvKey(std::int32_t IdLvBg)
{
    char buf[24];
    // Prefilling with '0' leaves the last six characters as running number 0, which sorts before
    // the number 1 that GetNewKey gives a first text. For IdLvBg 42 and language 3 the key is
    // "00000000042L000003000000"; without an active project the language is 0.
    std::memset(buf, '0', sizeof buf);
    PutIntDigits(11, IdLvBg, buf, 1, sizeof buf);
    // Array index 11 is the key's 12th character, the kind; the digit helpers count positions from
    // 1.
    buf[11] = 'L';
    TProjectData* project = ActiveProjectData();
    PutWordDigits(6, static_cast<std::uint16_t>(project ? project->DataLanguage() : 0), buf, 13, sizeof buf);
    return string255::FromBytes(std::string_view(buf, sizeof buf));
}

void TTbTexte::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* /*AAvaRecordPred*/)
{
    TTexteRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdBezug);
    // Set before CheckCode so that the report shows the kind as it was stored, even if the check
    // replaces it.
    DataCheck->SetInfo("KzBezug='" + std::string(1, r.KzBezug) + "'");
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, ' ', kTexteKzBezugCodes, "");
    if (!DataCheck->IsNullCode("KzBezug", r.KzBezug, ' ')) {
        // The first lookup may replace r.IdBezug with DK_L_NULL, so the stored id is kept to ask
        // the bill's hierarchy table about the same value.
        const std::int32_t before = r.IdBezug;
        const TTextOwner* owner = OwnerOf(kTexteOwners, r.KzBezug);
        r.IdBezug = owner ? CheckOwner(DataCheck, "IdBezug", before, *owner) : DK_L_NULL;
        if (r.KzBezug == kTexteHierarchyCode) {
            const std::int32_t inBill = CheckOwner(DataCheck, "IdBezug", before, kTexteBillHierarchy);
            if (inBill != DK_L_NULL && r.IdBezug.get() != DK_L_NULL) {
                DataCheck->SetInfo(DataCheck->GetInfo() + kBothHierarchiesText);
                // Found in both tables, the id stays unchanged; the record is only marked and the
                // info text extended, since the id alone cannot tell which hierarchy is meant.
                DataCheck->SetCorrected(true);
            } else if (inBill != DK_L_NULL) {
                // The first table did not know the id but the bill's does, so the corrected mark
                // is withdrawn and the id restored.
                DataCheck->SetCorrected(false);
                r.IdBezug = inBill;
            }
        }
    }
    DataCheck->IsNullKey("IdBezug", r.IdBezug, DK_L_NULL);
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade routines -----------------------------------------------------------------------

bool DeleteAllTextzeile(char aIndex, const string255& aFilterKey)
{
    return LinesOf(TGlobalDbSlot::GlobalDbTexte, aIndex, aFilterKey);
}

bool DeleteAllKatTextzeile(char aIndex, const string255& aFilterKey)
{
    return LinesOf(TGlobalDbSlot::GlobalDbTexteKat, aIndex, aFilterKey);
}

bool DeleteAllStammTextzeile(char aIndex, const string255& aFilterKey)
{
    return LinesOf(TGlobalDbSlot::GlobalDbTexteStamm, aIndex, aFilterKey);
}

bool DeleteAllExtTextzeile(char aIndex, const string255& aFilterKey, const std::string& aPfad)
{
    // Tested here as well as in the loop's own terms so that no database is searched for or opened
    // when the key would delete nothing.
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    IStdDBProvider* provider = nullptr;
    GetStdDbProvider(provider);
    IStdDB* vorlage = GlobalDb(TGlobalDbSlot::GlobalDbTexteVorlage);
    if (!provider || !vorlage) return true;
    TStdDb* found = provider->FindDataBase(AddBackslash(aPfad), vorlage->GetDbTyp(), vorlage->GetAsObject());
    // A folder without a texts database has no lines to delete, so the cascade reports success and
    // the caller goes on to the header.
    if (!found) return true;
    const ComPtr<IStdDB> db(found);
    return TDeleteAllLoop<TTbTextzeile>(db.get(), kTextzeileTable).Run(aIndex, aFilterKey);
}

bool DeleteAllTextHeader(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbTextHeader>(TGlobalDbSlot::GlobalDbTexte, kTextHeaderTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatTextHeader(char aIndex, const string255& aFilterKey)
{
    // The loop must call DeleteKatRec for each header. The default DeleteRec would look for the
    // lines in the working texts and leave those of the catalogue behind.
    return TDeleteAllLoop<TTbTextHeader>(TGlobalDbSlot::GlobalDbTexteKat, kTextHeaderTable)
        .DeleteCall([](TTbTextHeader& t, char i, const string255& k) { return t.DeleteKatRec(i, k); })
        .Run(aIndex, aFilterKey);
}

bool DeleteAllTextErgHeader(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbTextErgHeader>(TGlobalDbSlot::GlobalDbTexte, kTextErgHeaderTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatTextErgHeader(char aIndex, const string255& aFilterKey)
{
    // As with the catalogue's text headers, DeleteKatRec keeps the removal of the lines in the
    // catalogue's texts database.
    return TDeleteAllLoop<TTbTextErgHeader>(TGlobalDbSlot::GlobalDbTexteKat, kTextErgHeaderTable)
        .DeleteCall([](TTbTextErgHeader& t, char i, const string255& k) { return t.DeleteKatRec(i, k); })
        .Run(aIndex, aFilterKey);
}

bool DeleteAllTexte(char aIndex, const string255& aFilterKey)
{
    // No lines need removing here, because a one-line text is stored inside its own record.
    return TDeleteAllLoop<TTbTexte>(TGlobalDbSlot::GlobalDbTexte, kTexteTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatTexte(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbTexte>(TGlobalDbSlot::GlobalDbTexteKat, kTexteTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
