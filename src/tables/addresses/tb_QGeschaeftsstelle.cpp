/*
 * Manages the identity of branch records and upgrades their old stored forms. A Guid is given on
 * creation, before a write if it is still empty, and anew by the upgrade, which leaves Guid2
 * empty. The upgrade goes by version and exact stored length, each step starting from the length
 * the step before it left, and raises a process-wide flag on the way.
 */
#include "addresses/tb_QGeschaeftsstelle.h"

#include <atomic>
#include <cstring>

#include "KWdebug.h"
#include "QUtils_Guid.h"
#include "addresses/tb_QFirma.h"
#include "catalogue/KatLegacySteps.h"
#include "core/ForeignKeyChecks.h"
#include "core/RecordBytes.h"
#include "core/RecordEquality.h"

namespace kw {

const TStdTBClassInfo kTTbQGeschaeftsstelleClass{"TTbQGeschaeftsstelle", CreateTableOf<TTbQGeschaeftsstelle>,
                                                 TTbQGeschaeftsstelle::InitRecordOf};

namespace {

// Shared by all table objects; atomic because other threads may read it while one converts.
std::atomic<bool> gUpgraded{false};

constexpr std::size_t kGuidAt = offsetof(TQGeschaeftsstelleRecord, Guid);
// Where the GUID area starts in the legacy record, and what the 806 step rewrites from there.
constexpr std::size_t kLegacyGuidAt = Legacy(kGuidAt);
static_assert(kLegacyGuidAt == kQGeschaeftsstelleLegacy759);
static_assert(Legacy(offsetof(TQGeschaeftsstelleRecord, Text3)) == kQGeschaeftsstelleLegacy758);
// Positions are 43 lower than in the current layout: Text3 moves from 367 to 324, the Guid from
// 408 to 365 and the end from 544 to 501.
static_assert(Legacy(sizeof(TQGeschaeftsstelleRecord)) == kQGeschaeftsstelleLegacyFull);

// An update that changes only a field missing from this list counts as no change, so a new field
// must be added here too. Header and Reserve1 are left out.
constexpr auto kCompared = MakeComparedFields<TQGeschaeftsstelleRecord>(
    {"Id", "SortNr", "Text1", "Text3", "Firma_ID", "Kz", "Text2", "Guid2", "Guid"});

constexpr auto kQGeschaeftsstelleForeignKeys = MakeForeignKeys<TQGeschaeftsstelleRecord>({
    {"Firma_ID", TAvaDBFileTyp::dfQOffice, &kTTbQFirmaClass},
});

}  // namespace

bool GlobalQGeschaeftsstelleUpgraded() { return gUpgraded.load(); }
void ResetGlobalQGeschaeftsstelleUpgraded() { gUpgraded.store(false); }

void TTbQGeschaeftsstelle::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    TLayoutTable::InitRecordOf(aDaten, aSize);
    // The Guid ends at 408 + 16 = 424; a shorter buffer keeps just the base values.
    if (!aDaten || aSize < static_cast<std::int32_t>(kGuidAt + sizeof(LeGuid))) return;
    LeGuid guid{};
    guid.set(TGuidEx::NewGuid());
    std::memcpy(static_cast<std::uint8_t*>(aDaten) + kGuidAt, &guid, sizeof guid);
}

bool TTbQGeschaeftsstelle::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen) {
        TQGeschaeftsstelleRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        // A Guid that is already set stays, so the branch keeps its identity across writes; the
        // record is copied back only when a new one was made.
        if (TGuidEx::IsEmptyGuid(r.Guid.get())) {
            r.Guid.set(TGuidEx::NewGuid());
            std::memcpy(aDaten, &r, sizeof r);
        }
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbQGeschaeftsstelle::IsEqualRecord(const void* A, const void* B)
{
    if (!A || !B || GetTbVarRecLen() < kRecLen) return TStdTbCore::IsEqualRecord(A, B);
    return SameComparedFields(static_cast<const std::uint8_t*>(A), static_cast<const std::uint8_t*>(B), kCompared);
}

bool TTbQGeschaeftsstelle::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= 806 || !GetDbRecord()) return true;
    std::int32_t stored = KatLegacyLength(*this);
    // A record of version 758 enters with 324 bytes, has 365 after this step and 501 after the
    // next. Version 759 starts at the second step with 365 bytes; versions 760 to 805 go straight
    // to the last one and do not set the flag.
    if (aVersion < 759) {
        if (stored != kQGeschaeftsstelleLegacy758) RefuseRecordVersion(aVersion, stored);
        KatGrowLegacy(*this, aVersion, stored, kQGeschaeftsstelleLegacy758, kQGeschaeftsstelleLegacy759);
    }
    if (aVersion < 760) {
        if (stored != kQGeschaeftsstelleLegacy759) RefuseRecordVersion(aVersion, stored);
        KatGrowLegacy(*this, aVersion, stored, kQGeschaeftsstelleLegacy759, kQGeschaeftsstelleLegacyFull);
        gUpgraded.store(true);
    }
    // The GUID area is written anew whatever it held: a new identity, no second one.
    KW_ASSERT(stored <= kQGeschaeftsstelleLegacyFull, "invalid record length");
    std::uint8_t* r =
        KatGrowLegacy(*this, aVersion, stored, kQGeschaeftsstelleLegacy759, kQGeschaeftsstelleLegacyFull);
    // Clears 501 - 365 = 136 bytes: 16 for Guid, 16 for Guid2 and 104 for Reserve1.
    std::memset(r + kLegacyGuidAt, 0, static_cast<std::size_t>(kQGeschaeftsstelleLegacyFull) - kLegacyGuidAt);
    LeGuid guid{};
    guid.set(TGuidEx::NewGuid());
    std::memcpy(r + kLegacyGuidAt, &guid, sizeof guid);
    return true;
}

void TTbQGeschaeftsstelle::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord,
                                            IAvaRecord* AAvaRecordPred)
{
    TQGeschaeftsstelleRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TQGeschaeftsstelleRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kQGeschaeftsstelleForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
