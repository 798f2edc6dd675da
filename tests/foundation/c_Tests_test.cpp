/*
 * Exercises the start-up test registry together with its stop watch, its time records and the date
 * switch. Tests are registered by name with a class and a context; Start then asks which ones to
 * run if there are several, creates them, runs them and logs their duration. Scoped fakes for
 * clock, dialogs and debug output make the results repeatable, and a Trace handed over as the
 * context collects what the runs did. The command line, the decimal separator and the build
 * profile are shared state, so tests that change them set them back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "BuildProfile.h"
#include "CommandLine.h"
#include "DebugOutputRecorder.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "KWdebug.h"
#include "TestScopes.h"
#include "UiRecorder.h"
#include "c_Tests.h"

namespace kw {
namespace {

TEST(StopWatch, DurationTexts)
{
    // Below 1000 ms, negatives included, the text is in milliseconds. From there the value is
    // rounded to whole seconds before it is split: 59499 gives 59 s, but 59500 gives 60 s and so
    // "01m:00s". Hours are not cut at a day: 90061 s is 25 h, 1 min and 1 s.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0ms"},       {999, "999ms"},        {-1500, "-1500ms"},        {1000, "1s"},
        {1499, "1s"},     {1500, "2s"},          {59499, "59s"},            {59500, "01m:00s"},
        {61000, "01m:01s"}, {3599499, "59m:59s"}, {3599500, "01h:00m:00s"}, {90061000, "25h:01m:01s"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(StopWatchDurationText(ms), text) << ms;
}

TEST(StopWatch, NestedItemsStopLastFirstWithTheirDurations)
{
    ManualClock clock;
    kwtest::ScopedClock scoped(clock);
    TKWStopWatch watch;
    // Stop without a started item returns nothing and does no harm; the same is checked again
    // after the last item has been taken.
    EXPECT_EQ(watch.Stop(), nullptr);
    watch.Start("outer");
    clock.Advance(1000);
    watch.Start("inner");
    clock.Advance(250);
    watch.Start();
    const ComPtr<IKWStopWatchItem> blank = watch.Stop();
    const ComPtr<IKWStopWatchItem> inner = watch.Stop();
    clock.Advance(59000);
    const ComPtr<IKWStopWatchItem> outer = watch.Stop();
    EXPECT_EQ(watch.Stop(), nullptr);
    ASSERT_TRUE(blank && inner && outer);
    EXPECT_EQ(blank->GetHint(), "");
    EXPECT_EQ(blank->GetDurationAsMs(), 0);
    EXPECT_EQ(inner->GetHint(), "inner");
    EXPECT_EQ(inner->GetDurationAsMs(), 250);
    EXPECT_EQ(outer->GetHint(), "outer");
    // The outer item spans the inner one: 1000 + 250 + 59000 = 60250 ms, which rounds to 60 s for
    // the text.
    EXPECT_EQ(outer->GetDurationAsMs(), 60250);
    EXPECT_EQ(outer->GetDurationAsStr(), "01m:00s");

    watch.Start("never stopped");  // freed with the watch
}

TEST(TimeRecord, AddsUpPairsAndFormatsWithTheProcessSeparator)
{
    ManualClock clock;
    kwtest::ScopedClock scoped(clock);
    // The separator holds for the process, so the reset at the end is needed to keep later tests
    // from seeing the comma.
    SetDecimalSeparator(u',');
    TTimeRecord r;
    r.Info = "fetch";
    // With no pair counted yet there is no average to show, so both texts leave that field out
    // instead of dividing by zero.
    EXPECT_EQ(r.ToStr(), "0 0,000s fetch");
    EXPECT_EQ(r.ToCsv(), "fetch;0;0,000s");
    r.Start();
    clock.Advance(1500);
    r.Stop();
    EXPECT_DOUBLE_EQ(r.dT, 1.5);
    r.Start();
    clock.Advance(250);
    r.Stop();
    EXPECT_EQ(r.Si, 2u);
    // dT holds just the latest pair, while ST adds them up: 1.5 + 0.25 = 1.75 s. Over two pairs
    // that is an average of 875 ms, the extra field in the texts below.
    EXPECT_DOUBLE_EQ(r.dT, 0.25);
    EXPECT_DOUBLE_EQ(r.ST, 1.75);
    EXPECT_EQ(r.ToStr(), "2 1,750s 875,000ms fetch");
    EXPECT_EQ(r.ToCsv(), "fetch;2;1,750s;875,000ms");
    ResetFormatSettings();
}

// A test that records its runs and can stop the registry or fail.
struct Trace {
    std::vector<std::string> runs;
    TKWAppTest* seenInstance = nullptr;
    TKWAppTest** instanceVar = nullptr;
    int stopAfter = 0;   // calls Stop on this run
    bool fail = false;
};

class RecordingTest : public TKWAppTest {
public:
    // The context is cast without a check, so each registration of this class has to pass the
    // address of a Trace that outlives the run.
    explicit RecordingTest(void* context) : TKWAppTest(context), trace_(*static_cast<Trace*>(context)) {}
    int Run() override
    {
        // Recorded before anything can throw, so a failing run is counted as well.
        trace_.runs.push_back(Name());
        // Reads the caller's instance variable during the run, since it is empty again once Start
        // has returned.
        if (trace_.instanceVar) trace_.seenInstance = *trace_.instanceVar;
        // Left on the watch when the test throws below; the exception test relies on that to see
        // whether Start cleans up.
        Tests()->StopWatch().Start("left by the test");
        if (trace_.fail) throw std::runtime_error("test failed");
        // Runs count from 1, so the default stopAfter of 0 matches none of them.
        if (static_cast<int>(trace_.runs.size()) == trace_.stopAfter) Tests()->Stop();
        Tests()->StopWatch().Stop();
        return static_cast<int>(trace_.runs.size());
    }

private:
    Trace& trace_;
};

class DisabledTest : public RecordingTest {
public:
    using RecordingTest::RecordingTest;
    static bool IsEnabled() { return false; }
};

class AppTestsTest : public ::testing::Test {
protected:
    // The switch has to be on the command line before a test body creates its registry, or nothing
    // could be registered.
    void SetUp() override { SetCommandLine({"prog", "/TEST"}); }
    void TearDown() override { SetCommandLine({}); }

    TKWAppTestClass Recording() { return KWAppTestClass<RecordingTest>("RecordingTest"); }

    ManualClock clock;
    // Declared after the clock it installs, so it is destroyed first and the clock is still alive
    // while it is in use.
    kwtest::ScopedClock scoped{clock};
    kwtest::UiRecorder ui;
    kwtest::DebugOutputRecorder log;
    Trace trace;
};

TEST_F(AppTestsTest, WithoutTheSwitchNothingIsRegisteredOrRun)
{
    // The switch needs exactly one leading '-' or '/' and then the whole word; letter case does
    // not matter, as "-Test" shows at the end.
    for (const char* arg : {"test", "--test", "-tests", "-", "x/test"}) {
        SetCommandLine({"prog", arg});
        TKWAppTests tests;
        EXPECT_FALSE(tests.Enabled()) << arg;
        tests.RegisterTest("A", Recording(), nullptr, &trace);
        tests.Start();
        EXPECT_TRUE(tests.Names().empty());
    }
    EXPECT_TRUE(trace.runs.empty());
    EXPECT_TRUE(ui.Calls().empty());
    SetCommandLine({"prog", "-Test"});
    EXPECT_TRUE(TKWAppTests().Enabled());
}

TEST_F(AppTestsTest, RegistrationKeepsNamesSortedAndRefusesDuplicates)
{
    TKWAppTests tests;
    tests.RegisterTest("beta", Recording(), nullptr, &trace);
    tests.RegisterTest("Alpha", Recording(), nullptr, &trace);
    // An empty name and a missing class are passed over without an error, whereas a name already
    // taken raises one. "BETA" counts as taken by "beta" because names are compared without regard
    // to case.
    tests.RegisterTest("", Recording(), nullptr, &trace);
    tests.RegisterTest("gamma", nullptr, nullptr, &trace);
    EXPECT_THROW(tests.RegisterTest("BETA", Recording(), nullptr, &trace), Exception);
    EXPECT_EQ(tests.Names(), (std::vector<std::string>{"Alpha", "beta"}));
    tests.UnRegisterTest("ALPHA");
    tests.UnRegisterTest("");
    tests.UnRegisterTest("unknown");
    EXPECT_EQ(tests.Names(), (std::vector<std::string>{"beta"}));
}

TEST_F(AppTestsTest, OneTestRunsWithoutAskingAndLogsItsDuration)
{
    TKWAppTests tests;
    TKWAppTest* instance = nullptr;
    trace.instanceVar = &instance;
    tests.RegisterTest("Only", Recording(), &instance, &trace);
    tests.Start();
    EXPECT_TRUE(ui.Calls().empty());
    EXPECT_EQ(trace.runs, (std::vector<std::string>{"Only"}));
    // The instance variable is filled while the test runs and emptied afterwards, so it must not
    // be used once Start has returned.
    EXPECT_NE(trace.seenInstance, nullptr);
    EXPECT_EQ(instance, nullptr);
    // The manual clock stands still, hence 0ms; the result is what Run returned, here the number
    // of runs so far.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Test \"Only\" has been started.",
                                                     "Test \"Only\" has finished in 0ms with Result = 1"}));
    EXPECT_FALSE(tests.Running());
}

TEST_F(AppTestsTest, TheDialogPicksTestsThatRunInSortedOrder)
{
    TKWAppTests tests;
    tests.RegisterTest("gamma", Recording(), nullptr, &trace);
    tests.RegisterTest("Alpha", Recording(), nullptr, &trace);
    tests.RegisterTest("beta", Recording(), nullptr, &trace);
    tests.RegisterTest("delta", KWAppTestClass<DisabledTest>("DisabledTest"), nullptr, &trace);
    SetApplicationHandle(77);

    ui.Script({mrCancel});
    tests.Start();
    EXPECT_TRUE(trace.runs.empty());

    ui.Script({mrOk});
    // The checks follow the sorted list Alpha, beta, delta, gamma, not the order of registration.
    // beta is left out by its check, and delta is checked but still does not run.
    ui.ScriptChecks({true, false, true, true});
    tests.Start();
    EXPECT_EQ(trace.runs, (std::vector<std::string>{"Alpha", "gamma"}));  // delta's class is disabled

    const auto calls = ui.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const TCheckListDialog& d = calls[1].checkList;
    EXPECT_EQ(calls[1].kind, kwtest::UiCall::kCheckList);
    EXPECT_EQ(d.owner, 77u);
    EXPECT_EQ(d.caption, "Enable");
    EXPECT_EQ(d.items, (std::vector<std::string>{"Alpha", "beta", "delta", "gamma"}));
    EXPECT_EQ(d.buttons, (std::vector<std::string>{"Abbrechen", "OK"}));
    // Four rows of 20, the panel of 41 and 10 more give a client height of 131.
    EXPECT_EQ(std::tie(d.itemLeft, d.itemTop, d.itemPitch, d.itemWidth, d.panelHeight, d.clientHeight),
              std::make_tuple(5, 5, 20, 200, 41, 20 * 4 + 41 + 10));
    SetApplicationHandle(0);
}

TEST_F(AppTestsTest, LoopRepeatsUntilStoppedAndTerminationEndsThePass)
{
    TKWAppTests tests;
    tests.RegisterTest("A", Recording(), nullptr, &trace);
    tests.RegisterTest("B", Recording(), nullptr, &trace);
    tests.SetLoop(true);
    // Stop comes from a message handler while messages are processed between tests.
    ui.OnPendingMessages([&] {
        // Messages are processed after each test, so the third call sees three runs, A, B and A,
        // and stops the loop before B gets its second turn.
        if (trace.runs.size() == 3) tests.Stop();
    });
    ui.Script({mrOk});
    ui.ScriptChecks({true, true});
    tests.Start();
    EXPECT_EQ(trace.runs, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(ui.PendingMessageCalls(), 3);
    EXPECT_FALSE(tests.Running());
    EXPECT_FALSE(tests.Terminated());

    trace.runs.clear();
    // The handler is removed so that only the test's own Stop can end the next pass.
    ui.OnPendingMessages(nullptr);
    tests.SetLoop(false);
    trace.stopAfter = 1;  // the test itself stops the pass
    ui.Script({mrOk});
    ui.ScriptChecks({true, true});
    tests.Start();
    EXPECT_EQ(trace.runs, (std::vector<std::string>{"A"}));

    trace.runs.clear();
    // Termination is checked before the first test, so even a confirmed selection runs nothing.
    ui.SetTerminated(true);
    EXPECT_TRUE(tests.Terminated());
    ui.Script({mrOk});
    ui.ScriptChecks({true, true});
    tests.Start();
    EXPECT_TRUE(trace.runs.empty());
}

TEST_F(AppTestsTest, AnExceptionEndsTheRunAndLeavesTheRegistryStartable)
{
    TKWAppTests tests;
    TKWAppTest* instance = nullptr;
    tests.RegisterTest("Failing", Recording(), &instance, &trace);
    trace.fail = true;
    // The exception leaves Start, but only after the running flag, the instance variable and the
    // item left on the stop watch have been cleaned up. Without that, the second Start below could
    // not behave like a first one.
    EXPECT_THROW(tests.Start(), std::runtime_error);
    EXPECT_FALSE(tests.Running());
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(tests.StopWatch().Depth(), 0u);

    trace.fail = false;
    tests.Start();
    EXPECT_EQ(trace.runs, (std::vector<std::string>{"Failing", "Failing"}));
}

TEST_F(AppTestsTest, StopWatchRecordsOfATestGoToTheLogAndTheBox)
{
    class Timed : public TKWAppTest {
    public:
        explicit Timed(void* c) : TKWAppTest(c) {}
        int Run() override { return 0; }
    } test(nullptr);
    SetDecimalSeparator(u'.');
    // Creates two records. The first gets 4 pairs in 2 s, an average of 500 ms; the second stays
    // untouched and shows how an unused record is printed, with its average missing.
    test.StopWatchInit(2);
    test.TRs[0].Info = "read";
    test.TRs[0].Si = 4;
    test.TRs[0].ST = 2;
    test.StopWatchShowLog();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"----  -----", "0;read;4;2.000s;500.000ms", "1;;0;0.000s",
                                                     "----  -----"}));
    test.StopWatchShowDialog();
    ASSERT_EQ(ui.Calls().size(), 1u);
    EXPECT_EQ(ui.Calls()[0].text, "0: 4 2.000s 500.000ms read\r\n1: 0 0.000s ");
    EXPECT_EQ(ui.Calls()[0].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(ui.Calls()[0].flags, mbOK);
    ResetFormatSettings();
}

TEST(AppTestsHeadless, TheSelectionIsCancelledWithoutAUser)
{
    SetCommandLine({"prog", "-test"});
    Trace trace;
    // Two tests are registered because a single one would run without the selection being asked.
    // No dialog recorder is installed here to answer it.
    TKWAppTests tests;
    tests.RegisterTest("A", KWAppTestClass<RecordingTest>("RecordingTest"), nullptr, &trace);
    tests.RegisterTest("B", KWAppTestClass<RecordingTest>("RecordingTest"), nullptr, &trace);
    tests.Start();
    EXPECT_TRUE(trace.runs.empty());
    EXPECT_FALSE(tests.Running());
    SetCommandLine({});
}

TEST(AppTestsGlobal, CreatedAndFreedByTheUnitSteps)
{
    c_Tests_Initialize();
    TKWAppTests* global = TKWAppTests::Global();
    ASSERT_NE(global, nullptr);
    // A second initialization keeps the existing registry, so pointers obtained earlier stay
    // valid.
    c_Tests_Initialize();
    EXPECT_EQ(TKWAppTests::Global(), global);
    EXPECT_EQ(TKWAppTests::IsEnabled(), global->Enabled());
    c_Tests_Finalize();
    EXPECT_EQ(TKWAppTests::Global(), nullptr);
    EXPECT_FALSE(TKWAppTests::IsEnabled());
}

TEST(TestDate, TheSwitchValueOrToday)
{
    // The time of day is set on purpose: the fallback has to be midnight of that day, without the
    // 13:45:30.
    ManualClock clock({2024, 6, 15, 13, 45, 30, 0});
    kwtest::ScopedClock scoped(clock);
    TDateTime today = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 6, 15}, today));
    struct Case {
        std::vector<std::string> args;
        TDateTimeParts expected;  // Year 0: today
    };
    // Hours may have one digit but minutes need two, so "7:08" is accepted and "17:8" is not. A
    // value that fails in any part is dropped as a whole and today is used, even if another switch
    // holds a good date.
    const Case cases[] = {
        {{}, {0}},
        {{"-test", "05.03.2021"}, {0}},
        {{"-date:05.03.2021"}, {2021, 3, 5}},
        {{"/D:05.03.2021"}, {2021, 3, 5}},
        {{"-DATE:5.3.2021"}, {2021, 3, 5}},
        {{"-d=05.03.2021"}, {0}},            // no colon: no switch with a value
        {{"-date:31.13.2020"}, {0}},         // no such month
        {{"-date:29.02.2021"}, {0}},         // no such day
        {{"-date:01.01.20"}, {0}},           // the year has four digits
        {{"-date:05.03.2021x"}, {0}},
        {{"-date:"}, {0}},
        {{":d:05.03.2021"}, {0}},            // neither '-' nor '/' in front
        {{"-:05.03.2021"}, {0}},             // no name
        {{"-dd:05.03.2021"}, {0}},
        {{"-date:01.01.2020", "-d:05.03.2021"}, {2021, 3, 5}},  // "d" wins in either order
        {{"-d:05.03.2021", "-date:01.01.2020"}, {2021, 3, 5}},
        {{"-d:bad", "-date:01.01.2020"}, {0}},  // the winning value decides alone
        {{"-d:05.03.2021", "-d:01.01.2020"}, {2021, 3, 5}},  // the first one counts
        {{"-d:05.03.2021 7:08"}, {2021, 3, 5, 7, 8}},
        {{"-d:05.03.2021 17:08:09"}, {2021, 3, 5, 17, 8, 9}},
        {{"-d:05.03.2021 24:00"}, {0}},
        {{"-d:05.03.2021 17:8"}, {0}},
        {{"-d:05.03.2021 "}, {0}},
        {{"-d:05.03.2021 17:08:09:10"}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> line{"prog"};
        line.insert(line.end(), c.args.begin(), c.args.end());
        SetCommandLine(line);
        TDateTime expected = today;
        if (c.expected.Year != 0) {
            ASSERT_TRUE(TryEncodeDateTime(c.expected, expected));
        }
        EXPECT_DOUBLE_EQ(TestDate(), expected) << (c.args.empty() ? "(none)" : c.args.front());
    }
    SetCommandLine({});
}

TEST(AppTestsGlobal, OwnsATableDumpUnderTheSecondProfileOnly)
{
    for (const BuildProfile* profile : {&kProfileNorvaneX, &kProfileNorvane}) {
        // The profile is in place before the registry is constructed and is put back after the
        // registry is gone, since it is declared first.
        ScopedBuildProfile scoped(*profile);
        TKWAppTests tests;
        EXPECT_EQ(tests.TableDump() != nullptr, profile == &kProfileNorvane) << profile->Name;
        if (TKwTableDump* dump = tests.TableDump()) {
            EXPECT_TRUE(dump->Lines().empty());
            dump->Lines().push_back("row");
        }
    }
}

TEST(AppTestsGlobal, UnloadWithStartedStopWatchItemsAssertsUnderNorvaneOnly)
{
    const struct {
        const BuildProfile* profile;
        bool started;
        bool asserts;
    } cases[] = {
        {&kProfileNorvaneX, true, false},
        {&kProfileNorvane, true, true},
        {&kProfileNorvane, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile->Name) + (c.started ? " started" : ""));
        ScopedBuildProfile scoped(*c.profile);
        // Clears the assertion count left by earlier cases, so that the expected 0 or 1 belongs to
        // this one alone.
        KWdebug_ResetForTests();
        GetDbg().SetVerbose(false);
        std::vector<std::string> logged;
        GetDbg().SetSendMsg([&](const std::string& line) { logged.push_back(line); });
        c_Tests_Initialize();
        if (c.started) TKWAppTests::Global()->StopWatch().Start("left over");
        c_Tests_Finalize();
        // The callback refers to this iteration's list, so it has to be detached before the list
        // goes out of scope.
        GetDbg().SetSendMsg(nullptr);
        EXPECT_EQ(TKWAppTests::Global(), nullptr) << "the shut-down goes on";
        EXPECT_EQ(KWdebug_AssertionCount(), c.asserts ? 1 : 0);
        bool named = false;
        for (const std::string& line : logged) named = named || line.find("StopWatchItemStack is not destroyed") != std::string::npos;
        EXPECT_EQ(named, c.asserts);
        KWdebug_ResetForTests();
    }
}

}  // namespace
}  // namespace kw
