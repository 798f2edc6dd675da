/*
 * Translates between the texts of GAEB XML and the program's own values: enumerations, dates,
 * times, yes/no flags and warranty durations. Constant row arrays pair each enumeration value with
 * its text, the text tables are built on these rows, and the ...StringAsType functions pass their
 * table to GaebTextAsType. The catalogue types are the exception, because their names depend on
 * the build profile and their table is picked at run time. Dates and times come in two layers: a
 * strict parser that throws, and an integer form that falls back to a default. The warranty
 * functions at the end share the unit texts and count in months.
 */
#include "gaeb/c_GaebXmlToolbox.h"

#include "ConvertError.h"
#include "Exception.h"
#include "Format.h"
#include "KwTextConvert.h"
#include "QUtils.h"
#include "QUtils_Modul.h"

namespace kw {
namespace {

// N is deduced from the array, so a row added to a table is counted without further change. The
// span only points at the array, so pass rows that live as long as the table built on them.
template <class T, std::size_t N>
constexpr std::span<const TGaebTextRow<T>> RowsOf(const TGaebTextRow<T> (&ARows)[N])
{
    return std::span<const TGaebTextRow<T>>(ARows, N);
}

using CS = TCOStatus;
constexpr TGaebTextRow<CS> kCOStatusRows[] = {
    {CS::cosNONE, ""},          {CS::cosRecog, "Recog"},         {CS::cosFiled, "Filed"},
    {CS::cosOffered, "Offered"}, {CS::cosWithdrawn, "Withdrawn"}, {CS::cosRejected, "Rejected"},
    {CS::cosObjToRecj, "ObjToRecj"}, {CS::cosFormAckn, "FormAckn"}, {CS::cosApproved, "Approved"},
};
constexpr TGaebTextRow<TOutlComplType> kOutlComplRows[] = {{1, "AllTxt"}, {2, "OutTxt"}, {3, "DetailTxt"}};
using BT = TBoQBkdnType;
constexpr TGaebTextRow<BT> kBoQBkdnTypeRows[] = {
    {BT::bbtLot, "Lot"}, {BT::bbtBoQLevel, "BoQLevel"}, {BT::bbtItem, "Item"}, {BT::bbtIndex, "Index"}};
constexpr TGaebTextRow<TBoQBkdnAligment> kBoQBkdnAlignmentRows[] = {
    {TBoQBkdnAligment::bbaLeft, "left"}, {TBoQBkdnAligment::bbaRight, "right"}};
using EC = TExtCtlgType;
// The catalogue-type rows of a profile: one per name of its table, in value order.
template <std::size_t N>
struct TCtlgTypeRows {
    // The position of a name becomes its enumeration value, so the third name belongs to value 2.
    // The names must therefore follow the enumeration without gaps, and there may be at most N of
    // them, as the loop writes into a fixed array.
    explicit TCtlgTypeRows(const BuildProfile& AProfile)
    {
        const auto names = CtlgTypeNames(AProfile);
        for (std::size_t i = 0; i < names.size(); ++i) Rows[i] = {static_cast<EC>(i), names[i]};
        Count = names.size();
    }
    TGaebTextRow<EC> Rows[N]{};
    // The number of rows filled; the rest of Rows stays value-initialised and must be kept out of
    // any table, which is why the spans are built with Count and not with N.
    std::size_t Count = 0;
};
// One row for each value from 0 up to and including ectDIN276_2018_12. A catalogue type added
// behind that value needs this bound moved along.
constexpr std::size_t kCtlgTypeRowsMax = static_cast<std::size_t>(EC::ectDIN276_2018_12) + 1;
// Code 1 shares its text with 6; only 2 to 6 are matched, so "Unknown" reads as 6.
constexpr TGaebTextRow<TLblUpCompType> kLblUpCompTypeRows[] = {
    {1, "Unknown"}, {2, "Wages"}, {3, "Materials"}, {4, "Plant"}, {5, "Miscellaneous"}, {6, "Unknown"}};
using AC = TAwardInfoCatType;
constexpr TGaebTextRow<AC> kAwardInfoCatRows[] = {
    {AC::aicOpenProc, "OpenProc"},     {AC::aicClosedProc, "ClosedProc"}, {AC::aicNegProc, "NegProc"},
    {AC::aicOpenCall, "OpenCall"},     {AC::aicSelectCall, "SelectCall"}, {AC::aicNegCont, "NegCont"},
    {AC::aicIntNATO, "IntNATO"},
};
using AS = TAwardInfoSpecialType;
constexpr TGaebTextRow<AS> kAwardInfoSpecialRows[] = {
    {AS::aisNone, ""}, {AS::aisMaint, "Maint"}, {AS::aisMastAgree, "MastAgree"}, {AS::aisMastMaintAgree, "MastMaintAgree"}};
using AW = TAwardInfoWarrUnit;
constexpr TGaebTextRow<AW> kAwardInfoWarrUnitRows[] = {
    {AW::aiwuNONE, ""}, {AW::aiwuYears, "Years"}, {AW::aiwuMonths, "Months"}};
using CD = TCashDiscDaysTypeOfDays;
constexpr TGaebTextRow<CD> kCashDiscDaysTypeOfDaysRows[] = {
    {CD::cddtNONE, ""}, {CD::cddtWorkDays, "work days"}, {CD::cddtWeekDays, "week days"},
    {CD::cddtCalendarDays, "calendar days"}};
constexpr TGaebTextRow<TAvaCntryType> kCntryTypeRows[] = {
    {TAvaCntryType::cntrEEA, "EEA"}, {TAvaCntryType::cntrOther, "Other"}};
using ST = TSectorType;
constexpr TGaebTextRow<ST> kSectorTypeRows[] = {
    {ST::stNONE, ""},        {ST::stCrafts, "Crafts"},           {ST::stIndustrie, "Industrie"},
    {ST::stDealer, "Dealer"}, {ST::stUtilityComp, "UtilityComp"}, {ST::stOther, "Other"}};
using PB = TPrefBidType;
constexpr TGaebTextRow<PB> kPrefBidTypeRows[] = {
    {PB::pbtNONE, ""},
    {PB::pbtDisplPers, "DisplPers"},
    {PB::pbtRefugee, "Refugee"},
    {PB::pbtPersecutee, "Persecutee"},
    {PB::pbtWrkShopForDis, "WrkShopForDis"},
    {PB::pbtWrkShopForBli, "WrkShopForBli"},
    {PB::pbtOther, "PrefBidOther"},
};
using SC = TSCType;
constexpr TGaebTextRow<SC> kSCTypeRows[] = {
    {SC::sctNONE, ""}, {SC::sctInHouseWrk, "InHouseWrk"}, {SC::sctDespInHouseCap, "DespInHouseCap"},
    {SC::sctLackOfInHouseCap, "LackOfInHouseCap"}};
using QD = TQtyDetermMethodDescription;
constexpr TGaebTextRow<QD> kQtyDetermMethodRows[] = {
    {QD::qdmNONE, ""}, {QD::qdm23003_1979, "REB23003-1979"}, {QD::qdm23003_2009, "REB23003-2009"}};

// These two must stay equal to the texts in kAwardInfoWarrUnitRows, since the result of
// WarrUnitAsGXmlString has to be readable by WarrUnitStringAsType.
constexpr std::string_view kYears = "Years";
constexpr std::string_view kMonths = "Months";

// Counts the space and every control character below it, tabs and line ends included. Without the
// cast, the bytes of UTF-8 umlauts would be negative where char is signed and would pass as
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Returns a view into the caller's text, not a copy, so the result is valid only as long as that
// text. A text of blanks alone gives an empty view.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// ADefault for an empty text; a kw::Exception on the way is shown and gives ADefault.
template <class F>
std::int32_t ConvertOrDefault(std::string_view AText, std::int32_t ADefault, F AConvert)
{
    // Only a text of length zero counts as empty. One made of blanks goes on to the conversion.
    if (AText.empty()) return ADefault;
    try {
        // The conversion runs inside the try block, which is why callers hand in a lambda and not
        // a finished value. Exceptions of other types pass through to the caller.
        return AConvert();
    } catch (Exception& E) {
        ShowExceptionAt(E, kGaebXmlToolboxTag);
        return ADefault;
    }
}

}  // namespace

// The spans in these tables point at the row arrays above, which are constants with static storage
// and so outlive every use of the tables.
const TGaebTextTable<TCOStatus> kCOStatusTexts{RowsOf(kCOStatusRows), TCOStatus::cosRecog};
const TGaebTextTable<TOutlComplType> kOutlComplTexts{RowsOf(kOutlComplRows), 1};
const TGaebTextTable<TBoQBkdnType> kBoQBkdnTypeTexts{RowsOf(kBoQBkdnTypeRows), TBoQBkdnType::bbtItem};
const TGaebTextTable<TBoQBkdnAligment> kBoQBkdnAlignmentTexts{RowsOf(kBoQBkdnAlignmentRows),
                                                               TBoQBkdnAligment::bbaLeft};
// The trailing 1 leaves the first row, code 1, out of the matching of texts.
const TGaebTextTable<TLblUpCompType> kLblUpCompTypeTexts{RowsOf(kLblUpCompTypeRows), 6, 1};
const TGaebTextTable<TAwardInfoCatType> kAwardInfoCatTexts{RowsOf(kAwardInfoCatRows), TAwardInfoCatType::aicOpenProc};
const TGaebTextTable<TAwardInfoSpecialType> kAwardInfoSpecialTexts{RowsOf(kAwardInfoSpecialRows),
                                                                    TAwardInfoSpecialType::aisMaint};
const TGaebTextTable<TAwardInfoWarrUnit> kAwardInfoWarrUnitTexts{RowsOf(kAwardInfoWarrUnitRows),
                                                                  TAwardInfoWarrUnit::aiwuNONE};
const TGaebTextTable<TCashDiscDaysTypeOfDays> kCashDiscDaysTypeOfDaysTexts{RowsOf(kCashDiscDaysTypeOfDaysRows),
                                                                            TCashDiscDaysTypeOfDays::cddtWorkDays};
const TGaebTextTable<TAvaCntryType> kCntryTypeTexts{RowsOf(kCntryTypeRows), TAvaCntryType::cntrEEA};
const TGaebTextTable<TSectorType> kSectorTypeTexts{RowsOf(kSectorTypeRows), TSectorType::stNONE};
const TGaebTextTable<TPrefBidType> kPrefBidTypeTexts{RowsOf(kPrefBidTypeRows), TPrefBidType::pbtNONE};
const TGaebTextTable<TSCType> kSCTypeTexts{RowsOf(kSCTypeRows), TSCType::sctNONE};
const TGaebTextTable<TQtyDetermMethodDescription> kQtyDetermMethodTexts{
    RowsOf(kQtyDetermMethodRows), TQtyDetermMethodDescription::qdm23003_2009};

TCOStatus CoStatusStringAsType(std::string_view AText) { return GaebTextAsType(kCOStatusTexts, AText); }
TOutlComplType OutlComplStringAsType(std::string_view AText) { return GaebTextAsType(kOutlComplTexts, AText); }
TBoQBkdnType TypStringAsType(std::string_view AText) { return GaebTextAsType(kBoQBkdnTypeTexts, AText); }
TBoQBkdnAligment AlignmentStringAsType(std::string_view AText)
{
    return GaebTextAsType(kBoQBkdnAlignmentTexts, AText);
}
const TGaebTextTable<TExtCtlgType>& ExtCtlgTypeTexts()
{
    // Both row sets are built once, on the first call, and stay in place afterwards. They have to
    // be declared before the tables, whose spans point into them.
    static const TCtlgTypeRows<kCtlgTypeRowsMax> rowsX(kProfileNorvaneX);
    static const TCtlgTypeRows<kCtlgTypeRowsMax> rowsN(kProfileNorvane);
    static const TGaebTextTable<TExtCtlgType> tableX{std::span(rowsX.Rows, rowsX.Count), TExtCtlgType::ectUnused};
    static const TGaebTextTable<TExtCtlgType> tableN{std::span(rowsN.Rows, rowsN.Count), TExtCtlgType::ectUnused};
    // The profile is asked on every call, so the choice is not frozen by the first one. The
    // returned reference stays valid either way, as both tables are static.
    return CurrentBuildProfile().ctlgTypeNames ? tableN : tableX;
}
TExtCtlgType CtlgTypeStringAsType(std::string_view AText) { return GaebTextAsType(ExtCtlgTypeTexts(), AText); }
TLblUpCompType LblCompTypeStringAsType(std::string_view AText)
{
    return GaebTextAsType(kLblUpCompTypeTexts, AText);
}
TAwardInfoCatType CatStringAsType(std::string_view AText) { return GaebTextAsType(kAwardInfoCatTexts, AText); }
TAwardInfoSpecialType SpecialStringAsType(std::string_view AText)
{
    return GaebTextAsType(kAwardInfoSpecialTexts, AText);
}
TAwardInfoWarrUnit WarrUnitStringAsType(std::string_view AText)
{
    return GaebTextAsType(kAwardInfoWarrUnitTexts, AText);
}
TCashDiscDaysTypeOfDays TypeOfDaysStringAsType(std::string_view AText)
{
    return GaebTextAsType(kCashDiscDaysTypeOfDaysTexts, AText);
}
TAvaCntryType CntryTypeStringAsType(std::string_view AText) { return GaebTextAsType(kCntryTypeTexts, AText); }
TSectorType SectorTypeStringAsType(std::string_view AText) { return GaebTextAsType(kSectorTypeTexts, AText); }
TPrefBidType PrefBidTypeStringAsType(std::string_view AText) { return GaebTextAsType(kPrefBidTypeTexts, AText); }
TSCType ScTypeStringAsType(std::string_view AText) { return GaebTextAsType(kSCTypeTexts, AText); }
TQtyDetermMethodDescription MethodDescriptionStringAsType(std::string_view AText)
{
    return GaebTextAsType(kQtyDetermMethodTexts, AText);
}

TDateTime GaebXmlStrToDate(std::string_view AText)
{
    // An explicit format instead of switching the process-wide settings for one parse.
    TTextFormat format;
    format.ShortDateFormat = "yyyy-mm-dd";
    format.DateSeparator = '-';
    TDateTime value{};
    // There is no default at this level: a text that does not parse ends in an EConvertError
    // carrying that text. GaebXmlDateToInt is the variant that handles empty texts and falls back.
    if (!TryStrToDate(AText, value, format))
        throw EConvertError(Format(kGaebXmlInvalidDate, {std::string(AText)}));
    return value;
}

TDateTime GaebXmlStrToTime(std::string_view AText)
{
    // Cuts at the first 'Z', so "10:30:00Z" is parsed as "10:30:00". Without a 'Z', find gives
    // npos and substr keeps the whole text. The marker is only dropped; the time is not shifted to
    // another zone.
    const std::string_view time = AText.substr(0, AText.find('Z'));
    TDateTime value{};
    // Unlike the date, the time is read with the current text format, so its result depends on
    // those settings. The message shows the text after the cut.
    if (!TryStrToTime(time, value, CurrentTextFormat()))
        throw EConvertError(Format(kGaebXmlInvalidTime, {std::string(time)}));
    return value;
}

std::int32_t GaebXmlDateToInt(std::string_view AText, std::int32_t ADefault)
{
    // The lambda parses first and then packs the value as a date ('D'); GaebXmlTimeToInt does the
    // same with 'T'. ADefault is returned as it is, so the caller can choose a value that marks a
    // missing date.
    return ConvertOrDefault(AText, ADefault, [&] { return DateTimeToInt('D', GaebXmlStrToDate(AText)); });
}

std::int32_t GaebXmlTimeToInt(std::string_view AText, std::int32_t ADefault)
{
    return ConvertOrDefault(AText, ADefault, [&] { return DateTimeToInt('T', GaebXmlStrToTime(AText)); });
}

// Case and surrounding blanks do not matter, so " yes " is true. Everything else is false,
// including an empty text, "true" and "1".
bool GaebXmlYesToBoolean(std::string_view AText) { return UpperCase(Trim(AText)) == "YES"; }

std::string WarrUnitAsGXmlString(std::string_view AValue)
{
    // Has to come first: every string starts with the empty text, so an empty value would
    // otherwise turn into "Years" below.
    if (AValue.empty()) return "";
    // A text that already is a GAEB unit comes back in its own spelling, so "years" stays "years".
    if (SameText(AValue, kYears) || SameText(AValue, kMonths)) return std::string(AValue);
    // The value may be a shortened form of the localized word: were that word "Jahre", both "J"
    // and "Jahr" would give "Years". This comparison is case-sensitive, and years win if both
    // words begin with the value.
    if (cLoadStr(kWarrUnitYearsTextId).starts_with(AValue)) return std::string(kYears);
    if (cLoadStr(kWarrUnitMonthsTextId).starts_with(AValue)) return std::string(kMonths);
    return "";
}

std::string WarrUnitAsLocalizedString(std::string_view AValue)
{
    // Expects the GAEB text, not the localized one, and so is the way back from
    // WarrUnitAsGXmlString. A value that is neither years nor months gives an empty text.
    switch (WarrUnitStringAsType(AValue)) {
        case TAwardInfoWarrUnit::aiwuYears: return cLoadStr(kWarrUnitYearsTextId);
        case TAwardInfoWarrUnit::aiwuMonths: return cLoadStr(kWarrUnitMonthsTextId);
        default: return "";
    }
}

std::uint16_t GetWarrDurAsMonth(std::int32_t AWarrDur, std::string_view AWarrUnit)
{
    // Only years are converted, so 5 with "Years" gives 60; with any other unit the number is
    // taken as months already. The product is formed in 64 bits because a large 32-bit duration
    // times 12 could overflow.
    const std::int64_t months =
        WarrUnitStringAsType(AWarrUnit) == TAwardInfoWarrUnit::aiwuYears ? std::int64_t{AWarrDur} * 12 : AWarrDur;
    // Keeps the low 16 bits, so the result is exact for 0 to 65535 months, which is at most 5461
    // full years.
    return static_cast<std::uint16_t>(months);
}

std::uint16_t GetWarrDurAsWarrUnit(std::int32_t AWarrDurr, std::string_view AWarrUnit)
{
    // The reverse of GetWarrDurAsMonth: AWarrDurr is in months and the result is in the given
    // unit. Here a unit that is neither years nor months gives 0, whereas the other function
    // passes the number through.
    switch (WarrUnitStringAsType(AWarrUnit)) {
        // Integer division drops the started year: 30 months give 2 and 11 months give 0.
        // Converting 30 months to years and back therefore yields 24.
        case TAwardInfoWarrUnit::aiwuYears: return static_cast<std::uint16_t>(AWarrDurr / 12);
        case TAwardInfoWarrUnit::aiwuMonths: return static_cast<std::uint16_t>(AWarrDurr);
        default: return 0;
    }
}

}  // namespace kw
