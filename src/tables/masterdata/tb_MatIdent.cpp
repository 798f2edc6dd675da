/*
 * Upgrades, checks and bulk-deletes identifier records. Convert edits the old bytes in place in
 * the table's record buffer, while DoValidateRecord works on a local copy and writes it back last.
 * DeleteAllMatIdent leaves the walk to a delete loop over GlobalDbKR, which kMatIdentTable tells
 * the class, letter and record lengths.
 */
#include "masterdata/tb_MatIdent.h"

#include "catalogue/KatLegacySteps.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "masterdata/Tb_KaGrR.h"

namespace kw {

const TStdTBClassInfo kTTbMatIdentClass{"TTbMatIdent", CreateTableOf<TTbMatIdent>, TTbMatIdent::InitRecordOf};

namespace {

constexpr TDeleteAllTable kMatIdentTable{&kTTbMatIdentClass, kTbMatIdentLetter, kTbMatIdentDbRecLen,
                                         TTbMatIdent::kRecLen};

constexpr auto kMatIdentForeignKeys = MakeForeignKeys<TMatIdentRecord>({
    {"IDKaGr", TAvaDBFileTyp::dfKR, &kTTbKaGrRClass},
});

static_assert(Legacy(sizeof(TMatIdentRecord)) == kMatIdentLegacyLength);

}  // namespace

// Positions below are those of the legacy record (5-byte header).
bool TTbMatIdent::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= kStdTbOneStepVersion || !GetDbRecord()) return true;
    // The length is tested before a byte is changed: the offsets below hold only for the 78-byte
    // form (121 less the 48-byte header plus 5).
    const std::int32_t stored = KatLegacyLength(*this);
    if (stored != kMatIdentLegacyLength) RefuseRecordVersion(aVersion, stored);
    // For example, 7 at offset 17 and 9 at offset 19 become 9 and 7, and 'D' goes into the last
    // byte, offset 77.
    if (aVersion < kMatIdentSwapVersion) {
        std::uint8_t* r = GetDbRecord();
        constexpr std::size_t first = Legacy(offsetof(TMatIdentRecord, NrIdent1));
        constexpr std::size_t second = Legacy(offsetof(TMatIdentRecord, NrIdent2));
        // Held in a local because the next write overwrites it.
        const std::uint16_t a = GetAt<std::uint16_t>(r, first);
        PutAt<std::uint16_t>(r, first, GetAt<std::uint16_t>(r, second));
        PutAt<std::uint16_t>(r, second, a);
        r[Legacy(offsetof(TMatIdentRecord, KzArt))] = 'D';
    }
    return true;
}

void TTbMatIdent::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TMatIdentRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdMat);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kMatIdentForeignKeys);
    r.KzArt = DataCheck->CheckCode("KzArt", r.KzArt, 'D', kMatIdentArtCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllMatIdent(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbMatIdent>(TGlobalDbSlot::GlobalDbKR, kMatIdentTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
