// Number and date texts as the settings files and the embedding hooks write and read them:
// integers (decimal, "$"/"0x" hexadecimal), floats in the general format with 15 digits, dates
// by the short date format and date separator, times as "hh:nn:ss". Pure functions over an
// explicit format (CurrentTextFormat() reads the process-wide settings); any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "DateTime.h"

namespace kw {

struct TTextFormat {
    char DecimalSeparator = '.';
    char DateSeparator = '/';
    std::string ShortDateFormat = "M/d/yyyy";
    char TimeSeparator = ':';
};

// The process-wide format settings at the time of the call.
TTextFormat CurrentTextFormat();

// Blanks before the number are skipped; an optional sign; decimal digits, or hexadecimal digits
// after "$", "0x" or "0X". Nothing may follow. False on overflow or malformed text.
bool TryStrToInt64(std::string_view text, int64_t& value);
bool TryStrToInt(std::string_view text, int32_t& value);

// 15 significant digits; fixed notation unless the exponent is below -5 or at least 15, then
// "d.dddE[-]x". The decimal separator of `fmt`.
std::string FloatToStr(double value, const TTextFormat& fmt);
// Blanks around are allowed; sign, digits, one decimal separator, optional exponent.
bool TryStrToFloat(std::string_view text, double& value, const TTextFormat& fmt);

// The short date format's fields (d, dd, m, mm, M, MM, yy, yyyy; '/' = date separator).
std::string DateToStr(TDateTime value, const TTextFormat& fmt);
// "hh:nn:ss" with the time separator.
std::string TimeToStr(TDateTime value, const TTextFormat& fmt);
// The date, and " " plus the time when the value has a time part.
std::string DateTimeToStr(TDateTime value, const TTextFormat& fmt);

// Two or three numbers joined by the date separator in the order of the short date format
// (day-month-year, month-day-year or year-month-day); with two, the year is the current one.
// Years of up to two digits fall into the 100 years that begin 50 years before now.
bool TryStrToDate(std::string_view text, TDateTime& value, const TTextFormat& fmt);
// "h:n[:s[.z]]" with an optional "AM"/"PM".
bool TryStrToTime(std::string_view text, TDateTime& value, const TTextFormat& fmt);
// A date, optionally followed by blanks and a time.
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TTextFormat& fmt);

}  // namespace kw
