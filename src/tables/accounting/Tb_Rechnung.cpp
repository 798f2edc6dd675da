/*
 * Keeps an invoice's derived figures in step with its VAT rate, upgrades old stored records and
 * removes an invoice together with what hangs on it. Updates and legacy steps share VatFactor and
 * NetOf, so both arrive at the same amounts. The legacy steps work on raw bytes in the table's own
 * buffer and must run in ascending order of version, since a later one builds on the length the
 * earlier one left. A delete treats the dependants first and the record last.
 */
#include "accounting/Tb_Rechnung.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QUtils_Process.h"
#include "QVars.h"
#include "accounting/Tb_Vertrag.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Lv.h"
#include "c_AvaDBType.h"
#include "components/tb_RebAnsatz.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "projects/tb_QProjekt.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbRechnungClass{"TTbRechnung", CreateTableOf<TTbRechnung>, TTbRechnung::InitRecordOf};

namespace {

constexpr TDeleteAllTable kRechnungTable{&kTTbRechnungClass, kTbRechnungLetter, kLvExDbRecLen, TTbRechnung::kRecLen};

// The legacy record (5-byte header): a field sits this many bytes before its current place.
constexpr std::size_t AmountAt(int aNumber)
{
    // Amounts lie 10 bytes apart: number 7 is at 111 + 60 = 171, number 27 in the second array at
    // 412 + 10 = 422. Legacy() turns these into places of the old record.
    return aNumber <= 25 ? offsetof(TRechnungRecord, Betrag1to25) + 10 * static_cast<std::size_t>(aNumber - 1)
                         : offsetof(TRechnungRecord, Betrag26to32) + 10 * static_cast<std::size_t>(aNumber - 26);
}
// The legacy lengths after the steps below 802, 803 and 805.
constexpr std::int32_t kRechnungLegacy802 = 1061;
constexpr std::int32_t kRechnungLegacy803 = 1213;
// The present 1264 bytes less 43, the difference between the 48-byte header and the old one of 5
// bytes.
constexpr std::int32_t kRechnungLegacy805 = 1221;
// Legacy places the 803 step takes from: the cash discount percent and the 80-character text.
constexpr std::size_t kOldDiscountPcnt = 336;
constexpr std::size_t kOldText80 = 17;
constexpr std::size_t kText80Size = sizeof(ShortString<80>);

constexpr auto kRechnungForeignKeys = MakeForeignKeys<TRechnungRecord>({
    {"IdVertrag", TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
    {"IdLv", TAvaDBFileTyp::dfLV, &kTTbLVClass},
    {"IdProjekt", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass},
});

// f of the VAT rate in percent.
double VatFactor(double aRate) { return aRate / 100.0 + 1.0; }
// aGross without VAT: 0.0 for f = 0 (a rate of -100 %), where the division has no result.
double NetOf(double aGross, double f)
{
    const double net = f != 0.0 ? aGross / f : 0.0;
    // A rate very close to -100 % can overflow the division, and a NaN passes straight through it;
    // both end as 0.0.
    return std::isfinite(net) ? net : 0.0;
}

std::int32_t LegacyLength(TStdTbCore& aTable)
{
    // The length actually read wins. Without one, the length field at the start of the record
    // counts, capped by the table's variable length: a field of 5000 with a variable length of
    // 1061 gives 1061.
    const std::int32_t read = aTable.GetTbPhysRecLen();
    if (read > 0) return read;
    return std::min(GetAt<std::int32_t>(aTable.GetDbRecord(), 0), aTable.GetTbVarRecLen());
}

std::uint8_t* GrowLegacy(TStdTbCore& aTable, std::int32_t aStored, std::int32_t aLength)
{
    // The length is raised before GrowLegacyRecord writes up to aLength. Callers go on with the
    // returned pointer, which is fetched after the last length change.
    if (aTable.GetTbVarRecLen() < aLength) aTable.SetTbVarRecLen(aLength);
    GrowLegacyRecord(aTable.GetDbRecord(), aStored, aLength);
    aTable.SetTbVarRecLen(aLength);
    return aTable.GetDbRecord();
}

// The amount at legacy place aTo := the one at aFrom with its value set by aValue.
template <class F>
void DeriveLegacyAmount(std::uint8_t* r, std::size_t aFrom, std::size_t aTo, F aValue)
{
    // The whole amount is copied, so the target also takes over the source's currency, whereas
    // DeriveNetAndGross leaves the target's currency alone. memcpy copes with the unaligned
    // places.
    t_WaeBetrag amount;
    std::memcpy(&amount, r + aFrom, sizeof amount);
    amount.Betrag = aValue(amount.Betrag.get());
    std::memcpy(r + aTo, &amount, sizeof amount);
}

}  // namespace

t_WaeBetrag* RechnungBetrag(TRechnungRecord& r, int aNumber)
{
    if (aNumber >= 1 && aNumber <= 25) return &r.Betrag1to25[static_cast<std::size_t>(aNumber - 1)];
    if (aNumber >= 26 && aNumber <= 32) return &r.Betrag26to32[static_cast<std::size_t>(aNumber - 26)];
    switch (aNumber) {
    case 33: return &r.Betrag33;
    case 34: return &r.Betrag34;
    case 35: return &r.Betrag35;
    case 36: return &r.Betrag36;
    default: return nullptr;
    }
}

// --- records --------------------------------------------------------------------------------

void TTbRechnung::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    TLayoutTable::InitRecordOf(aDaten, aSize);
    constexpr std::size_t at = offsetof(TRechnungRecord, RechModul);
    if (aDaten && aSize > static_cast<std::int32_t>(at))
        static_cast<std::uint8_t*>(aDaten)[at] = CurrentModul == t_Modul::Sarvo ? kRechModulSarvo : kRechModulTorvik;
}

void TTbRechnung::DeriveNetAndGross(TRechnungRecord& r)
{
    // A rate of 19 gives f = 1.19: a Betrag7 of 119 makes Betrag34 100, and a Betrag27 of 100
    // makes Betrag36 119. The amount pointers need no check, as 7, 8 and 27 are valid numbers.
    const double f = VatFactor(r.MwStSatz.get());
    r.Betrag34.Betrag = NetOf(RechnungBetrag(r, 7)->Betrag.get(), f);
    r.Betrag35.Betrag = NetOf(RechnungBetrag(r, 8)->Betrag.get(), f);
    r.Betrag36.Betrag = RechnungBetrag(r, 27)->Betrag.get() * f;
}

bool TTbRechnung::ValidateRecordBeforeUpdate(void* aDaten)
{
    // A shorter record goes to the base unchanged, because copying a full TRechnungRecord would
    // read past its end.
    if (aDaten && TbRecLen() >= kRecLen) {
        TRechnungRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        ComPtr<IStdDB> db = Db();
        FillAmountCurrencies(RecordFields<TRechnungRecord>(), reinterpret_cast<std::uint8_t*>(&r), sizeof r,
                             GetIdWaehrungForPath(db ? db->GetDbPath() : std::string()), false);
        DeriveNetAndGross(r);
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// --- delete ---------------------------------------------------------------------------------

bool TTbRechnung::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return false;
    // Both key tests come before the cascade, so a rejected key leaves the dependants untouched
    // too.
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // What belongs to the invoice, selected by its Id.
    if (IsOwnerIdKey(aIndex, aFilterKey, kRechnungKeys.LenIndex('1'))) {
        const string255& key = aFilterKey;
        // Deductions are keyed by kind and then Id, texts by Id and then kind. Each step has its
        // own RunCascadeStep, so one that raises does not keep the next from running.
        RunCascadeStep([&] { DeleteAllAbzug('2', KindThenKey(kRechnungKind, key)); });
        RunCascadeStep([&] { DeleteAllTexte('1', KeyWith(key, kRechnungKind)); });
        RunCascadeStep([&] { ClearAufmassHeaderRechnung(key); });
        // The kind 'R' marks the reference as an invoice's; TTbVertrag::DeleteRec passes 'V' for a
        // contract's.
        RunCascadeStep([&] { ClearAufmassBezug(key, kRechnungKind); });
        RunCascadeStep([&] { ClearRebAnsatzRechnung(key); });
    }
    // The invoice: this alone decides the result.
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// --- conversion -----------------------------------------------------------------------------

bool TTbRechnung::Convert(std::int32_t aVersion)
{
    // Tested before the comparison with the database's version: this call only assigns currencies,
    // on the current layout, and must not grow the record.
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<TRechnungRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (!GetDbRecord()) return true;
    {
        const ComPtr<IStdDB> db = Db();
        if (db && aVersion >= db->GetDBVersion()) return true;
    }
    // Follows the length through the steps: a record of version 801 with 1000 bytes grows to 1061,
    // 1213 and 1221 in turn, while one of version 803 with 1213 bytes takes only the last step.
    std::int32_t stored = LegacyLength(*this);
    if (aVersion < kRechnungOldestVersion) RefuseRecordVersion(aVersion, stored);
    constexpr std::size_t vat = Legacy(offsetof(TRechnungRecord, MwStSatz));
    if (aVersion < 802 && stored < kRechnungLegacy802) {
        GrowLegacy(*this, stored, kRechnungLegacy802);
        stored = kRechnungLegacy802;
    }
    if (aVersion < 803 && stored < kRechnungLegacy803) {
        std::uint8_t* r = GrowLegacy(*this, stored, kRechnungLegacy803);
        const double f = VatFactor(GetAt<double>(r, vat));
        DeriveLegacyAmount(r, Legacy(AmountAt(7)), Legacy(offsetof(TRechnungRecord, Betrag34)),
                           [f](double v) { return NetOf(v, f); });
        DeriveLegacyAmount(r, Legacy(AmountAt(8)), Legacy(offsetof(TRechnungRecord, Betrag35)),
                           [f](double v) { return NetOf(v, f); });
        // The one cash discount percent becomes the first of three, all counted in calendar days.
        TCashDiscountArray discounts{};
        discounts[0].DiscountPcnt = GetAt<double>(r, kOldDiscountPcnt);
        for (TCashDiscount& d : discounts) d.CashDiscDays.TypeOfDays = TCashDiscDaysTypeOfDays::cddtCalendarDays;
        std::memcpy(r + Legacy(offsetof(TRechnungRecord, Skonto)), &discounts, sizeof discounts);
        // The text is copied, not cleared: its old bytes overlap the VAT rate and the first amounts.
        std::uint8_t* text = r + Legacy(offsetof(TRechnungRecord, Text4));
        std::memmove(text, r + kOldText80, kText80Size);
        // The first byte is the text's length; it comes from stored data and is capped at the 80
        // characters that fit.
        text[0] = std::min<std::uint8_t>(text[0], kText80Size - 1);
        const std::size_t tail = Legacy(offsetof(TRechnungRecord, Text4)) + kText80Size;
        // Text4 ends at legacy place 1206, so 7 bytes are zeroed here; Betrag36 starts at that
        // place in the 805 step.
        std::memset(r + tail, 0, kRechnungLegacy803 - tail);
        stored = kRechnungLegacy803;
    }
    if (aVersion < 805 && stored < kRechnungLegacy805) {
        std::uint8_t* r = GrowLegacy(*this, stored, kRechnungLegacy805);
        // Read again because this step also runs alone, for records of version 803 or 804.
        const double f = VatFactor(GetAt<double>(r, vat));
        DeriveLegacyAmount(r, Legacy(AmountAt(27)), Legacy(offsetof(TRechnungRecord, Betrag36)),
                           [f](double v) { return v * f; });
    }
    return true;
}

// --- integrity ------------------------------------------------------------------------------

void TTbRechnung::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TRechnungRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TRechnungRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kRechnungForeignKeys);
    r.Rechnungstyp = DataCheck->CheckCode("Rechnungstyp", r.Rechnungstyp, ' ',
                                          "R=RECHNUNG,T=TEILRECHNUNG,U=TEILSCHLUSSRECHNUNG,A=AKONTOFORDERUNG,"
                                          "S=SCHLUSSRECHNUNG,Z=ZAHLUNGSAUFFORDERUNG,E=ABSCHLUSSZAHLUNG,"
                                          "G=GEWAEHRFREIGABE",
                                          "");
    r.Zahlungstyp = DataCheck->CheckCode("Zahlungstyp", r.Zahlungstyp, ' ', "", "");
    r.RechModul = DataCheck->CheckCode("RechModul", r.RechModul, ' ', "A=RM_TORVIK, B=RM_SARVO", "");
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade routine ------------------------------------------------------------------------

bool DeleteAllRechnung(char aIndex, const string255& aFilterKey)
{
    // The loop deletes through TTbRechnung::DeleteRec, so the dependants of each selected invoice
    // are treated as in a single delete.
    return TDeleteAllLoop<TTbRechnung>(TGlobalDbSlot::GlobalDbLvEx, kRechnungTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
