/*
 * Builds and numbers the keys of material records, keeps dependent identifier records in step with
 * deletes, and upgrades older record forms. GetNewKey searches an index for its last key, counts
 * on from there and sets the result in the record; KeyString supplies the key of the record's own
 * values where there is nothing to count. ControlTable removes records of an unknown kind through
 * DeleteRec, so their identifiers are handled as in a single delete. Convert runs its length steps
 * in order, each expecting the form the one before it leaves.
 */
#include "masterdata/Tb_MatR.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "QUtils_Modul.h"
#include "catalogue/KatLegacySteps.h"
#include "catalogue/tb_Beschr.h"
#include "core/DbWriteLock.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "masterdata/Tb_KaGrR.h"
#include "masterdata/tb_MatIdent.h"

namespace kw {

const TStdTBClassInfo kTTbMatRClass{"TTbMatR", CreateTableOf<TTbMatR>, TTbMatR::InitRecordOf};

namespace {

// Numbers are written into keys and read back out of them with this one width; a different width
// on either side would shift every part that follows.
constexpr std::uint16_t kMatRNumberWidth = 11;

constexpr auto kMatRForeignKeys = MakeForeignKeys<TMatRRecord>({
    {"IDLIEF", TAvaDBFileTyp::dfKat, &kTTbBeschrClass},
    {"IDKAGR", TAvaDBFileTyp::dfKR, &kTTbKaGrRClass},
});

string255 NumberKey(std::int32_t aValue) { return string255::From(IntToKey(kMatRNumberWidth, aValue)); }

bool IsNullKind(char aKind) { return aKind == DK_FILL_CHAR || aKind == '\0'; }

// Legacy positions (5-byte header) of the steps: the price's currency in the form before the
// long texts, and the two texts with what follows them.
constexpr std::size_t kLongTextGrowth = 2 * (sizeof(string50) - sizeof(string15));
// The price lies behind both texts, so before they were lengthened its currency stood lower by the
// growth of the two together.
constexpr std::size_t kCurrencyAt = Legacy(offsetof(TMatRRecord, Preis)) + 8 - kLongTextGrowth;
constexpr std::size_t kText1At = Legacy(offsetof(TMatRRecord, Text1));
constexpr std::size_t kText2At = Legacy(offsetof(TMatRRecord, Text2));
constexpr std::size_t kLangtextAt = Legacy(offsetof(TMatRRecord, Langtext));
static_assert(Legacy(sizeof(TMatRRecord)) == kMatRLegacyLength &&
              kMatRLegacyLength - kLongTextGrowth == kMatRLegacyBefore736 &&
              kMatRLegacyBefore736 - 2 == kMatRLegacyBefore729);

}  // namespace

string255 TTbMatR::KeyString(char aIndex)
{
    // Only index '2' is built here, with or without the from-record flag: the kind, the formatted
    // Bezeichnung, then the supplier number. A record too short to hold these fields is left to
    // the base class.
    if ((aIndex & ~kKeyFromRecordFlag) != '2' || !GetDbRecord() || RecordBytes() < sizeof(TMatRRecord))
        return TLayoutTable::KeyString(aIndex);
    const TMatRRecord r = Record();
    std::string key(1, r.KzMatArt);
    key += ModulFormatKeyText(40, string255::FromBytes(r.Bezeichnung.bytes()), 0).bytes();
    key += NumberKey(r.IDLIEF.get()).bytes();
    return string255::FromBytes(key);
}

string255 TTbMatR::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    const ComPtr<IStdDB> db = Db();
    if (!db || !GetDbRecord() || RecordBytes() < sizeof(TMatRRecord)) return {};
    db->CacheClear();
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    const bool fromRecord = (aIndex & kKeyFromRecordFlag) != 0;
    // The record's own key as it stands: trimmed, a leading fill byte would shift its parts.
    const auto ownKey = [&](char aOwnIndex) {
        SetKeyFields(aDaten, kKeyFromRecordFlag, {});
        return KeyString(aOwnIndex);
    };
    // A search that failed for another reason than an empty range gives no key.
    const auto failed = [&] {
        const std::int32_t code = db->GetError();
        return code != 0 && code != DKE_NoRecordFound;
    };

    // For an index other than '1', '2' and '3' the given key stays the new key.
    string255 newKey = aKey;
    if (index == '1') {
        const string255 last = GetLastKey(nullptr, '1', '1', aKey, false);
        if (!last.empty()) {
            const std::int32_t number = KeyToInt(last, kMatRNumberWidth, kMatRKeyNumberAt);
            // A last number of 41 gives 42, behind the same kind and supplier. A null number
            // restarts at 1, and a count that would reach the null value itself gives no key,
            // since it would read as unset.
            const std::int32_t next = number == DK_L_NULL ? 1 : number + 1;
            if (next == DK_L_NULL) return {};
            newKey = KeyWith(string255::FromBytes(last.bytes().substr(0, kMatRKeyNumberAt - 1)),
                             NumberKey(next).bytes());
        } else {
            // Without this test a failed search would look like an empty range, and numbering
            // would begin afresh although records may exist.
            if (failed()) return {};
            const string255 source = fromRecord ? ownKey('1') : aKey;
            const char kind = KeyCharAt(source, 1);
            const std::int32_t supplier = KeyToInt(source, kMatRNumberWidth, kMatRKeySupplierAt);
            const std::int32_t number = KeyToInt(source, kMatRNumberWidth, kMatRKeyNumberAt);
            std::string key(1, IsNullKind(kind) ? kMatRDefaultKind : kind);
            key += NumberKey(supplier == DK_L_NULL ? 1 : supplier).bytes();
            key += NumberKey(number == DK_L_NULL ? 1 : number).bytes();
            newKey = string255::FromBytes(key);
        }
    } else if (index == '2') {
        newKey = ownKey('2');
    } else if (index == '3') {
        string255 last = GetLastKey(nullptr, '3', '3', aKey, false);
        // The unset group (DK_L_NULL - 1, every new record's) and the null group number nothing.
        while (!last.empty() && KeyToInt(last, kMatRNumberWidth, 1) >= DK_L_NULL - 1)
            last = GetPreviousKey(nullptr, '3', '3', aKey, false);
        if (!last.empty()) {
            // The new key is the group number alone: a last group of 17 gives 18, and whatever
            // followed the number in the found key is dropped.
            newKey = NumberKey(KeyToInt(last, kMatRNumberWidth, 1) + 1);
        } else {
            if (failed()) return {};
            const string255 source = fromRecord ? ownKey('3') : aKey;
            // With no group to count from, the group of the source key is taken over as it is, and
            // a null one becomes 0, so the first group need not be 1.
            newKey = KeyToInt(source, kMatRNumberWidth, 1) == DK_L_NULL
                         ? NumberKey(0)
                         : string255::FromBytes(source.bytes().substr(0, kMatRNumberWidth));
        }
    }
    SetKeyFields(aDaten, index, newKey);
    if (fromRecord && aDaten) DataMove(GetDbRecord(), aDaten, true, aIndex);
    return newKey;
}

bool TTbMatR::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen)
        FillAmountCurrencies(RecordFields<TMatRRecord>(), static_cast<std::uint8_t*>(aDaten), sizeof(TMatRRecord),
                             FolderCurrency(*this), false);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbMatR::OtherMaterialHasNumber(const string255& aKey, std::int32_t aNumber)
{
    // The key is cut to the length of index '1' so that a longer one still matches its own record,
    // which is not deleted yet and must not count as another material.
    const std::string_view own = aKey.bytes().substr(0, kMatRKeys.LenIndex('1'));
    const string255 all{};
    // The number stands behind kind and supplier in the key, so no leading part can narrow the
    // search and the whole index is walked until the first match.
    for (string255 key = GetFirstKey(nullptr, '1', '1', all, false); !key.empty();
         key = GetNextKey(nullptr, '1', '1', all, false))
        if (KeyToInt(key, kMatRNumberWidth, kMatRKeyNumberAt) == aNumber && key.bytes() != own) return true;
    return false;
}

bool TTbMatR::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    if (aIndex == '1') {
        // Numbers count per kind and supplier: the identifier records of a number belong to every
        // material that has it, so they go with the last of them.
        const std::int32_t number = KeyToInt(aFilterKey, kMatRNumberWidth, kMatRKeyNumberAt);
        // If suppliers 5 and 7 both have a material numbered 12, deleting the first leaves the
        // identifiers of 12 alone and deleting the second removes them. The test comes before the
        // base delete because the number is taken from the key.
        if (number != DK_L_NULL && !OtherMaterialHasNumber(aFilterKey, number))
            DeleteAllMatIdent('1', NumberKey(number));
    }
    // The lock lives until the function returns, so the base delete runs entirely under it.
    const TDbWriteLock lock(Db());
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbMatR::ControlTable()
{
    std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(TbRecLen(), kRecLen)));
    const auto kept = [&] {
        const char kind = static_cast<char>(record[offsetof(TMatRRecord, KzMatArt)]);
        // The null character is tested on its own because strchr also finds the terminator of the
        // list and would accept it as a valid kind.
        return kind != '\0' && std::strchr(kMatRKinds, kind) != nullptr;
    };
    std::set<std::string> passed;
    const string255 all{};
    for (;;) {
        // After each delete the walk starts again from the end instead of stepping on from a key
        // that is gone. Records that stayed are in passed and are skipped, otherwise the same key
        // would be found again and again.
        string255 key = GetLastKey(record.data(), '1', '3', all, true);
        while (!key.empty() && (kept() || passed.count(std::string(key.bytes())) != 0))
            key = GetPreviousKey(record.data(), '1', '3', all, true);
        if (key.empty()) return;
        DeleteRec('1', key);
        // A delete that failed, or reported success and left the record, is not tried again.
        if (GetRec(record.data(), '1', key) == 0) passed.insert(std::string(key.bytes()));
    }
}

// Positions below are those of the legacy record (5-byte header).
bool TTbMatR::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion) {
        const ComPtr<IStdDB> db = Db();
        if (GetDbRecord()) AssignAmountCurrencies(RecordFields<TMatRRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (aVersion >= kStdTbOneStepVersion || KatRecordIsCurrent(*this, aVersion)) return true;
    std::int32_t stored = KatLegacyLength(*this);
    if (aVersion < kMatRCurrencyVersion) {
        if (stored != kMatRLegacyBefore729) RefuseRecordVersion(aVersion, stored);
        std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kMatRLegacyBefore729, kMatRLegacyBefore736);
        // Everything behind the price's Double moves up two bytes to make room for the currency.
        // The ranges overlap, which memmove allows and memcpy does not.
        std::memmove(r + kCurrencyAt + 2, r + kCurrencyAt, kMatRLegacyBefore729 - kCurrencyAt);
        PutAt<std::int16_t>(r, kCurrencyAt, -1);
    }
    if (aVersion < kMatRLongTextVersion) {
        if (stored != kMatRLegacyBefore736) RefuseRecordVersion(aVersion, stored);
        std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kMatRLegacyBefore736, kMatRLegacyLength);
        // Text1 stays where it was; Text2 and everything behind it move up.
        constexpr std::size_t oldText2 = kText1At + sizeof(string15);
        constexpr std::size_t oldRest = oldText2 + sizeof(string15);
        // The rest has to move first: the new place of Text2 reaches into bytes where the rest
        // still stands in the old form.
        std::memmove(r + kLangtextAt, r + oldRest, kMatRLegacyBefore736 - oldRest);
        std::memmove(r + kText2At, r + oldText2, sizeof(string15));
        std::memset(r + kText2At + sizeof(string15), 0, sizeof(string50) - sizeof(string15));
        // This range includes the old place of Text2, so it may be cleared only after Text2 has
        // moved. Without the clearing, old bytes would remain behind the shorter texts.
        std::memset(r + kText1At + sizeof(string15), 0, sizeof(string50) - sizeof(string15));
    }
    // Records that needed no step are measured here too, so a wrong length is refused whatever the
    // version below the one-step limit.
    if (stored != kMatRLegacyLength) RefuseRecordVersion(aVersion, stored);
    return true;
}

void TTbMatR::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TMatRRecord r;
    TMatRRecord pred;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r) || !ReadCheckedRecord(AAvaRecordPred, pred)) return;
    DataCheck->SetRecordId(r.Id);
    DataCheck->CheckId("Id", r.Id, pred.Id);
    // The supplier is looked up in the catalogue database and the cost group in the
    // calculation-representative one, as the table of foreign keys above lists them.
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kMatRForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
