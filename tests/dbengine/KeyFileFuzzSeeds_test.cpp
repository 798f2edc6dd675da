// Replays the key-file fuzz target's seed corpus in every build (sanitizers on in CI): each
// seed runs to its end, and exactly the damaged ones end in the engine's fatal stop.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KeyFileFuzz.h"
#include "TempDir.h"

namespace {

TEST(KeyFileFuzzSeeds, EverySeedRunsAndOnlyTheDamagedOnesStop) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KW_KEYFILE_CORPUS)) {
        const std::string bytes = kwtest::ReadFileBytes(entry.path().string());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        const int stopped =
            kwfuzz::RunKeyFileInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const std::string name = entry.path().filename().string();
        const bool expectStop = name == "type3_cycle" || name == "type3_shared_child";
        EXPECT_EQ(stopped, expectStop ? 1 : 0) << entry.path();
        ++seen;
    }
    EXPECT_GE(seen, 5);
}

}  // namespace
