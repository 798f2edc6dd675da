// The file server of a shared project folder goes away for a few seconds while workstations write:
// the test bed's outage volume (KW_NETWORK_OUTAGE_MOUNTS, "<mount a>:<mount b>") has its brick
// process killed and started again through the bed's commands (KW_NETWORK_BRICK_STOP,
// KW_NETWORK_BRICK_START). Writers on both mounts get errors instead of hanging; once their opens
// are closed, a fresh opener finds the database sound with every acknowledged insert.
// Without the bed the test reports itself skipped with the reason (KW_NETWORK_UNAVAILABLE).
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CrashScript.h"
#include "ProbeListing.h"
#include "ReadWriteLoad.h"
#include "TempDir.h"
#include "WorkerClient.h"
#include "kernel/DbKeyFile.h"

extern char** environ;

namespace {

using kwtest::Worker;
using Clock = std::chrono::steady_clock;

// How long every writer may take to reach the next step (its first inserts, its first error once
// the brick has gone, its first insert once it is back, its end): far beyond every wait of the
// engine (lock waits of seconds) and the client's reconnect, and short enough that a run whose
// every step misses it still ends before the test command's time-out (600 s), its writers
// killed. A writer that misses it has hung.
constexpr auto kWatchdog = std::chrono::seconds(90);
// How long the writers are given to write again once the brick is back: reported, not required (the
// volume leaves every open that lived through the outage failing), so no longer than a reconnect.
constexpr auto kBackWait = std::chrono::seconds(20);
// How long the brick stays down at least (longer while a writer has not met the outage yet).
constexpr auto kOutage = std::chrono::seconds(3);

struct OutageBed {
    std::string a, b;         // the same new folder through both mounts, with final separators
    std::string stop, start;  // the bed's commands
};

// The bed's outage volume; false and why when there is none.
bool OutageBedOf(const std::string& name, OutageBed& bed, std::string& why)
{
    const auto env = [](const char* n) {
        const char* v = std::getenv(n);
        return std::string(v ? v : "");
    };
    const std::string mounts = env("KW_NETWORK_OUTAGE_MOUNTS");
    bed.stop = env("KW_NETWORK_BRICK_STOP");
    bed.start = env("KW_NETWORK_BRICK_START");
    const std::size_t colon = mounts.find(':');
    if (colon == std::string::npos || bed.stop.empty() || bed.start.empty()) {
        why = env("KW_NETWORK_UNAVAILABLE");
        if (why.empty())
            why = "no volume whose brick the test may stop and start: tests/support/network-testbed.sh runs these tests";
        return false;
    }
    const std::string leaf = name + "-" + std::to_string(::getpid());
    bed.a = mounts.substr(0, colon) + "/" + leaf + "/";
    bed.b = mounts.substr(colon + 1) + "/" + leaf + "/";
    std::filesystem::create_directories(bed.a);
    if (!std::filesystem::is_directory(bed.b)) {
        why = "the folder made through " + mounts.substr(0, colon) + " is not seen through the other mount";
        return false;
    }
    return true;
}

// Runs a command of the bed through the shell (spawned, not forked); its exit code, -1 when it
// could not run or ended otherwise.
int RunBedCommand(const std::string& command)
{
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The brick down from Stop() until Start(); started again on the way out whatever happened.
class BrickOutage {
public:
    explicit BrickOutage(const OutageBed& bed) : bed_(bed) {}
    ~BrickOutage()
    {
        if (down_) RunBedCommand(bed_.start);
    }
    BrickOutage(const BrickOutage&) = delete;
    BrickOutage& operator=(const BrickOutage&) = delete;

    int Stop()
    {
        down_ = true;
        return RunBedCommand(bed_.stop);
    }
    int Start()
    {
        const int rc = RunBedCommand(bed_.start);
        down_ = rc != 0;
        return rc;
    }

private:
    const OutageBed& bed_;
    bool down_ = false;
};

// Waits until a file can be made and removed through both mounts again (the clients reconnect to
// the brick on their own time); false, with why, when the watchdog runs out first.
bool AwaitMountsServe(const OutageBed& bed, std::string& why)
{
    const Clock::time_point deadline = Clock::now() + kWatchdog;
    for (const std::string& folder : {bed.a, bed.b}) {
        const std::string probe = folder + "serving-" + std::to_string(::getpid());
        for (;;) {
            std::error_code ec;
            std::ofstream(probe).put('x');
            if (std::filesystem::file_size(probe, ec) == 1 && std::filesystem::remove(probe, ec)) break;
            if (Clock::now() > deadline) {
                why = folder + " does not serve " + std::to_string(kWatchdog.count()) + " s after the brick came back";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return true;
}

std::string StatusText(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status)) +
               (WEXITSTATUS(status) == kw::kFatalErrorExitCode ? " (the key engine's fatal stop)" : "");
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The writers' reply lines as they come, each wait bounded by the watchdog (a writer that misses
// it is killed where the caller asks so). A writer that ends is waited for no more: where the engine stopped it (its
// "stopped <code>" line) once the brick has gone, as the application ends when its files fail,
// that is noted; any other end fails the test.
class Writers {
public:
    void Add(std::unique_ptr<Worker> w, const std::string& label)
    {
        workers_.push_back(std::move(w));
        labels_.push_back(label);
        lines_.emplace_back();
        ended_.push_back(false);
        stops_.emplace_back();
    }
    std::size_t size() const { return workers_.size(); }
    Worker& operator[](std::size_t i) { return *workers_[i]; }
    const std::string& Label(std::size_t i) const { return labels_[i]; }
    bool Ended(std::size_t i) const { return ended_[i]; }
    // "stopped <code>" of a writer the engine ended, else "".
    const std::string& Stop(std::size_t i) const { return stops_[i]; }
    // From now on a writer the engine stops is noted, not failed.
    void AllowStops() { stopsAllowed_ = true; }

    // Forgets the lines that have arrived so far; the writers among whose lines was one that
    // starts with word.
    std::vector<std::string> Drain(const std::string& word = "")
    {
        std::vector<std::string> with;
        for (std::size_t i = 0; i < size(); ++i) {
            bool gone = false;
            for (std::string& line : workers_[i]->TakeLines(gone)) lines_[i].push_back(std::move(line));
            bool found = false;
            for (const std::string& line : lines_[i]) found = found || (!word.empty() && line.rfind(word, 0) == 0);
            if (found) with.push_back(labels_[i]);
            lines_[i].clear();
        }
        return with;
    }

    // Waits until every writer still there has sent a line that starts with word (the lines before
    // it are passed over); each such line in seen ("" for a writer that has ended or missed it).
    // False, with why, when the wait (the watchdog unless given) ran out first; with kill the writers
    // that missed it are then killed.
    bool AwaitEach(const std::string& word, const std::string& phase, std::vector<std::string>& seen,
                   std::string& why, bool kill = false, Clock::duration wait = kWatchdog)
    {
        seen.assign(size(), std::string());
        const Clock::time_point deadline = Clock::now() + wait;
        std::vector<bool> done(ended_);
        for (;;) {
            bool all = true;
            for (std::size_t i = 0; i < size(); ++i) {
                while (!done[i] && !lines_[i].empty()) {
                    const std::string line = lines_[i].front();
                    lines_[i].pop_front();
                    if (line == word || line.rfind(word + " ", 0) == 0) {
                        seen[i] = line;
                        done[i] = true;
                    }
                }
                if (!done[i] && ended_[i]) {
                    done[i] = true;
                }
                all = all && done[i];
            }
            if (all) return true;
            if (!Receive(deadline, phase)) {
                why = phase + ":";
                for (std::size_t i = 0; i < size(); ++i) {
                    if (done[i]) continue;
                    why += " " + labels_[i] + " sent no \"" + word + "\" within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s" +
                           (kill ? ", killed;" : ";");
                    if (!kill) continue;
                    workers_[i]->Kill();
                    ended_[i] = true;
                }
                return false;
            }
        }
    }

private:
    // Reads what has arrived, waiting until something has; false when the deadline passes first.
    bool Receive(Clock::time_point deadline, const std::string& phase)
    {
        std::vector<pollfd> fds;
        for (std::size_t i = 0; i < size(); ++i) fds.push_back({ended_[i] ? -1 : workers_[i]->ReplyFd(), POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || ::poll(fds.data(), fds.size(), static_cast<int>(left)) == 0) return false;
        for (std::size_t i = 0; i < size(); ++i) {
            if (ended_[i]) continue;
            bool gone = false;
            for (std::string& line : workers_[i]->TakeLines(gone)) lines_[i].push_back(std::move(line));
            if (gone) {
                ended_[i] = true;
                const int status = workers_[i]->Wait();
                for (const std::string& line : lines_[i])
                    if (line.rfind("stopped ", 0) == 0) stops_[i] = line;
                if (stops_[i].empty() || !stopsAllowed_)
                    ADD_FAILURE() << labels_[i] << " ended " << phase << ": " << StatusText(status);
            }
        }
        return true;
    }

    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::string> labels_;
    std::vector<std::deque<std::string>> lines_;
    std::vector<bool> ended_;
    std::vector<std::string> stops_;
    bool stopsAllowed_ = false;
};

// What a writer's log says: the ids it tried and those acknowledged.
struct WriterLog {
    std::set<std::int32_t> tried, acknowledged;
};

WriterLog ReadWriterLog(const std::string& path)
{
    WriterLog log;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string op;
        std::int32_t id = 0;
        words >> op;
        words >> id;
        EXPECT_TRUE(words && (op == "?" || op == "+" || op == "x")) << path << ": " << line;
        if (op == "?") log.tried.insert(id);
        if (op == "+") {
            EXPECT_TRUE(log.tried.count(id)) << path << ": acknowledged without its attempt: " << line;
            log.acknowledged.insert(id);
        }
    }
    return log;
}

std::string ExpectedRecord(std::int32_t id)
{
    return kwtest::CrashRecordText(kwtest::StoredGrp(id), kwtest::LoadName(id), kwtest::StoredPayload(id));
}

// Writers on both mounts, by turns.
constexpr int kWriters = 4;
constexpr std::int32_t kIdsPerWriter = 1000000;
// Inserts each writer has acknowledged before the brick goes.
constexpr int kInsertsBefore = 1;

TEST(NetworkOutage, WritersOnBothMountsLiveThroughABrickOutage)
{
    OutageBed bed;
    std::string why;
    if (!OutageBedOf("outage", bed, why)) GTEST_SKIP() << why;
    kwtest::TempDir logs;

    Writers writers;
    std::vector<std::string> logFiles;
    for (int i = 0; i < kWriters; ++i) {
        const bool mountB = i % 2 != 0;
        auto w = std::make_unique<Worker>();
        const std::string opened = w->Send("sdbopen " + (mountB ? bed.b : bed.a) + " " + std::to_string(101 + i));
        ASSERT_EQ(opened.rfind("ok ", 0), 0u) << "writer " << i << ": " << opened;
        logFiles.push_back(logs.file("writer" + std::to_string(i) + ".log"));
        w->Post("outagewrite " + std::to_string((i + 1) * kIdsPerWriter) + " " + logFiles.back() + " " +
                std::to_string(kInsertsBefore));
        writers.Add(std::move(w), "writer " + std::to_string(i) + " (mount " + (mountB ? "b" : "a") + ")");
    }

    std::vector<std::string> seen;
    ASSERT_TRUE(writers.AwaitEach("ready", "before the outage", seen, why)) << why;

    // From here on a failing step still lets the brick come back and the fresh opener look; a
    // writer that misses a step is given the next one, and killed only at the end.
    BrickOutage outage(bed);
    writers.Drain();
    writers.AllowStops();
    ASSERT_EQ(outage.Stop(), 0) << "the bed could not stop the brick";
    const Clock::time_point stopped = Clock::now();
    EXPECT_TRUE(writers.AwaitEach("down", "while the brick was down", seen, why))
        << why << " (neither an error nor an acknowledged insert)";
    std::string firstCodes;
    for (std::size_t i = 0; i < writers.size(); ++i)
        firstCodes += " " + (!seen[i].empty() ? seen[i].substr(5) : !writers.Stop(i).empty() ? writers.Stop(i) : "-");
    // The outage lasts on the real clock: the client's reconnect and the engine's waits run on it.
    std::this_thread::sleep_until(stopped + kOutage);
    const std::vector<std::string> upWhileDown = writers.Drain("up");
    EXPECT_TRUE(upWhileDown.empty()) << "an insert acknowledged while the brick was down by " << upWhileDown.front();
    const Clock::time_point restarting = Clock::now();
    ASSERT_EQ(outage.Start(), 0) << "the bed could not start the brick again";
    ASSERT_TRUE(AwaitMountsServe(bed, why)) << why;
    // Reported, not required: the brick forgets every byte-range lock when it restarts, and the
    // bed's volume then leaves dead every descriptor that held one (rather than reopening it as if
    // its locks were still held), so an open that lived through the outage keeps failing.
    const bool allBack = writers.AwaitEach("up", "after the brick came back", seen, why, false, kBackWait);
    const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarting).count();
    int writing = 0;
    for (const std::string& line : seen) writing += !line.empty();

    for (std::size_t i = 0; i < writers.size(); ++i)
        if (!writers.Ended(i)) writers[i].Post("outagestop");
    std::vector<std::string> replies, stopAnswers;
    EXPECT_TRUE(writers.AwaitEach("ok", "at the end", replies, why, true)) << why << " (hung)";
    // The answers to "outagestop".
    EXPECT_TRUE(writers.AwaitEach("ok", "at the end", stopAnswers, why, true)) << why << " (hung)";
    std::string summary;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        if (!writers.Stop(i).empty()) summary += "\n  " + writers.Label(i) + ": ended by the engine, " + writers.Stop(i);
        if (replies[i].empty()) continue;
        std::istringstream in(replies[i]);
        std::string ok, codes;
        long long acknowledged = 0, failed = 0;
        EXPECT_TRUE(in >> ok >> acknowledged >> failed >> codes) << replies[i];
        EXPECT_GT(failed, 0) << writers.Label(i) << " met no error";
        std::string raised;
        std::getline(in, raised);
        summary += "\n  " + writers.Label(i) + ": " + std::to_string(acknowledged) + " acknowledged, " +
                   std::to_string(failed) + " failed; codes " + codes + (raised.empty() ? "" : ";" + raised);
        // The close of such an open may report that its dead descriptors failed, but it answers
        // and gives every descriptor up: one left open makes the file refuse every other open
        // through the same mount, the fresh opener's below too.
        if (!writers.Ended(i)) {
            const std::string closed = writers[i].Send("sdbclose");
            EXPECT_TRUE(closed == "ok" || closed.rfind("err ", 0) == 0) << writers.Label(i) << ": " << closed;
        }
    }
    std::cout << "[ outage   ] first codes in the outage:" << firstCodes << "; " << writing << " of " << kWriters
              << " writers writing again" << (allBack ? ", " + std::to_string(back) + " ms after the restart began" : "")
              << summary << std::endl;

    // A fresh opener through the second mount while the writers' processes still run (their opens
    // closed): the structural check, then every record.
    Worker fresh;
    const std::string opened = fresh.Send("sdbopen " + bed.b + " 199");
    ASSERT_EQ(opened.rfind("ok ", 0), 0u)
        << "the fresh opener: " << (opened.empty() ? "ended, " + StatusText(fresh.Wait()) : opened);
    const std::string checked = fresh.Send("outagecheck");
    EXPECT_EQ(checked.rfind("ok 0 ", 0), 0u) << "the structural check: " << checked;
    const kwtest::ProbeListing listing = kwtest::ParseProbeListing(fresh.Send("sdblist"));
    ASSERT_TRUE(listing.Ok);
    EXPECT_EQ(kwtest::ProbeTallyDisagreement(listing.Tally), "") << "records and keys disagree:" << listing.Tally;

    std::set<std::int32_t> tried;
    long long acknowledged = 0;
    for (const std::string& file : logFiles) {
        const WriterLog log = ReadWriterLog(file);
        tried.insert(log.tried.begin(), log.tried.end());
        acknowledged += static_cast<long long>(log.acknowledged.size());
        for (const std::int32_t id : log.acknowledged) {
            const auto found = listing.Records.equal_range(id);
            EXPECT_NE(found.first, found.second) << "acknowledged record " << id << " lost (" << file << ")";
        }
    }
    for (const auto& [id, content] : listing.Records) {
        EXPECT_TRUE(tried.count(id)) << "record " << id << " nobody wrote";
        EXPECT_EQ(content, ExpectedRecord(id)) << "record " << id;
        EXPECT_EQ(listing.Records.count(id), 1u) << "record " << id << " more than once";
    }
    EXPECT_GE(static_cast<long long>(listing.Records.size()), acknowledged);
    std::cout << "[ outage   ] the fresh opener found " << listing.Records.size() << " records, " << acknowledged
              << " of them acknowledged; " << checked << std::endl;
    EXPECT_EQ(fresh.Send("sdbclose"), "ok");
}

}  // namespace
