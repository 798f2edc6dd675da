// Replays the seed corpora of the fuzz targets over stored state in every build (sanitizers on
// in CI): the check's raw scan of a data file beside an empty key file, the control file, and
// the undo stack's item reader. Each seed runs to its end; the sound ones are read whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "CheckScanFuzz.h"
#include "ControlFileFuzz.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "UndoReaderFuzz.h"

namespace {

// Runs every seed of the corpus; the names in `sound` must give `want`.
void Replay(const std::string& corpus, const std::function<int(const std::uint8_t*, std::size_t)>& run,
            const std::set<std::string>& sound, int want)
{
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KW_FUZZ_CORPUS) / corpus)) {
        const std::string bytes = kwtest::ReadFileBytes(entry.path().string());
        const int result = run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const std::string name = entry.path().filename().string();
        if (sound.count(name)) {
            EXPECT_EQ(want, result) << corpus << "/" << name;
        }
        ++seen;
    }
    EXPECT_GE(seen, static_cast<int>(sound.size()) + 1) << corpus;
}

TEST(StoreFuzzSeeds, EverySeedRunsAndTheSoundOnesAreReadWhole)
{
    kwtest::TempDir tmp;
    kwtest::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    Replay("undo_reader", kwfuzz::RunUndoReaderInput, {"db_update", "cdata_move_delete", "header"}, 1);
    Replay("control_file", kwfuzz::RunControlFileInput, {"empty", "short", "counters_users"}, 1);
    Replay("check_scan", kwfuzz::RunCheckScanInput, {"probe_806"}, 0);
    // A current file beside the empty key file is not converted: its records without keys are
    // damage the check reports (4325).
    Replay("check_scan", kwfuzz::RunCheckScanInput, {"probe_current"}, 4325);
}

}  // namespace
