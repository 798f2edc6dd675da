// The judgement of a probe database found after a power cut: what the acknowledged steps of the
// power-cut workload promise, and each way a finding breaks it named for what it is.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CrashScript.h"
#include "PowerCutVerdict.h"
#include "ProbeListing.h"

namespace power_cut_verdict_test {

using kwtest::PowerCutFault;
using Records = std::map<std::int32_t, std::string>;

// The listing a sound database with these records gives.
std::string ListingOf(const Records& records, const std::string& tally = "")
{
    std::string reply = "ok";
    for (const auto& [id, text] : records) reply += " " + std::to_string(id) + "=" + text;
    const std::string n = std::to_string(records.size());
    return reply + " # " + (tally.empty() ? "P:" + n + ":" + n + ":" + n + " V:1:1:0" : tally);
}

// Found in a database that opens; every listed record found by its id unless lookups say otherwise.
kwtest::ProbeFindings Opened(const std::string& listing, const std::string& checked = "ok 0",
                             const Records& lookups = {})
{
    kwtest::ProbeFindings found{true, "ok 1", checked, listing, lookups};
    for (const auto& [id, text] : kwtest::ParseProbeListing(listing).Records)
        found.Lookups.emplace(id, "ok " + text.substr(text.rfind('/') + 1));
    return found;
}

TEST(PowerCutVerdictTest, TheExpectationFollowsTheAcknowledgedSteps)
{
    const auto& script = kwtest::PowerCutScript();
    const kwtest::ProbeExpectation none = kwtest::ProbeExpectationAfter(script, 0);
    EXPECT_FALSE(none.Made);
    EXPECT_TRUE(none.Acked.empty());
    ASSERT_TRUE(none.InFlight.has_value());
    EXPECT_TRUE(none.InFlight->empty());

    // Steps 0-7 acknowledged; the bracket of step 8 in flight.
    const kwtest::ProbeExpectation e = kwtest::ProbeExpectationAfter(script, 8);
    EXPECT_TRUE(e.Made);
    EXPECT_EQ((Records{{1, "1/a/101"}, {2, "1/b/202"}, {3, "2/c/302"}}), e.Acked);
    EXPECT_EQ((Records{{1, "1/a/102"}, {3, "2/c/302"}, {5, "3/e/501"}}), e.InFlight);
    EXPECT_EQ((std::set<std::int32_t>{1, 2, 5}), e.Touched);
    EXPECT_EQ((std::set<std::string>{"1/b/201", "1/b/202"}), e.Written.at(2));

    const int steps = kwtest::ProbeWorkloadSteps(script);
    const kwtest::ProbeExpectation closed = kwtest::ProbeExpectationAfter(script, steps);
    EXPECT_FALSE(closed.InFlight.has_value());
    EXPECT_EQ(kwtest::CrashStateAfter(script, steps), closed.Acked);
}

TEST(PowerCutVerdictTest, EachFaultIsNamedAndASoundStateHasNone)
{
    const auto& script = kwtest::PowerCutScript();
    const kwtest::ProbeExpectation made = kwtest::ProbeExpectationAfter(script, 8);
    const kwtest::ProbeExpectation unmade = kwtest::ProbeExpectationAfter(script, 0);
    const Records acked = made.Acked;
    const Records next = *made.InFlight;
    const auto with = [](Records r, std::int32_t id, const char* text) {
        if (text)
            r[id] = text;
        else
            r.erase(id);
        return r;
    };
    const struct {
        const char* label;
        const kwtest::ProbeExpectation& expect;
        kwtest::ProbeFindings found;
        std::vector<PowerCutFault> want;
    } cases[] = {
        {"as acknowledged", made, Opened(ListingOf(acked)), {}},
        {"the step in flight done", made, Opened(ListingOf(next)), {}},
        {"never made and not there", unmade, {false, "err 2", "", "", {}}, {}},
        {"never made, made empty by the opener", unmade, {false, "ok 1", "ok 0", ListingOf({}), {}}, {}},
        // Record 2 goes in the bracket in flight.
        {"made and gone", made, {false, "ok 1", "ok 0", ListingOf({}), {}},
         {PowerCutFault::Vanished, PowerCutFault::Lost, PowerCutFault::Lost}},
        {"does not open", made, {true, "err 4325", "", "", {}}, {PowerCutFault::OpenFailed}},
        {"a half-made one that does not open", unmade, {true, "", "", "", {}}, {PowerCutFault::OpenFailed}},
        {"damage found", made, Opened(ListingOf(acked), "ok 4325"), {PowerCutFault::CheckFailed}},
        {"no listing", made, Opened("err read 4 5"), {PowerCutFault::ListFailed}},
        {"keys missing", made, Opened(ListingOf(acked, "P:3:2:3")), {PowerCutFault::KeysDisagree}},
        {"a listed record its id does not find", made, Opened(ListingOf(acked), "ok 0", {{3, "err 4353"}}),
         {PowerCutFault::LookupFails}},
        {"a listed record its id finds with other bytes", made, Opened(ListingOf(acked), "ok 0", {{1, "ok 102"}}),
         {PowerCutFault::LookupFails}},
        {"an id twice", made, Opened("ok 1=1/a/101 2=1/b/202 2=1/b/202 3=2/c/302 # P:4:4:4"), {PowerCutFault::Twice}},
        {"an acknowledged record lost", made, Opened(ListingOf(with(acked, 3, nullptr))), {PowerCutFault::Lost}},
        {"an acknowledged update undone", made, Opened(ListingOf(with(acked, 2, "1/b/201"))), {PowerCutFault::OtherBytes}},
        {"torn bytes", made, Opened(ListingOf(with(acked, 3, "2/c/3\x01\x02"))), {PowerCutFault::NeverWritten}},
        {"an acknowledged delete undone", made, Opened(ListingOf(with(acked, 4, "2/d/401"))),
         {PowerCutFault::NotYetOrDeleted}},
        {"a later step's record", made, Opened(ListingOf(with(acked, 6, "3/f/601"))), {PowerCutFault::NotYetOrDeleted}},
        {"half the bracket", made, Opened(ListingOf(with(acked, 5, "3/e/501"))), {PowerCutFault::HalfBracket}},
    };
    for (const auto& c : cases) {
        std::vector<PowerCutFault> got;
        for (const kwtest::PowerCutProblem& p : kwtest::JudgeProbeState(c.expect, c.found)) got.push_back(p.Fault);
        EXPECT_EQ(c.want, got) << c.label;
    }
}

}  // namespace power_cut_verdict_test
