// Kernel handles: create, open, close and the slot table, with their failure paths (files
// left untouched or removed, no slot or descriptor left behind).

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Files.h"
#include "KWdebug.h"
#include "KernelDbFixture.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/OpSys.h"

namespace kw {
namespace {

using kwtest::KernelDbTest;
namespace fs = std::filesystem;

// Drives the kernel's create, open, flush and close calls through the slot table and checks what
// stays behind after success and failure: files, used slots, descriptors and cached nodes.
// Failures are provoked with missing or blocked files, bad arguments, and replacements for the
// file system, the clock and the node cache that are installed globally for part of a test. Such a
// replacement is a local object, so it has to be taken out again before it goes out of scope.
// Several tests reopen the database afterwards, because only that shows what really reached the
// files.
int OpenDescriptors()
{
    int n = 0;
    // The count includes the directory entries "." and ".." and the descriptor opendir itself
    // uses. That surplus is the same in each call, so only the difference between two counts means
    // anything.
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

// Handles start at 1, so the loop runs from 1 up to and including DK_MAX_HANDLES.
int UsedSlots()
{
    int n = 0;
    for (int32_t h = 1; h <= DK_MAX_HANDLES; ++h) n += DK_Slot(h).IsFree() ? 0 : 1;
    return n;
}

TEST_F(KernelDbTest, CreateOverAnExistingDataFileLeavesBothFilesAlone)
{
    const std::string base = Base("DB");
    kwtest::WriteFileBytes(base + "0", "old data");
    kwtest::WriteFileBytes(base + "1", "old keys");
    // Starts at 7 so that the -1 expected below can only come from the failed create.
    int32_t h = 7;
    EXPECT_EQ(DKE_DataFileExists, iDK_DbCreate('A', base.c_str(), 20, 0, h));
    EXPECT_EQ(-1, h);
    EXPECT_EQ("old data", kwtest::ReadFileBytes(base + "0"));
    EXPECT_EQ("old keys", kwtest::ReadFileBytes(base + "1"));
    EXPECT_EQ(0, UsedSlots());
}

TEST_F(KernelDbTest, FortyOpenDatabasesRefuseOpenAndCreate)
{
    for (int i = 0; i < DK_MAX_HANDLES; ++i) {
        int32_t h = 0;
        ASSERT_EQ(0, iDK_DbCreate('A', Base("D" + std::to_string(i)).c_str(), 20, 0, h));
        // On an empty table handles are given out in ascending order: D0 gets 1 and D39 gets 40.
        ASSERT_EQ(i + 1, h);
    }
    // One more database on disk that is not open yet.
    ASSERT_EQ(0, iDK_DbClose(40));
    int32_t h = 0;
    // Extra takes the slot that D39 has just given up. The table is full again, while D39 exists
    // on disk without being open.
    ASSERT_EQ(0, iDK_DbCreate('A', Base("Extra").c_str(), 20, 0, h));
    const std::string fresh = Base("Fresh");
    EXPECT_EQ(DKE_TooManyDatabases, iDK_DbCreate('A', fresh.c_str(), 20, 0, h));
    EXPECT_FALSE(fs::exists(fresh + "0"));
    EXPECT_FALSE(fs::exists(fresh + "1"));
    // D39 is closed, so the refusal comes from the full table and not from the check for a
    // database that is already open.
    EXPECT_EQ(DKE_TooManyDatabases, iDK_DbOpen('A', Base("D39").c_str(), h, true));
    // Files left behind would make this second create of the name answer 4304.
    ASSERT_EQ(0, iDK_DbClose(1));
    EXPECT_EQ(0, iDK_DbCreate('A', fresh.c_str(), 20, 0, h));
}

TEST_F(KernelDbTest, MissingKeyFileLeavesNoSlotAndNoDescriptor)
{
    const std::string base = Base("DB");
    int32_t h = 0;
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
    ASSERT_EQ(0, iDK_DbClose(h));
    fs::remove(base + "1");
    // Counted after the close, so a data file left open by the failing open below would show as
    // one descriptor more.
    const int before = OpenDescriptors();
    EXPECT_EQ(DKE_KeyFileMissing, iDK_DbOpen('A', base.c_str(), h, true));
    EXPECT_EQ(before, OpenDescriptors());
    EXPECT_EQ(0, UsedSlots());
    // With both files missing, the data file is the one reported.
    EXPECT_EQ(DKE_DataFileMissing, iDK_DbOpen('A', Base("None").c_str(), h, true));
}

TEST_F(KernelDbTest, AlreadyOpenComparesWholeNames)
{
    const std::string lv2 = dir.file("LV2");
    const std::string lv = dir.file("LV");
    int32_t h2 = 0, h = 0;
    ASSERT_EQ(0, iDK_DbCreate('A', lv2.c_str(), 20, 0, h2));
    ASSERT_EQ(0, iDK_DbCreate('A', lv.c_str(), 20, 0, h));
    ASSERT_EQ(0, iDK_DbClose(h));
    // "LV" begins "LV2", which is open: still another database.
    EXPECT_EQ(0, iDK_DbOpen('A', lv.c_str(), h, true));
    EXPECT_NE(h2, h);
    int32_t again = 0;
    EXPECT_EQ(DKE_AlreadyOpenInTask, iDK_DbOpen('A', lv2.c_str(), again, true));
    // The refused open still hands back the handle under which the database is already open.
    EXPECT_EQ(h2, again);
    EXPECT_EQ(DKE_DataFileMissing, iDK_DbOpen('A', "", again, true));
}

TEST_F(KernelDbTest, CreateWithoutVersionAssertsAndTouchesNoFile)
{
    KWdebug_ResetForTests();
    GetDbg().SetVerbose(false);
    TDKKernelSettings settings = DefaultKernelSettings();
    settings.NewDbVersion = 0;
    DK_SetKernelSettings(settings);
    const int before = KWdebug_AssertionCount();
    const std::string base = Base("DB");
    int32_t h = 0;
    int32_t rc = 0;
    // The failed assertion may return or raise. The handler maps the raising case to the code of
    // the returning one, so one set of checks serves both.
    try {
        rc = iDK_DbCreate('A', base.c_str(), 20, 0, h);
    } catch (const Exception&) {
        rc = DKE_DataFileInitFailed;
    }
    EXPECT_EQ(DKE_DataFileInitFailed, rc);
    // Exactly one assertion: the missing version is reported once, not again on the way out.
    EXPECT_EQ(before + 1, KWdebug_AssertionCount());
    EXPECT_FALSE(fs::exists(base + "0"));
    EXPECT_FALSE(fs::exists(base + "1"));
    EXPECT_EQ(0, UsedSlots());
    KWdebug_ResetForTests();
}

TEST_F(KernelDbTest, ModesAndWritability)
{
    // For kind 'A' the open mode and the writability follow the write flag. For kind 'G' the flag
    // makes no difference: both rows expect mode 0x22 and a writable database.
    struct Case {
        char kind;
        bool write;
        uint16_t mode;
        bool writable;
    } cases[] = {
        {'A', true, 0x42, true}, {'A', false, 0x40, false}, {'G', true, 0x22, true}, {'G', false, 0x22, true},
    };
    for (const Case& c : cases) {
        const std::string base = Base(std::string("M") + (c.write ? "w" : "r"), c.kind);
        int32_t h = 0;
        // Create refuses an existing data file, so it runs only where the file is still absent.
        if (!fs::exists(base + "0")) {
            ASSERT_EQ(0, iDK_DbCreate(c.kind, base.c_str(), 20, 0, h));
            ASSERT_EQ(0, iDK_DbClose(h));
        }
        ASSERT_EQ(0, iDK_DbOpen(c.kind, base.c_str(), h, c.write));
        EXPECT_EQ(c.mode, DK_Slot(h).OpenMode) << c.kind << c.write;
        // Starts with the opposite of the expected value, so a call that returns 0 without setting
        // it fails the next check.
        bool writable = !c.writable;
        EXPECT_EQ(0, iDK_IsWritable(h, writable));
        EXPECT_EQ(c.writable, writable) << c.kind << c.write;
        // An 'A' slot has LockFile 0 after the open and a 'G' slot has -1, which is why the tests
        // that fail the lock file's close call iDK_LockEnter first.
        EXPECT_EQ(c.kind == 'A' ? 0 : -1, DK_Slot(h).LockFile);
        char kind = 0;
        EXPECT_EQ(0, iDK_GetDbKind(h, kind));
        EXPECT_EQ(c.kind, kind);
        ASSERT_EQ(0, iDK_DbClose(h));
    }
    bool w = false;
    char k = 0;
    // The handles cover both kinds of invalid: 0 and 41 lie outside the table, 3 is inside it but
    // free.
    EXPECT_EQ(DKE_InvalidDbHandle, iDK_IsWritable(0, w));
    EXPECT_EQ(DKE_InvalidDbHandle, iDK_GetDbKind(3, k));
    EXPECT_EQ(DKE_InvalidDbHandle, iDK_DbClose(41));
    EXPECT_EQ(DKE_InvalidDbHandle, iDK_DbFlush(3));
}

TEST_F(KernelDbTest, CreatedDatabaseReopensWithHeaderAndKeys)
{
    const std::string base = Base("DB");
    int32_t h = 0;
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
    EXPECT_EQ(807, DK_Slot(h).Version);
    // The braces zero the whole key, so the bytes behind "K1" are defined and the probe built the
    // same way further down matches it.
    DbTachKey key{};
    std::memcpy(key, "K1", 2);
    ASSERT_EQ(0, iDK_KeyInsert(h, key, 80));
    // Closed without a flush: the changed node must still reach the file.
    ASSERT_EQ(0, iDK_DbClose(h));
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, false));
    EXPECT_EQ(3, DK_Slot(h).KeyFileType);
    EXPECT_EQ(807, DK_Slot(h).Version);
    EXPECT_EQ(DKE_CurrentFormat, DK_Slot(h).IdentCode);
    // 80 is merely the position stored with the key; no record was written there, so this checks
    // the key file alone.
    int32_t pos = 0;
    DbTachKey probe{};
    std::memcpy(probe, "K1", 2);
    EXPECT_EQ(0, iDK_KeyFirst(h, probe, pos));
    EXPECT_EQ(80, pos);
    ASSERT_EQ(0, iDK_DbClose(h));
    EXPECT_EQ(0, iDK_DbDelete(base.c_str()));
    EXPECT_FALSE(fs::exists(base + "0"));
    EXPECT_FALSE(fs::exists(base + "1"));
}

// Blocks only the key file, so the open gets past the data file and then has to undo that when it
// gives up.
TEST_F(KernelDbTest, KeyFileHeldAwayGivesUpAfterTheRetryLimit)
{
    const std::string base = Base("DB", 'G');
    int32_t h = 0;
    ASSERT_EQ(0, iDK_DbCreate('G', base.c_str(), 20, 0, h));
    ASSERT_EQ(0, iDK_DbClose(h));
    uint16_t error = 0;
    const int32_t blocker = iOS_FileOpen((base + "1").c_str(), error, OS_READWRITE | OS_DENYALL);
    ASSERT_GT(blocker, 0);
    // The tick counter wraps during the wait: the limit still holds.
    ManualClock wrapping({2025, 3, 1, 10, 0, 0, 0}, 0xFFFFFFFFu - 1000);
    SetClock(&wrapping);
    EXPECT_EQ(DKE_SharingConflict, iDK_DbOpen('G', base.c_str(), h, true));
    // The lower bound shows that the open kept trying for the full limit, the upper bound that it
    // stopped within 100 ms of it. Elapsed time has to be taken as an unsigned difference: from
    // 0xFFFFFFFF - 1000, a wait of 1001 ms brings the counter to 0.
    EXPECT_GE(wrapping.SleptMs(), kDKOpenRetryLimitMs);
    EXPECT_LT(wrapping.SleptMs(), kDKOpenRetryLimitMs + 100);
    // Puts the fixture's clock back while the local one still exists.
    SetClock(&clock);
    EXPECT_EQ(0, UsedSlots());
    iOS_FileClose(blocker);
    // Once the blocker is closed the same open succeeds, so the failed attempt left nothing that
    // stands in its way.
    EXPECT_EQ(0, iDK_DbOpen('G', base.c_str(), h, true));
}

// The 5 in place of the usual 20 makes the key file's setup fail after the data file has been
// made, so create must remove both.
TEST_F(KernelDbTest, FailedKeyFileInitRemovesBothFiles)
{
    const std::string base = Base("DB");
    int32_t h = 0;
    EXPECT_EQ(DKE_KeyFileInitFailed, iDK_DbCreate('A', base.c_str(), 5, 0, h));
    EXPECT_EQ(-1, h);
    EXPECT_FALSE(fs::exists(base + "0"));
    EXPECT_FALSE(fs::exists(base + "1"));
    EXPECT_EQ(0, UsedSlots());
    // Handle 1 is the one an empty table would have given out. Nodes left under it would be found
    // by the next database that gets the handle.
    EXPECT_EQ(0, cache.CachedNodes(1));
}

// Fails the close of one descriptor, once; like Linux it has released the descriptor all the
// same. With a stand-in, the released number is taken at once by another file, as by another
// thread's open.
class RefusingClose : public TFileSystem {
public:
    ~RefusingClose() override
    {
        if (standInFd >= 0) ::close(standInFd);
    }
    uint32_t Close(int32_t fd) override
    {
        // The real close comes first, so the descriptor is gone although an error is reported. A
        // caller that closes the number again could hit a file opened in the meantime.
        const uint32_t rc = TFileSystem::Close(fd);
        if (fd != refuse) return rc;
        // Disarmed after one hit, so later closes, including one of a new file under the same
        // number, go through normally.
        refuse = -1;
        if (!standIn.empty()) {
            const int other = ::open(standIn.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            standInFd = ::dup3(other, fd, O_CLOEXEC);
            ::close(other);
        }
        return ERROR_GEN_FAILURE;
    }
    // Descriptor whose close is to fail; -1 matches no open file.
    int32_t refuse = -1;
    std::string standIn;
    // Owned by this object and closed in the destructor; -1 means there is none.
    int standInFd = -1;
};

TEST_F(KernelDbTest, KeyFileCloseFailureKeepsTheDatabaseOpen)
{
    const std::string base = Base("DB");
    int32_t h = 0;
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
    // The variable hides the namespace alias fs for the rest of this test.
    RefusingClose fs;
    fs.refuse = DK_Slot(h).KeyFile;
    SetFileSystem(&fs);
    EXPECT_EQ(DKE_DbStaysOpen, iDK_DbClose(h));
    SetFileSystem(nullptr);
    // Both files were reopened into the slot: the database is still usable and closes.
    ASSERT_FALSE(DK_Slot(h).IsFree());
    EXPECT_EQ(3, DK_Slot(h).KeyFileType);
    EXPECT_EQ(0, iDK_DbFlush(h));
    EXPECT_EQ(0, iDK_DbClose(h));
    EXPECT_EQ(0, UsedSlots());
}

TEST_F(KernelDbTest, FailedClosesLeaveAWorkingDatabase)
{
    // Only the data file's failure is reported as an I/O error; key and lock file answer
    // DKE_DbStaysOpen. The slot must stay in use in all three cases.
    struct Case {
        const char* file;
        int32_t code;
    } cases[] = {{"data", DKE_FileIoError}, {"key", DKE_DbStaysOpen}, {"lock", DKE_DbStaysOpen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string base = Base(std::string("DB") + c.file);
        int32_t h = 0;
        ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
        uint16_t id = 0;
        // Entering the lock table gives the slot an open lock file, which the "lock" case needs as
        // its target.
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
        // A copy, not a reference: the close reopens files into the slot, and the old descriptor
        // numbers would be lost.
        const TDbSlot before = DK_Slot(h);
        RefusingClose fs;
        fs.refuse = c.file[0] == 'd' ? before.DataFile : c.file[0] == 'k' ? before.KeyFile : before.LockFile;
        fs.standIn = dir.file(std::string("standin-") + c.file);
        SetFileSystem(&fs);
        EXPECT_EQ(c.code, iDK_DbClose(h));
        SetFileSystem(nullptr);
        ASSERT_FALSE(DK_Slot(h).IsFree());
        // Keys and records go to the database's files, not to what now has an old number.
        DbTachKey key{};
        std::memcpy(key, "K1", 2);
        ASSERT_EQ(0, iDK_KeyInsert(h, key, 80));
        ASSERT_EQ(0, iDK_DbFlush(h));
        // A minimal record: the length 60 in the first four bytes and the type 'A' in byte 4,
        // which the count by type relies on further down.
        std::vector<uint8_t> record(60, 'r');
        StoreU32(record.data(), 60);
        record[4] = 'A';
        Dbt_Key at{};
        ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), 60, 60, true, at));
        EXPECT_EQ(DK_FIRST_RECORD, at.lRecPos);
        // The lock table: the slot's id, or, once the lock file is gone, the same id again.
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, true));
        EXPECT_EQ(1, id);
        EXPECT_EQ(0, iDK_RecordLock(h, id, true, nullptr, "R"));
        ASSERT_EQ(0, iDK_DbClose(h));
        EXPECT_EQ("", kwtest::ReadFileBytes(fs.standIn));
        // Key and record are checked after a fresh open, so they must come from the database's own
        // files and not from the cache or the slot.
        ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, false));
        int32_t pos = 0;
        EXPECT_EQ(0, iDK_KeyFirst(h, key, pos));
        EXPECT_EQ(80, pos);
        EXPECT_EQ(1, iDK_RecordCount(h, 'A'));
        ASSERT_EQ(0, iDK_DbClose(h));
    }
}

// The server of a network file system went away: the close of one descriptor fails (and gives
// it up, as Linux does), and no file can be opened again.
class GoneServer : public RefusingClose {
public:
    // With each open refused, the kernel cannot put the files back into the slot as it does in the
    // tests above. The close then has to give up the slot and the remaining descriptors.
    uint32_t Open(const std::string&, FileAccess, FileShare, FileDisposition, int32_t&, uint32_t) override
    {
        return ERROR_GEN_FAILURE;
    }
};

TEST_F(KernelDbTest, AFailedCloseWhoseFilesCannotBeOpenedAgainFreesTheSlotAndEveryDescriptor)
{
    // What the first database of the process leaves open for good is counted before.
    int32_t h = 0;
    ASSERT_EQ(0, iDK_DbCreate('A', Base("Warm").c_str(), 20, 0, h));
    ASSERT_EQ(0, iDK_DbClose(h));
    // The baseline for all three rounds: a single descriptor lost in one of them would also show
    // in the rounds after it.
    const int before = OpenDescriptors();
    for (const char* file : {"data", "key", "lock"}) {
        SCOPED_TRACE(file);
        const std::string base = Base(std::string("DB") + file);
        ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
        uint16_t id = 0;
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
        const TDbSlot slot = DK_Slot(h);
        GoneServer fs;
        fs.refuse = file[0] == 'd' ? slot.DataFile : file[0] == 'k' ? slot.KeyFile : slot.LockFile;
        SetFileSystem(&fs);
        // All three files lead to the same code here, unlike the test above, because the database
        // cannot stay open.
        EXPECT_EQ(DKE_FileIoError, iDK_DbClose(h));
        SetFileSystem(nullptr);
        EXPECT_EQ(0, UsedSlots());
        EXPECT_EQ(before, OpenDescriptors());
        // The handle is already free, so a second close is refused instead of touching anything.
        EXPECT_EQ(DKE_InvalidDbHandle, iDK_DbClose(h));
        // The files are whole: the database opens again.
        ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, false));
        ASSERT_EQ(0, iDK_DbClose(h));
    }
}

// The reference cache, except that a flush first answers "call again" a given number of times
// without writing anything.
class RepeatingFlushCache final : public INodeCache {
public:
    // Keeps only a reference, so the wrapped cache must outlive this object.
    explicit RepeatingFlushCache(INodeCache& inner) : inner_(inner) {}
    int32_t NodeGet(uint16_t f, int32_t n, uint8_t** b) override { return inner_.NodeGet(f, n, b); }
    int32_t NodeGetNew(uint16_t f, int32_t n, uint8_t** b) override { return inner_.NodeGetNew(f, n, b); }
    int32_t NodeRelease(uint16_t f, int32_t n) override { return inner_.NodeRelease(f, n); }
    int32_t NodeChanged(uint16_t f, int32_t n) override { return inner_.NodeChanged(f, n); }
    int32_t HeaderGet(uint16_t f, int32_t n, uint8_t** b) override { return inner_.HeaderGet(f, n, b); }
    int32_t HeaderRelease(uint16_t f, int32_t n) override { return inner_.HeaderRelease(f, n); }
    int32_t NodeForget(uint16_t f, int32_t n) override { return inner_.NodeForget(f, n); }
    int32_t FileFlush(uint16_t f) override
    {
        // With repeats at 2, the first two calls return without reaching the inner cache and the
        // third one flushes. A caller that takes the first answer as final leaves its nodes
        // unwritten.
        if (repeats > 0) {
            --repeats;
            return DKE_CacheFlushRepeat;
        }
        return inner_.FileFlush(f);
    }
    int32_t FileReload(uint16_t f, int32_t flag) override { return inner_.FileReload(f, flag); }
    int32_t FileAttach(uint16_t f, int32_t h, const char* n, int32_t flag, int32_t size) override
    {
        return inner_.FileAttach(f, h, n, flag, size);
    }
    int32_t FileDetach(uint16_t f, int32_t h, const char* n, int32_t flag, int32_t size) override
    {
        return inner_.FileDetach(f, h, n, flag, size);
    }
    int repeats = 0;

private:
    INodeCache& inner_;
};

TEST_F(KernelDbTest, FlushAndCloseRepeatWhileTheCacheAsksForIt)
{
    RepeatingFlushCache repeating(cache);
    SetNodeCache(&repeating);
    const std::string base = Base("DB");
    int32_t h = 0;
    repeating.repeats = 2;
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
    // The counter at 0 proves that create itself flushes and repeated the call until the cache was
    // done.
    EXPECT_EQ(0, repeating.repeats);
    DbTachKey key{};
    std::memcpy(key, "K1", 2);
    ASSERT_EQ(0, iDK_KeyInsert(h, key, 80));
    // Armed again for the close: K1 has not been flushed yet, so it is found after the reopen only
    // if the close repeats too.
    repeating.repeats = 2;
    ASSERT_EQ(0, iDK_DbClose(h));
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, false));
    int32_t pos = 0;
    EXPECT_EQ(0, iDK_KeyFirst(h, key, pos));
    EXPECT_EQ(80, pos);
    ASSERT_EQ(0, iDK_DbClose(h));
    // Puts the fixture's cache back before the local wrapper is destroyed.
    SetNodeCache(&cache);
}

}  // namespace
}  // namespace kw
