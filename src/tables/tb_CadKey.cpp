/*
 * Stores CAD key texts as records of variable length and links that point to them. In the database
 * a key's text follows the fixed part directly; in memory that place holds the address of a heap
 * buffer which the record owns. DataMove translates between the two forms, and FreeRecord or
 * TOwnedCadKey releases the buffer. The project name routines walk index '1' and compare the part
 * of each text before the first '|'. Links have no text, but their older, shorter form is upgraded
 * on conversion.
 */
#include "tb_CadKey.h"

#include <algorithm>
#include <cstring>

#include "AnsiString.h"
#include "Files.h"
#include "ForeignKeyChecks.h"
#include "KWdebug.h"
#include "SameText.h"
#include "RecordBytes.h"
#include "std_db.h"
#include "tb_Gaeb.h"

namespace kw {
namespace {

// A stored record may keep up to this many bytes of its block behind its data (a reused block
// or a rewrite in place of a slightly shorter record).
constexpr std::int32_t kBlockSpareBytes = 3;
// A legacy link (5-byte header): Id at 5, IdEntity at 9, IdCadKey at 13, 17 bytes; afterwards
// the drawing sits at 13 and the CAD key at 15, 19 bytes.
constexpr std::int32_t kCadLinkLegacyLength = 17;
constexpr std::int32_t kCadLinkDrawingLength = 19;
constexpr std::size_t kCadLinkLegacyDrawingAt = 13;
constexpr std::size_t kCadLinkDrawingCadKeyAt = 15;

constexpr auto kCadLinkForeignKeys = MakeForeignKeys<TCadLinkRecord>({
    {"IdCadKey", TAvaDBFileTyp::dfTovan, &kTTbCadKeyClass},
});

// The address of a key's text buffer as the record's slot stores it.
char* SlotText(const void* aRecord)
{
    // The address is copied bytewise, as the slot directly follows the fixed part and need not be
    // aligned for a pointer.
    char* p = nullptr;
    std::memcpy(&p, static_cast<const std::uint8_t*>(aRecord) + kCadKeyFixedLen, sizeof p);
    return p;
}

void SetSlotText(void* aRecord, char* aText)
{
    std::memcpy(static_cast<std::uint8_t*>(aRecord) + kCadKeyFixedLen, &aText, sizeof aText);
}

std::int32_t TextLength(const void* aRecord)
{
    return GetAt<std::int32_t>(static_cast<const std::uint8_t*>(aRecord), offsetof(TCadKeyRecord, TextLen));
}

// The CAD project a key text names: the part before the first '|' (the whole text without one).
std::string_view ProjectOf(std::string_view aText) { return aText.substr(0, aText.find('|')); }

// A key record on the stack whose text buffer is freed when it goes.
struct TOwnedCadKey {
    // The record starts zeroed and is then initialised, and its buffer lives as long as this
    // object. Copying is forbidden because two copies would free the same buffer.
    TCadKeyRecord Record{};
    TOwnedCadKey() { TTbCadKey::InitRecordOf(&Record, TTbCadKey::kRecLen); }
    ~TOwnedCadKey() { delete[] SlotText(&Record); }
    TOwnedCadKey(const TOwnedCadKey&) = delete;
    TOwnedCadKey& operator=(const TOwnedCadKey&) = delete;
};

}  // namespace

const TStdTBClassInfo kTTbCadKeyClass{"TTbCadKey", CreateTableOf<TTbCadKey>, TTbCadKey::InitRecordOf};
const TStdTBClassInfo kTTbCadLinkClass{"TTbCadLink", CreateTableOf<TTbCadLink>, TTbCadLink::InitRecordOf};

// --- CAD keys -------------------------------------------------------------------------------

string255 TTbCadKey::KeyString(char aIndex)
{
    if (!GetDbRecord() || CurrentBufferSize() < sizeof(TCadKeyRecord)) return {};
    return kCadKeyKeys.KeyString(GetDbRecord(), sizeof(TCadKeyRecord), aIndex);
}

bool TTbCadKey::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!GetDbRecord() || CurrentBufferSize() < sizeof(TCadKeyRecord)) return false;
    return kCadKeyKeys.SetKeyFields(GetDbRecord(), sizeof(TCadKeyRecord), aIndex, aKey, GetLastRecPos());
}

// Gives the length of the database form, not of the in-memory record with its pointer. A first
// Integer of -1, or no record at all, counts as a key without text; a negative text length counts
// as 0.
std::int32_t TTbCadKey::TbRecLen()
{
    const std::uint8_t* r = GetDbRecord();
    if (!r || GetAt<std::int32_t>(r, 0) == -1) return kCadKeyFixedLen;
    return kCadKeyFixedLen + std::max(TextLength(r), 0);
}

// Towards the table the text goes into the record's own buffer; towards the database it is
// appended to the fixed part. The table record's slot must hold null or a buffer from new[], since
// it may be freed here.
void TTbCadKey::DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex)
{
    KW_ASSERT(aDbRecord != aTbRecord, "Attempt to move data to same address");
    if (aDbRecord == aTbRecord || !aDbRecord || !aTbRecord) return;
    auto* db = static_cast<std::uint8_t*>(aDbRecord);
    auto* tb = static_cast<std::uint8_t*>(aTbRecord);
    if (bToTable) {
        const std::int32_t length = std::max(TextLength(db), 0);
        // The old length and buffer are read before TextLen is overwritten, as they decide whether
        // the buffer can be reused.
        const std::int32_t had = TextLength(tb);
        char* text = SlotText(tb);
        std::memcpy(tb, db, offsetof(TCadKeyRecord, TextLen));
        PutAt<std::int32_t>(tb, offsetof(TCadKeyRecord, TextLen), 0);
        if (length > 0) {
            // The old text length stands for the buffer's capacity. A buffer for 10 characters is
            // reused for 6, but a following text of 8 gets a new one, because only 6 is still
            // known. The extra byte holds the closing zero.
            if (!text || had < length) {
                delete[] text;
                text = new char[static_cast<std::size_t>(length) + 1]();
            }
            std::memcpy(text, db + kCadKeyFixedLen, static_cast<std::size_t>(length));
            text[length] = 0;
            PutAt<std::int32_t>(tb, offsetof(TCadKeyRecord, TextLen), length);
        } else if (text) {
            text[0] = 0;
        }
        SetSlotText(tb, text);
        return;
    }
    // Without this flag the database record is left untouched.
    if (!(aIndex & kKeyFromRecordFlag)) return;
    const std::int32_t length = std::max(TextLength(tb), 0);
    const char* text = SlotText(tb);
    // The record buffer may move when it grows to the text's length.
    const bool ownBuffer = aDbRecord == GetDbRecord();
    SetTbVarRecLen(kCadKeyFixedLen + length);
    if (ownBuffer) db = GetDbRecord();
    // The copy ends just before the slot, so the heap address never gets into the stored record.
    std::memcpy(db, tb, kCadKeyFixedLen);
    if (length > 0 && text) std::memcpy(db + kCadKeyFixedLen, text, static_cast<std::size_t>(length));
}

// Clearing the slot makes a second call harmless, since deleting null does nothing.
void TTbCadKey::FreeRecord(void* aDaten)
{
    if (!aDaten) return;
    delete[] SlotText(aDaten);
    SetSlotText(aDaten, nullptr);
}

void TTbCadKey::ClearTbRecord(void* ARecord)
{
    // The buffer is freed while the slot still holds its address; a clear that overwrote the slot
    // first would leak it.
    FreeRecord(ARecord);
    TStdTbCore::ClearTbRecord(ARecord);
}

bool TTbCadKey::ValidateRecordAfterRead(const void* aDaten)
{
    const std::uint8_t* r = GetDbRecord();
    if (r) {
        const std::int32_t length = TextLength(r);
        // Looks at the table's own record, not at aDaten. For a text length of 10 the stored
        // length may be the fixed part plus 10 to 13; one byte less would cut the text, and one
        // more than 13 is refused.
        const std::int32_t spare = GetTbVarRecLen() - kCadKeyFixedLen - length;
        if (length < 0 || spare < 0 || spare > kBlockSpareBytes) return false;
    }
    return TStdTbCore::ValidateRecordAfterRead(aDaten);
}

void TTbCadKey::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    // Only the fixed part is checked: a record object never carries the text's address.
    if (!DataCheck || !AAvaRecord || !AAvaRecordPred || !AAvaRecord->RecordPointer() ||
        !AAvaRecordPred->RecordPointer() || AAvaRecord->RecordSize() < kCadKeyFixedLen ||
        AAvaRecordPred->RecordSize() < kCadKeyFixedLen)
        return;
    auto* r = static_cast<std::uint8_t*>(AAvaRecord->RecordPointer());
    const auto* pred = static_cast<const std::uint8_t*>(AAvaRecordPred->RecordPointer());
    const std::int32_t id = GetAt<std::int32_t>(r, offsetof(TCadKeyRecord, Id));
    DataCheck->SetRecordId(id);
    // Written straight into the record object's memory, so no copy back is needed.
    PutAt<std::int32_t>(r, offsetof(TCadKeyRecord, Id),
                        DataCheck->CheckId("Id", id, GetAt<std::int32_t>(pred, offsetof(TCadKeyRecord, Id))));
}

// TextLen decides the length, not the closing zero, so a zero byte inside the text is kept. The
// result is a copy and outlives the record's buffer.
std::string TTbCadKey::CadText(const void* aRecord)
{
    const char* text = SlotText(aRecord);
    const std::int32_t length = TextLength(aRecord);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Replaces the record's buffer and sets TextLen with it; the two must change together, as DataMove
// and CadText rely on the length. The slot must be null or own its buffer.
void TTbCadKey::SetCadText(void* aRecord, const std::string& aText)
{
    delete[] SlotText(aRecord);
    char* text = new char[aText.size() + 1];
    std::memcpy(text, aText.data(), aText.size());
    text[aText.size()] = 0;
    SetSlotText(aRecord, text);
    PutAt<std::int32_t>(static_cast<std::uint8_t*>(aRecord), offsetof(TCadKeyRecord, TextLen),
                        static_cast<std::int32_t>(aText.size()));
}

// Collects the keys first, so that the callers delete or rewrite records only after the walk has
// ended. aName must already be in the ANSI bytes of the stored texts and without the drawing
// extension.
std::vector<string255> TTbCadKey::ProjectKeys(const std::string& aName)
{
    std::vector<string255> keys;
    TOwnedCadKey walk;
    string255 filter;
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
    // The name is stored without extension and in ANSI bytes, the form in which the delete and
    // replace routines search for it.
    SetCadText(&r.Record, AnsiString::FromUtf8(RemoveS12Extension(CADProjectName)).bytes());
    UpDateRec(&r.Record, '1', string255::FromBytes(std::string(1, DK_FILL_CHAR)));
}

void TTbCadKey::DeleteCADProjectName(const std::string& CADProjectName)
{
    if (CADProjectName.empty()) return;
    for (const string255& key : ProjectKeys(AnsiString::FromUtf8(RemoveS12Extension(CADProjectName)).bytes()))
        DeleteRec('1', key);
}

void TTbCadKey::ReplaceCADProjectName(const std::string& FromName, const std::string& ToName)
{
    if (FromName.empty() || ToName.empty()) return;
    const std::string from = AnsiString::FromUtf8(RemoveS12Extension(FromName)).bytes();
    const std::string to = AnsiString::FromUtf8(RemoveS12Extension(ToName)).bytes();
    // This comparison is exact while ProjectKeys ignores case, so a change from "haus" to "Haus"
    // is still carried out.
    if (from == to) return;
    TOwnedCadKey r;
    for (const string255& key : ProjectKeys(from)) {
        if (GetRec(&r.Record, '1', key) != 0) continue;
        const std::string text = CadText(&r.Record);
        const std::size_t bar = text.find('|');
        // Only the part before the first '|' is exchanged: with "Alt" to "Neu", "Alt|Bad|1"
        // becomes "Neu|Bad|1". "Alt" and "Alt|" both become "Neu" without a bar.
        const std::string rest = bar == std::string::npos ? std::string() : text.substr(bar + 1);
        SetCadText(&r.Record, rest.empty() ? to : to + "|" + rest);
        UpDateRec(&r.Record, '1', key);
    }
}

// A null list or a table without keys gives false and leaves the list as it was. Once a key is
// found the list is cleared, so false can then also come with an emptied list when no text names a
// project.
bool TTbCadKey::GetReferencedDrawingNames(std::vector<std::string>* AList)
{
    if (!AList) return false;
    TOwnedCadKey walk;
    string255 filter;
    string255 key = GetFirstKey(&walk.Record, '1', '1', filter, true);
    if (key.empty()) return false;
    AList->clear();
    for (; !key.empty(); key = GetNextKey(&walk.Record, '1', '1', filter, true)) {
        // The project is a view into this string, which therefore has to live until the name is
        // built.
        const std::string text = CadText(&walk.Record);
        const std::string_view project = ProjectOf(text);
        if (project.empty()) continue;
        const std::string name = AddS12Extension(AnsiString::FromBytes(project).ToUtf8());
        // Drawing names compare like the project names: ASCII letters without case.
        if (std::none_of(AList->begin(), AList->end(), [&](const std::string& n) { return SameText(n, name); }))
            AList->push_back(name);
    }
    return !AList->empty();
}

// --- CAD links ------------------------------------------------------------------------------

bool TTbCadLink::Convert(std::int32_t aVersion)
{
    if (aVersion >= kCadLinkDrawingVersion || aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    // The shorter of the recorded and the actual length counts, so no byte beyond the old data is
    // taken for a field.
    const std::int32_t old = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    if (GetTbVarRecLen() < kCadLinkDrawingLength) SetTbVarRecLen(kCadLinkDrawingLength);
    // Fetched after the length was set, as the buffer may have moved while growing.
    std::uint8_t* r = GetDbRecord();
    // The key moves first: the drawing takes the key's old place.
    const std::int32_t cadKey = old >= kCadLinkLegacyLength ? GetAt<std::int32_t>(r, kCadLinkLegacyDrawingAt) : DK_L_NULL;
    GrowLegacyRecord(r, std::min(old, kCadLinkLegacyLength), kCadLinkDrawingLength);
    // A 17-byte link with key 42 at 13 ends with 42 at 15 to 18 and an unset drawing at 13 and 14.
    // The key had to be read beforehand, because its old and new places overlap.
    PutAt<std::int32_t>(r, kCadLinkDrawingCadKeyAt, cadKey);
    PutAt<std::int16_t>(r, kCadLinkLegacyDrawingAt, DK_I_NULL);
    SetTbVarRecLen(kCadLinkDrawingLength);
    return true;
}

void TTbCadLink::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TCadLinkRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.Id);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kCadLinkForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
