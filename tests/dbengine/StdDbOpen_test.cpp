/*
 * Runs the database object against the real kernel and real files in a temporary installation,
 * from opening and attaching through creation time and flushing to record and database locks. The
 * tests take their objects from the fixture, which releases them before it finalizes the provider
 * and the engine. Where calls must be counted, scripted or made to fail, a test swaps in its own
 * call table or file system and takes it out again with a null pointer. A process exit becomes a
 * stored code and an exception, so a fatal open can be examined afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Files.h"
#include "Format.h"
#include "ProbeTable.h"
#include "ProcessExit.h"
#include "QUtils_Files.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "UiRecorder.h"
#include "c_MachineConfig.h"
#include "c_ControlStream.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbSlots.h"
#include "std_db.h"
#include "std_db_locks.h"
#include "tb_Info.h"

namespace kw {
namespace {

using kwtest::TTbProbe;

// Stays -1 as long as no exit was asked for. The code is stored here because the exception does
// not arrive in the test body: a fatal DbOpen comes back with false.
int g_exitCode = -1;
struct ExitCalled {};

// Offset of the first record in a data file: behind the file header.
constexpr std::int32_t kFirstRecordPos = 80;

// Keeps the objects a test makes in two lists. Tests use the raw pointers and must not release
// them, since the destructor does that.
class StdDbOpenTest : public ::testing::Test {
protected:
    StdDbOpenTest()
    {
        std::filesystem::create_directories(folder_);
        StdDBProviderInitialization();
        SystemInfo()->SetTivonCurrentUser("tester");
        g_exitCode = -1;
        // Throwing keeps the code behind the exit call from running, as a real exit would, while
        // the test process lives on.
        previousExit_ = SetProcessExitHook([](int code) {
            g_exitCode = code;
            throw ExitCalled{};
        });
    }
    ~StdDbOpenTest() override
    {
        // The probes go before the databases they were made for, and both before the finalizers
        // take down what they work with.
        for (TTbProbe* t : tables_) t->ReleaseObject();
        for (TStdDb* db : dbs_) db->ReleaseObject();
        SetProcessExitHook(previousExit_);
        StdDBProviderFinalization();
        StdDbFinalization();
    }

    // An empty folder argument means the fixture's folder. The object stays closed until DbOpen or
    // an operation that needs the file.
    TStdDb* MakeDb(const std::string& file = "PROBE", const std::string& folder = "")
    {
        auto* db = new TStdDb(file, nullptr, 'A', '3', 89);
        db->SetDbPath(folder.empty() ? folder_ : folder);
        dbs_.push_back(db);
        return db;
    }
    TTbProbe* MakeProbe(TStdDb* db)
    {
        tables_.push_back(new TTbProbe(db));
        return tables_.back();
    }
    std::vector<std::string> Users()
    {
        std::vector<std::string> users;
        GetControlStreamUsers(folder_, &users);
        return users;
    }

    // Must stay declared before folder_, whose initializer asks it for the root path: members are
    // initialized in the order of their declaration.
    kwtest::TempInstallation install_;
    std::string folder_ = install_.Root().path().string() + "/data/";
    std::vector<TStdDb*> dbs_;
    std::vector<TTbProbe*> tables_;
    TProcessExitHook previousExit_ = nullptr;
};

TEST_F(StdDbOpenTest, AnEmptyFolderGetsANewDatabaseWithOneInfoRecordAndTheUserInTheControlFile)
{
    TStdDb* db = MakeDb();
    TTbProbe* probe = MakeProbe(db);
    ASSERT_TRUE(db->DbOpen(probe));
    EXPECT_TRUE(std::filesystem::exists(folder_ + "PROBE.QA0"));
    EXPECT_TRUE(std::filesystem::exists(folder_ + "PROBE.QA1"));
    const std::int32_t handle = db->GetDbHandle();
    ASSERT_GT(handle, 0);
    // With letter 0 the info record is counted too, so 1 here and 1 for the info letter mean that
    // the new file holds nothing else.
    EXPECT_EQ(iDK_RecordCount(handle, 0), 1);
    EXPECT_EQ(iDK_RecordCount(handle, kTbInfoLetter), 1);
    std::uint8_t buffer[kTbInfoRecLen + 16] = {};
    std::int32_t length = sizeof buffer;
    DK_RecordRead(handle, buffer, kFirstRecordPos, true, length);
    t_DbInfo info{};
    // Copied byte by byte, because a plain byte buffer guarantees neither the alignment nor the
    // object type that reading it as a t_DbInfo would need.
    std::memcpy(&info, buffer, sizeof info);
    EXPECT_EQ(info.Header.CoreHeader.RecTyp, kTbInfoLetter);
    EXPECT_EQ(info.Version, kStdDbCurrentVersion);
    // An exact comparison with Now() needs a clock that does not move between the open and this
    // line.
    EXPECT_EQ(info.CreateDate, Now());
    EXPECT_EQ(db->GetCreateDate(), Now()) << "read from the header at open";

    const std::vector<std::string> users = Users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0], ModulUserLockRecord("tester"));
    const TStdDbTables& tables = db->DbDataObject()->GetTables();
    ASSERT_EQ(tables.size(), 2u) << "the probe, then the info table of GetCreateDate";
    EXPECT_EQ(tables[0].first, "P");
    EXPECT_EQ(tables[1].first, "V");
    ComPtr<IStdDBProvider> provider = StdDbProvider();
    EXPECT_EQ(provider->QDataBases(), TStdDbList{db});

    // Opening again in this process adds nothing: one reference, one info record.
    EXPECT_TRUE(db->DbOpen(probe));
    EXPECT_EQ(db->DbDataObject()->GetnRefCount(), 1);
    EXPECT_EQ(db->DbDataObject()->GetTables().size(), 2u);
    // One close is enough after two opens, because the second open took no further reference.
    EXPECT_EQ(db->DbClose(false), 0);
    EXPECT_EQ(db->GetDbHandle(), kStdDbNoHandle);
    EXPECT_EQ(PeekStdDbDatas(), nullptr) << "the last state freed the registry";
    ASSERT_TRUE(db->DbOpen(probe));
    EXPECT_EQ(iDK_RecordCount(db->GetDbHandle(), 0), 1) << "an existing database gets no second info record";
}

// With two objects attached the reference count is still 1, so it does not tell how many objects
// use the state. A forced close therefore has to reach the other objects by telling them, which is
// what the null data pointer of the first one shows.
TEST_F(StdDbOpenTest, ASecondObjectAttachesWithoutAReferenceAndAForcedCloseClosesForAll)
{
    TStdDb* first = MakeDb();
    ASSERT_TRUE(first->DbOpen(MakeProbe(first)));
    TStdDbData* data = first->DbDataObject();
    const std::uint16_t lockId = data->GetuDbLockID();
    ASSERT_NE(lockId, kStdDbNoLockId);

    TStdDb* second = MakeDb();
    ASSERT_TRUE(second->DbOpen(nullptr));
    EXPECT_EQ(second->DbDataObject(), data);
    EXPECT_EQ(data->GetnRefCount(), 1) << "only the opening sequence adds a reference";
    EXPECT_EQ(data->GetuDbLockID(), lockId) << "no second lock-table entry";
    EXPECT_TRUE(second->Equal(first));
    EXPECT_EQ(StdDbProvider()->QDataBases(), (TStdDbList{first, second}));

    // Fetched before the close, since the object gives its handle up and the kernel must be asked
    // about the old one.
    const std::int32_t handle = first->GetDbHandle();
    EXPECT_EQ(second->DbClose(true), 0);
    EXPECT_EQ(first->DbDataObject(), nullptr) << "the other object was told";
    EXPECT_FALSE(first->GetDbOffen());
    char kind = 0;
    EXPECT_EQ(iDK_GetDbKind(handle, kind), DKE_InvalidDbHandle) << "the kernel handle is closed";
    EXPECT_EQ(PeekStdDbDatas(), nullptr);

    // The first object opens the file again on its next operation.
    EXPECT_TRUE(first->DbOpen(nullptr));
    EXPECT_EQ(first->DbDataObject()->GetnRefCount(), 1);
}

// Descriptors a network file system's restarted server left dead: each close gives the
// descriptor up and reports a failure, as Linux does; a descriptor opened since closes cleanly.
class DeadDescriptors : public TFileSystem {
public:
    // The real close runs first, so the descriptor is truly given up before the failure is
    // reported. Erasing the number makes it fail once: with 5 in the set, the first Close(5)
    // returns ERROR_GEN_FAILURE and the next one, for a reused number 5, the real result.
    uint32_t Close(int32_t fd) override
    {
        const uint32_t rc = TFileSystem::Close(fd);
        return dead.erase(fd) ? ERROR_GEN_FAILURE : rc;
    }
    std::set<int32_t> dead;
};

// The kernel keeps a database whose close failed open (its files opened again); the database
// object closes it again until every file went, reports the first failure, and leaves no slot
// nothing reaches.
TEST_F(StdDbOpenTest, ACloseOfDeadDescriptorsFreesEveryFileAndReportsTheFailure)
{
    TStdDb* db = MakeDb();
    TTbProbe* probe = MakeProbe(db);
    ASSERT_TRUE(db->DbOpen(probe));
    // Gives the file a record of its own, so that the reopening at the end can show that the data
    // outlived the failed close.
    probe->SetFields(7, 1, "sieben", 70);
    ASSERT_TRUE(db->InsertRec(probe));
    const std::int32_t handle = db->GetDbHandle();
    DeadDescriptors fs;
    // The numbers come from the kernel slot while the database is open; once it is closed the slot
    // no longer tells them.
    fs.dead = {DK_Slot(handle).DataFile, DK_Slot(handle).KeyFile, DK_Slot(handle).LockFile};
    SetFileSystem(&fs);
    const std::int32_t closed = db->DbClose(false);
    // Put back before anything else runs, because fs lives on this test's stack.
    SetFileSystem(nullptr);
    EXPECT_EQ(closed, DKE_FileIoError);
    // An empty set means that each of the three descriptors went through Close at least once.
    EXPECT_TRUE(fs.dead.empty());
    char kind = 0;
    EXPECT_EQ(iDK_GetDbKind(handle, kind), DKE_InvalidDbHandle) << "the kernel slot is free";

    ASSERT_TRUE(db->DbOpen(probe));
    EXPECT_EQ(iDK_RecordCount(db->GetDbHandle(), kwtest::kProbeLetter), 1);
    EXPECT_EQ(db->DbClose(false), 0);
}

TEST_F(StdDbOpenTest, ADatabaseThatCannotBeOpenedCreatedOrRebuiltShowsTheMessageAndEndsWithCode1)
{
    // The data file's name is taken by a folder: open, create and the direct open all fail.
    std::filesystem::create_directories(folder_ + "BAD.QA0");
    // Has to exist before the open, so that the message dialog is recorded for the checks below.
    kwtest::UiRecorder ui;
    TStdDb* db = MakeDb("BAD");
    EXPECT_FALSE(db->DbOpen(nullptr));
    EXPECT_EQ(g_exitCode, 1);
    EXPECT_EQ(db->GetError(), DKE_FileIoError);
    const std::vector<kwtest::UiCall> calls = ui.Calls();
    // One message for the whole sequence, although opening, creating and the direct open fail one
    // after the other.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, kwtest::UiCall::kMessageDlg);
    EXPECT_EQ(calls[0].type, TMsgDlgType::mtError);
    const std::string module = ModulInformation->ModuleName().ansi().ToUtf8();
    const std::string version = SystemInfo()->ExeVersion.sProduktVersion.ansi().ToUtf8();
    EXPECT_EQ(calls[0].text, module + " V " + version + "\r\n\r\n" + cLoadStr(43944) + "\r\n" + folder_ + "BAD.QA0");
    EXPECT_EQ(db->GetDbHandle(), kStdDbNoHandle);
    EXPECT_EQ(PeekStdDbDatas(), nullptr) << "nothing of the failed open is left";
    EXPECT_TRUE(StdDbProvider()->QDataBases().empty());
}

// Unlike a data file that cannot be opened, this failure is silent: no dialog and no exit, so the
// caller learns of it from the result alone. The fixture builds its databases with 'A', which the
// list "B" leaves out.
TEST_F(StdDbOpenTest, AKindWithoutLockingFailsTheOpenWithoutAMessage)
{
    TDKKernelSettings settings = DK_GetKernelSettings();
    settings.LockingKinds = "B";
    DK_SetKernelSettings(settings);
    kwtest::UiRecorder ui;
    TStdDb* db = MakeDb();
    EXPECT_FALSE(db->DbOpen(nullptr));
    EXPECT_EQ(db->LockDb(false), DKE_DbNotOpen);
    EXPECT_EQ(db->GetError(), 0) << "LockDb gives up before the lock";
    EXPECT_TRUE(ui.Calls().empty());
    EXPECT_EQ(g_exitCode, -1);
    EXPECT_EQ(db->GetDbHandle(), kStdDbNoHandle);
    EXPECT_EQ(PeekStdDbDatas(), nullptr);
    EXPECT_TRUE(StdDbProvider()->QDataBases().empty());
}

// The folder alone decides here: the database in the clip folder has a lock count of 1 and the
// exclusive mark right after DbOpen, without a call of LockDb. The second object has the same file
// name in another folder and gets neither.
TEST_F(StdDbOpenTest, ADatabaseInTheClipFolderIsLockedFromOpenToClose)
{
    const std::string clip = SystemInfo()->FSyskonMachine()->ClipDirectory();
    ASSERT_FALSE(clip.empty());
    std::filesystem::create_directories(clip);
    TStdDb* db = MakeDb("PROBE", clip);
    ASSERT_TRUE(db->DbOpen(nullptr));
    EXPECT_EQ(db->GetLocked(), 1);
    EXPECT_TRUE(db->DbDataObject()->GetDbExclusiveOpen());

    TStdDb* plain = MakeDb();
    ASSERT_TRUE(plain->DbOpen(nullptr));
    EXPECT_EQ(plain->GetLocked(), 0);
    EXPECT_FALSE(plain->DbDataObject()->GetDbExclusiveOpen());

    EXPECT_EQ(db->DbClose(false), 0) << "a lock count of 1 does not keep the file open";
    EXPECT_EQ(db->GetDbHandle(), kStdDbNoHandle);
}

TEST_F(StdDbOpenTest, SettingTheCreationTimeWritesTheHeaderAndLeavesNewDatabasesAlone)
{
    TStdDb* db = MakeDb();
    TDateTime when = 0;
    ASSERT_TRUE(TryEncodeDateTime({2001, 2, 3, 4, 5, 6, 0}, when));
    // No DbOpen comes first; the object opens and creates the file itself when the header has to
    // be written.
    db->SetCreateDate(when);
    EXPECT_EQ(db->GetCreateDate(), when);
    // The close drops the state in memory, so the next GetCreateDate has to fetch the value from
    // the file.
    EXPECT_EQ(db->DbClose(false), 0);
    EXPECT_EQ(db->GetCreateDate(), when) << "read back from the header";

    TStdDb* later = MakeDb("LATER");
    EXPECT_EQ(later->GetCreateDate(), Now()) << "the value set is not the creation time of new files";
}

TEST_F(StdDbOpenTest, FlushFollowsTheSwitchAndSettingTheSameFolderKeepsTheDatabaseOpen)
{
    // Static, so that the lambda reaches it without a capture. It would keep its value if the test
    // were repeated in the same process, hence the separate reset.
    static int flushes = 0;
    flushes = 0;
    // Lock, unlock and reload go to the usual routines, and the flush is counted before it is
    // passed on, so the database behaves as it does without the counter.
    const TStdDbKernel counting{iDK_DbLock, iDK_DbUnlock,
                                [](std::int32_t h) {
                                    ++flushes;
                                    return iDK_DbFlush(h);
                                },
                                StdDbKernel().FileReload, nullptr, nullptr};
    TStdDb* db = MakeDb();
    ASSERT_TRUE(db->DbOpen(nullptr));
    // Installed after the open, and taken out again below while the table still exists, because it
    // is a local of this test.
    SetStdDbKernel(&counting);
    const bool previous = DbFlushEnabled;
    for (const bool enabled : {false, true}) {
        flushes = 0;
        DbFlushEnabled = enabled;
        db->Flush();
        EXPECT_EQ(flushes, enabled ? 1 : 0) << enabled;
    }
    DbFlushEnabled = previous;
    SetStdDbKernel(nullptr);

    const std::int32_t handle = db->GetDbHandle();
    // Neither the current folder nor an empty one counts as a change, so the handle survives both
    // calls. The different folder further down closes the file, and the object keeps the new path
    // without opening anything there.
    db->SetDbPath(folder_);
    db->SetDbPath("");
    EXPECT_EQ(db->GetDbHandle(), handle);
    const std::string other = install_.Root().path().string() + "/other/";
    db->SetDbPath(other);
    EXPECT_EQ(db->GetDbHandle(), kStdDbNoHandle);
    EXPECT_EQ(db->GetDbPath(), other);
}

TEST_F(StdDbOpenTest, ControlStreamUsersComeFromTheOpenStreamOrTheFileOrNothing)
{
    // The old entry shows that the list is emptied even when there is no control file to read. A
    // null list is accepted as well, as the call after the check shows.
    std::vector<std::string> users{"stale"};
    GetControlStreamUsers(folder_, &users);
    EXPECT_TRUE(users.empty()) << "no control file";
    GetControlStreamUsers(folder_, nullptr);

    TStdDb* db = MakeDb();
    ASSERT_TRUE(db->DbOpen(nullptr));
    EXPECT_EQ(Users(), std::vector<std::string>{ModulUserLockRecord("tester")});
}

// --- locks ------------------------------------------------------------------------------

// Record-lock answers from a script (0 once it is used up), with the reloads asked for.
std::deque<std::int32_t> g_lockAnswers;
// Counts calls, including those answered with 0 after the script has run out.
int g_lockCalls = 0;
// File number and flag of each reload, in the order they were asked for.
std::vector<std::pair<int, int>> g_reloads;

// The lock entry does not pass anything on to the kernel, so an answer of 0 leaves no real record
// lock behind. The reload is merely noted and reported as successful.
const TStdDbRecordLockKernel kScriptedLocks{
    [](std::int32_t, std::uint16_t, bool, IWaitingForLock*, const char*) {
        ++g_lockCalls;
        if (g_lockAnswers.empty()) return 0;
        const std::int32_t code = g_lockAnswers.front();
        g_lockAnswers.pop_front();
        return code;
    },
    iDK_RecordUnlock,
    [](std::uint16_t file, std::int32_t flag) {
        g_reloads.emplace_back(file, flag);
        return 0;
    },
};

// Code 4165 is the one that leads to a reload of the lock file and another try; the other codes
// come back unchanged after one call. For the answers 4165, 4165, 4317 that makes three calls, two
// reloads and the result 4317.
TEST_F(StdDbOpenTest, ARecordLockRetriesOnlyABusyLockFile)
{
    TStdDb* db = MakeDb();
    TTbProbe* probe = MakeProbe(db);
    probe->SetFields(7, 1, "seven", 0);
    ASSERT_TRUE(db->DbOpen(probe));
    // The number is derived from the open handle, so the database has to be open by now.
    const int lockFile = DK_LockFileNumber(db->GetDbHandle());
    SetStdDbRecordLockKernel(&kScriptedLocks);
    struct Case {
        std::deque<std::int32_t> answers;
        std::int32_t result;
        int calls;
    };
    for (const Case& c : {Case{{0}, 0, 1}, Case{{4165, 0}, 0, 2}, Case{{4165, 4165, 4317}, 4317, 3},
                          Case{{4332}, 4332, 1}, Case{{4319}, 4319, 1}, Case{{4320}, 4320, 1},
                          Case{{4288}, 4288, 1}}) {
        SCOPED_TRACE(c.result);
        // Answers, counter and reload list are global and must all start afresh, or one case would
        // be judged by the calls of the case before it.
        g_lockAnswers = c.answers;
        g_lockCalls = 0;
        g_reloads.clear();
        EXPECT_EQ(db->Lock(probe), c.result);
        EXPECT_EQ(g_lockCalls, c.calls);
        // All calls but the last were answered with busy, and one reload follows each of those:
        // three calls give two equal pairs, a single call gives an empty list.
        const std::vector<std::pair<int, int>> reloads(static_cast<std::size_t>(c.calls - 1), {lockFile, 1});
        EXPECT_EQ(g_reloads, reloads);
    }
    SetStdDbRecordLockKernel(nullptr);
}

// Both calls fail first because the database cannot be opened, with different results: -1 from
// UnLock and DKE_DbNotOpen from Lock. Once the settings are back, the same record must lock at the
// first attempt, which a guard left over from the failures would prevent.
TEST_F(StdDbOpenTest, RecordLocksAreHeldPerProcessAndAFailedUnlockLeavesNoGuardBehind)
{
    TDKKernelSettings settings = DK_GetKernelSettings();
    // Copied before LockingKinds is changed, as this is what the kernel gets back for the second
    // half.
    const TDKKernelSettings normal = settings;
    settings.LockingKinds = "B";
    DK_SetKernelSettings(settings);
    TStdDb* db = MakeDb();
    TTbProbe* probe = MakeProbe(db);
    probe->SetFields(7, 1, "seven", 0);
    EXPECT_EQ(db->UnLock(probe), -1) << "the database cannot be opened";
    EXPECT_EQ(db->Lock(probe), DKE_DbNotOpen);
    DK_SetKernelSettings(normal);

    ASSERT_EQ(db->Lock(probe), 0);
    EXPECT_EQ(db->UnLock(probe), 0);
}

// LockDb opens the database itself when needed. The count goes 2, 1, 0, and one release too many
// returns 0 without taking it below zero.
TEST_F(StdDbOpenTest, DatabaseLocksNestThroughTheObject)
{
    TStdDb* db = MakeDb();
    EXPECT_EQ(db->LockDb(false), 0);
    EXPECT_EQ(db->LockDb(true), 0);
    EXPECT_EQ(db->GetLocked(), 2);
    EXPECT_EQ(db->UnLockDb(), 0);
    EXPECT_EQ(db->GetLocked(), 1);
    EXPECT_EQ(db->UnLockDb(), 0);
    EXPECT_EQ(db->UnLockDb(), 0) << "without a lock";
    EXPECT_EQ(db->GetLocked(), 0);
    EXPECT_EQ(db->GetError(), 0);
}

TEST_F(StdDbOpenTest, TheLockedUserTextNamesTheDatabaseAndTheUserOfTheLockNumber)
{
    install_.Embedding().Functions().SetUserLockId("tester", 12);
    TStdDb* db = MakeDb();
    ASSERT_TRUE(db->DbOpen(nullptr));
    // Expected names go through the same shortening as the message text, since the temporary path
    // may be too long to appear in full.
    const std::string name = ShortenObjektPath(string255::From(AnsiString::FromUtf8(db->BaseName()))).ansi().ToUtf8();
    struct Case {
        std::int32_t handle, user;
        bool retry;
        std::string text;
    };
    const std::string byTester = Format(cLoadStr(46224), {name, "tester - WS1"});
    // User 12 was registered above and appears by name and station, user 5 is unknown and appears
    // as the bare number. With retry set, a line break and a second text follow. A handle that
    // belongs to no open database gives the general text without any name.
    for (const Case& c : {Case{db->GetDbHandle(), 12, false, byTester},
                          Case{db->GetDbHandle(), 12, true, byTester + "\r\n" + cLoadStr(46236)},
                          Case{db->GetDbHandle(), 5, false, Format(cLoadStr(46224), {name, "5"})},
                          Case{db->GetDbHandle() + 1, 12, false, cLoadStr(1455)}}) {
        // The old content makes sure that the text is written in each of the four cases.
        std::string text = "untouched";
        LockUserText(c.handle, c.user, text, c.retry);
        EXPECT_EQ(text, c.text);
    }
    // Expected and actual texts both come from cLoadStr, so a text that is missing would match
    // itself in the loop above without being noticed.
    EXPECT_NE(cLoadStr(1455).front(), '#') << "the stand-in texts are there";
    EXPECT_NE(cLoadStr(46224).front(), '#');
}

TEST_F(StdDbOpenTest, OtherUsersInTheControlFileCountAsLocking)
{
    TStdDb* db = MakeDb();
    ASSERT_TRUE(db->DbOpen(nullptr));
    EXPECT_FALSE(db->OtherUserLocked()) << "only the current user";
    // The open database keeps a stream on its control file, and entries added to it are seen by
    // OtherUserLocked at once.
    TControlStream* stream = ControlStreams().GetStream(db->ControlFileName());
    ASSERT_NE(stream, nullptr);
    // The current user and the standard user are both passed over; the entry added after this one
    // is the first that counts as another user.
    ASSERT_GE(stream->AddUser(ModulUserLockRecord(kStandardUserName)), 0);
    EXPECT_FALSE(db->OtherUserLocked());
    ASSERT_GE(stream->AddUser("anna|anna||7|WS2"), 0);
    EXPECT_TRUE(db->OtherUserLocked());
}

TEST_F(StdDbOpenTest, TheDatabaseLockerTakesNoLockAndOnlyDropsTheDatabase)
{
    static int locks = 0, unlocks = 0;
    locks = unlocks = 0;
    const TStdDbKernel counting{[](std::int32_t h, std::uint16_t id, const char* area, IWaitingForLock* w) {
                                    ++locks;
                                    return iDK_DbLock(h, id, area, w);
                                },
                                [](std::int32_t h, std::uint16_t id) {
                                    ++unlocks;
                                    return iDK_DbUnlock(h, id);
                                },
                                iDK_DbFlush, StdDbKernel().FileReload, nullptr, nullptr};
    TStdDb* db = MakeDb();
    ASSERT_TRUE(db->DbOpen(nullptr));
    // Installed after the open, so that locks taken while opening do not spoil the expected zero.
    SetStdDbKernel(&counting);
    ComPtr<IDatabaseLocker> locker = CoDatabaseLocker::Create(ComPtr<IStdDB>(db));
    // Compared as the interface pointer, because the address of a base interface may differ from
    // that of the object.
    EXPECT_EQ(locker->GetDB().get(), static_cast<IStdDB*>(db));
    locker->Lock();
    locker->ReleaseLocks();
    EXPECT_EQ(locker->GetDB(), nullptr);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(unlocks, 0);
    EXPECT_EQ(db->GetLocked(), 0);
    SetStdDbKernel(nullptr);
}

}  // namespace
}  // namespace kw
