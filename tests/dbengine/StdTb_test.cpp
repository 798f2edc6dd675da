/*
 * Exercises a table object end to end on a small probe table: record images and keys, walks and
 * counts, batches with their timing, inserts, updates, deletes and undo items, and finally the
 * links between tables, connectors and databases. Callers' records are built and decoded by a
 * scratch table, while the calls under test go to probe_, so the two do not share a record buffer.
 * The walk fixture adds five rows whose payload is ten times their id, which lets a walk check a
 * record from its key alone. Error reports and profile records are gathered in namespace-level
 * storage, because the callback and the self-test objects lie outside the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "GlobalDatabases.h"
#include "ProbeDbTest.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "TestScopes.h"
#include "UndoStackItems.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "c_Tests.h"
#include "c_undo.h"
#include "kernel/DbKernel.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::kProbeIdWidth;
using kwtest::kProbeRecLen;
using kwtest::TTbProbe;

using Image = std::vector<std::uint8_t>;

string255 Key(std::int32_t id) { return string255::From(IntToKey(kProbeIdWidth, id)); }
// Inverse of Key; it fits keys of index '1', which hold just the id, and not the group and name
// keys of index '2'.
std::int32_t IdOf(const string255& key) { return KeyToInt(key, kProbeIdWidth, 1); }
string255 Bytes(const std::string& s) { return string255::FromBytes(s); }

// Index '2' orders by group, then name; a record without a name sorts first in its group.
const std::vector<ProbeRow> kRows = {
    {1, 1, "b", 10}, {2, 1, "a", 20}, {3, 2, "c", 30}, {4, 2, "", 40}, {5, 3, "x", 50},
};

// Lives outside the fixture because the callback captures nothing. The fixture's constructor
// empties it, so a test sees only its own reports.
std::vector<std::string>& ReportedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

class StdTbTest : public ProbeDbTest {
protected:
    StdTbTest()
    {
        // Records of the caller are made and read through a table of its own; they carry the
        // writer's user as records read back do.
        SystemInfo()->SetIdTivonCurrentUser(0x2A);
        scratch_ = new TTbProbe(db_);
        ReportedErrors().clear();
        // The callback is shared by the process; the destructor puts this one back before the
        // scratch table goes.
        previousReport_ = ReportErrorCallback;
        ReportErrorCallback = [](std::exception& e) { ReportedErrors().push_back(e.what()); };
    }
    ~StdTbTest() override
    {
        ReportErrorCallback = previousReport_;
        scratch_->ReleaseObject();
    }

    // Returns a copy of the scratch table's buffer, so a later Rec, PayloadOf or IdOfRecord leaves
    // earlier images as they are.
    Image Rec(std::int32_t id, std::int32_t grp, const std::string& name, std::int32_t payload)
    {
        scratch_->SetFields(id, grp, name, payload);
        return Image(scratch_->GetDbRecord(), scratch_->GetDbRecord() + kProbeRecLen);
    }
    // A caller's record filled with a byte that no operation writes.
    static Image Sentinel() { return Image(kProbeRecLen, 0xA5); }
    // Loads the image into the scratch table and so replaces what Rec left there. IdOfRecord does
    // the same.
    std::int32_t PayloadOf(const Image& rec)
    {
        scratch_->SetTbRecord(rec.data());
        return scratch_->Payload();
    }
    std::int32_t IdOfRecord(const Image& rec)
    {
        scratch_->SetTbRecord(rec.data());
        return scratch_->Id();
    }

    TTbProbe* scratch_ = nullptr;
    TReportErrorCallback previousReport_ = nullptr;
};

// --- records and keys --------------------------------------------------------------------------

TEST_F(StdTbTest, InitRecWritesTheHeaderWithTheCurrentUserAndGetRecOfTheInitKeyNeverAsksTheDatabase)
{
    Image rec = Sentinel();
    probe_->InitRec(rec.data());
    // The record type 'P' stands at byte 4, and the current user 0x2A is stored as the eight hex
    // digits 0000002A. Starting from the sentinel proves that the zero bytes are really written.
    const Image golden = {0, 0, 0, 0, 'P', 48, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          '0', '0', '0', '0', '0', '0', '2', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Image(rec.begin(), rec.begin() + 48), golden);

    Image init = Sentinel();
    // A key that begins with the character 4 asks for an initial record instead of a stored one.
    // The call further down passes more characters after it and gets the same treatment.
    EXPECT_EQ(probe_->GetRec(init.data(), '1', Bytes("\x04")), 0);
    EXPECT_EQ(Image(init.begin(), init.begin() + 48), golden);
    EXPECT_FALSE(db_->GetDbOffen()) << "the init key needs no database";

    // With a kept init record, that one is handed out.
    probe_->SetInternInit(true);
    ASSERT_NE(probe_->DbInitRecord(), nullptr);
    // Byte 60 lies behind the 48 header bytes compared above, so the mark can only come from the
    // kept record.
    probe_->DbInitRecord()[60] = 0x77;
    Image kept = Sentinel();
    EXPECT_EQ(probe_->GetRec(kept.data(), '1', Bytes("\x04xyz")), 0);
    EXPECT_EQ(kept[60], 0x77);
}

TEST_F(StdTbTest, GetRecFindsByKeyAndAnswersNotFoundAlsoForAKeyTheTableRefuses)
{
    Put(kRows);
    Image rec = Sentinel();
    EXPECT_EQ(probe_->GetRec(rec.data(), '1', Key(3)), 0);
    EXPECT_EQ(PayloadOf(rec), 30);

    for (const char index : {'1', '9'}) {  // a key nobody holds; an index the table refuses
        Image missing = Sentinel();
        EXPECT_EQ(probe_->GetRec(missing.data(), index, Key(99)), 1) << index;
        // A fresh record comes back: the header and the probe's initial field values.
        EXPECT_EQ(missing[4], 'P') << index;
        EXPECT_EQ(IdOfRecord(missing), DK_L_NULL) << index;
    }
}

TEST_F(StdTbTest, AFilterKeyFromTheRecordIsWrittenBackCutToTheCallersVariable)
{
    Put(kRows);
    Image rec = Rec(0, 2, "c", 0);
    string255 filter{};
    // The flag is combined with the index character: the filter is then built from the record's
    // group and name, and the passed variable only receives it. Group 2 with name "c" leads to
    // record 3.
    EXPECT_EQ(IdOf(probe_->GetFirstKey(rec.data(), '1', '2' | kStdTbFromRecord, filter, false)), 3);
    // An index '2' key is the group's id key followed by the name, padded with blanks to 20
    // characters.
    EXPECT_EQ(filter.bytes(), Key(2).str() + "c" + std::string(19, ' '));
    ShortString<5> shortFilter = ShortString<5>::FromBytes("zz");
    // The search uses the whole filter although the variable holds five characters. Had it used
    // the cut "00000", record 2 would have come first, since the keys of every group here begin
    // that way.
    EXPECT_EQ(IdOf(probe_->GetFirstKey(rec.data(), '1', '2' | kStdTbFromRecord, shortFilter, false)), 3);
    EXPECT_EQ(shortFilter.bytes(), "00000");

    // Null fields give fill characters, which match every key of the index.
    Image nulls = Rec(0, DK_L_NULL, "", 0);
    string255 nullFilter{};
    // 31 fill characters are 11 for the group and 20 for the name. Nothing is narrowed, so the
    // first key of index '2' wins: group 1, name "a", record 2.
    EXPECT_EQ(IdOf(probe_->GetFirstKey(nulls.data(), '1', '2' | kStdTbFromRecord, nullFilter, false)), 2);
    EXPECT_EQ(nullFilter.bytes(), std::string(31, DK_FILL_CHAR));
}

// --- walks -------------------------------------------------------------------------------------

struct WalkCase {
    char filterIndex;
    // Leading part of a key of filterIndex. Empty takes in the whole index; a group key takes in
    // that group.
    std::string filter;
    std::vector<std::int32_t> ids;  // in key order
};

class StdTbWalkTest : public StdTbTest {
protected:
    StdTbWalkTest() { Put(kRows); }

    const std::vector<WalkCase> cases_ = {
        {'2', Key(1).str(), {2, 1}},
        {'2', Key(2).str(), {4, 3}},  // the record without a name first
        {'1', "", {1, 2, 3, 4, 5}},
        {'2', Key(9).str(), {}},
    };
};

TEST_F(StdTbWalkTest, FirstNextAndLastPreviousWalkTheFilterRangeWithAndWithoutTheRecords)
{
    for (const WalkCase& c : cases_) {
        for (const bool bDaten : {true, false}) {
            SCOPED_TRACE(std::string(1, c.filterIndex) + " " + c.filter + (bDaten ? " with records" : ""));
            const string255 filterKey = Bytes(c.filter);
            std::vector<std::int32_t> forward, backward;
            Image rec = Sentinel();
            // GetFirstKey may write its filter argument back, so it gets a copy. The following
            // calls use filterKey, because a walk continues only under the filter that started it.
            string255 f = filterKey;
            for (string255 k = probe_->GetFirstKey(rec.data(), '1', c.filterIndex, f, bDaten); !k.empty();
                 k = probe_->GetNextKey(rec.data(), '1', c.filterIndex, filterKey, bDaten)) {
                forward.push_back(IdOf(k));
                if (bDaten) {
                    // Each step must refresh the record, not just the first one. Key 3, for
                    // example, has to come with payload 30.
                    EXPECT_EQ(PayloadOf(rec), IdOf(k) * 10);
                } else {
                    // The walk without records leaves every byte of the caller's image alone, at
                    // each step.
                    EXPECT_EQ(rec, Sentinel());
                }
            }
            for (string255 k = probe_->GetLastKey(rec.data(), '1', c.filterIndex, filterKey, bDaten); !k.empty();
                 k = probe_->GetPreviousKey(rec.data(), '1', c.filterIndex, filterKey, bDaten))
                backward.push_back(IdOf(k));
            EXPECT_EQ(forward, c.ids);
            // Walking back must give the same ids in reverse: group 1 is 2, 1 forward and 1, 2
            // backward.
            EXPECT_EQ(backward, std::vector<std::int32_t>(c.ids.rbegin(), c.ids.rend()));
            // Nothing found with the record asked for: a fresh record; without: untouched.
            if (c.ids.empty()) {
                EXPECT_EQ(rec[4], bDaten ? 'P' : 0xA5);
            }
        }
    }
}

TEST_F(StdTbWalkTest, ExFormsAndResumedScansVisitTheSameKeysAndLeaveTheCallersRecordAlone)
{
    for (const WalkCase& c : cases_) {
        SCOPED_TRACE(std::string(1, c.filterIndex) + " " + c.filter);
        const string255 filterKey = Bytes(c.filter);
        Image rec = Sentinel();
        std::vector<std::int32_t> forward, backward, moved, prior;
        string255 f = filterKey;
        // The Ex forms take no flag for the record. The sentinel comparison after both loops shows
        // that they return keys only.
        for (string255 k = probe_->GetFirstKeyEx(rec.data(), '1', c.filterIndex, f); !k.empty();
             k = probe_->GetNextKeyEx(rec.data(), '1', c.filterIndex, filterKey))
            forward.push_back(IdOf(k));
        for (string255 k = probe_->GetLastKeyEx(rec.data(), '1', c.filterIndex, filterKey); !k.empty();
             k = probe_->GetPreviousKeyEx(rec.data(), '1', c.filterIndex, filterKey))
            backward.push_back(IdOf(k));
        EXPECT_EQ(rec, Sentinel());

        const AnsiString mask = AnsiString::FromBytes(c.filter);
        for (const bool bForward : {true, false}) {
            // The whole state of the scan sits in pos and resume. They start at zero and empty,
            // and must be handed unchanged from one call to the next.
            std::int32_t pos = 0;
            AnsiString resume;
            std::vector<std::int32_t>& out = bForward ? moved : prior;
            for (;;) {
                const string255 k = bForward ? probe_->MoveToNextKey('1', c.filterIndex, mask, pos, resume)
                                             : probe_->MoveToPriorKey('1', c.filterIndex, mask, pos, resume);
                // The size test ends a scan that never runs dry. With two ids expected, a third is
                // still taken in, so the comparison below fails instead of the loop hanging.
                if (k.empty() || out.size() > c.ids.size()) break;
                out.push_back(IdOf(k));
                // Another operation in between: the scan resumes from pos and the key alone.
                Image other = Sentinel();
                probe_->GetRec(other.data(), '1', Key(5));
            }
        }
        const std::vector<std::int32_t> reversed(c.ids.rbegin(), c.ids.rend());
        EXPECT_EQ(forward, c.ids);
        EXPECT_EQ(backward, reversed);
        EXPECT_EQ(moved, c.ids);
        EXPECT_EQ(prior, reversed);
    }
}

TEST_F(StdTbWalkTest, AScanGoesOnOnlyWithTheFilterKeyThatStartedIt)
{
    Image rec = Sentinel();
    string255 f = Key(1);
    // Group 1 starts with record 2, as its name "a" sorts before the "b" of record 1.
    ASSERT_EQ(IdOf(probe_->GetFirstKey(rec.data(), '1', '2', f, true)), 2);
    const Image afterFirst = rec;
    EXPECT_TRUE(probe_->GetNextKey(rec.data(), '1', '2', Key(2), true).empty());
    EXPECT_TRUE(probe_->GetNextKeyEx(rec.data(), '1', '2', Key(2)).empty());
    EXPECT_EQ(rec, afterFirst) << "nothing read";
    // The two refused calls did not move the scan, so the original filter still finds record 1
    // after record 2.
    EXPECT_EQ(IdOf(probe_->GetNextKey(rec.data(), '1', '2', Key(1), true)), 1);
}

TEST_F(StdTbWalkTest, CountsPositionsExistenceAndExactKeys)
{
    Image rec = Sentinel();
    EXPECT_EQ(probe_->GetRecCount(rec.data(), '2', Key(2)), 2);
    EXPECT_EQ(probe_->GetRecCount(rec.data(), '1', {}), 5);
    std::vector<std::int32_t> positions;
    ASSERT_TRUE(probe_->GetSequenceNos(rec.data(), '2', Key(1), &positions));
    ASSERT_EQ(positions.size(), 2u);
    AnsiString filterKey;
    // Goes from a position back to a record: the result is its key in index '1', while filterKey
    // receives its full key in index '2', here group 1 and "a".
    EXPECT_EQ(IdOf(probe_->SetSequenceNo('1', '2', positions[0], filterKey)), 2);
    EXPECT_EQ(filterKey.bytes(), Key(1).str() + "a" + std::string(19, ' '));

    EXPECT_TRUE(probe_->FindByRecordKey(rec.data(), '1', Key(4)));
    EXPECT_FALSE(probe_->FindByRecordKey(rec.data(), '1', Key(9)));
    // A key one character short never reaches the database.
    const string255 shortKey = Bytes(Key(4).str().substr(0, kProbeIdWidth - 1));
    // Closed on purpose, so that GetDbOffen afterwards tells whether the lookup opened the
    // database again.
    db_->DbClose(true);
    EXPECT_FALSE(probe_->FindByRecordKey(rec.data(), '1', shortKey));
    EXPECT_FALSE(db_->GetDbOffen());
    // From the record: the caller has put it into the record buffer.
    Image byRecord = Rec(4, 0, "", 0);
    probe_->SetTbRecord(byRecord.data());
    // With the flag set the key argument is ignored and may be empty; id 4 comes from the record
    // buffer.
    EXPECT_TRUE(probe_->FindByRecordKey(byRecord.data(), '1' | kStdTbFromRecord, {}));

    // Without a registry entry for the table there is nothing to ask: it exists.
    EXPECT_TRUE(probe_->ExistsRec('1', AnsiString::FromBytes(Key(99).str())));
}

// --- batches -----------------------------------------------------------------------------------

TEST_F(StdTbWalkTest, AKeyBatchReplacesTheListOnlyWhenTheFetchSucceeds)
{
    Image rec = Sentinel();
    // A marker entry: it is still there after the failed fetch, and gone once a fetch succeeds.
    std::vector<AnsiString> keys = {AnsiString("kept")};
    string255 none = Key(9);
    EXPECT_FALSE(probe_->GetKeyBatch(rec.data(), '2', none, &keys));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].bytes(), "kept");
    // The key batch keeps no record buffer, whether it fails or succeeds, so there is nothing for
    // the caller to free.
    EXPECT_EQ(probe_->GetBatchBuffer(), nullptr);

    string255 two = Key(2);
    ASSERT_TRUE(probe_->GetKeyBatch(rec.data(), '2', two, &keys));
    ASSERT_EQ(keys.size(), 2u);
    // Record 4 has no name, so its name part is 20 fill characters and not blanks. This is what
    // sorts it before the "c" of record 3.
    EXPECT_EQ(keys[0].bytes(), Key(2).str() + std::string(20, DK_FILL_CHAR));
    EXPECT_EQ(keys[1].bytes(), Key(2).str() + "c" + std::string(19, ' '));
    EXPECT_EQ(probe_->GetBatchBuffer(), nullptr);

    std::vector<std::uint8_t*> records;
    string255 one = Key(1);
    ASSERT_TRUE(probe_->GetBatch(rec.data(), '1', '2', one, &records));
    ASSERT_EQ(records.size(), 2u);
    // The entries point into the table's batch buffer, the first one at its start. They must not
    // be used after FreeBatchBuffer.
    EXPECT_EQ(records[0], probe_->GetBatchBuffer());
    EXPECT_EQ(IdOfRecord(Image(records[1], records[1] + kProbeRecLen)), 1);
    probe_->FreeBatchBuffer();
}

// A self-test that fetches one batch, with as many profile records as asked for.
std::size_t g_profileRecords = 0;
std::vector<TTimeRecord> g_profiled;

class BatchProfileTest : public TKWAppTest {
public:
    // The context travels as void* and is cast straight back, so it has to be registered as a
    // TTbProbe pointer.
    explicit BatchProfileTest(void* AContext) : TKWAppTest(AContext), probe_(static_cast<TTbProbe*>(AContext))
    {
        StopWatchInit(g_profileRecords);
    }
    int Run() override
    {
        Image rec(kProbeRecLen);
        string255 filter = Key(1);
        std::vector<std::uint8_t*> records;
        probe_->GetBatch(rec.data(), '1', '2', filter, &records);
        probe_->FreeBatchBuffer();
        // Copied out while the self-test is still running, since the test looks at the numbers
        // after the registry has finished.
        g_profiled = TRs;
        return static_cast<int>(records.size());
    }

private:
    TTbProbe* probe_;
};

TEST_F(StdTbWalkTest, ABatchIsTimedOnTheProfileRecordsOfTheRunningSelfTest)
{
    TKWAppTests::CreateGlobal();
    TKWAppTests* tests = TKWAppTests::Global();
    ASSERT_NE(tests, nullptr);
    tests->SetEnabled(true);
    tests->RegisterTest("batch", KWAppTestClass<BatchProfileTest>("batch"), nullptr, probe_);
    struct Case {
        std::size_t records;
        std::vector<std::uint32_t> pairs;  // start-stop pairs per record
    };
    // With two records both phases are timed; with one, only the first; with none the batch still
    // runs and nothing is timed.
    for (const Case& c : {Case{2, {1, 1}}, Case{1, {1}}, Case{0, {}}}) {
        g_profileRecords = c.records;
        tests->Start();
        std::vector<std::uint32_t> pairs;
        for (const TTimeRecord& r : g_profiled) pairs.push_back(r.Si);
        EXPECT_EQ(pairs, c.pairs) << c.records;
    }
    EXPECT_EQ(tests->Current(), nullptr);
    TKWAppTests::FreeGlobal();
}

// A high-resolution counter that moves one count each time it is read: every timed phase
// adds a duration above zero, without waiting on real time.
class CountingClock : public ManualClock {
public:
    // Successive readings are 1, 2, 3 and so on, so even a start followed directly by its stop
    // lasts one count.
    std::int64_t PerformanceCounter() override { return ++counter_; }

private:
    std::int64_t counter_ = 0;
};

// A self-test that fetches the same batch twice: the first pass reads the records from the
// data file into the record cache, the second takes them from the cache.
std::vector<TTimeRecord> g_engineProfiled;

class EngineProfileTest : public TKWAppTest {
public:
    explicit EngineProfileTest(void* AContext) : TKWAppTest(AContext), probe_(static_cast<TTbProbe*>(AContext))
    {
        // One more than the highest phase index used here. The expected lists have the same length
        // and are compared entry by entry.
        StopWatchInit(kStdDbProfileBatchExStep + 1);
    }
    int Run() override
    {
        for (int pass = 0; pass < 2; ++pass) {
            Image rec(kProbeRecLen);
            string255 filter = Key(1);
            std::vector<std::uint8_t*> records;
            // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning
            // int does not allow.
            EXPECT_TRUE(probe_->GetBatch(rec.data(), '1', '2', filter, &records));
            EXPECT_EQ(records.size(), 2u);
            probe_->FreeBatchBuffer();
        }
        g_engineProfiled = TRs;
        return 0;
    }

private:
    TTbProbe* probe_;
};

TEST_F(StdTbWalkTest, TheEnginesReadPhasesAreTimedOnlyWhileASelfTestRuns)
{
    CountingClock clock;
    kwtest::ScopedClock useClock(clock);
    // The counter's frequency, the record cache and the process-wide registry as the test
    // wants them, and as they were afterwards.
    struct Settings {
        // The member initializers read the settings when restore is created, so it must stand
        // before the assignments below.
        std::int64_t frequency = PerformanceFrequency;
        bool cacheOn = SystemInfo()->FSyskonSystem()->UseRecordReadCache;
        // Runs also when an ASSERT leaves the test early. It is declared after the clock scope, so
        // the settings return while the counting clock is still in use.
        ~Settings()
        {
            TKWAppTests::FreeGlobal();
            SystemInfo()->FSyskonSystem()->UseRecordReadCache = cacheOn;
            PerformanceFrequency = frequency;
        }
    } restore;
    PerformanceFrequency = kPerformanceFrequency;
    SystemInfo()->FSyskonSystem()->UseRecordReadCache = true;
    TKWAppTests::CreateGlobal();
    TKWAppTests* tests = TKWAppTests::Global();
    ASSERT_NE(tests, nullptr);
    tests->SetEnabled(true);
    tests->RegisterTest("engine", KWAppTestClass<EngineProfileTest>("engine"), nullptr, probe_);

    // Per record: start-stop pairs after two batches of the two records of group 1.
    std::vector<std::uint32_t> timed(kStdDbProfileBatchExStep + 1);
    // Phases that run once per batch count 2 for the two passes; phases that run once per record
    // count 4, two records in each pass.
    timed[kStdTbProfileBatchFetch] = 2;
    timed[kStdTbProfileBatchList] = 2;
    timed[kStdDbProfileReadCache] = 4;   // every read asks the cache
    timed[kStdDbProfileReadDirect] = 2;  // only the first batch misses it
    timed[kStdDbProfileBatchExPass] = 2;
    timed[kStdDbProfileBatchExRead] = 4;
    timed[kStdDbProfileBatchExCopy] = 4;
    timed[kStdDbProfileBatchExStep] = 2;  // the buffer is full after the second record
    // Same length as the timed list: the records exist in these cases too, but no pair is counted
    // on them.
    const std::vector<std::uint32_t> untimed(timed.size(), 0);

    struct Case {
        const char* what;
        std::function<void()> run;
        // Refers to one of the two lists above, which outlive the cases.
        const std::vector<std::uint32_t>& pairs;
    };
    // A second registry with the same self-test. It separates running under some registry from
    // running under the global one.
    TKWAppTests ownRegistry;
    ownRegistry.SetEnabled(true);
    ownRegistry.RegisterTest("engine", KWAppTestClass<EngineProfileTest>("engine"), nullptr, probe_);
    // The timed case has to come first. Its first pass must miss the cache twice, and after any
    // earlier run the records would already be cached.
    const Case cases[] = {
        {"run by the process-wide registry", [&] { tests->Start(); }, timed},
        {"run while no test runs", [&] { EngineProfileTest(probe_).Run(); }, untimed},
        {"run by a registry that is not the process-wide one", [&] { ownRegistry.Start(); }, untimed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied so that a case whose self-test never ran fails on the size instead of passing
        // with the previous numbers.
        g_engineProfiled.clear();
        c.run();
        ASSERT_EQ(g_engineProfiled.size(), c.pairs.size());
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            EXPECT_EQ(g_engineProfiled[i].Si, c.pairs[i]) << i;
            // A phase has a duration exactly when it has a pair. The counting clock makes that
            // certain for short phases too.
            EXPECT_EQ(g_engineProfiled[i].ST > 0, c.pairs[i] > 0) << i;
        }
    }
}

// --- writes ------------------------------------------------------------------------------------

struct NewIdCase {
    const char* what;
    std::vector<std::int32_t> stored;
    // Empty means that no key is given and the next id is taken.
    std::string givenKey;
    std::int32_t expectedId;
};

TEST_F(StdTbTest, AnInsertTakesTheNextIdOrTheNumericKeyItIsGiven)
{
    // The next id is one above the highest stored: 7 and 41 lead to 42. A stored null id does not
    // count, so numbering starts at 1.
    const std::vector<NewIdCase> cases = {
        {"empty table", {}, "", 1},
        {"after 41", {7, 41}, "", 42},
        {"after a null id", {DK_L_NULL}, "", 1},
        {"numeric key on an empty table", {}, Key(41).str(), 41},
    };
    for (const NewIdCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::int32_t id : c.stored) Put({{id, 1, "s", 1}});
        // The record goes in with id 0; UpDateRec writes the chosen id back into it.
        Image rec = Rec(0, 5, "new", 77);
        const string255 key = probe_->UpDateRec(rec.data(), '1', Bytes(c.givenKey));
        EXPECT_EQ(key.bytes(), Key(c.expectedId).bytes());
        EXPECT_EQ(probe_->LastError(), 0);
        EXPECT_EQ(IdOfRecord(rec), c.expectedId) << "the caller's record carries the new id";
        Image stored = Sentinel();
        ASSERT_EQ(probe_->GetRec(stored.data(), '1', key), 0);
        EXPECT_EQ(PayloadOf(stored), 77);
        // Clear the table for the next case.
        Image walk = Sentinel();
        string255 all{};
        // Starts from the first key again after each delete instead of stepping on, because the
        // key just found no longer exists.
        for (string255 k = probe_->GetFirstKey(walk.data(), '1', '1', all, false); !k.empty();
             k = probe_->GetFirstKey(walk.data(), '1', '1', all, false))
            ASSERT_TRUE(probe_->DeleteRec('1', k));
    }
    EXPECT_TRUE(ReportedErrors().empty());
}


TEST_F(StdTbTest, AnIdPastTheLastOneInsertsNothingAndReportsTheInsert)
{
    Put({{2147483646, 1, "last", 1}});
    Image rec = Rec(0, 1, "new", 2);
    // 2147483646 is one below the largest 32-bit value. The id after it is refused, the returned
    // key is empty, and the table keeps its single record.
    EXPECT_TRUE(probe_->UpDateRec(rec.data(), '1', {}).empty());
    ASSERT_EQ(ReportedErrors().size(), 1u);
    EXPECT_EQ(ReportedErrors()[0], "The record could not be inserted.\r\nInsert Record \"TTbProbe\" in \"PROBE\"");
    EXPECT_EQ(KeyCount('1'), 1);
}

TEST_F(StdTbTest, UpdatesWriteOnlyChangesAndPushUndoItemsWhileTheManagerIsActive)
{
    Put(kRows);
    Image rec = Sentinel();
    ASSERT_EQ(probe_->GetRec(rec.data(), '1', Key(3)), 0);

    // Without an active manager nothing is recorded.
    rec = Rec(3, 2, "c", 31);
    EXPECT_EQ(probe_->UpDateRec(rec.data(), '1', Key(3)).bytes(), Key(3).bytes());
    // Asking with PeekUndoRedo creates no manager, so null also proves that the update did not
    // make one.
    EXPECT_EQ(PeekUndoRedo(), nullptr);

    TUndoRedo* undo = GetUndoRedo();
    undo->SetActive(true);
    undo->StartTransaction(1, 0, "table writes", okList);
    // Equal after the header: nothing written, no item, the key back.
    Image same = Rec(3, 2, "c", 31);
    // These bytes lie in the 48-byte header. The comparison with the stored record skips the
    // header, so a differing time alone is no change.
    std::memset(same.data() + 9, 0x11, 8);  // another modification time
    EXPECT_EQ(probe_->UpDateRec(same.data(), '1', Key(3)).bytes(), Key(3).bytes());

    Image changed = Rec(3, 2, "c", 32);
    // No key is passed; it is built from id 3 in the record and comes back as the result.
    EXPECT_EQ(probe_->UpDateRec(changed.data(), '1' | kStdTbFromRecord, {}).bytes(), Key(3).bytes());
    Image inserted = Rec(0, 4, "d", 90);
    // The highest stored id is 5, so the insert takes 6.
    const string255 newKey = probe_->UpDateRec(inserted.data(), '1', {});
    EXPECT_EQ(newKey.bytes(), Key(6).bytes());
    undo->EndTransaction();

    const auto items = UndoItems();
    // Three writes were asked for, but the one with equal content leaves no item: one update and
    // one insert remain, in the order they were made.
    ASSERT_EQ(items.size(), 2u);
    const auto* update = dynamic_cast<const TDBUndoRedoItem*>(items[0].get());
    const auto* insert = dynamic_cast<const TDBUndoRedoItem*>(items[1].get());
    ASSERT_TRUE(update && insert);
    EXPECT_EQ(update->Kind, urkUpdate);
    // 31 is the payload written before the manager was active, so that earlier update did reach
    // the database although it left no item.
    EXPECT_EQ(PayloadOf(update->BeforeData), 31);
    EXPECT_EQ(PayloadOf(update->AfterData), 32);
    EXPECT_EQ(update->DBFile, folder_ + "PROBE");
    EXPECT_EQ(update->DBType, 'A');
    EXPECT_EQ(update->TBType, 'P');
    EXPECT_EQ(update->StaticLen, kProbeRecLen);
    EXPECT_EQ(insert->Kind, urkInsert);
    EXPECT_TRUE(insert->BeforeData.empty());
    ASSERT_EQ(insert->AfterData.size(), static_cast<std::size_t>(kProbeRecLen));
    EXPECT_EQ(IdOfRecord(insert->AfterData), 6);
    // The after-image is the record buffer after the insert: its position up front.
    Image stored = Sentinel();
    ASSERT_EQ(probe_->GetRec(stored.data(), '1', newKey), 0);
    EXPECT_EQ(Image(insert->AfterData.begin(), insert->AfterData.begin() + 4),
              Image(stored.begin(), stored.begin() + 4));
    EXPECT_EQ(PayloadOf(stored), 90);
}

TEST_F(StdTbTest, DeletesAndRecordLocksOfKeysThatAreNoKeys)
{
    Put(kRows);
    EXPECT_FALSE(probe_->DeleteRec('1', Key(99)));
    EXPECT_NE(probe_->LastError(), 0) << "the database's code";
    // A key that only begins a stored key, or none at all, names no record: nothing goes.
    const std::string three(Key(3).bytes());
    // The keys are empty, one character short, and of full length with all after the first three
    // characters replaced by the character 4. The refusal thus cannot rest on length alone.
    for (const std::string& partial : {std::string(), three.substr(0, three.size() - 1),
                                       three.substr(0, 3) + std::string(three.size() - 3, '\x04')}) {
        EXPECT_FALSE(probe_->DeleteRec('1', Bytes(partial))) << partial;
        EXPECT_NE(probe_->LastError(), 0);
        EXPECT_EQ(KeyCount('1'), 5);
    }
    EXPECT_TRUE(probe_->DeleteRec('1', Key(2)));
    EXPECT_EQ(probe_->LastError(), 0);
    EXPECT_EQ(KeyCount('1'), 4);
    // The delete removes the record's key from the second index as well, so both counts fall from
    // 5 to 4.
    EXPECT_EQ(KeyCount('2'), 4);

    // Locking an empty or an initial key reports success, as neither names a stored record.
    EXPECT_EQ(probe_->LockRec({}), 0);
    EXPECT_EQ(probe_->LockRec(Bytes("\x04")), 0);
    EXPECT_EQ(probe_->LockRec(Key(3)), 0);
    EXPECT_EQ(probe_->UnLockRec(Key(3)), 0);
}

// --- the table object ----------------------------------------------------------------------------

TEST_F(StdTbTest, TheConnectorOutlivesItsTableAndCreateNewNeedsARegistryEntry)
{
    TTbProbe* second = new TTbProbe(db_);
    // The reference held here keeps the connector alive after FreeMe. IsConnected then tells a
    // holder that the table is gone.
    ComPtr<IStdTBConnector> link = second->Connector();
    EXPECT_EQ(second->Connector(), link) << "one connector per table";
    EXPECT_EQ(link->GetTable(), second);
    // A second table with the same letter does not replace the registered one, neither while it
    // lives nor when it is freed.
    EXPECT_EQ(db_->GetTable('P'), probe_) << "the first table keeps the letter";
    second->FreeMe();
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(db_->GetTable('P'), probe_);

    try {
        // The kind of the database and the class together select the entry. The same call succeeds
        // once an entry for 'A' is registered below.
        TStdTbCore::CreateNew(db_, &kwtest::kProbeClass);
        FAIL() << "no registry entry";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No table registry entry for database kind 'A' and class TTbProbe");
    }
    kwtest::RegisterProbeTable(install_.Embedding(), 'A', 96);
    TStdTB* made = TStdTbCore::CreateNew(db_, &kwtest::kProbeClass);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TbTyp(), 'P');
    EXPECT_EQ(made->DbRecLen(), 1796) << "the kind's record length";
    EXPECT_EQ(made->TbRecLen(), 96) << "the entry's record length";
    made->ReleaseObject();

    // RefValue: a change marks it changed only when the old value was set.
    probe_->SetRefValue(5);
    EXPECT_FALSE(probe_->RefValueChanged());
    probe_->SetRefValue(6);
    EXPECT_TRUE(probe_->RefValueChanged());
}

TEST_F(StdTbTest, GlobalDatabaseSlotsAreWeakLinksThatTheEmbeddingFills)
{
    EXPECT_EQ(GlobalDb(TGlobalDbSlot::GlobalDbContro), nullptr);
    TStdDb* users = install_.Embedding().OpenGlobalDb(TGlobalDbSlot::GlobalDbContro, folder_, "USERS");
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(GlobalDb(TGlobalDbSlot::GlobalDbContro), static_cast<IStdDB*>(users));
    // The caller passed no kind here: this slot brings its own, while the mapping slot below
    // returns null until one is given.
    EXPECT_EQ(users->GetDbTyp(), 'I');
    EXPECT_EQ(install_.Embedding().OpenGlobalDb(TGlobalDbSlot::GlobalDbCtlgMapping, folder_, "MAP"), nullptr)
        << "a slot of any kind needs a kind";
    TStdDb* map = install_.Embedding().OpenGlobalDb(TGlobalDbSlot::GlobalDbCtlgMapping, folder_, "MAP", 'S');
    ASSERT_NE(map, nullptr);

    // The concurrency question names the user by the id as stored while no lookup is installed.
    EXPECT_EQ(OverwriteUserName("0000002A"), "0000002A");
    // The lookup gets the stored hex digits as a number: 0000002A is 42 and has a name. 0000002B
    // is 43, yields an empty name and falls back to the id.
    SetOverwriteUserNameLookup([](IStdDB*, std::int32_t id) { return id == 42 ? std::string("Müller") : std::string(); });
    EXPECT_EQ(OverwriteUserName("0000002A"), "Müller");
    EXPECT_EQ(OverwriteUserName("0000002B"), "0000002B");
    // Without the full eight digits the text is returned as it is, although 2A would also be 42.
    EXPECT_EQ(OverwriteUserName("2A"), "2A");
    // The lookup applies to the process, so it is removed before other tests ask for a name.
    SetOverwriteUserNameLookup(nullptr);

    // A freed database leaves its slot empty.
    TStdDb* other = new TStdDb("OTHER", nullptr, 'S', '3', 89);
    SetGlobalDb(TGlobalDbSlot::GlobalDbStamm, other);
    EXPECT_NE(GlobalDb(TGlobalDbSlot::GlobalDbStamm), nullptr);
    // The slot holds no reference of its own, so this release frees the database, and the slot
    // must read null instead of a dangling pointer.
    other->ReleaseObject();
    EXPECT_EQ(GlobalDb(TGlobalDbSlot::GlobalDbStamm), nullptr);
}

}  // namespace
}  // namespace kw
