/*
 * Builds the key of a description's header data, upgrades old stored records, checks the
 * description and deletes header records in either catalogue database. An upgrade runs through up
 * to three steps in rising version order, each building on the length the previous one left, so
 * the steps must not be reordered. Both delete routines go through DeleteAllOn with their own
 * database slot.
 */
#include "catalogue/tb_StlbBauKopf.h"

#include <cstring>
#include <string_view>

#include "catalogue/KatLegacySteps.h"
#include "catalogue/tb_Beschr.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/RecordBytes.h"

namespace kw {

const TStdTBClassInfo kTTbStlbBauKopfClass{"TTbStlbBauKopf", CreateTableOf<TTbStlbBauKopf>,
                                           TTbStlbBauKopf::InitRecordOf};

namespace {

constexpr TDeleteAllTable kStlbBauKopfTable{&kTTbStlbBauKopfClass, kTbStlbBauKopfLetter, kKatCompanionDbRecLen,
                                            TTbStlbBauKopf::kRecLen};

constexpr auto kStlbBauKopfForeignKeys = MakeForeignKeys<TStlbBauKopfRecord>({
    {"IdBeschr", TAvaDBFileTyp::dfKat, &kTTbBeschrClass, true},
});

// The legacy record up to IdBeschr: the shortest record an upgrade takes.
constexpr std::int32_t kLegacyShortest = 9;

bool DeleteAllOn(TGlobalDbSlot aSlot, char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbStlbBauKopf>(aSlot, kStlbBauKopfTable).Run(aIndex, aFilterKey);
}

}  // namespace

string255 TTbStlbBauKopf::KeyString(char aIndex)
{
    // The flag bit is cleared first, so index '1' is recognised with or without it and the base
    // class gets the plain index.
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index != '1') return TLayoutTable::KeyString(index);
    // The key needs the full 112-byte layout; a missing or shorter buffer gives an empty key.
    if (!GetDbRecord() || RecordBytes() < sizeof(TStlbBauKopfRecord)) return {};
    return IdDigitsKey(Record().IdBeschr);
}

// Positions below are those of the legacy record (5-byte header).
bool TTbStlbBauKopf::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || KatRecordIsCurrent(*this, aVersion)) return true;
    std::int32_t stored = KatLegacyLength(*this);
    // A longer record skips this step even below 736, so its Nr and values are not reset; the next
    // step then judges its length.
    if (aVersion < 736 && stored <= kStlbBauKopfLegacy736) {
        std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kLegacyShortest, kStlbBauKopfLegacy736);
        // Nr, Wert1 and Wert2 take bytes 28 to 37, the end of the 38-byte form, and get the
        // defaults of the field list.
        PutAt<std::int16_t>(r, Legacy(offsetof(TStlbBauKopfRecord, Nr)), -1);
        PutAt<std::int32_t>(r, Legacy(offsetof(TStlbBauKopfRecord, Wert1)), 0);
        PutAt<std::int32_t>(r, Legacy(offsetof(TStlbBauKopfRecord, Wert2)), 0);
    }
    if (aVersion < 802) {
        std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kStlbBauKopfLegacy736, kStlbBauKopfLegacy802);
        // The first byte of a short string is its length, so a single 0 empties each text.
        r[Legacy(offsetof(TStlbBauKopfRecord, Kurz))] = 0;
        r[Legacy(offsetof(TStlbBauKopfRecord, Bezeichnung))] = 0;
        r[Legacy(offsetof(TStlbBauKopfRecord, Kz3))] = 0;
    }
    if (aVersion < 805) {
        std::uint8_t* r = KatGrowLegacy(*this, aVersion, stored, kStlbBauKopfLegacy802, kStlbBauKopfLegacy805);
        // Kz3, at byte 63, is already part of the 64-byte form; clearing it again covers records
        // of versions 802 to 804, which skip the step above.
        r[Legacy(offsetof(TStlbBauKopfRecord, Kz3))] = 0;
        std::memset(r + Legacy(offsetof(TStlbBauKopfRecord, Reserve)), 0, 5);
    }
    // Ties the last step to the layout, 112 - 43 = 69: a field added without a new step stops the
    // build.
    static_assert(Legacy(sizeof(TStlbBauKopfRecord)) == kStlbBauKopfLegacy805);
    return true;
}

void TTbStlbBauKopf::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TStlbBauKopfRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // There is one header record per description, so IdBeschr serves as the record's Id and the
    // predecessor is not needed.
    DataCheck->SetRecordId(r.IdBeschr);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kStlbBauKopfForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllStlbBauKopf(char aIndex, const string255& aFilterKey)
{
    return DeleteAllOn(TGlobalDbSlot::GlobalDbKat, aIndex, aFilterKey);
}

bool DeleteAllKatStlbBauKopf(char aIndex, const string255& aFilterKey)
{
    return DeleteAllOn(TGlobalDbSlot::GlobalDbKatalog, aIndex, aFilterKey);
}

}  // namespace kw
