// Replays the seed corpora of the settings-file and GUID fuzz targets through their entries.
#include <filesystem>

#include <gtest/gtest.h>

#include "ServicesFuzz.h"
#include "TempDir.h"

namespace kw {
namespace {

void Replay(const char* folder, void (*entry)(const uint8_t*, std::size_t)) {
    const std::filesystem::path dir = std::filesystem::path(KW_SERVICES_CORPUS) / folder;
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = kwtest::ReadFileBytes(e.path().string());
        entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // Every prefix too: cut files are the parsers' most common outside input.
        for (size_t n = 0; n < bytes.size(); ++n) entry(reinterpret_cast<const uint8_t*>(bytes.data()), n);
        ++count;
    }
    EXPECT_GT(count, 0) << dir;
}

TEST(ServicesFuzzSeeds, Profile) { Replay("profile", FuzzProfileDocument); }
TEST(ServicesFuzzSeeds, MemIni) { Replay("memini", FuzzMemIni); }
TEST(ServicesFuzzSeeds, Guid) { Replay("guid", FuzzGuidText); }

}  // namespace
}  // namespace kw
