/*
 * Checks the start-up steps that derive separators, the short date format, key names and the
 * session time stamp from the user's locale and the clock. The fixture installs a clock moved by
 * hand and puts clock, locale, settings and key names back after each test, because they outlive
 * it. StartUp sets the locale before it resets and initializes both groups, so one test can start
 * up several times.
 */
#include <gtest/gtest.h>

#include "Clock.h"
#include "FormatSettings.h"
#include "KeyNameTexts.h"
#include "KeyNames.h"
#include "Locale.h"

namespace kw {
namespace {

class StartUpSteps : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock_); }
    void TearDown() override
    {
        SetClock(nullptr);
        SetUserDefaultLCID(0);
        ResetFormatSettings();
        ResetKeyNameTexts();
    }
    void StartUp(LCID lcid)
    {
        SetUserDefaultLCID(lcid);
        ResetFormatSettings();
        ResetKeyNameTexts();
        FormatSettingsInitialize();
        KeyNameTextsInitialize();
    }
    ManualClock clock_{{2026, 3, 4, 5, 6, 33, 7}};
};

TEST_F(StartUpSteps, LocaleChoosesSettingsAndKeyNames)
{
    struct Case {
        LCID lcid;
        char16_t decimal, thousand, date, time;
        const char* shortDate;
        const char* ctrlDelete;
        const char* shiftHome;
    } cases[] = {
        {1031, u',', u'.', u'.', u':', "dd.MM.yyyy", "Strg+Entf", "Umsch+Pos1"},
        {3079, u'.', u',', u'/', u':', "M/d/yyyy", "Ctrl+Del", "Shift+Pos1"},  // German, Austria: English
        {1033, u'.', u',', u'/', u':', "M/d/yyyy", "Ctrl+Del", "Shift+Pos1"},
    };
    for (const auto& c : cases) {
        StartUp(c.lcid);
        EXPECT_EQ(GetDecimalSeparator(), c.decimal) << c.lcid;
        EXPECT_EQ(GetThousandSeparator(), c.thousand) << c.lcid;
        EXPECT_EQ(GetDateSeparator(), c.date) << c.lcid;
        EXPECT_EQ(GetTimeSeparator(), c.time) << c.lcid;
        EXPECT_EQ(GetShortDateFormat(), c.shortDate) << c.lcid;
        EXPECT_EQ(ShortCutToText(scCtrl | 0x2E), c.ctrlDelete) << c.lcid;
        // 0x24 is the Home key, whose name stays Pos1 even among the English texts.
        EXPECT_EQ(ShortCutToText(scShift | 0x24), c.shiftHome) << c.lcid;
    }
    StartUp(1031);
    EXPECT_EQ(ShortCutToText(scAlt | 0x08), "Alt+Rück");
    EXPECT_EQ(ShortCutToText(0x26), "Nach oben");
}

TEST_F(StartUpSteps, AccessorsWriteWhatTheyRead)
{
    // Each value set below differs from the German one loaded here, so a setter without effect
    // would show.
    StartUp(1031);
    SetDecimalSeparator(u'.');
    SetThousandSeparator(u'\u00A0');
    SetDateSeparator(u'-');
    SetTimeSeparator(u'.');
    SetShortDateFormat("yyyy-MM-dd");
    EXPECT_EQ(GetDecimalSeparator(), u'.');
    EXPECT_EQ(GetThousandSeparator(), u'\u00A0');
    EXPECT_EQ(GetDateSeparator(), u'-');
    EXPECT_EQ(GetTimeSeparator(), u'.');
    EXPECT_EQ(GetShortDateFormat(), "yyyy-MM-dd");
}

TEST_F(StartUpSteps, SessionTimeStampIsFixedAtStartUpAndClearedAtUnload)
{
    StartUp(1033);
    EXPECT_EQ(SessionTimeStamp(), "2026-03-04_05_06_337");  // 33 s and 7 ms, the ms without leading zeros
    clock_.Advance(1000);
    EXPECT_EQ(SessionTimeStamp(), "2026-03-04_05_06_337");
    // With the stored stamp gone, the next call reads the clock again: 33 s 7 ms plus 1000 ms and
    // 120 ms.
    FormatSettingsFinalize();
    clock_.Advance(120);  // now 34 s 127 ms
    EXPECT_EQ(SessionTimeStamp(), "2026-03-04_05_06_34127");
}

}  // namespace
}  // namespace kw
