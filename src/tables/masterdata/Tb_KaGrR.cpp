/*
 * Fills in, upgrades and checks cost group records, whose five amounts each carry a currency id
 * behind their Double. Before an update, amounts without a currency take the national one, found
 * through the system configuration. Convert either hands the amounts to the database's currency
 * assignment or rebuilds an older record with -1 as the currency of each amount. The integrity
 * check works on local copies and writes the result back last.
 */
#include "masterdata/Tb_KaGrR.h"

#include <array>
#include <cstring>
#include <vector>

#include "QVars.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "catalogue/KatLegacySteps.h"
#include "masterdata/pf_Waehrung.h"

namespace kw {

const TStdTBClassInfo kTTbKaGrRClass{"TTbKaGrR", CreateTableOf<TTbKaGrR>, TTbKaGrR::InitRecordOf};

namespace {

// The amounts in field order; before kKaGrRCurrencyVersion each was its Double alone.
constexpr std::array<std::size_t, 5> kKaGrRAmounts = {
    offsetof(TKaGrRRecord, Betrag1), offsetof(TKaGrRRecord, Betrag2), offsetof(TKaGrRRecord, Betrag3),
    offsetof(TKaGrRRecord, Betrag4), offsetof(TKaGrRRecord, Betrag5)};
static_assert(Legacy(sizeof(TKaGrRRecord)) == kKaGrRLegacyLength &&
              kKaGrRLegacyLength - 2 * static_cast<std::int32_t>(kKaGrRAmounts.size()) == kKaGrRLegacyBefore729);

// The currency id of the configuration's national currency unit; -1 when there is none.
std::int16_t NationalCurrencyId()
{
    // A gap anywhere on the way to the currency's id ends in -1, the value that also marks an
    // amount without a currency.
    TSystemInfo* info = SystemInfo();
    const TSysConfig* config = info ? info->FSyskonSystem() : nullptr;
    if (!config) return -1;
    TWaehrungRecord currency{};
    if (!FindCurrency(currency, config->LandesWaeEinheit) || currency.IdLand.get() == DK_L_NULL) return -1;
    return static_cast<std::int16_t>(currency.IdLand.get());
}

}  // namespace

bool TTbKaGrR::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen) {
        auto* r = static_cast<std::uint8_t*>(aDaten);
        const auto& fields = RecordFields<TKaGrRRecord>();
        bool missing = false;
        // The currency id sits right behind the 8-byte Double: Betrag1 at 61 has it at 69.
        for (const std::size_t at : kKaGrRAmounts) missing = missing || GetAt<std::int16_t>(r, at + 8) == -1;
        // The list is read only when an amount needs it.
        if (missing) FillAmountCurrencies(fields, r, sizeof(TKaGrRRecord), NationalCurrencyId(), false);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// Positions below are those of the legacy record (5-byte header).
bool TTbKaGrR::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion) {
        const ComPtr<IStdDB> db = Db();
        if (GetDbRecord()) AssignAmountCurrencies(RecordFields<TKaGrRRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (aVersion >= kStdTbOneStepVersion || !GetDbRecord()) return true;
    std::int32_t stored = KatLegacyLength(*this);
    if (aVersion < kKaGrRCurrencyVersion) {
        if (stored != kKaGrRLegacyBefore729) RefuseRecordVersion(aVersion, stored);
        // The target runs ahead of the source: the first -1 lands on bytes 26 and 27, which in the
        // old form hold data not yet moved. So the pieces are read from a copy.
        const std::vector<std::uint8_t> old(GetDbRecord(), GetDbRecord() + stored);
        std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kKaGrRLegacyBefore729, kKaGrRLegacyLength);
        // Behind each amount's Double its currency -1; what followed moves up by two bytes per amount.
        std::size_t from = 0;
        std::size_t to = 0;
        for (const std::size_t amount : kKaGrRAmounts) {
            // Betrag1 starts at legacy position 18, so 26 bytes are copied, -1 goes to 26 and the
            // target continues at 28. After Betrag5 the source stands at 106 and the target at
            // 116, and the last 281 bytes end at 397.
            const std::size_t end = Legacy(amount) + 8;
            const std::size_t n = end - to;
            std::memcpy(r + to, old.data() + from, n);
            from += n;
            to += n;
            PutAt<std::int16_t>(r, to, -1);
            to += 2;
        }
        std::memcpy(r + to, old.data() + from, old.size() - from);
        // The first piece brought the old header along, so the length at its start is set again.
        PutAt<std::int32_t>(r, 0, kKaGrRLegacyLength);
    }
    if (stored != kKaGrRLegacyLength) RefuseRecordVersion(aVersion, stored);
    return true;
}

void TTbKaGrR::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TKaGrRRecord r;
    TKaGrRRecord pred;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r) || !ReadCheckedRecord(AAvaRecordPred, pred)) return;
    DataCheck->SetRecordId(r.Id);
    r.KZKA = DataCheck->CheckCode("KZKA", r.KZKA, '\0', "", "");
    r.Id = DataCheck->CheckId("Id", r.Id, pred.Id);
    r.KZTYP = DataCheck->CheckCode("KZTYP", r.KZTYP, 'D', kKaGrRTypCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
