// A bill's delete cascade, one unit of work over the bill databases, beside other processes:
// killed at points inside it, read by two other processes while it runs, and run by two
// processes at once. The workers are the kill storm's (bills with structure entries, text lines,
// measurement sheets and a text header in LV, LVEX and TEXTE; contracts in LVEX, and documents of
// contracts and sheets in LV).
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WorkerClient.h"

namespace cascade_unit_test {

using kwtest::Worker;

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The lines a posted command writes before its reply, and the reply ("ok ...", "err ...", or ""
// when the worker ended).
struct TReply {
    std::vector<std::string> Lines;
    std::string Last;
};

TReply ReplyOf(Worker& w)
{
    TReply r;
    for (std::string line = w.ReadLine(); !line.empty(); line = w.ReadLine()) {
        if (line.rfind("ok", 0) == 0 || line.rfind("err", 0) == 0 || line == "timeout") {
            r.Last = line;
            break;
        }
        r.Lines.push_back(line);
    }
    return r;
}

// A bill a worker made: its key (hex), its Id, and its records as acknowledged
// ("<db> <letter> <key>" -> digest).
struct TBill {
    std::string Key;
    std::string Id;
    std::map<std::string, std::string> Records;
};

// What a fresh opener finds: the structural check of each database, and every record with the
// Id of the bill it belongs to ("0" for none).
struct TView {
    std::map<std::string, std::string> Checks;  // database -> code
    std::vector<std::string> Findings;
    std::map<std::string, std::pair<std::string, std::string>> Records;  // name -> digest, bill
};

class CascadeUnitTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder_); }

    std::string Open(Worker& w, bool aReverse = false)
    {
        return w.Send("stormopen " + folder_ + " " + std::to_string(++users_) + (aReverse ? " reverse" : ""));
    }

    TBill MakeBill(Worker& w, int aChildren)
    {
        w.Post("stormbill 7 " + std::to_string(aChildren));
        const TReply r = ReplyOf(w);
        const std::vector<std::string> last = Words(r.Last);
        TBill bill;
        EXPECT_EQ(3u, last.size()) << r.Last;
        if (last.size() != 3) return bill;
        bill.Key = last[1];
        bill.Id = last[2];
        for (const std::string& line : r.Lines) {
            const std::vector<std::string> w = Words(line);
            if (w.size() >= 7 && w[0] == "ack" && w[1] == "put") bill.Records[w[2] + " " + w[3] + " " + w[4]] = w[5];
        }
        return bill;
    }

    TView Check()
    {
        Worker checker;
        checker.Post("stormcheck " + folder_ + " 99");
        TView view;
        for (;;) {
            const std::string line = checker.ReadLine();
            if (line.empty() || line == "timeout") {
                ADD_FAILURE() << "the checker ended early";
                break;
            }
            if (line == "ok") break;
            const std::vector<std::string> w = Words(line);
            if (w.size() >= 3 && w[0] == "check")
                view.Checks[w[1]] = w[2];
            else if (w[0] == "finding")
                view.Findings.push_back(line);
            else if (w.size() >= 6 && w[0] == "rec")
                view.Records[w[1] + " " + w[2] + " " + w[3]] = {w[4], w[5]};
        }
        return view;
    }

    // An empty project folder for the next case.
    void FreshFolder()
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }

    // What a fresh opener finds, with every database of the three checked and sound.
    TView CheckSound(const std::string& aLabel)
    {
        TView view = Check();
        EXPECT_EQ(3u, view.Checks.size()) << aLabel;
        for (const auto& [db, code] : view.Checks) EXPECT_EQ("0", code) << aLabel << ": the check of " << db;
        EXPECT_TRUE(view.Findings.empty()) << aLabel << ": " << view.Findings.front();
        return view;
    }

    // Whether the bill's own record (LV 'A') is there.
    static bool BillThere(const TView& aView, const TBill& aBill)
    {
        return std::any_of(aView.Records.begin(), aView.Records.end(), [&](const auto& r) {
            return r.first.rfind("LV A ", 0) == 0 && r.second.second == aBill.Id;
        });
    }

    // Every record of aBill is there with its bytes.
    static void ExpectWhole(const TView& aView, const TBill& aBill, const std::string& aLabel)
    {
        for (const auto& [name, digest] : aBill.Records) {
            const auto it = aView.Records.find(name);
            if (it == aView.Records.end())
                ADD_FAILURE() << aLabel << ": missing " << name;
            else
                EXPECT_EQ(digest, it->second.first) << aLabel << ": other bytes in " << name;
        }
    }

    kwtest::TempDir dir_;
    std::string folder_ = dir_.file("project") + "/";
    int users_ = 100;
};

// Killed inside a delete (the clock standing still: nothing published before the end), between
// the flushes of the databases at its end, and at points of a cascade that publishes slices (time
// moving by a step at every reading, so that the slices fall alike in every build): the first
// opener finds every database sound, the other bill untouched, and the bill whole (nothing
// published), still there (the databases of its children flushed first), or, whatever else,
// never gone while a record of it stays.
TEST_F(CascadeUnitTest, ACascadeKilledAtAnyPointLeavesSoundFilesAndNoChildWithoutItsBill)
{
    enum TExpect { kWhole, kBillThere, kNoOrphan };
    struct TKill {
        const char* Point;
        int Hit;
        bool Slices;
        TExpect Expect;
    };
    const TKill kills[] = {
        {"RecordDelete.KeysRemoved", 1, false, kWhole},
        {"RecordDelete.KeysRemoved", 45, false, kWhole},
        {"WorkUnit.Flushed", 1, false, kBillThere},
        {"WorkUnit.Flushed", 2, false, kBillThere},
        {"WorkUnit.Published", 1, true, kNoOrphan},
        {"RecordDelete.KeysRemoved", 60, true, kNoOrphan},
    };
    for (const TKill& k : kills) {
        const std::string label = std::string(k.Point) + " " + std::to_string(k.Hit) + (k.Slices ? " (slices)" : "");
        FreshFolder();
        TBill other, bill;
        {
            Worker w;
            ASSERT_EQ("ok", Open(w)) << label;
            other = MakeBill(w, 5);
            bill = MakeBill(w, 30);
            ASSERT_EQ("ok", w.Send(k.Slices ? "stormclock stepping 1" : "stormclock manual"));
            ASSERT_EQ("ok", w.Send(std::string("testpoint ") + k.Point + " kill " + std::to_string(k.Hit)));
            w.Post("stormcascade 7 " + bill.Key);
            const TReply r = ReplyOf(w);
            EXPECT_EQ("", r.Last) << label << ": the cascade ended";
            if (!r.Last.empty()) {
                // Not killed: nothing of a stopped cascade to look at, and a worker to end.
                w.Kill();
                continue;
            }
            const int status = w.Wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << label << " ended otherwise";
        }
        const TView view = CheckSound(label);
        ExpectWhole(view, other, label + " (the other bill)");
        const bool billThere = BillThere(view, bill);
        if (k.Expect == kWhole) ExpectWhole(view, bill, label);
        if (k.Expect == kBillThere) {
            EXPECT_TRUE(billThere) << label;
        }
        if (!billThere) {
            for (const auto& [name, found] : view.Records)
                EXPECT_NE(bill.Id, found.second) << label << ": " << name << " without its bill";
        }
    }
}

// A cascade three levels deep over two databases: the bill (LV) owns contracts and sheets
// (LVEX), which own documents (LV again). Killed at every publication and at every flush of its
// end, with time moving at every reading (slices; each run publishes at the same records) and
// with time standing still (everything left for the end but what the order itself must publish
// earlier): the files are sound and no record is there without its owner, at any level.
TEST_F(CascadeUnitTest, ACascadeOverThreeLevelsKilledAtEveryPublicationLeavesNoChildWithoutItsOwner)
{
    constexpr int kMostPublications = 80;
    struct TKills {
        const char* Point;
        const char* Clock;
    };
    const TKills cases[] = {
        {"WorkUnit.Published", "stepping 1"},
        {"WorkUnit.Published", "manual"},
        {"WorkUnit.Flushed", "manual"},
    };
    for (const auto& [point, clock] : cases) {
        bool finished = false;
        for (int hit = 1; hit <= kMostPublications && !finished; ++hit) {
            const std::string label = std::string(point) + " " + std::to_string(hit) + " (" + clock + ")";
            FreshFolder();
            TBill bill;
            std::vector<std::pair<std::string, std::string>> owners;  // child -> owner, by name
            {
                Worker w;
                ASSERT_EQ("ok", Open(w)) << label;
                bill = MakeBill(w, 1);
                w.Post("stormowned 7 " + bill.Key + " 2 1");
                const TReply owned = ReplyOf(w);
                ASSERT_EQ("ok", owned.Last) << label;
                for (const std::string& line : owned.Lines) {
                    const std::vector<std::string> o = Words(line);
                    if (o.size() == 7 && o[0] == "owner") owners.emplace_back(o[1] + " " + o[2] + " " + o[3], o[4] + " " + o[5] + " " + o[6]);
                }
                ASSERT_EQ(2u + 2 + 1, owners.size()) << label << ": contracts and documents made";
                ASSERT_EQ("ok", w.Send(std::string("stormclock ") + clock));
                ASSERT_EQ("ok", w.Send(std::string("testpoint ") + point + " kill " + std::to_string(hit)));
                w.Post("stormcascade 7 " + bill.Key);
                const TReply r = ReplyOf(w);
                finished = r.Last == "ok";
                if (finished) {
                    // Past the last publication: the cascade went through.
                    EXPECT_GT(hit, 1) << point << " was never reached (" << clock << ")";
                    ASSERT_EQ(2u, r.Lines.size()) << label;
                    EXPECT_EQ(0u, r.Lines[1].rfind("ack cascade", 0)) << r.Lines[1];
                } else {
                    const int status = w.Wait();
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << label << " ended otherwise";
                }
            }
            const TView view = CheckSound(label);
            for (const auto& [child, owner] : owners) {
                if (view.Records.count(child) != 0) {
                    EXPECT_EQ(1u, view.Records.count(owner)) << label << ": " << child << " without " << owner;
                }
            }
            const bool billThere = BillThere(view, bill);
            if (finished) {
                EXPECT_TRUE(view.Records.empty()) << label << ": the cascade left " << view.Records.begin()->first;
            }
            // Documents name their own owners (above); every other record names the bill.
            for (const auto& [name, found] : view.Records) {
                if (!billThere && name.rfind("LV I ", 0) != 0) {
                    EXPECT_NE(bill.Id, found.second) << label << ": " << name << " without its bill";
                }
            }
        }
        EXPECT_TRUE(finished) << point << " (" << clock << "): still killed after " << kMostPublications << " hits";
    }
}

// Two readers look the other bill's records up by index '1' and walk the tables for them while
// the cascade runs: none misses a record, none reads other bytes, none is refused (4319).
TEST_F(CascadeUnitTest, ReadersMissNothingAndAreNeverRefusedWhileACascadeRuns)
{
    Worker writer;
    ASSERT_EQ("ok", Open(writer));
    const TBill other = MakeBill(writer, 10);
    const TBill bill = MakeBill(writer, 300);
    Worker readers[2];
    for (Worker& r : readers) {
        ASSERT_EQ("ok", Open(r));
        r.Post("stormread 3000 " + other.Id);
    }
    for (Worker& r : readers) EXPECT_EQ("ready " + std::to_string(other.Records.size()), r.ReadLine());
    writer.Post("stormcascade 7 " + bill.Key);
    const TReply cascade = ReplyOf(writer);
    EXPECT_EQ("ok", cascade.Last);
    ASSERT_EQ(2u, cascade.Lines.size());
    EXPECT_EQ(0u, cascade.Lines[1].rfind("ack cascade", 0)) << cascade.Lines[1];
    for (Worker& r : readers) {
        const std::vector<std::string> w = Words(r.ReadLine());
        ASSERT_EQ(6u, w.size());
        EXPECT_GT(std::stoll(w[1]), 0) << "look-ups";
        EXPECT_GT(std::stoll(w[2]), 0) << "walks";
        EXPECT_EQ("0", w[3]) << "missed";
        EXPECT_EQ("0", w[4]) << "other bytes";
        EXPECT_EQ("0", w[5]) << "refused";
    }
}

// Two processes delete bills at the same time, one of them with its databases opened the other
// way round: every cascade finishes.
TEST_F(CascadeUnitTest, TwoProcessesRunningCascadesAtOnceBothFinish)
{
    Worker workers[2];
    std::vector<TBill> bills[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ("ok", Open(workers[i], i == 1));
        for (int b = 0; b < 3; ++b) bills[i].push_back(MakeBill(workers[i], 40));
    }
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 2; ++i) workers[i].Post("stormcascade 7 " + bills[i][static_cast<std::size_t>(b)].Key);
        for (Worker& w : workers) {
            const TReply r = ReplyOf(w);
            EXPECT_EQ("ok", r.Last);
            ASSERT_EQ(2u, r.Lines.size());
            EXPECT_EQ(0u, r.Lines[1].rfind("ack cascade", 0)) << r.Lines[1];
        }
    }
    const TView view = Check();
    for (const auto& [db, code] : view.Checks) EXPECT_EQ("0", code) << db;
    for (const auto& [name, found] : view.Records) ADD_FAILURE() << name << " of bill " << found.second << " left";
}

}  // namespace cascade_unit_test
