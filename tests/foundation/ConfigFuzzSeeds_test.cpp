// Replays the seed corpus of the settings-stream fuzz target through its entry.
#include <filesystem>

#include <gtest/gtest.h>

#include "ConfigFuzz.h"
#include "TempDir.h"
#include "TestScopes.h"

namespace kw {
namespace {

TEST(ConfigFuzzSeeds, Streams) {
    kwtest::TempDir tmp;
    kwtest::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    const std::filesystem::path dir = std::filesystem::path(KW_CONFIG_CORPUS) / "config";
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = kwtest::ReadFileBytes(e.path().string());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        FuzzConfigStreams(data, bytes.size());
        // Cut texts too (every fifth length; the legacy records by their last bytes only).
        for (size_t n = bytes.size() > 1024 ? bytes.size() - 16 : 0; n < bytes.size(); n += bytes.size() > 1024 ? 1 : 5) {
            FuzzConfigStreams(data, n);
        }
        ++count;
    }
    EXPECT_GT(count, 0) << dir;
}

TEST(ConfigFuzzSeeds, Codecs) {
    kwtest::TempDir tmp;
    kwtest::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    const std::filesystem::path dir = std::filesystem::path(KW_CONFIG_CORPUS) / "config_codec";
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = kwtest::ReadFileBytes(e.path().string());
        FuzzConfigCodecs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 0) << dir;
}

}  // namespace
}  // namespace kw
