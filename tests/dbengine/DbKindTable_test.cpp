// The database-kind registration table: refusals before any file is touched, file names built
// from an entry, create and open with their routines, inserts in the three calling forms, and
// the release of locks on close.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DefaultKindRegistrations.h"
#include "Folders.h"
#include "KernelDbFixture.h"
#include "NewSystemStart.h"
#include "kernel/DbBanners.h"
#include "kernel/DbJournalFormat.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKindTable.h"
#include "kernel/DbLockTable.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"
#include "Files.h"
#include "TempDir.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbWriteJournal.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// The kind table and the known Windows folder outlive a single test, so both are set up before and
// put back after each one. Files go to temporary folders.
class KindTableTest : public kwtest::KernelDbTest {
protected:
    void SetUp() override {
        KernelDbTest::SetUp();
        DT_ResetKindTableForTests();
        SetKnownFolder(TKnownFolder::Windows, windows.path().string());
        start = dir.file("start") + "/";
        fs::create_directory(start);
        kwtest::WriteFileBytes(windows.file("OSTREL.INI"), "[DEFAULTINFO]\r\nCWD=" + start + "\r\n");
    }
    void TearDown() override {
        SetKnownFolder(TKnownFolder::Windows, "");
        DT_ResetKindTableForTests();
        KernelDbTest::TearDown();
    }
    // The name is built in place, so the string returned is whatever the call left in the buffer,
    // also after a refusal. At most 255 characters are copied, which keeps the closing zero.
    static std::string Build(char kind, const std::string& name, int32_t* code = nullptr) {
        char buffer[256] = {};
        std::memcpy(buffer, name.data(), std::min<std::size_t>(name.size(), 255));
        const int32_t rc = DT_BuildFileName(kind, buffer);
        if (code) *code = rc;
        return buffer;
    }
    // The least an entry needs to be accepted: no routines, no names, just a key length. Tests add
    // what they are about.
    static TDbKindEntry Entry(uint16_t keyLength = 20) {
        TDbKindEntry e;
        e.Registered = true;
        e.KeyLength = keyLength;
        return e;
    }
    // Counts folders as well as files at every depth, so anything created below p changes the
    // number.
    std::size_t FilesIn(const fs::path& p) const {
        return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(p), {}));
    }

    kwtest::TempDir windows;
    std::string start;
};

TEST_F(KindTableTest, UnregisteredKindsAndOtherCharactersTouchNoFile) {
    const std::size_t before = FilesIn(dir.path());
    // An unregistered capital, a sign, two small letters and the zero character are tried. 'g' is
    // refused although 'G' is known, so case counts.
    for (const char kind : {'A', '#', 'a', 'g', '\0'}) {
        int32_t handle = -1;
        EXPECT_EQ(DKE_UnknownDbKind, iDT_DbOpen(kind, handle, dir.file("X").c_str(), true)) << kind;
        EXPECT_EQ(DKE_UnknownDbKind, iDT_DbCreate(kind, handle, dir.file("X").c_str())) << kind;
        // The refused calls must leave the caller's handle alone.
        EXPECT_EQ(-1, handle);
    }
    EXPECT_EQ(before, FilesIn(dir.path()));

    TDbKindEntry e;
    GetDbKindEntry('#', e);
    EXPECT_FALSE(e.Registered);
    EXPECT_EQ(0, e.KeyLength);
    // 'G' is present right after the reset, without any registration by the test.
    GetDbKindEntry('G', e);
    EXPECT_TRUE(e.Registered);
    EXPECT_EQ(5, e.PathKind);
    EXPECT_STREQ(".IO", e.DefaultExt);
    EXPECT_EQ(0, e.KeyLength);
    EXPECT_EQ(0, e.InsertHookKind);
}

TEST_F(KindTableTest, FileNamesBuiltFromTheEntry) {
    TDbKindEntry useDefault = Entry();
    useDefault.UseDefaultName = true;
    std::strcpy(useDefault.DefaultName, "STAMM");
    std::strcpy(useDefault.DefaultExt, ".QE");
    ASSERT_EQ(0, iDT_RegisterKind('E', useDefault));
    // This kind insists on a default name but has none, so even a complete path is refused.
    TDbKindEntry noDefault = Entry();
    noDefault.UseDefaultName = true;
    ASSERT_EQ(0, iDT_RegisterKind('F', noDefault));

    struct Case {
        char kind;
        std::string name;
        std::string want;  // "" = 5889
    };
    // The folder has 242 characters. With ten more and ".QA" the name is 255 long, the most a
    // buffer of 256 can hold; with twelve it is 254, and adding ".IO" would need 257.
    const std::string longFolder = "/" + std::string(240, 'd') + "/";
    // Only a name without any folder goes to the start folder; "sub/LV" keeps its own. A given
    // extension stays, apart from the final digit of ".QA0", and a missing one is filled in. Kind
    // 'E' replaces the name but keeps the folder.
    const std::vector<Case> cases = {
        {'G', "NAME", start + "NAME.IO"},
        {'G', "", ""},  // no name and no default name
        {'G', "/data/p1/LV.QA0", "/data/p1/LV.QA"},
        {'G', "/data/p1/LV.AB", "/data/p1/LV.AB"},
        {'G', "sub/LV", "sub/LV.IO"},
        {'E', "/data/OTHER.QE1", "/data/STAMM.QE"},
        {'E', "OTHER", start + "STAMM.QE"},
        {'F', "/data/OTHER", ""},
        {'G', longFolder + std::string(10, 'n') + ".QA0", longFolder + std::string(10, 'n') + ".QA"},
        {'G', longFolder + std::string(12, 'n'), ""},  // 255 + ".IO" would be cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t code = -1;
        const std::string built = Build(c.kind, c.name, &code);
        if (c.want.empty()) {
            EXPECT_EQ(DKE_InvalidFileName, code);
            // A refusal must not leave a half-built name in the buffer.
            EXPECT_EQ(c.name, built) << "unchanged";
        } else {
            EXPECT_EQ(0, code);
            EXPECT_EQ(c.want, built);
        }
    }
}

TEST_F(KindTableTest, MakeAbsoluteKeepsDrivePathsAndRootedPaths) {
    for (const auto& [given, want] : std::vector<std::pair<std::string, std::string>>{
             {"C:\\data\\x", "C:\\data\\x"}, {"/srv/x.QA", "/srv/x.QA"}, {"rel/x.QA", start + "rel/x.QA"},
             {"", start}}) {
        char buffer[256] = {};
        std::strcpy(buffer, given.c_str());
        // Works in place as well. An empty name becomes the start folder itself, and a path with a
        // drive letter counts as absolute although it does not begin with a slash.
        DT_MakeAbsolute(buffer);
        EXPECT_EQ(want, std::string(buffer)) << given;
    }
    char folder[256];
    DT_FolderOfPathKind(5, folder);
    EXPECT_EQ(start, std::string(folder)) << "no folder names: the start folder";
}

TEST_F(KindTableTest, RegistrationRefusesBadEntries) {
    TDbKindEntry e = Entry();
    EXPECT_EQ(DKE_KindRegistrationFailed, iDT_RegisterKind('a', e));
    // '[' directly follows 'Z' in the character set, so it tests the upper edge of the letters
    // allowed.
    EXPECT_EQ(DKE_KindRegistrationFailed, iDT_RegisterKind('[', e));
    // Key lengths of 11 and 91 lie just outside the range; 12 and 90, accepted below, are its
    // ends.
    EXPECT_EQ(DKE_KindRegistrationFailed, iDT_RegisterKind('A', Entry(11)));
    EXPECT_EQ(DKE_KindRegistrationFailed, iDT_RegisterKind('A', Entry(91)));
    TDbKindEntry noRoutine = Entry();
    // The entry asks for the second calling form but supplies no routine for it. The open hook
    // below is announced in the same way without a function.
    noRoutine.InsertHookKind = 2;
    EXPECT_EQ(DKE_KindRegistrationFailed, iDT_RegisterKind('A', noRoutine));
    TDbKindEntry noHook = Entry();
    noHook.HasOpenHook = true;
    EXPECT_EQ(DKE_KindRegistrationFailed, iDT_RegisterKind('A', noHook));
    TDbKindEntry got;
    GetDbKindEntry('A', got);
    EXPECT_FALSE(got.Registered) << "nothing changed";
    EXPECT_EQ(0, iDT_RegisterKind('A', Entry(12)));
    // Registering a kind a second time is allowed.
    EXPECT_EQ(0, iDT_RegisterKind('A', Entry(90)));
}

TEST_F(KindTableTest, CreateAndOpenByKind) {
    ASSERT_EQ(0, InstallDefaultKindRegistrations());
    const std::string name = dir.file("DB");
    int32_t handle = -1;
    ASSERT_EQ(0, iDT_DbCreate('A', handle, name.c_str()));
    EXPECT_TRUE(fs::exists(name + ".QA0"));
    EXPECT_TRUE(fs::exists(name + ".QA1"));
    EXPECT_EQ(0, iDT_DbClose(handle));
    // The name with ".QA0" leads to the same database as the one without an extension, so the
    // create finds it there.
    EXPECT_EQ(DKE_DbExists, iDT_DbCreate('A', handle, (name + ".QA0").c_str()));

    ASSERT_EQ(0, iDT_DbOpen('A', handle, name.c_str(), true));
    EXPECT_EQ(0, iDT_DbClose(handle));
    EXPECT_EQ(DKE_DbNotFound, iDT_DbOpen('A', handle, dir.file("NONE").c_str(), true));

    // 'G' opens a bare name in the start folder but never creates.
    int32_t g = -1;
    // Made by the kernel directly, with the full base name, because creating a 'G' through the
    // table is refused.
    ASSERT_EQ(0, iDK_DbCreate('G', (start + "OLD.IO").c_str(), 20, 0, g));
    ASSERT_EQ(0, iDK_DbClose(g));
    ASSERT_EQ(0, iDT_DbOpen('G', g, "OLD", false));
    EXPECT_EQ(0, iDT_DbClose(g));
    EXPECT_NE(0, iDT_DbCreate('G', g, "NEW"));
    EXPECT_FALSE(fs::exists(start + "NEW.IO0"));
}

// A delete stopped between the files and the write journal leaves a journal that names finished
// writes of the old database: a database made under the name later never gets them applied.
TEST_F(KindTableTest, ADatabaseMadeUnderANameGetsNothingOfAJournalLeftThere) {
    ASSERT_EQ(0, InstallDefaultKindRegistrations());
    const std::string name = dir.file("DB");
    int32_t handle = -1;
    ASSERT_EQ(0, iDT_DbCreate('A', handle, name.c_str()));
    std::uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(handle, 1000, id, false));
    // Each pass is one complete write: through the gate, an insert, a flush and out again. That
    // gives the journal finished writes to keep.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, iDK_WriteGateEnter(handle));
        std::vector<std::uint8_t> record(80, 'o');
        StoreU32(record.data(), static_cast<std::uint32_t>(record.size()));
        record[4] = 'A';
        Dbt_Key k{};
        ASSERT_EQ(0, iDK_RecordInsert(handle, record.data(), 80, 80, true, k));
        ASSERT_EQ(0, iDK_DbFlush(handle));
        ASSERT_EQ(0, iDK_WriteGateLeave(handle));
    }
    // The journal is copied before the lock is left and the database closed, because those steps
    // may change the file. The copy is put back once the two data files are gone.
    const std::string left = kwtest::ReadFileBytes(name + ".QA3");
    // Without something left in the journal the final count of 0 would prove nothing.
    ASSERT_GT(DK_JournalEmptiedUnsyncedEnd(reinterpret_cast<const std::uint8_t*>(left.data()), left.size()), 0);
    iDK_LockLeave(handle, id);
    ASSERT_EQ(0, iDT_DbClose(handle));
    fs::remove(name + ".QA0");
    fs::remove(name + ".QA1");
    kwtest::WriteFileBytes(name + ".QA3", left);

    ASSERT_EQ(0, iDT_DbCreate('A', handle, name.c_str()));
    ASSERT_EQ(0, iDT_DbClose(handle));
    // Set up after the create and before the open, so it is the open that meets the situation
    // after a new start.
    kwtest::NewSystemStart newStart;
    ASSERT_EQ(0, iDT_DbOpen('A', handle, name.c_str(), true));
    // The old database had three records of type 'A'; one applied from the journal would show up
    // here.
    EXPECT_EQ(0, iDK_RecordCount(handle, 'A'));
    EXPECT_EQ(0, iDT_DbClose(handle));
}

struct HookLog {
    std::vector<std::string> calls;
    int32_t answer = 0;
};
// The routines are plain functions and cannot carry state of their own, so their calls and the
// answer they give are kept in a global, cleared before use.
HookLog g_log;

// The text of an entry starts with the number of the calling form, followed by the handle and the
// letter, so one comparison shows which routine ran and with what.
int32_t Insert1(int32_t h, char letter, TStdTB* table) {
    g_log.calls.push_back("1:" + std::to_string(h) + letter + (table ? "T" : "-"));
    return g_log.answer;
}
int32_t Insert2(int32_t h, char letter, TStdTB*, uint16_t lockId) {
    g_log.calls.push_back("2:" + std::to_string(h) + letter + std::to_string(lockId));
    return g_log.answer;
}
int32_t Insert3(int32_t h, char letter, TStdTB*, uint16_t lockId, bool flag) {
    g_log.calls.push_back("3:" + std::to_string(h) + letter + std::to_string(lockId) + (flag ? "T" : "F"));
    return g_log.answer;
}

TEST_F(KindTableTest, RecordInsertCallsTheKindsRoutineInItsForm) {
    TDbKindEntry e = Entry();
    e.InsertHookKind = 1;
    e.InsertHook.Form1 = Insert1;
    ASSERT_EQ(0, iDT_RegisterKind('A', e));
    e.InsertHookKind = 2;
    // The entry is used again for the next kind, so the routine of the earlier form is cleared
    // before the new one is set.
    e.InsertHook = {};
    e.InsertHook.Form2 = Insert2;
    ASSERT_EQ(0, iDT_RegisterKind('B', e));
    e.InsertHookKind = 3;
    e.InsertHook = {};
    e.InsertHook.Form3 = Insert3;
    ASSERT_EQ(0, iDT_RegisterKind('C', e));
    ASSERT_EQ(0, iDT_RegisterKind('D', Entry()));

    g_log = {};
    // A value that is not 0 shows that the routine's answer reaches the caller unchanged.
    g_log.answer = 17;
    for (const char kind : {'A', 'B', 'C', 'D'}) {
        int32_t h = -1;
        ASSERT_EQ(0, iDT_DbCreate(kind, h, dir.file(std::string("I") + kind).c_str()));
        EXPECT_EQ(kind == 'D' ? 0 : 17, iDT_RecordInsert(h, 9, 'X', nullptr)) << kind;
        EXPECT_EQ(0, iDT_DbClose(h));
    }
    // Every database is closed before the next one is made, so the handle is 1 each time. The
    // third form also receives the flag, here true.
    const std::vector<std::string> want = {"1:1X-", "2:1X9", "3:1X9T"};
    EXPECT_EQ(want, g_log.calls) << "kind 0 calls nothing";
    EXPECT_EQ(DKE_InvalidDbHandle, iDT_RecordInsert(1, 9, 'X', nullptr)) << "a free handle";
    EXPECT_EQ(want.size(), g_log.calls.size());
}

TEST_F(KindTableTest, UnlockAllReleasesOnlyForKindsThatSaySo) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release);
        TDbKindEntry e = Entry();
        e.ReleaseLocksOnClose = release;
        ASSERT_EQ(0, iDT_RegisterKind('A', e));
        int32_t h = -1;
        ASSERT_EQ(0, iDT_DbCreate('A', h, dir.file(release ? "U1" : "U0").c_str()));
        uint16_t id = 0;
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
        ASSERT_EQ(0, iDK_RecordLock(h, id, true, nullptr, "R"));

        EXPECT_EQ(0, iDT_UnlockAll(id, h));
        uint16_t other = 0;
        // A second user enters the same lock file directly through the lock table, because only
        // someone else's attempt shows whether the first user's lock is still there.
        ASSERT_EQ(0, iLT_UserEnter(DK_LockFileNumber(h), DK_Slot(h).LockFile, 2000, other, false));
        int32_t holder = -1;
        // The exclusive lock on "R" is granted if the kind releases locks; otherwise the first
        // user still holds it, although the unlock call itself returned 0 in both cases.
        EXPECT_EQ(release ? 0 : DKE_RecordLockedExclusively,
                  iLT_LockRecord(DK_LockFileNumber(h), DK_Slot(h).LockFile, other, holder, "R", true));
        EXPECT_EQ(0, iDT_LockLeave(h, id));
        EXPECT_EQ(0, iDT_DbClose(h));
    }
}

int32_t g_openAnswer = 0;
// Overwrites the banner at the start of the file with the current one and then returns the preset
// answer, so the test can see what becomes of a half-done conversion.
int32_t OpenHook(int32_t&, char, const char* fileName, const char*, bool, int32_t) {
    // A converting open routine writes the current banner before it fails.
    uint16_t error = 0;
    const int32_t fd = iOS_FileOpen((std::string(fileName) + "0").c_str(), error, OS_WRITE | OS_DENYNONE);
    if (fd > 0) {
        iOS_FileWrite(fd, kCurrentBanner.data(), kCurrentBannerSize);
        iOS_FileClose(fd);
    }
    return g_openAnswer;
}

TEST_F(KindTableTest, AFailingOpenRoutineRestoresTheOldBanner) {
    TDbKindEntry e = Entry();
    e.HasOpenHook = true;
    e.OpenHook = OpenHook;
    std::strcpy(e.DefaultExt, ".QA");
    ASSERT_EQ(0, iDT_RegisterKind('A', e));
    const std::string name = dir.file("OLD");
    const std::string base = name + ".QA";
    int32_t h = -1;
    ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 20, 0, h));
    ASSERT_EQ(0, iDK_DbClose(h));

    struct Case {
        int32_t answer;
        int32_t identifiedAfter;
    };
    // After success the new banner stays. After 4711 the old one is put back, but a missing
    // configuration file is an exception: the open fails and the current banner remains.
    for (const Case c : {Case{0, DKE_CurrentFormat}, Case{4711, DKE_OldFormat2014},
                         Case{DKE_ConfigFileMissing, DKE_CurrentFormat}}) {
        SCOPED_TRACE(c.answer);
        // Plants the old banner anew for each case, since the case before may have left the
        // current one.
        DK_RestoreBanner('A', base.c_str(), DKE_OldFormat2014);
        ASSERT_EQ(DKE_OldFormat2014, iDK_IdentifyFile('A', base.c_str()));
        g_openAnswer = c.answer;
        h = -1;
        char kind = 0;
        EXPECT_EQ(c.answer, iDT_DbOpen('A', h, name.c_str(), true));
        if (c.answer == 0) {
            EXPECT_EQ(0, iDT_DbClose(h));
        }
        // Handle 1 has to be free after every case, whether the test closed it or the failing open
        // did.
        EXPECT_EQ(DKE_InvalidDbHandle, iDK_GetDbKind(1, kind)) << "closed after the routine failed";
        EXPECT_EQ(c.identifiedAfter, iDK_IdentifyFile('A', base.c_str()));
    }
}

}  // namespace
}  // namespace kw
