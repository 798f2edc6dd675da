// The GAEB text conventions: how the texts the GAEB XML toolbox delivers become the program's
// values. Coded attributes through fixed text tables, dates and times into the day and time
// codes of the embedding program, "Yes" into a flag, and the warranty-unit helpers. No state of
// its own; the date and time conversions call the embedding program's hooks and show their
// failures, so they run on the thread that uses the framework.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "QTypen.h"
#include "SameText.h"

namespace kw {

// Location tag of shown date and time failures.
inline constexpr char kGaebXmlToolboxTag[] = "c_GaebXmlToolbox(668)";
// Texts of unreadable dates and times (the text is put in for %s).
inline constexpr char kGaebXmlInvalidDate[] = "'%s' is not a valid date";
inline constexpr char kGaebXmlInvalidTime[] = "'%s' is not a valid time";
// Resource numbers of the localized warranty units.
inline constexpr std::int32_t kWarrUnitYearsTextId = 10598;
inline constexpr std::int32_t kWarrUnitMonthsTextId = 10599;

// Byte codes of this subsystem: the outline completeness (1 all texts, 2 outline texts, 3
// detail texts) and the type of a unit-price component (2 wages ... 5 miscellaneous, 6 and 1
// unknown).
using TOutlComplType = std::uint8_t;
using TLblUpCompType = std::uint8_t;

// One row of a text table: the value and its GAEB text ("" where the table has an empty text).
template <class T>
struct TGaebTextRow {
    T Value;
    std::string_view Text;
};

// A text table: the rows in value order, the first row matching looks at, and the value of a
// text that matches none.
template <class T>
struct TGaebTextTable {
    std::span<const TGaebTextRow<T>> Rows;
    T NoMatch;
    std::size_t MatchFrom = 0;
};

// The value of the first row from MatchFrom on whose text equals AText ignoring the case of
// ASCII letters (no trimming); ATable.NoMatch when none does.
template <class T>
T GaebTextAsType(const TGaebTextTable<T>& ATable, std::string_view AText)
{
    for (std::size_t i = ATable.MatchFrom; i < ATable.Rows.size(); ++i) {
        if (SameText(ATable.Rows[i].Text, AText)) return ATable.Rows[i].Value;
    }
    return ATable.NoMatch;
}

extern const TGaebTextTable<TCOStatus> kCOStatusTexts;
extern const TGaebTextTable<TOutlComplType> kOutlComplTexts;
extern const TGaebTextTable<TBoQBkdnType> kBoQBkdnTypeTexts;
extern const TGaebTextTable<TBoQBkdnAligment> kBoQBkdnAlignmentTexts;
// The profile's catalogue-type table (its names are those of CtlgTypeNames).
const TGaebTextTable<TExtCtlgType>& ExtCtlgTypeTexts();
extern const TGaebTextTable<TLblUpCompType> kLblUpCompTypeTexts;
extern const TGaebTextTable<TAwardInfoCatType> kAwardInfoCatTexts;
extern const TGaebTextTable<TAwardInfoSpecialType> kAwardInfoSpecialTexts;
extern const TGaebTextTable<TAwardInfoWarrUnit> kAwardInfoWarrUnitTexts;
extern const TGaebTextTable<TCashDiscDaysTypeOfDays> kCashDiscDaysTypeOfDaysTexts;
extern const TGaebTextTable<TAvaCntryType> kCntryTypeTexts;
extern const TGaebTextTable<TSectorType> kSectorTypeTexts;
extern const TGaebTextTable<TPrefBidType> kPrefBidTypeTexts;
extern const TGaebTextTable<TSCType> kSCTypeTexts;
extern const TGaebTextTable<TQtyDetermMethodDescription> kQtyDetermMethodTexts;

// The text-to-value functions the brokers take over, one per table. Never fail.
TCOStatus CoStatusStringAsType(std::string_view AText);
TOutlComplType OutlComplStringAsType(std::string_view AText);
TBoQBkdnType TypStringAsType(std::string_view AText);
TBoQBkdnAligment AlignmentStringAsType(std::string_view AText);
TExtCtlgType CtlgTypeStringAsType(std::string_view AText);
TLblUpCompType LblCompTypeStringAsType(std::string_view AText);
TAwardInfoCatType CatStringAsType(std::string_view AText);
TAwardInfoSpecialType SpecialStringAsType(std::string_view AText);
TAwardInfoWarrUnit WarrUnitStringAsType(std::string_view AText);
TCashDiscDaysTypeOfDays TypeOfDaysStringAsType(std::string_view AText);
TAvaCntryType CntryTypeStringAsType(std::string_view AText);
TSectorType SectorTypeStringAsType(std::string_view AText);
TPrefBidType PrefBidTypeStringAsType(std::string_view AText);
TSCType ScTypeStringAsType(std::string_view AText);
TQtyDetermMethodDescription MethodDescriptionStringAsType(std::string_view AText);

// The date of "yyyy-mm-dd" whatever the user's date settings (which stay untouched).
// EConvertError (kGaebXmlInvalidDate) when AText is no such date.
TDateTime GaebXmlStrToDate(std::string_view AText);
// The time before the first "Z" of AText (all of it without one), read with the user's
// settings. EConvertError (kGaebXmlInvalidTime) when that is no time.
TDateTime GaebXmlStrToTime(std::string_view AText);

// The embedding program's day (time) code of a GAEB date (time) text; 0 for a zero date
// (time). ADefault for an empty text; also when reading or converting fails with a
// kw::Exception (a missing hook included), which is then shown with kGaebXmlToolboxTag.
// Other exceptions pass on.
std::int32_t GaebXmlDateToInt(std::string_view AText, std::int32_t ADefault);
std::int32_t GaebXmlTimeToInt(std::string_view AText, std::int32_t ADefault);
// True exactly when AText without blanks around is "Yes" in any ASCII case.
bool GaebXmlYesToBoolean(std::string_view AText);

// The warranty unit as GAEB text: AValue itself when it is "Years" or "Months" in any case;
// else "Years" when the localized years text begins with AValue, "Months" when the months
// text does; else "". An empty AValue gives "".
std::string WarrUnitAsGXmlString(std::string_view AValue);
// The localized text of the unit AValue names ("" for none).
std::string WarrUnitAsLocalizedString(std::string_view AValue);
// A warranty duration in months: AWarrDur * 12 for years, else AWarrDur (cut to 16 bits).
std::uint16_t GetWarrDurAsMonth(std::int32_t AWarrDur, std::string_view AWarrUnit);
// A duration of months in the unit: whole years for years, months for months, else 0.
std::uint16_t GetWarrDurAsWarrUnit(std::int32_t AWarrDurr, std::string_view AWarrUnit);

}  // namespace kw
