// The machine loses power while a worker writes the probe database: the worker runs the power-cut
// workload (made in one step, single inserts, updates and deletes, two brackets, a clean close)
// with every change to the database folder logged; each state a power cut can leave of the log
// (CrashStates.h) is written to a fresh folder, where a fresh worker opens the database, runs the
// structural check and lists every record. Nothing acknowledged may be lost or torn, and the step
// in flight is there whole or not at all. KW_POWERCUT_STATES sets how many states (default 300),
// KW_POWERCUT_SEED the seed of their samples. The tables' delete cascades over several databases
// live a layer above; a test there can log and cut them with the same recorder and builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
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

// Writes the image into an empty folder and asks a fresh worker what it finds there: it opens the
// database, checks it, lists it, and looks up every record listed or written by the workload.
kwtest::ProbeFindings Examine(const kwtest::FsImage& image, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : image) {
        std::filesystem::create_directories((folder / name).parent_path());
        kwtest::WriteFileBytes((folder / name).string(), bytes);
    }
    kwtest::ProbeFindings found;
    found.DataFile = image.count(kDataFile) != 0;
    Worker w;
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

// Each state's problems, the states examined by a few workers at a time. A state that could not be
// examined at all (no worker started) fails the test on its own.
std::vector<std::vector<kwtest::PowerCutProblem>> ExamineAll(const kwtest::FsLog& log,
                                                             const std::vector<kwtest::CrashState>& states,
                                                             const std::filesystem::path& parent)
{
    std::vector<std::vector<kwtest::PowerCutProblem>> problems(states.size());
    std::vector<std::string> unexamined(states.size());
    std::atomic<std::size_t> next{0};
    const auto examine = [&] {
        for (std::size_t i; (i = next++) < states.size();) {
            const std::filesystem::path folder = parent / ("state" + std::to_string(i));
            try {
                const kwtest::ProbeFindings found =
                    Examine(kwtest::FsImageAt(log, states[i].Cut, states[i].Lost), folder);
                problems[i] = kwtest::JudgeProbeState(
                    kwtest::ProbeExpectationAfter(Script(), kwtest::FsAckedBefore(log, states[i].Cut)), found);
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
    const std::size_t bad = Report(log, plan, states, ExamineAll(log, states, dir.path() / "states"));
    EXPECT_EQ(0u, bad) << "of " << states.size() << " states a power cut can leave are not sound (listed above)";
}

}  // namespace power_cut_test
