#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "resource_fuzz.h"

namespace kw {
namespace {

// Every seed goes through the fuzz entry; seeds named "container_..." are containers.
TEST(ResourceFuzzCorpus, SeedsReplayThroughTheFuzzEntry)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KW_RESOURCE_CORPUS)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = kwtest::ReadFileBytes(entry.path().string());
        const std::size_t listed = FuzzResources(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(listed > 0, name.starts_with("container_")) << name;
        ++seeds;
    }
    EXPECT_GT(seeds, 0) << "no seeds in " << KW_RESOURCE_CORPUS;
}

}  // namespace
}  // namespace kw
