// A worker writing the crash script is killed (after some acknowledged steps, or at a test
// point inside a write or a rebuild); a fresh worker then opens, checks, rebuilds and lists the
// database. Nothing acknowledged may be lost, the write in flight is old or new and never torn,
// keys and records agree, no temporary database is left, and a second rebuild changes nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "CrashScript.h"
#include "ProbeListing.h"
#include "TempDir.h"
#include "WorkerClient.h"

namespace {

using kwtest::Worker;

struct Listing {
    std::multimap<std::int32_t, std::string> records;  // id -> content, in key order
    std::string tally;                                   // " <letter>:<records>:<keys '1'>:<keys '2'>" ...
};

Listing ParseListing(const std::string& reply)
{
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << reply;
    kwtest::ProbeListing l = kwtest::ParseProbeListing(reply);
    return {std::move(l.Records), std::move(l.Tally)};
}

// Every letter's records equal its index-'1' keys; the probe's also its index-'2' keys.
void ExpectKeysMatchRecords(const std::string& tally, const std::string& label)
{
    EXPECT_EQ("", kwtest::ProbeTallyDisagreement(tally)) << label << ": records and keys disagree";
}

struct KillPoint {
    const char* point;
    int hit;
};

// A kill around a bracket of writes.
struct BracketKill {
    const char* point;   // nullptr: killed after the unlock returned
    int hit;
    bool inFlush;        // armed after the bracket's writes, before its unlock
};

class StdDbCrashTest : public ::testing::Test {
protected:
    std::string Open(Worker& w) { return w.Send("sdbopen " + folder_ + " " + std::to_string(100 + ++users_)); }

    // Reads the worker's acknowledgements until it ends; the number of steps acknowledged.
    int AcksUntilGone(Worker& w)
    {
        int acks = 0;
        for (std::string line = w.ReadLine(); !line.empty(); line = w.ReadLine()) {
            if (line.rfind("ack ", 0) != 0) {
                ADD_FAILURE() << "the worker ended the script with: " << line;
                break;
            }
            EXPECT_EQ(std::to_string(acks), line.substr(4));
            ++acks;
        }
        return acks;
    }

    void ExpectKilled(Worker& w, const std::string& label)
    {
        const int status = w.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << label << " ended otherwise";
    }

    // A worker fills the database in one acknowledged bracket, runs bracket in a second one and
    // dies at the kill's point: inside the bracket, inside its unlock (armed after the bracket), or
    // (no point) after the unlock returned.
    // setup: a command the worker runs before it opens the database (none when empty).
    void KillInBracket(const BracketKill& k, const std::string& fill, const std::string& bracket,
                       const std::string& label, const std::string& setup = "")
    {
        Worker w;
        if (!setup.empty()) {
            ASSERT_EQ("ok", w.Send(setup)) << label;
        }
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u) << label;
        ASSERT_EQ("ok", w.Send("sdblockdb"));
        ASSERT_EQ("ok", w.Send(fill));
        ASSERT_EQ("ok", w.Send("sdbunlockdb"));
        ASSERT_EQ("ok", w.Send("sdblockdb"));
        const std::string arm = k.point ? std::string("testpoint ") + k.point + " kill " + std::to_string(k.hit) : "";
        if (k.point && !k.inFlush) {
            ASSERT_EQ("ok", w.Send(arm));
        }
        std::string reply = w.Send(bracket);
        if (!k.point || k.inFlush) {
            ASSERT_EQ("ok", reply) << label;
            if (k.inFlush) {
                ASSERT_EQ("ok", w.Send(arm));
            }
            reply = w.Send("sdbunlockdb");
            if (!k.point) {
                ASSERT_EQ("ok", reply) << label;
                w.Kill();
                return;
            }
        }
        if (!reply.empty()) {
            ADD_FAILURE() << label << ": the worker went on without the kill: " << reply;
            w.Kill();
        }
        ExpectKilled(w, label);
    }

    // After the listing first of a fresh opener: two checks that change nothing, and the close.
    void ExpectChecksChangeNothing(Worker& w, const std::string& first, const std::string& label)
    {
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ("ok 0", w.Send("sdbcheck")) << label;
            EXPECT_EQ(first, w.Send("sdblist")) << label << ": check " << round + 1 << " changed the database";
        }
        ASSERT_EQ("ok", w.Send("sdbclose"));
    }

    void ClearFolder()
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }

    // Runs the script in a worker armed to die at the point's hit; the steps acknowledged.
    int KillInsideScript(const KillPoint& c)
    {
        const std::string label = std::string(c.point) + " " + std::to_string(c.hit);
        Worker w;
        EXPECT_EQ(Open(w).rfind("ok", 0), 0u) << label;
        EXPECT_EQ("ok", w.Send(std::string("testpoint ") + c.point + " kill " + std::to_string(c.hit)));
        w.Post("sdbscript");
        const int acks = AcksUntilGone(w);
        ExpectKilled(w, label);
        EXPECT_LT(acks, kwtest::CrashScriptSteps()) << label;
        return acks;
    }

    // Without a check: a fresh worker that opens and inserts either succeeds on a sound key
    // file (its walk equals the records) or is refused before it writes; never a worse file.
    void ExpectOpenAndInsertSound(const std::string& label)
    {
        Worker w;
        const std::string opened = Open(w);
        if (opened.rfind("ok", 0) != 0) return;  // refused at the open: nothing written
        const std::string inserted = w.Send("sdbinsert 9 9 x 901");
        EXPECT_TRUE(inserted == "ok" || inserted.rfind("err ", 0) == 0) << label << ": " << inserted;
        const std::string listing = w.Send("sdblist");
        ASSERT_EQ(listing.rfind("ok", 0), 0u) << label << ": " << listing;
        ExpectKeysMatchRecords(ParseListing(listing).tally, label + " (no check)");
        if (inserted == "ok") {
            EXPECT_NE(listing.find(" 9=9/x/901"), std::string::npos) << label;
        }
    }

    // A fresh worker opens, checks, rebuilds and lists; every record acknowledged (acks steps) is
    // there as written, a later write may show its old or its new content, nothing else.
    void ExpectRecovered(int acks, const std::string& label)
    {
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u) << label;
        EXPECT_EQ("ok 0", w.Send("sdbcheck")) << label;
        EXPECT_EQ("ok 0", w.Send("sdbrebuild")) << label;
        const std::string first = w.Send("sdblist");
        const Listing l = ParseListing(first);
        ExpectKeysMatchRecords(l.tally, label);
        for (std::int32_t id = 1; id <= 8; ++id) {
            EXPECT_LE(l.records.count(id), 1u) << label << " id " << id;
            const auto found = l.records.find(id);
            bool allowed = false;
            for (int s = acks; s <= kwtest::CrashScriptSteps() && !allowed; ++s) {
                const auto state = kwtest::CrashStateAfter(s);
                const auto want = state.find(id);
                allowed = found == l.records.end() ? want == state.end()
                                                   : want != state.end() && want->second == found->second;
            }
            EXPECT_TRUE(allowed) << label << " id " << id << ": "
                                 << (found == l.records.end() ? std::string("missing") : found->second);
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            EXPECT_EQ(entry.path().filename().string().find("DB_TEMP"), std::string::npos)
                << label << ' ' << entry.path();
        EXPECT_EQ("ok 0", w.Send("sdbrebuild")) << label;
        EXPECT_EQ(first, w.Send("sdblist")) << label << ": the second rebuild changed the database";
    }

    std::string DataFile() const { return folder_ + "PROBE.QA0"; }
    std::string KeyFile() const { return folder_ + "PROBE.QA1"; }
    // A rebuild puts a new data file in place of the old one.
    ino_t DataFileInode() const
    {
        struct stat st {};
        EXPECT_EQ(0, ::stat(DataFile().c_str(), &st));
        return st.st_ino;
    }

    // Probe records id .. id + count - 1, each acknowledged; a clean close.
    void WriteRecordsAndClose(int id, int count)
    {
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
        for (int i = id; i < id + count; ++i)
            ASSERT_EQ("ok", w.Send("sdbinsert " + std::to_string(i) + " " + std::to_string(i % 7) + " n" +
                                   std::to_string(i) + " " + std::to_string(i)));
        ASSERT_EQ("ok", w.Send("sdbclose"));
    }

    kwtest::TempDir dir_;
    std::string folder_ = dir_.path().string() + "/";
    int users_ = 0;
};

TEST_F(StdDbCrashTest, AKillAfterSomeAcknowledgedStepsLosesNone)
{
    for (const int k : {0, 3, 7, 9, 10, kwtest::CrashScriptSteps()}) {
        const std::string label = "kill after " + std::to_string(k);
        {
            Worker w;
            ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
            w.Post("sdbscript");
            for (int i = 0; i < k; ++i) ASSERT_EQ("ack " + std::to_string(i), w.ReadLine()) << label;
            w.Kill();
        }
        ExpectRecovered(k, label);
        ClearFolder();
    }
}

// Inserts: steps 0-5 are hits 1-6, the longer update of step 7 hit 7, the bracket's insert and
// longer update hits 8 and 9. Deletes: step 8 hit 1, the longer update of step 7 hit 1 as well
// (its old image goes), the bracket's hits 3 and 4.
const KillPoint kWriteKills[] = {
    {"RecordInsert.DataWritten", 1}, {"RecordInsert.DataWritten", 4}, {"RecordInsert.KeysWritten", 3},
    {"RecordInsert.DataWritten", 8}, {"RecordInsert.KeysWritten", 9}, {"RecordUpdate.NewInserted", 1},
    {"RecordUpdate.OldDeleted", 1},  {"RecordUpdate.NewInserted", 2}, {"RecordUpdate.NewInserted", 3},
    {"RecordDelete.KeysRemoved", 2}, {"RecordDelete.KeysRemoved", 4}, {"RecordUpdate.OldDeleted", 3},
};

TEST_F(StdDbCrashTest, AKillInsideAWriteLeavesItOldOrNew)
{
    for (const KillPoint& c : kWriteKills) {
        const std::string label = std::string(c.point) + " " + std::to_string(c.hit);
        ExpectRecovered(KillInsideScript(c), label);
        ClearFolder();
    }
}

// The first user after a writer died inside a write finds its write lock in the lock file left
// behind, checks the key file against the records and rebuilds it before anybody writes.
TEST_F(StdDbCrashTest, WithoutACheckAnOpenerAfterAKillWritesOnlyOnASoundKeyFile)
{
    for (const KillPoint& c : kWriteKills) {
        const std::string label = std::string(c.point) + " " + std::to_string(c.hit);
        KillInsideScript(c);
        ExpectOpenAndInsertSound(label);
        ClearFolder();
    }
}

// Two first users of a database nobody had open: the one that looks at the key file after the
// other grew it judges it as it is then, not by the count of nodes it read at its open, and opens.
TEST_F(StdDbCrashTest, AFirstUserJudgesTheKeyFileAsAnotherLeftIt)
{
    WriteRecordsAndClose(1, 3);
    Worker first;
    ASSERT_EQ("ok", first.Send("testpoint StdDbOpen.FirstUserOpened pauseonce"));
    first.Post("sdbopen " + folder_ + " " + std::to_string(100 + ++users_));
    ASSERT_EQ("paused StdDbOpen.FirstUserOpened", first.ReadLine());
    Worker other;
    ASSERT_EQ(Open(other).rfind("ok", 0), 0u);
    for (int i = 10; i < 400; ++i)
        ASSERT_EQ("ok", other.Send("sdbinsert " + std::to_string(i) + " " + std::to_string(i % 7) + " n" +
                                   std::to_string(i) + " " + std::to_string(i)));
    first.Post("continue");
    EXPECT_EQ(0u, first.ReadLine().rfind("ok", 0)) << "the first user opens";
    const Listing l = ParseListing(first.Send("sdblist"));
    ExpectKeysMatchRecords(l.tally, "after the other's inserts");
    EXPECT_EQ(1u, l.records.count(399)) << "the other's last record";
}

// A check before the first open (the dead writer's lock file goes with it) leaves no damaged key
// file behind for the open to write on.
TEST_F(StdDbCrashTest, ACheckBeforeTheFirstOpenLeavesNoDamagedKeyFile)
{
    for (const KillPoint& c : {kWriteKills[0], kWriteKills[2], kWriteKills[6]}) {
        const std::string label = std::string(c.point) + " " + std::to_string(c.hit);
        KillInsideScript(c);
        {
            Worker w;
            ASSERT_EQ("ok", w.Send("sdbattach " + folder_ + " " + std::to_string(100 + ++users_)));
            EXPECT_EQ("ok 0", w.Send("sdbcheck")) << label;
        }
        ExpectOpenAndInsertSound(label + " after a check");
        ClearFolder();
    }
}

TEST_F(StdDbCrashTest, AKillInsideARebuildKeepsEveryRecord)
{
    const KillPoint cases[] = {
        {"RepairPass.Record", 3},
        // The new database's records reach its data file in one run before it is closed.
        {"DataPages.RunWritten", 1},
        {"RebuildSwap.KeyFileSetAside", 1},
        {"RebuildSwap.DataFileReplaced", 1},
    };
    for (const KillPoint& c : cases) {
        const std::string label = std::string(c.point) + " " + std::to_string(c.hit);
        {
            Worker w;
            ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
            w.Post("sdbscript");
            EXPECT_EQ(kwtest::CrashScriptSteps(), [&] {
                int acks = 0;
                for (std::string line = w.ReadLine(); line.rfind("ack ", 0) == 0; line = w.ReadLine()) ++acks;
                return acks;
            }()) << label;
            ASSERT_EQ("ok", w.Send(std::string("testpoint ") + c.point + " kill " + std::to_string(c.hit)));
            EXPECT_EQ("", w.Send("sdbrebuild")) << label;
            ExpectKilled(w, label);
        }
        ExpectRecovered(kwtest::CrashScriptSteps(), label);
        ClearFolder();
    }
}

// A process killed while it makes the database leaves no data file: the next opener makes the
// database anew (over the half-made files) and works on it; no temporary file stays.
TEST_F(StdDbCrashTest, AKillWhileTheDatabaseIsMadeLeavesNoneAndTheNextOpenerMakesIt)
{
    for (const KillPoint& c : {KillPoint{"DbCreate.Filled", 1}, KillPoint{"DbCreate.KeyFileNamed", 1}}) {
        const std::string label = std::string(c.point) + " " + std::to_string(c.hit);
        {
            Worker w;
            ASSERT_EQ("ok", w.Send(std::string("testpoint ") + c.point + " kill " + std::to_string(c.hit)));
            EXPECT_EQ("", Open(w)) << label;
            ExpectKilled(w, label);
        }
        EXPECT_FALSE(std::filesystem::exists(DataFile())) << label;
        WriteRecordsAndClose(1, 3);
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u) << label;
        EXPECT_EQ("ok 0", w.Send("sdbcheck")) << label;
        const Listing l = ParseListing(w.Send("sdblist"));
        ExpectKeysMatchRecords(l.tally, label);
        EXPECT_EQ(3u, l.records.size()) << label;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << label << ' ' << entry.path();
        ClearFolder();
    }
}

// A flush that has written node 0 but not the nodes that follow leaves a tree pointing at nodes
// that are not there; the next opener rebuilds before writing and keeps every acknowledged insert.
TEST_F(StdDbCrashTest, AKillHalfWayThroughANodeFlushLosesNoAcknowledgedInsert)
{
    constexpr int kFirstId = 1000;
    constexpr int kMostInserts = 3000;
    int acked = 0;
    {
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
        ASSERT_EQ("ok", w.Send("testpoint NodeCacheFlush.Partial kill 1"));
        for (; acked < kMostInserts; ++acked) {
            const std::string id = std::to_string(kFirstId + acked);
            const std::string reply = w.Send("sdbinsert " + id + " " + std::to_string(acked % 7) + " n" + id + " " + id);
            if (reply.empty()) break;
            ASSERT_EQ("ok", reply);
        }
        ASSERT_LT(acked, kMostInserts) << "no flush wrote its nodes in more than one run";
        ExpectKilled(w, "node flush");
    }
    ExpectOpenAndInsertSound("node flush");
    Worker w;
    ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
    const Listing l = ParseListing(w.Send("sdblist"));
    ExpectKeysMatchRecords(l.tally, "node flush");
    for (int i = 0; i < acked; ++i) {
        const int id = kFirstId + i;
        const auto found = l.records.find(id);
        ASSERT_NE(found, l.records.end()) << "acknowledged insert " << id << " lost";
        EXPECT_EQ(std::to_string(i % 7) + "/n" + std::to_string(id) + "/" + std::to_string(id), found->second);
    }
}

// A bracket of many inserts grows the key file by far more nodes than the writer's cache keeps: its
// changed nodes stay in the cache until the unlock flushes them, except those the cache gives up
// for room on the way. The writer dies inside the bracket, half way through the unlock's flush,
// or after the unlock returned. A fresh opener then finds every record acknowledged before (the
// bracket's own once its unlock returned) with its bytes, the killed bracket's records whole or
// not at all, keys matching the records, and a check that changes nothing, twice.
TEST_F(StdDbCrashTest, AKillInsideALongBracketLosesNoAcknowledgedRecord)
{
    constexpr int kAcked = 1000;   // one acknowledged bracket before
    constexpr int kBracket = 10000;
    constexpr int kFirst = kAcked + 1;
    const BracketKill kills[] = {
        {"RecordInsert.KeysWritten", 1, false},
        {"RecordInsert.KeysWritten", 500, false},
        {"RecordInsert.KeysWritten", 5000, false},
        {"NodeCacheFlush.Partial", 1, true},
        {nullptr, 0, false},
    };
    const auto content = [](int id) { return std::to_string(id % 7) + "/n" + std::to_string(id) + "/" + std::to_string(id); };
    const auto many = [](int first, int count) {
        return "sdbinsertmany " + std::to_string(first) + " " + std::to_string(count);
    };
    for (const BracketKill& k : kills) {
        const std::string label = k.point ? std::string(k.point) + " " + std::to_string(k.hit) : "after the unlock";
        KillInBracket(k, many(1, kAcked), many(kFirst, kBracket), label);
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u) << label;
        const std::string first = w.Send("sdblist");
        const Listing l = ParseListing(first);
        ExpectKeysMatchRecords(l.tally, label);
        const int acked = k.point ? kAcked : kAcked + kBracket;
        for (int id = 1; id <= acked; ++id) {
            const auto found = l.records.find(id);
            ASSERT_NE(found, l.records.end()) << label << ": acknowledged record " << id << " lost";
            ASSERT_EQ(content(id), found->second) << label << " id " << id;
        }
        for (const auto& [id, text] : l.records) {
            EXPECT_TRUE(id >= 1 && id < kFirst + kBracket) << label << ": record " << id << " nobody wrote";
            EXPECT_EQ(content(id), text) << label << " id " << id;
            EXPECT_EQ(1u, l.records.count(id)) << label << " id " << id;
        }
        ExpectChecksChangeNothing(w, first, label);
        ClearFolder();
    }
}

// Inside a bracket, updates and deletes change the data file's records in memory; the unlock's
// flush writes them out after the journal's copies of what they overwrite, then the key nodes.
// The writer dies inside the bracket, after the first run of records went out, half way through
// the nodes, or after the unlock returned: a fresh opener finds the bracket's changes all or none,
// keys matching the records, and a check that changes nothing.
TEST_F(StdDbCrashTest, AKillInsideABracketOfUpdatesAndDeletesLeavesItWholeOrNotAtAll)
{
    constexpr int kRecords = 8000;
    const BracketKill kills[] = {
        {"RecordDelete.KeysRemoved", 1500, false},
        {"DataPages.RunWritten", 1, true},
        {"NodeCacheFlush.Partial", 1, true},
        {nullptr, 0, false},
    };
    for (const BracketKill& k : kills) {
        const std::string label = k.point ? std::string(k.point) + " " + std::to_string(k.hit) : "after the unlock";
        KillInBracket(k, "sdbinsertmany 1 " + std::to_string(kRecords), "sdbchangemany 1 " + std::to_string(kRecords),
                      label);
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u) << label;
        const std::string first = w.Send("sdblist");
        const Listing l = ParseListing(first);
        ExpectKeysMatchRecords(l.tally, label);
        const bool done = k.point == nullptr;
        for (int id = 1; id <= kRecords; ++id) {
            const auto found = l.records.find(id);
            if (done && id % 2 != 0) {
                ASSERT_EQ(found, l.records.end()) << label << ": deleted record " << id << " still there";
                continue;
            }
            ASSERT_NE(found, l.records.end()) << label << ": record " << id << " lost";
            const int payload = done ? id + 100000 : id;
            ASSERT_EQ(std::to_string(id % 7) + "/n" + std::to_string(id) + "/" + std::to_string(payload), found->second)
                << label << " id " << id;
        }
        EXPECT_EQ(static_cast<std::size_t>(done ? kRecords / 2 : kRecords), l.records.size()) << label;
        ExpectChecksChangeNothing(w, first, label);
        ClearFolder();
    }
}

// The same bracket while another process keeps the database open, so that nobody rebuilds the
// key file as its first opener: what the killed writer's node cache wrote of the key file (nodes
// given up for room inside the bracket, or half of the unlock's flush) is undone by the journal
// alone, whose copies of those nodes must have gone out before them; the other process's
// structural check, run first, undoes it before it looks.
TEST_F(StdDbCrashTest, AKillInsideABracketWhileAnotherProcessHasTheDatabaseOpenIsUndoneByTheJournal)
{
    // The writer's key cache: the default one gives nodes up for room all through the bracket; a
    // large one keeps every changed node until the flush, and with few records their copies stay
    // in memory until then as well.
    const struct {
        BracketKill kill;
        int records;
        int cacheNodes;
    } rows[] = {
        {{"RecordDelete.KeysRemoved", 1500, false}, 8000, 0},
        {{"NodeCacheFlush.Partial", 1, true}, 8000, 0},
        {{"NodeCacheFlush.Partial", 1, true}, 1500, 4096},
    };
    for (const auto& [k, kRecords, cacheNodes] : rows) {
        const std::string label = std::string(k.point) + " " + std::to_string(k.hit) + ", " + std::to_string(kRecords) +
                                  " records, cache " + std::to_string(cacheNodes);
        Worker holder;
        ASSERT_EQ(Open(holder).rfind("ok", 0), 0u) << label;
        KillInBracket(k, "sdbinsertmany 1 " + std::to_string(kRecords), "sdbchangemany 1 " + std::to_string(kRecords),
                      label, "rwkeycache " + std::to_string(cacheNodes));
        // The holder's structural check finds the dead write undone, not the damage it left.
        EXPECT_EQ("ok 0", holder.Send("sdbstructure")) << label;
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u) << label;
        const std::string first = w.Send("sdblist");
        const Listing l = ParseListing(first);
        ExpectKeysMatchRecords(l.tally, label);
        for (int id = 1; id <= kRecords; ++id) {
            const auto found = l.records.find(id);
            ASSERT_NE(found, l.records.end()) << label << ": record " << id << " lost";
            ASSERT_EQ(std::to_string(id % 7) + "/n" + std::to_string(id) + "/" + std::to_string(id), found->second)
                << label << " id " << id;
        }
        EXPECT_EQ(static_cast<std::size_t>(kRecords), l.records.size()) << label;
        ExpectChecksChangeNothing(w, first, label);
        ASSERT_EQ("ok", holder.Send("sdbclose"));
        ClearFolder();
    }
}

// Small writes each hold all they leave in their journal, and after the first the journals follow
// each other without a mark in the header. A writer killed half-way through such a write's
// write-out, while another process has the database open: that process closes without reading
// (it must leave the journal and the files alone), and the next opener finds the write whole or not
// at all, keys matching records, for every record of the first write.
TEST_F(StdDbCrashTest, AWriterKilledInALinkedWriteLeavesItsJournalToTheNextOpenerThoughAnotherClosesFirst)
{
    constexpr int kRecords = 40;
    const std::string label = "killed in the second of two small brackets";
    Worker holder;
    ASSERT_EQ(Open(holder).rfind("ok", 0), 0u);
    KillInBracket({"DataPages.RunWritten", 1, true}, "sdbinsertmany 1 " + std::to_string(kRecords),
                  "sdbchangemany 1 " + std::to_string(kRecords), label);
    ASSERT_EQ("ok", holder.Send("sdbclose"));
    Worker w;
    ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
    const std::string first = w.Send("sdblist");
    const Listing l = ParseListing(first);
    ExpectKeysMatchRecords(l.tally, label);
    const auto two = l.records.find(2);
    ASSERT_NE(two, l.records.end());
    const bool done = two->second == "2/n2/100002";
    for (int id = 1; id <= kRecords; ++id) {
        const auto found = l.records.find(id);
        if (done && id % 2 != 0) {
            EXPECT_EQ(found, l.records.end()) << "deleted record " << id << " still there";
            continue;
        }
        ASSERT_NE(found, l.records.end()) << "record " << id << " lost";
        EXPECT_EQ(std::to_string(id % 7) + "/n" + std::to_string(id) + "/" + std::to_string(done ? id + 100000 : id),
                  found->second)
            << "id " << id;
    }
    ExpectChecksChangeNothing(w, first, label);
}

// A key file longer than the nodes its node 0 counts is rebuilt by the first opener only; a clean
// database, and one whose writer died holding the database lock between writes, open untouched.
TEST_F(StdDbCrashTest, TheFirstOpenerRebuildsOnlyADamagedKeyFile)
{
    WriteRecordsAndClose(1, 40);
    const ino_t clean = DataFileInode();
    const auto keySize = std::filesystem::file_size(KeyFile());
    {
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
        EXPECT_EQ(clean, DataFileInode()) << "a clean database was rebuilt";
        // A dead holder of the database lock, no write in flight: its write lock is left.
        ASSERT_EQ("ok", w.Send("sdblockdb"));
        w.Kill();
    }
    {
        Worker w;
        ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
        EXPECT_EQ(clean, DataFileInode()) << "a sound key file was rebuilt after a dead lock holder";
        EXPECT_EQ("ok", w.Send("sdbinsert 41 1 n41 41"));
        ASSERT_EQ("ok", w.Send("sdbclose"));
    }
    const auto grown = std::filesystem::file_size(KeyFile());
    const auto appendNodes = [&] {
        std::ofstream(KeyFile(), std::ios::binary | std::ios::app) << std::string(2 * 2048, '\0');
    };
    {
        // While another process works with the database, nobody but it may judge the key file.
        Worker holder;
        ASSERT_EQ(Open(holder).rfind("ok", 0), 0u);
        appendNodes();
        Worker second;
        ASSERT_EQ(Open(second).rfind("ok", 0), 0u);
        EXPECT_EQ(clean, DataFileInode()) << "a second user rebuilt the database";
        EXPECT_EQ(grown + 2 * 2048, std::filesystem::file_size(KeyFile()));
    }
    Worker w;
    ASSERT_EQ(Open(w).rfind("ok", 0), 0u);
    EXPECT_NE(clean, DataFileInode()) << "the key file with nodes beyond its count was kept";
    EXPECT_LT(std::filesystem::file_size(KeyFile()), grown + 2 * 2048);
    EXPECT_GE(std::filesystem::file_size(KeyFile()), keySize);
    const Listing l = ParseListing(w.Send("sdblist"));
    ExpectKeysMatchRecords(l.tally, "stray nodes");
    EXPECT_EQ(41u, l.records.size());
}

// A holder of the database lock that dies takes it with it: a user still at work gets the lock at
// once (no wait on the worker's test clock), and so does the first opener after everybody left.
TEST_F(StdDbCrashTest, ADeadHoldersDatabaseLockVanishesWithIt)
{
    WriteRecordsAndClose(1, 3);
    Worker holder;
    ASSERT_EQ(Open(holder).rfind("ok", 0), 0u);
    Worker running;
    ASSERT_EQ(Open(running).rfind("ok", 0), 0u);
    ASSERT_EQ("ok", holder.Send("sdblockdb"));
    holder.Kill();
    ASSERT_EQ("ok", running.Send("sdbstepclock 10"));
    EXPECT_EQ("ok", running.Send("sdblockdb"));
    EXPECT_LT(kwtest::ReplyValue(running.Send("sdbclockms")), 1000) << "the lock was waited for";
    EXPECT_EQ("ok", running.Send("sdbinsert 5 1 n5 5"));
    EXPECT_EQ("ok", running.Send("sdbunlockdb"));
    ASSERT_EQ("ok", running.Send("sdbclose"));

    Worker fresh;
    ASSERT_EQ(Open(fresh).rfind("ok", 0), 0u);
    EXPECT_EQ("ok", fresh.Send("sdblockdb"));
    EXPECT_EQ("ok", fresh.Send("sdbinsert 4 1 n4 4"));
    EXPECT_EQ("ok", fresh.Send("sdbunlockdb"));
    const Listing l = ParseListing(fresh.Send("sdblist"));
    ExpectKeysMatchRecords(l.tally, "dead holder");
    EXPECT_EQ(1u, l.records.count(5));
}

}  // namespace
