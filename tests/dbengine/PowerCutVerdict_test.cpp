// The judgement of the databases found after a power cut: what the acknowledged steps of the
// power-cut workloads (the probe's script, the bill cascade) promise, and each way a finding
// breaks it named for what it is.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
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
    // For records 1 and 2 the result reads like "ok 1=1/a/101 2=1/b/202 # P:2:2:2 V:1:1:0". The
    // default tally repeats the number of records three times; a test passes its own, such as
    // "P:3:2:3", to make the counts disagree.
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
    // A lookup answers with what follows the last slash, so "1/a/101" gives "ok 101". emplace
    // leaves an id that is already there alone, so the answers passed in by the caller win over
    // these.
    for (const auto& [id, text] : kwtest::ParseProbeListing(listing).Records)
        found.Lookups.emplace(id, "ok " + text.substr(text.rfind('/') + 1));
    return found;
}

TEST(PowerCutVerdictTest, TheExpectationFollowsTheAcknowledgedSteps)
{
    const auto& script = kwtest::PowerCutScript();
    // With nothing acknowledged the database need not exist, but the step in flight may already
    // have made it, so an empty set of records is allowed as well. That is why InFlight holds an
    // empty map and not no value.
    const kwtest::ProbeExpectation none = kwtest::ProbeExpectationAfter(script, 0);
    EXPECT_FALSE(none.Made);
    EXPECT_TRUE(none.Acked.empty());
    ASSERT_TRUE(none.InFlight.has_value());
    EXPECT_TRUE(none.InFlight->empty());

    // Steps 0-7 acknowledged; the bracket of step 8 in flight.
    const kwtest::ProbeExpectation e = kwtest::ProbeExpectationAfter(script, 8);
    EXPECT_TRUE(e.Made);
    // Acked and InFlight are the two whole states allowed after the cut. The bracket changes
    // record 1 from 101 to 102, drops 2 and adds 5, and those three ids make up Touched; record 3
    // is the same in both.
    EXPECT_EQ((Records{{1, "1/a/101"}, {2, "1/b/202"}, {3, "2/c/302"}}), e.Acked);
    EXPECT_EQ((Records{{1, "1/a/102"}, {3, "2/c/302"}, {5, "3/e/501"}}), e.InFlight);
    EXPECT_EQ((std::set<std::int32_t>{1, 2, 5}), e.Touched);
    // Written keeps the earlier bytes of a record beside the current ones, so that an undone
    // update can be told from bytes that no step wrote.
    EXPECT_EQ((std::set<std::string>{"1/b/201", "1/b/202"}), e.Written.at(2));

    const int steps = kwtest::ProbeWorkloadSteps(script);
    const kwtest::ProbeExpectation closed = kwtest::ProbeExpectationAfter(script, steps);
    // After the last step nothing is in flight, so the acknowledged state is the only one allowed.
    EXPECT_FALSE(closed.InFlight.has_value());
    EXPECT_EQ(kwtest::CrashStateAfter(script, steps), closed.Acked);
}

TEST(PowerCutVerdictTest, EachFaultIsNamedAndASoundStateHasNone)
{
    const auto& script = kwtest::PowerCutScript();
    // Eight acknowledged steps leave a bracket in flight, which the rows on half-done and later
    // work need; zero steps leave a database that may be missing.
    const kwtest::ProbeExpectation made = kwtest::ProbeExpectationAfter(script, 8);
    const kwtest::ProbeExpectation unmade = kwtest::ProbeExpectationAfter(script, 0);
    const Records acked = made.Acked;
    const Records next = *made.InFlight;
    // Takes the records by value, so each row changes a copy of its own. A null text removes the
    // id, any other text sets it.
    const auto with = [](Records r, std::int32_t id, const char* text) {
        if (text)
            r[id] = text;
        else
            r.erase(id);
        return r;
    };
    // Most rows spoil one thing in the acknowledged state. Record 3 is outside the bracket, so its
    // absence is Lost. Record 2 with 201 has bytes once written, hence OtherBytes, while torn
    // bytes are NeverWritten. Record 4 was deleted and 6 comes later, and both give
    // NotYetOrDeleted. Record 5 alone belongs to the bracket, but 1 and 2 still stand as before
    // it, so it is HalfBracket. A lookup must match the listing: "ok 102" fails for a listed 101
    // even though the bracket would write 102.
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
        // Compares order and repeats too: a state that loses two records has to report Lost twice.
        EXPECT_EQ(c.want, got) << c.label;
    }
}

// The bills of the cascade workload as the worker's lines name them: the owner bill (its own
// record first, then a structure entry, a text line and a sheet) and a second bill.
const kwtest::CascadeBill& OwnerBill()
{
    // Six lines give four records, since the "do" and "fail" lines add none. The order matters
    // because the tests pick records by index, 0 being the bill's own record. The static keeps the
    // returned reference valid after the call.
    static const kwtest::CascadeBill bill = kwtest::CascadeBillFrom({
        "ack put LV A 31 11 1",
        "ack put LV C 3131 12 1",
        "do move LV A 31",
        "ack put TEXTE I 3132 13 1",
        "fail text 4320",
        "ack put LVEX D 3133 14 1",
    });
    return bill;
}

const kwtest::CascadeBill& OtherBill()
{
    static const kwtest::CascadeBill bill = kwtest::CascadeBillFrom({"ack put LV A 32 21 2", "ack put LV C 3231 22 2"});
    return bill;
}

// The checker's lines for sound databases holding the records of the bills picked by index
// (owner's, then other's), with extra lines after the checks.
std::vector<std::string> CheckLines(const std::set<std::size_t>& owner, const std::set<std::size_t>& other,
                                    const std::vector<std::string>& extra = {})
{
    // Each database gets a check line with result 0, even when no record is picked.
    std::vector<std::string> lines = {"check LV 0 sound", "check LVEX 0 sound", "check TEXTE 0 sound"};
    // Builds lines such as "rec LV A 31 11 1", whose last field is 1 for the owner bill and 2 for
    // the other. at() throws on an index the bill does not have, so a mistyped row cannot pass
    // unnoticed.
    for (const auto& [bill, picked, id] : {std::tuple{&OwnerBill(), &owner, "1"}, std::tuple{&OtherBill(), &other, "2"}})
        for (const std::size_t i : *picked)
            lines.push_back("rec " + bill->Records.at(i).first + " " + bill->Records.at(i).second + " " + id);
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
}

// Three databases with two files each. The row for a database made and gone lists only two of the
// six names and still expects a single Vanished.
const std::set<std::string> kAllFiles = {"LV.QA0", "LV.QA1", "LVEX.QM0", "LVEX.QM1", "TEXTE.QC0", "TEXTE.QC1"};

TEST(PowerCutVerdictTest, TheWorkersLinesGiveEachBillsRecordsInTheOrderTheyWereAcknowledged)
{
    const std::vector<std::pair<std::string, std::string>> want = {
        {"LV A 31", "11"}, {"LV C 3131", "12"}, {"TEXTE I 3132", "13"}, {"LVEX D 3133", "14"}};
    EXPECT_EQ(want, OwnerBill().Records);
}

TEST(PowerCutVerdictTest, EachFaultOfTheBillDatabasesAfterACutCascadeIsNamed)
{
    // Index 0 is the owner bill itself and 1 to 3 are its children; a row with a smaller set
    // leaves the other records out.
    const std::set<std::size_t> owner = {0, 1, 2, 3};
    const std::set<std::size_t> other = {0, 1};
    // acked runs from 0, nothing made, through 1, owner bill in flight, 2, second bill in flight,
    // and 3, cascade in flight, to 4, cascade acknowledged, and 5, closed. A bill in flight must
    // be there as an unbroken start of its order: {0, 1} is sound at 1, {0, 2} is Unordered. While
    // the cascade runs, children may be missing as long as the bill stands, so {0, 2} is sound at
    // 3, but {1, 3} gives one HalfCascade for each child left.
    const struct {
        const char* label;
        int acked;
        kwtest::CascadeFindings found;
        std::vector<PowerCutFault> want;
    } cases[] = {
        {"never made, made empty by the opener", 0, {{}, CheckLines({}, {}), "ok"}, {}},
        {"made, the owner bill in flight with its first records", 1, {kAllFiles, CheckLines({0, 1}, {}), "ok"}, {}},
        {"the second bill in flight", 2, {kAllFiles, CheckLines(owner, {0}), "ok"}, {}},
        {"the cascade in flight, the bill there", 3, {kAllFiles, CheckLines({0, 2}, other), "ok"}, {}},
        {"the cascade in flight, the bill gone with every child", 3, {kAllFiles, CheckLines({}, other), "ok"}, {}},
        {"the cascade in flight, undone", 3, {kAllFiles, CheckLines(owner, other), "ok"}, {}},
        {"closed", 5, {kAllFiles, CheckLines({}, other), "ok"}, {}},
        {"a database made and gone", 1, {{"LV.QA0", "TEXTE.QC0"}, CheckLines({}, {}), "ok"}, {PowerCutFault::Vanished}},
        {"does not open", 2, {kAllFiles, {}, "err 4320"}, {PowerCutFault::OpenFailed}},
        {"the checker ends while listing", 2, {kAllFiles, {"check LV 0 sound", "rec LV A 31 11 1"}, ""},
         {PowerCutFault::ListFailed}},
        {"damage found", 0, {{}, {"check LV 0 sound", "check LVEX 4325 2 faults", "finding LVEX key without record",
                                  "check TEXTE 0 sound"}, "ok"},
         {PowerCutFault::CheckFailed, PowerCutFault::CheckFailed}},
        {"a record twice", 4, {kAllFiles, CheckLines({}, other, {"rec LV C 3231 22 2"}), "ok"}, {PowerCutFault::Twice}},
        {"a record with bytes never written", 4, {kAllFiles, CheckLines({}, {0}, {"rec LV C 3231 99 2"}), "ok"},
         {PowerCutFault::NeverWritten}},
        {"a record no step wrote", 4, {kAllFiles, CheckLines({}, other, {"rec LVEX D 39 99 7"}), "ok"},
         {PowerCutFault::NeverWritten}},
        {"an acknowledged record lost", 2, {kAllFiles, CheckLines({0, 1, 3}, {}), "ok"}, {PowerCutFault::Lost}},
        {"a record of the bill in flight without one acknowledged before it", 1,
         {kAllFiles, CheckLines({0, 2}, {}), "ok"}, {PowerCutFault::Unordered}},
        {"the second bill's record before its step", 1, {kAllFiles, CheckLines({}, {0}), "ok"},
         {PowerCutFault::NotYetOrDeleted}},
        {"children left without their bill", 3, {kAllFiles, CheckLines({1, 3}, other), "ok"},
         {PowerCutFault::HalfCascade, PowerCutFault::HalfCascade}},
        {"a child left after the cascade was acknowledged", 4, {kAllFiles, CheckLines({3}, other), "ok"},
         {PowerCutFault::NotYetOrDeleted}},
        {"the bill back after the cascade was acknowledged", 4, {kAllFiles, CheckLines({0}, other), "ok"},
         {PowerCutFault::NotYetOrDeleted}},
    };
    for (const auto& c : cases) {
        std::vector<PowerCutFault> got;
        // The two bills go in owner first, matching CheckLines; the findings are then judged
        // against the number of acknowledged steps.
        for (const kwtest::PowerCutProblem& p : kwtest::JudgeCascadeState(OwnerBill(), OtherBill(), c.acked, c.found))
            got.push_back(p.Fault);
        // The whole list is compared, so a second fault reported beside the expected one fails the
        // row: bytes never written, for example, must not also count as a lost record.
        EXPECT_EQ(c.want, got) << c.label;
    }
}

}  // namespace power_cut_verdict_test
