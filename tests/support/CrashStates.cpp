/*
 * Works out which file contents a kill or a power cut could leave behind, given a log of file
 * operations. A state is a cut, before which the ops with a smaller index have run, plus the set
 * of those ops that never reached the disk. FsAtRiskAt finds the ops that may be missing at a cut,
 * and FsImageAt replays the others and rejects a loss that does not fit. PlanCrashStates builds
 * candidates from the first, tells them apart by the second and spreads a budget over several
 * families of loss.
 */
#include "CrashStates.h"

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>

namespace kwtest {

namespace {

bool IsDataOp(FsOpKind kind) { return kind == FsOpKind::Write || kind == FsOpKind::Truncate; }

// Found belongs to neither group, so a file that was there at the start can never be listed as
// lost.
bool IsNameOp(FsOpKind kind)
{
    return kind == FsOpKind::Create || kind == FsOpKind::Rename || kind == FsOpKind::Delete;
}

// The points from first on where a power cut loses most: before every sync (everything since the
// last one is at risk), after every acknowledgement (what was promised must be durable) and at
// the end.
std::vector<std::size_t> CutPoints(const FsLog& log, std::size_t first)
{
    std::set<std::size_t> cuts{log.size()};
    for (std::size_t i = 0; i < log.size(); ++i) {
        // A cut at i leaves op i out, while i + 1 includes it: a sync at 7 gives cut 7, an
        // acknowledgement at 9 gives cut 10.
        if (log[i].Kind == FsOpKind::SyncData || log[i].Kind == FsOpKind::SyncFolder) cuts.insert(i);
        if (log[i].Kind == FsOpKind::Ack) cuts.insert(i + 1);
    }
    // The log's size is in the set, so the result is not empty as long as first does not exceed
    // it; the random phase takes a modulo by this count.
    return {cuts.lower_bound(first), cuts.end()};
}

// Tells images apart by their bytes and the steps acknowledged with them.
class DistinctStates {
public:
    explicit DistinctStates(const FsLog& log) : log_(log) {}
    // Adds the state when no state with its image and acknowledgements is there yet.
    bool Add(CrashState state, std::vector<CrashState>& out)
    {
        std::string key = std::to_string(FsAckedBefore(log_, state.Cut));
        for (const auto& [name, bytes] : FsImageAt(log_, state.Cut, state.Lost)) {
            // The size goes before the bytes because contents may hold zero bytes themselves,
            // which would blur where one file ends and the next begins.
            key += '\0' + name + '\0' + std::to_string(bytes.size()) + '\0';
            key += bytes;
        }
        if (!seen_.insert(std::hash<std::string>{}(key)).second) return false;
        out.push_back(std::move(state));
        return true;
    }

private:
    const FsLog& log_;
    std::set<std::size_t> seen_;
};

// Adds candidates until room states are taken: all of them in order when there is room,
// else a seeded sample.
void Take(std::vector<CrashState> candidates, std::size_t room, std::mt19937_64& random, DistinctStates& distinct,
          std::vector<CrashState>& out)
{
    // Without the shuffle a tight room would be filled from the earliest cuts alone.
    if (candidates.size() > room) std::shuffle(candidates.begin(), candidates.end(), random);
    std::size_t taken = 0;
    for (CrashState& c : candidates) {
        if (taken == room) break;
        // A duplicate uses up no room, so a later candidate can take its place.
        if (distinct.Add(std::move(c), out)) ++taken;
    }
}

std::set<std::size_t> AllData(const FsAtRisk& risk)
{
    std::set<std::size_t> all;
    for (const auto& [file, ops] : risk.Data) all.insert(ops.begin(), ops.end());
    return all;
}

// The latest count names at risk.
std::set<std::size_t> LatestNames(const FsAtRisk& risk, std::size_t count)
{
    // The count must not exceed the number of names at risk. Callers pass a suffix because name
    // ops are lost from the newest backwards, never with a gap.
    return {risk.Names.end() - static_cast<std::ptrdiff_t>(count), risk.Names.end()};
}

std::set<std::size_t> Joined(std::set<std::size_t> a, const std::set<std::size_t>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace

FsAtRisk FsAtRiskAt(const FsLog& log, std::size_t cut)
{
    cut = std::min(cut, log.size());
    std::map<std::int32_t, std::size_t> synced;       // file -> its last SyncData
    std::map<std::string, std::size_t> folderSynced;  // folder -> its last SyncFolder
    for (std::size_t i = 0; i < cut; ++i) {
        if (log[i].Kind == FsOpKind::SyncData) synced[log[i].File] = i;
        if (log[i].Kind == FsOpKind::SyncFolder) folderSynced[log[i].Path] = i;
    }
    // True when no sync of the key follows op i: with the last sync at 5, op 3 is durable and op 8
    // is at risk.
    const auto after = [](const auto& syncs, const auto& key, std::size_t i) {
        const auto it = syncs.find(key);
        return it == syncs.end() || it->second < i;
    };
    FsAtRisk risk;
    for (std::size_t i = 0; i < cut; ++i) {
        const FsOp& op = log[i];
        if (IsDataOp(op.Kind) && after(synced, op.File, i)) risk.Data[op.File].push_back(i);
        // A rename touches two folders and stays at risk until both are synced after it. Syncing a
        // file's data does not make its name durable, nor the other way round.
        if (IsNameOp(op.Kind) && (after(folderSynced, FsFolderOf(op.Path), i) ||
                                  (op.Kind == FsOpKind::Rename && after(folderSynced, FsFolderOf(op.To), i))))
            risk.Names.push_back(i);
    }
    return risk;
}

FsImage FsImageAt(const FsLog& log, std::size_t cut, const std::set<std::size_t>& lost)
{
    if (cut > log.size()) throw std::invalid_argument("cut beyond the log");
    if (!lost.empty()) {
        const FsAtRisk risk = FsAtRiskAt(log, cut);
        const std::set<std::size_t> data = AllData(risk);
        std::size_t names = 0;
        for (const std::size_t i : lost) {
            // This check comes first because it also keeps the index into the log within bounds.
            if (i >= cut) throw std::invalid_argument("a lost op beyond the cut");
            if (IsNameOp(log[i].Kind)) {
                ++names;
            } else if (data.count(i) == 0) {
                throw std::invalid_argument(DescribeFsOp(log, i) + " is durable at the cut");
            }
        }
        // Lost name ops must be exactly the newest ones at risk. With names at risk 4, 9 and 12,
        // losing 12 or 9 and 12 passes, while losing 9 alone throws.
        if (names > risk.Names.size() || !std::includes(lost.begin(), lost.end(), risk.Names.end() - names,
                                                        risk.Names.end()))
            throw std::invalid_argument("lost names are not the latest at risk");
    }
    // Contents are keyed by file, not by name, so writes still land when a create or rename was
    // lost or the name has since moved.
    std::map<std::int32_t, std::string> content;
    std::map<std::string, std::int32_t> names;
    for (std::size_t i = 0; i < cut; ++i) {
        if (lost.count(i) != 0) continue;
        const FsOp& op = log[i];
        switch (op.Kind) {
        case FsOpKind::Found:
            names[op.Path] = op.File;
            content[op.File] = op.Bytes;
            break;
        case FsOpKind::Create:
            names[op.Path] = op.File;
            content[op.File].clear();
            break;
        case FsOpKind::Write: {
            std::string& bytes = content[op.File];
            const auto end = static_cast<std::size_t>(op.Offset) + op.Bytes.size();
            // A gap is filled with zeros, as when an earlier append was lost: an empty file
            // written with 4 bytes at offset 12 becomes 16 bytes long, the first 12 of them zero.
            if (bytes.size() < end) bytes.resize(end, '\0');
            bytes.replace(static_cast<std::size_t>(op.Offset), op.Bytes.size(), op.Bytes);
            break;
        }
        case FsOpKind::Truncate:
            content[op.File].resize(static_cast<std::size_t>(op.Offset), '\0');
            break;
        case FsOpKind::Rename: {
            // A source whose own name was lost has nothing to rename.
            const auto from = names.find(op.Path);
            if (from == names.end()) break;
            const std::int32_t file = from->second;
            // The file number is copied out beforehand because erasing invalidates the iterator.
            // An existing target name is simply pointed at the new file.
            names.erase(from);
            names[op.To] = file;
            break;
        }
        case FsOpKind::Delete:
            names.erase(op.Path);
            break;
        default:
            break;
        }
    }
    FsImage image;
    // Contents that no name refers to any more drop out here.
    for (const auto& [name, file] : names) image[name] = content[file];
    return image;
}

int FsAckedBefore(const FsLog& log, std::size_t cut)
{
    int acked = 0;
    // Steps count from 0, so an acknowledged step 0 yields 1. The last acknowledgement before the
    // cut decides.
    for (std::size_t i = 0; i < std::min(cut, log.size()); ++i)
        if (log[i].Kind == FsOpKind::Ack) acked = log[i].Step + 1;
    return acked;
}

std::string DescribeCrashState(const FsLog& log, const CrashState& state)
{
    std::string line = state.Cut == 0 ? "power cut before the first op"
                                      : "power cut after " + DescribeFsOp(log, state.Cut - 1);
    const int acked = FsAckedBefore(log, state.Cut);
    line += ", " + std::to_string(acked) + (acked == 1 ? " step" : " steps") + " acknowledged";
    if (state.Lost.empty()) return line + ", nothing lost";
    constexpr std::size_t kNamed = 4;
    line += "; " + state.Family + ":";
    std::size_t named = 0;
    for (const std::size_t i : state.Lost) {
        if (named++ == kNamed) break;
        line += " " + DescribeFsOp(log, i) + ",";
    }
    line.pop_back();
    // The count covers all lost ops, including the four already named.
    if (state.Lost.size() > kNamed) line += " ... (" + std::to_string(state.Lost.size()) + " ops)";
    return line;
}

std::vector<CrashState> PlanCrashStates(const FsLog& log, const CrashPlan& plan)
{
    // One generator serves every phase, so a change to an earlier phase also shifts the later
    // random draws.
    std::mt19937_64 random(plan.Seed);
    DistinctStates distinct(log);
    std::vector<CrashState> out;
    const std::size_t from = std::min(plan.First, log.size());
    const std::vector<std::size_t> cuts = CutPoints(log, from);

    std::vector<CrashState> killed;
    // A killed process loses nothing it has already written, so every position is a candidate
    // here, not just the cut points.
    for (std::size_t cut = from; cut <= log.size(); ++cut) killed.push_back({cut, {}, "killed"});
    std::vector<CrashState> first;
    std::vector<CrashState> second;
    for (const std::size_t cut : cuts) {
        const FsAtRisk risk = FsAtRiskAt(log, cut);
        const std::set<std::size_t> data = AllData(risk);
        const std::set<std::size_t> names = LatestNames(risk, risk.Names.size());
        if (!data.empty()) first.push_back({cut, data, "writes lost"});
        if (risk.Data.size() > 1)
            for (const auto& [file, ops] : risk.Data)
                first.push_back({cut, {ops.begin(), ops.end()}, "file's writes lost"});
        if (!names.empty()) {
            first.push_back({cut, names, "names lost"});
            if (!data.empty()) first.push_back({cut, Joined(names, data), "names and writes lost"});
        }
        // With a single write at risk this would repeat the "writes lost" state.
        if (data.size() > 1)
            for (const std::size_t i : data) second.push_back({cut, {i}, "one write lost"});
        // Stops short of the full count, which "names lost" already covers.
        for (std::size_t k = 1; k < risk.Names.size(); ++k)
            second.push_back({cut, LatestNames(risk, k), "latest names lost"});
    }
    Take(std::move(killed), plan.Budget * 35 / 100, random, distinct, out);
    // Room unused by the kills passes on: with a budget of 100, 20 kills leave 50 here, 35 leave
    // 35. The subtraction cannot wrap, as the kills take at most 35 percent.
    Take(std::move(first), plan.Budget * 70 / 100 - out.size(), random, distinct, out);
    Take(std::move(second), (plan.Budget - out.size()) / 2, random, distinct, out);

    // Random subsets until the budget is used, or until new ones stop coming.
    for (std::size_t attempt = 0; out.size() < plan.Budget && attempt < 20 * plan.Budget; ++attempt) {
        const std::size_t cut = cuts[random() % cuts.size()];
        const FsAtRisk risk = FsAtRiskAt(log, cut);
        CrashState state{cut, {}, "random"};
        for (const auto& [file, ops] : risk.Data)
            for (const std::size_t i : ops)
                if (random() % 2 == 0) state.Lost.insert(i);
        // Data ops are dropped independently, but names again only as a suffix of 1 up to all of
        // them, or FsImageAt would throw.
        if (!risk.Names.empty() && random() % 2 == 0)
            state.Lost = Joined(std::move(state.Lost), LatestNames(risk, 1 + random() % risk.Names.size()));
        if (!state.Lost.empty()) distinct.Add(std::move(state), out);
    }
    // Being stable, the sort keeps the order of the families within one cut.
    std::stable_sort(out.begin(), out.end(), [](const CrashState& a, const CrashState& b) { return a.Cut < b.Cut; });
    return out;
}

}  // namespace kwtest
