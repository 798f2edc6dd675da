/*
 * Manages texts made of a header and its lines, supplement headers with lines of their own, and
 * one-line texts. Before a write, a language of -1 is replaced by that of the active project.
 * Deleting a header first deletes its lines, found by the header's key plus 'T' or 'E'. The same
 * data lives in several databases, so each delete variant must reach the lines in the database its
 * header belongs to. The routines at the end run these deletes over a key range.
 */
#include "tb_Texte.h"

#include <algorithm>
#include <cstring>

#include "DeleteAllLoop.h"
#include "KWdebug.h"
#include "ProjectDataServices.h"
#include "QUtils_Files.h"
#include "QUtils_Guid.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "RecordBytes.h"
#include "std_db.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kTextHeaderTable{&kTTbTextHeaderClass, kTbTextHeaderLetter, kTexteDbRecLen,
                                           TTbTextHeader::kRecLen};
constexpr TDeleteAllTable kTextErgHeaderTable{&kTTbTextErgHeaderClass, kTbTextErgHeaderLetter, kTexteDbRecLen,
                                              TTbTextErgHeader::kRecLen};
constexpr TDeleteAllTable kTextzeileTable{&kTTbTextzeileClass, kTbTextzeileLetter, kTexteDbRecLen,
                                          TTbTextzeile::kRecLen};
constexpr TDeleteAllTable kTexteTable{&kTTbTexteClass, kTbTexteLetter, kTexteDbRecLen, TTbTexte::kRecLen};

constexpr std::int16_t kLanguageFromProject = -1;
constexpr std::int16_t kWidthChars90 = 55;
constexpr std::int16_t kWidthCharsNational = 43;
constexpr std::int16_t kWidthHundredthsMm = 10000;
// The legacy form of a one-line text before the OEM conversion: 85 bytes, the text at 14.
constexpr std::int32_t kTexteLegacyLength706 = 85;
constexpr std::size_t kTexteLegacyTextAt = 14;

// Null when no project is active. The writes then leave a language of -1 as it is, while the key
// builders use 0.
TProjectData* ActiveProjectData()
{
    TProjectInfo* project = ProjectManager().ActiveProject();
    return project ? &project->ProjectData() : nullptr;
}

// The letter separates the lines of a text header ('T') from those of a supplement header ('E')
// under the same leading key.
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
    // The flag bit is masked out before the index is compared, so '2' with or without it keeps the
    // given key; other indexes are left to the base.
    if ((aIndex & ~kKeyFromRecordFlag) == '2') return aKey;
    return TStdTbCore::GetNewKey(aDaten, aIndex, aKey);
}

bool TTbTextHeader::ValidateRecordBeforeUpdate(void* aDaten)
{
    TProjectData* project = ActiveProjectData();
    if (project && aDaten) {
        TTextHeaderRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        if (r.Sprache.get() == kLanguageFromProject) r.Sprache = project->DataLanguage();
        // The width is chosen only when unit and width are both 0; a record with either one set
        // keeps both.
        if (r.RandUnit == 0 && r.RandBreite.get() == 0) {
            if (project->FixedLineFormat90() || project->NationalLineFormat()) {
                r.RandUnit = 'Z';
                // The 90 format wins when both formats are on: it gives 'Z' with 55, the national
                // format alone 'Z' with 43, neither 'M' with 10000.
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

// aLines decides which database the lines are deleted from; the header itself is deleted from this
// table's own database. The lines go first, while the header still exists.
bool TTbTextHeader::DeleteWithLines(char aIndex, const string255& aFilterKey, bool (*aLines)(char, const string255&))
{
    // The test needs the key before the suffix is added, as the longer key might no longer count
    // as one that selects everything.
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

bool TTbTextHeader::DeleteRecExt(char aIndex, const string255& aFilterKey, const std::string& aPfad)
{
    // Does not go through DeleteWithLines, because the line delete here also needs the path.
    if (!DeleteAllKeySelectsEverything(aFilterKey)) DeleteAllExtTextzeile('1', WithSuffix(aFilterKey, 'T'), aPfad);
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// --- supplement headers ---------------------------------------------------------------------

string255 TTbTextErgHeader::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    // Two indexes keep their given key here, '2' and '3', against one in the text header.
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
            // A Guid is created only for a record whose language was still -1, and an existing one
            // is kept. This happens without an active project too.
            if (TGuidEx::IsEmptyGuid(r.Guid.get())) r.Guid.set(TGuidEx::NewGuid());
        }
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbTextErgHeader::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // The suffix 'E' limits the delete to the supplement's lines; 'T' would hit those of the text
    // header.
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

bool TTbTextErgHeader::Convert(std::int32_t aVersion)
{
    // The older upgrade steps do not add up to the current layout: such records are refused.
    if (aVersion < kTextErgHeaderOldestVersion && aVersion != kCurrencyConvertVersion)
        RefuseRecordVersion(aVersion, GetTbVarRecLen());
    return true;
}

// --- text lines -----------------------------------------------------------------------------

string255 TTbTextzeile::CopyR(TStdTB* aTbQuelle, TStdTB* aTbZiel, char aIndex, const string255& aFilterKey,
                              const string255& aNewKey)
{
    // Returned unchanged when there is no source, no target or no matching line; otherwise the
    // result is what the last write returned.
    string255 result = string255::FromBytes(std::string(1, DK_FILL_CHAR));
    if (!aTbQuelle || !aTbZiel) return result;
    // One record serves the whole walk: each read can reuse its text buffer, and FreeText releases
    // it once at the end.
    TTextzeileRecord line{};
    InitRecordOf(&line, kRecLen);
    string255 filter = aFilterKey;
    string255 key = aTbQuelle->GetFirstKey(&line, '1', aIndex, filter, true);
    while (!key.empty()) {
        std::string newKey(aNewKey.bytes());
        // The new key replaces as many leading characters as it has: "00007" turns "00003T12" into
        // "00007T12". It should therefore be as long as the part to be exchanged, or remains of
        // the old key stay behind it.
        if (key.size() > aNewKey.size()) newKey += std::string(key.bytes().substr(aNewKey.size()));
        // Keys are cut to 128 characters, so longer ones that differ only behind that point would
        // become equal.
        if (newKey.size() > 128) newKey.resize(128);
        result = aTbZiel->UpDateRec(&line, aIndex, string255::FromBytes(newKey));
        key = aTbQuelle->GetNextKey(&line, '1', aIndex, aFilterKey, true);
    }
    FreeText(&line);
    return result;
}

// --- one-line texts -------------------------------------------------------------------------

string255 TTbTexte::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    ComPtr<IStdDB> db = Db();
    // The cache is emptied so that the search for the last key sees the current state of the
    // database and does not hand out a number twice.
    if (db) db->CacheClear();
    const char unique = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    std::string key;
    const string255 last = GetLastKey(nullptr, unique, unique, aKey, false);
    if (!last.empty()) {
        const std::uint16_t next = static_cast<std::uint16_t>(KeyToWord(last, 6, 19) + 1);
        // The first 18 characters, id, kind and language, are kept: after number 7 the next text
        // gets 8.
        key = std::string(last.bytes().substr(0, 18)) + WordToKey(6, next).bytes();
    } else {
        string255 base = aKey;
        // With the flag set, the record's own fields supply the parts, read through the table's
        // buffer, and aKey is not used.
        if ((aIndex & kKeyFromRecordFlag) && aDaten) {
            SetKeyFields(aDaten, kKeyFromRecordFlag, {});
            base = TrimKey(KeyString(unique));
        }
        std::int32_t id = KeyToInt(base, 11, 1);
        char kind = KeyCharAt(base, 12);
        std::uint16_t language = KeyToWord(base, 6, 13);
        std::uint16_t number = KeyToWord(base, 6, 19);
        // Unset parts become id 1, kind 'L', the active project's language (0 without a project)
        // and number 1.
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
        // Changes the one field in place, unlike the header tables, which work on a copy of the
        // whole record.
        if (GetAt<std::int16_t>(r, offsetof(TTexteRecord, Sprache)) == kLanguageFromProject)
            PutAt<std::int16_t>(r, offsetof(TTexteRecord, Sprache), project->DataLanguage());
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbTexte::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // Twelve characters cover the id and the kind. A shorter key could match texts of several
    // kinds or ids, so it is refused before anything is deleted.
    if (aFilterKey.size() < 12) return false;
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// Brings texts from versions below 706 to 85 bytes and converts their umlauts. The record is
// lengthened first, so that the text field is complete before it is read.
bool TTbTexte::Convert(std::int32_t aVersion)
{
    if (aVersion >= 706 || aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    // The old length is taken before the record is resized, as GrowLegacyRecord needs to know
    // where the old data ended.
    const std::int32_t old = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    if (GetTbVarRecLen() < kTexteLegacyLength706) SetTbVarRecLen(kTexteLegacyLength706);
    std::uint8_t* r = GetDbRecord();
    GrowLegacyRecord(r, old, kTexteLegacyLength706);
    SetTbVarRecLen(kTexteLegacyLength706);
    // Fetched again, since setting the length may move the buffer.
    r = GetDbRecord();
    // A length byte and 70 characters take 71 bytes, which from offset 14 end exactly at 85.
    ShortString<70> text;
    std::memcpy(&text, r + kTexteLegacyTextAt, sizeof text);
    const string255 converted = ConvertOemUmlauts(string255::FromBytes(text.bytes()));
    text.AssignBytes(converted.bytes());
    std::memcpy(r + kTexteLegacyTextAt, &text, sizeof text);
    return true;
}

// Builds a key in the layout of GetNewKey with kind 'L'. The number part keeps its '0' fill, which
// lies below 1, the first number GetNewKey gives out by default.
string255 TTbTexte::FillLvKey(std::int32_t IdLvBg)
{
    char buf[24];
    std::memset(buf, '0', sizeof buf);
    PutIntDigits(11, IdLvBg, buf, 1, sizeof buf);
    // The array counts from 0, so this is position 12 of the key, while the digit helpers take
    // positions from 1.
    buf[11] = 'L';
    TProjectData* project = ActiveProjectData();
    PutWordDigits(6, static_cast<std::uint16_t>(project ? project->DataLanguage() : 0), buf, 13, sizeof buf);
    return string255::FromBytes(std::string_view(buf, sizeof buf));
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

// Deletes lines in the database found under aPfad. Having no provider, no template database or no
// database at that path counts as nothing to delete and gives true.
bool DeleteAllExtTextzeile(char aIndex, const string255& aFilterKey, const std::string& aPfad)
{
    // Tested before the search, so no database is looked up for a key the loop would not act on.
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    IStdDBProvider* provider = nullptr;
    GetStdDbProvider(provider);
    IStdDB* vorlage = GlobalDb(TGlobalDbSlot::GlobalDbTexteVorlage);
    if (!provider || !vorlage) return true;
    // The open template database supplies the type to look for; only the folder differs.
    TStdDb* found = provider->FindDataBase(AddBackslash(aPfad), vorlage->GetDbTyp(), vorlage->GetAsObject());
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
    return TDeleteAllLoop<TTbTextErgHeader>(TGlobalDbSlot::GlobalDbTexteKat, kTextErgHeaderTable)
        .DeleteCall([](TTbTextErgHeader& t, char i, const string255& k) { return t.DeleteKatRec(i, k); })
        .Run(aIndex, aFilterKey);
}

// One-line texts have no line records, so the loop needs no cascade here and the catalogue variant
// differs only in its slot.
bool DeleteAllTexte(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbTexte>(TGlobalDbSlot::GlobalDbTexte, kTexteTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatTexte(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbTexte>(TGlobalDbSlot::GlobalDbTexteKat, kTexteTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
