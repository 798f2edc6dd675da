/*
 * Judges what was found in a database after a power cut against what the acknowledged steps of a
 * workload allow, and returns the disagreements as a list of problems. For the probe workload,
 * ProbeExpectationAfter derives the states before and after the step in flight from the script,
 * and JudgeProbeState compares the findings with them. For the cascade workload, CascadeBillFrom
 * collects the records a bill wrote, and JudgeCascadeState parses the reported lines and has
 * JudgeBill judge both bills by their stage. Both judges stop early when the database could not be
 * opened or listed, since missing records would then prove nothing.
 */
#include "PowerCutVerdict.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

#include "ProbeListing.h"

namespace kwtest {

namespace {

// Indexed by the numeric value of the fault, so the order must follow PowerCutFault; the assert
// below notices a missing text but not two swapped ones.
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
    "record there, one acknowledged before it lost",
    "cascade half done",
};
static_assert(std::size(kFaultTexts) == kPowerCutFaultKinds);

using Records = std::map<std::int32_t, std::string>;

// Replies may carry torn bytes: shown escaped in reports.
std::string Printable(const std::string& text)
{
    // Works on unsigned values so that bytes from 0x80 up are escaped and index kHex correctly:
    // byte 0x9F becomes \x9f. A backslash passes unchanged, so the result is for reading, not for
    // decoding.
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

// Two states also agree on an id when both lack it. "none" can stand for a missing record because
// record texts have the form grp/name/payload.
bool SameAt(const Records& a, const Records& b, std::int32_t id) { return Shown(a, id) == Shown(b, id); }

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Where a bill of the cascade workload stands after the acknowledged steps.
enum class BillStage {
    NotBegun,   // none of its records may be there
    InFlight,   // the step that writes it in flight: the records acknowledged first, in order
    Whole,
    Cascading,  // its cascade in flight: the bill there, or gone with every child
    Deleted,
};

// made and deleted are step numbers counted from 0, acked is the number of steps acknowledged, so
// step number acked is the one in flight. A negative deleted means no step deletes the bill. With
// made 1 and deleted 3, acked 0 to 4 gives NotBegun, InFlight, Whole, Cascading, Deleted.
BillStage StageOf(int made, int deleted, int acked)
{
    if (acked < made) return BillStage::NotBegun;
    if (acked == made) return BillStage::InFlight;
    if (deleted < 0 || acked < deleted) return BillStage::Whole;
    return acked == deleted ? BillStage::Cascading : BillStage::Deleted;
}

// Judges only which records are there; their digests are compared by JudgeCascadeState. The order
// of bill.Records matters: the first must be the bill itself, and the rest must stand in the order
// they were written.
template <class Add>
void JudgeBill(const CascadeBill& bill, const char* label, BillStage stage,
               const std::map<std::string, std::vector<std::string>>& found, Add add)
{
    const auto& records = bill.Records;
    std::vector<bool> there;
    for (const auto& record : records) there.push_back(found.count(record.first) != 0);
    const auto named = [&](std::size_t i) { return records[i].first + " of the " + label; };
    // Equals the number of records when none is missing; then no index is greater and
    // records[firstLost] is not read. With the first and third of three records there, it is 1 and
    // the third is reported, as it outlived an earlier one.
    const auto firstLost = static_cast<std::size_t>(std::find(there.begin(), there.end(), false) - there.begin());
    for (std::size_t i = 0; i < records.size(); ++i) {
        switch (stage) {
        case BillStage::NotBegun:
            if (there[i]) add(PowerCutFault::NotYetOrDeleted, named(i) + ", not written yet");
            break;
        case BillStage::InFlight:
            if (there[i] && i > firstLost) add(PowerCutFault::Unordered, named(i) + ", " + records[firstLost].first + " lost");
            break;
        case BillStage::Whole:
            if (!there[i]) add(PowerCutFault::Lost, named(i));
            break;
        case BillStage::Cascading:
            // A missing child is accepted as long as the bill is there, since the cascade may have
            // been under way; a child left without its bill is the fault.
            if (there[i] && !there[0]) add(PowerCutFault::HalfCascade, named(i) + " without its bill");
            break;
        case BillStage::Deleted:
            if (there[i]) add(PowerCutFault::NotYetOrDeleted, named(i) + ", deleted by the cascade");
            break;
        }
    }
}

}  // namespace

const char* PowerCutFaultText(PowerCutFault fault) { return kFaultTexts[static_cast<int>(fault)]; }

// With this many steps acknowledged nothing is in flight, and ProbeExpectationAfter leaves
// InFlight empty.
int ProbeWorkloadSteps(const std::vector<TCrashWrite>& script) { return CrashScriptSteps(script) + 1; }

// acked counts the acknowledged steps and is also the number of the step in flight: with acked 3,
// steps 0 to 2 are acknowledged, step 3 is in flight, and InFlight is the state after 4 steps.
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
        // Collects each text the script writes for an id, those of later steps included, so that
        // JudgeProbeState can tell a record from the wrong time from bytes no step wrote. A delete
        // adds no text.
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
    // Tests for a prefix, so a reply with more behind "ok" counts as opened. A failure to open is
    // no fault when no step was acknowledged and no data file exists: the cut came before there
    // was a database.
    if (found.Opened.rfind("ok", 0) != 0) {
        if (expect.Made || found.DataFile)
            add(PowerCutFault::OpenFailed, found.Opened.empty() ? "the process ended" : found.Opened);
        return problems;
    }
    // A failed check does not end the judging; the listing may still show which records suffered.
    if (found.Checked != "ok 0")
        add(PowerCutFault::CheckFailed, found.Checked.empty() ? "the process ended" : found.Checked);
    const ProbeListing listing = ParseProbeListing(found.Listing);
    if (!listing.Ok) {
        add(PowerCutFault::ListFailed, found.Listing.empty() ? "the process ended" : found.Listing);
        return problems;
    }
    if (const std::string item = ProbeTallyDisagreement(listing.Tally); !item.empty())
        add(PowerCutFault::KeysDisagree, item);

    // Of a record listed twice the first text stays, and the comparisons below use that one.
    Records got;
    for (const auto& [id, text] : listing.Records)
        if (!got.emplace(id, text).second) add(PowerCutFault::Twice, "record " + std::to_string(id));
    // The listing and the look-up by id must agree: a record listed as 7/AB/xyz has to answer "ok
    // xyz". Ids missing from the listing are not compared here.
    for (const auto& [id, text] : got) {
        const auto lookup = found.Lookups.find(id);
        const std::string reply = lookup == found.Lookups.end() ? std::string("none") : lookup->second;
        if (reply != LookupReplyFor(text))
            add(PowerCutFault::LookupFails, "record " + std::to_string(id) + " " + reply);
    }
    const Records& before = expect.Acked;
    // With no step in flight both names refer to the acknowledged state, so that state alone is
    // accepted.
    const Records& after = expect.InFlight ? *expect.InFlight : expect.Acked;
    // The whole set must equal one of the two states; the rest of the method only finds out how a
    // mixture differs.
    if (got == before || got == after) return problems;

    // The ids of all three states are joined, so that both lost and surplus records are visited.
    std::set<std::int32_t> ids;
    for (const Records* r : {&std::as_const(got), &before, &after})
        for (const auto& entry : *r) ids.insert(entry.first);
    bool each = true;  // every record on its own is old or new
    for (const std::int32_t id : ids) {
        if (SameAt(got, before, id) || SameAt(got, after, id)) continue;
        each = false;
        const std::string what = "record " + std::to_string(id) + " ";
        const auto written = expect.Written.find(id);
        // The order of these cases matters. A missing record comes first because the later ones
        // read got.at(id); it gets here only when both states hold it, as otherwise its absence
        // would match one of them. Next come bytes no step wrote, then a known text for an id
        // neither state holds, and last a known text from another step.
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
    // Each record fits one of the states, yet the whole fits neither: the step in flight took
    // effect in part. If step 4 changes records 1 and 2 and only 1 is new, the detail reads "step
    // 4: new 1, old 2".
    if (each) {
        std::string newer, older;
        for (const std::int32_t id : expect.Touched)
            (SameAt(got, after, id) && !SameAt(got, before, id) ? newer : older) += " " + std::to_string(id);
        add(PowerCutFault::HalfBracket,
            "step " + std::to_string(expect.InFlightStep) + ": new" + newer + ", old" + older);
    }
    return problems;
}

const std::vector<CascadeDatabase> kCascadeDatabases = {
    {"LV", "LV.QA0"},
    {"LVEX", "LVEX.QM0"},
    {"TEXTE", "TEXTE.QC0"},
};

// Keeps the order of the lines, on which JudgeBill relies. Words three to five of an "ack put"
// line form the name and the sixth is the digest; a line of fewer than seven words is passed over.
CascadeBill CascadeBillFrom(const std::vector<std::string>& lines)
{
    CascadeBill bill;
    for (const std::string& line : lines) {
        const std::vector<std::string> w = Words(line);
        if (w.size() >= 7 && w[0] == "ack" && w[1] == "put") bill.Records.emplace_back(w[2] + " " + w[3] + " " + w[4], w[5]);
    }
    return bill;
}

std::vector<PowerCutProblem> JudgeCascadeState(const CascadeBill& owner, const CascadeBill& other, int acked,
                                               const CascadeFindings& found)
{
    std::vector<PowerCutProblem> problems;
    const auto add = [&](PowerCutFault fault, const std::string& detail) {
        problems.push_back({fault, Printable(detail)});
    };
    // From the first acknowledged step on, the data files of all the databases must exist.
    if (acked > 0)
        for (const CascadeDatabase& db : kCascadeDatabases)
            if (found.Files.count(db.DataFile) == 0) add(PowerCutFault::Vanished, db.DataFile);

    std::map<std::string, std::pair<std::string, std::string>> checks;  // database -> code, line
    std::map<std::string, std::vector<std::string>> records;  // name -> digests
    for (const std::string& line : found.Lines) {
        const std::vector<std::string> w = Words(line);
        if (w.size() >= 3 && w[0] == "check") {
            // The code decides later; the text kept for the report is the line without its leading
            // "check ".
            checks[w[1]] = {w[2], line.substr(6)};
        } else if (w.size() >= 2 && w[0] == "finding") {
            add(PowerCutFault::CheckFailed, line.substr(8));
        } else if (w.size() >= 6 && w[0] == "rec") {
            // The name is joined from three words just as in CascadeBillFrom, so the two can be
            // matched as keys. Digests are gathered in a list to make duplicates visible.
            records[w[1] + " " + w[2] + " " + w[3]].push_back(w[4]);
        } else {
            add(PowerCutFault::ListFailed, line);
        }
    }
    // Comes after the parsing, so findings reported before a failure are kept. Without a single
    // check line the failure counts as one of opening, otherwise as one of listing.
    if (found.Reply != "ok") {
        const std::string why = found.Reply.empty() ? std::string("the process ended") : found.Reply;
        add(checks.empty() ? PowerCutFault::OpenFailed : PowerCutFault::ListFailed, why);
        return problems;
    }
    // A good reply is not enough: each database needs its own check line with code 0.
    for (const CascadeDatabase& db : kCascadeDatabases) {
        const auto check = checks.find(db.Name);
        if (check == checks.end())
            add(PowerCutFault::ListFailed, std::string("no check of ") + db.Name);
        else if (check->second.first != "0")
            add(PowerCutFault::CheckFailed, check->second.second);
    }

    // Holds the records of both bills whatever their stage, since presence is judged below. The
    // names of the two bills must differ, or the second one's digest would replace the first's.
    std::map<std::string, std::string> written;  // name -> digest, of both bills
    for (const CascadeBill* bill : {&owner, &other})
        for (const auto& [name, digest] : bill->Records) written[name] = digest;
    for (const auto& [name, digests] : records) {
        if (digests.size() > 1) add(PowerCutFault::Twice, name);
        const auto it = written.find(name);
        if (it == written.end())
            add(PowerCutFault::NeverWritten, name + ", written by no step");
        else if (digests.front() != it->second)
            add(PowerCutFault::NeverWritten, name + " with digest " + digests.front() + " instead of " + it->second);
    }
    // Step 1 writes the owner bill and step 3 deletes it; step 2 writes the second bill, which
    // stays. With 3 steps acknowledged the owner bill is Cascading while the second must be Whole,
    // so a cascade that takes records of the wrong bill shows up as lost ones.
    JudgeBill(owner, "owner bill", StageOf(1, 3, acked), records, add);
    JudgeBill(other, "second bill", StageOf(2, -1, acked), records, add);
    return problems;
}

}  // namespace kwtest
