// Processes that end without leaving the lock table: a worker killed with SIGKILL while it
// holds the table's head bytes or the write lock. The table must stay usable and a live
// process's id must never be handed to a newcomer.

#include <gtest/gtest.h>

#include <string>

#include "KernelDbFixture.h"
#include "KeyTreeChecker.h"
#include "TestWaitingForLock.h"
#include "WorkerClient.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelLocks.h"

namespace kw {
namespace {

using kwtest::Worker;

class CrashTest : public kwtest::KernelDbTest {
protected:
    void SetUp() override
    {
        KernelDbTest::SetUp();
        base = Base("C");
        ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 40, 0, h));
    }
    // Opens the database in the worker and enters the table; returns "<handle> <id>".
    std::string Join(Worker& w, int32_t user) { return kwtest::JoinDatabase(w, 'A', base, user); }
    // The kinds of the lock table's entries on disk, in key order.
    std::string TableKinds()
    {
        const kwtest::KeyTreeReport r = kwtest::CheckKeyFileBytes(kwtest::ReadFileBytes(base + "2"));
        EXPECT_EQ("", r.error);
        std::string kinds;
        for (const auto& [key, pos] : r.entries) kinds += key.at(0);
        return kinds;
    }

    std::string base;
    int32_t h = 0;
};

TEST_F(CrashTest, HeadLockDiesWithItsProcess)
{
    uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    Worker w;
    const std::string wj = Join(w, 2000);
    ASSERT_EQ("ok", w.Send("testpoint LockTableHeld kill"));
    w.Post("reclock " + wj + " X R");
    EXPECT_EQ("", w.ReadLine());  // killed inside the table operation
    w.Wait();
    kwtest::TestWaitingForLock waiting;
    EXPECT_EQ(0, iDK_RecordLock(h, id, true, &waiting, "R"));
    EXPECT_EQ(0, waiting.busy);  // nothing was left locked
}

TEST_F(CrashTest, ReuseTakesOverTheIdOfAKilledProcess)
{
    Worker w;
    const std::string wj = Join(w, 2000);
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    w.Kill();
    EXPECT_EQ("LUW", TableKinds());
    uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 2000, id, true));
    EXPECT_EQ(1, id);
    EXPECT_EQ("LU", TableKinds());
    kwtest::TestWaitingForLock waiting;
    EXPECT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    EXPECT_EQ(0, waiting.busy);
}

TEST_F(CrashTest, ReuseNeverTakesTheIdOfALiveProcess)
{
    Worker w;
    const std::string wj = Join(w, 2000);
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 2000, id, true));
    EXPECT_EQ(2, id);
    EXPECT_EQ("LUUW", TableKinds());
    kwtest::TestWaitingForLock cancelled;
    cancelled.timeout = 0;
    cancelled.cancel = true;
    EXPECT_EQ(DKE_SharingConflict, iDK_DbLock(h, id, "", &cancelled));
    EXPECT_EQ("ok", w.Send("dbunlock " + wj));
}

}  // namespace
}  // namespace kw
