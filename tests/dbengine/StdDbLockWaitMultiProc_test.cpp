// The shared database state's write lock against another process that holds the database's
// write lock: the parent goes through the real kernel, the worker holds the lock over pipes.

#include <gtest/gtest.h>

#include <string>

#include "KernelDbFixture.h"
#include "WorkerClient.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelLocks.h"
#include "std_db.h"

namespace kw {
namespace {

// Every read of the tick counter moves it on, so the kernel's busy wait, which retries at
// once, reaches its time-out after a bounded number of tries without real waiting.
class SteppingClock final : public ManualClock {
public:
    explicit SteppingClock(uint32_t step) : step_(step) {}
    uint32_t TickCount() override
    {
        Advance(step_);
        ++reads;
        return ManualClock::TickCount();
    }
    int reads = 0;

private:
    uint32_t step_;
};

class StdDbSharedTest : public kwtest::KernelDbTest {
protected:
    void TearDown() override
    {
        StdDbFinalization();
        KernelDbTest::TearDown();
    }
};

TEST_F(StdDbSharedTest, EmptyHandlerGivesUpOnAnotherProcesssWriteLock)
{
    const std::string base = Base("S");
    int32_t h = 0;
    uint16_t id = 0;
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 40, 0, h));
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    kwtest::Worker w;
    const std::string wj = kwtest::JoinDatabase(w, 'A', base, 2000);
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));

    TStdDbData* d = GetStdDbDatas()->QueryDBdata(base);
    d->SetnDbHandle(h);
    d->SetuDbLockID(id);
    SteppingClock clock(100);
    SetClock(&clock);
    EXPECT_EQ(DKE_SharingConflict, d->LockDB(false));
    SetClock(&this->clock);
    EXPECT_EQ(0, d->GetnDbLockCount());
    // The wait lasted one lock-wait period of the clock, not more: the handler gave up at its
    // first time-out.
    EXPECT_GE(clock.reads, kStdDbLockWaitTimeoutMs / 100);
    EXPECT_LE(clock.reads, 2 * kStdDbLockWaitTimeoutMs / 100);

    // Once the other process lets go, the lock is taken and released again.
    ASSERT_EQ("ok", w.Send("dbunlock " + wj));
    ASSERT_EQ(0, d->LockDB(false));
    EXPECT_EQ(1, d->GetnDbLockCount());
    EXPECT_EQ("busy", w.Send("dblock " + wj + " -")) << "held by this process now";
    EXPECT_EQ("err 4319", w.Send("cancel"));
    EXPECT_EQ(0, d->UnLockDB());
    EXPECT_EQ("ok", w.Send("dblock " + wj + " -"));
    EXPECT_EQ("ok", w.Send("dbunlock " + wj));

    GetStdDbDatas()->ReleaseDBdata(d);
    ASSERT_EQ(0, iDK_LockLeave(h, id));
    ASSERT_EQ(0, iDK_DbClose(h));
}

}  // namespace
}  // namespace kw
