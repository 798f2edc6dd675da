/*
 * Exercises the record I/O routines (key building, read, insert, update, delete, batch delete)
 * against a real database file in a temporary folder. The fixture creates the database and a probe
 * table, then swaps the shared kernel call table for one that logs calls and forwards them, unless
 * a test scripts an answer. A test usually inserts through the shared probe, reads the record into
 * further probes, runs one routine, and then compares return codes, logged calls and stored keys.
 * The spy is reached through a global pointer, so it must be set before its call table is
 * installed and cleared only after that table is removed.
 */
#include "io_Q32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DefaultKindRegistrations.h"
#include "KWdebug.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "UiRecorder.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "c_undo.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKindTable.h"
#include "std_db.h"

namespace kw {
namespace {

using kwtest::TTbProbe;

// Opens up StoreDbPath so that the fixture can point a database object at its temporary folder.
class TIoDb : public TStdDb {
public:
    using TStdDb::TStdDb;
    void SetFolder(const std::string& folder) { StoreDbPath(folder); }
};

// A probe with a third index on Payload.
class TTbProbe3 : public TTbProbe {
public:
    using TTbProbe::TTbProbe;
    // Index characters run from '1' up to this one. The key tests rely on '9' and '0' falling
    // outside that range.
    char GetMaxIndex() override { return '3'; }
    string255 KeyString(char aIndex) override
    {
        // Only index '3' is answered here. Indexes '1' and '2' keep the base probe's texts, so a
        // payload change affects a single key.
        if (aIndex == '3') return string255::From(IntToKey(kwtest::kProbeIdWidth, Payload()));
        return TTbProbe::KeyString(aIndex);
    }
};

// The shared state's kernel seam, passing every call on to the kernel while counting the
// record I/O's calls; scripted failures for key removals and the write lock.
struct KernelSpy {
    // A copy of the kernel table taken before the spy is installed; every call without a scripted
    // answer ends up here.
    TStdDbKernel real{};
    std::vector<std::string> keyOps;  // "D2", "I1": removal / insertion at an index
    // Holds the index character whose removal is to fail. Zero matches no index digit and so
    // switches the failure off; failInsertAt works the same way.
    char failDeleteAt = 0;
    int32_t failDeleteCode = DKE_KeyMissing;
    char failInsertAt = 0;
    int32_t lockAnswer = -1;  // -1: the kernel answers
    int32_t tryLockAnswer = -1;
    int tryLocks = 0;
    std::vector<std::string> lockAreas;
    int unlocks = 0, flushes = 0;
};
// The spy lambdas dereference this without a null check, so it has to point at a live KernelSpy
// for as long as kSpyCalls is installed.
KernelSpy* g_spy = nullptr;

// The entries are matched to the kernel table by position. KeyInsert and KeyDelete have the same
// parameters, so swapping those two would still compile and only show up as wrong results. The
// lambdas capture nothing, which is why they find their state through g_spy.
const TStdDbKernel kSpyCalls{
    [](int32_t h, uint16_t id, const char* area, IWaitingForLock* w) {
        g_spy->lockAreas.push_back(area);
        // Any answer from 0 upwards replaces the kernel's, so a scripted 0 would report a granted
        // lock that the kernel never took.
        return g_spy->lockAnswer >= 0 ? g_spy->lockAnswer : g_spy->real.DbLock(h, id, area, w);
    },
    [](int32_t h, uint16_t id) {
        ++g_spy->unlocks;
        return g_spy->real.DbUnlock(h, id);
    },
    [](int32_t h) {
        ++g_spy->flushes;
        return g_spy->real.DbFlush(h);
    },
    [](uint16_t file, int32_t flag) { return g_spy->real.FileReload(file, flag); },
    [](int32_t h, const DbTachKey& key, int32_t pos) {
        // Byte 1 of a key is its index character, byte 0 the table letter. The attempt is logged
        // before the scripted failure is considered, so refused operations appear in keyOps too.
        g_spy->keyOps.push_back(std::string("I") + char(key[1]));
        if (g_spy->failInsertAt == char(key[1])) return int32_t(DKE_DuplicateKey);
        return g_spy->real.KeyInsert(h, key, pos);
    },
    [](int32_t h, const DbTachKey& key, int32_t pos) {
        g_spy->keyOps.push_back(std::string("D") + char(key[1]));
        if (g_spy->failDeleteAt == char(key[1])) return g_spy->failDeleteCode;
        return g_spy->real.KeyDelete(h, key, pos);
    },
    [](int32_t h, uint16_t id, bool ex, IWaitingForLock* w, const char* name) {
        return g_spy->real.RecordLock(h, id, ex, w, name);
    },
    [](int32_t h, uint16_t id, const char* area) {
        ++g_spy->tryLocks;
        // As with lockAnswer, -1 lets the kernel decide, and then a granted attempt is a real lock
        // that has to be released.
        return g_spy->tryLockAnswer >= 0 ? g_spy->tryLockAnswer : g_spy->real.DbTryLock(h, id, area);
    },
};

// The probe's key text of a number.
std::string NumKey(int32_t value) { return std::string(IntToKey(kwtest::kProbeIdWidth, value).bytes()); }

// Takes an explicit length, so filler and zero bytes are part of the comparison instead of ending
// the string.
std::string Bytes(const uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Owns the database file, the spy and every probe and database object the helpers create. The
// tests change spy_ and table_ directly; both start afresh with each test because gtest builds a
// new fixture for it.
class IoQ32Test : public ::testing::Test {
protected:
    IoQ32Test()
    {
        StdDBProviderInitialization();
        std::filesystem::create_directories(folder_);
        db_ = MakeDb(kEmbKindKeyLength);
        // Creating the file and entering the lock happen before the spy is installed, so neither
        // shows up in its counters.
        EXPECT_EQ(iDT_DbCreate('A', handle_, Base().c_str()), 0);
        EXPECT_EQ(iDK_LockEnter(handle_, 1, lockId_, false), 0);
        table_ = new TTbProbe3(db_);
        // The real table must be fetched before SetStdDbKernel. Afterwards the spy could be handed
        // its own table and would forward to itself without end.
        spy_.real = StdDbKernel();
        g_spy = &spy_;
        SetStdDbKernel(&kSpyCalls);
        // The user id ends up in written records as eight hex digits: 0x2a is read back as
        // "0000002A" in the insert test.
        SystemInfo()->SetIdTivonCurrentUser(0x2a);
    }
    ~IoQ32Test() override
    {
        // Uninstalling comes first, so that the releases and the close below no longer go through
        // the spy, whose pointer is cleared next.
        SetStdDbKernel(nullptr);
        g_spy = nullptr;
        // Probes are released before the databases in dbs_, because each was constructed on one of
        // them.
        for (TStdTB* t : tables_) t->ReleaseObject();
        table_->SetBatchBuffer(nullptr);  // the tests' batch buffers are their own
        table_->ReleaseObject();
        // The handle starts at -1, so a database that was never opened is neither unlocked nor
        // closed.
        if (handle_ > 0) {
            iDK_LockLeave(handle_, lockId_);
            iDT_DbClose(handle_);
        }
        for (TStdDb* db : dbs_) db->ReleaseObject();
        StdDBProviderFinalization();
        StdDbFinalization();
    }

    TIoDb* MakeDb(int32_t maxIndexSize)
    {
        // Databases made here differ only in their key length. They share name and folder, so a
        // second one describes the same file with a different limit on key size.
        auto* db = new TIoDb("PROJ", nullptr, 'A', '3', maxIndexSize);
        db->SetFolder(folder_);
        dbs_.push_back(db);
        return db;
    }
    std::string Base() const { return folder_ + "PROJ"; }
    // A further probe on the database (owned by the fixture).
    TTbProbe3* Probe(TStdDb* db = nullptr, char letter = kwtest::kProbeLetter)
    {
        auto* t = new TTbProbe3(db ? db : db_, kwtest::kProbeRecLen, kwtest::kProbeRecLen, letter);
        tables_.push_back(t);
        return t;
    }
    // Inserts a probe record; its position.
    int32_t Insert(int32_t id, int32_t grp, const std::string& name, int32_t payload)
    {
        // Works on the shared table_, which afterwards still holds the fields of the latest
        // insert. Lookups through table_ therefore search for that record until the fields are set
        // again.
        table_->SetFields(id, grp, name, payload);
        Dbt_Key key{};
        EXPECT_EQ(iIO_RecordInsert(handle_, 'P', table_, key), 0);
        return key.lRecPos;
    }
    // The position the key of the index holds for the record (-1 without one).
    int32_t Lookup(TStdTB* t, char index)
    {
        // The key is built from the current fields of t, so the search succeeds only if the stored
        // key matches what those fields produce now.
        Dbt_Key key{};
        iIO_KeyOfIndex(t, 'P', index, key);
        int32_t pos = -1;
        return iDK_KeyFirst(handle_, key.achKey, pos) == 0 ? pos : -1;
    }
    // Reopens the database read-only.
    void ReopenReadOnly()
    {
        // The lock id belongs to the open handle, so it is given up before the close and a new one
        // is obtained for the new handle. Both members are overwritten, and tests must use the new
        // values.
        iDK_LockLeave(handle_, lockId_);
        ASSERT_EQ(iDT_DbClose(handle_), 0);
        ASSERT_EQ(iDT_DbOpen('A', handle_, Base().c_str(), false), 0);
        ASSERT_EQ(iDK_LockEnter(handle_, 1, lockId_, false), 0);
    }
    // Compared before and after a refused write to show that the data file did not grow.
    int64_t DataFileSize() const { return static_cast<int64_t>(std::filesystem::file_size(Base() + ".QA0")); }

    kwtest::TempInstallation install_;
    // Its initialiser uses install_, so install_ has to stay declared above it.
    std::string folder_ = install_.Root().path().string() + "/data/";
    std::vector<TStdDb*> dbs_;
    std::vector<TStdTB*> tables_;
    TIoDb* db_ = nullptr;
    TTbProbe3* table_ = nullptr;
    int32_t handle_ = -1;
    uint16_t lockId_ = 0;
    KernelSpy spy_;
};

TEST_F(IoQ32Test, KeysOfEveryIndexAndAsSearchPrefix)
{
    table_->SetFields(7, 3, "Abc", 9);
    // The first four record bytes serve as the record position when keys are built; 4711 comes
    // back as lRecPos below.
    StoreU32(table_->GetDbRecord(), 4711);
    Dbt_Key keys[9]{};
    t_aIndexes slots;
    for (int i = 0; i < 9; ++i) slots[i] = {0, &keys[i]};
    // A length of -1 marks a slot as not wanted, while 0 asks for the key. On return the unwanted
    // slot has length 0 and its key starts with the filler byte 4.
    slots[1].iLength = -1;
    EXPECT_EQ(iIO_KeysBuild(table_, &slots), 0);
    const std::string key1 = "P1" + NumKey(7);
    // One byte of table letter, one of index character and 11 of number text make 13. The
    // remaining 89 - 13 = 76 bytes are filler.
    EXPECT_EQ(slots[0].iLength, 13);
    EXPECT_EQ(Bytes(keys[0].achKey, 13), key1);
    EXPECT_EQ(Bytes(keys[0].achKey + 13, 89 - 13), std::string(89 - 13, '\x04')) << "filled to the key length";
    EXPECT_EQ(keys[0].achKey[89], 0) << "nothing beyond the key length";
    EXPECT_EQ(keys[0].lRecPos, 4711);
    EXPECT_EQ(slots[1].iLength, 0) << "not asked for";
    EXPECT_EQ(keys[1].achKey[0], 4);
    EXPECT_EQ(slots[2].iLength, 13);

    struct Case {
        int32_t grp;
        char index;
        int32_t code;
        std::string prefix;  // the key up to its filler bytes
    };
    // In the first case the name is padded with 17 blanks to 20 characters, so the prefix is 2 +
    // 11 + 20 = 33 bytes and 56 filler bytes follow. With an empty group only the two leading
    // bytes remain.
    const Case cases[] = {
        {3, '2', 0, "P2" + NumKey(3) + "Abc" + std::string(17, ' ')},
        {DK_L_NULL, '2', 0, "P2"},  // an empty field ends the prefix: the name behind it is dropped
        {3, '9', DKE_UnknownIndexChar, ""},
        {3, '0', DKE_UnknownIndexChar, ""},
    };
    for (const Case& c : cases) {
        table_->SetFields(7, c.grp, "Abc", 9);
        // A wrong letter is planted at byte 4 so the check below proves that the call writes it,
        // even when the index is refused.
        table_->GetDbRecord()[4] = 'X';
        Dbt_Key key{};
        // The pattern makes an untouched key recognisable: on a refused index the first byte must
        // still be 0x55.
        std::memset(key.achKey, 0x55, sizeof key.achKey);
        EXPECT_EQ(iIO_KeyOfIndex(table_, 'P', c.index, key), c.code) << c.index;
        EXPECT_EQ(table_->GetDbRecord()[4], 'P') << "the letter is written in every case";
        if (c.code) {
            EXPECT_EQ(key.achKey[0], 0x55) << "nothing handed out";
            continue;
        }
        EXPECT_EQ(Bytes(key.achKey, c.prefix.size()), c.prefix);
        EXPECT_EQ(Bytes(key.achKey + c.prefix.size(), 89 - c.prefix.size()), std::string(89 - c.prefix.size(), '\x04'));
    }

    std::string lockKey;
    table_->SetFields(7, 3, "Abc", 9);
    // The lock key is the index '1' key without its index character, here "P" and the 11 byte
    // number, and carries no filler.
    EXPECT_EQ(iIO_LockKey('P', table_, lockKey), 0);
    EXPECT_EQ(lockKey, "P" + NumKey(7));
}

TEST_F(IoQ32Test, InsertedRecordReadsBackWithItsPositionAndKeys)
{
    const int32_t pos = Insert(7, 3, "Abc", 99);
    EXPECT_GE(pos, DK_FIRST_RECORD);
    // After an insert the first four bytes hold the record length, whereas after a read they hold
    // the position, as checked further down. Code that reuses an inserted image must store the
    // position itself.
    EXPECT_EQ(LoadI32(table_->GetDbRecord()), kwtest::kProbeRecLen) << "the stored length";
    EXPECT_STREQ(reinterpret_cast<const char*>(table_->GetDbRecord() + 25), "0000002A");
    for (char index : {'1', '2', '3'}) EXPECT_EQ(Lookup(table_, index), pos) << index;

    TTbProbe3* other = Probe();
    EXPECT_EQ(iIO_RecordRead(handle_, 'P', other, pos), 0);
    EXPECT_EQ(LoadI32(other->GetDbRecord()), pos);
    EXPECT_EQ(other->GetLastRecPos(), pos);
    EXPECT_EQ(other->GetTbPhysRecLen(), kwtest::kProbeRecLen);
    EXPECT_EQ(other->Id(), 7);
    EXPECT_EQ(other->Name(), "Abc");
    EXPECT_EQ(other->Payload(), 99);
}

// Covers both styles of failure: IO_RecordRead throws an exception with code and operation, while
// iIO_RecordReadNew returns the code and shows a message when ShowExceptions is on.
TEST_F(IoQ32Test, ReadFailuresCarryTheirCodeAndPlace)
{
    const int32_t pos = Insert(7, 3, "Abc", 99);
    // A probe with a different table letter, used to read a position that holds a 'P' record.
    TTbProbe3* q = Probe(nullptr, 'Q');
    try {
        IO_RecordRead(handle_, 'Q', q, pos);
        ADD_FAILURE() << "a record of another table";
    } catch (const EDbKernelException& e) {
        EXPECT_EQ(e.ErrorCode(), DKE_RecordOfOtherTable);
        EXPECT_EQ(e.DbOperation(), doRead);
    }
    try {
        IO_RecordRead(handle_, 'P', table_, pos + 1000);
        ADD_FAILURE() << "no record there";
    } catch (const EDbKernelException& e) {
        EXPECT_EQ(e.ErrorCode(), DKE_FileTooShortForLength);
        EXPECT_NE(e.Message().find("in DB: " + folder_ + "PROJ - TB: P\r\nExpected record size: 80, read record "
                                   "size: -1"),
                  std::string::npos)
            << e.Message();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(e.Message().rfind("Error: 4353 (", 0), 0u) << e.Message();
    }

    kwtest::UiRecorder ui;
    // The flag is global, so it is switched on just for this call and off again before the
    // assertions.
    ShowExceptions = true;
    EXPECT_EQ(iIO_RecordReadNew(handle_, 'Q', q, pos), DKE_RecordOfOtherTable);
    ShowExceptions = false;
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0].rfind("iIO_RecordReadNew(553) --> ", 0), 0u) << ui.Texts()[0];
}

// The narrow probe uses the same open handle but a database object with key length 12. An index
// '1' key needs 13 bytes, so the insert and the update must both be refused before any data or key
// is written.
TEST_F(IoQ32Test, KeyTooLongForTheKeyFileRefusesTheWrite)
{
    const int32_t pos = Insert(1, 3, "Abc", 9);
    const int64_t size = DataFileSize();
    spy_.keyOps.clear();
    TTbProbe3* narrow = Probe(MakeDb(12));  // key texts of at most 10 bytes; index '1' needs 11
    narrow->SetFields(2, 3, "Abc", 9);
    Dbt_Key key{};
    EXPECT_EQ(iIO_RecordInsert(handle_, 'P', narrow, key), DKE_InvalidRecordLength);
    EXPECT_EQ(DataFileSize(), size) << "nothing written";
    EXPECT_TRUE(spy_.keyOps.empty());

    TTbProbe3* stored = Probe(MakeDb(12));
    ASSERT_EQ(iIO_RecordRead(handle_, 'P', stored, pos), 0);
    // The new image equals the stored one, so the refusal comes from the key length and not from
    // changed content.
    narrow->SetTbRecord(stored->GetDbRecord());
    Dbt_Key at{};
    at.lRecPos = pos;
    EXPECT_EQ(iIO_RecordUpdate(handle_, 'P', stored, at, narrow), DKE_InvalidRecordLength);
    EXPECT_EQ(DataFileSize(), size);
    EXPECT_TRUE(spy_.keyOps.empty());
}

// An update compares old and new keys per index and replaces only those that differ, removal
// first. The cases build on one another: each starts from the record the previous one left, so the
// third changes only the group and the fourth only the payload.
TEST_F(IoQ32Test, UpdateInPlaceTouchesOnlyChangedKeys)
{
    const int32_t pos = Insert(7, 3, "Abc", 99);
    struct Case {
        const char* name;
        int32_t grp;
        int32_t payload;
        std::vector<std::string> keyOps;
    };
    const Case cases[] = {
        {"Abc", 3, 99, {}},
        {"Abd", 3, 99, {"D2", "I2"}},
        {"Abd", DK_L_NULL, 99, {"D2", "I2"}},  // the key remains (its text starts with filler)
        {"Abd", DK_L_NULL, 5, {"D3", "I3"}},
    };
    for (const Case& c : cases) {
        TTbProbe3* stored = Probe();
        ASSERT_EQ(iIO_RecordRead(handle_, 'P', stored, pos), 0);
        TTbProbe3* changed = Probe();
        // Starting from the stored image means that only the values passed to SetFields can
        // differ.
        changed->SetTbRecord(stored->GetDbRecord());
        changed->SetFields(7, c.grp, c.name, c.payload);
        // Dropped here because the insert and earlier cases have already logged key operations.
        spy_.keyOps.clear();
        Dbt_Key at{};
        at.lRecPos = pos;
        EXPECT_EQ(iIO_RecordUpdate(handle_, 'P', stored, at, changed), 0) << c.name;
        EXPECT_EQ(spy_.keyOps, c.keyOps) << c.name << " " << c.payload;
        EXPECT_EQ(changed->GetLastRecPos(), pos);
        for (char index : {'1', '2', '3'}) EXPECT_EQ(Lookup(changed, index), pos) << index;
        TTbProbe3* back = Probe();
        ASSERT_EQ(iIO_RecordRead(handle_, 'P', back, pos), 0);
        EXPECT_EQ(back->Name(), c.name);
        EXPECT_EQ(back->Payload(), c.payload);
    }
}

TEST_F(IoQ32Test, ForceUpdateSwitchesDetectionOffForOneWriteOnly)
{
    const int32_t pos = Insert(7, 3, "Abc", 99);
    // Both starting states are needed: a write that simply switched detection on at the end would
    // pass the first round and fail the second.
    for (bool wasOn : {true, false}) {
        if (wasOn)
            DK_EnableConcurrencyDetection();
        else
            DK_DisableConcurrencyDetection();
        TTbProbe3* stored = Probe();
        ASSERT_EQ(iIO_RecordRead(handle_, 'P', stored, pos), 0);
        TTbProbe3* changed = Probe();
        changed->SetTbRecord(stored->GetDbRecord());
        changed->SetForceUpdate(true);
        Dbt_Key at{};
        at.lRecPos = pos;
        EXPECT_EQ(iIO_RecordUpdate(handle_, 'P', stored, at, changed), 0);
        // The call returns the previous state, which is what is checked; as a side effect it
        // leaves detection on.
        EXPECT_EQ(DK_EnableConcurrencyDetection(), wasOn) << "the state before the write is back";
    }
}

// Keys are removed in the order 1, 2, 3, and when one removal fails those already removed are put
// back in reverse. A failure at '3' therefore logs D1, D2, D3, I2, I1, while a failure at '1' has
// nothing to restore. If a put-back fails as well, its code is returned, but the remaining keys
// are still restored.
TEST_F(IoQ32Test, FailedKeyRemovalPutsTheRemovedKeysBack)
{
    const int32_t pos = Insert(7, 3, "Abc", 99);
    struct Case {
        char failDelete, failInsert;
        int32_t result;
        std::vector<std::string> keyOps;
        bool key1Back;
    };
    const Case cases[] = {
        {'3', 0, DKE_KeyRemovalRolledBack, {"D1", "D2", "D3", "I2", "I1"}, true},
        {'1', 0, DKE_KeyRemovalRolledBack, {"D1"}, true},
        {'3', '2', DKE_DuplicateKey, {"D1", "D2", "D3", "I2", "I1"}, true},
    };
    for (const Case& c : cases) {
        spy_.keyOps.clear();
        spy_.failDeleteAt = c.failDelete;
        spy_.failInsertAt = c.failInsert;
        // This call passes a TStdTB pointer and the final one an IStdTB pointer, so both ways of
        // handing over the table are exercised.
        EXPECT_EQ(iIO_RecordKeysDelete(handle_, static_cast<TStdTB*>(table_), pos), c.result);
        EXPECT_EQ(spy_.keyOps, c.keyOps);
        spy_.failInsertAt = 0;
        EXPECT_EQ(Lookup(table_, '1'), pos) << "put back";
        EXPECT_EQ(Lookup(table_, '3'), pos) << "never removed";
        if (c.failInsert) {
            EXPECT_EQ(Lookup(table_, '2'), -1) << "its put-back failed";
            Dbt_Key key2{};
            iIO_KeyOfIndex(table_, 'P', '2', key2);
            // Index '2' is repaired by hand, because the final removal needs all three keys
            // present.
            ASSERT_EQ(iDK_KeyInsert(handle_, key2.achKey, pos), 0);
        }
        EXPECT_EQ(Lookup(table_, '2'), pos);
    }
    spy_.failDeleteAt = 0;
    EXPECT_EQ(iIO_RecordKeysDelete(handle_, static_cast<IStdTB*>(table_), pos), 0);
    for (char index : {'1', '2', '3'}) EXPECT_EQ(Lookup(table_, index), -1) << index;
}

TEST_F(IoQ32Test, DeleteRemovesRecordAndKeysAndKeepsKeysOfARecordThatStays)
{
    install_.Clock().Advance(1000);  // records written after the open
    SystemInfo()->SetIdTivonCurrentUser(5);
    const int32_t pos = Insert(7, 3, "Abc", 99);
    TTbProbe3* stored = Probe();
    ASSERT_EQ(iIO_RecordRead(handle_, 'P', stored, pos), 0);
    const std::vector<uint8_t> image(stored->GetDbRecord(), stored->GetDbRecord() + kwtest::kProbeRecLen);

    // Another user changed the record after this image was read: the record stays, with its keys.
    std::vector<uint8_t> stale = image;
    // Moving the last-change stamp back by 1 makes the image older than the stored record, which
    // is how the delete notices the foreign change.
    StoreF64(stale.data() + DK_REC_LAST_CHANGE, LoadF64(stale.data() + DK_REC_LAST_CHANGE) - 1);
    SystemInfo()->SetIdTivonCurrentUser(6);
    DK_EnableConcurrencyDetection();
    // The conflict arrives as an exception even though the routine otherwise returns codes. The
    // lookups after it show that all three keys are in place again.
    EXPECT_THROW(iIO_RecordDelete(handle_, static_cast<TStdTB*>(table_), stale.data()), EDbKernelConcurrencyException);
    for (char index : {'1', '2', '3'}) EXPECT_EQ(Lookup(table_, index), pos) << index;

    // The unmodified image matches the stored stamp, so this delete goes through although the
    // current user is still a different one.
    EXPECT_EQ(iIO_RecordDelete(handle_, static_cast<IStdTB*>(table_), image.data()), 0);
    for (char index : {'1', '2', '3'}) EXPECT_EQ(Lookup(table_, index), -1) << index;
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 0);
}

// The images of the records at the positions, one after another, as a batch buffer.
std::vector<uint8_t> BatchOf(IoQ32Test*, const std::vector<TTbProbe3*>& read)
{
    // Every image is kProbeRecLen bytes long with no gaps, so entry i starts at i * 80. Probes
    // that have been read carry the record position in their first four bytes.
    std::vector<uint8_t> buffer;
    for (TTbProbe3* t : read) buffer.insert(buffer.end(), t->GetDbRecord(), t->GetDbRecord() + kwtest::kProbeRecLen);
    return buffer;
}

// The whole batch runs under one temporary lock, with one flush and one unlock for three records.
// The lock area comes from the table's current record (id 9), not from an entry in the buffer.
TEST_F(IoQ32Test, BatchDeleteDeletesEveryEntryUnderATemporaryLockWithUndoItems)
{
    std::vector<TTbProbe3*> read;
    for (int32_t id : {1, 2, 3}) {
        const int32_t pos = Insert(id, 3, "N" + std::to_string(id), id * 10);
        read.push_back(Probe());
        ASSERT_EQ(iIO_RecordRead(handle_, 'P', read.back(), pos), 0);
    }
    std::vector<uint8_t> buffer = BatchOf(this, read);
    table_->SetBatchBuffer(buffer.data());
    table_->SetBatchBufferCount(3);
    table_->SetFields(9, 3, "current", 0);
    table_->SetTbPhysRecLen(kwtest::kProbeRecLen);

    TUndoRedo* undo = GetUndoRedo();
    undo->SetActive(true);
    // The deletes must run inside an active transaction here, since the undo items are looked up
    // in it afterwards.
    undo->StartTransaction(1, 22, "", okList);
    EXPECT_EQ(iIO_BatchDelete(handle_, 'P', table_, lockId_), 0);
    undo->EndTransaction();

    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 0);
    EXPECT_EQ(spy_.lockAreas, std::vector<std::string>{"P" + NumKey(9)}) << "the current record's key";
    EXPECT_EQ(spy_.flushes, 1);
    EXPECT_EQ(spy_.unlocks, 1);
    ASSERT_EQ(undo->UndoStack().TransactionCount(), 1);
    const auto items = undo->UndoStack().Transactions(0);
    // One item per deleted record, in buffer order, each holding the complete 80 byte image from
    // before the delete.
    ASSERT_EQ(items->FList.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& item = dynamic_cast<const TDBUndoRedoItem&>(*items->FList[i]);
        EXPECT_EQ(item.Kind, urkDelete);
        EXPECT_EQ(item.DBFile, folder_ + "PROJ");
        EXPECT_EQ(item.DBType, 'A');
        EXPECT_EQ(item.TBType, 'P');
        EXPECT_EQ(item.StaticLen, kwtest::kProbeRecLen);
        EXPECT_EQ(item.BeforeData, std::vector<uint8_t>(buffer.begin() + static_cast<std::ptrdiff_t>(i * 80),
                                                        buffer.begin() + static_cast<std::ptrdiff_t>(i * 80 + 80)));
    }
    undo->SetActive(false);
}

// A batch is not undone as a whole: entries deleted before the failure stay deleted and later ones
// are left alone. A refused lock or a read-only handle stops it before the first entry.
TEST_F(IoQ32Test, BatchDeleteStopsAtTheFirstRefusal)
{
    std::vector<TTbProbe3*> read;
    for (int32_t id : {1, 2}) {
        const int32_t pos = Insert(id, 3, "N", id);
        read.push_back(Probe());
        ASSERT_EQ(iIO_RecordRead(handle_, 'P', read.back(), pos), 0);
    }
    // The first entry twice: its second delete finds no keys.
    std::vector<uint8_t> buffer = BatchOf(this, {read[0], read[0], read[1]});
    table_->SetBatchBuffer(buffer.data());
    table_->SetBatchBufferCount(3);

    spy_.lockAnswer = DKE_RecordLocked;
    // The kernel's DKE_RecordLocked is reported as DKE_RecordLockedByOther. Since no lock was
    // obtained, none is released.
    EXPECT_EQ(iIO_BatchDelete(handle_, 'P', table_, lockId_), DKE_RecordLockedByOther);
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 2) << "nothing deleted";
    EXPECT_EQ(spy_.unlocks, 0);

    spy_.lockAnswer = -1;
    EXPECT_EQ(iIO_BatchDelete(handle_, 'P', table_, lockId_), DKE_KeyRemovalRolledBack);
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 1) << "the first entry stays deleted, the third is not reached";
    EXPECT_EQ(spy_.flushes, 1);
    EXPECT_EQ(spy_.unlocks, 1) << "the temporary lock is released";

    table_->SetTbLocked(true);
    // Offset 160 is the third entry (2 * 80), the one the failed batch did not reach.
    table_->SetBatchBuffer(buffer.data() + 160);
    table_->SetBatchBufferCount(1);
    EXPECT_EQ(iIO_BatchDelete(handle_, 'P', table_, lockId_), 0);
    // The two logged areas come from the refused and the failed batch; with the table marked as
    // locked, a third is not requested.
    EXPECT_EQ(spy_.lockAreas.size(), 2u) << "the table's own lock covers it";
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 0);

    Insert(5, 3, "N", 5);
    ReopenReadOnly();
    EXPECT_EQ(iIO_BatchDelete(handle_, 'P', table_, lockId_), DKE_HandleNotWritable);
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 1);
}

// The insert takes a temporary lock on the record's key area, writes record and keys, flushes and
// unlocks. The later calls use StdInsertHook to go through the existing write lock, refused locks,
// a key that does not fit and a read-only handle.
TEST_F(IoQ32Test, StandardInsertRoutineWritesRecordAndKeysUnderATemporaryLock)
{
    table_->SetFields(7, 3, "Abc", 99);
    EXPECT_EQ(iDT_RecordInsert(handle_, lockId_, 'P', table_), 0);
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 1);
    const int32_t pos = Lookup(table_, '1');
    EXPECT_GE(pos, DK_FIRST_RECORD);
    EXPECT_EQ(Lookup(table_, '2'), pos);
    EXPECT_EQ(spy_.lockAreas, std::vector<std::string>{"P" + NumKey(7)});
    EXPECT_EQ(spy_.flushes, 1);
    EXPECT_EQ(spy_.unlocks, 1);

    // Under the database's own write lock no temporary one is taken.
    db_->GetDbData()->SetnDbLockCount(1);
    table_->SetFields(8, 3, "Abc", 99);
    EXPECT_EQ(StdInsertHook(handle_, 'P', table_, lockId_), 0);
    EXPECT_EQ(spy_.lockAreas.size(), 1u);
    db_->GetDbData()->SetnDbLockCount(0);

    struct Case {
        int32_t lockAnswer;
        int32_t result;
    };
    // Only DKE_RecordLocked is translated; a sharing conflict is handed on unchanged.
    const Case refusals[] = {{DKE_RecordLocked, DKE_RecordLockedByOther}, {DKE_SharingConflict, DKE_SharingConflict}};
    for (const Case& c : refusals) {
        spy_.lockAnswer = c.lockAnswer;
        table_->SetFields(20, 3, "Abc", 99);
        EXPECT_EQ(StdInsertHook(handle_, 'P', table_, lockId_), c.result);
        EXPECT_EQ(spy_.unlocks, 1) << "nothing to release";
    }
    spy_.lockAnswer = -1;

    // A key that does not fit: nothing written, the lock released all the same.
    TTbProbe3* narrow = Probe(MakeDb(12));
    narrow->SetFields(30, 3, "Abc", 99);
    EXPECT_EQ(StdInsertHook(handle_, 'P', narrow, lockId_), DKE_InvalidRecordLength);
    // The count rises from 1 to 2, so the lock was taken before the key length was refused, and
    // the failure path gave it back.
    EXPECT_EQ(spy_.unlocks, 2);
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 2);

    ReopenReadOnly();
    EXPECT_EQ(StdInsertHook(handle_, 'P', table_, lockId_), DKE_HandleNotWritable);
    EXPECT_EQ(iDK_RecordCount(handle_, 'P'), 2);
}

// When a read hits a deleted record, a trial write lock tells whether another process is writing.
// If so, the code is returned without a message; otherwise the message is shown. The return code
// is the same in every case.
TEST_F(IoQ32Test, ReadOfADeletedRecordIsSilentOnlyWhileAnotherProcessWrites)
{
    const int32_t pos = Insert(7, 3, "Abc", 99);
    std::vector<uint8_t> image(table_->GetDbRecord(), table_->GetDbRecord() + kwtest::kProbeRecLen);
    // The image comes from an insert, so its first four bytes hold the length; the delete needs
    // the position there.
    StoreU32(image.data(), static_cast<uint32_t>(pos));
    Insert(8, 3, "Abc", 99);  // keeps the deleted block inside the file
    ASSERT_EQ(iIO_RecordDelete(handle_, static_cast<TStdTB*>(table_), image.data()), 0);
    IStdDBData* data = db_->GetDbData();
    data->SetnDbHandle(handle_);
    // The read call receives a handle but no lock id, so the database data is given both before
    // the trial lock is needed.
    data->SetuDbLockID(lockId_);

    kwtest::UiRecorder ui;
    ShowExceptions = true;
    struct Case {
        int32_t tryLockAnswer;  // -1: the kernel's (nobody else writes)
        int32_t ownLockCount;
        bool shown;
        int tryLocks;
    };
    const Case cases[] = {
        {DKE_WriteInProgress, 0, false, 1},
        {DKE_WriteInProgress, 1, true, 0},  // this process holds the lock itself: no attempt at it
        {-1, 0, true, 1},
    };
    for (const Case& c : cases) {
        ui.Clear();
        spy_.tryLocks = 0;
        spy_.unlocks = 0;
        spy_.tryLockAnswer = c.tryLockAnswer;
        data->SetnDbLockCount(c.ownLockCount);
        EXPECT_EQ(iIO_RecordReadNew(handle_, 'P', table_, pos), DKE_RecordMarkedDeleted);
        data->SetnDbLockCount(0);
        EXPECT_EQ(spy_.tryLocks, c.tryLocks);
        // Only the case answered by the kernel obtains a real lock, so only there is one unlock
        // expected.
        EXPECT_EQ(spy_.unlocks, c.tryLockAnswer < 0 ? 1 : 0) << "a granted attempt is given back at once";
        ASSERT_EQ(ui.Texts().size(), c.shown ? 1u : 0u) << c.tryLockAnswer << " " << c.ownLockCount;
        if (c.shown) {
            EXPECT_EQ(ui.Texts()[0].rfind("iIO_RecordReadNew(553) --> ", 0), 0u);
        }
    }
    ShowExceptions = false;
    EXPECT_EQ(iDK_DbUnlock(handle_, lockId_), DKE_NoWriteLock) << "no write lock left behind";
}

TEST_F(IoQ32Test, OnlyLiveObjectsAreValid)
{
    TTbProbe3* t = Probe();
    // The pointer is taken while the object is alive. After the release only its value is passed
    // on, and the check has to recognise it as no longer valid.
    const void* tablePtr = static_cast<const TStdTB*>(t);
    EXPECT_TRUE(IsValidObject(tablePtr));
    EXPECT_TRUE(IsValidObjectOf(tablePtr, TValidObjectKind::Table));
    EXPECT_FALSE(IsValidObjectOf(tablePtr, TValidObjectKind::Database));
    EXPECT_TRUE(IsValidObject(static_cast<const TStdDb*>(db_)));
    // Taken off the fixture's list first, as the destructor would otherwise release the probe a
    // second time.
    std::erase(tables_, t);
    t->ReleaseObject();
    EXPECT_FALSE(IsValidObject(tablePtr)) << "freed";
    EXPECT_FALSE(IsValidObject(nullptr));
    const std::vector<uint8_t> junk(64, 0xAB);
    EXPECT_FALSE(IsValidObject(junk.data())) << "arbitrary data";
}

}  // namespace
}  // namespace kw
