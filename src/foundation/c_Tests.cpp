/*
 * Runs registered self-tests one after another and times them. c_Tests_Initialize reads the
 * counter frequency and creates the process-wide registry; tests are then registered by name,
 * Start settles the selection, and RunTest creates, times, logs and destroys one test object at a
 * time. The registry owns the stop watch whose stack measures each run, and a test may nest items
 * of its own on it. The stop watch and TTimeRecord both divide by PerformanceFrequency, so their
 * durations come out as zero while it is not positive. c_Tests_Finalize ends the sequence by
 * freeing the registry.
 */
#include "c_Tests.h"

#include <algorithm>
#include <cctype>

#include "BuildProfile.h"
#include "Clock.h"
#include "CommandLine.h"
#include "DebugOutput.h"
#include "Exception.h"
#include "KWdebug.h"
#include "QUtils_Process.h"
#include "SameText.h"
#include "UiHook.h"
#include "QVars.h"
#include "c_Test_EnableDlg.h"

namespace kw {

namespace {

constexpr const char* kStopWatchNotDestroyedText = "StopWatchItemStack is not destroyed";

// Set by CreateGlobal and cleared by the destructor, so it is either null or points at a live
// registry.
TKWAppTests* g_appTests = nullptr;

// The command line holds "-Switch" or "/Switch" (case ignored) as an argument of its own.
bool FindCmdLineSwitch(std::string_view Switch)
{
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string arg = ParamStr(i);
        // The size test rejects a lone "-" or "/". The whole rest has to match: "-test" counts for
        // "test", "-test:1" does not.
        if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') && SameText(std::string_view(arg).substr(1), Switch))
            return true;
    }
    return false;
}

// The value of the first "-name:value" or "/name:value" argument whose name is Switch (case
// ignored); false when there is none.
bool FindCmdLineValue(std::string_view Switch, std::string& Value)
{
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string arg = ParamStr(i);
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) continue;
        const std::size_t colon = arg.find(':');
        // The name needs at least one character: "-d:1.2.2024" has its colon at index 2, while
        // "-:x" has it at 1 and is skipped. Only the first colon splits, so a time such as "10:30"
        // stays whole in the value.
        if (colon == std::string::npos || colon < 2) continue;
        if (!SameText(std::string_view(arg).substr(1, colon - 1), Switch)) continue;
        Value = arg.substr(colon + 1);
        return true;
    }
    return false;
}

// Reads a run of min..max decimal digits at pos; false when there are fewer than min.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max, int& value)
{
    std::size_t n = 0;
    value = 0;
    // On failure pos has already moved past the digits read, so a caller has to give up then, as
    // TryParseTestDate does. The limit max also bounds value: four digits give 9999 at the most.
    while (n < max && pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= min;
}

bool ReadChar(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// "d.M.yyyy[ hh:mm[:ss]]" as a date-time; false for any other text or an invalid value.
bool TryParseTestDate(std::string_view text, TDateTime& out)
{
    TDateTimeParts parts;
    std::size_t pos = 0;
    if (!ReadNumber(text, pos, 1, 2, parts.Day) || !ReadChar(text, pos, '.') ||
        !ReadNumber(text, pos, 1, 2, parts.Month) || !ReadChar(text, pos, '.') ||
        !ReadNumber(text, pos, 4, 4, parts.Year))
        return false;
    // The hour may have one digit, minutes and seconds need two: "1.2.2024 9:05" passes, while
    // "1.2.2024 9:5" and a date with only a trailing blank fail.
    if (pos < text.size()) {
        if (!ReadChar(text, pos, ' ') || !ReadNumber(text, pos, 1, 2, parts.Hour) || !ReadChar(text, pos, ':') ||
            !ReadNumber(text, pos, 2, 2, parts.Minute))
            return false;
        if (pos < text.size() && (!ReadChar(text, pos, ':') || !ReadNumber(text, pos, 2, 2, parts.Second)))
            return false;
        // Rejects anything behind the seconds, as in "1.2.2024 10:30:15x".
        if (pos != text.size()) return false;
    }
    // The scan checks only the form, so "31.2.2024" gets this far and the encoder decides on it.
    return TryEncodeDateTime(parts, out);
}

// Whole milliseconds of counts at frequency, truncated, without overflowing the product.
int64_t CountsToMs(int64_t counts, int64_t frequency)
{
    if (frequency <= 0) return 0;
    // Whole seconds and the remainder are converted apart: 25,000,000 counts at 10,000,000 per
    // second give 2 * 1000 + 5,000,000 * 1000 / 10,000,000 = 2500.
    return counts / frequency * 1000 + counts % frequency * 1000 / frequency;
}

}  // namespace

// --- TTimeRecord -----------------------------------------------------------------------------

void TTimeRecord::Start() { T0 = QueryPerformanceCounter(); }

void TTimeRecord::Stop()
{
    T1 = QueryPerformanceCounter();
    // Without a frequency the pair adds 0 seconds, yet it still counts in Si and so in the mean.
    dT = PerformanceFrequency > 0 ? static_cast<double>(T1 - T0) / static_cast<double>(PerformanceFrequency) : 0.0;
    ST += dT;
    ++Si;
}

std::string TTimeRecord::ToCsv() const
{
    // The mean is only formed when there is a pair to divide by: 1.5 s over 3 pairs gives
    // "500.000ms".
    if (Si > 0) return Format("%s;%d;%.3fs;%.3fms", {Info, Si, ST, ST / Si * 1000});
    return Format("%s;%d;%.3fs", {Info, Si, ST});
}

std::string TTimeRecord::ToStr() const
{
    if (Si > 0) return Format("%d %.3fs %.3fms %s", {Si, ST, ST / Si * 1000, Info});
    return Format("%d %.3fs %s", {0, ST, Info});
}

// --- stop watch ------------------------------------------------------------------------------

std::string StopWatchDurationText(int64_t ms)
{
    if (ms < 1000) return Format("%dms", {ms});
    // Rounds to the nearest second before the unit is chosen, so that no "60s" can appear: 59,499
    // ms gives "59s", 59,500 ms becomes 60 and prints "01m:00s".
    const int64_t s = (ms + 500) / 1000;
    if (s < 60) return Format("%ds", {s});
    if (s / 60 < 60) return Format("%2.2dm:%2.2ds", {s / 60, s % 60});
    return Format("%2.2dh:%2.2dm:%2.2ds", {s / 3600, (s / 60) % 60, s % 60});
}

int64_t TKWStopWatchItem::GetDurationAsMs() { return CountsToMs(FEndTime - FStartingTime, PerformanceFrequency); }

void TKWStopWatch::Start(const std::string& AHint)
{
    FStack.push_back(ComPtr<TKWStopWatchItem>(new TKWStopWatchItem(AHint, QueryPerformanceCounter())));
}

// Ends the item of the latest Start, so nested timings have to be closed innermost first. The
// stack gives up its reference, and the returned one keeps the item alive for the caller.
ComPtr<IKWStopWatchItem> TKWStopWatch::Stop()
{
    if (FStack.empty()) return nullptr;
    ComPtr<TKWStopWatchItem> item = std::move(FStack.back());
    FStack.pop_back();
    item->SetEndTime(QueryPerformanceCounter());
    return ComPtr<IKWStopWatchItem>(item.get());
}

// --- test date --------------------------------------------------------------------------------

TDateTime TestDate()
{
    std::string value;
    TDateTime date = 0;
    // A "d" switch wins as soon as it is present: if its value is no date, "date" is not tried and
    // today is returned.
    if ((FindCmdLineValue("d", value) || FindCmdLineValue("date", value)) && TryParseTestDate(value, date)) return date;
    return DateOf(Now());
}

// --- TKWAppTest ------------------------------------------------------------------------------

void TKWAppTest::StopWatchShowDialog() const
{
    std::string text;
    for (std::size_t i = 0; i < TRs.size(); ++i) {
        if (i > 0) text += "\r\n";
        // The text so far goes in as an argument, not as part of the format, so a percent sign in
        // a record's Info is not taken for a directive.
        text = Format("%s%d: %s", {text, i, TRs[i].ToStr()});
    }
    MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
}

void TKWAppTest::StopWatchShowLog() const
{
    TKWAppTests::LogMsgFmt("---- %s -----", {FName});
    for (std::size_t i = 0; i < TRs.size(); ++i) TKWAppTests::LogMsgFmt("%d;%s", {i, TRs[i].ToCsv()});
    TKWAppTests::LogMsgFmt("---- %s -----", {FName});
}

// --- TKWAppTests -----------------------------------------------------------------------------

TKWAppTests::TKWAppTests()
    : FStopWatch(std::make_unique<TKWStopWatch>()),
      FTableDump(CurrentBuildProfile().tableDump ? std::make_unique<TKwTableDump>() : nullptr),
      FEnabled(FindCmdLineSwitch("test"))
{
}

TKWAppTests::~TKWAppTests()
{
    // The constructor is public, so a registry other than the global one may end here and must
    // leave the pointer alone.
    if (g_appTests == this) g_appTests = nullptr;
}

void TKWAppTests::CreateGlobal()
{
    if (!g_appTests) g_appTests = new TKWAppTests;
}

// The destructor resets g_appTests, so a second call deletes null, which does nothing, and
// CreateGlobal can build a new registry.
void TKWAppTests::FreeGlobal() noexcept { delete g_appTests; }

TKWAppTests* TKWAppTests::Global() noexcept { return g_appTests; }

bool TKWAppTests::IsEnabled() noexcept { return g_appTests && g_appTests->Enabled(); }

void TKWAppTests::RegisterTest(const std::string& Name, TKWAppTestClass TestClass, PKWAppTest Instance, void* Context)
{
    if (!FEnabled || Name.empty() || !TestClass) return;
    // The binary search relies on FTests being sorted by this same comparison, and inserting at
    // the place found keeps it so. A name that differs only in case compares equal and is refused
    // below.
    const auto at = std::lower_bound(FTests.begin(), FTests.end(), Name,
                                     [](const auto& entry, const std::string& name) { return AnsiCompareText(entry.first, name) < 0; });
    if (at != FTests.end() && AnsiCompareText(at->first, Name) == 0)
        throw Exception("String list does not allow duplicates");
    // The context stores the three pointers as given; what they point to has to outlive the
    // registration.
    FTests.emplace(at, Name, std::make_unique<TKWTestContext>(TestClass, Context, Instance));
}

void TKWAppTests::UnRegisterTest(const std::string& Name)
{
    if (Name.empty()) return;
    const auto at = std::find_if(FTests.begin(), FTests.end(),
                                 [&](const auto& entry) { return AnsiSameText(entry.first, Name); });
    if (at != FTests.end()) FTests.erase(at);
}

bool TKWAppTests::Terminated() const { return FTerminated || ApplicationTerminated(); }

std::vector<std::string> TKWAppTests::Names() const
{
    std::vector<std::string> names;
    names.reserve(FTests.size());
    for (const auto& entry : FTests) names.push_back(entry.first);
    return names;
}

void TKWAppTests::LogMsg(const std::string& Msg) { OutputDebugString(Msg); }

void TKWAppTests::LogMsgFmt(std::string_view Msg, std::initializer_list<FormatArg> Args) { LogMsg(Format(Msg, Args)); }

void TKWAppTests::Start()
{
    // The running test, or a message handled between tests, can call Start again; the flag turns
    // that call away.
    if (FRunning || FTests.empty()) return;
    // A single test gets no dialog and runs with this preset flag.
    TKWTestSelection selection(FTests.size(), true);
    if (FTests.size() > 1) {
        TTestEnableDialog dialog(GetApplicationHandle());
        if (!dialog.Execute(Names())) return;
        dialog.GetEnables(selection);
    }

    FRunning = true;
    // Cleared after the dialog, so a Stop that came before the run does not cancel it.
    FTerminated = false;
    try {
        do {
            // A message handler may change the list between tests: the bounds are read anew.
            for (std::size_t i = 0; i < FTests.size() && i < selection.size(); ++i) {
                if (Terminated()) break;
                if (!selection[i]) continue;
                // Name and context are copied because the test may unregister itself while it
                // runs, which frees the list entry.
                const std::string name = FTests[i].first;
                const TKWTestContext context = *FTests[i].second;
                // A class without an IsEnabled function counts as enabled. The question is put
                // again on each pass of the loop.
                if (context.TestClass()->IsEnabled && !context.TestClass()->IsEnabled()) continue;
                RunTest(name, context);
                // Gives handlers the chance to call Stop, which the check at the top of the loop
                // sees before the next test.
                ProcessPendingMessages();
            }
        } while (FLoop && !Terminated());
    } catch (...) {
        // If FRunning stayed set, each later Start would return at once.
        FRunning = false;
        FTerminated = false;
        throw;
    }
    FRunning = false;
    FTerminated = false;
}

void TKWAppTests::RunTest(const std::string& name, const TKWTestContext& context)
{
    // Undoes the run's traces on every way out: the instance variable, the test, and any
    // stop-watch items left by a test that ended with an exception.
    struct Cleanup {
        PKWAppTest instance;
        TKWStopWatch& watch;
        // Taken before the run's own item is pushed. With one item open beforehand, a run that
        // leaves its own and a nested one makes the depth 3, and the cleanup pops back to 1.
        std::size_t depth;
        std::unique_ptr<TKWAppTest> test;
        TKWAppTest*& current;
        ~Cleanup()
        {
            // Both outside pointers are cleared before the test is destroyed, so neither leads to
            // a dead object.
            current = nullptr;
            if (instance) *instance = nullptr;
            test.reset();
            while (watch.Depth() > depth) watch.Stop();
        }
    } cleanup{context.Instance(), *FStopWatch, FStopWatch->Depth(),
              std::unique_ptr<TKWAppTest>(context.TestClass()->Create(context.Context())), FCurrent};

    if (!cleanup.test) return;  // a class that makes no object runs nothing
    TKWAppTest& test = *cleanup.test;
    test.FName = name;
    test.FTests = this;
    if (context.Instance()) *context.Instance() = &test;
    FCurrent = &test;
    // Starts after the object was created, so the time its constructor takes is not measured.
    FStopWatch->Start(name);
    LogMsgFmt("Test \"%s\" has been started.", {name});
    const int result = test.Execute();
    const ComPtr<IKWStopWatchItem> item = FStopWatch->Stop();
    LogMsgFmt("Test \"%s\" has finished in %s with Result = %d", {name, item ? item->GetDurationAsStr() : std::string(), result});
}

void c_Tests_Initialize() noexcept
{
    try {
        PerformanceFrequency = QueryPerformanceFrequency();
        TKWAppTests::CreateGlobal();
    } catch (...) {
        // without a registry nothing can be registered; the library goes on
    }
}

void c_Tests_Finalize() noexcept
{
    // The depth has to be read before FreeGlobal, because the registry owns the stop watch.
    if (CurrentBuildProfile().assertStopWatchAtUnload) {
        TKWAppTests* tests = TKWAppTests::Global();
        try {
            KW_ASSERT(!tests || tests->StopWatch().Depth() == 0, kStopWatchNotDestroyedText);
        } catch (...) {
            // an Abort answer does not stop the shut-down
        }
    }
    TKWAppTests::FreeGlobal();
}

}  // namespace kw
