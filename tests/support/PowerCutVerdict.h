// The judgement of the databases a fresh process found in a state a power cut left (the power-cut
// tests): the probe database after a write script, and the bill databases after a bill's delete
// cascade; what the acknowledged steps promise, and every way the findings break it. Pure code;
// one thread per object.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CrashScript.h"

namespace kwtest {

// What may be found after the workload's first Acked steps were acknowledged. The workload's
// step 0 makes the database, the script's steps write, and the step after them closes it.
struct ProbeExpectation {
    bool Made = false;                                  // step 0 acknowledged
    std::map<std::int32_t, std::string> Acked;          // records after the acknowledged steps
    std::optional<std::map<std::int32_t, std::string>> InFlight;  // after the next step, if any
    int InFlightStep = -1;
    std::set<std::int32_t> Touched;                     // the records the next step writes
    std::map<std::int32_t, std::set<std::string>> Written;  // every content any step gives a record
};
ProbeExpectation ProbeExpectationAfter(const std::vector<TCrashWrite>& script, int acked);
// The workload's steps: make, the script's, close.
int ProbeWorkloadSteps(const std::vector<TCrashWrite>& script);

// What the fresh process found: whether the state held the data file, and its replies to
// "sdbopen", "sdbcheck", "sdblist" and "sdbread <id>" ("" for a reply it never gave).
struct ProbeFindings {
    bool DataFile = false;
    std::string Opened;
    std::string Checked;
    std::string Listing;
    std::map<std::int32_t, std::string> Lookups;  // by id: at least every id the listing shows
};

enum class PowerCutFault {
    Vanished,      // a database acknowledged as made has no data file
    OpenFailed,
    CheckFailed,   // the structural check found damage
    ListFailed,
    KeysDisagree,  // records and keys counted apart
    Twice,         // an id listed twice
    LookupFails,   // a listed record not found by its id, or found with other bytes
    Lost,          // an acknowledged record missing
    OtherBytes,    // a record with content of another step than the acknowledged or the next
    NotYetOrDeleted,  // a record no step up to the next wrote, or one an acknowledged step deleted
    NeverWritten,  // content no step ever gave the record: torn or foreign
    HalfBracket,   // some records of the bracket in flight new, others old
    Unordered,     // a record there while one acknowledged before it is lost
    HalfCascade,   // a child there whose owner a cascade in flight deleted
};
constexpr int kPowerCutFaultKinds = static_cast<int>(PowerCutFault::HalfCascade) + 1;
// A few words on the kind, for reports.
const char* PowerCutFaultText(PowerCutFault fault);

struct PowerCutProblem {
    PowerCutFault Fault;
    std::string Detail;
};
// Every fault of the findings against the expectation; none when the state is sound: the
// database opens (or, never acknowledged as made, has no data file), the check passes, keys
// agree with records, and the records are exactly those of the acknowledged steps or of the next.
std::vector<PowerCutProblem> JudgeProbeState(const ProbeExpectation& expect, const ProbeFindings& found);

// The cascade workload over the bill databases, driven with the kill storm's worker commands:
// step 0 makes the databases (LV, LVEX, TEXTE), step 1 makes the owner bill with its children,
// step 2 a second bill with its children, step 3 deletes the owner bill through its table class
// (one unit of work over the databases), step 4 closes them.
constexpr int kCascadeWorkloadSteps = 5;
// The databases of the workload and their data files.
struct CascadeDatabase {
    const char* Name;
    const char* DataFile;
};
extern const std::vector<CascadeDatabase> kCascadeDatabases;

// A bill the workload made: its records ("<db> <letter> <key>", as the storm's lines name them)
// with their digests, in the order the worker acknowledged them, the bill's own first.
struct CascadeBill {
    std::vector<std::pair<std::string, std::string>> Records;
};
// The bill whose records the lines of "stormbill" acknowledge ("ack put ..."; others are skipped).
CascadeBill CascadeBillFrom(const std::vector<std::string>& lines);

// What the fresh process found: the names the state holds in the folder, and the lines of its
// "stormcheck" before the reply ("ok", "err <code>", "" when it ended first).
struct CascadeFindings {
    std::set<std::string> Files;
    std::vector<std::string> Lines;
    std::string Reply;
};

// Every fault of the findings after the workload's first acked steps; none when the state is
// sound: every database acknowledged as made is there, opens and passes the structural check,
// no record is there twice or with bytes never written, a bill made by an acknowledged step is
// there whole (the one in flight has a prefix of its records, in the order they were
// acknowledged), and the owner bill is whole before the cascade, gone with every child once it
// was acknowledged, and in between still there or gone with every child.
std::vector<PowerCutProblem> JudgeCascadeState(const CascadeBill& owner, const CascadeBill& other, int acked,
                                               const CascadeFindings& found);

}  // namespace kwtest
