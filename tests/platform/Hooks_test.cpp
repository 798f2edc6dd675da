/*
 * Checks that the clock, the dialogs and the process exit can each be replaced, and how they
 * behave when nothing replaces them. A replacement outlives the call that installs it, so every
 * test that sets one puts the former state back, by hand or when a scope object ends. With no
 * recorder in place a dialog is answered from its flags and, if KW_UI_LOG names a file, logged
 * there. Cases that could end or block the process run in a child through EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "Clock.h"
#include "ProcessExit.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "UiHook.h"
#include "UiRecorder.h"

namespace kw {
namespace {

TEST(ManualClock, SleepAndAdvanceMoveTimeAcrossDateBoundaries)
{
    // The tick count starts 256 below 2^32. The sleep of 150 leaves it short of the wrap, and the
    // later advance of 7200000 carries it over, to 7199894.
    ManualClock clock({2023, 12, 31, 23, 59, 59, 900}, 0xFFFFFF00u);
    SetClock(&clock);
    SleepMs(150);
    EXPECT_EQ(NowLocal(), (TLocalDateTime{2024, 1, 1, 0, 0, 0, 50}));
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u + 150u);
    // Set moves only the calendar: the tick count checked below is still the start plus the 150
    // slept and the 7200000 advanced.
    clock.Set({2024, 2, 28, 23, 0, 0, 0});
    clock.Advance(2 * 3600 * 1000);
    EXPECT_EQ(NowLocal(), (TLocalDateTime{2024, 2, 29, 1, 0, 0, 0}));
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u + 150u + 7200000u);  // wraps at 2^32
    // Advance moves time without counting as sleep, so only the 150 from SleepMs shows here.
    EXPECT_EQ(clock.SleptMs(), 150u);
    // The high-resolution counter moves with both, in nanoseconds; Set leaves it alone.
    EXPECT_EQ(QueryPerformanceFrequency(), 1000000000);
    // INT64_C keeps the product in 64 bits: 7200150 ms are 7200150000000 ns, far beyond an int.
    EXPECT_EQ(QueryPerformanceCounter(), (150 + INT64_C(7200000)) * 1000000);
    // The clock is a local of this test, so it must be uninstalled before it goes out of scope.
    // The checks above are non-fatal, so a failed one still reaches this line.
    SetClock(nullptr);
    EXPECT_GE(NowLocal().year, 2020);
    const int64_t a = QueryPerformanceCounter();
    EXPECT_LE(a, QueryPerformanceCounter());
}

TEST(HeadlessUi, AnswersTheDefaultButton)
{
    // A default button the box does not have falls back to the first one: MB_DEFBUTTON3 on a box
    // with only OK gives IDOK, MB_DEFBUTTON4 on Retry/Cancel gives IDRETRY. Icon and modality bits
    // do not change the answer.
    struct Case {
        uint32_t flags;
        int answer;
    } boxes[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON3, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_TASKMODAL, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON4, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
    };
    for (const auto& c : boxes) {
        EXPECT_EQ(DefaultMessageBoxResult(c.flags), c.answer) << std::hex << c.flags;
    }
    // A dialog's buttons are a set without a default flag, so the answer follows a fixed
    // preference: Retry comes before Abort and Ignore, No before Cancel, and an empty set gives
    // mrNone.
    struct DlgCase {
        TMsgDlgButtons buttons;
        int answer;
    } dialogs[] = {
        {mbYes | mbNo, mrYes}, {mbOK | mbCancel, mrOk}, {mbAbort | mbRetry | mbIgnore, mrRetry},
        {mbNo | mbCancel, mrNo}, {mbClose, mrClose}, {0, mrNone},
    };
    for (const auto& c : dialogs) {
        EXPECT_EQ(DefaultMessageDlgResult(c.buttons), c.answer) << c.buttons;
    }
}

TEST(HeadlessUi, LogsEachCallOnOneLineToTheNamedFile)
{
    kwtest::TempDir dir;
    const std::string log = dir.file("ui.log");
    {
        kwtest::ScopedEnv uiLog("KW_UI_LOG", log);
        EXPECT_EQ(MessageBox(0, "Torvik in Version 9 nicht gefunden", "Norvane", MB_OK), IDOK);
        EXPECT_EQ(MessageDlg("Datei fehlt\r\nweiter?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes);
        ShowExceptionDialog("boom");
    }
    const std::string text = kwtest::ReadFileBytes(log);
    EXPECT_NE(text.find("Norvane: Torvik in Version 9 nicht gefunden\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Datei fehlt\\r\\nweiter?\n"), std::string::npos) << text;
    EXPECT_NE(text.find("boom\n"), std::string::npos) << text;
    // Three calls, three line ends: the CR LF inside the dialog text is written as visible
    // escapes, otherwise it would add a fourth.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// The log is named from outside, often in a folder others can write to: it is written only
// as a private file of ours, and a box whose log is refused still answers.
TEST(HeadlessUi, TheLogIsPrivateAndNothingPlantedAtItsNameIsWritten)
{
    kwtest::TempDir dir;
    {
        kwtest::ScopedEnv env("KW_UI_LOG", dir.file("ui.log"));
        EXPECT_EQ(MessageBox(0, "geheim", "Norvane", MB_OK), IDOK);
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(dir.file("ui.log").c_str(), &st));
    // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly 0600.
    EXPECT_EQ(0600u, st.st_mode & 07777);

    // The link's target exists and is empty beforehand, so a write that followed the link would
    // show up in it.
    kwtest::WriteFileBytes(dir.file("target"), "");
    ASSERT_EQ(0, ::symlink(dir.file("target").c_str(), dir.file("link").c_str()));
    kwtest::ScopedEnv env("KW_UI_LOG", dir.file("link"));
    EXPECT_EQ(MessageBox(0, "geheim", "Norvane", MB_YESNO), IDYES);
    EXPECT_EQ("", kwtest::ReadFileBytes(dir.file("target")));
}

TEST(HeadlessUi, TheLogSkipsAFileOfAnotherOwner)
{
    if (::geteuid() != 0) GTEST_SKIP() << "planting a file of another owner needs root";
    kwtest::TempDir dir;
    const std::string planted = dir.file("ui.log");
    kwtest::WriteFileBytes(planted, "");
    ASSERT_EQ(0, ::chown(planted.c_str(), 65534, 65534));
    // Mode 0666 and root rights mean permissions do not stop the write; the file stays empty only
    // if the logger itself declines it.
    ASSERT_EQ(0, ::chmod(planted.c_str(), 0666));
    kwtest::ScopedEnv env("KW_UI_LOG", planted);
    EXPECT_EQ(MessageBox(0, "geheim", "Norvane", MB_OK), IDOK);
    EXPECT_EQ("", kwtest::ReadFileBytes(planted)) << "another user would read every box";
}

// A FIFO at the name would hold the box (and every other thread's box) until a reader came.
// The alarm only ends a stuck child so that the fault shows as a failure, not a hang.
TEST(HeadlessUiDeathTest, AFifoAtTheLogsNameDoesNotHoldTheBox)
{
    kwtest::TempDir dir;
    const std::string fifo = dir.file("ui.log");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    kwtest::ScopedEnv env("KW_UI_LOG", fifo);
    // The child reports the box's answer through its exit code. If the alarm fires, the child dies
    // by a signal, which ExitedWithCode(0) does not accept.
    EXPECT_EXIT(
        {
            ::alarm(10);
            ::_exit(MessageBox(0, "geheim", "Norvane", MB_OK) == IDOK ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UiRecorder, ScriptsAnswersRecordsCallsAndRestoresThePreviousHook)
{
    kwtest::UiRecorder outer;
    {
        kwtest::UiRecorder rec;
        // Answers are handed out in call order whatever the kind of dialog. Once both are used,
        // the third call gets its default button, here the second one, Cancel.
        rec.Script({IDNO, mrCancel});
        rec.SetActiveWindow(77);
        EXPECT_EQ(MessageBox(5, "Weiter?", "Norvane", MB_YESNO), IDNO);
        EXPECT_EQ(MessageDlg("Abbrechen?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel), mrCancel);
        EXPECT_EQ(MessageBox(0, "Fertig", "Norvane", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);  // script used up
        ShowExceptionDialog("kaputt");
        EXPECT_EQ(GetActiveWindow(), 77u);
        const auto calls = rec.Calls();
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].kind, kwtest::UiCall::kMessageBox);
        EXPECT_EQ(calls[0].owner, 5u);
        EXPECT_EQ(calls[0].caption, "Norvane");
        EXPECT_EQ(calls[0].flags, MB_YESNO);
        EXPECT_EQ(calls[1].kind, kwtest::UiCall::kMessageDlg);
        EXPECT_EQ(calls[1].type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(calls[3].kind, kwtest::UiCall::kException);
        EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"Weiter?", "Abbrechen?", "Fertig", "kaputt"}));
    }
    EXPECT_EQ(&UiHook(), &outer);
    MessageBox(0, "danach", "x", MB_OK);
    // The outer recorder holds only the last text, so the calls made while the inner one was
    // installed did not reach it.
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"danach"});
}

TEST(ProcessExit, HookReplacesTheExit)
{
    // Throwing is how the hook gets control back out of KwExitProcess; the exit code travels as
    // the exception's text.
    TProcessExitHook previous = SetProcessExitHook([](int code) { throw std::runtime_error(std::to_string(code)); });
    try {
        KwExitProcess(3);
        ADD_FAILURE() << "returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "3");
    }
    SetProcessExitHook(previous);
}

TEST(ProcessExitDeathTest, DefaultEndsTheProcessWithTheCode)
{
    EXPECT_EXIT(KwExitProcess(7), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace kw
