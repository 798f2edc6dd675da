#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "com_frame_fuzz.h"

namespace kw {
namespace {

// Every seed goes through the fuzz entry; "..._request" seeds decode as requests only,
// "..._reply" seeds as replies only, the others as neither.
TEST(ComFramesCorpus, SeedsReplayThroughTheFuzzEntry)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KW_COM_FRAME_CORPUS)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = kwtest::ReadFileBytes(entry.path().string());
        const TComFrameFuzzResult r = FuzzComFrames(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(r.Request, name.ends_with("_request")) << name;
        EXPECT_EQ(r.Reply, name.ends_with("_reply")) << name;
        ++seeds;
    }
    EXPECT_GT(seeds, 0) << "no seeds in " << KW_COM_FRAME_CORPUS;
}

}  // namespace
}  // namespace kw
