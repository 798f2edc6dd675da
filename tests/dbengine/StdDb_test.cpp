/*
 * Checks the shared state of a database file, its registry, the lock-wait handlers and the flush
 * retry without a real file. A call table answers lock, unlock, flush and reload from scripted
 * queues and records what was asked. The fixture installs this table together with a manual clock
 * and an exit hook that throws, and finalizes the engine after each test. QueryDBdata hands out a
 * state with a reference and GetDBdata one without, and the lifetime tests turn on that
 * difference.
 */
#include "std_db.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "Clock.h"
#include "DebugOutput.h"
#include "DebugOutputRecorder.h"
#include "ProcessExit.h"
#include "QUtils_Locking.h"
#include "SysErrorMessage.h"
#include "TempInstallation.h"
#include "TestScopes.h"
#include "UiRecorder.h"

namespace kw {
namespace {

// A kernel that answers from scripts (0 once a script is used up) and counts its calls.
struct FakeKernel {
    // One queue per kernel routine, used up from the front, so the answers to locks and unlocks
    // can be scripted independently.
    std::deque<int32_t> lock, unlock, flush, reload;
    int locks = 0, unlocks = 0, flushes = 0;
    std::vector<int> reloadFiles;
    // Starts with a value that is not empty, so that an empty area passed by LockDB can be told
    // from no call at all.
    std::string lastArea = "?";

    // A script needs to list only the answers up to the last one that matters: {4164} gives 4164
    // once and then 0 for as long as it is asked.
    static int32_t Next(std::deque<int32_t>& q)
    {
        if (q.empty()) return 0;
        int32_t r = q.front();
        q.pop_front();
        return r;
    }
};
// The lambdas in the table capture nothing and find the running test's kernel through this
// pointer. It has to be set for as long as the table is installed.
FakeKernel* g_fake = nullptr;

const TStdDbKernel kFakeCalls{
    [](int32_t, uint16_t, const char* area, IWaitingForLock*) {
        ++g_fake->locks;
        // Copying into a std::string requires an area that is not null; LockDB passes an empty
        // string for the whole database.
        g_fake->lastArea = area;
        return FakeKernel::Next(g_fake->lock);
    },
    [](int32_t, uint16_t) {
        ++g_fake->unlocks;
        return FakeKernel::Next(g_fake->unlock);
    },
    [](int32_t) {
        ++g_fake->flushes;
        return FakeKernel::Next(g_fake->flush);
    },
    [](uint16_t file, int32_t) {
        g_fake->reloadFiles.push_back(file);
        return FakeKernel::Next(g_fake->reload);
    },
    nullptr,
    nullptr,
};

// Carries the code, because in these tests the exception does reach the test body.
struct ExitCalled {
    int code;
};

// The kernel pointer is set before the table that uses it is installed and cleared after the table
// has been removed. The clock is declared before its scope object, which is constructed with it.
class StdDbTest : public ::testing::Test {
protected:
    StdDbTest() : clock_({2024, 1, 1, 0, 0, 0, 0}, 100), clockScope_(clock_)
    {
        g_fake = &kernel_;
        SetStdDbKernel(&kFakeCalls);
        previousExit_ = SetProcessExitHook([](int code) { throw ExitCalled{code}; });
    }
    ~StdDbTest() override
    {
        SetProcessExitHook(previousExit_);
        SetStdDbKernel(nullptr);
        StdDbFinalization();
        g_fake = nullptr;
    }
    // An open file's state with a lock id.
    TStdDbData* OpenState(const std::string& name = "/data/PROJ.QP")
    {
        TStdDbData* d = GetStdDbDatas()->QueryDBdata(name);
        d->SetnDbHandle(3);
        d->SetuDbLockID(7);
        return d;
    }

    FakeKernel kernel_;
    ManualClock clock_;
    kwtest::ScopedClock clockScope_;
    TProcessExitHook previousExit_ = nullptr;
};

// The kernel sees one lock, at the step from 0 to 1, and one release, at the step from 1 to 0. A
// third unlock finds the count at 0 and returns 0 without a kernel call.
TEST_F(StdDbTest, NestedLocksMakeOneKernelLockAndOneRelease)
{
    TStdDbData* d = OpenState();
    EXPECT_EQ(d->LockDB(false), 0);
    EXPECT_EQ(d->LockDB(false), 0);
    EXPECT_EQ(d->GetnDbLockCount(), 2);
    EXPECT_EQ(kernel_.lastArea, "") << "the whole database";
    // Marked as unwritten while two locks are held: MustFlush says no for now, and the last
    // UnLockDB writes the data before it releases.
    d->SetbFlushed(false);
    EXPECT_FALSE(d->MustFlush()) << "not while locked";
    EXPECT_EQ(d->UnLockDB(), 0);
    EXPECT_EQ(kernel_.unlocks, 0);
    EXPECT_EQ(d->UnLockDB(), 0);
    EXPECT_EQ(d->UnLockDB(), 0) << "without a lock";
    EXPECT_EQ(kernel_.locks, 1);
    EXPECT_EQ(kernel_.unlocks, 1);
    EXPECT_EQ(kernel_.flushes, 1) << "flushed before the release";
    EXPECT_TRUE(d->GetbFlushed());
    EXPECT_EQ(d->GetnDbLockCount(), 0);
}

TEST_F(StdDbTest, LockResultsTable)
{
    // The last two numbers are the expected kernel calls, not the lock count, which the loop
    // derives from the result.
    struct Case {
        std::deque<int32_t> lock, reload;
        int32_t result;
        int locks, unlocks;
    };
    // Codes 0 and 4227 count as locked, 4164 and 4165 ask for another round, and the others tried
    // here come out as 4319. For 4165, 4164, 0 the first two locks are each followed by a reload
    // and a release and the third one holds: three locks, two unlocks. A failing reload ends the
    // attempt after its release, and kStdDbReloadRounds bounds the number of rounds.
    const Case cases[] = {
        {{0}, {}, 0, 1, 0},
        {{4227}, {}, 0, 1, 0},
        // Another writer: flush, reload, release and ask again; the lock ends held.
        {{4164, 0}, {0}, 0, 2, 1},
        {{4165, 4164, 0}, {0, 0}, 0, 3, 2},
        {{4164}, {4319}, 4319, 1, 1},
        {{4096}, {}, 4319, 1, 0},
        {{4317}, {}, 4319, 1, 0},
        {std::deque<int32_t>(kStdDbReloadRounds, 4164), {}, 4319, kStdDbReloadRounds, kStdDbReloadRounds - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int32_t>(c.lock.begin(), c.lock.end())));
        // The assignment replaces the content but not the address, so g_fake still points to this
        // kernel.
        kernel_ = FakeKernel{};
        kernel_.lock = c.lock;
        kernel_.reload = c.reload;
        TStdDbData* d = OpenState();
        EXPECT_EQ(d->LockDB(false), c.result);
        EXPECT_EQ(d->GetnDbLockCount(), c.result == 0 ? 1 : 0);
        EXPECT_EQ(kernel_.locks, c.locks);
        EXPECT_EQ(kernel_.unlocks, c.unlocks);
        for (int f : kernel_.reloadFiles) EXPECT_EQ(f, 3);
        while (d->GetnDbLockCount() > 0) ASSERT_EQ(d->UnLockDB(), 0);
        // The locks have been undone by now, with an assertion that ends the test if an unlock
        // fails instead of looping on. The release drops the one reference, frees the state and
        // clears the pointer, so the next case starts with a new state under the same name.
        GetStdDbDatas()->ReleaseDBdata(d);
        EXPECT_EQ(d, nullptr);
    }
}

TEST_F(StdDbTest, UnlockResultsTable)
{
    // The list holds the file numbers of the expected reloads in order, one for each retry.
    struct Case {
        std::deque<int32_t> unlock;
        int32_t result;
        int unlocks;
        std::vector<int> reloads;
    };
    // Codes 0 and 4104 count as released. After 4164 or 4165 a file is reloaded and the release is
    // tried again, so 4164, 0 gives two unlocks and one reload. For handle 3 this is file 43,
    // whereas LockDB reloads file 3. The remaining codes end as 4319 at once, and so does a busy
    // answer in all kStdDbReloadRounds rounds.
    const Case cases[] = {
        {{0}, 0, 1, {}},
        {{4104}, 0, 1, {}},
        {{4164, 0}, 0, 2, {43}},
        {{4096}, 4319, 1, {}},
        {{4097}, 4319, 1, {}},
        {std::deque<int32_t>(kStdDbReloadRounds, 4165), 4319, kStdDbReloadRounds,
         std::vector<int>(kStdDbReloadRounds, 43)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int32_t>(c.unlock.begin(), c.unlock.end())));
        kernel_ = FakeKernel{};
        kernel_.unlock = c.unlock;
        TStdDbData* d = OpenState();
        ASSERT_EQ(d->LockDB(false), 0);
        EXPECT_EQ(d->UnLockDB(), c.result);
        EXPECT_EQ(d->GetnDbLockCount(), c.result == 0 ? 0 : 1) << "a failed release keeps the lock counted";
        EXPECT_EQ(kernel_.unlocks, c.unlocks);
        EXPECT_EQ(kernel_.reloadFiles, c.reloads);
        // After a failed release the count is still 1. It is reset by hand so that the state can
        // be given back without asking the kernel again.
        d->SetnDbLockCount(0);
        GetStdDbDatas()->ReleaseDBdata(d);
    }
}

// A lock of 1000 ms passes in silence, one of 1500 ms gives a line, and one of 6000 ms also
// triggers the debugger break. On a database opened exclusively 1500 ms are not reported, since
// there the lock is meant to last.
TEST_F(StdDbTest, LongLocksAreReported)
{
    kwtest::DebugOutputRecorder out;
    static int breaks = 0;
    breaks = 0;
    TDebuggerBreakHook previous = SetDebuggerBreakHook([] { ++breaks; });
    TStdDbData* d = OpenState("/data/A.QP");
    struct Case {
        uint32_t heldMs;
        bool exclusive;
        std::size_t lines;
        int breaks;
    };
    for (const Case& c : {Case{1000, false, 0, 0}, Case{1500, true, 0, 0}, Case{1500, false, 1, 0},
                          Case{6000, false, 1, 1}}) {
        out.Clear();
        breaks = 0;
        d->SetDbExclusiveOpen(c.exclusive);
        ASSERT_EQ(d->LockDB(false), 0);
        // The manual clock moves by exactly the held time, which is why the text can be compared
        // down to the millisecond.
        clock_.Advance(c.heldMs);
        ASSERT_EQ(d->UnLockDB(), 0);
        ASSERT_EQ(out.Lines().size(), c.lines) << c.heldMs;
        if (c.lines) {
            EXPECT_EQ(out.Lines()[0], "Database /data/A.QP was locked for " + std::to_string(c.heldMs) + " ms.");
        }
        EXPECT_EQ(breaks, c.breaks);
    }
    SetDebuggerBreakHook(previous);
}

TEST_F(StdDbTest, TextOfAFreshState)
{
    TStdDbData* d = GetStdDbDatas()->GetDBdata("/data/X.QP");
    // The state comes from GetDBdata, hence the reference count of 0. The lock id shown is the
    // largest 16-bit value, which a state has before one is assigned.
    EXPECT_EQ(d->GetText(), "/data/X.QP\tHandle:-1\tLockID: 65535\tLockCount: 0\tRefCount: 0");
    EXPECT_FALSE(d->MustFlush());
    // MustFlush goes by the mark and the lock count, not by the handle, which is still -1 here.
    d->SetbFlushed(false);
    EXPECT_TRUE(d->MustFlush());
    // The control file belongs to the folder, so the name of the database does not appear in it.
    EXPECT_EQ(d->ControlList().FileName(), "/data/DATA.QDC");
}

TEST_F(StdDbTest, RegistryKeysAndLifetimes)
{
    // Static, so that the notifier can reach it without a capture.
    static std::vector<TStdDbData*> gone;
    gone.clear();
    SetStdDbDataGoingNotifier([](TStdDbData* d) { gone.push_back(d); });
    TStdDbDatas* reg = GetStdDbDatas();
    TStdDbData* a = reg->QueryDBdata("C:\\data\\PROJ.QP");
    EXPECT_EQ(reg->GetDBdata("C:/data/PROJ.QP"), a) << "delimiters compare as one";
    TStdDbData* lower = reg->GetDBdata("c:/data/proj.qp");
    EXPECT_NE(lower, a) << "names that differ in case are two files";
    // The unreferenced, closed state goes at the next look-up.
    reg->GetDBdata("C:/data/PROJ.QP");
    EXPECT_EQ(reg->Count(), 1u);
    ASSERT_EQ(gone.size(), 1u);
    // The state has been freed by now; its address is compared but must not be followed.
    EXPECT_EQ(gone[0], lower);

    // FreeDBdata keeps a referenced state; the last unreferenced one goes with the registry.
    TStdDbData* v = a;
    // The state still has the reference from QueryDBdata, so the call leaves both the state and
    // the pointer alone. After ReleaseData has dropped that reference, the same call frees it.
    reg->FreeDBdata(v);
    EXPECT_EQ(v, a);
    EXPECT_EQ(reg->Count(), 1u);
    a->ReleaseData();
    reg->FreeDBdata(v);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(gone.size(), 2u);
    // The registry went with its last state, so reg must not be used from here on. PeekStdDbDatas
    // does not create a new one, while GetStdDbDatas in the next line does.
    EXPECT_EQ(PeekStdDbDatas(), nullptr);
    EXPECT_NE(GetStdDbDatas(), nullptr);
    SetStdDbDataGoingNotifier(nullptr);
}

// Two queries for one name give one state with two references: the first release keeps the
// pointer, the second frees the state and clears it. In contrast to FreeDBdata, the registry stays
// usable when it becomes empty.
TEST_F(StdDbTest, ReleaseDBdataFreesAtZero)
{
    TStdDbDatas* reg = GetStdDbDatas();
    TStdDbData* a = reg->QueryDBdata("/d/A.QP");
    reg->QueryDBdata("/d/A.QP");
    TStdDbData* v = a;
    reg->ReleaseDBdata(v);
    EXPECT_EQ(v, a);
    reg->ReleaseDBdata(v);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(reg->Count(), 0u);
}

// Records who reported and what. The subject is kept as a raw pointer without a reference, because
// it is about to be destroyed when it reports.
class Observer final : public TInterfacedImpl<IObserver> {
public:
    void Update(IInterface* subject, std::uint8_t change) override
    {
        subjectSeen = subject;
        changes.push_back(change);
    }
    IInterface* subjectSeen = nullptr;
    std::vector<int> changes;
};

TEST_F(StdDbTest, FreeingAStateTellsItsObservers)
{
    ComPtr<Observer> obs(new Observer());
    TStdDbData* d = GetStdDbDatas()->GetDBdata("/d/B.QP");
    ComPtr<ISubject> subject;
    ASSERT_EQ(d->QueryInterface(ISubject::iid, subject.put_void()), S_OK);
    subject->Attach(obs.get());
    // Taken before the call, which frees the state and clears d. The cast picks the interface
    // address that the notification passes on.
    IInterface* expected = static_cast<IStdDBData*>(d);
    GetStdDbDatas()->FreeDBdata(d);
    EXPECT_EQ(obs->changes, std::vector<int>{kChangeOwnerDestroyed});
    EXPECT_EQ(obs->subjectSeen, expected);
}

// Puts its arguments into the text, so the handler's output shows what the callback was given.
void LockedText(int32_t handle, int32_t user, std::string& text, bool retry)
{
    text = "db " + std::to_string(handle) + " user " + std::to_string(user) + (retry ? " retry" : "");
}

class RecordingProgress final : public TProgressBarWaitingForLockHandler {
public:
    using TProgressBarWaitingForLockHandler::TProgressBarWaitingForLockHandler;
    // Collects the three arguments in one string instead of showing a window.
    void SendWaiting(const std::string& msg, const std::string& caption, bool canCancel) override
    {
        shown.push_back(msg + "|" + caption + "|" + (canCancel ? "1" : "0"));
    }
    std::vector<std::string> shown;
};

TEST_F(StdDbTest, WaitingHandlers)
{
    ComPtr<TBaseEmptyWaitingForLockHandler> empty(new TBaseEmptyWaitingForLockHandler());
    EXPECT_EQ(empty->GetTimeout(), 5000);
    EXPECT_TRUE(empty->GetCanCancel());
    EXPECT_FALSE(empty->GetWaitingCanceled());
    empty->SendWaitingForDb(1, 2);
    EXPECT_TRUE(empty->GetWaitingCanceled()) << "gives up at the first time-out";

    ComPtr<RecordingProgress> progress(new RecordingProgress(LockedText));
    progress->SendWaitingForDb(3, 9);
    // Handle 3 and user 9 reach the callback with retry set, and its text is shown with the
    // caption and the permission to cancel, the final 1.
    EXPECT_EQ(progress->shown, std::vector<std::string>{"db 3 user 9 retry|Benutzersperre|1"});
    EXPECT_FALSE(progress->GetWaitingCanceled());
    // The progress handler reads this global switch and keeps no mark of its own, so the switch
    // has to be turned off again for the code that follows.
    SetLockWaitingCanceled(true);
    EXPECT_TRUE(progress->GetWaitingCanceled());
    SetLockWaitingCanceled(false);

    kwtest::UiRecorder ui;
    // Without a callback there is no text to show: the handler reports the missing routine as a
    // message and does not get as far as SendWaiting.
    ComPtr<RecordingProgress> noCallback(new RecordingProgress(nullptr));
    noCallback->SendWaitingForDb(3, 9);
    EXPECT_TRUE(noCallback->shown.empty());
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find(kProgressNoCallbackText), std::string::npos);
}

TEST_F(StdDbTest, LockWaitHandlerFactoryIsInstalledAtStartUp)
{
    kwtest::UiRecorder ui;
    StdDbInitialization();
    // The setter returns the factory that was installed before, so passing null both takes it out
    // and hands it over.
    TLockWaitHandlerFactory factory = SetLockWaitHandlerFactory(nullptr);
    ASSERT_TRUE(factory);
    ComPtr<IWaitingForLock> h = factory();
    ASSERT_TRUE(h);
    h->SendWaitingForDb(1, 1);  // no locked-user routine: reported, nothing shown
    EXPECT_FALSE(h->GetWaitingCanceled()) << "the progress kind keeps waiting";
    StdDbFinalization();
    EXPECT_FALSE(SetLockWaitHandlerFactory(nullptr));
}

TEST_F(StdDbTest, ConnectorTellsWhetherTheDatabaseIsThere)
{
    // The address serves as a value that is not null and is not followed in this test. If the
    // connector ever calls into the database, for instance to count references, a real object is
    // needed here.
    auto* db = reinterpret_cast<TStdDb*>(this);
    ComPtr<IStdDBConnector> c = coStdDBConnector::Create(db);
    EXPECT_TRUE(c->IsConnected());
    EXPECT_EQ(c->GetDatabase(), db);
    c->SetDatabase(nullptr);
    EXPECT_FALSE(c->IsConnected());
}

TEST_F(StdDbTest, FlushRetriesForThreeSecondsThenAsks)
{
    kwtest::TempInstallation installation;  // the embedding program's texts
    // Must come after the installation, which sets a clock of its own. Being destroyed in reverse
    // order, the two put the earlier clocks back correctly.
    kwtest::ScopedClock clock(clock_);      // in place of the installation's
    kwtest::UiRecorder ui;
    TStdDbData* d = OpenState("/d/F.QP");
    d->SetbFlushed(false);

    // A closed file needs no flush.
    TStdDbData* closed = GetStdDbDatas()->GetDBdata("/d/G.QP");
    EXPECT_EQ(FlushDbFile(*closed), 0);
    EXPECT_EQ(kernel_.flushes, 0);

    // Failing for the whole first period (a try every pause), then Yes: the new period succeeds.
    kernel_.flush = std::deque<int32_t>(kFlushDbRetryMs / kFlushDbPauseMs + 1, 4096);
    kernel_.flush.push_back(0);
    ui.Script({6});
    const uint32_t before = clock_.TickCount();
    EXPECT_EQ(FlushDbFile(*d), 0);
    EXPECT_TRUE(d->GetbFlushed());
    EXPECT_GE(clock_.TickCount() - before, kFlushDbRetryMs);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find("The file /d/F.QP could not be written.\r\nError: "), std::string::npos)
        << ui.Texts()[0];
    EXPECT_NE(ui.Texts()[0].find("\r\nTry again?"), std::string::npos);

    // No: the last line goes out and the process ends with 1, the state stays unflushed.
    d->SetbFlushed(false);
    // A few answers more than one period can use; if the queue ran dry, the 0 that follows would
    // count as a successful write.
    kernel_.flush = std::deque<int32_t>(kFlushDbRetryMs / kFlushDbPauseMs + 5, -5);
    ui.Script({7});
    try {
        FlushDbFile(*d);
        FAIL() << "the process must end";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_FALSE(d->GetbFlushed());
    const auto texts = ui.Texts();
    // The recorder still holds the question from the first half, so the new one is the second
    // entry.
    ASSERT_EQ(texts.size(), 2u);
    // For -5 the sign is dropped and the system's text for error 5 appears.
    EXPECT_NE(texts[1].find("Error: " + SysErrorMessage(5)), std::string::npos) << "negative: system message";
}

TEST_F(StdDbTest, UnlockKeepsTheLockWhenTheFlushFails)
{
    kwtest::TempInstallation installation;
    kwtest::ScopedClock clock(clock_);
    kwtest::UiRecorder ui;
    TStdDbData* d = OpenState();
    ASSERT_EQ(d->LockDB(false), 0);
    d->SetbFlushed(false);
    kernel_.flush = std::deque<int32_t>(kFlushDbRetryMs / kFlushDbPauseMs + 5, 4096);
    ui.Script({7});
    // The last unlock flushes first. Every try fails, the answer No ends the process through the
    // hook, and the exception leaves UnLockDB before the kernel is asked to release.
    EXPECT_THROW(d->UnLockDB(), ExitCalled);
    EXPECT_EQ(kernel_.unlocks, 0) << "unwritten data is never released";
}

}  // namespace
}  // namespace kw
