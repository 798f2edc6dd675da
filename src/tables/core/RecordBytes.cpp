/*
 * Edits records in place as raw bytes, guided by their field lists. Both currency functions share
 * one walk over the amount fields, which picks them by flag; the rest builds Id keys, looks up a
 * folder's currency and lengthens old records.
 */
#include "core/RecordBytes.h"

#include <algorithm>

#include "QUtils.h"
#include "QUtils_Process.h"
#include "c_AvaInterfaces.h"
#include "std_db.h"

namespace kw {

namespace {
template <class F>
void ForEachAmount(std::span<const TFieldDesc> Fields, std::size_t Size, std::uint8_t Flag, F Step)
{
    for (const TFieldDesc& f : Fields) {
        // A field reaching past Size is skipped whole, so a shorter record is never touched beyond
        // its end.
        if (f.Kind != TFieldKind::fkAmount || !(f.Flags & Flag) || f.End() > Size) continue;
        for (std::uint32_t i = 0; i < f.Count; ++i) Step(f.Offset + i * f.ElementWidth());
    }
}
}  // namespace

void FillAmountCurrencies(std::span<const TFieldDesc> Fields, std::uint8_t* Record, std::size_t Size,
                          std::int16_t aCurrency, bool bAlways)
{
    if (!Record) return;
    ForEachAmount(Fields, Size, kFieldCurrencyMarker, [&](std::size_t at) {
        // The currency sits 8 bytes into the amount; unless bAlways is set, only -1 is replaced.
        if (bAlways || GetAt<std::int16_t>(Record, at + 8) == -1) PutAt<std::int16_t>(Record, at + 8, aCurrency);
    });
}

string255 IdDigitsKey(std::int32_t aId)
{
    char key[11];
    PutIntDigits(sizeof key, aId, key, 1, sizeof key);
    return string255::FromBytes(std::string_view(key, sizeof key));
}

std::int16_t FolderCurrency(TStdTbCore& aTable)
{
    ComPtr<IStdDB> db = aTable.Db();
    return GetIdWaehrungForPath(db ? db->GetDbPath() : std::string());
}

void AssignAmountCurrencies(std::span<const TFieldDesc> Fields, std::uint8_t* Record, std::size_t Size, IStdDB* aDb)
{
    if (!Record || !aDb) return;
    ForEachAmount(Fields, Size, kFieldAmount, [&](std::size_t at) {
        t_WaeBetrag amount;
        // Copied out and back because a record offset need not be aligned.
        std::memcpy(&amount, Record + at, sizeof amount);
        const t_WaeBetrag converted = aDb->AssignCurrency(amount);
        std::memcpy(Record + at, &converted, sizeof converted);
    });
}

void GrowLegacyRecord(std::uint8_t* Record, std::int32_t OldLength, std::int32_t NewLength)
{
    // With lengths 80 and 100, bytes 80 to 99 are cleared; an old length above the new clears
    // none.
    const std::int32_t old = std::clamp(OldLength, 0, NewLength);
    std::memset(Record + old, 0, static_cast<std::size_t>(NewLength - old));
    // Written last, since an old length of 0 clears these bytes too.
    PutAt<std::int32_t>(Record, 0, NewLength);
}

}  // namespace kw
