// Date-time values: days since 1899-12-30, the fraction being the time of day.
#include <gtest/gtest.h>

#include <limits>

#include "DateTime.h"
#include "TestScopes.h"

using namespace kw;

TEST(DateTime, EncodeAndDecode) {
    struct Case {
        TDateTimeParts parts;
        TDateTime value;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
        {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
        {{1900, 3, 1, 6, 0, 0, 0}, 61.25},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before day 0 the fraction still counts forward
        {{2024, 2, 29, 23, 59, 59, 999}, 45351.0 + 86399999.0 / 86400000.0},
    };
    for (const auto& c : cases) {
        TDateTime v = -99;
        ASSERT_TRUE(TryEncodeDateTime(c.parts, v));
        EXPECT_DOUBLE_EQ(v, c.value);
        const TDateTimeParts back = DecodeDateTime(v);
        EXPECT_EQ(DateTimeFromLocal(DateTimeToLocal(v)), v);
        EXPECT_EQ(back.Year, c.parts.Year);
        EXPECT_EQ(back.Day, c.parts.Day);
        EXPECT_EQ(back.Hour, c.parts.Hour);
        EXPECT_EQ(back.MSec, c.parts.MSec);
    }
    TDateTime v = 0;
    EXPECT_FALSE(TryEncodeDateTime({2023, 2, 29, 0, 0, 0, 0}, v));
    EXPECT_FALSE(TryEncodeDateTime({2023, 1, 1, 24, 0, 0, 0}, v));
}

TEST(DateTime, NowFollowsTheInjectedClock) {
    ManualClock clock{TLocalDateTime{2026, 3, 10, 14, 5, 6, 7}};
    kwtest::ScopedClock clockScope(clock);
    EXPECT_EQ(FormatLogTimeStamp(Now(), ':'), "2026-03-10 14:05:06.007");
}

TEST(DateTime, ValuesOutsideTheCalendarDecodeToZeroFields) {
    // A date field of a damaged record may hold anything; decoding it must not go wrong.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2958466.0, -693594.5};
    for (double v : bad) {
        const TDateTimeParts p = DecodeDateTime(v);
        EXPECT_EQ(p.Year, 0) << v;
        EXPECT_EQ(p.Month, 0) << v;
        EXPECT_EQ(p.Day, 0) << v;
        EXPECT_EQ(p.Hour + p.Minute + p.Second + p.MSec, 0) << v;
    }
    // The ends of the calendar still decode.
    EXPECT_EQ(DecodeDateTime(-693593.0).Year, 1);
    EXPECT_EQ(DecodeDateTime(-693593.5).Hour, 12);  // before day 0 the fraction counts forward
    EXPECT_EQ(DecodeDateTime(2958465.5).Year, 9999);
    EXPECT_EQ(DecodeDateTime(2958465.5).Hour, 12);
}
