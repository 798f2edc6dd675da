/*
 * Runs one probe database from this process and from worker processes at once, and checks what
 * each side sees of the other's locks, changes, inserts and deletes. The local side works through
 * db_ and a single record object, probe_: a read fills it, SetPayload changes it, UpDateRec writes
 * it back. A worker gets one text command per Send, and its reply comes back before the next local
 * step, so the order of the lines is the order of events between the processes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MultiProcProbeDb.h"
#include "ProbeTable.h"
#include "Clock.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "TestScopes.h"
#include "UiRecorder.h"
#include "Files.h"
#include "WorkerClient.h"
#include "c_StdDBProvider.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "std_db.h"

namespace kw {
namespace {

using kwtest::TTbProbe;
using kwtest::Worker;

// This process opens the probe database of a folder that workers open as well.
class StdDbMultiProcTest : public MultiProcProbeDbTest {
protected:
    // A worker with the database open as a user of its own: its lock id.
    long long Join(Worker& w) { return kwtest::ReplyValue(w.Send("sdbopen " + folder_ + " " + std::to_string(100 + ++workers_))); }
    // The group is fixed at 1 and the name follows the id, so Insert(1, 10) writes 1, 1, "n1", 10.
    // A failed assertion here leaves just this helper; the calling test runs on.
    void Insert(std::int32_t id, std::int32_t payload)
    {
        probe_->SetFields(id, 1, "n" + std::to_string(id), payload);
        ASSERT_TRUE(db_->InsertRec(probe_)) << db_->GetError();
    }
    // The other fields are blanked first, so a payload checked after a successful read came from
    // the database and not from an earlier step.
    bool Read(std::int32_t id)
    {
        probe_->SetFields(id, 0, "", 0);
        return db_->GetFirstRec(probe_);
    }
    // SetFields takes the whole record, so the other three fields are passed back unchanged.
    // probe_ must already hold the record that is to be updated.
    void SetPayload(std::int32_t payload)
    {
        probe_->SetFields(probe_->Id(), probe_->Grp(), probe_->Name(), payload);
    }

    // Counts the joins, so that the first worker opens as user 101, the second as 102.
    int workers_ = 0;
};

TEST_F(StdDbMultiProcTest, ARecordLockedByAnotherProcessRefusesTheLockAndTheUpdate)
{
    Insert(1, 10);
    Worker b;
    Join(b);
    ASSERT_EQ(b.Send("sdbread 1"), "ok 10");
    ASSERT_EQ(b.Send("sdblock"), "ok");

    ASSERT_TRUE(Read(1));
    EXPECT_EQ(db_->Lock(probe_), DKE_RecordLocked);
    SetPayload(11);
    EXPECT_FALSE(db_->UpDateRec(probe_));
    EXPECT_EQ(db_->GetError(), DKE_RecordLockedByOther);

    // The same update, still with payload 11, passes without a new read: the other process only
    // locked the record and did not change it.
    ASSERT_EQ(b.Send("sdbunlock"), "ok");
    EXPECT_TRUE(db_->UpDateRec(probe_)) << db_->GetError();
    EXPECT_EQ(b.Send("sdbread 1"), "ok 11");
}

TEST_F(StdDbMultiProcTest, AChangeByAnotherProcessAfterAReadRaisesTheConcurrencyExceptionUnlessForced)
{
    Insert(1, 10);
    Worker b;
    Join(b);

    ASSERT_TRUE(Read(1));
    ASSERT_EQ(b.Send("sdbread 1"), "ok 10");
    ASSERT_EQ(b.Send("sdbupdate 20"), "ok");
    SetPayload(30);
    EXPECT_THROW(db_->UpDateRec(probe_), EDbKernelConcurrencyException);
    // Reading again brings probe_ up to date; 20 instead of 30 shows that the refused update wrote
    // nothing.
    ASSERT_TRUE(Read(1));
    EXPECT_EQ(probe_->Payload(), 20) << "the other process's change stays";

    ASSERT_EQ(b.Send("sdbupdate 40"), "ok");
    // The update to 40 has made the copy in probe_ stale once more. With the force flag the write
    // goes through and 50 replaces 40.
    probe_->SetForceUpdate(true);
    SetPayload(50);
    EXPECT_TRUE(db_->UpDateRec(probe_)) << db_->GetError();
    EXPECT_EQ(b.Send("sdbread 1"), "ok 50");
}

TEST_F(StdDbMultiProcTest, TheNextFirstReadSeesARecordAnotherProcessInserted)
{
    Insert(1, 10);
    Worker b;
    Join(b);
    EXPECT_FALSE(Read(3));
    EXPECT_EQ(db_->GetError(), DKE_NoRecordFound);
    ASSERT_EQ(b.Send("sdbinsert 3 1 three 33"), "ok");
    ASSERT_TRUE(Read(3)) << db_->GetError();
    EXPECT_EQ(probe_->Payload(), 33);
}

TEST_F(StdDbMultiProcTest, ADeletedRecordIsReportedOnlyWhenNoOtherProcessWrites)
{
    ShowExceptions = true;
    Insert(1, 10);
    Insert(2, 20);  // the deleted record is not the last one of the file
    ASSERT_TRUE(Read(1));
    // Taken while the record still exists, because the reads below go to this position and not
    // through a key.
    const std::int32_t position = probe_->GetLastRecPos();
    Worker b;
    Join(b);
    ASSERT_EQ(b.Send("sdbread 1"), "ok 10");
    ASSERT_EQ(b.Send("sdbdelete"), "ok");

    kwtest::UiRecorder ui;
    ASSERT_EQ(b.Send("sdblockdb"), "ok");
    EXPECT_EQ(iIO_RecordReadNew(db_->GetDbHandle(), 'P', probe_, position), DKE_RecordMarkedDeleted);
    EXPECT_TRUE(ui.Texts().empty()) << "another process is writing";
    ASSERT_EQ(b.Send("sdbunlockdb"), "ok");

    // The result code is the same as under the other process's lock; only the message differs. The
    // recorder was still empty, so its one text comes from this read.
    EXPECT_EQ(iIO_RecordReadNew(db_->GetDbHandle(), 'P', probe_, position), DKE_RecordMarkedDeleted);
    EXPECT_EQ(ui.Texts().size(), 1u) << "alone, the deleted record is shown";
    EXPECT_EQ(db_->GetLocked(), 0);
    EXPECT_EQ(b.Send("sdblockdb"), "ok") << "no write lock is left behind";
    EXPECT_EQ(b.Send("sdbunlockdb"), "ok");
    ShowExceptions = false;
}

TEST_F(StdDbMultiProcTest, FirstInstancesGetTheirOwnLockIdsAndAKilledProcessLeavesItsIdForTheNext)
{
    ASSERT_TRUE(db_->DbOpen(probe_));
    const long long mine = db_->DbDataObject()->GetuDbLockID();
    Worker b1;
    auto b2 = std::make_unique<Worker>();
    const long long id1 = Join(b1);
    const long long id2 = Join(*b2);
    EXPECT_NE(id1, id2);
    EXPECT_NE(id1, mine);
    EXPECT_NE(id2, mine);

    b2->Kill();
    Worker b3;
    // The other two ids are still held by live processes, so the killed worker's id is the one
    // that comes free.
    EXPECT_EQ(Join(b3), id2);
}


// Counts the waits for the key file's read and write gate.
class GateCounting : public TFileSystem {
public:
    uint32_t LockByteWait(int32_t fd, int64_t offset, FileLockMode mode, uint32_t timeoutMs, int64_t count) override
    {
        // Other byte locks pass through uncounted.
        if (offset == DK_KEY_GATE_OFFSET) ++Gates;
        return TFileSystem::LockByteWait(fd, offset, mode, timeoutMs, count);
    }
    int Gates = 0;
};

TEST_F(StdDbMultiProcTest, UnderTheWriteLockReadsSeeWhatAnotherProcessWroteBeforeItAndTakeNoGate)
{
    Insert(1, 10);
    ASSERT_TRUE(Read(1));
    Worker b;
    Join(b);
    ASSERT_EQ(b.Send("sdbread 1"), "ok 10");
    ASSERT_EQ(b.Send("sdbupdate 20"), "ok");
    ASSERT_EQ(b.Send("sdbinsert 3 1 three 33"), "ok");

    ASSERT_EQ(db_->LockDb(false), 0);
    GateCounting counting;
    SetFileSystem(&counting);
    // Results are kept in locals and asserted after the cleanup: a failed ASSERT at this point
    // would leave the test with the write lock held and the file system pointing to a dead local
    // object.
    const bool first = Read(1);
    const std::int32_t payload = probe_->Payload();
    const bool inserted = Read(3);
    SetFileSystem(nullptr);
    ASSERT_EQ(db_->UnLockDb(), 0);
    ASSERT_TRUE(first) << db_->GetError();
    EXPECT_EQ(payload, 20);
    EXPECT_TRUE(inserted) << db_->GetError();
    EXPECT_EQ(counting.Gates, 0) << "nobody else writes while the lock is held";

    // After the release the other process's next change is seen again.
    ASSERT_EQ(b.Send("sdbread 1"), "ok 20");
    ASSERT_EQ(b.Send("sdbupdate 30"), "ok");
    ASSERT_TRUE(Read(1));
    EXPECT_EQ(probe_->Payload(), 30);
}

TEST_F(StdDbMultiProcTest, AClipFolderDatabaseLockedElsewhereOpensWithoutTheLock)
{
    SystemInfo()->SetTivonCurrentUser("tester");  // a folder without blanks for the worker's command line
    const std::string clip = SystemInfo()->FSyskonMachine()->ClipDirectory();
    std::filesystem::create_directories(clip);
    Worker b;
    const std::string reply = b.Send("sdbopen " + clip + " 101");
    // Only the start is compared, since the rest of the reply varies.
    ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply << " " << clip;
    ASSERT_EQ(b.Send("sdblockdb"), "ok");

    kwtest::TickingClock clock;
    kwtest::ScopedClock ticking(clock);
    TStdDb* db = new TStdDb("PROBE", nullptr, 'A', '3', 89);
    db->SetDbPath(clip);
    EXPECT_TRUE(db->DbOpen(nullptr));
    EXPECT_EQ(db->GetLocked(), 0);
    EXPECT_FALSE(db->DbDataObject()->GetDbExclusiveOpen());
    db->ReleaseObject();
}

}  // namespace
}  // namespace kw
