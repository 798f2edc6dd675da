#include "accounting/tb_Buchung.h"

#include <algorithm>
#include <string_view>

#include "accounting/Tb_Rechnung.h"
#include "accounting/tb_Konto.h"
#include "accounting/tb_RechZahlung.h"
#include "c_AvaDBType.h"
#include "catalogue/KatLegacySteps.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbBuchungClass{"TTbBuchung", CreateTableOf<TTbBuchung>, TTbBuchung::InitRecordOf};

namespace {

// The legacy record (5-byte header): a field sits this many bytes before its current place.
constexpr std::int32_t kBuchungLegacyLength = TTbBuchung::kRecLen - static_cast<std::int32_t>(kLegacyShift);
// The kind the older records stored, and the one it became.
constexpr char kOldBuchArt = 'S';
constexpr char kNewBuchArt = 'E';
// The digits of an Id in the keys; '2' and '3' put the Id after another number.
constexpr std::size_t kIdDigits = 11;

constexpr auto kBuchungPaymentAndAccount = MakeForeignKeys<TBuchungRecord>({
    {"IdZahlung", TAvaDBFileTyp::dfRv, &kTTbRechZahlungClass},
    {"IdKonto", TAvaDBFileTyp::dfRv, &kTTbKontoClass},
});

}  // namespace

bool TTbBuchung::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten && TbRecLen() >= kRecLen)
        FillAmountCurrencies(RecordFields<TBuchungRecord>(), static_cast<std::uint8_t*>(aDaten),
                             sizeof(TBuchungRecord), FolderCurrency(*this), false);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbBuchung::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // The base delete goes by the Id the key decodes to, wherever it sits in the key.
    const char index = static_cast<char>(aIndex & ~kStdTbFromRecord);
    const std::size_t at = index == '1' ? 0 : kIdDigits;
    const std::string_view key = aFilterKey.bytes();
    if ((index == '1' || index == '2' || index == '3') && key.size() >= at + kIdDigits &&
        key[at] != static_cast<char>(DK_FILL_CHAR)) {
        const std::int32_t id = KeyToInt(aFilterKey, kIdDigits, static_cast<std::uint16_t>(at + 1));
        if (id != DK_L_NULL) DeleteAllTexte('1', KeyWith(IdKey(id), kBuchungTextKind));
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbBuchung::Convert(std::int32_t aVersion)
{
    if (!GetDbRecord()) return true;
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<TBuchungRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (aVersion >= kBuchungArtVersion || KatRecordIsCurrent(*this, aVersion)) return true;
    const std::int32_t stored = KatLegacyLength(*this);
    if (stored != kBuchungLegacyLength) RefuseRecordVersion(aVersion, stored);
    char& art = reinterpret_cast<char&>(GetDbRecord()[offsetof(TBuchungRecord, KzBuchArt) - kLegacyShift]);
    if (art == kOldBuchArt) art = kNewBuchArt;
    return true;
}

void TTbBuchung::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TBuchungRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TBuchungRecord::Id)) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
    // A booking without invoice holds kBuchungNoRechnung, its null value here.
    const ComPtr<IAvaDBType> billing = CoAvaDBType::Create(TAvaDBFileTyp::dfLvEx);
    r.IdRechnung = DataCheck->CheckForeignKey("IdRechnung", r.IdRechnung, kBuchungNoRechnung, billing.get(),
                                              &kTTbRechnungClass);
    r.KzBuchArt = DataCheck->CheckCode("KzBuchArt", r.KzBuchArt, ' ', kBuchungArtCodes, "");
    CheckForeignKeys(DataCheck, bytes, kBuchungPaymentAndAccount);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
