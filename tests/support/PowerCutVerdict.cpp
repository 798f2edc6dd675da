#include "PowerCutVerdict.h"

#include <iterator>
#include <utility>

#include "ProbeListing.h"

namespace kwtest {

namespace {

constexpr const char* kFaultTexts[] = {
    "database made but gone",
    "does not open",
    "structural check fails",
    "listing fails",
    "keys disagree with records",
    "record listed twice",
    "look-up by id fails",
    "acknowledged record lost",
    "record with another step's bytes",
    "record not written yet or deleted",
    "record with bytes never written",
    "bracket half done",
};
static_assert(std::size(kFaultTexts) == kPowerCutFaultKinds);

using Records = std::map<std::int32_t, std::string>;

// Replies may carry torn bytes: shown escaped in reports.
std::string Printable(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

// "ok <payload>", the look-up's reply for a record the listing shows as "<grp>/<name>/<payload>".
std::string LookupReplyFor(const std::string& text) { return "ok " + text.substr(text.rfind('/') + 1); }

std::string Shown(const Records& records, std::int32_t id)
{
    const auto it = records.find(id);
    return it == records.end() ? std::string("none") : it->second;
}

bool SameAt(const Records& a, const Records& b, std::int32_t id) { return Shown(a, id) == Shown(b, id); }

}  // namespace

const char* PowerCutFaultText(PowerCutFault fault) { return kFaultTexts[static_cast<int>(fault)]; }

int ProbeWorkloadSteps(const std::vector<TCrashWrite>& script) { return CrashScriptSteps(script) + 1; }

ProbeExpectation ProbeExpectationAfter(const std::vector<TCrashWrite>& script, int acked)
{
    ProbeExpectation e;
    e.Made = acked > 0;
    e.Acked = CrashStateAfter(script, acked);
    if (acked < ProbeWorkloadSteps(script)) {
        e.InFlight = CrashStateAfter(script, acked + 1);
        e.InFlightStep = acked;
    }
    for (const TCrashWrite& w : script) {
        if (w.step == acked) e.Touched.insert(w.id);
        if (w.op != 'd') e.Written[w.id].insert(CrashRecordText(w.grp, w.name, w.payload));
    }
    return e;
}

std::vector<PowerCutProblem> JudgeProbeState(const ProbeExpectation& expect, const ProbeFindings& found)
{
    std::vector<PowerCutProblem> problems;
    const auto add = [&](PowerCutFault fault, const std::string& detail) {
        problems.push_back({fault, Printable(detail)});
    };
    if (expect.Made && !found.DataFile) add(PowerCutFault::Vanished, "no data file");
    if (found.Opened.rfind("ok", 0) != 0) {
        if (expect.Made || found.DataFile)
            add(PowerCutFault::OpenFailed, found.Opened.empty() ? "the process ended" : found.Opened);
        return problems;
    }
    if (found.Checked != "ok 0")
        add(PowerCutFault::CheckFailed, found.Checked.empty() ? "the process ended" : found.Checked);
    const ProbeListing listing = ParseProbeListing(found.Listing);
    if (!listing.Ok) {
        add(PowerCutFault::ListFailed, found.Listing.empty() ? "the process ended" : found.Listing);
        return problems;
    }
    if (const std::string item = ProbeTallyDisagreement(listing.Tally); !item.empty())
        add(PowerCutFault::KeysDisagree, item);

    Records got;
    for (const auto& [id, text] : listing.Records)
        if (!got.emplace(id, text).second) add(PowerCutFault::Twice, "record " + std::to_string(id));
    for (const auto& [id, text] : got) {
        const auto lookup = found.Lookups.find(id);
        const std::string reply = lookup == found.Lookups.end() ? std::string("none") : lookup->second;
        if (reply != LookupReplyFor(text))
            add(PowerCutFault::LookupFails, "record " + std::to_string(id) + " " + reply);
    }
    const Records& before = expect.Acked;
    const Records& after = expect.InFlight ? *expect.InFlight : expect.Acked;
    if (got == before || got == after) return problems;

    std::set<std::int32_t> ids;
    for (const Records* r : {&std::as_const(got), &before, &after})
        for (const auto& entry : *r) ids.insert(entry.first);
    bool each = true;  // every record on its own is old or new
    for (const std::int32_t id : ids) {
        if (SameAt(got, before, id) || SameAt(got, after, id)) continue;
        each = false;
        const std::string what = "record " + std::to_string(id) + " ";
        const auto written = expect.Written.find(id);
        if (got.count(id) == 0) {
            add(PowerCutFault::Lost, what + Shown(before, id));
        } else if (written == expect.Written.end() || written->second.count(got.at(id)) == 0) {
            add(PowerCutFault::NeverWritten, what + got.at(id));
        } else if (before.count(id) == 0 && after.count(id) == 0) {
            add(PowerCutFault::NotYetOrDeleted, what + got.at(id));
        } else {
            add(PowerCutFault::OtherBytes, what + got.at(id) + " instead of " + Shown(before, id));
        }
    }
    if (each) {
        std::string newer, older;
        for (const std::int32_t id : expect.Touched)
            (SameAt(got, after, id) && !SameAt(got, before, id) ? newer : older) += " " + std::to_string(id);
        add(PowerCutFault::HalfBracket,
            "step " + std::to_string(expect.InFlightStep) + ": new" + newer + ", old" + older);
    }
    return problems;
}

}  // namespace kwtest
