// The assertion hook and the debug log, driven with a scripted user and a fixed clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "Clock.h"
#include "FormatSettings.h"
#include "ErrorClasses.h"
#include "KWdebug.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "UiRecorder.h"

using namespace kw;

namespace {

// Gives each test a fixed clock, a log file in its own temporary folder and a recorder for message
// boxes, because the debug object and its settings are shared by the whole process.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock);
        KWdebug_ResetForTests();
        // Assertion boxes depend on the thread: the test's own thread is made the main one, and
        // the worker test relies on being another.
        SetMainThreadId(std::this_thread::get_id());
        // Set after the reset, so that the START line does not end up in the file that Messages()
        // reads.
        GetDbg().SetLogFile(tmp.file("dbg.txt"));
    }
    void TearDown() override {
        KWdebug_ResetForTests();
        ResetFormatSettings();
        // The clock goes last, so that the steps before it still run with the fixed time.
        SetClock(nullptr);
    }

    // The messages of the log file: each line without its time stamp, pid and tab.
    std::vector<std::string> Messages() const {
        // Reads the file anew on each call, so a test can look between two steps.
        std::vector<std::string> out;
        const std::string text = kwtest::ReadFileBytes(GetDbg().LogFile());
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find("\r\n", pos);
            // A last line without CR LF is kept; pos then lies behind the end and the loop stops.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            const auto tab = line.find('\t');
            // Cuts at the first tab. A line without one, such as the "old line" of Touch, is kept
            // whole.
            out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
            pos = end + 2;
        }
        return out;
    }

    // Sets the file's modification time to the given local date at noon.
    static void Touch(const std::string& path, int y, int m, int d) {
        // Written before the time is set, since writing would move the time to now.
        kwtest::WriteFileBytes(path, "old line\r\n");
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_hour = 12;
        // Lets mktime find out whether daylight saving applies; noon keeps an hour's shift from
        // changing the date.
        tm.tm_isdst = -1;
        const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // The order of the members matters: tmpFolder takes its path from tmp, and on destruction the
    // variable is restored before the folder goes.
    kwtest::TempDir tmp;
    kwtest::ScopedEnv tmpFolder{"TMPDIR", tmp.path().string()};
    ManualClock clock{TLocalDateTime{2026, 3, 10, 14, 5, 6, 7}};
    kwtest::UiRecorder ui;
};

// Expected line number of the check in Fail, which therefore has to stay on the very next line
// with nothing in between.
constexpr int kFailLine = __LINE__ + 1;
void Fail(const char* msg) { KW_ASSERT(false, msg); }

}  // namespace

TEST_F(DebugLog, LineFormatAndEncoding) {
    GetDbg().WriteLogMessage("Grüße");
    GetDbg().WriteLogMessage("ends with LF\n");
    // An empty message writes nothing: the expected text below has two lines only.
    GetDbg().WriteLogMessage("");
    char pid[16];
    // The process id is padded with zeros to five digits; a longer one is written in full.
    std::snprintf(pid, sizeof pid, "%05d", static_cast<int>(getpid()));
    const std::string prefix = std::string("2026-03-10 14:05:06.007-PID") + pid + ":\t";
    // Umlauts are written as single bytes, FC and DF here, not as UTF-8. A message that ends in LF
    // gets no CR LF of its own.
    EXPECT_EQ(kwtest::ReadFileBytes(GetDbg().LogFile()),
              prefix + "Gr\xFC\xDF" "e\r\n" + prefix + "ends with LF\n");
    SetTimeSeparator(u'.');  // the time separator is the process setting's
    GetDbg().WriteLogMessage("dots");
    // The leading line feed ties the match to the start of a line; the date keeps its hyphens.
    EXPECT_NE(kwtest::ReadFileBytes(GetDbg().LogFile()).find("\n2026-03-10 14.05.06.007-PID"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat(GetDbg().LogFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebugLog, LogFileOfAnEarlierDayIsReplaced) {
    const std::string yesterday = tmp.file("yesterday.txt");
    const std::string today = tmp.file("today.txt");
    Touch(yesterday, 2026, 3, 9);
    Touch(today, 2026, 3, 10);

    // The clock says 10 March, so the file of the 9th is deleted as soon as it is named, while the
    // file of the 10th is kept and appended to.
    GetDbg().SetLogFile(yesterday);
    EXPECT_EQ(access(yesterday.c_str(), F_OK), -1);
    GetDbg().SetLogFile(today);
    GetDbg().SendMsg("new line");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"old line", "new line"}));
}

TEST_F(DebugLog, LogFileNames) {
    TKwDbg& dbg = GetDbg();
    // A bare name goes to the temporary folder, a full path is taken as it is, and an empty name
    // yields a generated one that ends in ".txt".
    dbg.SetLogFile("bare.txt");
    EXPECT_EQ(dbg.LogFile(), tmp.path().string() + "/bare.txt");
    dbg.SetLogFile(tmp.file("full.txt"));
    EXPECT_EQ(dbg.LogFile(), tmp.file("full.txt"));
    dbg.SetLogFile("");
    EXPECT_EQ(dbg.LogFile().rfind(tmp.path().string() + "/", 0), 0u);
    EXPECT_EQ(dbg.LogFile().substr(dbg.LogFile().size() - 4), ".txt");
}

TEST_F(DebugLog, ShowLogFileOpensAnExistingLogOnly) {
    // Static, because the hook below captures nothing and could not reach a local list.
    static std::vector<std::string> opened;
    opened.clear();
    SetOpenDocumentHook([](const std::string& path) { opened.push_back(path); });
    GetDbg().SetLogFile(tmp.file("missing.txt"));
    GetDbg().ShowLogFile();
    GetDbg().SendMsg("now it exists");
    GetDbg().ShowLogFile();
    SetOpenDocumentHook(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{tmp.file("missing.txt")}));
}

TEST_F(DebugLog, FirstLineNamesTheStart) {
    // No message is sent here: after a reset, asking for the log is enough for its START line to
    // be there.
    KWdebug_ResetForTests();
    const std::string text = kwtest::ReadFileBytes(GetDbg().LogFile());
    EXPECT_NE(text.find("\t---------------- START "), std::string::npos);
}

TEST_F(DebugLog, FormattedLines) {
    TKwDbg& dbg = GetDbg();
    std::vector<std::string> sink;
    dbg.SetSendMsg([&](const std::string& t) { sink.push_back(t); });
    // Headers fill 80 columns: 38 + 4 + 38 for "AB", while "ABC" takes 5 and leaves the odd column
    // out on the right. An empty header writes nothing, and 79 characters with their blanks leave
    // no room for a rule.
    dbg.SendHeader("AB");
    dbg.SendHeader("ABC");
    dbg.SendHeader("");
    dbg.SendHeader(std::string(79, 'n'));
    dbg.SendBoolean("on", true);
    dbg.SendBoolean("off", false);
    dbg.SendInteger("i", -3);
    dbg.SendFloat("f", 2.5);
    dbg.SendString("s", "v");
    dbg.SendBreak('-');
    dbg.SendMsgEx(1, "ex");
    dbg.SendHint("h");
    dbg.SendWarning("w");
    dbg.SendFmtMsg("%d-%s", {1, "x"});
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.u.lVal = 17;
    dbg.SendVariant("var", v);

    const std::vector<std::string> want = {
        std::string(38, '=') + " AB " + std::string(38, '='),
        std::string(38, '=') + " ABC " + std::string(37, '='),
        " " + std::string(79, 'n') + " ",
        "[X] on",
        "[ ] off",
        "i = -3",
        "f = 2.50",
        "s = v",
        std::string(80, '-'),
        "ex",
        "Hint: h",
        "Warning: w",
        "1-x",
        "var=17",
    };
    EXPECT_EQ(Messages(), want);
    // Only SendMsg and what goes through it reach the second sink.
    EXPECT_EQ(sink, (std::vector<std::string>{"Hint: h", "Warning: w", "1-x"}));

    v.vt = VT_R8;  // no text form: raises and writes nothing
    EXPECT_THROW(dbg.SendVariant("var", v), Exception);
    EXPECT_EQ(Messages().size(), want.size());
}

TEST_F(DebugLog, AssertionsWithoutVerboseSwitch) {
    GetDbg().SetVerbose(false);
    for (int i = 1; i <= 300; ++i) Fail(("failure " + std::to_string(i)).c_str());
    const auto lines = Messages();
    // 1..200 and the 300th are logged, 201..299 leave no trace; no box at all.
    ASSERT_EQ(lines.size(), 201u * 2);
    EXPECT_EQ(lines[0], "ASSERTION FAILURE: failure 1");
    EXPECT_EQ(lines[1], "in \"KWdebug_test.cpp\" at line number " + std::to_string(kFailLine) + ".");
    // Each failure takes two lines, so index 399 is the second line of the 200th, and index 400
    // starts the next one logged, the 300th.
    EXPECT_EQ(lines[399], lines[1]);
    EXPECT_EQ(lines[400], "ASSERTION FAILURE: failure 300");
    EXPECT_TRUE(ui.Calls().empty());
    // Failures that leave no trace in the log are counted all the same.
    EXPECT_EQ(KWdebug_AssertionCount(), 300);
}

TEST_F(DebugLog, AssertionBoxAnswers) {
    // The answers are used in order: Retry lets the first check return, Abort makes the second one
    // raise.
    ui.Script({IDRETRY, IDABORT});
    Fail("first");
    try {
        // An empty text reads "Unspecified Error" in the box and "Assertion failed" in the
        // exception.
        Fail("");
        FAIL() << "Abort must raise at the check";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Assertion failed (KWdebug_test.cpp, line " + std::to_string(kFailLine) + ")");
    }
    ASSERT_EQ(ui.Calls().size(), 2u);
    const auto box = ui.Calls()[1];
    EXPECT_EQ(box.caption, "ASSERTION (AUSNAHME) Cancel=Stop; Ignore=Ignore further assertions");
    EXPECT_EQ(box.text.rfind("ASSERTION FAILURE: Unspecified Error\r\nin \"KWdebug_test.cpp\" at line number ", 0), 0u);
    EXPECT_EQ(box.flags, MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONINFORMATION | MB_SYSTEMMODAL | MB_SETFOREGROUND);

    // Ignore switches further boxes off for good.
    ui.Clear();
    ui.Script({IDIGNORE});
    // Two failures but one box: Ignore turns the verbose switch off, which the second check then
    // finds.
    Fail("third");
    Fail("fourth");
    EXPECT_EQ(ui.Calls().size(), 1u);
    EXPECT_FALSE(GetDbg().Verbose());
}

TEST_F(DebugLog, WorkerThreadAssertionIsLoggedWithoutBox) {
    std::thread worker([] { Fail("in worker"); });
    // The join makes sure that the line is written before the log is read.
    worker.join();
    EXPECT_TRUE(ui.Calls().empty());
    EXPECT_EQ(Messages()[0], "ASSERTION FAILURE: in worker");
}

TEST_F(DebugLog, WarnFmtAssertsOnlyTheFirstTime) {
    GetDbg().SetVerbose(false);
    for (int i = 0; i < 3; ++i) GetDbg().WarnFmt("disk %s low", {"C"});
    const auto lines = Messages();
    // Two lines from the assertion of the first call and one plain line from each later call, all
    // numbered by the same counter.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ASSERTION FAILURE: Warn(1) disk C low");
    EXPECT_EQ(lines[1].rfind("in \"KWdebug.cpp\" at line number ", 0), 0u);
    EXPECT_EQ(lines[2], "Warn(2) disk C low");
    EXPECT_EQ(lines[3], "Warn(3) disk C low");
}

TEST_F(DebugLog, Whiteboard) {
    TKwDbgStatusWhiteboard& wb = GetDbg().WhiteBoard();
    // While the whiteboard is empty the answer is an empty text; once a section exists, an unknown
    // name gets a message instead.
    EXPECT_EQ(wb.GetWitheboardSection("Db"), "");
    // No section has been chosen yet, so this line is dropped.
    wb.AddLine("ignored", "no section selected");
    wb.SendSection("Db", "open");
    wb.AddLine("Handle", "3");
    wb.AddLine("", "blank comment");
    wb.AddLine(std::string(22, 'c'), "long");
    wb.SendSection("DB", "closed");  // same section, other case: lines replaced
    wb.AddLine("ä", "x");
    // The title is filled up to 60 columns: 8 characters and 52 signs.
    const std::string title = "==== Db " + std::string(52, '=');
    // Names are padded to 21 characters; "ä" counts as one despite its two bytes, so 20 blanks
    // follow it.
    const std::string lines = "closed\r\nä" + std::string(20, ' ') + " x\r\n";
    EXPECT_EQ(wb.GetWitheboardSection("Db"), title + "\r\n" + lines);
    // Reading a section is exact about case, although sending to "DB" above went to "Db".
    EXPECT_EQ(wb.GetWitheboardSection("DB"), "==== DB " + std::string(52, '=') + "\r\nSection \"DB\" does not exist.");
    EXPECT_EQ(DbgWhiteboardText(), "\r\nDb\r\n" + lines);

    wb.BeginUpdate();
    wb.SendSection("Net", "up");
    EXPECT_EQ(DbgWhiteboardText(), "\r\nDb\r\n" + lines);  // no refresh while updating
    // Without the verbose switch, the assertion expected next is logged and opens no box.
    GetDbg().SetVerbose(false);
    wb.BeginUpdate();
    EXPECT_EQ(Messages().back().rfind("in \"KWdebug.cpp\" at line number ", 0), 0u);
    EXPECT_EQ(Messages()[Messages().size() - 2], "ASSERTION FAILURE: DbgStatusWhiteboard: multiple BeginUpdate not expected");
    wb.EndUpdate();
    wb.EndUpdate();
    EXPECT_EQ(DbgWhiteboardText(), "\r\nDb\r\n" + lines);  // EndUpdate does not refresh

    KWdebug_Finalize();
    EXPECT_EQ(DbgWhiteboardText(), "");
}

TEST_F(DebugLog, EventBufferKeepsTheLastLines) {
    TKwDbgEventLogBuffer& buf = GetDbg().EventLogBuffer();
    // One message more than the buffer holds: m1 falls out and m2 becomes the first.
    for (int i = 1; i <= 401; ++i) buf.SendMsg("m" + std::to_string(i));
    const std::string text = DbgEventLogBufferText();
    EXPECT_EQ(text.rfind("2026-03-10 14:05:06.007:\tm2\r\n", 0), 0u);
    // The line end is part of the search, otherwise m10 and others would match too.
    EXPECT_EQ(text.find("\tm1\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tm401\r\n"), std::string::npos);
    // After the limit drops to 2, the next message leaves just m401 and itself.
    buf.SetBufferLimit(2);
    buf.SendMsg("last");
    EXPECT_EQ(buf.AsSupportInfo(), "==== Event Log Buffer " + std::string(38, '=') +
                                       "\r\n2026-03-10 14:05:06.007:\tm401\r\n2026-03-10 14:05:06.007:\tlast\r\n");
}
