/*
 * Keeps a contract's warranty unit, currency and gross basis filled in as records pass between
 * table and database, upgrades old stored records and deletes a contract with its dependants. The
 * warranty rule runs after a read and again before an update, so a record stored without it is
 * corrected in the buffer first and in the database with its next write. A delete by Id sends the
 * invoices through their own cascade, then removes texts, deductions and address roles, and takes
 * the contract last, whatever became of the earlier steps.
 */
#include "accounting/Tb_Vertrag.h"

#include <algorithm>
#include <cstring>

#include "QUtils_Process.h"
#include "accounting/Tb_Rechnung.h"
#include "addresses/tb_BriselBez.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Lv.h"
#include "c_AvaDBType.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "masterdata/tb_formular.h"
#include "projects/tb_QProjekt.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbVertragClass{"TTbVertrag", CreateTableOf<TTbVertrag>, TTbVertrag::InitRecordOf};

namespace {

constexpr TDeleteAllTable kVertragTable{&kTTbVertragClass, kTbVertragLetter, kLvExDbRecLen, TTbVertrag::kRecLen};

// The legacy record (5-byte header): a field sits this many bytes before its current place.
// The legacy lengths after the steps below 802 and 803, and the longest record the 802 step takes.
constexpr std::int32_t kVertragLegacy802 = 525;
// One byte less than the target: a record that already has 525 bytes or more skips the 802 step
// and keeps its content from 471 on.
constexpr std::int32_t kVertragLegacy802Max = 524;
constexpr std::int32_t kVertragLegacy803 = 573;
// Bytes the 802 step clears, and the legacy places of the one cash discount before 803.
constexpr std::size_t kVertragCleared802 = 471;
constexpr std::size_t kOldDiscountPcnt = 175;
// The percent is an 8-byte double at 175 to 182, so the days follow directly, as a 16-bit number.
constexpr std::size_t kOldDiscountDays = 183;

constexpr std::size_t kWarrUnitAt = offsetof(TVertragRecord, WarrUnit);
constexpr std::size_t kBasisForBruttoAt = offsetof(TVertragRecord, BasisForBrutto);
constexpr std::size_t kSkontoAt = offsetof(TVertragRecord, Skonto);

// IdHauptauftrag refers to another record of this same table. The list holds only addresses of the
// class records, so none of them has to be initialised before it.
constexpr auto kVertragForeignKeys = MakeForeignKeys<TVertragRecord>({
    {"IdProjekt", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass},
    {"IdLv", TAvaDBFileTyp::dfLV, &kTTbLVClass},
    {"IdFormularsatz", TAvaDBFileTyp::dfRv, &kTTbFormularClass},
    {"IdHauptauftrag", TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
});

// The stored length of the legacy record in the table's buffer.
std::int32_t LegacyLength(TStdTbCore& aTable)
{
    const std::int32_t read = aTable.GetTbPhysRecLen();
    if (read > 0) return read;
    return std::min(GetAt<std::int32_t>(aTable.GetDbRecord(), 0), aTable.GetTbVarRecLen());
}

// The legacy record grows (or is cut) to aLength: added bytes zero, length field and TbVarRecLen set.
std::uint8_t* ResizeLegacy(TStdTbCore& aTable, std::int32_t aStored, std::int32_t aLength)
{
    // Raised first so that the length covers what GrowLegacyRecord writes. The final length is set
    // afterwards, which also shortens a record longer than aLength.
    if (aTable.GetTbVarRecLen() < aLength) aTable.SetTbVarRecLen(aLength);
    std::uint8_t* r = aTable.GetDbRecord();
    GrowLegacyRecord(r, aStored, aLength);
    aTable.SetTbVarRecLen(aLength);
    return aTable.GetDbRecord();
}

// The text is cut to the 6 bytes a ShortString<6> holds.
void PutWarrUnit(ShortString<6>& aUnit, const char* aText) { aUnit.AssignBytes(std::string_view(aText).substr(0, 6)); }

}  // namespace

// --- records --------------------------------------------------------------------------------

void TTbVertrag::ApplyWarrantyRule(TVertragRecord& r)
{
    // The unit is compared byte for byte, so another spelling or case does not count as years.
    // Only the unit changes, never the number: a duration of 24 without a unit becomes 24 with
    // kWarrUnitMonths. A duration of 0 with an empty unit stays as it is.
    const bool years = r.WarrUnit.bytes() == std::string_view(kWarrUnitYears);
    if ((r.WarrDur.get() > kWarrMaxYears && years) || (r.WarrDur.get() != 0 && r.WarrUnit.empty()))
        PutWarrUnit(r.WarrUnit, kWarrUnitMonths);
}

void TTbVertrag::DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex)
{
    TLayoutTable::DataMove(aDbRecord, aTbRecord, bToTable, aIndex);
    // The blank is put in only for a copy from the table into a separate database buffer with the
    // kStdTbFromRecord flag in aIndex. When both pointers name the same buffer nothing was copied,
    // and the table's own record must not change.
    const bool copiedToDb = !bToTable && aDbRecord && aTbRecord && aDbRecord != aTbRecord &&
                            (static_cast<std::uint8_t>(aIndex) & static_cast<std::uint8_t>(kStdTbFromRecord)) != 0;
    // A table record that ends at or before BasisForBrutto has no such byte to fill.
    if (!copiedToDb || TbRecLen() <= static_cast<std::int32_t>(kBasisForBruttoAt)) return;
    auto* db = static_cast<std::uint8_t*>(aDbRecord);
    if (db[kBasisForBruttoAt] == 0) db[kBasisForBruttoAt] = ' ';
}

bool TTbVertrag::ValidateRecordAfterRead(const void*)
{
    // The record read is the table's own buffer.
    if (GetDbRecord() && RecordBytes() >= sizeof(TVertragRecord)) {
        // The rule works on a copy that is then set back. The result is true in every case, so a
        // record is never rejected on reading.
        TVertragRecord r = Record();
        ApplyWarrantyRule(r);
        SetRecord(r);
    }
    return true;
}

bool TTbVertrag::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen) {
        TVertragRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        ComPtr<IStdDB> db = Db();
        const std::int16_t currency = GetIdWaehrungForPath(db ? db->GetDbPath() : std::string());
        // Only the marker -1 is replaced; a currency already chosen stays. The amounts are filled
        // from the same looked-up value, so the folder is asked once.
        if (r.IdWaehrung.get() == -1) r.IdWaehrung = currency;
        FillAmountCurrencies(RecordFields<TVertragRecord>(), reinterpret_cast<std::uint8_t*>(&r), sizeof r, currency,
                             false);
        ApplyWarrantyRule(r);
        // After the rule an empty unit can only belong to a duration of 0; it gets kWarrUnitMonths
        // too, so no full-length record is written without a unit.
        if (r.WarrUnit.empty()) PutWarrUnit(r.WarrUnit, kWarrUnitMonths);
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// --- delete ---------------------------------------------------------------------------------

bool TTbVertrag::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return false;
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // What belongs to the contract, selected by its Id.
    if (IsOwnerIdKey(aIndex, aFilterKey, kVertragKeys.LenIndex('1'))) {
        const string255& key = aFilterKey;
        RunCascadeStep([&] { ClearAufmassBezug(key, 'V'); });
        // Index '2' of the invoices starts with the 11-character contract Id, followed by the
        // number in the contract. The Id alone is thus a prefix that selects all invoices of this
        // contract.
        RunCascadeStep([&] { DeleteAllRechnung('2', key); });
        RunCascadeStep([&] { DeleteAllTexte('1', KeyWith(key, kVertragTextKind)); });
        RunCascadeStep([&] { DeleteAllTextHeader('2', KeyWith(key, kVertragTextKind)); });
        RunCascadeStep([&] { DeleteAllAbzug('2', KindThenKey(kVertragAbzugKind, key)); });
        // Its address roles as client, then as contractor, in the active project. Only here: a
        // contract named by another index stays, and so do its roles.
        RunCascadeStep([&] { DeleteAllBriselBez('1', BriselBezObjectKey('A', key)); });
        RunCascadeStep([&] { DeleteAllBriselBez('1', BriselBezObjectKey('V', key)); });
    }
    // The contract: this alone decides the result.
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// --- conversion -----------------------------------------------------------------------------

bool TTbVertrag::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<TVertragRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (!GetDbRecord()) return true;
    {
        const ComPtr<IStdDB> db = Db();
        if (db && aVersion >= db->GetDBVersion()) return true;
    }
    std::int32_t stored = LegacyLength(*this);
    if (aVersion < kVertragOldestVersion) RefuseRecordVersion(aVersion, stored);
    if (aVersion < 802 && stored <= kVertragLegacy802Max) {
        std::uint8_t* r = ResizeLegacy(*this, stored, kVertragLegacy802);
        // Growing zeroes only the added bytes, so the stored ones from 471 on are cleared here: a
        // 500-byte record loses its last 29 bytes and ends in 54 zero bytes.
        std::memset(r + kVertragCleared802, 0, kVertragLegacy802 - kVertragCleared802);
        stored = kVertragLegacy802;
    }
    if (aVersion < 803) {
        // Unlike the invoice's 803 step, this one does not look at the stored length: every record
        // below 803 is brought to exactly 573 bytes, a longer one by cutting.
        std::uint8_t* r = ResizeLegacy(*this, stored, kVertragLegacy803);
        // The one cash discount (percent and days) becomes the first of three, all counted in
        // calendar days; the rest of the record is cleared.
        TCashDiscountArray discounts{};
        discounts[0].DiscountPcnt = GetAt<double>(r, kOldDiscountPcnt);
        discounts[0].CashDiscDays.Days = static_cast<std::int32_t>(GetAt<std::int16_t>(r, kOldDiscountDays));
        for (TCashDiscount& d : discounts) d.CashDiscDays.TypeOfDays = TCashDiscDaysTypeOfDays::cddtCalendarDays;
        std::memcpy(r + Legacy(kSkontoAt), &discounts, sizeof discounts);
        const std::size_t tail = Legacy(kSkontoAt) + sizeof discounts;
        std::memset(r + tail, 0, kVertragLegacy803 - tail);
        // A zero length byte means an empty unit. It is filled whatever the duration is, as
        // ValidateRecordBeforeUpdate does for current records.
        if (r[Legacy(kWarrUnitAt)] == 0) {
            ShortString<6> unit{};
            PutWarrUnit(unit, kWarrUnitMonths);
            std::memcpy(r + Legacy(kWarrUnitAt), &unit, sizeof unit);
        }
    }
    return true;
}

// --- integrity ------------------------------------------------------------------------------

void TTbVertrag::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TVertragRecord r;
    // When this answers false, the check ends and nothing is written back.
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TVertragRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kVertragForeignKeys);
    r.Auftragsart = DataCheck->CheckCode("Auftragsart", r.Auftragsart, ' ', "H=Hauptauftrag,N=Nachauftrag", "Auftrag");
    r.RechLegung =
        DataCheck->CheckCode("RechLegung", r.RechLegung, 'S', "R=Rechnung, T=Teilrechnung, S=Schlußrechnung", "");
    r.BasisForBrutto =
        DataCheck->CheckCode("BasisForBrutto", r.BasisForBrutto, ' ', "V=Vergabe,N=Nachlass, P=Pauschal", "");
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade routine ------------------------------------------------------------------------

bool DeleteAllVertrag(char aIndex, const string255& aFilterKey)
{
    // The documents are removed by this extra step of the loop and not by TTbVertrag::DeleteRec,
    // so a caller that deletes a single contract directly does not trigger it.
    return TDeleteAllLoop<TTbVertrag>(TGlobalDbSlot::GlobalDbLvEx, kVertragTable)
        .ExtraStep([](TTbVertrag&, const string255& aKey) { DeleteAllDokument('2', KeyWith(aKey, 'N'), u'W', u'X'); })
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
