// The lock and user table in one process with several lock ids, and the kernel's lock
// operations around it (waiting, cancelling, codes of kinds without locking).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DiskFull.h"
#include "Files.h"
#include "KernelDbFixture.h"
#include "TestWaitingForLock.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/DbLockTable.h"
#include "kernel/OpSys.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class LockTableTest : public kwtest::KernelDbTest {
protected:
    void SetUp() override
    {
        KernelDbTest::SetUp();
        base = Base("L");
        ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
        uint16_t id = 0;
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
        ASSERT_EQ(1, id);
        f = DK_LockFileNumber(h);
        lf = DK_Slot(h).LockFile;
    }
    // A further lock id for another user, as another process would take it.
    uint16_t Enter(int32_t user, bool reuse = false)
    {
        uint16_t id = 0;
        EXPECT_EQ(0, iLT_UserEnter(f, lf, user, id, reuse));
        return id;
    }
    int32_t Lock(uint16_t id, const std::string& name, bool exclusive, int32_t* holder = nullptr)
    {
        int32_t user = -1;
        const int32_t rc = iLT_LockRecord(f, lf, id, user, name.c_str(), exclusive);
        if (holder) *holder = user;
        return rc;
    }
    // Every entry of a kind, decoded, in key order.
    std::vector<TLockEntry> Entries(char kind)
    {
        std::vector<TLockEntry> out;
        cache.FileReload(f, 0);
        Dbt_Key k;
        std::memset(k.achKey, kFillerByte, sizeof k.achKey);
        k.achKey[0] = static_cast<uint8_t>(kind);
        if (KeyFirstMatch(2, f, k) != 0) return out;
        do {
            if (k.achKey[0] != kind) break;
            out.push_back(LT_Decode(k));
        } while (FindNext(2, f, k) == 0);
        return out;
    }

    std::string base;
    int32_t h = 0;
    uint16_t f = 0;
    int32_t lf = 0;
};

TEST(LockKeysTest, LayoutsOfTheFiveKinds)
{
    TLockIds ids;
    ids.Count = 2;
    ids.Set(1, true);
    ids.Set(9, true);
    Dbt_Key l = LT_KeyL(ids);
    EXPECT_EQ('L', l.achKey[0]);
    EXPECT_EQ(2, l.achKey[1]);
    EXPECT_EQ(0, l.achKey[2]);
    EXPECT_EQ(0x02, l.achKey[3]);  // id 1: bit 1 of byte 3
    EXPECT_EQ(0x02, l.achKey[4]);  // id 9: bit 1 of byte 4
    EXPECT_EQ(4, l.achKey[34]);
    EXPECT_EQ(0, l.lRecPos);
    const TLockEntry back = LT_Decode(l);
    EXPECT_TRUE(back.Ids.Has(9));
    EXPECT_FALSE(back.Ids.Has(8));

    const Dbt_Key u = LT_KeyU(0xAB, 4711);
    EXPECT_EQ(0, std::memcmp(u.achKey, "UAB\x04", 4));
    EXPECT_EQ(4711, u.lRecPos);

    const Dbt_Key d = LT_KeyD(0x1F, "A12", 'X', 3);
    EXPECT_EQ(0, std::memcmp(d.achKey, "D1FA12\0\x04", 8));
    EXPECT_EQ('X', d.achKey[34]);
    EXPECT_EQ(3, d.lRecPos);

    const Dbt_Key i = LT_KeyI(0x1F, "A12", 'Y', 3);
    EXPECT_EQ(0, std::memcmp(i.achKey, "IA12\0\x04", 6));
    EXPECT_EQ('Y', i.achKey[32]);
    EXPECT_EQ(0, std::memcmp(i.achKey + 33, "1F", 2));

    const Dbt_Key w = LT_KeyW(2, "");
    EXPECT_EQ(0, std::memcmp(w.achKey, "W\0\x04", 3));
    EXPECT_EQ(0, std::memcmp(w.achKey + 32, "02\x04", 3));
    const TLockEntry we = LT_Decode(w);
    EXPECT_EQ(2, we.Id);
    EXPECT_EQ("", we.Name);

    EXPECT_EQ(std::string(30, 'n'), LT_LockName(std::string(40, 'n').c_str()));
}

TEST_F(LockTableTest, SharedAndExclusiveRecordLocks)
{
    const uint16_t a = 1, b = Enter(2000), c = Enter(3000);
    // Y never blocks; X is granted while others hold Y.
    EXPECT_EQ(0, Lock(a, "R1", false));
    EXPECT_EQ(0, Lock(b, "R1", false));
    EXPECT_EQ(0, Lock(c, "R1", true));
    int32_t holder = 0;
    EXPECT_EQ(DKE_RecordLockedExclusively, Lock(a, "R1", true, &holder));
    EXPECT_EQ(3000, holder);
    // X blocks other ids whatever they ask.
    EXPECT_EQ(0, Lock(a, "R2", true));
    EXPECT_EQ(DKE_RecordLockedExclusively, Lock(b, "R2", false, &holder));
    EXPECT_EQ(1000, holder);
    // A name is its own: "R" and "R22" are other records.
    EXPECT_EQ(0, Lock(b, "R", true));
    EXPECT_EQ(0, Lock(b, "R22", true));
    // Names share their first 30 bytes: the same record.
    const std::string long1 = std::string(30, 'N') + "first-tail";
    const std::string long2 = std::string(30, 'N') + "other-tail";
    EXPECT_EQ(0, Lock(a, long1, true));
    EXPECT_EQ(DKE_RecordLockedExclusively, Lock(b, long2, true));
    // 'I' entries of one name: X before Y.
    std::vector<char> flags;
    for (const TLockEntry& e : Entries('I'))
        if (e.Name == "R1") flags.push_back(e.Flag);
    EXPECT_EQ((std::vector<char>{'X', 'Y', 'Y'}), flags);
}

TEST_F(LockTableTest, RelockCountsAndUnlockLowers)
{
    const uint16_t a = 1, b = Enter(2000);
    EXPECT_EQ(0, Lock(a, "R", false));
    EXPECT_EQ(0, Lock(a, "R", true));  // the flag changes with the relock
    const std::vector<TLockEntry> d = Entries('D');
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ('X', d[0].Flag);
    EXPECT_EQ(2, d[0].Value);
    EXPECT_EQ(2, Entries('I').at(0).Value);
    EXPECT_EQ(0, iLT_UnlockRecord(f, lf, a, "R"));
    EXPECT_EQ(DKE_RecordLockedExclusively, Lock(b, "R", false));
    EXPECT_EQ(0, iLT_UnlockRecord(f, lf, a, "R"));
    EXPECT_EQ(DKE_RecordNotLocked, iLT_UnlockRecord(f, lf, a, "R"));
    EXPECT_TRUE(Entries('D').empty());
    EXPECT_TRUE(Entries('I').empty());

    EXPECT_EQ(0, Lock(a, "S1", true));
    EXPECT_EQ(0, Lock(a, "S1", true));
    EXPECT_EQ(0, Lock(a, "S2", false));
    EXPECT_EQ(0, Lock(b, "S3", true));
    EXPECT_EQ(0, iLT_UnlockAll(f, lf, a));
    EXPECT_EQ(0, Lock(b, "S1", true));
    ASSERT_EQ(2u, Entries('D').size());  // b's two locks only
}

TEST_F(LockTableTest, WalksOverTheEntriesOfOneNameAcrossNodes)
{
    // More 'I' entries of one name than a node holds; the own entry sorts last of them.
    std::vector<uint16_t> others = {1};
    for (int32_t user = 2001; user < 2060; ++user) others.push_back(Enter(user));
    const uint16_t own = Enter(3000);
    for (uint16_t id : others) ASSERT_EQ(0, Lock(id, "R", false));
    ASSERT_EQ(0, Lock(own, "R", false));
    EXPECT_EQ(0, Lock(own, "R", true));  // found behind the others: a relock, not a second lock
    size_t ownEntries = 0;
    for (const TLockEntry& e : Entries('D'))
        if (e.Id == own) {
            ++ownEntries;
            EXPECT_EQ(2, e.Value);
        }
    EXPECT_EQ(1u, ownEntries);
    int32_t holder = 0;
    EXPECT_EQ(DKE_RecordLockedExclusively, Lock(others.back(), "R", false, &holder));
    EXPECT_EQ(3000, holder);
    EXPECT_EQ(0, iLT_UnlockRecord(f, lf, own, "R"));
    EXPECT_EQ(0, iLT_UnlockRecord(f, lf, own, "R"));
    EXPECT_EQ(DKE_RecordNotLocked, iLT_UnlockRecord(f, lf, own, "R"));
    EXPECT_EQ(DKE_WriteBlockedByRecordLock, iLT_WriteLock(f, lf, own, holder, "R"));
}

TEST_F(LockTableTest, WriteLockChecks)
{
    // One id in use: granted over the id's own record locks, no check made.
    EXPECT_EQ(0, Lock(1, "AB1", true));
    int32_t holder = 0;
    EXPECT_EQ(0, iLT_WriteLock(f, lf, 1, holder, ""));
    EXPECT_EQ(0, iLT_WriteUnlock(f, lf, 1));
    EXPECT_EQ(DKE_NoWriteLock, iLT_WriteUnlock(f, lf, 1));

    const uint16_t b = Enter(2000);
    EXPECT_EQ(0, Lock(b, "AB2", false));
    EXPECT_EQ(DKE_WriteBlockedByRecordLock, iLT_WriteLock(f, lf, 1, holder, "AB"));
    EXPECT_EQ(2000, holder);
    EXPECT_EQ(0, iLT_WriteLock(f, lf, 1, holder, "C"));
    // One write lock at a time, even for its own id.
    EXPECT_EQ(DKE_WriteInProgress, iLT_WriteLock(f, lf, 1, holder, "D"));
    EXPECT_EQ(1000, holder);
    EXPECT_EQ(DKE_WriteInProgress, iLT_WriteLock(f, lf, b, holder, "D"));
    // The area covers every name it begins, for every id but the holder's.
    EXPECT_EQ(DKE_WriteInProgress, Lock(b, "C17", false, &holder));
    EXPECT_EQ(1000, holder);
    EXPECT_EQ(0, Lock(1, "C18", false));
    EXPECT_EQ(0, Lock(b, "D17", false));
    // Whoever holds it, the unlock removes it.
    EXPECT_EQ(0, iLT_WriteUnlock(f, lf, b));
    EXPECT_EQ(0, Lock(b, "C17", false));
}

TEST_F(LockTableTest, UsersEnterLeaveAndReuse)
{
    // Ids 1..5; 2, 3 and 4 leave: two ids in use, the highest is 5.
    std::vector<uint16_t> ids = {1};
    for (int32_t user = 2002; user <= 2005; ++user) ids.push_back(Enter(user));
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4, 5}), ids);
    EXPECT_EQ(0, Lock(3, "held-by-3", true));
    int32_t count = -1;
    for (uint16_t id : {2, 3, 4}) ASSERT_EQ(0, iLT_UserLeave(f, lf, id, count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(0, Lock(1, "held-by-3", true));  // the leave took the id's locks with it
    EXPECT_EQ(5u, Entries('U').size());        // 'U' entries stay
    int32_t holder = 0;
    ASSERT_EQ(0, Lock(5, "held-by-5", true));
    ASSERT_EQ(0, iLT_WriteLock(f, lf, 5, holder, "W"));
    uint16_t id = 0;
    ASSERT_EQ(0, iLT_UserEnter(f, lf, 2005, id, true));
    EXPECT_EQ(5, id);
    // The id starts anew: its leftover write lock and record locks are gone.
    EXPECT_TRUE(Entries('W').empty());
    for (const char kind : {'D', 'I'})
        for (const TLockEntry& e : Entries(kind)) EXPECT_NE(5, e.Id) << kind << ' ' << e.Name;
    EXPECT_EQ(0, Lock(1, "held-by-5", true));
    // Another user's write lock stays when an id is reused.
    ASSERT_EQ(0, iLT_WriteLock(f, lf, 1, holder, "W"));
    ASSERT_EQ(0, iLT_UserEnter(f, lf, 2005, id, true));
    EXPECT_EQ(1u, Entries('W').size());
    // Without reuse a new id, the lowest free one; its old 'U' entry is replaced.
    EXPECT_EQ(2, Enter(2005));
    const std::vector<TLockEntry> users = Entries('U');
    EXPECT_EQ(2005, users.at(1).Value);
    EXPECT_EQ(DKE_InvalidLockId, Lock(3, "x", true));
    EXPECT_EQ(DKE_InvalidLockId, iLT_UserLeave(f, lf, 3, count));
}

// Cannot tell whether another open description holds a range.
class BlindLockQuery : public TFileSystem {
public:
    uint32_t RangeLockedByOthers(int32_t, int64_t, int64_t, bool& locked) override
    {
        locked = false;
        return ERROR_GEN_FAILURE;
    }
};

TEST_F(LockTableTest, ReuseRefusesAnIdItCannotProveDead)
{
    // Another open description of the lock file, as another process, holds an id of user 2000.
    uint16_t error = 0;
    const int32_t other = iOS_FileOpen((base + "2").c_str(), error, 0x42);
    ASSERT_GT(other, 0);
    uint16_t live = 0;
    ASSERT_EQ(0, iLT_UserEnter(f, other, 2000, live, false));
    BlindLockQuery blind;
    SetFileSystem(&blind);
    uint16_t id = 0;
    const int32_t rc = iLT_UserEnter(f, lf, 2000, id, true);
    SetFileSystem(nullptr);
    EXPECT_EQ(0, rc);
    EXPECT_NE(live, id);
    iOS_FileClose(other);
}

// Refuses every lock on the bytes that mark live lock ids.
class NoIdBytes : public TFileSystem {
public:
    uint32_t LockRange(int32_t fd, int64_t offset, int64_t length, FileLockMode mode) override
    {
        if (offset >= kLockIdByteBase) return ERROR_LOCK_VIOLATION;
        return TFileSystem::LockRange(fd, offset, length, mode);
    }
};

TEST_F(LockTableTest, NoIdIsHandedOutWithoutItsLiveByte)
{
    NoIdBytes refusing;
    SetFileSystem(&refusing);
    uint16_t id = 99;
    const int32_t fresh = iLT_UserEnter(f, lf, 2000, id, false);
    const int32_t reused = iLT_UserEnter(f, lf, 1000, id, true);
    SetFileSystem(nullptr);
    EXPECT_EQ(DKE_FileIoError, fresh);
    EXPECT_EQ(DKE_FileIoError, reused);
    EXPECT_EQ(0, id);
    const std::vector<TLockEntry> l = Entries('L');
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(1, l[0].Ids.Count);
    EXPECT_EQ(1u, Entries('U').size());
}

// Every process that has a lock file open on this machine's file system holds its shared page:
// one without it would miss the writes of those with it. An entry that cannot have the page
// fails and gives the file up; once there is room, the next entry maps it.
TEST_F(LockTableTest, NoEntryWithoutTheSharedPage)
{
    const std::string other = Base("M");
    int32_t h2 = 0;
    ASSERT_EQ(0, iDK_DbCreate('A', other.c_str(), 20, 0, h2));
    uint16_t id = 99;
    int32_t rc = 0;
    {
        // The disk has no room for the shared page.
        kwtest::NoRoomToReserve full;
        rc = iDK_LockEnter(h2, 1000, id, false);
    }
    EXPECT_EQ(DKE_FileIoError, rc);
    EXPECT_EQ(0, DK_Slot(h2).LockFile);
    EXPECT_EQ(nullptr, DK_Slot(h2).KeyGeneration);
    ASSERT_EQ(0, iDK_LockEnter(h2, 1000, id, false));
    EXPECT_NE(nullptr, DK_Slot(h2).KeyGeneration);
    EXPECT_EQ(0, iDK_LockLeave(h2, id));
    EXPECT_EQ(0, iDK_DbClose(h2));
}

TEST_F(LockTableTest, The248thUserGetsNoId)
{
    for (int32_t user = 2; user <= kMaxLockId; ++user) ASSERT_NE(0, Enter(user));
    uint16_t id = 99;
    EXPECT_EQ(DKE_LockIdsExhausted, iLT_UserEnter(f, lf, 9999, id, false));
    EXPECT_EQ(0, id);
    const std::vector<TLockEntry> l = Entries('L');
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(kMaxLockId, l[0].Ids.Count);
}

TEST_F(LockTableTest, FrameFailures)
{
    int32_t holder = 0;
    EXPECT_EQ(DKE_InvalidLockFile, iLT_LockRecord(f, 0, 1, holder, "R", true));
    // Another open description holds the head bytes: busy, nothing waits.
    uint16_t error = 0;
    const int32_t other = iOS_FileOpen((base + "2").c_str(), error, 0x42);
    ASSERT_GT(other, 0);
    ASSERT_EQ(0, iOS_HeadLock(other, kLockHeadBytes));
    EXPECT_EQ(DKE_LockFileLocked, iLT_LockRecord(f, lf, 1, holder, "R", true));
    iOS_HeadUnlock(other, kLockHeadBytes);
    EXPECT_EQ(0, iLT_LockRecord(f, lf, 1, holder, "R", true));
    iOS_FileClose(other);
    // Without its 'L' entry the table is broken.
    const TLockEntry l = Entries('L').at(0);
    ASSERT_EQ(0, KeyDelete(2, f, LT_KeyL(l.Ids)));
    cache.FileFlush(f);
    EXPECT_EQ(DKE_LockFileBroken, iLT_LockRecord(f, lf, 1, holder, "R", true));
}

TEST_F(LockTableTest, AMissingTwinIsABrokenTable)
{
    // Each entry of a record lock found without its twin, whichever of the two is lost.
    ASSERT_EQ(0, Lock(1, "R", true));
    ASSERT_EQ(0, Lock(1, "S", true));
    const TLockEntry d = Entries('D').at(0);
    ASSERT_EQ(0, KeyDelete(2, f, LT_KeyD(d.Id, d.Name, d.Flag, d.Value)));
    const TLockEntry i = Entries('I').at(1);
    ASSERT_EQ(0, KeyDelete(2, f, LT_KeyI(i.Id, i.Name, i.Flag, i.Value)));
    cache.FileFlush(f);
    EXPECT_EQ(DKE_LockFileBroken, iLT_UnlockRecord(f, lf, 1, "R"));
    EXPECT_EQ(DKE_LockFileBroken, Lock(1, "R", true));
    EXPECT_EQ(DKE_LockFileBroken, iLT_UnlockAll(f, lf, 1));
}

TEST_F(LockTableTest, RecordLockWaitsForTheWriteLockAndCanBeCancelled)
{
    const uint16_t b = Enter(2000);
    int32_t holder = 0;
    ASSERT_EQ(0, iLT_WriteLock(f, lf, b, holder, ""));
    std::vector<std::string> trace;
    DK_SetDebugOutHook([&](const std::string& line) { trace.push_back(line); });
    TDKKernelSettings settings = DefaultKernelSettings();
    settings.PendingLockTrace = true;
    DK_SetKernelSettings(settings);

    kwtest::TestWaitingForLock released;
    released.onBusy = [&](int) { EXPECT_EQ(0, iLT_WriteUnlock(f, lf, b)); };
    EXPECT_EQ(0, iDK_RecordLock(h, 1, true, &released, "R"));
    EXPECT_EQ(1, released.busy);
    EXPECT_EQ(1, released.done);
    ASSERT_EQ(1u, trace.size());
    EXPECT_EQ("DBKernel: Pending LockSet. DB \"" + base + "\" has write lock", trace[0]);

    ASSERT_EQ(0, iLT_WriteLock(f, lf, b, holder, "S"));
    kwtest::TestWaitingForLock cancelled;
    cancelled.timeout = 0;
    cancelled.cancel = true;
    EXPECT_EQ(DKE_SharingConflict, iDK_RecordLock(h, 1, true, &cancelled, "S"));
    EXPECT_EQ(1, cancelled.waitingForDb);
    EXPECT_EQ(h, cancelled.lastHandle);
    EXPECT_EQ(2000, cancelled.lastUser);
    EXPECT_EQ(1, cancelled.done);

    // Held exclusively by another id: at once, no waiting.
    ASSERT_EQ(0, iLT_WriteUnlock(f, lf, b));
    ASSERT_EQ(0, Lock(b, "T", true));
    kwtest::TestWaitingForLock never;
    EXPECT_EQ(DKE_RecordLocked, iDK_RecordLock(h, 1, false, &never, "T"));
    EXPECT_EQ(0, never.busy);
    // The write lock over a record of another id: 4317 at once as well.
    EXPECT_EQ(DKE_RecordLocked, iDK_DbLock(h, 1, "T", &never));
    EXPECT_EQ(DKE_RecordLocked, iDK_DbTryLock(h, 1, ""));
    EXPECT_EQ(0, iDK_DbLock(h, 1, "U", &never));
    EXPECT_EQ(0, iDK_DbUnlock(h, 1));
    DK_SetDebugOutHook(nullptr);
}

TEST_F(LockTableTest, LeaveDeletesTheLockFileWithTheLastId)
{
    uint16_t id = 0;
    EXPECT_EQ(0, iDK_LockEnter(h, 1000, id, false));  // the slot's id again
    EXPECT_EQ(1, id);
    const uint16_t b = Enter(2000);
    ASSERT_EQ(0, iDK_LockLeave(h, 1));
    EXPECT_TRUE(fs::exists(base + "2"));  // b is still in: the file stays, open
    EXPECT_EQ(lf, DK_Slot(h).LockFile);
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    EXPECT_EQ(1, id);
    int32_t count = 0;
    ASSERT_EQ(0, iLT_UserLeave(f, lf, b, count));
    ASSERT_EQ(0, iDK_LockLeave(h, 1));
    EXPECT_FALSE(fs::exists(base + "2"));
    EXPECT_EQ(0, DK_Slot(h).LockFile);
    EXPECT_EQ(DK_NO_LOCK_ID, DK_Slot(h).LockId);
}

// Another process keeps its own cache of the lock table: here a second open of the lock file under
// a node-cache number of its own, with its own view of the table (its byte-range locks are
// another process's too). A side whose last operation left the table's count as it stands reads
// nothing again; a change through the other side moves the count, so the table is read again and
// the change seen (a cache believed current would hand a record out twice). A changer that stopped
// half-way leaves the count odd, which nobody believes.
TEST_F(LockTableTest, EachProcessSeesTheOthersChangesThroughTheTablesSharedCount)
{
    std::uint64_t* count = DK_LockTableChangesWord(DK_Slot(h));
    ASSERT_NE(nullptr, count);
    int32_t fd = -1;
    ASSERT_EQ(0u, FileOpen(base + "2", FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting, fd));
    const uint16_t f2 = DK_LOCK_PROBE_FILE;
    ASSERT_EQ(0, cache.FileAttach(f2, fd, (base + "2").c_str(), 0, kLockFileCacheSize));
    TLockTableView other;
    other.Changes = count;
    uint16_t id2 = 0;
    ASSERT_EQ(0, iLT_UserEnter(f2, fd, 2000, id2, false, &other));
    ASSERT_TRUE(other.Known);

    // Each side by turns: the kernel's calls on the handle, the table's on the other open.
    struct TStep {
        bool Other;
        bool Lock;  // else unlock
        int32_t Expected;
    };
    const TStep steps[] = {
        {false, true, 0}, {true, true, DKE_RecordLockedExclusively}, {false, false, 0}, {true, true, 0},
        {false, true, DKE_RecordLocked}, {true, false, 0}, {false, true, 0},
    };
    for (const TStep& step : steps) {
        const std::uint64_t before = *count;
        int32_t holder = 0;
        const int32_t rc = step.Other ? (step.Lock ? iLT_LockRecord(f2, fd, id2, holder, "R", true, &other)
                                                   : iLT_UnlockRecord(f2, fd, id2, "R", &other))
                                      : (step.Lock ? iDK_RecordLock(h, 1, true, nullptr, "R") : iDK_RecordUnlock(h, 1, "R"));
        EXPECT_EQ(step.Expected, rc)
            << (step.Other ? "the other " : "the handle ") << (step.Lock ? "locks" : "unlocks");
        EXPECT_EQ(0u, *count % 2);
        EXPECT_EQ(rc == 0 ? before + 2 : before, *count) << "a change moves the count, a refusal not";
        EXPECT_TRUE(step.Other ? other.Known : DK_Slot(h).LockTableView.Known);
    }

    // A process that stops in the middle of its change leaves the count odd: here the other's
    // record goes out of the table through the handle's cache without moving the count further.
    // The other must read the table again: believing its cache, it would find its lock there and
    // write the table back with it.
    int32_t holder = 0;
    ASSERT_EQ(0, iLT_LockRecord(f2, fd, id2, holder, "S", true, &other));
    *count |= 1;
    ASSERT_EQ(0, iLT_UnlockRecord(f, lf, id2, "S"));
    EXPECT_EQ(DKE_RecordNotLocked, iLT_UnlockRecord(f2, fd, id2, "S", &other));
    EXPECT_EQ(1u, *count % 2) << "nothing changed since";
    EXPECT_EQ(0, iDK_RecordLock(h, 1, true, nullptr, "S"));
    EXPECT_EQ(0u, *count % 2) << "the next change ends it";
    EXPECT_EQ(DKE_RecordLockedExclusively, iLT_LockRecord(f2, fd, id2, holder, "S", true, &other));
    EXPECT_EQ(0, cache.FileDetach(f2, fd, nullptr, 0, kLockFileCacheSize));
    FileClose(fd);
}

using NoLockingTest = kwtest::KernelDbTest;

TEST_F(NoLockingTest, KindsWithoutLockingAnswerAtOnce)
{
    int32_t h = 0;
    ASSERT_EQ(0, iDK_DbCreate('G', Base("N", 'G').c_str(), 20, 0, h));
    uint16_t id = 0;
    kwtest::TestWaitingForLock waiting;
    EXPECT_EQ(DKE_NoLockingForKind, iDK_LockEnter(h, 1, id, false));
    EXPECT_EQ(DKE_OpenedForWriteElsewhere, iDK_RecordLock(h, 1, true, &waiting, "R"));
    EXPECT_EQ(DKE_OpenedForWriteElsewhere, iDK_DbLock(h, 1, "", &waiting));
    EXPECT_EQ(0, iDK_RecordUnlock(h, 1, "R"));
    EXPECT_EQ(0, iDK_RecordUnlockAll(h, 1));
    EXPECT_EQ(0, iDK_DbTryLock(h, 1, ""));
    EXPECT_EQ(0, iDK_DbUnlock(h, 1));
    EXPECT_EQ(DKE_FileIoError, iDK_RecordLock(h + 1, 1, true, &waiting, "R"));
    EXPECT_EQ(DKE_InvalidDbHandle, iDK_DbLock(h + 1, 1, "", &waiting));
    EXPECT_EQ(0, waiting.busy);
}

}  // namespace
}  // namespace kw
