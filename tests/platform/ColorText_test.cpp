/*
 * Checks that colour values and their text convert into each other, and that text which is no
 * colour gives nullopt rather than a number.
 */
#include "ColorText.h"

#include <gtest/gtest.h>

using namespace kw;

TEST(ColorText, NamesAndHexFormsRoundTrip)
{
    struct Case {
        TColor color;
        const char* text;
    };
    // A colour without a name becomes eight hex digits: -16777201 is -0x1000000 + 15, so its
    // 32-bit pattern reads FF00000F and must come back negative.
    const Case cases[] = {
        {0x000000, "clBlack"}, {0x00FFFF, "clYellow"}, {0xF0CAA6, "clSkyBlue"}, {0xA4A0A0, "clMedGray"},
        {clNone, "clNone"},    {clDefault, "clDefault"}, {0xA9A9A9, "$00A9A9A9"}, {-16777201, "$FF00000F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(TryStringToColor(c.text), c.color) << c.text;
    }
}

TEST(ColorText, ReadsNamesInAnyCaseDecimalAndRefusesTheRest)
{
    EXPECT_EQ(TryStringToColor("CLRED"), 0x0000FF);
    EXPECT_EQ(TryStringToColor("$dcdcdc"), 0xDCDCDC);
    EXPECT_EQ(TryStringToColor("255"), 255);
    EXPECT_EQ(TryStringToColor("-1"), -1);
    for (const char* bad : {"", "$", "$123456789", "clUnknown", "12x", "-", "4294967296", "$G0"})
        EXPECT_EQ(TryStringToColor(bad), std::nullopt) << bad;
}
