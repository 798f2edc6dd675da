/*
 * Keeps the catalogue's document records: their number key, their deletion, the conversion of old
 * stored layouts and the integrity check. Convert first brings a record up to the length of
 * version 764 and then adjusts its number, working on positions of the legacy layout. KeyString
 * and DeleteRec replace the inherited behaviour only for index '2' and for keys that would select
 * everything.
 */
#include "catalogue/tb_KatDokument.h"

#include <cstring>

#include "catalogue/KatLegacySteps.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "core/DeleteAllLoop.h"

namespace kw {

const TStdTBClassInfo kTTbKatDokumentClass{"TTbKatDokument", CreateTableOf<TTbKatDokument>,
                                           TTbKatDokument::InitRecordOf};

namespace {

constexpr TDeleteAllTable kKatDokumentTable{&kTTbKatDokumentClass, kTbKatDokumentLetter, kKatCompanionDbRecLen,
                                            TTbKatDokument::kRecLen};

// A negative number is written as its 16-bit pattern.
constexpr std::int32_t kSmallIntWrap = 65536;
// One below the null value, so a converted record's number is not taken for null.
constexpr std::int16_t kKatDokumentLastNr = DK_I_NULL - 1;

}  // namespace

string255 TTbKatDokument::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index != '2') return TLayoutTable::KeyString(index);
    if (!GetDbRecord() || RecordBytes() < sizeof(TKatDokumentRecord)) return {};
    const std::int32_t nr = Record().Nr.get();
    // Number -1 becomes 65535 and -32768 becomes 32768, so negative numbers lie above all others
    // and stay distinct.
    return string255::From(IntToKey(6, nr < 0 ? kSmallIntWrap + nr : nr));
}

bool TTbKatDokument::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // An empty or fill-led key is answered with false, unlike in TTbBeschr::DeleteRec, which
    // returns true.
    if (DeleteAllKeySelectsEverything(aFilterKey)) return false;
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// Positions below are those of the legacy record (5-byte header).
bool TTbKatDokument::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || KatRecordIsCurrent(*this, aVersion) || aVersion >= 780) return true;
    std::int32_t stored = KatLegacyLength(*this);
    constexpr std::int32_t shortest = static_cast<std::int32_t>(Legacy(offsetof(TKatDokumentRecord, Wert3)));
    static_assert(shortest == kKatDokumentLegacy763);
    if (aVersion < 764) {
        std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, shortest, kKatDokumentLegacy764);
        // Records before 764 end where Wert3 begins, so the added fields need defined values;
        // zeroed bytes make Bemerkung an empty string.
        PutAt<std::int32_t>(r, Legacy(offsetof(TKatDokumentRecord, Wert3)), 0);
        std::memset(r + Legacy(offsetof(TKatDokumentRecord, Bemerkung)), 0, sizeof(string80));
    }
    // Start and target length are equal, so no growth is requested; the buffer pointer is fetched
    // anew for both paths.
    std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kKatDokumentLegacy764, kKatDokumentLegacy764);
    constexpr std::size_t nr = Legacy(offsetof(TKatDokumentRecord, Nr));
    // Every negative number becomes the same last number, so several records may share it
    // afterwards.
    if (GetAt<std::int16_t>(r, nr) < 0) PutAt<std::int16_t>(r, nr, kKatDokumentLastNr);
    static_assert(Legacy(sizeof(TKatDokumentRecord)) == kKatDokumentLegacy764);
    return true;
}

void TTbKatDokument::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TKatDokumentRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TKatDokumentRecord::Id)) return;
    r.Typ = DataCheck->CheckCode("Typ", r.Typ, 'F', kKatDokumentTypCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllKatDokument(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbKatDokument>(TGlobalDbSlot::GlobalDbKat, kKatDokumentTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
