// Worker processes editing one project's bills through the table classes while workers are
// killed: every 100 ms a random one of those writing, or (after makers killed young on the empty folder, while
// they make the databases) each new one 0-400 ms after its start (while it opens the
// databases and writes first). Killed workers are replaced, the survivors go on, all close
// normally at the end; then a fresh opener checks every database: the structural check clean,
// every acknowledged record there with its bytes (unless a later acknowledged operation of its
// worker changed or deleted it), no Id twice, no child of a bill whose delete went through.
//
// The storm lasts 10 s. KW_KILL_STORM_SECONDS sets another length for runs outside CI, e.g.
//   KW_KILL_STORM_SECONDS=60 ./kw_dbengine_std_db_crash_tests --gtest_filter='KillStorm*'
#include <poll.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "TempDir.h"
#include "WorkerClient.h"

namespace {

using kwtest::Worker;
using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kWorkers = 8;
constexpr int kBatch = 25;
constexpr milliseconds kKillEvery{100};
constexpr int kMakerKills = 6;  // young kills on the empty folder before the storm's first workers
constexpr int kMakerRounds = 30;  // makers started at most to reach them
constexpr milliseconds kMakerAgeBound{401};  // a maker's age at its kill lies below this at first
constexpr milliseconds kClosingBound{60000};
constexpr int kShown = 12;

TClock::duration StormLength()
{
    const char* seconds = std::getenv("KW_KILL_STORM_SECONDS");
    const int s = seconds ? std::atoi(seconds) : 0;
    return std::chrono::seconds(s > 0 ? s : 10);
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A record of the storm: database, table letter, key (hex).
using TRecordName = std::tuple<std::string, std::string, std::string>;

struct TExpected {
    bool Present = false;
    std::string Digest;  // with Present false: the bytes it had when it was deleted
    std::string Bill;
    bool Uncertain = false;  // changed by an operation whose worker was killed before its acknowledgement
};

// What the acknowledgements promise, built line by line per worker. A worker changes only its
// own records, so its lines order its changes. An Id may come back after its record was
// deleted (numbering takes the highest plus one), to another worker too: that insert came after
// the delete, so a record one worker's acknowledgements keep is there, whatever another's say.
class TAckBook {
public:
    void Take(int aWorker, const std::string& aLine)
    {
        const std::vector<std::string> w = Words(aLine);
        if (w.empty()) return;
        if (w[0] == "do" && w.size() >= 5) {
            pending_[aWorker] = {w[1], w[2], w[3], w[4]};
        } else if (w[0] == "ack" && w.size() >= 5) {
            ++acks_;
            pending_.erase(aWorker);
            const TEntry entry{{w[2], w[3], w[4]}, aWorker};
            if (w[1] == "put" && w.size() >= 7) {
                expected_[entry] = {true, w[5], w[6], false};
                if (w[2] == "LV" && w[3] == "A") billIds_[{aWorker, w[4]}] = w[6];
            } else if (w[1] == "del" || w[1] == "cascade") {
                // The deleted bytes stay known: an Id may come back by another's insert, not with them.
                expected_[entry].Present = false;
                if (w[1] == "cascade")
                    ForChildren(aWorker, billIds_[{aWorker, w[4]}], [](TExpected& e) { e.Present = false; });
            }
        } else if (w[0] == "fail") {
            ++failures_[aLine.substr(5)];
        }
    }

    // The operation a killed worker had begun: its records may be old or new.
    void Killed(int aWorker)
    {
        const auto it = pending_.find(aWorker);
        if (it == pending_.end()) return;
        const auto& [op, db, letter, key] = it->second;
        if (op == "new") {
            // Its key came with the write: any record of the table with its bill may be it.
            unacknowledgedNew_.insert({db, letter, key});
            pending_.erase(it);
            return;
        }
        expected_[{{db, letter, key}, aWorker}].Uncertain = true;
        if (op == "cascade") ForChildren(aWorker, billIds_[{aWorker, key}], [](TExpected& e) { e.Uncertain = true; });
        pending_.erase(it);
    }

    // Per record: every worker's expectation.
    std::map<TRecordName, std::vector<TExpected>> Expected() const
    {
        std::map<TRecordName, std::vector<TExpected>> byName;
        for (const auto& [entry, e] : expected_) byName[entry.first].push_back(e);
        return byName;
    }
    // Whether a killed worker may have written a new record of the table and bill unacknowledged:
    // numbered anew after a delete (the bill's Id taken again too), it can have the deleted bytes.
    // A bill's bill is its own Id, which its write gives it: any new bill may be it.
    bool MayBeUnacknowledgedNew(const TRecordName& aName, const std::string& aBill) const
    {
        const std::string& db = std::get<0>(aName);
        const std::string& letter = std::get<1>(aName);
        if (db == "LV" && letter == "A")
            return std::any_of(unacknowledgedNew_.begin(), unacknowledgedNew_.end(),
                               [&](const auto& n) { return std::get<0>(n) == db && std::get<1>(n) == letter; });
        return unacknowledgedNew_.count({db, letter, aBill}) > 0;
    }
    const std::map<std::string, int>& Failures() const { return failures_; }
    int Acks() const { return acks_; }

private:
    using TEntry = std::pair<TRecordName, int>;

    // The children the worker wrote for its bill (measurements name none).
    template <class F>
    void ForChildren(int aWorker, const std::string& aBillId, F aChange)
    {
        if (aBillId.empty()) return;
        for (auto& [entry, e] : expected_) {
            const auto& [db, letter, key] = entry.first;
            if (entry.second != aWorker || (db == "LV" && letter == "A") || (db == "LVEX" && letter == "A")) continue;
            if (e.Bill == aBillId) aChange(e);
        }
    }

    std::map<TEntry, TExpected> expected_;
    std::map<std::pair<int, std::string>, std::string> billIds_;  // (worker, bill key) -> Id
    std::map<int, std::tuple<std::string, std::string, std::string, std::string>> pending_;
    std::map<std::string, int> failures_;
    std::set<std::tuple<std::string, std::string, std::string>> unacknowledgedNew_;  // db, letter, bill
    int acks_ = 0;
};

// One worker of the storm and where it stands.
struct TStormWorker {
    enum TState { kOpening, kStorming, kClosing, kClosed };
    std::unique_ptr<Worker> Process;
    int Number = 0;
    TState State = kOpening;
    TClock::time_point Started;
    int Batches = 0;
};

class KillStormTest : public ::testing::Test {
protected:
    // Runs the storm: kills picks the worker to kill at each pacing step (or -1).
    void Storm(bool aTargeted)
    {
        folder_ = dir_.file("project") + "/";
        std::filesystem::create_directories(folder_);
        std::mt19937 random(12345);
        if (aTargeted) {
            // Makers first: workers started on the empty folder, each killed at a random age below
            // a bound, while it makes the databases in one step or opens what an earlier one made.
            // A maker whose open returned before its kill halves the bound: on a fast machine the
            // makers are still killed young.
            int killedMaking = 0;
            long long bound = kMakerAgeBound.count();
            for (int round = 0; round < kMakerRounds && killedMaking < kMakerKills; ++round) {
                const int maker = Start();
                Pump(workers_[static_cast<std::size_t>(maker)].Started + milliseconds(random() % bound));
                const bool young = workers_[static_cast<std::size_t>(maker)].State == TStormWorker::kOpening;
                killedMaking += young;
                if (!young) bound = std::max(bound / 2, 2LL);
                Kill(maker);
            }
            EXPECT_GT(killedMaking, 0) << "no maker was killed before its open returned";
        }
        for (int i = 0; i < kWorkers; ++i) Start();
        // The storm begins once the first workers write.
        const TClock::time_point ready = TClock::now() + kClosingBound;
        while (Opening() > 0 && TClock::now() < ready) Pump(std::min(ready, TClock::now() + kKillEvery));
        ASSERT_EQ(0, Opening()) << "the first workers did not open within the bound";
        const TClock::time_point start = TClock::now();
        const TClock::time_point end = start + StormLength();
        TClock::time_point nextKill = start + kKillEvery;
        // The targeted form: one worker at a time is the victim, killed at its chosen age.
        int victim = -1;
        TClock::duration victimAge{};
        while (TClock::now() < end) {
            const TClock::time_point wake =
                aTargeted && victim >= 0 ? std::min(end, workers_[static_cast<std::size_t>(victim)].Started + victimAge)
                                         : std::min(end, nextKill);
            Pump(wake);
            const TClock::time_point now = TClock::now();
            if (aTargeted) {
                if (victim < 0) {
                    victim = Start();
                    victimAge = milliseconds(random() % 401);
                } else if (now >= workers_[static_cast<std::size_t>(victim)].Started + victimAge) {
                    Kill(victim);
                    victim = -1;
                }
            } else if (now >= nextKill) {
                // Among the workers that write: the opening is the targeted form's.
                std::vector<int> writing;
                for (std::size_t i = 0; i < workers_.size(); ++i)
                    if (workers_[i].State == TStormWorker::kStorming) writing.push_back(static_cast<int>(i));
                if (!writing.empty()) {
                    Kill(writing[random() % writing.size()]);
                    Start();
                }
                nextKill += kKillEvery;
            }
        }
        stopping_ = true;
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            TStormWorker& w = workers_[i];
            if (w.State == TStormWorker::kOpening && static_cast<int>(i) == victim) Kill(victim);
        }
        const TClock::time_point bound = TClock::now() + kClosingBound;
        while (Running() > 0 && TClock::now() < bound) Pump(bound);
        for (TStormWorker& w : workers_) {
            EXPECT_EQ(TStormWorker::kClosed, w.State) << "worker " << w.Number << " did not close within the bound";
            if (w.State != TStormWorker::kClosed) w.Process->Kill();
        }
        workers_.clear();
        Check();
    }

private:
    int Start()
    {
        TStormWorker w;
        w.Number = ++started_;
        w.Process = std::make_unique<Worker>();
        w.Started = TClock::now();
        w.Process->Post("stormopen " + folder_ + " " + std::to_string(100 + w.Number));
        workers_.push_back(std::move(w));
        return static_cast<int>(workers_.size()) - 1;
    }

    void Kill(int aIndex)
    {
        TStormWorker& w = workers_[static_cast<std::size_t>(aIndex)];
        if (w.State == TStormWorker::kClosed) return;
        w.Process->Kill();
        // Lines it wrote before the kill are acknowledgements all the same.
        bool gone = false;
        for (const std::string& line : w.Process->TakeLines(gone)) Handle(w, line);
        book_.Killed(w.Number);
        w.State = TStormWorker::kClosed;
        ++kills_;
    }

    int Opening() const
    {
        int n = 0;
        for (const TStormWorker& w : workers_) n += w.State == TStormWorker::kOpening;
        return n;
    }

    int Running() const
    {
        int n = 0;
        for (const TStormWorker& w : workers_) n += w.State != TStormWorker::kClosed;
        return n;
    }

    void Next(TStormWorker& w)
    {
        if (stopping_) {
            w.Process->Post("stormclose");
            w.State = TStormWorker::kClosing;
        } else {
            w.Process->Post("storm " + std::to_string(w.Number * 7919) + " " + std::to_string(kBatch));
            w.State = TStormWorker::kStorming;
        }
    }

    void Handle(TStormWorker& w, const std::string& aLine)
    {
        const bool ok = aLine == "ok" || aLine.rfind("ok ", 0) == 0;
        switch (w.State) {
        case TStormWorker::kOpening:
            opens_.push_back(std::chrono::duration_cast<milliseconds>(TClock::now() - w.Started).count());
            if (ok) {
                Next(w);
            } else {
                ++openFailures_[aLine];
                w.Process->Post("exit");
                w.State = TStormWorker::kClosed;
            }
            break;
        case TStormWorker::kStorming:
            if (ok) {
                ++w.Batches;
                Next(w);
            } else {
                book_.Take(w.Number, aLine);
            }
            break;
        case TStormWorker::kClosing:
            if (ok) {
                w.Process->Post("exit");
                w.State = TStormWorker::kClosed;
            } else {
                book_.Take(w.Number, aLine);
            }
            break;
        case TStormWorker::kClosed:
            book_.Take(w.Number, aLine);
            break;
        }
    }

    // Takes the workers' lines until the time (the kill pacing) or until every worker closed.
    void Pump(TClock::time_point aUntil)
    {
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<std::size_t> owners;
            for (std::size_t i = 0; i < workers_.size(); ++i) {
                if (workers_[i].State == TStormWorker::kClosed) continue;
                fds.push_back({workers_[i].Process->ReplyFd(), POLLIN, 0});
                owners.push_back(i);
            }
            const auto left = std::chrono::duration_cast<milliseconds>(aUntil - TClock::now()).count();
            if (fds.empty() || left <= 0) return;
            if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
            for (std::size_t k = 0; k < fds.size(); ++k) {
                if (fds[k].revents == 0) continue;
                TStormWorker& w = workers_[owners[k]];
                bool gone = false;
                for (const std::string& line : w.Process->TakeLines(gone)) Handle(w, line);
                if (gone && w.State != TStormWorker::kClosed) {
                    // A worker that ended by itself (a fatal stop of the key engine ends the process).
                    const int status = w.Process->Wait();
                    ++lostWorkers_[WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                     : "signal " + std::to_string(WTERMSIG(status))];
                    book_.Killed(w.Number);
                    w.State = TStormWorker::kClosed;
                }
            }
        }
    }

    // The fresh opener's view against the acknowledgements.
    void Check()
    {
        std::cout << "[storm] workers " << started_ << ", kills " << kills_ << ", acknowledgements " << book_.Acks()
                  << std::endl;
        Worker checker;
        checker.Post("stormcheck " + folder_ + " 99");
        std::map<TRecordName, std::vector<std::pair<std::string, std::string>>> records;  // digest, bill
        std::set<std::string> bills;  // Ids of the bills there
        for (;;) {
            const std::string line = checker.ReadLine();
            ASSERT_NE("", line) << "the checker ended early";
            ASSERT_NE("timeout", line);
            if (line == "ok") break;
            const std::vector<std::string> w = Words(line);
            if (w.size() >= 3 && w[0] == "check") {
                EXPECT_EQ("0", w[2]) << "the structural check of " << line;
            } else if (w[0] == "finding") {
                ADD_FAILURE() << line;
            } else if (w.size() >= 6 && w[0] == "rec") {
                records[{w[1], w[2], w[3]}].emplace_back(w[4], w[5]);
                if (w[1] == "LV" && w[2] == "A") bills.insert(w[5]);
            } else {
                ADD_FAILURE() << "the checker: " << line;
            }
        }
        int missing = 0, changed = 0, resurrected = 0, repeated = 0, twice = 0, orphans = 0;
        for (const auto& [name, expectations] : book_.Expected()) {
            const std::string shown = std::get<0>(name) + " " + std::get<1>(name) + " " + std::get<2>(name);
            if (std::any_of(expectations.begin(), expectations.end(), [](const TExpected& e) { return e.Uncertain; }))
                continue;
            std::vector<std::string> kept;
            for (const TExpected& e : expectations)
                if (e.Present) kept.push_back(e.Digest);
            const auto it = records.find(name);
            if (kept.size() > 1) {
                if (++twice <= kShown) ADD_FAILURE() << "one Id acknowledged to " << kept.size() << " workers: " << shown;
            } else if (kept.size() == 1 && it == records.end()) {
                if (++missing <= kShown) ADD_FAILURE() << "acknowledged record missing: " << shown;
            } else if (kept.size() == 1 && it->second.front().first != kept.front()) {
                if (++changed <= kShown) ADD_FAILURE() << "acknowledged record with other bytes: " << shown;
            } else if (kept.empty() && it != records.end()) {
                // The same bytes again; other bytes are an insert that took the Id after the delete
                // and whose worker was killed before its acknowledgement (and so may the same bytes
                // be, where its bill took the deleted bill's Id).
                bool same = std::any_of(expectations.begin(), expectations.end(), [&](const TExpected& e) {
                    return e.Digest == it->second.front().first;
                });
                if (same && book_.MayBeUnacknowledgedNew(name, it->second.front().second)) {
                    same = false;
                    ++repeated;
                }
                if (same && ++resurrected <= kShown) ADD_FAILURE() << "acknowledged delete undone: " << shown;
            }
        }
        for (const auto& [name, found] : records) {
            if (found.size() > 1 && ++twice <= kShown)
                ADD_FAILURE() << "Id twice: " << std::get<0>(name) << " " << std::get<1>(name) << " " << std::get<2>(name)
                              << " (" << found.size() << " records)";
            const bool child = !(std::get<0>(name) == "LV" && std::get<1>(name) == "A") &&
                               !(std::get<0>(name) == "LVEX" && std::get<1>(name) == "A");
            for (const auto& [digest, bill] : found) {
                if (child && bill != "0" && bills.count(bill) == 0 && ++orphans <= kShown)
                    ADD_FAILURE() << "a cascade half done: " << std::get<0>(name) << " " << std::get<1>(name) << " "
                                  << std::get<2>(name) << " of bill " << bill << " without its bill";
            }
        }
        std::ostringstream figures;
        figures << "workers " << started_ << ", kills " << kills_ << ", acknowledgements " << book_.Acks() << ", records " << records.size() << "; missing " << missing
                << ", other bytes " << changed << ", deletes undone " << resurrected
                << " (deleted bytes again by a new record unacknowledged " << repeated << "), Id twice " << twice
                << ", half cascades " << orphans;
        if (!opens_.empty())
            figures << "; opens " << opens_.size() << ", slowest " << *std::max_element(opens_.begin(), opens_.end())
                    << " ms";
        for (const auto& [how, count] : lostWorkers_) figures << "; workers ended by themselves (" << how << ") " << count;
        for (const auto& [text, count] : openFailures_) figures << "; open refused " << count << "x: " << text;
        for (const auto& [text, count] : book_.Failures()) figures << "; refused " << count << "x: " << text;
        std::cout << "[storm] " << figures.str() << std::endl;
        EXPECT_TRUE(book_.Failures().empty() && openFailures_.empty() && lostWorkers_.empty()) << figures.str();
        EXPECT_GT(book_.Acks(), 0);
    }

    kwtest::TempDir dir_;
    std::string folder_;
    std::vector<TStormWorker> workers_;
    TAckBook book_;
    std::map<std::string, int> openFailures_;
    std::vector<long long> opens_;  // how long each open took (ms)
    bool stopping_ = false;
    int started_ = 0;
    int kills_ = 0;
    std::map<std::string, int> lostWorkers_;  // how workers ended that were not killed
};

TEST_F(KillStormTest, ARandomWorkerKilledEvery100MsLosesNothingAcknowledged)
{
    Storm(false);
}

// The databases do not exist when the first workers start: makers are killed young while they
// make them, then the first workers race to make or open them, so this storm also kills creators
// and first openers.
TEST_F(KillStormTest, WorkersKilledWhileTheyOpenAndWriteFirstLoseNothingAcknowledged)
{
    Storm(true);
}

}  // namespace
