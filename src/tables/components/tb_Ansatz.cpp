/*
 * Stores formula texts as records of variable length, keyed by owner, owner kind and partial
 * quantity. The record length, the copies in both directions and the separator swap all go by
 * TextLength. When a record is stored, DataMove fits the record buffer to the text; when one is
 * read, it hands out a copy in the locale's separators, so the buffer keeps the stored form.
 * Convert works on the legacy layout with its 5-byte header and therefore uses offsets of its own.
 * The routines at the end delete by key in the two formula databases.
 */
#include "components/tb_Ansatz.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "CommandLine.h"
#include "bill/tb_Aufmass.h"
#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Variable.h"
#include "core/DbWriteLock.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/RecordBytes.h"
#include "std_db.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kAnsatzTable{&kTTbAnsatzClass, kTbAnsatzLetter, kAnsatzDbRecLen, TTbAnsatz::kRecLen};

// The text is the last field, at offset 57, so a copy can stop right behind the text and leave out
// the unused room.
constexpr std::size_t kTextAt = offsetof(TAnsatzRecord, Ansatz);

// The record stored before the header conversion: a 5-byte header, then the fields as today
// (before kAnsatzTeilmengeVersion without the partial quantity).
constexpr std::int32_t kLegacyTeilmengeAt = static_cast<std::int32_t>(Legacy(offsetof(TAnsatzRecord, IdTeilmenge)));
// The legacy header takes 5 bytes instead of 48, so each field sits 43 bytes earlier: the partial
// quantity at 10 instead of 53, the text at 14 instead of 57.
constexpr std::int32_t kLegacyTextAt = static_cast<std::int32_t>(Legacy(kTextAt));
constexpr std::int32_t kLegacyOldTextAt = kLegacyTeilmengeAt;

// The plain letters of the CP1252 umlauts the upgrade replaces.
char PlainLetter(char c)
{
    // The cast matters where char is signed: there the byte 196 reads as -60 and would match none
    // of the cases.
    switch (static_cast<unsigned char>(c)) {
    case 196: return 'A';
    case 214: return 'O';
    case 220: return 'U';
    case 228: return 'a';
    case 246: return 'o';
    case 252: return 'u';
    case '%': return '$';
    default: return c;
    }
}

}  // namespace

const TStdTBClassInfo kTTbAnsatzClass{"TTbAnsatz", CreateTableOf<TTbAnsatz>, TTbAnsatz::InitRecordOf};

std::int32_t TTbAnsatz::TextLength(const std::uint8_t* aRecord, std::int32_t aSize)
{
    // For a stored record of 61 bytes the room is 61 - 57 = 4 bytes, such as "2*3" and its NUL,
    // which gives the length 3. A size of 57 or less leaves no room and gives 0.
    const std::int32_t room = std::min(kAnsatzTextRoom, aSize - static_cast<std::int32_t>(kTextAt));
    if (!aRecord || room <= 0) return 0;
    const auto* text = aRecord + kTextAt;
    const auto* nul = std::find(text, text + room, std::uint8_t{0});
    if (nul != text + room) return static_cast<std::int32_t>(nul - text);
    // Only a text that fills all 4092 bytes loses a character here, which leaves a place for the
    // NUL; a shorter room without a NUL counts in full.
    return std::min(room, kAnsatzTextRoom - 1);
}

std::int32_t TTbAnsatz::TbRecLen()
{
    const std::uint8_t* r = GetDbRecord();
    if (!r || GetAt<std::int32_t>(r, 0) == -1) return kAnsatzEmptyLen;
    // The NUL is already part of kAnsatzEmptyLen (58), so the text "2*3" gives 61.
    return kAnsatzEmptyLen + TextLength(r, GetTbVarRecLen());
}

void TTbAnsatz::DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex)
{
    // A record moved onto itself must stop here: memcpy does not allow overlapping ranges, and the
    // localizing step would change the stored form in place.
    if (!aDbRecord || !aTbRecord || aDbRecord == aTbRecord) return;
    auto* db = static_cast<std::uint8_t*>(aDbRecord);
    auto* tb = static_cast<std::uint8_t*>(aTbRecord);
    if (bToTable) {
        // A record of the table's own buffer ends at its stored length; another (a batch
        // record) at the length its header gives, within the record length.
        const std::int32_t stored = aDbRecord == GetDbRecord() ? GetTbVarRecLen() : GetAt<std::int32_t>(db, 0);
        // A length of -1 or any other negative one is clamped to 0, which gives an empty text; the
        // fixed part is copied all the same.
        const std::int32_t length = TextLength(db, std::clamp(stored, 0, kRecLen));
        std::memcpy(tb, db, kTextAt + static_cast<std::size_t>(length));
        tb[kTextAt + static_cast<std::size_t>(length)] = 0;
        // Must follow the NUL written above, because SwapFormulaText searches for the end of the
        // text again, now in the caller's record.
        LocalizeReadRecord(tb);
        return;
    }
    if (!(aIndex & kKeyFromRecordFlag)) return;
    const std::int32_t length = TextLength(tb, kRecLen);
    // The record buffer may move when it grows to the text's length.
    const bool ownBuffer = aDbRecord == GetDbRecord();
    // The buffer is sized before the copy, since a longer text than the last one would not fit
    // otherwise; db is then fetched again because the old pointer may be stale.
    SetTbVarRecLen(kAnsatzEmptyLen + length);
    if (ownBuffer) db = GetDbRecord();
    std::memcpy(db, tb, kTextAt + static_cast<std::size_t>(length));
    db[kTextAt + static_cast<std::size_t>(length)] = 0;
}

string255 TTbAnsatz::KeyString(char aIndex)
{
    // The whole 4149-byte layout is asked of the buffer and not of the stored length, which is
    // smaller for a short text.
    if (!GetDbRecord() || CurrentBufferSize() < sizeof(TAnsatzRecord)) return {};
    return kAnsatzKeys.KeyString(GetDbRecord(), sizeof(TAnsatzRecord), aIndex);
}

bool TTbAnsatz::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!GetDbRecord() || CurrentBufferSize() < sizeof(TAnsatzRecord)) return false;
    return kAnsatzKeys.SetKeyFields(GetDbRecord(), sizeof(TAnsatzRecord), aIndex, aKey, GetLastRecPos());
}

void TTbAnsatz::SwapFormulaText(std::uint8_t* aRecord, std::size_t aSize, TNumberTextSwap aSwap)
{
    // The caller's size is capped at the record length, so the search for the NUL stays inside the
    // record.
    const std::int32_t length = TextLength(aRecord, static_cast<std::int32_t>(std::min<std::size_t>(aSize, kRecLen)));
    if (length == 0) return;
    char* text = reinterpret_cast<char*>(aRecord + kTextAt);
    const std::string swapped = aSwap(std::string_view(text, static_cast<std::size_t>(length)));
    // At most the old length is written back, so the NUL keeps its place and the text cannot grow
    // over it.
    std::memcpy(text, swapped.data(), std::min(swapped.size(), static_cast<std::size_t>(length)));
}

bool TTbAnsatz::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // The owner's number alone fills 11 characters, so a key has to name at least the owner kind
    // too: number and 'B' make 12 and pass.
    if (aFilterKey.size() <= 11 || DeleteAllKeySelectsEverything(aFilterKey)) return false;
    const TDbWriteLock lock(Db());
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbAnsatz::Convert(std::int32_t aVersion)
{
    // The record has no amount field, so the currency pass leaves it as it is.
    if (aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    FAnsaetzeUmhaengen = aVersion < kAnsatzReattachVersion;
    // The smaller of the two lengths counts, so a header that claims more than the buffer holds
    // cannot lead the code past its end.
    std::int32_t stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    std::int32_t textAt = kLegacyTextAt;
    if (aVersion < kAnsatzTeilmengeVersion) {
        // Owner and kind, then at least the text's NUL; never more text than the room holds.
        if (stored <= kLegacyOldTextAt || stored > kLegacyOldTextAt + kAnsatzTextRoom)
            RefuseRecordVersion(aVersion, stored);
        const std::int32_t grown = stored + 4;
        if (GetTbVarRecLen() < grown) SetTbVarRecLen(grown);
        std::uint8_t* r = GetDbRecord();
        // The ranges overlap, hence memmove. A record with "2*3" has 10 + 4 = 14 bytes and grows
        // to 18: the text moves from 10 to 14, and the null partial quantity fills the bytes 10 to
        // 13.
        std::memmove(r + kLegacyTextAt, r + kLegacyOldTextAt, static_cast<std::size_t>(stored - kLegacyOldTextAt));
        PutAt<std::int32_t>(r, static_cast<std::size_t>(kLegacyTeilmengeAt), DK_L_NULL);
        PutAt<std::int32_t>(r, 0, grown);
        SetTbVarRecLen(grown);
        stored = grown;
    } else if (stored <= kLegacyTextAt || stored > kLegacyTextAt + kAnsatzTextRoom) {
        RefuseRecordVersion(aVersion, stored);
    }
    if (ParamStr(1) == kAnsatzPlainTextSwitch) {
        char* text = reinterpret_cast<char*>(GetDbRecord() + textAt);
        char* end = std::find(text, text + (stored - textAt), '\0');
        // One byte replaces one byte, so neither the stored length nor the place of the NUL
        // changes.
        std::transform(text, end, text, PlainLetter);
    }
    return true;
}

void TTbAnsatz::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    // Only the fixed part is checked: a record object may hold the stored length alone.
    constexpr std::size_t kFixed = kTextAt;
    if (!DataCheck || !AAvaRecord || !AAvaRecord->RecordPointer() ||
        AAvaRecord->RecordSize() < static_cast<std::int32_t>(kFixed))
        return;
    auto* r = static_cast<std::uint8_t*>(AAvaRecord->RecordPointer());
    constexpr std::size_t idAt = offsetof(TAnsatzRecord, IdBezug);
    constexpr std::size_t kzAt = offsetof(TAnsatzRecord, KzBezug);
    DataCheck->SetRecordId(GetAt<std::int32_t>(r, idAt));
    char kz = static_cast<char>(r[kzAt]);
    DataCheck->SetInfo(std::string("KzBezug=") + kz);
    kz = DataCheck->CheckCode("KzBezug", kz, ' ', kAnsatzKzBezugCodes, "");
    r[kzAt] = static_cast<std::uint8_t>(kz);
    // Without an owner kind the table to search is unknown, so neither the owner nor the partial
    // quantity is checked.
    if (DataCheck->IsNullCode("KzBezug", kz, ' ')) return;
    TStdTBClass owner = nullptr;
    TAvaDBFileTyp kind = TAvaDBFileTyp::dfTovan;
    // The kinds 'B' and 'T' share the component table; only 'A' looks in another database kind. A
    // kind outside the list leaves owner null, and the owner's number is then set to null below.
    switch (kz) {
    case 'A':
        owner = &kTTbAbzugClass;
        kind = TAvaDBFileTyp::dfLvEx;
        break;
    case 'B':
    case 'T': owner = &kTTbBauteilClass; break;
    case 'V': owner = &kTTbVariableClass; break;
    default: break;
    }
    std::int32_t id = GetAt<std::int32_t>(r, idAt);
    // The object from Create is a temporary that lives until the end of the statement, so the raw
    // pointer is valid during the call.
    id = owner ? DataCheck->CheckForeignKey("IdBezug", id, DK_L_NULL, CoAvaDBType::Create(kind).get(), owner)
               : DK_L_NULL;
    PutAt<std::int32_t>(r, idAt, id);
    DataCheck->IsNullKey("IdBezug", id, DK_L_NULL);
    constexpr std::size_t tmAt = offsetof(TAnsatzRecord, IdTeilmenge);
    PutAt<std::int32_t>(r, tmAt,
                        DataCheck->CheckForeignKey("IdTeilmenge", GetAt<std::int32_t>(r, tmAt), DK_L_NULL,
                                                   CoAvaDBType::Create(TAvaDBFileTyp::dfTovan).get(),
                                                   &kTTbTeilmengeClass));
}

// --- unit routines --------------------------------------------------------------------------

bool DeleteAllAnsatz(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbAnsatz>(TGlobalDbSlot::GlobalDbAnsatz, kAnsatzTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatAnsatz(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbAnsatz>(TGlobalDbSlot::GlobalDbAnsatzKat, kAnsatzTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
