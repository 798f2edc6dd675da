// Databases shared between processes: the parent works through the kernel, workers started
// with posix_spawn do the same over pipes. Share modes of kinds without locking, the lock file's
// life, record and write locks across processes, key coherence under the write lock, and the
// creation race of the lock file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "InstalledFileSystem.h"
#include "JournalBytes.h"
#include "KernelDbFixture.h"
#include "KeyTreeChecker.h"
#include "LeField.h"
#include "TestScopes.h"
#include "TestWaitingForLock.h"
#include "WinError.h"
#include "WorkerClient.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/OpSys.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using kwtest::Worker;

class SharedDbTest : public kwtest::KernelDbTest {
protected:
    // Creates the database of kind 'A' and enters its lock table as user 1000.
    void CreateShared()
    {
        base = Base("S");
        ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 40, 0, h));
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    }
    // Opens the database in the worker and enters the table; returns "<handle> <id>".
    std::string Join(Worker& w, int32_t user) { return kwtest::JoinDatabase(w, 'A', base, user); }
    // The shared database with the lock file's shared page mapped here and by the worker, which
    // joins as user 2000; returns its "<handle> <id>".
    std::string CreateSharedWithPage(Worker& w)
    {
        CreateShared();
        std::uint64_t generation = 0;
        EXPECT_TRUE(DK_KeyGeneration(h, generation));
        const std::string wj = Join(w, 2000);
        const std::string wh = wj.substr(0, wj.find(' '));
        EXPECT_EQ("ok", w.Send("readenter " + wh));
        EXPECT_EQ("ok", w.Send("readleave " + wh));
        return wj;
    }
    // Inserts the key with text (padded with zeros) at pos.
    void InsertKey(const std::string& text, int32_t pos)
    {
        DbTachKey key{};
        std::memcpy(key, text.data(), text.size());
        ASSERT_EQ(0, iDK_KeyInsert(h, key, pos)) << text;
    }
    // The position of the key with text, -1 when there is none.
    int32_t FindKey(const std::string& text)
    {
        DbTachKey key{};
        std::memcpy(key, text.data(), text.size());
        int32_t pos = 0;
        return iDK_KeyFirst(h, key, pos) == 0 ? pos : -1;
    }
    // Every entry of a key file on disk, after a structural check.
    static kwtest::KeyTreeReport Check(const std::string& path)
    {
        return kwtest::CheckKeyFileBytes(kwtest::ReadFileBytes(path));
    }

    std::string base;
    int32_t h = 0;
    uint16_t id = 0;
};

// Small writes on the local disk put their journals one behind the other, named by the ones before
// and by the journal's header, which they do not write. Another process's open, which cannot ask
// the lock file's shared page yet, leaves them as they are while a user has the database: that user
// goes on putting its journals behind them without reading the header.
TEST_F(SharedDbTest, AnOpenWhileAnotherUserWritesLeavesTheLinkedJournalsNamed)
{
    CreateShared();
    const auto write = [&](const char* key) {
        DbTachKey k{};
        std::memcpy(k, key, std::strlen(key));
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        ASSERT_EQ(0, iDK_KeyInsert(h, k, 1));
        ASSERT_EQ(0, iDK_DbFlush(h));
        ASSERT_EQ(0, iDK_WriteGateLeave(h));
    };
    // The head the header names and the journals found by it.
    const auto linked = [&] {
        const kwtest::TLinkedJournals found = kwtest::LinkedJournalsOf(base + "3");
        return std::make_pair(found.Head, found.Linked.Journals.size());
    };
    ASSERT_NO_FATAL_FAILURE(write("L1"));
    ASSERT_NO_FATAL_FAILURE(write("L2"));
    const auto before = linked();
    ASSERT_NE(before.first, 0u);
    ASSERT_EQ(before.second, 2u);
    Worker w;
    const std::string opened = w.Send("dbopen A " + base + " 1");
    ASSERT_EQ(0u, opened.rfind("ok ", 0)) << opened;
    EXPECT_EQ(linked(), before) << "the open changed the journal's header";
    EXPECT_EQ("ok", w.Send("dbclose " + opened.substr(3)));
    ASSERT_NO_FATAL_FAILURE(write("L3"));
    EXPECT_EQ(linked(), std::make_pair(before.first, before.second + 1)) << "the next write is found behind them";
}

TEST_F(SharedDbTest, KindWithoutLockingHasOneWriter)
{
    const std::string g = Base("G", 'G');
    ASSERT_EQ(0, iDK_DbCreate('G', g.c_str(), 20, 0, h));
    Worker w;
    EXPECT_EQ("err 4319", w.Send("dbopen G " + g + " 1"));
    EXPECT_EQ("err 4319", w.Send("dbopen G " + g + " 0"));  // reading opens to write as well
    ASSERT_EQ(0, iDK_DbClose(h));
    ASSERT_EQ(0, iDK_DbOpen('G', g.c_str(), h, false));
    EXPECT_EQ("err 4319", w.Send("dbopen G " + g + " 1"));
    ASSERT_EQ(0, iDK_DbClose(h));
    EXPECT_EQ("ok 1", w.Send("dbopen G " + g + " 1"));
}

// On a file system that machines share, the server queues the writers that wait for the gate and
// hands it to the next one the moment it is given up, ahead of a read that only asks again and
// again. A read that has waited a while marks the gate: the writer after it waits until the read
// is done.
TEST_F(SharedDbTest, AReadThatWaitsForTheGateOfASharedFolderGetsInBeforeTheNextWriter)
{
    const kwtest::ScopedFolderSharing network(dir.path().string(), true);
    CreateShared();
    Worker holder, reader, next;
    const auto handle = [](const std::string& joined) { return joined.substr(0, joined.find(' ')); };
    const std::string hh = handle(Join(holder, 2000)), rh = handle(Join(reader, 2001)), nh = handle(Join(next, 2002));
    ASSERT_EQ("ok", holder.Send("gateenter " + hh));
    // A read waits as the database object's reads do: for a while, asking again and again.
    reader.Post("readenter " + rh + " 10000");
    // Well past the wait after which the read sets its mark.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * DK_GATE_MARK_AFTER_MS));
    next.Post("gateenter " + nh);
    EXPECT_FALSE(next.HasReplyWithin(200)) << "the next writer got into a held gate";
    ASSERT_EQ("ok", holder.Send("gateleave " + hh));
    EXPECT_EQ("ok", reader.ReadLine());
    EXPECT_FALSE(next.HasReplyWithin(300)) << "the next writer got in beside the read";
    ASSERT_EQ("ok", reader.Send("readleave " + rh));
    EXPECT_EQ("ok", next.ReadLine());
    EXPECT_EQ("ok", next.Send("gateleave " + nh));
}

// A writer keeps its data pages from one of its writes to the next, single ones and runs under a
// held database lock (bulk writes) alike, but only while nobody else wrote meanwhile: after
// another process's writes each write reads the records as that one left them. Here the other
// process frees the record and then puts a record of its own at its place.
TEST_F(SharedDbTest, DataPagesKeptBetweenWritesNeverHideAnotherProcesssChange)
{
    Worker w;
    const std::string wj = CreateSharedWithPage(w);
    const std::string wh = wj.substr(0, wj.find(' '));
    constexpr int32_t kLength = 200;
    // One write of this process (with aBulk under bulk writes, as a held database lock makes
    // them): the record at aAt read (its last byte, or the kernel's code for a record it cannot
    // read there), then, where it was read, made all aTo; with the number of reads of the data
    // file it took.
    const auto write = [&](int32_t aAt, uint8_t aTo, bool aBulk = false) {
        if (aBulk) DK_SetBulkWrites(h, true);
        std::string seen;
        int reads = 0;
        {
            const kwtest::CountedReads counted(DK_Slot(h).DataFile);
            EXPECT_EQ(0, iDK_WriteGateEnter(h));
            std::vector<uint8_t> r(kLength);
            int32_t length = kLength;
            try {
                DK_RecordRead(h, r.data(), aAt, true, length);
                seen = std::string(1, static_cast<char>(r.back()));
                std::fill(r.begin() + DK_REC_HEADER_SIZE, r.end(), aTo);
                EXPECT_EQ(0, iDK_RecordUpdate(h, r.data(), kLength, kLength, aAt));
            } catch (const EDbKernelException& e) {
                seen = std::to_string(e.ErrorCode());
            }
            EXPECT_EQ(0, iDK_WriteGateLeave(h));
            reads = counted.Reads();
        }
        if (aBulk) DK_SetBulkWrites(h, false);
        return seen + " " + std::to_string(reads);
    };
    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    std::vector<uint8_t> record(kLength, 'x');
    StoreU32(record.data(), kLength);
    record[4] = 'A';
    Dbt_Key key{};
    int64_t end = 0;
    ASSERT_EQ(0u, FileGetSize(DK_Slot(h).DataFile, end));
    key.lRecPos = static_cast<int32_t>(end);
    ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), kLength, kLength, false, key));
    const int32_t at = key.lRecPos;
    // One behind it, so that the record's delete leaves a free block rather than a shorter file.
    key.lRecPos = at + kLength;
    ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), kLength, kLength, false, key));
    ASSERT_EQ(0, iDK_WriteGateLeave(h));
    EXPECT_EQ("x 1", write(at, 'a'));
    EXPECT_EQ("a 0", write(at, 'b'));
    EXPECT_EQ("b 0", write(at, 'c', true)) << "a run's pages are the last write's";
    EXPECT_EQ("c 0", write(at, 'd', true)) << "and stay for the next run";
    // Freed by the other process: a free block there now.
    ASSERT_EQ("ok", w.Send("gateenter " + wh));
    ASSERT_EQ("ok", w.Send("recdelete " + wh + " " + std::to_string(at)));
    ASSERT_EQ("ok", w.Send("gateleave " + wh));
    EXPECT_EQ(std::to_string(DKE_RecordMarkedDeleted) + " 1", write(at, 'e', true)) << "the other's change after a run";
    // Its own record in the freed block (reused: the same place).
    ASSERT_EQ("ok", w.Send("gateenter " + wh));
    EXPECT_EQ("ok " + std::to_string(at), w.Send("recinsert " + wh + " " + std::to_string(kLength) + " A"));
    ASSERT_EQ("ok", w.Send("gateleave " + wh));
    EXPECT_EQ("w 1", write(at, 'f'));
    EXPECT_EQ("f 0", write(at, 'g', true));
}

TEST_F(SharedDbTest, LockFileStaysWhileAnotherProcessHasIt)
{
    CreateShared();
    Worker w;
    const std::string wj = Join(w, 2000);
    ASSERT_EQ(0, iDK_LockLeave(h, id));
    ASSERT_EQ(0, iDK_DbClose(h));
    EXPECT_TRUE(fs::exists(base + "2"));
    const std::string wid = wj.substr(wj.find(' ') + 1);
    EXPECT_EQ("ok", w.Send("lockleave " + wj.substr(0, wj.find(' ')) + " " + wid));
    EXPECT_FALSE(fs::exists(base + "2"));
}

TEST_F(SharedDbTest, RecordLocksAcrossProcesses)
{
    CreateShared();
    Worker w;
    const std::string wj = Join(w, 2000);
    kwtest::TestWaitingForLock waiting;
    ASSERT_EQ(0, iDK_RecordLock(h, id, true, &waiting, "R1"));
    // X against X: 4317 at once, the worker never says "busy".
    EXPECT_EQ("err 4317", w.Send("reclock " + wj + " X R1"));
    EXPECT_EQ("ok", w.Send("reclock " + wj + " Y R2"));
    EXPECT_EQ(0, iDK_RecordLock(h, id, false, &waiting, "R2"));
    EXPECT_EQ(0, iDK_RecordUnlock(h, id, "R1"));
    EXPECT_EQ("ok", w.Send("reclock " + wj + " X R1"));
    EXPECT_EQ(0, waiting.busy);
}

TEST_F(SharedDbTest, RecordLockWaitsForAnotherProcesssWriteLock)
{
    CreateShared();
    Worker w;
    const std::string wj = Join(w, 2000);
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    kwtest::TestWaitingForLock waiting;
    waiting.onBusy = [&](int) { EXPECT_EQ("ok", w.Send("dbunlock " + wj)); };
    EXPECT_EQ(0, iDK_RecordLock(h, id, true, &waiting, "R"));
    EXPECT_EQ(1, waiting.busy);
    EXPECT_EQ(1, waiting.done);

    ASSERT_EQ("ok", w.Send("dblock " + wj + " Q"));
    kwtest::TestWaitingForLock cancelled;
    cancelled.timeout = 0;
    cancelled.cancel = true;
    EXPECT_EQ(DKE_SharingConflict, iDK_RecordLock(h, id, true, &cancelled, "Q1"));
    EXPECT_EQ(2000, cancelled.lastUser);
    ASSERT_EQ("ok", w.Send("dbunlock " + wj));

    // The worker's side: it reports busy, then goes on or gives up when told.
    ASSERT_EQ(0, iDK_DbLock(h, id, "P", &waiting));
    EXPECT_EQ("busy", w.Send("reclock " + wj + " Y P1"));
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
    EXPECT_EQ("ok", w.Send("go"));
    ASSERT_EQ(0, iDK_DbLock(h, id, "T", &waiting));
    EXPECT_EQ("busy", w.Send("reclock " + wj + " Y T1"));
    EXPECT_EQ("err 4319", w.Send("cancel"));
}

// A writer that opens the gate for a moment in a long write pauses only for readers that wait:
// a reader of another process held off by the gate is counted while it waits, and no longer once
// it is in; one that finds the gate open is never counted.
TEST_F(SharedDbTest, AReadHeldOffByTheGateIsCountedWhileItWaits)
{
    CreateShared();
    std::uint64_t generation = 0;
    ASSERT_TRUE(DK_KeyGeneration(h, generation));  // the count lives beside the generation
    Worker w;
    const std::string wj = Join(w, 2000);
    const std::string wh = wj.substr(0, wj.find(' '));
    ASSERT_EQ("ok", w.Send("readenter " + wh));
    EXPECT_FALSE(DK_GateWaited(h));
    ASSERT_EQ("ok", w.Send("readleave " + wh));

    kwtest::TestWaitingForLock waiting;
    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    EXPECT_FALSE(DK_GateWaited(h));
    w.Post("readenter " + wh);
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool counted = false;
    while (!(counted = DK_GateWaited(h)) && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(counted);
    ASSERT_EQ(0, iDK_WriteGateLeave(h));
    EXPECT_EQ("ok", w.ReadLine());
    EXPECT_FALSE(DK_GateWaited(h));
    EXPECT_EQ("ok", w.Send("readleave " + wh));
    EXPECT_EQ(0, iDK_DbUnlock(h, id));
}

// A waiter for the write lock that finds another id noted as its holder sleeps without asking the
// lock table. The note is checked against the table all the same: a report of the time-out names
// the holder the table knows, and a holder that died with its note in place gives the lock up at
// once.
TEST_F(SharedDbTest, TheNotedHolderOfTheWriteLockGivesWayToTheTable)
{
    Worker w;
    const std::string wj = CreateSharedWithPage(w);  // the note lives beside the generation
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    EXPECT_TRUE(DK_WriteLockNotedElsewhere(h, id));

    kwtest::TestWaitingForLock cancelled;
    cancelled.timeout = 0;
    cancelled.cancel = true;
    EXPECT_EQ(DKE_SharingConflict, iDK_DbLock(h, id, "", &cancelled));
    EXPECT_EQ(1, cancelled.waitingForDb);
    EXPECT_EQ(2000, cancelled.lastUser);

    w.Kill();
    EXPECT_TRUE(DK_WriteLockNotedElsewhere(h, id));
    kwtest::TestWaitingForLock waiting;
    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    EXPECT_EQ(0, waiting.busy);  // at once: the dead holder's note is not waited for
    EXPECT_FALSE(DK_WriteLockNotedElsewhere(h, id));
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
    EXPECT_FALSE(DK_WriteLockNotedElsewhere(h, static_cast<uint16_t>(id + 1)));
}

// One waiter for the write lock looks for it at short intervals, noted in the shared page while
// it waits; it hands the role on once it has the lock. The role of a waiter whose process ended is
// taken over by the next one.
TEST_F(SharedDbTest, TheLookingWaiterForTheWriteLockHandsItsRoleOnAndADeadOnesRoleIsTakenOver)
{
    Worker w;
    const std::string wj = CreateSharedWithPage(w);  // the role lives beside the generation
    const auto workerId = static_cast<std::uint16_t>(std::stoi(wj.substr(wj.find(' ') + 1)));
    kwtest::TestWaitingForLock waiting;
    // Until the worker looks (it waits behind this process's lock).
    const auto looking = [&] {
        const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (DK_ReleaseLooker(h) == 0 && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return DK_ReleaseLooker(h);
    };

    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    EXPECT_EQ("busy", w.Send("dblock " + wj + " -"));
    w.Post("go");
    EXPECT_EQ(workerId, looking());
    EXPECT_FALSE(DK_ReleaseLookerTake(h, id)) << "the role is the worker's while it looks";
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
    EXPECT_EQ("ok", w.ReadLine());
    EXPECT_EQ(0, DK_ReleaseLooker(h)) << "handed on with the lock";
    ASSERT_EQ("ok", w.Send("dbunlock " + wj));

    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    EXPECT_EQ("busy", w.Send("dblock " + wj + " -"));
    w.Post("go");
    EXPECT_EQ(workerId, looking());
    w.Kill();
    EXPECT_FALSE(DK_ReleaseLookerFirst(h, static_cast<std::uint16_t>(id + 1))) << "nobody leaves the lock to the dead";
    EXPECT_TRUE(DK_ReleaseLookerTake(h, id)) << "the dead waiter's role is taken over";
    EXPECT_EQ(id, DK_ReleaseLooker(h));
    DK_ReleaseLookerLeave(h, id);
    EXPECT_EQ(0, DK_ReleaseLooker(h));
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
}

// The write lock given up inside the write, while the gate is still held, is signalled once the
// gate opens: until then the release sequence stands and the holder stays noted, so a waiter
// sleeps on rather than take the lock only to wait for the gate. Outside a write the release is
// signalled at once.
TEST_F(SharedDbTest, AWriteLockGivenUpInsideTheWriteIsSignalledWhenTheGateOpens)
{
    CreateShared();
    std::uint64_t generation = 0;
    ASSERT_TRUE(DK_KeyGeneration(h, generation));
    const auto other = static_cast<uint16_t>(id + 1);
    kwtest::TestWaitingForLock waiting;
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "a read of this process runs on" : "no read runs");
        if (reading) {
            ASSERT_EQ(0, iDK_ReadGateEnter(h));
        }
        ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        const std::uint32_t before = DK_ReleaseSequence(h);
        ASSERT_EQ(0, iDK_DbUnlock(h, id));
        EXPECT_EQ(before, DK_ReleaseSequence(h));
        EXPECT_TRUE(DK_WriteLockNotedElsewhere(h, other));
        ASSERT_EQ(0, iDK_WriteGateLeave(h));
        EXPECT_NE(before, DK_ReleaseSequence(h));
        EXPECT_FALSE(DK_WriteLockNotedElsewhere(h, other));
        if (reading) {
            ASSERT_EQ(0, iDK_ReadGateLeave(h));
        }
    }

    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    const std::uint32_t before = DK_ReleaseSequence(h);
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
    EXPECT_NE(before, DK_ReleaseSequence(h));
    EXPECT_FALSE(DK_WriteLockNotedElsewhere(h, other));

    // Another process takes the lock once the gate is open, and notes itself while it holds it.
    Worker w;
    const std::string wj = Join(w, 2000);
    const std::string wh = wj.substr(0, wj.find(' '));
    ASSERT_EQ("ok", w.Send("readenter " + wh));
    ASSERT_EQ("ok", w.Send("readleave " + wh));
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    EXPECT_TRUE(DK_WriteLockNotedElsewhere(h, id));
    ASSERT_EQ("ok", w.Send("dbunlock " + wj));
    EXPECT_FALSE(DK_WriteLockNotedElsewhere(h, id));
}

// A read that a writer keeps out sleeps until the gate opens; its time still runs out while the
// writer stays, with a clock that moves (the worker's) as with one that stands (this test's).
TEST_F(SharedDbTest, AReadKeptOutByAWriterEndsAtItsTimeAndGetsInOnceTheGateOpens)
{
    CreateShared();
    Worker w;
    const std::string wj = Join(w, 2000);
    const std::string wh = wj.substr(0, wj.find(' '));
    const std::string refused = "err " + std::to_string(ERROR_LOCK_VIOLATION);

    ASSERT_EQ("ok", w.Send("gateenter " + wh));
    EXPECT_EQ(static_cast<int32_t>(ERROR_LOCK_VIOLATION), iDK_ReadGateEnter(h, 30));
    EXPECT_EQ(0, iDK_ReadGateLeave(h));
    ASSERT_EQ("ok", w.Send("gateleave " + wh));

    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    EXPECT_EQ(refused, w.Send("readenter " + wh + " 30"));
    ASSERT_EQ("ok", w.Send("readleave " + wh));
    w.Post("readenter " + wh);
    ASSERT_EQ(0, iDK_WriteGateLeave(h));
    EXPECT_EQ("ok", w.ReadLine());
    EXPECT_EQ("ok", w.Send("readleave " + wh));

    // A writer that turns its hold into a read's lets the waiting read in as well.
    ASSERT_EQ(0, iDK_ReadGateEnter(h));
    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    w.Post("readenter " + wh);
    ASSERT_EQ(0, iDK_WriteGateLeave(h));
    EXPECT_EQ("ok", w.ReadLine());
    EXPECT_EQ("ok", w.Send("readleave " + wh));
    EXPECT_EQ(0, iDK_ReadGateLeave(h));
}

TEST_F(SharedDbTest, KeysWrittenUnderTheWriteLockAreSeenAfterTakingIt)
{
    CreateShared();
    DbTachKey probe{};
    std::memcpy(probe, "K", 1);
    int32_t pos = 0;
    EXPECT_EQ(DKE_KeyMissing, iDK_KeyFirst(h, probe, pos));  // node 0 now cached here
    Worker w;
    const std::string wj = Join(w, 2000);
    const std::string wh = wj.substr(0, wj.find(' '));
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    ASSERT_EQ("ok", w.Send("keyinsert " + wh + " K1 80"));
    ASSERT_EQ("ok", w.Send("keyinsert " + wh + " K2 90"));
    ASSERT_EQ("ok", w.Send("dbflush " + wh));
    ASSERT_EQ("ok", w.Send("dbunlock " + wj));
    kwtest::TestWaitingForLock waiting;
    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    std::memcpy(probe, "K2", 2);
    EXPECT_EQ(0, iDK_KeyFirst(h, probe, pos));
    EXPECT_EQ(90, pos);
    // And the other way round.
    std::memcpy(probe, "K3", 2);
    ASSERT_EQ(0, iDK_KeyInsert(h, probe, 100));
    ASSERT_EQ(0, iDK_DbFlush(h));
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    EXPECT_EQ("ok 100", w.Send("keyfind " + wh + " K3"));
    ASSERT_EQ("ok", w.Send("dbunlock " + wj));
}

// The process that left the write gate last keeps its key nodes across its next write lock; once
// another process wrote under the gate, the next lock reloads them: the keys that process
// deleted and inserted in nodes cached here are seen, and a write here keeps them.
TEST_F(SharedDbTest, TheLastWritersCachedKeyNodesGiveWayToAnotherWritersChanges)
{
    CreateShared();
    kwtest::TestWaitingForLock waiting;
    const auto name = [](int i) { return "P" + std::to_string(10000 + i); };
    const auto bracket = [&](const auto& work) {
        ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        work();
        ASSERT_EQ(0, iDK_DbFlush(h));
        ASSERT_EQ(0, iDK_WriteGateLeave(h));
        ASSERT_EQ(0, iDK_DbUnlock(h, id));
    };
    // Enough keys for a tree of several levels, then a second bracket on the nodes still cached.
    constexpr int kKeys = 400;
    bracket([&] {
        for (int i = 0; i < kKeys; ++i) InsertKey(name(i), 100 + i);
    });
    bracket([&] {
        for (int i = 0; i < kKeys; i += 4) {
            DbTachKey key{};
            std::memcpy(key, name(i).data(), name(i).size());
            ASSERT_EQ(0, iDK_KeyDelete(h, key, 100 + i));
        }
    });

    Worker w;
    const std::string wj = Join(w, 2000);
    const std::string wh = wj.substr(0, wj.find(' '));
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    ASSERT_EQ("ok", w.Send("gateenter " + wh));
    for (int i = 1; i < kKeys; i += 4) ASSERT_EQ("ok", w.Send("keydelete " + wh + " " + name(i) + " " + std::to_string(100 + i)));
    for (int i = 0; i < kKeys; i += 8) ASSERT_EQ("ok", w.Send("keyinsert " + wh + " " + name(i) + "W 7"));
    ASSERT_EQ("ok", w.Send("dbflush " + wh));
    ASSERT_EQ("ok", w.Send("gateleave " + wh));
    ASSERT_EQ("ok", w.Send("dbunlock " + wj));

    bracket([&] {
        EXPECT_EQ(-1, FindKey(name(1)));
        EXPECT_EQ(7, FindKey(name(8) + "W"));
        EXPECT_EQ(102, FindKey(name(2)));
        InsertKey("Q1", 5);
    });
    std::set<std::string> expected{"Q1"};
    for (int i = 0; i < kKeys; ++i) {
        if (i % 4 > 1) expected.insert(name(i));
        if (i % 8 == 0) expected.insert(name(i) + "W");
    }
    const kwtest::KeyTreeReport keys = Check(base + "1");
    EXPECT_EQ("", keys.error);
    std::set<std::string> got;
    for (const auto& [key, pos] : keys.entries) got.insert(key.substr(0, key.find('\0')));
    EXPECT_EQ(expected, got);
    EXPECT_EQ(expected.size(), keys.entries.size());
}

// After another process's write the next write lock drops only the cached key nodes that write
// changed (it stamped their slots in the shared page) and reads those again; the others stay.
// Where the stamps do not tell every change since (the first time, after keys written here without
// the gate; and here: a writer that left no note of them), it drops them all.
TEST_F(SharedDbTest, AnotherWritersChangeDropsOnlyTheKeyNodesItChanged)
{
    Worker w;
    const std::string wj = CreateSharedWithPage(w);
    const std::string wh = wj.substr(0, wj.find(' '));
    kwtest::TestWaitingForLock waiting;
    const auto name = [](int i) { return "N" + std::to_string(10000 + i); };
    constexpr int kKeys = 400;
    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    for (int i = 0; i < kKeys; ++i) InsertKey(name(i), 100 + i);
    ASSERT_EQ(0, iDK_DbFlush(h));
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
    // One key more from the worker (round 0 lets this process learn the stamps first).
    const auto workerInserts = [&](int round) {
        ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
        ASSERT_EQ("ok", w.Send("gateenter " + wh));
        ASSERT_EQ("ok", w.Send("keyinsert " + wh + " " + name(round * 100 + 50) + "W " + std::to_string(round)));
        ASSERT_EQ("ok", w.Send("dbflush " + wh));
        ASSERT_EQ("ok", w.Send("gateleave " + wh));
        ASSERT_EQ("ok", w.Send("dbunlock " + wj));
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        workerInserts(round);
        if (round == 2) *DK_PageWords(DK_Slot(h), DK_NODES_STAMPED_AT) = 0;
        const int32_t cachedBefore = cache.CachedNodes(h);
        ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
        const int32_t kept = cache.CachedNodes(h);
        if (round == 1) {
            EXPECT_GT(kept, cachedBefore / 2);
            EXPECT_LT(kept, cachedBefore);
        } else {
            EXPECT_EQ(0, kept);
        }
        for (int i = 0; i < kKeys; ++i) ASSERT_EQ(100 + i, FindKey(name(i))) << name(i);
        for (int r = 0; r <= round; ++r) EXPECT_EQ(r, FindKey(name(r * 100 + 50) + "W"));
        ASSERT_EQ(0, iDK_DbUnlock(h, id));
    }
}

// A walk steps from the previous result through what the node cache still has; after another
// process wrote and this one took the write lock, every step must still equal the plain
// descent from the root.
TEST_F(SharedDbTest, WalkStepsAgreeWithThePlainDescentWhileAnotherProcessWrites)
{
    CreateShared();
    kwtest::TestWaitingForLock waiting;
    const auto key = [](int n) { return std::make_pair("W" + std::to_string(10000 + n), n % 5); };
    ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    for (int n = 0; n < 3000; n += 3) {
        const auto [text, pos] = key(n);
        DbTachKey k{};
        std::memcpy(k, text.data(), text.size());
        ASSERT_EQ(0, iDK_KeyInsert(h, k, pos));
    }
    ASSERT_EQ(0, iDK_DbFlush(h));
    ASSERT_EQ(0, iDK_DbUnlock(h, id));
    Worker w;
    const std::string wj = Join(w, 2000);
    const std::string wh = wj.substr(0, wj.find(' '));

    std::mt19937 rng(19);
    DbTachKey cur{};
    int32_t curPos = 0;
    bool next = true;
    const auto restart = [&] {
        std::memset(cur, kFillerByte, sizeof cur);   // "W1" and anything after it
        std::memcpy(cur, "W1", 2);
        next = !next;
        return next ? iDK_KeyFirst(h, cur, curPos) : iDK_KeyLast(h, cur, curPos);
    };
    ASSERT_EQ(0, restart());
    int writes = 0;
    for (int step = 0; step < 1500; ++step) {
        if (rng() % 25 == 0) {
            // The other process inserts and deletes around the walk, then this one takes the lock.
            ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
            for (int j = 0; j < 30; ++j) {
                const auto [text, pos] = key(int(rng() % 3000));
                const std::string reply = w.Send((rng() % 2 ? "keyinsert " : "keydelete ") + wh + " " + text + " " +
                                                 std::to_string(pos));
                ASSERT_TRUE(reply == "ok" || reply.rfind("err ", 0) == 0) << reply;
            }
            ASSERT_EQ("ok", w.Send("dbflush " + wh));
            ASSERT_EQ("ok", w.Send("dbunlock " + wj));
            ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting));
            ASSERT_EQ(0, iDK_DbUnlock(h, id));
            ++writes;
        }
        DbTachKey fast, plain;
        std::memcpy(fast, cur, sizeof cur);
        std::memcpy(plain, cur, sizeof cur);
        int32_t fastPos = curPos, plainPos = curPos;
        const int32_t rcFast = next ? iDK_KeyNext(h, fast, fastPos) : iDK_KeyPrev(h, fast, fastPos);
        const bool was = SetKeyPathHints(false);
        const int32_t rcPlain = next ? iDK_KeyNext(h, plain, plainPos) : iDK_KeyPrev(h, plain, plainPos);
        SetKeyPathHints(was);
        ASSERT_EQ(rcPlain, rcFast) << "step " << step;
        ASSERT_EQ(0, std::memcmp(fast, plain, sizeof fast)) << "step " << step;
        ASSERT_EQ(plainPos, fastPos) << "step " << step;
        if (rcPlain != 0) {
            ASSERT_EQ(0, restart());
            continue;
        }
        std::memcpy(cur, fast, sizeof cur);
        curPos = fastPos;
    }
    EXPECT_GT(writes, 20);
}

TEST_F(SharedDbTest, FourWritersInsertTheUnionOfTheirKeys)
{
    CreateShared();
    constexpr int kWorkers = 4;
    constexpr int kKeysEach = 60;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::string> joins;
    for (int i = 0; i < kWorkers; ++i) {
        workers.push_back(std::make_unique<Worker>());
        joins.push_back(Join(*workers.back(), 2000 + i));
    }
    for (int i = 0; i < kWorkers; ++i)
        workers[i]->Post("insertmany " + joins[i] + " W" + std::to_string(i) + "_ " + std::to_string(kKeysEach));
    for (int i = 0; i < kWorkers; ++i) EXPECT_EQ("ok", workers[i]->ReadLine()) << i;

    const kwtest::KeyTreeReport keys = Check(base + "1");
    EXPECT_EQ("", keys.error);
    std::set<std::string> got;
    for (const auto& [key, pos] : keys.entries) got.insert(key.substr(0, key.find('\0')));
    std::set<std::string> expected;
    for (int i = 0; i < kWorkers; ++i)
        for (int k = 0; k < kKeysEach; ++k) expected.insert("W" + std::to_string(i) + "_" + std::to_string(100000 + k));
    EXPECT_EQ(expected, got);
    EXPECT_EQ(expected.size(), keys.entries.size());

    for (int i = 0; i < kWorkers; ++i) EXPECT_EQ("ok", workers[i]->Send("lockleave " + joins[i]));
    const kwtest::KeyTreeReport table = Check(base + "2");
    EXPECT_EQ("", table.error);
    std::string kinds;
    for (const auto& [key, pos] : table.entries) kinds += key.at(0);
    EXPECT_EQ("LUUUUU", kinds);
}

TEST_F(SharedDbTest, TwoProcessesCreatingTheLockFileShareOneTable)
{
    base = Base("S");
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 40, 0, h));
    Worker first, second;
    const long long h1 = kwtest::ReplyValue(first.Send("dbopen A " + base + " 1"));
    const long long h2 = kwtest::ReplyValue(second.Send("dbopen A " + base + " 1"));
    ASSERT_EQ("ok", first.Send("testpoint LockFileCreated pause"));
    // The first stops between creating <base>2 and initialising it.
    EXPECT_EQ("paused LockFileCreated", first.Send("lockenter " + std::to_string(h1) + " 1 0"));
    EXPECT_EQ("ok 1", second.Send("lockenter " + std::to_string(h2) + " 2 0"));
    first.Post("continue");
    EXPECT_EQ("ok 2", first.ReadLine());
    ASSERT_EQ(0, iDK_LockEnter(h, 3, id, false));
    EXPECT_EQ(3, id);
    const kwtest::KeyTreeReport table = Check(base + "2");
    std::vector<int32_t> users;
    for (const auto& [key, pos] : table.entries)
        if (key.at(0) == 'U') users.push_back(pos);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 3}), users);  // by id: the second got id 1
}

TEST_F(SharedDbTest, EntrantWhoseNewLockFileAnotherHoldsAloneWaitsAndEnters)
{
    // A newcomer that looks at a leftover lock table opens it alone for a moment, then deletes
    // it when nobody uses it. Doing so just after an entrant made the file, before the
    // entrant's open holds it, must cost the entrant a wait, never its entry.
    base = Base("S");
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 40, 0, h));
    const std::string lockFile = base + "2";
    ASSERT_FALSE(fs::exists(lockFile));
    Worker w;
    const std::string wh = std::to_string(kwtest::ReplyValue(w.Send("dbopen A " + base + " 1")));
    ASSERT_EQ("ok", w.Send("testpoint FileOpen.BeforeShareCheck pause"));
    ASSERT_EQ("paused FileOpen.BeforeShareCheck", w.Send("lockenter " + wh + " 1 0"));
    ASSERT_TRUE(fs::exists(lockFile));
    uint16_t error = 0;
    const int32_t inspector = iOS_FileOpen(lockFile.c_str(), error, OS_DENYALL | OS_READWRITE);
    ASSERT_GT(inspector, 0) << error;
    // The worker's open meets the inspector's: it opens the file again, and stops there again.
    std::string reply = w.Send("continue");
    EXPECT_EQ("paused FileOpen.BeforeShareCheck", reply);
    iOS_FileClose(inspector);
    EXPECT_EQ(0, iOS_FileOpen(lockFile.c_str(), error, OS_DELETE)) << error;
    for (int stops = 0; stops < 10 && reply == "paused FileOpen.BeforeShareCheck"; ++stops) reply = w.Send("continue");
    EXPECT_EQ("ok 1", reply);
    ASSERT_EQ("ok", w.Send("testpoint FileOpen.BeforeShareCheck off"));
    // Its table is the file at the name: this process enters beside it.
    ASSERT_EQ(0, iDK_LockEnter(h, 2, id, false));
    EXPECT_EQ(2, id);
}

}  // namespace
}  // namespace kw
