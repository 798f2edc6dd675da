// The system's date-time value: a double counting days since 1899-12-30, the fraction being
// the time of day. Conversions to and from calendar fields and the local "now" of the
// injectable clock. Pure functions; callable from any thread.
#pragma once

#include <string>

#include "Clock.h"

namespace kw {

using TDateTime = double;

// Milliseconds in one day of a TDateTime.
constexpr double MSecsPerDay = 86400000.0;

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// True and the value when the date (1..9999) and time fields are valid; false otherwise.
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& out);
// The calendar fields of a value; the time is rounded to the nearest millisecond. A value
// whose day lies outside the years 1..9999 (or NaN) gives all fields 0.
TDateTimeParts DecodeDateTime(TDateTime value);
// The platform's local date-time fields as a value and back (0 for invalid fields).
TDateTime DateTimeFromLocal(const TLocalDateTime& local);
TLocalDateTime DateTimeToLocal(TDateTime value);
// The local date and time of the process clock (kw::SetClock in tests).
TDateTime Now();
// Day number of the value (its whole days, as the system's date part).
double DateOf(TDateTime value);
// "yyyy-mm-dd hh:nn:ss.zzz" with the given time separator.
std::string FormatLogTimeStamp(TDateTime value, char16_t timeSeparator);

}  // namespace kw
