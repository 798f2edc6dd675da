// The judgement of the probe database a fresh process found in a state a power cut left (the
// power-cut tests): what the acknowledged steps of a write script promise, and every way the
// findings break it. Pure code; one thread per object.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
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
};
constexpr int kPowerCutFaultKinds = static_cast<int>(PowerCutFault::HalfBracket) + 1;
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

}  // namespace kwtest
