// The formatter of log and message texts.
#include <gtest/gtest.h>

#include "Exception.h"
#include "Format.h"
#include "FormatSettings.h"

using namespace kw;

TEST(Format, Conversions) {
    struct Case {
        // Both texts are made while the table is built, so one conversion that raises ends the
        // whole test.
        std::string got, want;
    };
    const Case cases[] = {
        {Format("%s = %d", {"n", 42}), "n = 42"},
        {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
        {Format("%.3d", {-7}), "-007"},
        {Format("%x", {255}), "FF"},
        {Format("%x", {-1}), "FFFFFFFF"},
        {Format("%.4x", {10}), "000A"},
        {Format("%f", {3.14159}), "3.14"},
        {Format("%.0f", {2.5}), "3"},
        {Format("%8.3f", {-1.5}), "  -1.500"},
        {Format("%*.*d", {6, 6, 12}), "000012"},
        {Format("%-*s|", {5, "ab"}), "ab   |"},
        {Format("%4s|", {"ä"}), "   ä|"},  // width counts characters, not bytes
        {Format("%.2s", {"äbc"}), "äb"},
        {Format("100%%", {}), "100%"},
        {Format("%u", {7u}), "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, FloatsTakeTheProcessDecimalSeparator) {
    // The separator is a process-wide setting; the reset further down keeps it from reaching other
    // tests.
    SetDecimalSeparator(u',');
    EXPECT_EQ(Format("%f|%8.3f|%.0f", {3.14159, -1.5, 2.0}), "3,14|  -1,500|2");
    SetDecimalSeparator(u'\u066B');  // a separator beyond one UTF-8 byte
    // Width 5 again counts characters: the text has three, though the separator alone takes two
    // bytes, so two blanks are added.
    EXPECT_EQ(Format("%5.1f|", {0.3}), "  0\u066B3|");
    ResetFormatSettings();
    EXPECT_EQ(Format("%f", {0.5}), "0.50");
}

// Rounding works on the exact binary value, not on the decimal text. 0.125 is a true tie and gives
// 0.13; 1.005 is stored slightly below its text and gives 1.00; 9.95 likewise gives 9.9, while
// 0.005 is stored slightly above and gives 0.01.
TEST(Format, FixedRoundsHalfAwayFromZero) {
    struct Case {
        const char* fmt;
        double v;
        const char* want;
    };
    const Case cases[] = {
        {"%f", 0.125, "0.13"},      {"%f", 0.625, "0.63"},     {"%f", -0.125, "-0.13"},
        {"%.3f", 0.0625, "0.063"},  {"%.0f", 0.5, "1"},        {"%.0f", 9.5, "10"},
        {"%f", 9.999, "10.00"},     {"%f", 0.005, "0.01"},     {"%f", 0.0049, "0.00"},
        {"%f", 1.005, "1.00"},      {"%.1f", 9.95, "9.9"},     {"%f", 0.0004, "0.00"},
        {"%f", 0.0, "0.00"},        {"%.0f", 0.4, "0"},        {"%f", 1e20, "100000000000000000000.00"},
        {"%.6f", 45000.25, "45000.250000"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, {c.v}), c.want) << c.fmt << " " << c.v;
}

TEST(Format, LongFixedTextsAreWhole) {
    // The largest doubles have 309 digits before the point; any number of decimals follows.
    const std::string text = Format("%.100f", {1e300});
    // 1e300 has 301 digits before the point, then come the point and 100 decimals.
    ASSERT_EQ(text.size(), 301u + 1 + 100);
    EXPECT_EQ(text.substr(301), "." + std::string(100, '0'));
    EXPECT_EQ(Format("%.120f", {-1.5}), "-1.5" + std::string(119, '0'));
}

// Raises on a wrong argument type, a missing argument, an unknown conversion, a lone percent sign,
// and a width or precision beyond 32 bits.
TEST(Format, MismatchRaises) {
    EXPECT_THROW(Format("%d", {"text"}), Exception);
    EXPECT_THROW(Format("%s", {1}), Exception);
    EXPECT_THROW(Format("%d %d", {1}), Exception);
    EXPECT_THROW(Format("%q", {1}), Exception);
    EXPECT_THROW(Format("abc%", {}), Exception);
    EXPECT_THROW(Format("%99999999999d", {1}), Exception);
    EXPECT_THROW(Format("%.99999999999f", {1.0}), Exception);
}
