/*
 * Maintains CAD project names inside key texts, and upgrades and checks the links that refer to
 * those keys. The project is the part of a key text before the first '|', so finding one means
 * walking index '1' and comparing that part without case. Deleting and renaming take two passes:
 * the matching keys are collected first, then each record is deleted or rewritten by its key.
 * Names arrive as UTF-8, lose their S12 extension and are stored as ANSI bytes; the listing
 * reverses both steps.
 */
#include "components/tb_CadKey.h"

#include <algorithm>
#include <cstring>

#include "AnsiString.h"
#include "Files.h"
#include "KWdebug.h"
#include "SameText.h"
#include "bill/tb_Gaeb.h"
#include "core/ForeignKeyChecks.h"
#include "core/RecordBytes.h"
#include "std_db.h"

namespace kw {
namespace {

// A legacy link (5-byte header): Id at 5, IdEntity at 9, IdCadKey at 13, 17 bytes; afterwards
// the drawing sits at 13 and the CAD key at 15, 19 bytes.
constexpr std::int32_t kCadLinkLegacyLength = 17;
constexpr std::int32_t kCadLinkDrawingLength = 19;
constexpr std::size_t kCadLinkLegacyDrawingAt = 13;
constexpr std::size_t kCadLinkDrawingCadKeyAt = 15;

constexpr auto kCadLinkForeignKeys = MakeForeignKeys<TCadLinkRecord>({
    {"IdCadKey", TAvaDBFileTyp::dfTovan, &kTTbCadKeyClass},
});

// The CAD project a key text names: the part before the first '|' (the whole text without one).
std::string_view ProjectOf(std::string_view aText) { return aText.substr(0, aText.find('|')); }

// A key record on the stack whose text buffer is freed when it goes.
struct TOwnedCadKey {
    TCadKeyRecord Record{};
    TOwnedCadKey() { TTbCadKey::InitRecordOf(&Record, TTbCadKey::kRecLen); }
    ~TOwnedCadKey() { TTbCadKey::FreeText(&Record); }
    // Copying is barred because two copies would share one text buffer and both free it.
    TOwnedCadKey(const TOwnedCadKey&) = delete;
    TOwnedCadKey& operator=(const TOwnedCadKey&) = delete;
};

}  // namespace

const TStdTBClassInfo kTTbCadKeyClass{"TTbCadKey", CreateTableOf<TTbCadKey>, TTbCadKey::InitRecordOf};
const TStdTBClassInfo kTTbCadLinkClass{"TTbCadLink", CreateTableOf<TTbCadLink>, TTbCadLink::InitRecordOf};

// --- CAD keys -------------------------------------------------------------------------------

void TTbCadKey::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    // Only the fixed part is checked: a record object never carries the text's address.
    if (!DataCheck || !AAvaRecord || !AAvaRecordPred || !AAvaRecord->RecordPointer() ||
        !AAvaRecordPred->RecordPointer() || AAvaRecord->RecordSize() < kCadKeyFixedLen ||
        AAvaRecordPred->RecordSize() < kCadKeyFixedLen)
        return;
    // Only kCadKeyFixedLen bytes are guaranteed here, so the Id is read and written in place by
    // offset instead of copying a whole TCadKeyRecord.
    auto* r = static_cast<std::uint8_t*>(AAvaRecord->RecordPointer());
    const auto* pred = static_cast<const std::uint8_t*>(AAvaRecordPred->RecordPointer());
    const std::int32_t id = GetAt<std::int32_t>(r, offsetof(TCadKeyRecord, Id));
    DataCheck->SetRecordId(id);
    PutAt<std::int32_t>(r, offsetof(TCadKeyRecord, Id),
                        DataCheck->CheckId("Id", id, GetAt<std::int32_t>(pred, offsetof(TCadKeyRecord, Id))));
}

std::vector<string255> TTbCadKey::ProjectKeys(const std::string& aName)
{
    // Nothing changes during the walk; callers delete or rewrite only after it has ended, so the
    // index does not shift under GetNextKey.
    std::vector<string255> keys;
    TOwnedCadKey walk;
    string255 filter{};
    for (string255 key = GetFirstKey(&walk.Record, '1', '1', filter, true); !key.empty();
         key = GetNextKey(&walk.Record, '1', '1', filter, true)) {
        if (SameText(ProjectOf(CadText(&walk.Record)), aName)) keys.push_back(key);
    }
    return keys;
}

void TTbCadKey::AddCADProjectName(const std::string& CADProjectName)
{
    if (CADProjectName.empty()) return;
    TOwnedCadKey r;
    InitRec(&r.Record);
    SetCadText(&r.Record, AnsiString::FromUtf8(RemoveS12Extension(CADProjectName)).bytes());
    UpDateRec(&r.Record, '1', string255::FromBytes(std::string(1, DK_FILL_CHAR)));
}

void TTbCadKey::DeleteCADProjectName(const std::string& CADProjectName)
{
    if (CADProjectName.empty()) return;
    // Keys with a part after '|' match too, so the whole project goes, not just the entry with the
    // bare name.
    for (const string255& key : ProjectKeys(AnsiString::FromUtf8(RemoveS12Extension(CADProjectName)).bytes()))
        DeleteRec('1', key);
}

void TTbCadKey::ReplaceCADProjectName(const std::string& FromName, const std::string& ToName)
{
    if (FromName.empty() || ToName.empty()) return;
    const std::string from = AnsiString::FromUtf8(RemoveS12Extension(FromName)).bytes();
    const std::string to = AnsiString::FromUtf8(RemoveS12Extension(ToName)).bytes();
    // This comparison is exact while ProjectKeys ignores case, so renaming "plan" to "Plan" still
    // rewrites the records.
    if (from == to) return;
    TOwnedCadKey r;
    for (const string255& key : ProjectKeys(from)) {
        // A key that cannot be read is skipped and the remaining ones are still renamed.
        if (GetRec(&r.Record, '1', key) != 0) continue;
        const std::string text = CadText(&r.Record);
        const std::size_t bar = text.find('|');
        const std::string rest = bar == std::string::npos ? std::string() : text.substr(bar + 1);
        // Only the project part is replaced: with "Neu" as the new name, "Haus|W1|a" becomes
        // "Neu|W1|a", while "Haus" and "Haus|" both become "Neu".
        SetCadText(&r.Record, rest.empty() ? to : to + "|" + rest);
        UpDateRec(&r.Record, '1', key);
    }
}

bool TTbCadKey::GetReferencedDrawingNames(std::vector<std::string>* AList)
{
    if (!AList) return false;
    TOwnedCadKey walk;
    string255 filter{};
    string255 key = GetFirstKey(&walk.Record, '1', '1', filter, true);
    // Returns before the clear, so without any key the caller's list keeps its old content.
    if (key.empty()) return false;
    AList->clear();
    for (; !key.empty(); key = GetNextKey(&walk.Record, '1', '1', filter, true)) {
        // The text stays in a local because project is a view into it.
        const std::string text = CadText(&walk.Record);
        const std::string_view project = ProjectOf(text);
        if (project.empty()) continue;
        const std::string name = AddS12Extension(AnsiString::FromBytes(project).ToUtf8());
        // Drawing names compare like the project names: ASCII letters without case.
        if (std::none_of(AList->begin(), AList->end(), [&](const std::string& n) { return SameText(n, name); }))
            AList->push_back(name);
    }
    // Also false when every key had an empty project part; the list has been cleared by then.
    return !AList->empty();
}

// --- CAD links ------------------------------------------------------------------------------

bool TTbCadLink::Convert(std::int32_t aVersion)
{
    if (aVersion >= kCadLinkDrawingVersion || aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    // The length in the record's first four bytes counts only up to the table's own record length.
    const std::int32_t old = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    if (GetTbVarRecLen() < kCadLinkDrawingLength) SetTbVarRecLen(kCadLinkDrawingLength);
    std::uint8_t* r = GetDbRecord();
    // The key moves first: the drawing takes the key's old place.
    const std::int32_t cadKey = old >= kCadLinkLegacyLength ? GetAt<std::int32_t>(r, kCadLinkLegacyDrawingAt) : DK_L_NULL;
    // The old length is capped at 17, the end of the legacy layout. A full legacy record with CAD
    // key 42 at 13 ends up with 42 at 15 and a null drawing at 13; a shorter one gets a null CAD
    // key.
    GrowLegacyRecord(r, std::min(old, kCadLinkLegacyLength), kCadLinkDrawingLength);
    PutAt<std::int32_t>(r, kCadLinkDrawingCadKeyAt, cadKey);
    // The drawing fills bytes 13 and 14 and the key starts at 15, so these two writes may run in
    // either order; only reading the old key had to come first.
    PutAt<std::int16_t>(r, kCadLinkLegacyDrawingAt, DK_I_NULL);
    SetTbVarRecLen(kCadLinkDrawingLength);
    return true;
}

void TTbCadLink::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TCadLinkRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // The link's own Id is only handed over to identify the record; the check itself covers
    // IdCadKey.
    DataCheck->SetRecordId(r.Id);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kCadLinkForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
