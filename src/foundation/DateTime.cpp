/*
 * Converts between calendar fields and a day count in which the sign belongs to the whole days and
 * the fraction is a magnitude running forward from midnight. So 1899-12-29 06:00 is -1.25, not
 * -0.75. TryEncodeDateTime and DecodeDateTime both keep this rule and use kUnixEpochDays to shift
 * to and from day numbers counted from 1970; the local-time and log functions build on these two.
 */
#include "DateTime.h"

#include <cstdint>
#include <cmath>
#include <cstdio>

#include "Clock.h"
#include "TextCodec.h"

namespace kw {

namespace {


// Days between 1970-01-01 and the system's day 0 (1899-12-30).
constexpr std::int64_t kUnixEpochDays = 25569;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr double kFirstCalendarDay = -693593;
constexpr double kLastCalendarDay = 2958465;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime& out) {
    // The month range must be tested before DaysInMonth runs, because that function indexes its
    // table with m - 1 unchecked.
    if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
        p.Day > DaysInMonth(p.Year, p.Month))
        return false;
    if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59 ||
        p.MSec < 0 || p.MSec > 999)
        return false;
    const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) + kUnixEpochDays);
    const double time = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second) * 1000.0 + p.MSec;
    // Before day 0 the fraction still counts forward in time, so it is subtracted.
    out = days >= 0 ? days + time / MSecsPerDay : days - time / MSecsPerDay;
    return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    // A value outside years 1..9999 (a damaged date field, NaN) has no calendar fields.
    if (!(value > kFirstCalendarDay - 1 && value < kLastCalendarDay + 1)) return TDateTimeParts{0, 0, 0, 0, 0, 0, 0};
    double days = std::trunc(value);
    long long ms = std::llround(std::fabs(value - days) * MSecsPerDay);
    // Rounding can fill up a whole day: 1.999999999 gives 86400000 ms, which becomes day 2 at
    // midnight. Without the carry, Hour would be 24.
    if (ms >= static_cast<long long>(MSecsPerDay)) {
        ms -= static_cast<long long>(MSecsPerDay);
        days += value < 0 ? -1 : 1;
    }
    TDateTimeParts p;
    CivilFromDays(static_cast<std::int64_t>(days) - kUnixEpochDays, p.Year, p.Month, p.Day);
    p.MSec = static_cast<int>(ms % 1000);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Hour = static_cast<int>(ms / 3600000);
    return p;
}

double DateOf(TDateTime value) { return std::trunc(value); }

TDateTime DateTimeFromLocal(const TLocalDateTime& t) {
    TDateTime v = 0;
    // The result can be ignored because a failed encode leaves v untouched at 0. That value also
    // stands for 1899-12-30 at midnight, so callers cannot tell the two apart.
    TryEncodeDateTime(TDateTimeParts{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}, v);
    return v;
}

TLocalDateTime DateTimeToLocal(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    return TLocalDateTime{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec};
}

TDateTime Now() { return DateTimeFromLocal(NowLocal()); }

std::string FormatLogTimeStamp(TDateTime value, char16_t timeSeparator) {
    const TDateTimeParts p = DecodeDateTime(value);
    std::string sep;
    AppendUtf8(sep, timeSeparator);
    char buf[64];
    // A value without calendar fields prints as zeros, starting with 0000-00-00.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d%s%02d%s%02d.%03d", p.Year, p.Month, p.Day, p.Hour, sep.c_str(),
                  p.Minute, sep.c_str(), p.Second, p.MSec);
    return buf;
}

}  // namespace kw
