// Unit scaling and the number <-> text conversions through the host's callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LumbraSettings.h"
#include "LumbraTestSupport.h"

namespace kw::lumbra {
namespace {

using test::RecordingHost;

TEST(LumbraSettings, InitScalesByTheUnitFactor)
{
    struct Case {
        double factor;
        double result, display, parse;
    };
    // The result and the parse scale are factor / 1000 and the display scale is the inverse:
    // factor 10 gives 0.01 and 100.
    for (const Case& c : {Case{1000, 1.0, 1.0, 1.0}, Case{10, 0.01, 100.0, 0.01}, Case{1, 0.001, 1000.0, 0.001}}) {
        SCOPED_TRACE(c.factor);
        RecordingHost host;  // installs factor 1000
        // The callbacks passed here are the ones the host has just installed, so only the factor
        // and the kind change.
        EXPECT_DOUBLE_EQ(InitSparrenplan(c.factor, 3, SparrenplanSettings().FormatCallback,
                                         SparrenplanSettings().ParseCallback, SparrenplanSettings().NotifyCallback),
                         c.result);
        EXPECT_DOUBLE_EQ(SparrenplanSettings().DisplayScale, c.display);
        EXPECT_DOUBLE_EQ(SparrenplanSettings().ParseScale, c.parse);
        EXPECT_EQ(SparrenplanSettings().UnitKind, 3);
    }
}

TEST(LumbraSettings, ReadyOnlyWithThreeCallbacks)
{
    // No RecordingHost is alive here, and its destructor resets the settings, so earlier hosts
    // leave no callbacks behind.
    EXPECT_FALSE(SparrenplanReady());
    {
        RecordingHost host;
        EXPECT_TRUE(SparrenplanReady());
        InitSparrenplan(1000, 0, SparrenplanSettings().FormatCallback, SparrenplanSettings().ParseCallback, nullptr);
        EXPECT_FALSE(SparrenplanReady());
    }
    EXPECT_FALSE(SparrenplanReady());
}

TEST(LumbraSettings, FormatScalesFirstAndCutsTheHostTextTo79)
{
    RecordingHost host(10);
    // Factor 10 gives display scale 100, so 0.25 reaches the host as 25.
    EXPECT_EQ(FormatValue(0.25).bytes(), "25");
    EXPECT_EQ(host.calls.back(), "format 25");

    host.useFormatText = true;
    host.formatText = std::string(100, '7');
    EXPECT_EQ(FormatValue(1).bytes(), std::string(79, '7'));
}

TEST(LumbraSettings, ParseScalesAfterwardsAndUnitKind9DividesTextsWithOnePointAtMost)
{
    struct Case {
        int16_t kind;
        const char* text;
        double expected;
    };
    // Scale 0.01 turns 12 into 0.12, and kind 9 divides by a further 100 to give 0.0012. In 1.2.3
    // the host's strtod stops at the second point, so 1.2 becomes 0.012, and two points rule out
    // the extra division.
    const Case cases[] = {
        {0, "12", 0.12},     {0, "1.5", 0.015},    {9, "12", 0.0012},
        {9, "1.5", 0.00015}, {9, "1.2.3", 0.012}, {9, "", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        RecordingHost host(10, c.kind);
        double value = -1;
        EXPECT_TRUE(ParseValue(AnsiString(c.text), value));
        EXPECT_DOUBLE_EQ(value, c.expected);
        EXPECT_EQ(host.calls.back(), std::string("parse ") + c.text);
    }
}

TEST(LumbraSettings, ParseHandsTheHostAtMost79CharactersAndKeepsTheValueWhenNothingIsWritten)
{
    RecordingHost host;
    double value = 4.5;
    EXPECT_TRUE(ParseValue(AnsiString(std::string(100, '1')), value));
    EXPECT_EQ(host.calls.back(), "parse " + std::string(79, '1'));

    host.parseWrites = false;
    EXPECT_FALSE(ParseValue(AnsiString("3"), value));
    // Still the value of the first parse, since the second call wrote nothing; factor 1000 makes
    // the scale 1.
    EXPECT_EQ(value, std::stod(std::string(79, '1')));
}

}  // namespace
}  // namespace kw::lumbra
