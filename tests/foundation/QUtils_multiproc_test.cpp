// Services whose point is another process: byte-range locking of a stream against a worker
// that holds the range, files held by a worker without sharing, and the module single-instance
// test between workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "Clock.h"
#include "FakeProjectData.h"
#include "ForeignUser.h"
#include "Files.h"
#include "KWdebug.h"
#include "QUtils_Files.h"
#include "QUtils_Locking.h"
#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "SysErrorMessage.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "TestWaitingForLock.h"
#include "WorkerClient.h"
#include "c_ModuleInstance.h"

using namespace kw;

namespace {

// Runs the test against kwtest::Worker processes that take one text command at a time and answer
// with a line such as "ok", "ok 1" or "err 33". In the locking tests a worker holds a byte range
// while DoLockingStream retries, shows a wait handler and gives up or succeeds. The other tests
// let a worker hold a whole file, or compete with it for a module's guard through
// ModuleAlreadyRunning. Send waits for the answer, so the worker's state is settled before the
// test goes on; only the test for simultaneous starts uses Post and reads the answers later.
constexpr const char* kOpenReadWriteShareAll = " 66";  // OpSys mode 0x42
constexpr const char* kOpenReadWriteShareNone = " 18";  // OpSys mode 0x12

class ControlStream : public TKwFileStream {
public:
    using TKwFileStream::TKwFileStream;
    // DoLockingStream treats such a stream differently: it reports success and records an
    // assertion.
    bool IsControlStream() const override { return true; }
};

// A file, a worker holding part of it, the embedding's texts, a cancelling handler and a
// clock on which every wait passes at once.
class LockingStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.file("data.bin");
        kwtest::WriteFileBytes(file, std::string(64, 'x'));
        // Cancelling is the default, so a range that stays held ends the call instead of leading
        // to another pass.
        handler.cancel = true;
        SetLockWaitHandlerFactory([this] { return ComPtr<IWaitingForLock>(&handler); });
        SetLockUsersReader([this](const std::string& folder) {
            readFolder = folder;
            return users;
        });
        config.currentUser = "me";
        // This is the worker's own handle number, which later lock and unlock commands must name.
        holder = kwtest::ReplyValue(worker.Send("open " + file + kOpenReadWriteShareAll));
    }
    void TearDown() override
    {
        // Both callbacks capture this fixture, so they are taken back before it is destroyed.
        SetLockWaitHandlerFactory(nullptr);
        SetLockUsersReader(nullptr);
        QuietLocking = false;
    }
    int32_t Lock(TKwFileStream& s, int32_t offset, int32_t count, bool lock)
    {
        return DoLockingStream(s, file, offset, count, lock);
    }

    // Members are destroyed in reverse order, so the folder declared first goes last, after the
    // worker that has a file open in it.
    kwtest::TempDir dir;
    std::string file;
    TReferenceEmbedding embedding;
    kwtest::TFakeConfigValues config;
    ManualClock clock;
    kwtest::ScopedClock useClock{clock};
    kwtest::TestWaitingForLock handler;
    // Only bob and eve may appear in the message. The standard name, the empty name and the
    // current user are filtered out.
    std::vector<std::string> users{"Standard User", "", "me", "bob", "eve"};
    std::string readFolder;
    kwtest::Worker worker;
    long long holder = 0;
};

}  // namespace

TEST_F(LockingStreamTest, HeldRangeShowsTheFolderAndOtherUsersThenGivesUpWhenCancelled)
{
    // The worker holds bytes 10 to 19, and the test asks for 15 and 16, so a partial overlap is
    // enough to be refused.
    ASSERT_EQ(worker.Send("lock " + std::to_string(holder) + " 10 10"), "ok");
    TKwFileStream stream(file, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting);

    EXPECT_EQ(Lock(stream, 15, 2, true), kLockStreamGaveUp);
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(readFolder, folder);
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0], SysErrorMessage(ERROR_LOCK_VIOLATION) + "\r\nThe file in folder " + folder +
                                       " is locked.\r\nIn use by: bob, eve\r\nPlease wait or cancel.");
    EXPECT_EQ(handler.lastCaption, kLockStreamCaption);
    EXPECT_TRUE(handler.lastCanCancel);
    EXPECT_EQ(handler.busy, 1);
    EXPECT_EQ(handler.done, 1);
    // Four tries of up to 3000 ms with 100 ms before the second, third and fourth.
    EXPECT_GE(clock.SleptMs(), 4u * kLockStreamTryWaitMs + 3u * kLockStreamRetryWaitMs);

    // Without other users the users' line is left out; a handler that does not cancel gets
    // another pass, and the lock is granted once the worker lets go.
    users = {"me", "Standard User"};
    handler.cancel = false;
    handler.messages.clear();
    handler.busy = handler.done = 0;
    // The test is blocked inside Lock, so the worker can only be told to let go from within the
    // handler's callback.
    handler.onBusy = [&](int) { worker.Send("unlock " + std::to_string(holder) + " 10 10"); };
    EXPECT_EQ(Lock(stream, 15, 2, true), kLockStreamOk);
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0], SysErrorMessage(ERROR_LOCK_VIOLATION) + "\r\nThe file in folder " + folder +
                                       " is locked.\r\nPlease wait or cancel.");
    EXPECT_EQ(handler.busy, 2);
    EXPECT_EQ(handler.done, 1);
    // Another process can see the lock: the worker is refused byte 15 with error 33, a lock
    // violation.
    EXPECT_EQ(worker.Send("lock " + std::to_string(holder) + " 15 1"), "err 33") << "we hold it now";
}

TEST_F(LockingStreamTest, FreeRangeUnlockedRangeAndNegativeCount)
{
    TKwFileStream stream(file, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting);
    EXPECT_EQ(Lock(stream, 20, 10, true), kLockStreamOk);
    // Byte 25 lies in the locked range 20 to 29, so the refusal shows that the lock really reached
    // the system.
    EXPECT_EQ(worker.Send("lock " + std::to_string(holder) + " 25 1"), "err 33");
    EXPECT_EQ(Lock(stream, 20, 10, false), kLockStreamOk);
    EXPECT_EQ(worker.Send("lock " + std::to_string(holder) + " 25 1"), "ok");
    EXPECT_TRUE(handler.messages.empty());

    const uint64_t slept = clock.SleptMs();
    EXPECT_EQ(Lock(stream, 40, 4, false), kLockStreamOk) << "unlocking a range that is not locked";
    // An unchanged sleep total proves that the unlock was neither retried nor waited for.
    EXPECT_EQ(clock.SleptMs(), slept) << "at the first try";

    EXPECT_EQ(Lock(stream, 0, -1, true), kLockStreamOk);
    // The call reports success, so only the worker's own lock on byte 0 can show that nothing was
    // taken.
    EXPECT_EQ(worker.Send("lock " + std::to_string(holder) + " 0 1"), "ok") << "a negative count locks nothing";
    EXPECT_TRUE(handler.messages.empty());
}

TEST_F(LockingStreamTest, QuietLockingAndTheControlStream)
{
    ASSERT_EQ(worker.Send("lock " + std::to_string(holder) + " 0 8"), "ok");
    TKwFileStream stream(file, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting);
    QuietLocking = true;
    // Quiet locking still gives up on a held range, but the handler gets no message.
    EXPECT_EQ(Lock(stream, 0, 8, true), kLockStreamGaveUp);
    EXPECT_TRUE(handler.messages.empty());
    QuietLocking = false;

    SetLockWaitHandlerFactory(nullptr);
    EXPECT_EQ(Lock(stream, 0, 8, true), kLockStreamGaveUp) << "without a handler nobody can wait";

    KWdebug_ResetForTests();
    GetDbg().SetVerbose(false);
    // The counter is process-wide, so the difference is what counts.
    const int before = KWdebug_AssertionCount();
    ControlStream control(file, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting);
    // The worker still holds these eight bytes, so success here means that no lock was attempted
    // on the control stream.
    EXPECT_EQ(Lock(control, 0, 8, true), kLockStreamOk);
    EXPECT_EQ(KWdebug_AssertionCount(), before + 1);
    EXPECT_EQ(worker.Send("unlock " + std::to_string(holder) + " 0 8"), "ok");
    EXPECT_EQ(kwtest::ReplyValue(worker.Send("open " + file + kOpenReadWriteShareAll)) > 0, true);
    KWdebug_ResetForTests();
}

TEST(FilesInUse, AFileHeldWithoutSharingIsInUseAndNotDeleted)
{
    kwtest::TempDir dir;
    const std::string file = dir.file("held.dat");
    kwtest::WriteFileBytes(file, "data");
    kwtest::Worker worker;
    const long long h = kwtest::ReplyValue(worker.Send("open " + file + kOpenReadWriteShareNone));
    EXPECT_EQ(FileInUse(file), 1);
    // True does not mean that the file is gone: a file in use is left alone and the result is
    // still true. FileSearch tells the difference, with 0 for a file that was found.
    EXPECT_TRUE(DeleteFileIfUnused(file));
    EXPECT_EQ(FileSearch(file), 0u) << "still there";
    ASSERT_EQ(worker.Send("close " + std::to_string(h)), "ok");
    EXPECT_EQ(FileInUse(file), 0);
    EXPECT_TRUE(DeleteFileIfUnused(file));
    EXPECT_NE(FileSearch(file), 0u);
}

namespace {

// Named mutexes in a private runtime folder that the workers inherit.
class ModuleInstanceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The guard is global and would otherwise make the name look taken in the next test.
        ModuleMutex.reset();
        CurrentModulName.clear();
    }
    kwtest::TempDir dir;
    // The value comes from dir, so dir must be declared first. The variable is also restored
    // before the folder is removed.
    kwtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
};

}  // namespace

TEST_F(ModuleInstanceTest, ASecondInstanceSeesTheFirstUntilItEnds)
{
    {
        // The block limits the worker's life: at its end the process is gone and its guard with
        // it.
        kwtest::Worker first;
        ASSERT_EQ(first.Send("modulerunning Fenn 1"), "ok 0");
        CurrentModulName = "Fenn";
        EXPECT_TRUE(ModuleAlreadyRunning(true));
        EXPECT_TRUE(ModuleAlreadyRunning(true)) << "the own previous guard is given up first";
    }
    // The call does more than ask. When no other instance is found this process keeps the guard
    // itself, as the second worker's answer shows.
    EXPECT_FALSE(ModuleAlreadyRunning(true)) << "the first instance ended";
    kwtest::Worker second;
    EXPECT_EQ(second.Send("modulerunning Fenn 1"), "ok 1") << "we guard the name now";

    CurrentModulName.clear();
    EXPECT_FALSE(ModuleAlreadyRunning(true)) << "an empty name is never held and shares nothing";
    EXPECT_TRUE(ModuleAlreadyRunning(false)) << "the siblings are still probed";
}

// Another user's folder at the name of ours in a shared runtime folder hides no instance:
// both processes move to the same folder in the user's home.
TEST_F(ModuleInstanceTest, AnotherUsersFolderHidesNoInstance)
{
    if (const std::string why = kwtest::ForeignUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string shared = dir.file("shared"), home = dir.file("home");
    std::filesystem::create_directory(shared);
    std::filesystem::create_directory(home);
    ::chmod(home.c_str(), 0700);
    ASSERT_TRUE(kwtest::ShareWithForeignUser(dir.path().string(), shared));
    // This replaces the fixture's runtime folder for the rest of the test. It has to happen before
    // a worker starts, since a process inherits the environment as it is at its start.
    kwtest::ScopedEnv sharedRuntime("XDG_RUNTIME_DIR", shared);
    kwtest::ScopedEnv homeEnv("HOME", home);
    // The other user creates the folder under the very name that our user id leads to, and mode
    // 0700 closes it to us.
    const std::string taken = shared + "/" + kNamedMutexFolderPrefix + std::to_string(::geteuid());
    if (!kwtest::AsForeignUser([&] { return ::mkdir(taken.c_str(), 0700) == 0; }))
        GTEST_SKIP() << "the temp folder's parents are closed to other users";

    kwtest::Worker first;
    ASSERT_EQ(first.Send("modulerunning Fenn 1"), "ok 0");
    CurrentModulName = "Fenn";
    EXPECT_TRUE(ModuleAlreadyRunning(true)) << "the first instance is found";
}

TEST_F(ModuleInstanceTest, TwoInstancesStartingTogetherExactlyOneSeesNone)
{
    kwtest::Worker a, b;
    // Post does not wait, so both commands are on their way before either answer is read and the
    // two processes really compete.
    a.Post("modulerunning Tovan 1");
    b.Post("modulerunning Tovan 1");
    const std::string ra = a.ReadLine(), rb = b.ReadLine();
    // Either worker may win, so both orders are accepted. Two zeros would mean two first
    // instances, and two ones would mean that each gave way to the other.
    EXPECT_TRUE((ra == "ok 0" && rb == "ok 1") || (ra == "ok 1" && rb == "ok 0")) << ra << " / " << rb;
}

TEST_F(ModuleInstanceTest, SiblingsAreProbedExceptTheOwnName)
{
    CurrentModulName = "Tovan";
    EXPECT_FALSE(ModuleAlreadyRunning(false)) << "the own guard is not probed again as a sibling";

    kwtest::Worker sarvi;
    ASSERT_EQ(sarvi.Send("modulerunning Sarvi 1"), "ok 0");
    // With false the sibling modules are tested too, and with true only the own name, so the same
    // running Sarvi gives different answers here and in the next call.
    EXPECT_TRUE(ModuleAlreadyRunning(false)) << "Sarvi runs";
    EXPECT_FALSE(ModuleAlreadyRunning(true)) << "only the own name";

    kwtest::Worker fenn;
    // Probing a sibling takes its guard for a moment. If the guard were kept, this first Fenn
    // would be told that it is already running.
    EXPECT_EQ(fenn.Send("modulerunning Fenn 1"), "ok 0") << "Fenn was probed and given up at once";
    EXPECT_EQ(fenn.Send("modulerunning Fenn 0"), "ok 1") << "Fenn finds the running Tovan among its siblings";
}
