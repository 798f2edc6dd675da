/*
 * Gives catalogue types, check kinds and modules their names and compares stored records by
 * content. The names come from tables indexed by enum ordinal. Most comparisons work on raw bytes,
 * either over the whole record or from behind the database header, while records with pointers or
 * nested parts combine several comparisons.
 */
#include "QTypen.h"

#include <iterator>

#include "KWdebug.h"
#include "SameText.h"

namespace kw {

namespace {

constexpr const char* kCtlgTypeNames[] = {
    "",
    "cost group DIN 276-81",
    "cost group DIN 276-93",
    "cost group DIN 276-06",
    "cost group DIN 276-1 2008-12",
    "locality",
    "work category",
    "cost unit",
    "miscellaneous",
    "cost group DIN 276 2018-12",
};
// Compares only the number of entries with the last ordinal: a missing name stops the build, two
// swapped names do not.
static_assert(std::size(kCtlgTypeNames) == static_cast<std::size_t>(TExtCtlgType::ectDIN276_2018_12) + 1);

// Bytes decide, not values: flag bytes 0x80 and 0x01 differ although ByteBool reads both as true,
// and 0.0 differs from -0.0.
template <class T>
bool Whole(const T& a, const T& b) {
    return RecordBytesEqual(a, b, 0, sizeof(T));
}

// Leaves the first kDbRecordHeaderSize bytes out, so two records with the same content but
// different headers are equal. T must begin with that header.
template <class T>
bool AfterHeader(const T& a, const T& b) {
    return RecordBytesEqual(a, b, kDbRecordHeaderSize, sizeof(T) - kDbRecordHeaderSize);
}

}  // namespace

std::string LvCheckKindName(std::size_t Ord) {
    // Stand-in names for the checks the system leaves unnamed.
    if (Ord == 0) return "ckNONE";
    if (Ord == 1) return "ckOZNotClear";
    if (Ord == 46) return "ckWrongBoQBkdn";
    if (Ord >= kLvCheckKindCount) return {};
    // Pads to two digits: 7 gives "ckCheck07", 12 gives "ckCheck12".
    return (Ord < 10 ? "ckCheck0" : "ckCheck") + std::to_string(Ord);
}

std::span<const char* const> CtlgTypeNames(const BuildProfile& Profile) {
    const std::size_t last = static_cast<std::size_t>(Profile.ctlgTypeNames ? TExtCtlgType::ectDIN276_2018_12
                                                                           : TExtCtlgType::ectMiscellaneous);
    // The last ordinal plus one is the length. The view points into the static table, so it stays
    // valid after the call; a profile without ctlgTypeNames sees it end at ectMiscellaneous.
    return std::span<const char* const>(kCtlgTypeNames, last + 1);
}

std::string TCtlgDefinition::GetCtlgTypeAsString() const {
    const auto index = static_cast<std::size_t>(CtlgType);
    const auto names = CtlgTypeNames();
    // Ordinal 0 and ordinals beyond the profile's names both end as an empty string, which the
    // assertion below reports.
    std::string result = index < names.size() ? names[index] : "";
    KW_ASSERT(!result.empty(), "Result is empty");
    return result;
}

// True means different, the reverse of the operators below. Both pointers must reach
// kWaehrungRecordSize readable bytes, header included, although the header is not compared.
bool WaehrungRecordsDiffer(const void* a, const void* b) {
    return std::memcmp(static_cast<const unsigned char*>(a) + kDbRecordHeaderSize,
                       static_cast<const unsigned char*>(b) + kDbRecordHeaderSize,
                       kWaehrungRecordSize - kDbRecordHeaderSize) != 0;
}

bool operator==(const TDbCoreHeader& a, const TDbCoreHeader& b) { return Whole(a, b); }
bool operator==(const TDbRecordHeader& a, const TDbRecordHeader& b) { return Whole(a, b); }
bool operator==(const t_Recht& a, const t_Recht& b) { return Whole(a, b); }
bool operator==(const t_Gruppe& a, const t_Gruppe& b) { return AfterHeader(a, b); }
bool operator==(const TDruckLastID& a, const TDruckLastID& b) { return Whole(a, b); }
bool operator==(const t_WaeBetrag& a, const t_WaeBetrag& b) { return Whole(a, b); }
bool operator==(const t_Version& a, const t_Version& b) { return Whole(a, b); }
bool operator==(const LvDruckOptionen& a, const LvDruckOptionen& b) { return Whole(a, b); }
bool operator==(const TCashDiscDays& a, const TCashDiscDays& b) { return Whole(a, b); }
bool operator==(const TCashDiscount& a, const TCashDiscount& b) {
    // The byte comparison stops where CashDiscDays begins and that member's own operator takes
    // over; a field added behind it would need its own term here.
    return RecordBytesEqual(a, b, 0, offsetof(TCashDiscount, CashDiscDays)) && a.CashDiscDays == b.CashDiscDays;
}
bool operator==(const t_Lv_DB_VERSION_201601& a, const t_Lv_DB_VERSION_201601& b) { return AfterHeader(a, b); }
bool operator==(const t_DbInfo& a, const t_DbInfo& b) { return AfterHeader(a, b); }
bool operator==(const TTextDiffOptions& a, const TTextDiffOptions& b) { return Whole(a, b); }
bool operator==(const t_Index& a, const t_Index& b) {
    if (a.iLength != b.iLength) return false;
    // Covers two null pointers as well. With one null the keys differ; otherwise kDbtKeySize bytes
    // are read whatever iLength says, so a non-null pKey must point to a full key record.
    if (a.pKey == b.pKey) return true;
    // The key records compare by content: two descriptions of equal keys are equal.
    return a.pKey && b.pKey && std::memcmp(a.pKey, b.pKey, kDbtKeySize) == 0;
}
bool operator==(const TShortText& a, const TShortText& b) { return AfterHeader(a, b); }
bool operator==(const TCtlgDefinition& a, const TCtlgDefinition& b) { return AfterHeader(a, b); }
bool operator==(const TCtlgDefinitionData& a, const TCtlgDefinitionData& b) {
    // The definition's header is ignored here too, since its own operator skips it.
    return a.CtlgDefinition == b.CtlgDefinition && a.Texte == b.Texte;
}
bool operator==(const THalderLktImportParams& a, const THalderLktImportParams& b) { return Whole(a, b); }

namespace {
constexpr const char* kModulNames[] = {"Pelmar", "Torvik", "Sarvo",  "Tessly", "Ferlin", "Marolt",
                                       "Vexa",   "TorvikC", "Belmor", "Wendal", "KRONWALD", "Selvo",
                                       "Kasken", "Brisel", "Halder", "Drevik", "UMBRELBrowser"};
static_assert(std::size(kModulNames) == static_cast<std::size_t>(t_Modul::UMBRELBrowser) + 1);
}  // namespace

const char* ModulName(t_Modul AModul) noexcept
{
    const auto i = static_cast<std::size_t>(AModul);
    // Ordinals outside the table give an empty string, never null.
    return i < std::size(kModulNames) ? kModulNames[i] : "";
}

bool FindModulByName(std::string_view AName, t_Modul& AModul) noexcept
{
    for (std::size_t i = 0; i < std::size(kModulNames); ++i) {
        if (SameText(AName, kModulNames[i])) {
            // The position found is the ordinal, so the table must keep the enum's order. Without
            // a match AModul keeps its former value.
            AModul = static_cast<t_Modul>(i);
            return true;
        }
    }
    return false;
}

}  // namespace kw
