// The machine loses power while a worker writes: the worker runs a workload with every change to
// the database folder logged; each state a power cut can leave of the log (CrashStates.h) is
// written to a fresh folder, where a fresh worker opens the databases, runs the structural check
// and lists every record. Two workloads:
// - the probe database: made in one step, single inserts, updates and deletes, two brackets, a
//   clean close. Nothing acknowledged may be lost or torn, and the step in flight is there whole
//   or not at all;
// - the bill databases (LV, LVEX, TEXTE) with the kill storm's commands: a bill with children in
//   each, a second bill, the first one's delete cascade through its table class (one unit of work
//   that publishes per database, the owner's last), a clean close. Every acknowledged record is
//   there with its bytes, and while the cascade is in flight the bill is still there or gone with
//   every child.
// KW_POWERCUT_STATES sets how many states per workload (default 300 and 180), KW_POWERCUT_SEED
// the seed of their samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CrashScript.h"
#include "CrashStates.h"
#include "FsOpLog.h"
#include "PowerCutVerdict.h"
#include "ProbeListing.h"
#include "TempDir.h"
#include "WorkerClient.h"

namespace power_cut_test {

using kwtest::Worker;

constexpr char kDataFile[] = "PROBE.QA0";
constexpr std::size_t kDefaultStates = 300;
// The cascade's states take longer to check (three databases each).
constexpr std::size_t kDefaultCascadeStates = 180;

// A positive number from the environment, else the fallback.
std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback)
{
    const char* value = std::getenv(name);
    const std::uint64_t n = value ? std::strtoull(value, nullptr, 0) : 0;
    return n > 0 ? n : fallback;
}

const std::vector<kwtest::TCrashWrite>& Script() { return kwtest::PowerCutScript(); }

// Runs the workload in a worker logging every change below folder; the log, or an empty one with
// a failure added.
kwtest::FsLog RunWorkload(const std::string& folder, const std::string& logFile)
{
    Worker w;
    const auto step = [&](const std::string& command, int ack) {
        const std::string reply = w.Send(command);
        if (reply.rfind("ok", 0) != 0) {
            ADD_FAILURE() << command << ": " << reply;
            return false;
        }
        return w.Send("fsack " + std::to_string(ack)) == "ok";
    };
    if (w.Send("fsrecord " + folder) != "ok" || !step("sdbopen " + folder + " 101", 0)) return {};
    const int last = kwtest::ProbeWorkloadSteps(Script()) - 1;
    for (int s = 1; s < last; ++s)
        if (!step("sdbstep powercut " + std::to_string(s), s)) return {};
    if (!step("sdbclose", last)) return {};
    const std::string saved = w.Send("fssave " + logFile);
    if (saved.rfind("ok ", 0) != 0) {
        ADD_FAILURE() << "fssave: " << saved;
        return {};
    }
    return kwtest::LoadFsLog(logFile);
}

// The cascade workload's first bill (deleted by the cascade) has children enough that its unit of
// work publishes in slices; the second is only there to stay untouched.
constexpr int kOwnerChildren = 30;
constexpr int kOtherChildren = 2;

// Posts the command; its reply ("ok ...", "err ...", "timeout", "" when the worker ended) with
// the lines it wrote before it added to lines.
std::string ReplyOf(Worker& w, const std::string& command, std::vector<std::string>& lines)
{
    w.Post(command);
    for (std::string line = w.ReadLine(); !line.empty(); line = w.ReadLine()) {
        if (line.rfind("ok", 0) == 0 || line.rfind("err", 0) == 0 || line == "timeout") return line;
        lines.push_back(line);
    }
    return std::string();
}

struct CascadeRun {
    kwtest::FsLog Log;
    kwtest::CascadeBill Owner;
    kwtest::CascadeBill Other;
};

// Runs the cascade workload (kCascadeWorkloadSteps) in a worker logging every change below
// folder; an empty log with a failure added when a step is refused.
CascadeRun RunCascadeWorkload(const std::string& folder, const std::string& logFile)
{
    Worker w;
    CascadeRun run;
    // The reply of an acknowledged step ("" after a failure) and its lines.
    const auto step = [&](const std::string& command, int ack, std::vector<std::string>& lines) {
        const std::string reply = ReplyOf(w, command, lines);
        const bool refused = std::any_of(lines.begin(), lines.end(),
                                         [](const std::string& line) { return line.rfind("fail", 0) == 0; });
        if (reply.rfind("ok", 0) != 0 || refused) {
            ADD_FAILURE() << command << ": " << reply << (refused ? " after a refusal" : "");
            return std::string();
        }
        return w.Send("fsack " + std::to_string(ack)) == "ok" ? reply : std::string();
    };
    std::vector<std::string> opened, owner, other, cascade, closed;
    if (w.Send("fsrecord " + folder) != "ok" || step("stormopen " + folder + " 101", 0, opened).empty()) return {};
    // Time moves at every reading: the cascade publishes at the same records in every run.
    if (w.Send("stormclock stepping 1") != "ok") return {};
    const std::string made = step("stormbill 7 " + std::to_string(kOwnerChildren), 1, owner);
    if (made.empty() || step("stormbill 7 " + std::to_string(kOtherChildren), 2, other).empty()) return {};
    // "ok <key> <Id>"
    const std::string key = made.substr(3, made.find(' ', 3) - 3);
    if (step("stormcascade 7 " + key, 3, cascade).empty() || step("stormclose", 4, closed).empty()) return {};
    if (std::none_of(cascade.begin(), cascade.end(),
                     [](const std::string& line) { return line.rfind("ack cascade", 0) == 0; })) {
        ADD_FAILURE() << "the cascade was not acknowledged";
        return {};
    }
    const std::string saved = w.Send("fssave " + logFile);
    if (saved.rfind("ok ", 0) != 0) {
        ADD_FAILURE() << "fssave: " << saved;
        return {};
    }
    run.Log = kwtest::LoadFsLog(logFile);
    run.Owner = kwtest::CascadeBillFrom(owner);
    run.Other = kwtest::CascadeBillFrom(other);
    return run;
}

// Writes the image into an empty folder.
void WriteImage(const kwtest::FsImage& image, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : image) {
        std::filesystem::create_directories((folder / name).parent_path());
        kwtest::WriteFileBytes((folder / name).string(), bytes);
    }
}

// Asks a fresh worker what it finds of the image in folder: it opens the probe database, checks
// it, lists it, and looks up every record listed or written by the workload.
kwtest::ProbeFindings Examine(const kwtest::FsImage& image, const std::filesystem::path& folder)
{
    WriteImage(image, folder);
    kwtest::ProbeFindings found;
    found.DataFile = image.count(kDataFile) != 0;
    Worker w;
    // The power went: the system starts anew.
    if (w.Send("fsnewstart") != "ok") return found;
    found.Opened = w.Send("sdbopen " + folder.string() + "/ 102");
    if (found.Opened.rfind("ok", 0) != 0) return found;
    found.Checked = w.Send("sdbcheck");
    found.Listing = w.Send("sdblist");
    std::set<std::int32_t> ids;
    for (const kwtest::TCrashWrite& write : Script()) ids.insert(write.id);
    for (const auto& entry : kwtest::ParseProbeListing(found.Listing).Records) ids.insert(entry.first);
    for (const std::int32_t id : ids) found.Lookups[id] = w.Send("sdbread " + std::to_string(id));
    return found;
}

// Asks a fresh worker what it finds of the image in folder: it opens the bill databases, checks
// each and lists every record of the storm's tables.
kwtest::CascadeFindings ExamineBills(const kwtest::FsImage& image, const std::filesystem::path& folder)
{
    WriteImage(image, folder);
    kwtest::CascadeFindings found;
    for (const auto& entry : image) found.Files.insert(entry.first);
    Worker w;
    if (w.Send("fsnewstart") != "ok") return found;
    found.Reply = ReplyOf(w, "stormcheck " + folder.string() + "/ 99", found.Lines);
    return found;
}

// The problems of the state whose image goes into the folder, after the steps acknowledged.
using StateJudge = std::function<std::vector<kwtest::PowerCutProblem>(
    const kwtest::FsImage& image, const std::filesystem::path& folder, int acked)>;

// Each state's problems, the states examined by a few workers at a time. A state that could not be
// examined at all (no worker started) fails the test on its own.
std::vector<std::vector<kwtest::PowerCutProblem>> ExamineAll(const kwtest::FsLog& log,
                                                             const std::vector<kwtest::CrashState>& states,
                                                             const std::filesystem::path& parent,
                                                             const StateJudge& judge)
{
    std::vector<std::vector<kwtest::PowerCutProblem>> problems(states.size());
    std::vector<std::string> unexamined(states.size());
    std::atomic<std::size_t> next{0};
    const auto examine = [&] {
        for (std::size_t i; (i = next++) < states.size();) {
            const std::filesystem::path folder = parent / ("state" + std::to_string(i));
            try {
                problems[i] = judge(kwtest::FsImageAt(log, states[i].Cut, states[i].Lost), folder,
                                    kwtest::FsAckedBefore(log, states[i].Cut));
            } catch (const std::exception& e) {
                unexamined[i] = e.what();
            }
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };
    const unsigned parallel = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < parallel; ++t) threads.emplace_back(examine);
    examine();
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < states.size(); ++i)
        if (!unexamined[i].empty()) ADD_FAILURE() << kwtest::DescribeCrashState(log, states[i]) << ": " << unexamined[i];
    return problems;
}

// Prints every bad state with its faults, then the states by family (built/bad) and the bad states
// by fault; the number of bad states.
std::size_t Report(const kwtest::FsLog& log, const kwtest::CrashPlan& plan, const std::vector<kwtest::CrashState>& states,
                   const std::vector<std::vector<kwtest::PowerCutProblem>>& problems)
{
    std::map<std::string, std::pair<int, int>> families;
    std::map<int, int> byFault;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        auto& family = families[states[i].Family];
        ++family.first;
        if (problems[i].empty()) continue;
        ++bad;
        ++family.second;
        std::set<int> faults;
        std::string line = kwtest::DescribeCrashState(log, states[i]) + ":";
        for (const kwtest::PowerCutProblem& p : problems[i]) {
            faults.insert(static_cast<int>(p.Fault));
            line += std::string(" ") + kwtest::PowerCutFaultText(p.Fault) + " (" + p.Detail + ");";
        }
        for (const int f : faults) ++byFault[f];
        std::cout << "[ bad state ] " << line << '\n';
    }
    std::cout << "[ power cut ] " << log.size() << " ops logged, seed " << plan.Seed << "; " << states.size()
              << " states built and checked, " << bad << " bad. By family (states/bad):";
    for (const auto& [family, counts] : families)
        std::cout << ' ' << family << ' ' << counts.first << '/' << counts.second << ',';
    std::cout << "\n[ power cut ] bad states by fault:";
    for (const auto& [fault, count] : byFault)
        std::cout << ' ' << kwtest::PowerCutFaultText(static_cast<kwtest::PowerCutFault>(fault)) << ' ' << count << ',';
    std::cout << std::endl;
    return bad;
}

TEST(PowerCutTest, EveryStateAPowerCutLeavesOpensSoundWithEveryAcknowledgedRecord)
{
    kwtest::TempDir dir;
    const std::string folder = dir.file("db") + "/";
    std::filesystem::create_directories(folder);
    const kwtest::FsLog log = RunWorkload(folder, dir.file("ops.log"));
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(kwtest::ProbeWorkloadSteps(Script()), kwtest::FsAckedBefore(log, log.size()))
        << "the workload was not acknowledged to its end";

    const kwtest::CrashPlan plan{FromEnvironment("KW_POWERCUT_STATES", kDefaultStates),
                                 FromEnvironment("KW_POWERCUT_SEED", 1)};
    const std::vector<kwtest::CrashState> states = kwtest::PlanCrashStates(log, plan);
    const auto judge = [](const kwtest::FsImage& image, const std::filesystem::path& at, int acked) {
        return kwtest::JudgeProbeState(kwtest::ProbeExpectationAfter(Script(), acked), Examine(image, at));
    };
    const std::size_t bad = Report(log, plan, states, ExamineAll(log, states, dir.path() / "states", judge));
    EXPECT_EQ(0u, bad) << "of " << states.size() << " states a power cut can leave are not sound (listed above)";
}

TEST(PowerCutTest, ACascadeOverTheBillDatabasesCutByAPowerCutLeavesNoChildWithoutItsBill)
{
    kwtest::TempDir dir;
    const std::string folder = dir.file("project") + "/";
    std::filesystem::create_directories(folder);
    const CascadeRun run = RunCascadeWorkload(folder, dir.file("ops.log"));
    ASSERT_FALSE(run.Log.empty());
    ASSERT_EQ(kwtest::kCascadeWorkloadSteps, kwtest::FsAckedBefore(run.Log, run.Log.size()));
    ASSERT_EQ(static_cast<std::size_t>(2 + 3 * kOwnerChildren), run.Owner.Records.size());
    ASSERT_EQ(static_cast<std::size_t>(2 + 3 * kOtherChildren), run.Other.Records.size());

    // The states from the owner bill's acknowledgement on: the second bill made beside it, the
    // cascade and the close (making a bill is single writes, which the probe's workload covers).
    kwtest::CrashPlan plan{FromEnvironment("KW_POWERCUT_STATES", kDefaultCascadeStates),
                           FromEnvironment("KW_POWERCUT_SEED", 1)};
    for (std::size_t i = 0; i < run.Log.size(); ++i)
        if (run.Log[i].Kind == kwtest::FsOpKind::Ack && run.Log[i].Step == 1) plan.First = i + 1;
    std::cout << "[ power cut ] states cut from " << kwtest::DescribeFsOp(run.Log, plan.First) << " on" << std::endl;
    const std::vector<kwtest::CrashState> states = kwtest::PlanCrashStates(run.Log, plan);
    const auto judge = [&run](const kwtest::FsImage& image, const std::filesystem::path& at, int acked) {
        return kwtest::JudgeCascadeState(run.Owner, run.Other, acked, ExamineBills(image, at));
    };
    const std::size_t bad = Report(run.Log, plan, states, ExamineAll(run.Log, states, dir.path() / "states", judge));
    EXPECT_EQ(0u, bad) << "of " << states.size() << " states a power cut can leave are not sound (listed above)";
}

}  // namespace power_cut_test
