// Built-in timing tools: a registry of named self-tests that the user picks and runs one
// after another with their run times logged, a nestable stop watch, and a timing record
// that adds up the time an operation takes. Everything runs on the caller's (main) thread;
// nothing is locked. Time comes from the injectable clock's high-resolution counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DateTime.h"
#include "Format.h"
#include "Interfaces.h"

namespace kw {

// Adds up the durations of start-stop pairs.
struct TTimeRecord {
    int64_t T0 = 0;    // counter at Start
    int64_t T1 = 0;    // counter at Stop
    double dT = 0;     // last pair, seconds
    double ST = 0;     // all pairs, seconds
    uint32_t Si = 0;   // number of pairs
    std::string Info;  // the caller's label

    void Start();
    void Stop();
    // "Info;Si;ST s;mean ms" (without the mean while Si is 0), process decimal separator.
    std::string ToCsv() const;
    // "Si ST s mean ms Info" (without the mean while Si is 0).
    std::string ToStr() const;
};

// --- stop watch ----------------------------------------------------------------------------

struct IKWStopWatchItem : IInterface {
    static constexpr GUID iid = MakeGuid("{8F02BC85-2F13-41CA-AE5E-3A8730F7CA25}");
    // 3: (end - start) in whole milliseconds, truncated.
    virtual int64_t GetDurationAsMs() = 0;
    // 4: the duration as "999ms", "59s", "01m:00s" or "01h:00m:00s".
    virtual std::string GetDurationAsStr() = 0;
    // 5: the hint given at Start.
    virtual std::string GetHint() = 0;

protected:
    ~IKWStopWatchItem() = default;
};

// The text DurationAsStr gives for a duration of ms milliseconds.
std::string StopWatchDurationText(int64_t ms);

class TKWStopWatchItem final : public TInterfacedImpl<IKWStopWatchItem> {
public:
    TKWStopWatchItem(std::string AHint, int64_t AStartingTime) : FHint(std::move(AHint)), FStartingTime(AStartingTime) {}

    int64_t GetDurationAsMs() override;
    std::string GetDurationAsStr() override { return StopWatchDurationText(GetDurationAsMs()); }
    std::string GetHint() override { return FHint; }

    void SetEndTime(int64_t AEndTime) noexcept { FEndTime = AEndTime; }

private:
    std::string FHint;
    int64_t FEndTime = 0;
    int64_t FStartingTime;
};

class TKWStopWatch {
public:
    TKWStopWatch() = default;
    TKWStopWatch(const TKWStopWatch&) = delete;
    TKWStopWatch& operator=(const TKWStopWatch&) = delete;

    // Pushes a new item started now.
    void Start(const std::string& AHint = std::string());
    // Pops the most recent item with its end set to now; nil when none was started.
    ComPtr<IKWStopWatchItem> Stop();
    // Items started and not yet stopped.
    std::size_t Depth() const noexcept { return FStack.size(); }

private:
    std::vector<ComPtr<TKWStopWatchItem>> FStack;
};

// --- test date and table dump ------------------------------------------------------------

// The date a test run works with: the value of the command-line switch "d" (else "date"),
// "-d:<value>" or "/d:<value>" with the name in any case, as "d.M.yyyy" with one or two digits
// for day and month and four for the year, optionally followed by a blank and "hh:mm" or
// "hh:mm:ss". Today's date (midnight of the process clock) when no such switch is given or its
// value is no valid date and time.
TDateTime TestDate();

// The lines of a table dump a test collects. Owned by the test registry where the build
// profile gives it one.
class TKwTableDump {
public:
    TKwTableDump() = default;
    TKwTableDump(const TKwTableDump&) = delete;
    TKwTableDump& operator=(const TKwTableDump&) = delete;

    std::vector<std::string>& Lines() noexcept { return FLines; }

private:
    std::vector<std::string> FLines;
};

// --- test registry -------------------------------------------------------------------------

class TKWAppTests;
class TKWAppTest;

// A test class: its constructor from a context and its class-level switch.
struct TKWAppTestClassInfo {
    const char* ClassName;
    TKWAppTest* (*Create)(void* AContext);
    bool (*IsEnabled)();
};
using TKWAppTestClass = const TKWAppTestClassInfo*;

// The class value of T (a TKWAppTest with a constructor from void* and, optionally, its own
// static IsEnabled). One value per T: the name of the first call is kept.
template <class T>
TKWAppTestClass KWAppTestClass(const char* name)
{
    static const TKWAppTestClassInfo info{name, [](void* context) -> TKWAppTest* { return new T(context); },
                                          &T::IsEnabled};
    return &info;
}

// The caller's variable that points to the running test while it runs.
using PKWAppTest = TKWAppTest**;

// One selected flag per registered test, in list order.
using TKWTestSelection = std::vector<bool>;

class TKWTestContext {
public:
    TKWTestContext(TKWAppTestClass AClass, void* AContext, PKWAppTest AInstance)
        : FClass(AClass), FContext(AContext), FInstance(AInstance)
    {
    }
    TKWAppTestClass TestClass() const noexcept { return FClass; }
    void* Context() const noexcept { return FContext; }
    PKWAppTest Instance() const noexcept { return FInstance; }

private:
    TKWAppTestClass FClass;
    void* FContext;
    PKWAppTest FInstance;
};

// Base of a test: Run is its body.
class TKWAppTest {
public:
    explicit TKWAppTest(void* /*AContext*/) {}
    TKWAppTest(const TKWAppTest&) = delete;
    TKWAppTest& operator=(const TKWAppTest&) = delete;
    virtual ~TKWAppTest() = default;

    virtual int Run() = 0;
    static bool IsEnabled() { return true; }

    int Execute() { return Run(); }
    // TRs := Count zero records with empty Info.
    void StopWatchInit(std::size_t Count) { TRs.assign(Count, TTimeRecord{}); }
    // One information box with a line "i: ToStr" per record.
    void StopWatchShowDialog() const;
    // "---- name -----", "i;ToCsv" per record, "---- name -----" to the debug output.
    void StopWatchShowLog() const;

    const std::string& Name() const noexcept { return FName; }
    const std::string& Description() const noexcept { return FDescription; }
    void SetDescription(std::string value) { FDescription = std::move(value); }
    TKWAppTests* Tests() const noexcept { return FTests; }

    std::vector<TTimeRecord> TRs;

private:
    friend class TKWAppTests;
    std::string FName;
    std::string FDescription;
    TKWAppTests* FTests = nullptr;
};

class TKWAppTests {
public:
    // Enabled when the command line holds the switch "test" after '-' or '/' (any case). Owns a
    // table dump when the build profile asks for one.
    TKWAppTests();
    // Frees the contexts and the stop watch; clears the process-wide reference when it is us.
    ~TKWAppTests();
    TKWAppTests(const TKWAppTests&) = delete;
    TKWAppTests& operator=(const TKWAppTests&) = delete;

    // Creates the process-wide registry when there is none; the unit's finalisation frees it.
    static void CreateGlobal();
    static void FreeGlobal() noexcept;
    // The process-wide registry; nullptr when none.
    static TKWAppTests* Global() noexcept;
    // A registry exists and is enabled.
    static bool IsEnabled() noexcept;

    // Adds Name (kept sorted, case ignored) with a new context, only when enabled, Name is not
    // empty and TestClass given. Throws Exception when the name is registered already.
    void RegisterTest(const std::string& Name, TKWAppTestClass TestClass, PKWAppTest Instance = nullptr,
                      void* Context = nullptr);
    // Removes the name (case ignored); an empty or unknown name does nothing.
    void UnRegisterTest(const std::string& Name);

    // Lets the user pick (when more than one test is registered) and runs the picked tests
    // in list order, again while Loop is set, until Stop. Does nothing while running. An
    // exception out of a test ends the run (leaving the registry ready to start again) and
    // propagates.
    void Start();
    void Stop() noexcept { FTerminated = true; }

    // The text to the debug output; LogMsgFmt formats it first.
    static void LogMsg(const std::string& Msg);
    static void LogMsgFmt(std::string_view Msg, std::initializer_list<FormatArg> Args);

    bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool value) noexcept { FEnabled = value; }
    bool Loop() const noexcept { return FLoop; }
    void SetLoop(bool value) noexcept { FLoop = value; }
    bool Running() const noexcept { return FRunning; }
    // The test running now; nullptr between tests.
    TKWAppTest* Current() const noexcept { return FCurrent; }
    // True after Stop, and while the application is terminating.
    bool Terminated() const;
    TKWStopWatch& StopWatch() noexcept { return *FStopWatch; }
    // The registry's table dump; nullptr under a profile without one.
    TKwTableDump* TableDump() noexcept { return FTableDump.get(); }
    // The registered names in list order.
    std::vector<std::string> Names() const;

private:
    void RunTest(const std::string& name, const TKWTestContext& context);

    std::vector<std::pair<std::string, std::unique_ptr<TKWTestContext>>> FTests;
    std::unique_ptr<TKWStopWatch> FStopWatch;
    std::unique_ptr<TKwTableDump> FTableDump;
    bool FEnabled = false;
    bool FLoop = false;
    bool FRunning = false;
    bool FTerminated = false;
    TKWAppTest* FCurrent = nullptr;
};

// The unit's start-up step (reads the counter frequency, creates the registry) and its
// shut-down step (frees the registry; under a profile with assertStopWatchAtUnload a stop
// watch that still holds started items first fails the assertion "StopWatchItemStack is not
// destroyed"). Never throw.
void c_Tests_Initialize() noexcept;
void c_Tests_Finalize() noexcept;

}  // namespace kw
