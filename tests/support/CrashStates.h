// The states a machine's disk can be left in when the power goes while a process works, built from
// the process's file-system log (FsOpLog.h) under the page-cache model: a file's writes and
// truncates since its last SyncData may be lost, each on its own; the names made, renamed or
// removed since their folder's last SyncFolder may be lost, the latest first (a lost name made
// takes its file with it, a lost rename or delete is undone). Pure code for the tests of any
// folder; no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FsOpLog.h"

namespace kwtest {

// What the disk holds: every file's bytes by its name below the logged folder.
using FsImage = std::map<std::string, std::string>;

// The ops made before cut whose effect a power cut at cut may lose, in log order: per file its
// writes and truncates since its last SyncData, and the name ops not yet followed by a
// SyncFolder of their folder (of both, for a rename between two).
struct FsAtRisk {
    std::map<std::int32_t, std::vector<std::size_t>> Data;
    std::vector<std::size_t> Names;
};
FsAtRisk FsAtRiskAt(const FsLog& log, std::size_t cut);

// The disk after ops [0, cut) when the effect of the ops in lost never reached it. Every lost op
// must be at risk at cut (FsAtRiskAt), and lost names must be the latest of those at risk;
// std::invalid_argument otherwise.
FsImage FsImageAt(const FsLog& log, std::size_t cut, const std::set<std::size_t>& lost = {});

// The steps acknowledged before cut: the last Ack's step + 1, 0 without one.
int FsAckedBefore(const FsLog& log, std::size_t cut);

// One state: the power went after ops [0, Cut) and the effects of Lost never reached the disk.
struct CrashState {
    std::size_t Cut = 0;
    std::set<std::size_t> Lost;
    std::string Family;  // how it was chosen (see PlanCrashStates)
};

// A line for reports: "power cut after #57 write PROBE.QA1 @2048+2048, 7 steps acknowledged;
// writes lost: #40 write PROBE.QA3 @32+2064, ...".
std::string DescribeCrashState(const FsLog& log, const CrashState& state);

struct CrashPlan {
    std::size_t Budget = 300;  // at most this many states
    std::uint64_t Seed = 1;    // of the samples; the same seed gives the same states
    std::size_t First = 0;     // no state cuts the log before this op (the part a test is about)
};

// The states to check, no two with the same image and the same acknowledged steps, at most the
// plan's budget, none cut before the plan's first op. Families, in the order they are given room:
//   "killed"       every prefix of the log with nothing lost (a killed process);
// at each point where the power most hurts (before every sync, after every acknowledgement, at
// the end):
//   "writes lost"  every write at risk lost at once;
//   "file's writes lost"  the writes at risk of one file lost at once, for each file;
//   "names lost"   every name at risk lost, with and without the writes at risk;
//   "one write lost"      each write at risk lost alone;
//   "latest names lost"   the latest k names at risk lost, for each k;
//   "random"       seeded random subsets of the writes at risk, with a random run of the latest
//                  names.
// Killed processes get up to 35% of the budget, the next three families together up to 70% less
// what the first took, the next two half of what is left, and random subsets fill the rest.
// Families with more states than room give a seeded sample.
std::vector<CrashState> PlanCrashStates(const FsLog& log, const CrashPlan& plan);

}  // namespace kwtest
