/*
 * Replays a folder of seed files through the fuzz entry as an ordinary test. The end of a file's
 * name decides whether a record must come back, and each record found must hold the same four
 * numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "version_record_fuzz.h"

namespace kw {
namespace {

// Every seed goes through the fuzz entry; seeds named "..._record(s)" carry a record.
TEST(VersionRecordCorpus, SeedsReplayThroughTheFuzzEntry)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KW_VERSION_RECORD_CORPUS)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = kwtest::ReadFileBytes(entry.path().string());
        const auto v = FuzzVersionRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const bool expectRecord = name.ends_with("_record") || name.ends_with("_records");
        EXPECT_EQ(v.has_value(), expectRecord) << name;
        if (v) {
            EXPECT_EQ(*v, (TModuleVersion{0x00010000, 0, 0x3F, 0x2B})) << name;
        }
        ++seeds;
    }
    // Without this check an empty folder would pass with nothing tested.
    EXPECT_GT(seeds, 0) << "no seeds in " << KW_VERSION_RECORD_CORPUS;
}

}  // namespace
}  // namespace kw
