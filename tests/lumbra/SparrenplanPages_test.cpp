// The pages: comma repair and syntax test, enabling, tool tips, drawing, the leaving flag,
// the focus guard, the sheet's set-up and its text message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kw_PSSparrenplan.h"
#include "LumbraTestSupport.h"
#include "Sparrenplan.h"

namespace kw::lumbra {
namespace {

using test::RecordingHost;
using test::ScriptedRunner;

// Built as the runner logs a message box, with the caption, a colon and the text.
const std::string kSyntaxBox = "Fehler: Syntax-Fehler!";

// A sheet filled from zeroed records (every box unchecked), run with the given script.
struct SheetRun {
    DACHOCX_DETAILS d{};
    DACHOCX_HOLZKONSTRUKTION k{};
    DACHOCX_HOLZABMESSUNGEN a{};
    double valueA = 0, valueB = 0;
    RecordingHost host;

    // The sheet gets the addresses of this struct's members, so what a run stores can be read from
    // them afterwards.
    int32_t Run(ScriptedRunner& runner) { return RunSparrenplan(runner, {&d, &k, &a, &valueA, &valueB}); }
};

TEST(SparrenplanPages, ValidateRepairsCommasAndTestsTheTextBeforeTheRepair)
{
    struct Case {
        const char* text;
        const char* repaired;
        bool passes;
    };
    // At most two commas become points; a third one and the text after it are dropped, so 1,2,3,4
    // ends as 1.2.3. The verdict belongs to the text as typed: ",5" fails although its repaired
    // form ".5" passes when typed. The literals with hex escapes are split because the escape
    // would otherwise take the following 1 as another hex digit.
    const Case cases[] = {
        {"1,5", "1.5", true},         {"1,2,3", "1.2.3", true}, {"1,2,3,4", "1.2.3", true},
        {",5", ".5", false},          {"12,5", "12.5", true},   {"12 m", "12 m", true},
        {"a12", "a12", false},        {"", "", false},          {"-3", "-3", true},
        {".5", ".5", true},           {"abc", "abc", false},    {"\xDF" "1", "\xDF" "1", true},
        {"\xDC" "1", "\xDC" "1", false}, {"\xB0" "1", "\xB0" "1", false}, {"~1", "~1", true},
        {"1,", "1.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SheetRun run;
        bool verdict = false;
        ScriptedRunner runner([&](ScriptedRunner& r) {
            // Type only puts the text into the view and moves no focus, so the explicit
            // ValidateEdit call is the one check that runs.
            r.Type(1033, c.text);
            verdict = r.Sheet().Sparren().ValidateEdit(1033);
            return TKwSheetEnd::Cancel;
        });
        run.Run(runner);
        EXPECT_EQ(verdict, c.passes);
        EXPECT_EQ(runner.View(0).texts[1033].bytes(), c.repaired);
        EXPECT_EQ(runner.messages.size(), c.passes ? 0u : 1u);
        // A failed check focuses the edit it rejected. After a passed one the focus is still 0, as
        // the script never set any.
        EXPECT_EQ(runner.FocusedId(), c.passes ? 0 : 1033);
    }
}

TEST(SparrenplanPages, BoxesEnableTheirEditsAtOpeningAndOnClick)
{
    SheetRun run;
    // One box is set and the rest stay 0, so the opening has to show both states: 1039 and 1040
    // enabled, 1043 and 1044 disabled.
    run.k.bMitFirstpfetten = 1;
    ScriptedRunner runner([](ScriptedRunner& r) {
        r.Activate(1);
        auto& v = r.View(1);
        EXPECT_FALSE(v.enabled.at(1043));
        EXPECT_FALSE(v.enabled.at(1044));
        EXPECT_TRUE(v.enabled.at(1039));
        EXPECT_TRUE(v.enabled.at(1040));
        EXPECT_FALSE(v.enabled.count(1045));  // always enabled: never touched
        r.Click(1037);
        EXPECT_TRUE(v.enabled.at(1043));
        EXPECT_TRUE(v.enabled.at(1044));
        r.Click(1037);
        EXPECT_FALSE(v.enabled.at(1043));
        return TKwSheetEnd::Cancel;
    });
    run.Run(runner);
}

TEST(SparrenplanPages, InitShowsTheDrawingAndOneToolTipPerEditInStringOrder)
{
    SheetRun run;
    ScriptedRunner runner([](ScriptedRunner& r) {
        r.Activate(1);
        return TKwSheetEnd::Cancel;
    });
    run.Run(runner);

    const auto& rafters = runner.View(0);
    // The four numbers are the control id, the bitmap id, the width and the height.
    EXPECT_EQ(rafters.drawing, (std::array<int, 4>{1000, 106, 576, 334}));
    std::vector<int> ids;
    for (const auto& [id, text] : rafters.toolTips)
        ids.push_back(id);
    // The order is not that of the ids: 1026 follows 1031, and 1032 comes last. The sequence is
    // compared as a whole, so a missing or doubled tip fails too.
    EXPECT_EQ(ids, (std::vector<int>{1023, 1024, 1030, 1031, 1026, 1028, 1033, 1034, 1032}));
    EXPECT_EQ(rafters.toolTips.back().second, "Distance from upper edge of purlin to upper edge of rafter");

    const auto& purlins = runner.View(1);
    EXPECT_EQ(purlins.drawing, (std::array<int, 4>{1022, 109, 576, 334}));
    ASSERT_EQ(purlins.toolTips.size(), 11u);
    EXPECT_EQ(purlins.toolTips[5], (std::pair<int, std::string>{1040, "H\u00f6he der Firstpfetten"}));
    EXPECT_EQ(purlins.toolTips[8], (std::pair<int, std::string>{1045, "Abstand Fu\u00dfpfetten - Wandkante"}));
}

TEST(SparrenplanPages, DrawingControlRefusesAMissingDrawingAndNegativeSizes)
{
    SheetRun run;
    ScriptedRunner runner([](ScriptedRunner& r) {
        CKwCtrlBitmap bitmap;
        EXPECT_FALSE(bitmap.SetMappedBitmap(106, 576, 334));  // not attached
        bitmap.Attach(r.View(0), 1000);
        EXPECT_TRUE(bitmap.SetMappedBitmap(106, 576, 334));
        // The fake view knows only drawings 106 and 109. Refusing 107 also drops the 106 shown
        // just before, which is why HasBitmap turns false.
        EXPECT_FALSE(bitmap.SetMappedBitmap(107, 576, 334));
        EXPECT_FALSE(bitmap.HasBitmap());
        // Drawing 106 exists, so the negative size alone causes these two refusals.
        EXPECT_FALSE(bitmap.SetMappedBitmap(106, -1, 334));
        EXPECT_FALSE(bitmap.SetMappedBitmap(106, 576, -1));
        EXPECT_EQ(r.View(0).drawing, (std::array<int, 4>{1000, 0, 0, 0}));
        return TKwSheetEnd::Cancel;
    });
    run.Run(runner);
}

TEST(SparrenplanPages, SetUpHidesApplyAndMovesCancelAndOk)
{
    SheetRun run;
    // An empty script ends in Cancel at once, so the button changes come from the sheet and not
    // from a user action.
    ScriptedRunner runner;
    run.Run(runner);
    EXPECT_EQ(runner.hidden, std::vector<int>{ID_APPLY_NOW});
    // The row starts as OK, Cancel, Apply. Moving Cancel to 2 gives OK, Apply, Cancel, and then
    // moving OK to 1 gives Apply, OK, Cancel. In the opposite order the same two moves would leave
    // OK at 0.
    EXPECT_EQ(runner.ButtonPlace(IDCANCEL), 2);
    EXPECT_EQ(runner.ButtonPlace(IDOK), 1);
}

TEST(SparrenplanPages, LeavingARafterEditWithBadTextBringsTheRaftersPageBack)
{
    SheetRun run;
    ScriptedRunner runner([](ScriptedRunner& r) {
        r.Focus(1023);
        r.Type(1023, "x1");
        // The page changes first and then 1023 loses the focus. Its text fails, so by the time
        // Activate returns the sheet is back on page 0 with 1023 focused and the leaving flag
        // cleared.
        r.Activate(1);
        EXPECT_EQ(r.messages, std::vector<std::string>{kSyntaxBox});
        EXPECT_EQ(r.Sheet().ActivePage(), 0);
        EXPECT_EQ(r.FocusedId(), 1023);
        EXPECT_EQ(r.View(0).selected, 1023);
        EXPECT_FALSE(r.Sheet().Sparren().Leaving());
        EXPECT_EQ(r.Sheet().Sparren().CurrentEdit(), 1023);
        return TKwSheetEnd::OK;
    });
    // The syntax message does not block OK: the run still returns 1 and stores.
    EXPECT_EQ(run.Run(runner), 1);
    // The bad text is still handed to the host on OK.
    EXPECT_EQ(run.host.CallsStartingWith("parse")[5], "parse x1");
}

TEST(SparrenplanPages, ABadEditLeftWithinThePageStaysOnThePage)
{
    SheetRun run;
    ScriptedRunner runner([](ScriptedRunner& r) {
        r.Activate(1);
        r.Activate(0);  // the rafters page was left once: its flag stays set until an error
        EXPECT_TRUE(r.Sheet().Sparren().Leaving());
        r.Focus(1024);
        r.Type(1024, "?");
        // The loss of 1024 is checked inside this call, so the focus is back on 1024 before the
        // next line runs. No page change is needed, but the error still clears the leaving flag.
        r.Focus(1033);
        EXPECT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.FocusedId(), 1024);
        EXPECT_FALSE(r.Sheet().Sparren().Leaving());
        return TKwSheetEnd::Cancel;
    });
    run.Run(runner);
}

TEST(SparrenplanPages, TwoBadEditsGiveOneMessageEachWithoutHandingTheFocusBackAndForth)
{
    SheetRun run;
    ScriptedRunner runner([](ScriptedRunner& r) {
        // Both texts are put in before any edit has the focus, so neither has been checked yet
        // when the focus starts to move.
        r.Type(1023, "x1");
        r.Type(1024, "y2");
        r.Focus(1023);
        r.Focus(1024);  // 1023 fails and takes the focus back; 1024's loss is not checked
        EXPECT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.FocusedId(), 1023);
        r.Type(1023, "1");
        // The repaired 1023 passes, so the focus really moves on and the message count stays at 1.
        r.Focus(1024);
        EXPECT_EQ(r.messages.size(), 1u);
        r.Focus(1023);  // now 1024 is checked
        EXPECT_EQ(r.messages.size(), 2u);
        EXPECT_EQ(r.FocusedId(), 1024);
        return TKwSheetEnd::Cancel;
    });
    run.Run(runner);
}

TEST(SparrenplanPages, TextMessageFillsTheCurrentEditOnlyWithParameter13AfterAFocusLoss)
{
    struct Case {
        bool focusLost;
        uintptr_t param;
        bool acts;
    };
    // Each refused case lacks one condition: the second has the wrong parameter, the third has no
    // edit that lost the focus.
    for (const Case& c : {Case{true, 13, true}, Case{true, 12, false}, Case{false, 13, false}}) {
        SCOPED_TRACE(std::to_string(c.focusLost) + " " + std::to_string(c.param));
        SheetRun run;
        // With scale 1 the edit opens as "5", which differs from the empty text the message puts
        // in. It also passes the syntax test, so the focus moves below give no message of their
        // own.
        run.a.dSparrenBreite = 5;
        ScriptedRunner runner([&](ScriptedRunner& r) {
            if (c.focusLost) {
                r.Focus(1023);
                r.Focus(1024);
            }
            EXPECT_EQ(r.Sheet().OnUserMessage(WM_KW_SETEDITTEXT, c.param), 0);
            return TKwSheetEnd::Cancel;
        });
        run.Run(runner);
        // When the message acts, 1023 is emptied and one box appears. Otherwise both the text and
        // the message list are unchanged.
        EXPECT_EQ(runner.View(0).texts[1023].bytes(), c.acts ? "" : "5");
        EXPECT_EQ(runner.messages.size(), c.acts ? 1u : 0u);
    }
}

}  // namespace
}  // namespace kw::lumbra
