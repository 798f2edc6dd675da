// The power-cut simulator's means: the recording file system logs what the disk gets, in a form
// whose replay is the folder as the process left it, and the crash-state builder loses exactly
// what the page-cache model lets a power cut lose, in a bounded, reproducible set of states.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CrashStates.h"
#include "Files.h"
#include "FsOpLog.h"
#include "RecordingFileSystem.h"
#include "TempDir.h"

namespace crash_states_test {

using kwtest::FsImage;
using kwtest::FsLog;
using kwtest::FsOp;
using kwtest::FsOpKind;

// The builders fill an op's fields by position: kind, name, second name, file number, offset,
// bytes, step. Fields a kind does not use get an empty string, 0 or -1. The number identifies the
// file for as long as the log runs, whatever its name becomes.
FsOp Create(const std::string& name, std::int32_t file) { return {FsOpKind::Create, name, "", file, 0, "", -1}; }
FsOp Write(std::int32_t file, std::int64_t offset, const std::string& bytes)
{
    // The name here is a filler that matches no file in the logs below; replay has to find the
    // file by its number, which is how a write follows a rename.
    return {FsOpKind::Write, "f" + std::to_string(file), "", file, offset, bytes, -1};
}
FsOp Cut(std::int32_t file, std::int64_t length)
{
    // A truncate carries its new length in the offset field.
    return {FsOpKind::Truncate, "f" + std::to_string(file), "", file, length, "", -1};
}
FsOp Sync(std::int32_t file) { return {FsOpKind::SyncData, "", "", file, 0, "", -1}; }
FsOp SyncFolder(const std::string& folder) { return {FsOpKind::SyncFolder, folder, "", -1, 0, "", -1}; }
// Names a file by its path alone, without a number, so replay must know which file bears the name
// at that moment. Delete works the same way.
FsOp Rename(const std::string& from, const std::string& to) { return {FsOpKind::Rename, from, to, -1, 0, "", -1}; }
FsOp Delete(const std::string& name) { return {FsOpKind::Delete, name, "", -1, 0, "", -1}; }
FsOp Ack(std::int32_t step) { return {FsOpKind::Ack, "", "", -1, 0, "", step}; }

TEST(CrashStatesTest, WithNothingLostTheImageIsEveryOpReplayed)
{
    // The wanted contents with zero bytes are built with an explicit length, since a plain literal
    // would end at the first zero.
    const struct {
        const char* label;
        FsLog log;
        FsImage want;
    } cases[] = {
        {"writes over and beyond the end", {Create("a", 0), Write(0, 0, "abc"), Write(0, 1, "X"), Write(0, 5, "Z")},
         {{"a", std::string("aXc\0\0Z", 6)}}},
        {"truncates down and up", {Create("a", 0), Write(0, 0, "abcdef"), Cut(0, 2), Cut(0, 4)},
         {{"a", std::string("ab\0\0", 4)}}},
        {"a rename keeps the file, writes follow it",
         {Create("t", 0), Write(0, 0, "ab"), Rename("t", "a"), Write(0, 2, "c")}, {{"a", "abc"}}},
        {"a rename replaces the target",
         {Create("a", 0), Write(0, 0, "old"), Create("t", 1), Write(1, 0, "new"), Rename("t", "a")},
         {{"a", "new"}}},
        {"a deleted file is gone, writes through an open descriptor too",
         {Create("a", 0), Create("b", 1), Delete("a"), Write(0, 0, "x")}, {{"b", ""}}},
        {"found files and subfolders",
         {{FsOpKind::Found, "sub/x", "", 0, 0, "kept", -1}, Create("sub/y", 1), Ack(0)},
         {{"sub/x", "kept"}, {"sub/y", ""}}},
    };
    // The cut is the number of ops that took place, so the log's size means the whole log. In the
    // first case "abc" becomes "aXc", and the write at 5 leaves zeros at 3 and 4.
    for (const auto& c : cases) EXPECT_EQ(c.want, kwtest::FsImageAt(c.log, c.log.size())) << c.label;
}

TEST(CrashStatesTest, WritesAreAtRiskUntilTheirFileIsSyncedAndNamesUntilTheirFolderIs)
{
    // The expectations below are indices into this log, counted from 0: the folder sync is op 6,
    // the rename op 8 and the last sync op 11.
    const FsLog log = {
        Create("a", 0),  Write(0, 0, "x"), Sync(0),          Write(0, 1, "y"), Create("b", 1),          Write(1, 0, "z"),
        SyncFolder(""),  Cut(0, 1),        Rename("b", "c"), Create("s/d", 2), SyncFolder("s"), Sync(1),
    };
    const struct {
        // Ops with an index below the cut have happened. A cut of 3 thus includes the sync at 2,
        // which makes the write at 1 durable but not the name made at 0.
        std::size_t cut;
        // Writes and truncates at risk, by file number; a sync clears only its own file's entry.
        // Between cuts 11 and 12 the sync of file 1 removes op 5, while file 0 keeps 3 and 7.
        std::map<std::int32_t, std::vector<std::size_t>> data;
        // Creates, renames and deletes at risk, in the order of the log. The folder sync at 6
        // settles 0 and 4, and the one for the subfolder settles 9, so only the rename at 8 is
        // left.
        std::vector<std::size_t> names;
    } cases[] = {
        {3, {}, {0}},
        {6, {{0, {3}}, {1, {5}}}, {0, 4}},
        // A sync of the subfolder makes only its own names durable.
        {11, {{0, {3, 7}}, {1, {5}}}, {8}},
        {12, {{0, {3, 7}}}, {8}},
    };
    for (const auto& c : cases) {
        const kwtest::FsAtRisk risk = kwtest::FsAtRiskAt(log, c.cut);
        EXPECT_EQ(c.data, risk.Data) << "cut " << c.cut;
        EXPECT_EQ(c.names, risk.Names) << "cut " << c.cut;
    }
}

TEST(CrashStatesTest, ALostOpLeavesExactlyItsEffectOut)
{
    // The first write is synced and stays. Ops 4, 5 and 6 can be lost one by one: without op 4 the
    // later write still lands at offset 6, so bytes 3 to 5 read as zeros.
    const FsLog holes = {Create("a", 0),   Write(0, 0, "abc"), Sync(0), SyncFolder(""),
                         Write(0, 3, "def"), Write(0, 6, "ghi"), Cut(0, 2)};
    // Both files and both names are durable before the rename, so the rename is the only thing a
    // power cut can undo.
    const FsLog replaced = {Create("a", 0), Write(0, 0, "old"), Sync(0), Create("t", 1), Write(1, 0, "new"),
                            Sync(1),        SyncFolder(""),     Rename("t", "a")};
    const FsLog deleted = {Create("a", 0), Write(0, 0, "abc"), Sync(0), SyncFolder(""), Delete("a")};
    // No folder sync at all: the content is durable from op 2 on, but the create and the rename
    // are both still at risk.
    const FsLog made = {Create("t", 0), Write(0, 0, "x"), Sync(0), Rename("t", "a")};
    const struct {
        const char* label;
        // A reference, so the logs above must outlive the table; several cases share one log.
        const FsLog& log;
        std::size_t cut;
        std::set<std::size_t> lost;
        FsImage want;
    } cases[] = {
        {"a lost write leaves a hole that later writes do not fill", holes, 6, {4},
         {{"a", std::string("abc\0\0\0ghi", 9)}}},
        {"a lost truncate keeps the length", holes, 7, {6}, {{"a", "abcdefghi"}}},
        {"every write lost: the synced content", holes, 7, {4, 5, 6}, {{"a", "abc"}}},
        {"an undone rename brings back both names", replaced, 8, {7}, {{"a", "old"}, {"t", "new"}}},
        {"an undone delete brings the file back", deleted, 5, {4}, {{"a", "abc"}}},
        {"only the latest name lost: the rename", made, 4, {3}, {{"t", "x"}}},
        {"a lost create takes its synced content along", made, 4, {0, 3}, {}},
    };
    // FsImageAt takes the ops before the cut and leaves out the lost ones, and the rest still
    // happen at their own offsets.
    for (const auto& c : cases) EXPECT_EQ(c.want, kwtest::FsImageAt(c.log, c.cut, c.lost)) << c.label;
}

TEST(CrashStatesTest, NoStateLosesWhatThePowerCannotLose)
{
    // At a cut of 6 the names at 0 and 3 and the write at 4 are at risk; the write at 1 is covered
    // by the sync at 2.
    const FsLog log = {Create("a", 0), Write(0, 0, "abc"), Sync(0), Create("b", 1), Write(1, 0, "x"), Ack(0)};
    // Names are lost from the newest backwards, so op 0 may go only together with op 3. Each other
    // set holds an op that is not at risk, and one such op is enough to refuse the set.
    const std::set<std::size_t> refused[] = {
        {1},     // synced
        {2},     // not a change
        {5},     // an acknowledgement
        {0},     // a name at risk, but not the latest
        {4, 6},  // beyond the cut
    };
    for (const auto& lost : refused)
        EXPECT_THROW(kwtest::FsImageAt(log, 6, lost), std::invalid_argument) << "lost #" << *lost.begin();
    // The largest set that may be lost here: both names and the one unsynced write.
    EXPECT_NO_THROW(kwtest::FsImageAt(log, 6, {0, 3, 4}));
}

TEST(CrashStatesTest, AcknowledgedStepsCountUpToTheCut)
{
    const FsLog log = {Create("a", 0), Ack(0), Write(0, 0, "x"), Ack(1), Ack(2)};
    // A cut of 2 includes the acknowledgement at index 1, while a cut of 1 does not. A cut beyond
    // the end counts every acknowledgement in the log.
    const std::pair<std::size_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 2}, {5, 3}, {9, 3}};
    for (const auto& [cut, acked] : cases) EXPECT_EQ(acked, kwtest::FsAckedBefore(log, cut)) << "cut " << cut;
}

// A log with every kind of change over three files, synced now and then.
FsLog MixedLog()
{
    // Two files are written under other names and then renamed into place. Only file 0 is ever
    // synced, so the writes to files 1 and 2 stay at risk up to the end of the log.
    FsLog log = {Create("d~", 0), Write(0, 0, std::string(64, 'd')), Create("k~", 1), Write(1, 0, std::string(64, 'k')),
                 Sync(0),         Rename("k~", "k"),                 Rename("d~", "d"),  Ack(0)};
    log.push_back(Create("j", 2));
    for (int step = 1; step <= 6; ++step) {
        log.push_back(Write(2, 0, std::string(8, static_cast<char>('0' + step))));
        // The offsets stay within the 64 bytes written first, so these writes replace old content
        // and do not lengthen the file: at step 6 this one covers bytes 48 to 55.
        log.push_back(Write(0, 8 * step, std::string(8, static_cast<char>('a' + step))));
        log.push_back(Write(1, 4 * step, std::string(4, static_cast<char>('A' + step))));
        if (step % 2 == 0) log.push_back(Sync(0));
        // The only folder sync. It makes the creates and both renames durable, so the delete at
        // the end is the one name still at risk there.
        if (step == 3) log.push_back(SyncFolder(""));
        // File 2 is written from its start and emptied again in each step, so losing the truncate,
        // the write or both gives different contents.
        log.push_back(Cut(2, 0));
        log.push_back(Ack(step));
    }
    // A name lost at the end, with a write and an acknowledgement after it.
    log.push_back(Delete("j"));
    log.push_back(Write(0, 0, "D"));
    log.push_back(Ack(7));
    return log;
}

TEST(CrashStatesTest, PlansStayWithinTheBudgetAreReproducibleAndLoseOnlyWhatIsAtRisk)
{
    const FsLog log = MixedLog();
    for (const std::size_t budget : {10u, 40u, 400u}) {
        // The second value is the same in the repeated call below, as the plans are to be equal
        // only for equal options.
        const std::vector<kwtest::CrashState> states = kwtest::PlanCrashStates(log, {budget, 7});
        EXPECT_LE(states.size(), budget);
        // A state is the number of acknowledged steps together with the image. The same image
        // after one more acknowledgement is another state, because more work has then been
        // promised.
        std::set<std::pair<int, FsImage>> distinct;
        std::set<std::string> families;
        for (const kwtest::CrashState& s : states) {
            FsImage image;
            // This is the check that only ops at risk are lost: FsImageAt throws for any other
            // set.
            ASSERT_NO_THROW(image = kwtest::FsImageAt(log, s.Cut, s.Lost)) << kwtest::DescribeCrashState(log, s);
            EXPECT_TRUE(distinct.emplace(kwtest::FsAckedBefore(log, s.Cut), image).second)
                << "twice: " << kwtest::DescribeCrashState(log, s);
            families.insert(s.Family);
        }
        if (budget == 400) {
            // Room for all: every distinct prefix, and every family that has states here.
            std::set<std::pair<int, FsImage>> prefixes;
            // Cuts run from the empty log to the complete one. Several may give the same pair, for
            // instance those just before and after a sync, which changes no content; the set keeps
            // one of them.
            for (std::size_t cut = 0; cut <= log.size(); ++cut)
                prefixes.emplace(kwtest::FsAckedBefore(log, cut), kwtest::FsImageAt(log, cut));
            // The states were found distinct above, so equal counts mean that each distinct prefix
            // is planned once with nothing lost.
            EXPECT_EQ(prefixes.size(), static_cast<std::size_t>(std::count_if(
                                           states.begin(), states.end(), [](const auto& s) { return s.Lost.empty(); })));
            // Compared as whole sets, so an unknown family fails the test just as a missing one
            // does.
            const std::set<std::string> all = {"killed", "writes lost", "file's writes lost", "names lost",
                                               "names and writes lost", "one write lost", "latest names lost", "random"};
            EXPECT_EQ(all, families);
        }
        const auto again = kwtest::PlanCrashStates(log, {budget, 7});
        ASSERT_EQ(states.size(), again.size());
        for (std::size_t i = 0; i < states.size(); ++i) {
            // Compared position by position, so the order of the plan must be repeatable as well,
            // not only its content.
            EXPECT_EQ(states[i].Cut, again[i].Cut) << "budget " << budget << " state " << i;
            EXPECT_EQ(states[i].Lost, again[i].Lost) << "budget " << budget << " state " << i;
        }
    }
}

// A plan for the part of the log a test is about: no state cut before its first op, every prefix
// after it, and what was still at risk at that op lost in some states all the same.
TEST(CrashStatesTest, APlanFromAnOpCutsNoEarlierYetLosesWhatWasAtRiskBeforeIt)
{
    const FsLog log = MixedLog();
    // The acknowledgement's index plus one, so that the earliest cut already includes the
    // acknowledgement of step 3.
    const std::size_t first = static_cast<std::size_t>(
        std::find_if(log.begin(), log.end(), [](const FsOp& op) { return op.Kind == FsOpKind::Ack && op.Step == 3; }) -
        log.begin() + 1);
    const std::vector<kwtest::CrashState> states = kwtest::PlanCrashStates(log, {400, 7, first});
    std::set<std::pair<int, FsImage>> prefixes;
    for (std::size_t cut = first; cut <= log.size(); ++cut)
        prefixes.emplace(kwtest::FsAckedBefore(log, cut), kwtest::FsImageAt(log, cut));
    EXPECT_EQ(prefixes.size(), static_cast<std::size_t>(std::count_if(
                                   states.begin(), states.end(), [](const auto& s) { return s.Lost.empty(); })));
    bool earlierLost = false;
    for (const kwtest::CrashState& s : states) {
        EXPECT_GE(s.Cut, first) << kwtest::DescribeCrashState(log, s);
        // The lost ops are ordered, so the first is the earliest; the check for an empty set must
        // come before it is read. File 1 is not synced in this log, so its writes from steps 1 to
        // 3 can supply such a loss.
        earlierLost = earlierLost || (!s.Lost.empty() && *s.Lost.begin() < first);
    }
    EXPECT_TRUE(earlierLost) << "no state loses a write made before the first cut and not synced by then";
}

// Every change through the file layer below the folder, by every kind of call; the rest of the
// disk unlogged.
TEST(RecordingFileSystemTest, ReplayingTheLogGivesTheFolderAsTheProcessLeftIt)
{
    kwtest::TempDir dir;
    // The recorded folder is a subfolder of the temporary one, which leaves room beside it for a
    // file the recorder must ignore.
    const std::filesystem::path root = dir.path() / "db";
    const std::string db = root.string() + "/";
    std::filesystem::create_directories(root / "sub");
    // Written before the recorder starts, so the log has to open with this file's content as a
    // Found op for the replay to have it.
    kwtest::WriteFileBytes(db + "found", "there before");
    FsLog log;
    {
        // Confined to this block: the log is copied out at its end, and the checks that follow
        // read the disk without a recorder.
        kwtest::RecordingFileSystem recorder(db);
        // EXPECT and not ASSERT, because an ASSERT may only be used in a function without a return
        // value. A failed opening gives -1, and the calls that follow then fail too.
        const auto open = [](const std::string& path, kw::FileDisposition disposition) {
            std::int32_t fd = -1;
            EXPECT_EQ(0u, kw::FileOpen(path, kw::FileAccess::ReadWrite, kw::FileShare::ReadWrite, disposition, fd))
                << path;
            return fd;
        };
        std::size_t done = 0;
        std::int64_t at = 0;
        const std::int32_t a = open(db + "a", kw::FileDisposition::CreateNew);
        EXPECT_EQ(0u, kw::FileWrite(a, "hello", 5, done));
        // The next write has no offset of its own, so the recorder must know the file's position:
        // "hello" becomes "hEYlo".
        EXPECT_EQ(0u, kw::FileSeek(a, 1, 0, at));
        EXPECT_EQ(0u, kw::FileWrite(a, "EY", 2, done));
        // Byte 10 lies beyond the end, so the file grows to 11 bytes with zeros between, and the
        // truncate leaves 8 of them.
        EXPECT_EQ(0u, kw::FileWriteAt(a, "!", 1, 10, done));
        EXPECT_EQ(0u, kw::FileTruncate(a, 8));
        EXPECT_EQ(0u, kw::FileSyncData(a));
        EXPECT_EQ(0u, kw::FileClose(a));
        // The file is there already, so this disposition empties it and is logged as a truncate,
        // not as a create.
        const std::int32_t found = open(db + "found", kw::FileDisposition::CreateAlways);
        EXPECT_EQ(0u, kw::FileWrite(found, "new", 3, done));
        EXPECT_EQ(0u, kw::FileClose(found));
        // Not below the recorded folder: the opening, the write and the closing leave no op in the
        // log.
        const std::int32_t outside = open(dir.file("outside"), kw::FileDisposition::CreateNew);
        EXPECT_EQ(0u, kw::FileWrite(outside, "unlogged", 8, done));
        EXPECT_EQ(0u, kw::FileClose(outside));
        EXPECT_EQ(0u, kw::FileMove(db + "a", db + "sub/b"));
        EXPECT_EQ(0u, kw::FileAppendShared(db + "sub/b", "+tail"));
        // Puts "found" in the place of "sub/b", logged as a rename; the content with the appended
        // tail is gone from the folder.
        EXPECT_EQ(0u, kw::FileReplace(db + "found", db + "sub/b"));
        // The log has not seen this file before, so a rename could not be replayed. It is logged
        // as a create and a write of its content.
        EXPECT_EQ(0u, kw::FileMove(dir.file("outside"), db + "in"));
        EXPECT_EQ(0u, kw::FileSyncFolder(db + "sub"));
        const std::int32_t gone = open(db + "gone", kw::FileDisposition::OpenAlways);
        EXPECT_EQ(0u, kw::FileClose(gone));
        EXPECT_EQ(0u, kw::FileDeleteIfUnused(db + "gone"));
        recorder.NoteAck(4);
        log = recorder.Log();
    }
    FsImage disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            disk[entry.path().lexically_relative(root).string()] = kwtest::ReadFileBytes(entry.path().string());
    // The replay is compared with the real folder, and the next line pins that folder to known
    // contents, so two empty maps would not pass.
    EXPECT_EQ(disk, kwtest::FsImageAt(log, log.size()));
    EXPECT_EQ((FsImage{{"sub/b", "new"}, {"in", "unlogged"}}), disk);

    std::vector<FsOpKind> kinds;
    for (const FsOp& op : log) kinds.push_back(op.Kind);
    using K = FsOpKind;
    // The exact sequence matters: the append, for example, shows as a write and a close without an
    // op for its opening, since opening an existing file changes nothing.
    const std::vector<FsOpKind> want = {
        K::Found,    K::Create, K::Write,  K::Write,  K::Write,  K::Truncate, K::SyncData, K::Close, K::Truncate,
        K::Write,    K::Close,  K::Rename, K::Write,  K::Close,  K::Rename,   K::Create,   K::Write, K::SyncFolder,
        K::Create,   K::Close,  K::Delete, K::Ack,
    };
    EXPECT_EQ(want, kinds);
    EXPECT_EQ(1, log[3].Offset) << "the write after the seek";
    // The appended bytes have to be logged at the end of the file as it then was, which is the
    // length of 8 set by the truncate.
    EXPECT_EQ(8, log[12].Offset) << "the appended write";

    const std::string file = dir.file("ops.log");
    kwtest::SaveFsLog(log, file);
    const FsLog loaded = kwtest::LoadFsLog(file);
    ASSERT_EQ(log.size(), loaded.size());
    // The description, the bytes and the file number are compared separately, so a field the
    // description might leave out is still checked for these two.
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(kwtest::DescribeFsOp(log, i), kwtest::DescribeFsOp(loaded, i));
        EXPECT_EQ(log[i].Bytes, loaded[i].Bytes) << i;
        EXPECT_EQ(log[i].File, loaded[i].File) << i;
    }
    kwtest::WriteFileBytes(file, "not a log");
    // Loading must raise for a file that is not a log; an empty log in its place would let a test
    // go on with nothing to replay.
    EXPECT_THROW(kwtest::LoadFsLog(file), std::runtime_error);
}

}  // namespace crash_states_test
