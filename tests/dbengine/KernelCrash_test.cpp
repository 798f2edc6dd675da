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
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"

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

// The newcomer that takes over a killed process's id starts with none of its locks: while the
// newcomer holds the id, a third process gets the record the dead one had locked, and the
// write lock.
TEST_F(CrashTest, ReuseTakesOverTheIdOfAKilledProcess)
{
    Worker w;
    const std::string wj = Join(w, 2000);
    ASSERT_EQ("ok", w.Send("reclock " + wj + " X R"));
    ASSERT_EQ("ok", w.Send("reclock " + wj + " Y S"));
    ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
    w.Kill();
    EXPECT_EQ("DDIILUW", TableKinds());
    uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 2000, id, true));
    EXPECT_EQ(1, id);
    EXPECT_EQ("LU", TableKinds());
    kwtest::TestWaitingForLock waiting;
    EXPECT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    EXPECT_EQ(0, waiting.busy);
    EXPECT_EQ(0, iDK_DbUnlock(h, id));
    Worker third;
    const std::string tj = Join(third, 3000);
    EXPECT_EQ("ok", third.Send("reclock " + tj + " X R"));
    EXPECT_EQ("ok", third.Send("reclock " + tj + " X S"));
    EXPECT_EQ("ok", third.Send("dblock " + tj + " -"));
    EXPECT_EQ("ok", third.Send("dbunlock " + tj));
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


// A holder of the write lock and of a record lock that was killed: the next process that wants
// either gets it at once, without waiting for the dead id.
TEST_F(CrashTest, TheLocksOfAKilledHolderVanishForTheOthers)
{
    uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    {
        Worker w;
        const std::string wj = Join(w, 2000);
        ASSERT_EQ("ok", w.Send("reclock " + wj + " X R"));
        ASSERT_EQ("ok", w.Send("dblock " + wj + " -"));
        w.Kill();
    }
    kwtest::TestWaitingForLock waiting;
    EXPECT_EQ(0, iDK_RecordLock(h, id, true, &waiting, "R"));
    EXPECT_EQ(0, iDK_DbLock(h, id, "", &waiting));
    EXPECT_EQ(0, waiting.busy);
    // Our record lock (its two entries), the ids' user entries, our write lock; nothing of the dead id's.
    EXPECT_EQ("DILUUW", TableKinds());
    EXPECT_EQ(0, iDK_DbUnlock(h, id));
}

// A writer killed inside its write (records deleted, inserted into the freed space and appended,
// keys inserted and deleted, the key nodes flushed): whoever meets the database next finds both
// files exactly as they were before that write, and it works on.
TEST_F(CrashTest, AWriteKilledInsideIsUndoneByWhoeverComesNext)
{
    const auto key = [](int i) { return "K" + std::to_string(1000 + i); };
    std::vector<int32_t> positions;
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> record(100 + i, 'a');
        StoreU32(record.data(), static_cast<uint32_t>(record.size()));
        record[4] = 'A';
        Dbt_Key k{};
        ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), static_cast<int32_t>(record.size()),
                                      static_cast<int32_t>(record.size()), true, k));
        positions.push_back(k.lRecPos);
        DbTachKey kb{};
        std::memcpy(kb, key(i).data(), key(i).size());
        ASSERT_EQ(0, iDK_KeyInsert(h, kb, k.lRecPos));
    }
    ASSERT_EQ(0, iDK_DbFlush(h));
    ASSERT_EQ(0, iDK_DbClose(h));
    enum class Finder { Opener, Reader, Writer };
    for (const Finder finder : {Finder::Opener, Finder::Reader, Finder::Writer}) {
        const std::string label = finder == Finder::Opener ? "opener" : finder == Finder::Reader ? "reader" : "writer";
        h = 0;
        uint16_t id = 0;
        if (finder != Finder::Opener) {
            ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true)) << label;
            ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false)) << label;
        }
        std::string data;
        std::string keys;
        {
            Worker w;
            const std::string wj = Join(w, 2000);
            const std::string wh = wj.substr(0, wj.find(' '));
            ASSERT_EQ("ok", w.Send("dblock " + wj + " -")) << label;
            data = kwtest::ReadFileBytes(base + "0");
            keys = kwtest::ReadFileBytes(base + "1");
            ASSERT_EQ("ok", w.Send("gateenter " + wh)) << label;
            for (int i = 3; i < 40; i += 9) {
                ASSERT_EQ("ok", w.Send("recdelete " + wh + " " + std::to_string(positions[i]))) << label;
                ASSERT_EQ("ok", w.Send("keydelete " + wh + " " + key(i) + " " + std::to_string(positions[i]))) << label;
            }
            for (int i = 0; i < 6; ++i) {
                const std::string inserted = w.Send("recinsert " + wh + " " + std::to_string(60 + 50 * i) + " A");
                ASSERT_EQ(0u, inserted.rfind("ok ", 0)) << label << ": " << inserted;
                ASSERT_EQ("ok", w.Send("keyinsert " + wh + " N" + std::to_string(i) + " " + inserted.substr(3))) << label;
            }
            ASSERT_EQ("ok", w.Send("dbflush " + wh)) << label;
            ASSERT_NE(data, kwtest::ReadFileBytes(base + "0")) << label;
            w.Kill();
        }
        int32_t position = 0;
        DbTachKey probe{};
        std::memcpy(probe, "N0", 2);
        switch (finder) {
        case Finder::Opener: ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true)) << label; break;
        case Finder::Reader:
            ASSERT_EQ(0, iDK_ReadGateEnter(h)) << label;
            EXPECT_EQ(0, iDK_ReadGateLeave(h)) << label;
            break;
        case Finder::Writer: {
            kwtest::TestWaitingForLock waiting;
            ASSERT_EQ(0, iDK_DbLock(h, id, "", &waiting)) << label;
            ASSERT_EQ(0, iDK_WriteGateEnter(h)) << label;
            EXPECT_EQ(0, iDK_WriteGateLeave(h)) << label;
            EXPECT_EQ(0, iDK_DbUnlock(h, id)) << label;
            break;
        }
        }
        EXPECT_TRUE(data == kwtest::ReadFileBytes(base + "0")) << label << ": data file not as before the write";
        EXPECT_TRUE(keys == kwtest::ReadFileBytes(base + "1")) << label << ": key file not as before the write";
        const int32_t found = iDK_KeyFirst(h, probe, position);
        EXPECT_TRUE(found != 0 || std::memcmp(probe, "N0", 2) != 0) << label << ": a key of the undone write";
        DbTachKey kept{};
        std::memcpy(kept, key(3).data(), key(3).size());
        ASSERT_EQ(0, iDK_KeyFirst(h, kept, position)) << label;
        EXPECT_EQ(positions[3], position) << label;
        int32_t length = 200;
        std::vector<uint8_t> buffer(200);
        DK_RecordRead(h, buffer.data(), positions[3], true, length);
        EXPECT_EQ(103, length) << label;
        if (id != 0) {
            EXPECT_EQ(0, iDK_LockLeave(h, id)) << label;
        }
        ASSERT_EQ(0, iDK_DbClose(h)) << label;
    }
}

}  // namespace
}  // namespace kw
