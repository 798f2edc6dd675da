#include <sys/stat.h>

#include <gtest/gtest.h>
#include <atomic>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "ProbeDbTest.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempDir.h"
#include "TestPoint.h"
#include "Files.h"
#include "TempInstallation.h"
#include "UiRecorder.h"
#include "UndoStackItems.h"
#include "c_StdDBProvider.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "c_undo.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"
#include "std_db.h"
#include "std_db_locks.h"

namespace kw {
namespace {

using kwtest::TProbeRecord;
using kwtest::TTbProbe;

// The probe with a third index (Name, then Id), so that a key removal can fail behind two others.
class TTbProbe3 : public TTbProbe {
public:
    using TTbProbe::TTbProbe;
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbProbe3(aDb, VariantRecordSize, StaticRecordSize, aTableTyp);
    }
    char GetMaxIndex() override { return '3'; }
    string255 KeyString(char aIndex) override
    {
        if (aIndex != '3') return TTbProbe::KeyString(aIndex);
        AnsiString key = AnsiString::FromUtf8(Name());
        key.resize(kwtest::kProbeNameWidth, ' ');
        return string255::From(AnsiString(key.bytes() + IntToKey(kwtest::kProbeIdWidth, Id()).bytes()));
    }

protected:
    ~TTbProbe3() override = default;
};

// Kernel calls of the record access, counted per index character, with scripted answers for
// record locks and one index whose key removal fails.
struct KernelSpy {
    std::vector<std::string> keyCalls;  // "+2", "-1", ...
    char failDeleteAt = 0;
    std::deque<int32_t> lockAnswers;
    int locks = 0;
    std::vector<int> reloads;
    std::deque<int32_t> writeLockAnswers;
    std::vector<std::string> writeLockAreas;
    int writeUnlocks = 0, flushes = 0;
};
KernelSpy* g_spy = nullptr;

const TStdDbKernel kSpyCalls{
    [](int32_t handle, uint16_t lockId, const char* area, IWaitingForLock* waiting) {
        g_spy->writeLockAreas.push_back(area);
        if (g_spy->writeLockAnswers.empty()) return iDK_DbLock(handle, lockId, area, waiting);
        const int32_t r = g_spy->writeLockAnswers.front();
        g_spy->writeLockAnswers.pop_front();
        // A reload after the grant: the lock is held.
        if (r == DKE_CacheFlushRepeat || r == DKE_CacheFlushRepeat2) iDK_DbLock(handle, lockId, area, waiting);
        return r;
    },
    [](int32_t handle, uint16_t lockId) {
        ++g_spy->writeUnlocks;
        return iDK_DbUnlock(handle, lockId);
    },
    [](int32_t handle) {
        ++g_spy->flushes;
        return iDK_DbFlush(handle);
    },
    nullptr,
    [](int32_t handle, const DbTachKey& key, int32_t recPos) {
        g_spy->keyCalls.push_back(std::string("+") + char(key[1]));
        return iDK_KeyInsert(handle, key, recPos);
    },
    [](int32_t handle, const DbTachKey& key, int32_t recPos) {
        g_spy->keyCalls.push_back(std::string("-") + char(key[1]));
        if (char(key[1]) == g_spy->failDeleteAt) return static_cast<int32_t>(DKE_FileIoError);
        return iDK_KeyDelete(handle, key, recPos);
    },
};

const TStdDbRecordLockKernel kSpyLocks{
    [](int32_t handle, uint16_t lockId, bool exclusive, IWaitingForLock* waiting, const char* name) {
        ++g_spy->locks;
        if (g_spy->lockAnswers.empty()) return iDK_RecordLock(handle, lockId, exclusive, waiting, name);
        const int32_t r = g_spy->lockAnswers.front();
        g_spy->lockAnswers.pop_front();
        return r;
    },
    iDK_RecordUnlock,
    [](uint16_t file, int32_t flag) {
        g_spy->reloads.push_back(file);
        return GetNodeCache()->FileReload(file, flag);
    },
};

class ScopedKernelSpy {
public:
    ScopedKernelSpy()
    {
        g_spy = &spy;
        SetStdDbKernel(&kSpyCalls);
        SetStdDbRecordLockKernel(&kSpyLocks);
    }
    ~ScopedKernelSpy()
    {
        SetStdDbRecordLockKernel(nullptr);
        SetStdDbKernel(nullptr);
        g_spy = nullptr;
    }
    ScopedKernelSpy(const ScopedKernelSpy&) = delete;
    ScopedKernelSpy& operator=(const ScopedKernelSpy&) = delete;

    KernelSpy spy;
};

using Row = ProbeRow;

class StdDbAccessTest : public ProbeDbTest {
protected:
    // Positions the probe on the record of the id (index '1'); its position.
    int32_t Find(int32_t id, TTbProbe* table = nullptr)
    {
        TTbProbe* t = table ? table : probe_;
        t->SetFilterIndex('1');
        t->SetFields(id, DK_L_NULL, "", 0);
        if (!db_->GetFirstRec(t)) return -1;
        return t->GetLastRecPos();
    }

    // Walks the filter range the probe's fields describe; the ids met and the final code.
    std::pair<std::vector<int32_t>, int32_t> Walk(char index, int32_t grp, int32_t id, bool forward)
    {
        probe_->SetFilterIndex(index);
        probe_->SetFields(id, grp, "", 0);
        std::memcpy(probe_->DbLastRecordBuffer(), probe_->GetDbRecord(), sizeof(TProbeRecord));
        std::vector<int32_t> ids;
        bool ok = forward ? db_->GetFirstRec(probe_) : db_->GetLastRec(probe_);
        while (ok && ids.size() < 20) {
            ids.push_back(probe_->Id());
            ok = forward ? db_->GetNextRec(probe_) : db_->GetPreviousRec(probe_);
        }
        return {ids, db_->GetError()};
    }

    std::string DataFile() const { return folder_ + "PROBE.QA0"; }
    std::string KeyFile() const { return folder_ + "PROBE.QA1"; }
};

const std::vector<Row> kRows = {
    {1, 1, "b", 10}, {2, 1, "a", 20}, {3, 2, "c", 30}, {4, 2, "a", 40},
    {5, 3, "x", 50}, {6, DK_L_NULL, "m", 60}, {7, DK_L_NULL, "k", 70},
};

TEST_F(StdDbAccessTest, WalksStopAtTheEndOfTheFilterRange)
{
    Put(kRows);
    struct Case {
        char index;
        int32_t grp, id;
        bool forward;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        // The next key belongs to the next group.
        {'2', 1, DK_L_NULL, true, {2, 1}},
        {'2', 2, DK_L_NULL, false, {3, 4}},
        // The previous key belongs to the records without a group.
        {'2', 1, DK_L_NULL, false, {1, 2}},
        // Behind the last key of the index lie the keys of another table.
        {'2', 3, DK_L_NULL, true, {5}},
        // An empty group ends the filter key: every record, also those whose key holds an empty
        // field in front of the name.
        {'2', DK_L_NULL, DK_L_NULL, true, {7, 6, 2, 1, 4, 3, 5}},
        {'2', DK_L_NULL, DK_L_NULL, false, {5, 3, 4, 1, 2, 6, 7}},
        {'1', DK_L_NULL, DK_L_NULL, true, {1, 2, 3, 4, 5, 6, 7}},
        {'1', DK_L_NULL, 4, true, {4}},
        {'2', 9, DK_L_NULL, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " grp " << c.grp << " id " << c.id << (c.forward ? " >" : " <"));
        auto [ids, code] = Walk(c.index, c.grp, c.id, c.forward);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(code, DKE_NoRecordFound);
    }
}

TEST_F(StdDbAccessTest, AStepTestsItsKeyAgainstTheLastRecordAsItIsNow)
{
    // The range of a step comes from the table's last record at that step: a walk whose last
    // record changes between steps, or a step of another table, tests against the new one.
    Put(kRows);
    const auto lastRecordIsGroup = [](TTbProbe* t, int32_t grp) {
        TProbeRecord last{};
        std::memcpy(&last, t->GetDbRecord(), sizeof last);
        last.Id = DK_L_NULL;
        last.Grp = grp;
        std::memset(&last.Name, 0, sizeof last.Name);
        std::memcpy(t->DbLastRecordBuffer(), &last, sizeof last);
    };
    TTbProbe* other = new TTbProbe(db_);
    struct Step {
        TTbProbe* table;
        int32_t lastGrp;      // the group the last record names before the step
        int32_t id;           // the record met, or -1: the step leaves the range (5904)
    };
    // Group 1 is ids 2, 1 in key order, group 2 ids 4, 3, group 3 id 5.
    const Step steps[] = {
        {probe_, 1, 1}, {probe_, 1, -1}, {probe_, 2, 4}, {probe_, 1, -1}, {probe_, 2, 3},
        {probe_, DK_L_NULL, 5}, {probe_, 3, -1},
    };
    probe_->SetFilterIndex('2');
    probe_->SetFields(DK_L_NULL, 1, "", 0);
    lastRecordIsGroup(probe_, 1);
    ASSERT_TRUE(db_->GetFirstRec(probe_));
    ASSERT_EQ(probe_->Id(), 2);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "last group " << s.lastGrp << " expects " << s.id);
        lastRecordIsGroup(s.table, s.lastGrp);
        const bool ok = db_->GetNextRec(s.table);
        EXPECT_EQ(ok, s.id >= 0);
        if (s.id >= 0) {
            EXPECT_EQ(s.table->Id(), s.id);
        } else {
            // The walk stands where it stood: the next step starts from the same record.
            EXPECT_EQ(db_->GetError(), DKE_NoRecordFound);
        }
    }
    // Another table of the same class with the same last record bytes but another filter
    // index: its own range (every key of index '1'), not the one the probe's steps used.
    ASSERT_GT(Find(3, other), 0);
    std::memcpy(other->DbLastRecordBuffer(), probe_->DbLastRecordBuffer(), sizeof(TProbeRecord));
    EXPECT_TRUE(db_->GetNextRec(other));
    EXPECT_EQ(other->Id(), 4);
    other->ReleaseObject();
}

TEST_F(StdDbAccessTest, KeyWalksHandOutTheKeysOfTheFilterAndTheUniqueIndex)
{
    Put(kRows);
    probe_->SetFilterIndex('2');
    probe_->SetUniqueIndex('1');
    probe_->SetFields(DK_L_NULL, 2, "", 0);
    std::memcpy(probe_->DbLastRecordBuffer(), probe_->GetDbRecord(), sizeof(TProbeRecord));
    std::vector<int32_t> ids;
    bool ok = db_->GetFirstKey(probe_);
    while (ok) {
        const std::string unique = probe_->UniqueResultKey().str();
        ids.push_back(KeyToInt(string255::FromBytes(unique), kwtest::kProbeIdWidth, 1));
        EXPECT_EQ(probe_->FilterResultKey().str().substr(0, kwtest::kProbeIdWidth),
                  IntToKey(kwtest::kProbeIdWidth, 2).bytes());
        EXPECT_EQ(probe_->Id(), DK_L_NULL) << "keys only: the record is not read";
        // The table puts the found key into its record before it steps, as key walks do.
        ASSERT_TRUE(probe_->SetKeyFields('2', probe_->FilterResultKey()));
        ASSERT_TRUE(probe_->SetKeyFields('0', {}));
        ok = db_->GetNextKey(probe_);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 3}));
    EXPECT_EQ(db_->GetError(), DKE_NoRecordFound);
}

TEST_F(StdDbAccessTest, AnUpdateOfTheSameLengthStaysInPlaceAndLeavesThePositionInTheRecord)
{
    Put(kRows);
    const int32_t position = Find(3);
    ASSERT_GT(position, 0);
    probe_->SetFields(3, 2, "c", 333);
    ASSERT_TRUE(db_->UpDateRec(probe_)) << db_->GetError();
    TProbeRecord stored{};
    std::memcpy(&stored, probe_->GetDbRecord(), sizeof stored);
    EXPECT_EQ(stored.Header.CoreHeader.RecLen, position);
    EXPECT_EQ(Find(3), position);
    EXPECT_EQ(probe_->Payload(), 333);
}

// Two database objects of this process on one file share its state: while one holds the database
// lock, its key nodes kept in the node cache, the other finds, walks, changes and deletes the new
// records at once. A Flush inside the lock writes everything out: a copy of the files taken then
// opens without a rebuild and holds a key of each index for every record.
TEST_F(StdDbAccessTest, TwoObjectsOnOneFileSeeTheWritesOfALockedRunAtOnce)
{
    constexpr int32_t kCount = 3000;   // far more key nodes than the node cache keeps
    const auto inode = [](const std::string& file) {
        struct stat st {};
        EXPECT_EQ(0, ::stat(file.c_str(), &st)) << file;
        return st.st_ino;
    };
    TStdDb* other = new TStdDb("PROBE", nullptr, 'A', '3', kEmbKindKeyLength);
    other->SetDbPath(folder_);
    auto* otherProbe = new TTbProbe(other);
    ASSERT_EQ(db_->LockDb(false), 0);
    ASSERT_TRUE(other->DbOpen(otherProbe)) << other->GetError();
    EXPECT_EQ(other->GetLocked(), 1);
    for (int32_t id = 1; id <= kCount; ++id) {
        probe_->SetFields(id, id % 50, "n" + std::to_string(id), id);
        ASSERT_TRUE(db_->InsertRec(probe_)) << id << ": " << db_->GetError();
    }
    for (const int32_t id : {1, kCount / 2, kCount}) {
        otherProbe->SetFilterIndex('1');
        otherProbe->SetFields(id, DK_L_NULL, "", 0);
        ASSERT_TRUE(other->GetFirstRec(otherProbe)) << id << ": " << other->GetError();
        EXPECT_EQ(otherProbe->Payload(), id);
        EXPECT_EQ(otherProbe->Name(), "n" + std::to_string(id));
    }
    otherProbe->SetFilterIndex('2');
    otherProbe->SetFields(DK_L_NULL, DK_L_NULL, "", 0);
    std::memcpy(otherProbe->DbLastRecordBuffer(), otherProbe->GetDbRecord(), sizeof(TProbeRecord));
    int32_t walked = 0;
    for (bool ok = other->GetFirstRec(otherProbe); ok; ok = other->GetNextRec(otherProbe)) ++walked;
    EXPECT_EQ(walked, kCount);

    // Changed and deleted through the other object, seen through the first.
    ASSERT_GT(Find(7, otherProbe), 0);
    otherProbe->SetFields(7, 7, "n7", 7007);
    ASSERT_TRUE(other->UpDateRec(otherProbe)) << other->GetError();
    ASSERT_GT(Find(8, otherProbe), 0);
    ASSERT_TRUE(other->DeleteRec(otherProbe)) << other->GetError();
    ASSERT_GT(Find(7), 0);
    EXPECT_EQ(probe_->Payload(), 7007);
    EXPECT_EQ(Find(8), -1);

    db_->Flush();
    const std::string copy = install_.Root().path().string() + "/copy/";
    std::filesystem::create_directories(copy);
    for (const char* suffix : {".QA0", ".QA1"}) std::filesystem::copy_file(folder_ + "PROBE" + suffix, copy + "PROBE" + suffix);
    EXPECT_EQ(db_->GetLocked(), 1);
    ASSERT_EQ(db_->UnLockDb(), 0);
    EXPECT_EQ(KeyCount('1'), kCount - 1);
    EXPECT_EQ(KeyCount('2'), kCount - 1);
    otherProbe->ReleaseObject();
    other->ReleaseObject();
    db_->DbClose(true);

    const ino_t copied = inode(copy + "PROBE.QA0");
    TStdDb* flushed = new TStdDb("PROBE", nullptr, 'A', '3', kEmbKindKeyLength);
    flushed->SetDbPath(copy);
    auto* flushedProbe = new TTbProbe(flushed);
    ASSERT_TRUE(flushed->DbOpen(flushedProbe)) << flushed->GetError();
    EXPECT_EQ(inode(copy + "PROBE.QA0"), copied) << "the flushed copy was rebuilt";
    for (const char index : {'1', '2'}) {
        DbTachKey prefix{};
        prefix[0] = static_cast<std::uint8_t>(kwtest::kProbeLetter);
        prefix[1] = static_cast<std::uint8_t>(index);
        int32_t count = 0;
        EXPECT_EQ(iDK_KeyMatchCount(flushed->GetDbHandle(), prefix, 2, count, false), 0);
        EXPECT_EQ(count, kCount - 1) << "index " << index;
    }
    flushedProbe->ReleaseObject();
    flushed->ReleaseObject();
}

TEST_F(StdDbAccessTest, AGrowingRecordMovesWithItsKeys)
{
    probe_->VariableLength = true;
    Put(kRows);
    const int32_t position = Find(3);
    probe_->SetTbVarRecLen(kwtest::kProbeRecLen + 40);
    probe_->SetFields(3, 2, "c", 303);
    ASSERT_TRUE(db_->UpDateRec(probe_)) << db_->GetError();
    const int32_t moved = probe_->GetLastRecPos();
    EXPECT_NE(moved, position);
    TProbeRecord stored{};
    std::memcpy(&stored, probe_->GetDbRecord(), sizeof stored);
    EXPECT_EQ(stored.Header.CoreHeader.RecLen, moved);
    EXPECT_EQ(Find(3), moved);
    EXPECT_EQ(probe_->GetTbPhysRecLen(), kwtest::kProbeRecLen + 40);
    EXPECT_EQ(probe_->Payload(), 303);
    auto [ids, code] = Walk('2', 2, DK_L_NULL, true);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 3})) << "index '2' names the new position";
    EXPECT_EQ(KeyCount('1'), 7);
    EXPECT_EQ(KeyCount('2'), 7);
    int32_t length = 0;
    DK_RecordRead(db_->GetDbHandle(), nullptr, position, false, length);
    EXPECT_LT(length, 0) << "the old place is free";
}

TEST_F(StdDbAccessTest, AnUpdateChangesOnlyTheKeysThatChanged)
{
    Put(kRows);
    struct Case {
        const char* name;
        int32_t payload;
        std::vector<std::string> calls;
    };
    for (const Case& c : {Case{"c", 31, {}}, Case{"z", 32, {"-2", "+2"}}}) {
        ASSERT_GT(Find(3), 0);
        ScopedKernelSpy spy;
        probe_->SetFields(3, 2, c.name, c.payload);
        ASSERT_TRUE(db_->UpDateRec(probe_)) << db_->GetError();
        EXPECT_EQ(spy.spy.keyCalls, c.calls) << c.name;
    }
    auto [ids, code] = Walk('2', 2, DK_L_NULL, true);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 3}));
}

TEST_F(StdDbAccessTest, AWriteHoldsAPendingLockOnItsRecordUnlessTheTableIsLocked)
{
    Put(kRows);
    struct Case {
        std::deque<int32_t> answer;
        bool tableLocked;
        int32_t result;
        int unlocks;
    };
    const Case cases[] = {
        {{}, false, 0, 1},
        // The key file's nodes changed meanwhile: flushed, and the write goes on under the lock.
        {{DKE_CacheFlushRepeat}, false, 0, 1},
        {{DKE_RecordLocked}, false, DKE_RecordLockedByOther, 0},
        {{DKE_SharingConflict}, false, DKE_SharingConflict, 0},
        {{}, true, 0, 0},
    };
    int32_t stored = 30;
    int32_t written = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << (c.tableLocked ? " table locked" : ""));
        ASSERT_GT(Find(3), 0);
        ScopedKernelSpy spy;
        spy.spy.writeLockAnswers = c.answer;
        probe_->SetTbLocked(c.tableLocked);
        probe_->SetFields(3, 2, "c", ++written);
        EXPECT_EQ(db_->UpDateRec(probe_), c.result == 0);
        EXPECT_EQ(db_->GetError(), c.result);
        if (c.result == 0) stored = written;
        const std::string lockKey = "P" + IntToKey(kwtest::kProbeIdWidth, 3).bytes();
        EXPECT_EQ(spy.spy.writeLockAreas, c.tableLocked ? std::vector<std::string>{} : std::vector{lockKey});
        EXPECT_EQ(spy.spy.writeUnlocks, c.unlocks);
        if (c.unlocks > 0) {
            EXPECT_GE(spy.spy.flushes, 1) << "flushed before the release";
        }
        probe_->SetTbLocked(false);
        ASSERT_GT(Find(3), 0);
        EXPECT_EQ(probe_->Payload(), stored);
    }
}

TEST_F(StdDbAccessTest, KeyMatchTellsWhetherAKeyStartsWithTheFilterKey)
{
    Put(kRows);
    probe_->SetFilterIndex('2');
    probe_->SetFields(DK_L_NULL, 2, "", 0);
    EXPECT_TRUE(db_->KeyMatch(probe_));
    probe_->SetFields(DK_L_NULL, 4, "", 0);
    EXPECT_FALSE(db_->KeyMatch(probe_));
    EXPECT_EQ(db_->GetError(), DKE_KeyMissing);
    probe_->SetFilterIndex('9');
    try {
        db_->KeyMatch(probe_);
        ADD_FAILURE() << "an index the database lacks is raised";
    } catch (const EDbKernelException& e) {
        EXPECT_EQ(e.ErrorCode(), DKE_UnknownIndexChar);
        EXPECT_EQ(e.DbOperation(), doKeyMatch);
    }
}

TEST_F(StdDbAccessTest, KeySetsOfARecordImageFindTheirTableByTheRecordLetter)
{
    Put(kRows);
    const int32_t position = Find(6);
    std::vector<std::uint8_t> image(probe_->GetDbRecord(), probe_->GetDbRecord() + kwtest::kProbeRecLen);
    const int32_t handle = db_->GetDbHandle();
    std::uint8_t* const own = probe_->GetDbRecord();
    EXPECT_EQ(db_->iIO_KeysDelete(handle, image.data(), position), 0);
    EXPECT_EQ(KeyCount('1'), 6);
    EXPECT_EQ(KeyCount('2'), 6);
    EXPECT_EQ(probe_->GetDbRecord(), own) << "the table gets its own buffer back";
    EXPECT_EQ(db_->iIO_KeysInsert(handle, image.data(), position), 0);
    EXPECT_EQ(KeyCount('1'), 7);
    EXPECT_EQ(Find(6), position);
    // A letter without a registered table touches nothing.
    image[4] = 'Z';
    EXPECT_EQ(db_->iIO_KeysInsert(handle, image.data(), position), DKE_RecordOfOtherTable);
    EXPECT_EQ(db_->iIO_KeysDelete(handle, image.data(), position), DKE_RecordOfOtherTable);
    EXPECT_EQ(KeyCount('1'), 7);
    EXPECT_EQ(db_->iIO_KeysInsert(handle, static_cast<TStdTB*>(nullptr), position), -1);
}

TEST_F(StdDbAccessTest, DeletingARecordWithoutItsFirstKeySendsNothingAndRecordsNoUndo)
{
    Put(kRows);
    kwtest::UiRecorder ui;
    TUndoRedo* undo = GetUndoRedo();
    undo->SetActive(true);
    undo->StartTransaction(1, 0, "delete", okList);
    probe_->SetFields(99, 1, "b", 0);
    EXPECT_FALSE(db_->DeleteRec(probe_));
    EXPECT_EQ(db_->GetError(), DKE_RecordToChangeNotFound);
    undo->EndTransaction();
    EXPECT_TRUE(ui.SentMessages().empty());
    EXPECT_TRUE(undo->UndoStack().Empty());
    EXPECT_EQ(KeyCount('1'), 7);
}

TEST_F(StdDbAccessTest, ADeleteIsAnnouncedFirstAndRecordedForUndoWithTheStoredImage)
{
    Put(kRows);
    kwtest::UiRecorder ui;
    TNotifyDataChangeRecord notice;
    int32_t keysWhenSent = -1;
    ui.OnSentMessage([&](uint32_t, intptr_t, intptr_t lParam) {
        notice = *reinterpret_cast<const TNotifyDataChangeRecord*>(lParam);
        keysWhenSent = KeyCount('1');
    });
    TUndoRedo* undo = GetUndoRedo();
    undo->SetActive(true);
    undo->StartTransaction(1, 0, "delete", okList);

    const int32_t position = Find(4);
    const std::vector<std::uint8_t> image(probe_->GetDbRecord(), probe_->GetDbRecord() + probe_->GetTbPhysRecLen());
    probe_->SetFields(4, 0, "changed in memory", 0);  // the stored image is what undo keeps
    ASSERT_TRUE(db_->DeleteRec(probe_)) << db_->GetError();
    undo->EndTransaction();

    const std::vector<kwtest::UiCall> sent = ui.SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 3060u);
    EXPECT_EQ(sent[0].wParam, 207);
    EXPECT_EQ(keysWhenSent, 7) << "announced before anything is deleted";
    EXPECT_EQ(notice.Typ, TNotifyDataChangeTyp::ctDeleteRec);
    EXPECT_EQ(notice.DataPath, folder_);
    EXPECT_EQ(notice.DBKz, 'A');
    EXPECT_EQ(notice.TBKz, 'P');
    EXPECT_EQ(notice.Index, '1');
    EXPECT_EQ(notice.Key, IntToKey(kwtest::kProbeIdWidth, 4).bytes());

    const auto items = UndoItems();
    ASSERT_EQ(items.size(), 1u);
    const auto* item = dynamic_cast<const TDBUndoRedoItem*>(items[0].get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Kind, urkDelete);
    EXPECT_EQ(item->DBFile, folder_ + "PROBE");
    EXPECT_EQ(item->DBType, 'A');
    EXPECT_EQ(item->TBType, 'P');
    EXPECT_EQ(item->StaticLen, kwtest::kProbeRecLen);
    EXPECT_EQ(item->BeforeData, image);

    EXPECT_EQ(Find(4), -1);
    EXPECT_EQ(KeyCount('1'), 6);
    EXPECT_EQ(KeyCount('2'), 6);
    int32_t length = 0;
    DK_RecordRead(db_->GetDbHandle(), nullptr, position, false, length);
    EXPECT_LT(length, 0);
}

TEST_F(StdDbAccessTest, AFailingKeyRemovalPutsTheRemovedKeysBack)
{
    auto* probe3 = new TTbProbe3(db_, kwtest::kProbeRecLen, kwtest::kProbeRecLen, 'Q');
    Put(kRows, probe3);
    const int32_t position = Find(5, probe3);
    ASSERT_GT(position, 0);
    {
        ScopedKernelSpy spy;
        spy.spy.failDeleteAt = '3';
        EXPECT_FALSE(db_->DeleteRec(probe3));
        EXPECT_EQ(db_->GetError(), DKE_KeyRemovalRolledBack);
        EXPECT_EQ(spy.spy.keyCalls, (std::vector<std::string>{"-1", "-2", "-3", "+2", "+1"}));
    }
    for (char index : {'1', '2', '3'}) EXPECT_EQ(KeyCount(index, 'Q'), 7) << index;
    EXPECT_EQ(Find(5, probe3), position);
    probe3->ReleaseObject();
}

TEST_F(StdDbAccessTest, ACacheServedReadGivesTheTableItsOwnCopyAndWritesClearTheCache)
{
    SystemInfo()->FSyskonSystem()->UseRecordReadCache = true;
    Put(kRows);
    const int32_t position = Find(3);
    ASSERT_GT(position, 0);
    ComPtr<IDBFileCacheItem> cache = db_->DbDataObject()->GetRecordCache();
    ComPtr<IRecordCacheItem> cached = cache->FindAndCreateRecordCacheItem('P', position);
    ASSERT_EQ(cached->BufferSize(), kwtest::kProbeRecLen) << "the direct read filled the entry";
    // A marked image in the cache shows where the next read comes from.
    TProbeRecord marked{};
    std::memcpy(&marked, cached->Buffer(), sizeof marked);
    marked.Payload = 777;
    cached->CopyToBuffer(&marked, sizeof marked);

    probe_->SetFields(0, 0, "", 0);
    ASSERT_TRUE(db_->GetRecAbsolute(probe_)) << db_->GetError();
    EXPECT_EQ(probe_->Payload(), 777);
    EXPECT_NE(static_cast<void*>(probe_->GetDbRecord()), cached->Buffer());

    // The table writes into its own buffer; the write then clears the cache.
    probe_->SetFields(3, 2, "c", 5);
    ASSERT_TRUE(db_->UpDateRec(probe_)) << db_->GetError();
    EXPECT_EQ(cache->FindAndCreateRecordCacheItem('P', position)->BufferSize(), 0);
    ASSERT_EQ(Find(3), position);
    EXPECT_EQ(probe_->Payload(), 5);
    EXPECT_TRUE(db_->DeleteRec(probe_)) << db_->GetError();
    EXPECT_EQ(cache->FindAndCreateRecordCacheItem('P', position)->BufferSize(), 0);
    EXPECT_EQ(Find(3), -1);
}

TEST_F(StdDbAccessTest, TheRecordLockAsksAgainOnlyWhileTheLockFileWasChanged)
{
    Put(kRows);
    ASSERT_GT(Find(2), 0);
    struct Case {
        std::deque<int32_t> answers;
        int32_t result;
        int locks;
    };
    const Case cases[] = {
        {{DKE_OpenedForWriteElsewhere}, DKE_OpenedForWriteElsewhere, 1},
        {{DKE_RecordLocked}, DKE_RecordLocked, 1},
        {{DKE_CacheFlushRepeat2, DKE_CacheFlushRepeat2, 0}, 0, 3},
        {std::deque<int32_t>(kStdDbReloadRounds + 1, DKE_CacheFlushRepeat2), DKE_CacheFlushRepeat2, kStdDbReloadRounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ScopedKernelSpy spy;
        spy.spy.lockAnswers = c.answers;
        EXPECT_EQ(db_->LockRecordCore(probe_, true), c.result);
        EXPECT_EQ(spy.spy.locks, c.locks);
        const int lockFile = db_->GetDbHandle() + 40;
        EXPECT_EQ(spy.spy.reloads, std::vector<int>(c.locks - (c.result == DKE_CacheFlushRepeat2 ? 0 : 1), lockFile));
    }
}

TEST_F(StdDbAccessTest, AKeyTooLongForTheDatabaseIsRefusedBeforeAnythingIsWritten)
{
    // Index '2' of the probe needs 33 bytes; this database's keys hold 20.
    TStdDb* narrow = new TStdDb("NARROW", nullptr, 'A', '3', 20);
    narrow->SetDbPath(folder_);
    auto* table = new TTbProbe(narrow);
    ASSERT_TRUE(narrow->TableExist(table));
    // A stored record with its first key, written below the database object.
    table->SetFields(1, 1, "a", 1);
    StoreU32(table->GetDbRecord(), kwtest::kProbeRecLen);
    Dbt_Key at{};
    ASSERT_EQ(iDK_RecordInsert(narrow->GetDbHandle(), table->GetDbRecord(), kwtest::kProbeRecLen,
                               kwtest::kProbeRecLen, true, at), 0);
    Dbt_Key key{};
    std::memset(key.achKey, kFillerByte, 20);
    key.achKey[0] = 'P';
    key.achKey[1] = '1';
    const std::string id = IntToKey(kwtest::kProbeIdWidth, 1).bytes();
    std::memcpy(key.achKey + 2, id.data(), id.size());
    ASSERT_EQ(iDK_KeyInsert(narrow->GetDbHandle(), key.achKey, at.lRecPos), 0);
    narrow->Flush();
    const std::string data = kwtest::ReadFileBytes(folder_ + "NARROW.QA0");
    const std::string keys = kwtest::ReadFileBytes(folder_ + "NARROW.QA1");

    struct Case {
        const char* what;
        bool (TStdDb::*write)(TStdTB*);
    };
    for (const Case& c : {Case{"insert", &TStdDb::InsertRec}, Case{"update", &TStdDb::UpDateRec},
                          Case{"delete", &TStdDb::DeleteRec}}) {
        table->SetFields(1, 1, "a", 2);
        EXPECT_FALSE((narrow->*c.write)(table)) << c.what;
        EXPECT_EQ(narrow->GetError(), DKE_InvalidRecordLength) << c.what;
        narrow->Flush();
        EXPECT_EQ(kwtest::ReadFileBytes(folder_ + "NARROW.QA0"), data) << c.what;
        EXPECT_EQ(kwtest::ReadFileBytes(folder_ + "NARROW.QA1"), keys) << c.what;
    }
    table->ReleaseObject();
    narrow->ReleaseObject();
}

// Inside a LockDb bracket the write lock keeps other writers out, but what a process leaves on
// disk when it dies inside the bracket must not change: every write's keys are in the key file
// before the next call returns, and reads inside the bracket see them.
TEST_F(StdDbAccessTest, WritesInsideALockedBracketReachTheKeyFileBeforeTheUnlock)
{
    Put(kRows);
    ASSERT_EQ(db_->LockDb(false), 0);
    for (const int32_t id : {101, 102, 103}) {
        Put({{id, 9, "z", id}});
        EXPECT_GE(Find(id), 0) << id;
    }
    // The bracket's key nodes stay in the node cache until a flush; a Flush inside the bracket
    // writes them all out.
    db_->Flush();
    for (const int32_t id : {101, 102, 103}) {
        char key[32];
        std::snprintf(key, sizeof key, "%c1%0*d", kwtest::kProbeLetter, int(kwtest::kProbeIdWidth), int(id));
        EXPECT_NE(kwtest::ReadFileBytes(KeyFile()).find(key), std::string::npos) << id;
    }
    EXPECT_EQ(db_->UnLockDb(), 0);
    EXPECT_EQ(KeyCount('1'), 10);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// Another process's change as a reader sees it: the files' change generation in the lock file
// moved on by a writer that came and went while the read ran without the gate.
std::uint64_t* g_generation = nullptr;
int g_unguardedReads = 0;
int g_reloads = 0;

TEST_F(StdDbAccessTest, AReadThatMetAnotherProcessesChangeReadsAgainFromTheSameStart)
{
    Put(kRows);
    ASSERT_GE(Find(1), 0);   // the generation is seen from here on
    int32_t fd = -1;
    ASSERT_EQ(0u, FileOpen(folder_ + "PROBE.QA2", FileAccess::ReadWrite, FileShare::ReadWrite,
                           FileDisposition::OpenExisting, fd));
    void* page = nullptr;
    ASSERT_EQ(0u, FileMapShared(fd, DK_GENERATION_OFFSET, DK_GENERATION_BYTES, page));
    g_generation = static_cast<std::uint64_t*>(page);
    g_unguardedReads = g_reloads = 0;
    const TTestPointHook previous = SetTestPointHook([](const char* name) {
        if (std::string(name) != "StdDbRead.Unguarded") return;
        ++g_unguardedReads;
        std::atomic_ref<std::uint64_t>(*g_generation).fetch_add(2);
    });
    static const TStdDbKernel kCountingReloads{nullptr, nullptr, nullptr,
                                               [](uint16_t file, int32_t flag) {
                                                   ++g_reloads;
                                                   return NodeCacheFileReload(file, flag);
                                               },
                                               nullptr, nullptr};
    SetStdDbKernel(&kCountingReloads);

    // Every step runs first without the gate, meets the change, and runs again from the record
    // it started at: the walk neither skips nor repeats a record.
    auto [ids, code] = Walk('1', DK_L_NULL, DK_L_NULL, true);
    SetStdDbKernel(nullptr);
    SetTestPointHook(previous);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(code, DKE_NoRecordFound);
    // One read without the gate per positioning, each read again after a reload.
    EXPECT_EQ(g_unguardedReads, 8);
    EXPECT_GE(g_reloads, g_unguardedReads);

    // Once nothing moves, reads run without the gate and stand.
    g_unguardedReads = g_reloads = 0;
    auto [again, code2] = Walk('1', DK_L_NULL, DK_L_NULL, true);
    EXPECT_EQ(again, ids);
    EXPECT_EQ(g_reloads, 0);
    FileUnmapShared(page, DK_GENERATION_BYTES);
    FileClose(fd);
}

}  // namespace
}  // namespace kw
