/*
 * Builds the keys of person records, keeps their identity GUID filled and upgrades their old
 * stored forms. It follows the same pattern as the branch table, whose records a person refers to,
 * but has one growth step before the GUID area instead of two and sets no flag. Writes and
 * comparisons use the full layout only when the table's record length covers it; otherwise the
 * base class decides alone.
 */
#include "addresses/tb_QPerson.h"

#include <cstring>

#include "KWdebug.h"
#include "QUtils_Guid.h"
#include "addresses/tb_QGeschaeftsstelle.h"
#include "catalogue/KatLegacySteps.h"
#include "core/ForeignKeyChecks.h"
#include "core/RecordBytes.h"
#include "core/RecordEquality.h"

namespace kw {

const TStdTBClassInfo kTTbQPersonClass{"TTbQPerson", CreateTableOf<TTbQPerson>, TTbQPerson::InitRecordOf};

namespace {

constexpr std::size_t kLegacyGuidAt = Legacy(offsetof(TQPersonRecord, Guid));
static_assert(kLegacyGuidAt == kQPersonLegacy805);
static_assert(Legacy(offsetof(TQPersonRecord, Text5)) == kQPersonLegacy758);
static_assert(Legacy(sizeof(TQPersonRecord)) == kQPersonLegacyFull);

// Guid and Guid2 count as well, so a change of identity alone is still a difference.
constexpr auto kCompared = MakeComparedFields<TQPersonRecord>({"Id", "SortNr", "Text5", "Text1", "Text2", "Text3",
                                                               "Zahl1", "QGeschaeftsstelle_ID", "Text4", "Guid",
                                                               "Guid2"});

constexpr auto kQPersonForeignKeys = MakeForeignKeys<TQPersonRecord>({
    {"QGeschaeftsstelle_ID", TAvaDBFileTyp::dfQOffice, &kTTbQGeschaeftsstelleClass},
});

}  // namespace

string255 TTbQPerson::KeyString(char aIndex)
{
    // The flag bit is removed only to choose the field; the base class still receives aIndex with
    // it.
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if ((index != '1' && index != '2') || !GetDbRecord() || RecordBytes() < sizeof(TQPersonRecord))
        return TLayoutTable::KeyString(aIndex);
    const TQPersonRecord r = Record();
    // Index '1' gives the person's own Id and index '2' the Id of the branch, so persons of one
    // branch get the same string on '2'.
    return IdDigitsKey(index == '1' ? r.Id.get() : r.QGeschaeftsstelle_ID.get());
}

bool TTbQPerson::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen) {
        TQPersonRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        // Only an empty Guid is replaced, and aDaten is left untouched otherwise.
        if (TGuidEx::IsEmptyGuid(r.Guid.get())) {
            r.Guid.set(TGuidEx::NewGuid());
            std::memcpy(aDaten, &r, sizeof r);
        }
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbQPerson::IsEqualRecord(const void* A, const void* B)
{
    if (!A || !B || GetTbVarRecLen() < kRecLen) return TStdTbCore::IsEqualRecord(A, B);
    return SameComparedFields(static_cast<const std::uint8_t*>(A), static_cast<const std::uint8_t*>(B), kCompared);
}

bool TTbQPerson::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= 806 || !GetDbRecord()) return true;
    std::int32_t stored = KatLegacyLength(*this);
    if (aVersion < 759) {
        // The length must match exactly here, because Text5 is added at the end of what is stored;
        // any other length would put it at the wrong position.
        if (stored != kQPersonLegacy758) RefuseRecordVersion(aVersion, stored);
        KatGrowLegacy(*this, aVersion, stored, kQPersonLegacy758, kQPersonLegacy805);
    }
    KW_ASSERT(stored <= kQPersonLegacy805, "invalid record length");
    // The assertion alone may not stop the run. The growth below aims at the full length, so a
    // record already reaching into the GUID area has to be refused before it.
    if (stored > kQPersonLegacy805) RefuseRecordVersion(aVersion, stored);
    std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kQPersonLegacy805, kQPersonLegacyFull);
    // The GUID area: a new identity, no second one, the reserve cleared.
    std::memset(r + kLegacyGuidAt, 0, static_cast<std::size_t>(kQPersonLegacyFull) - kLegacyGuidAt);
    LeGuid guid{};
    guid.set(TGuidEx::NewGuid());
    std::memcpy(r + kLegacyGuidAt, &guid, sizeof guid);
    return true;
}

void TTbQPerson::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TQPersonRecord r;
    // When this read fails, the reference is not checked and nothing is written back.
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TQPersonRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kQPersonForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
