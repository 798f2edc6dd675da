// The exclusive-use marker DATA.EXC between two processes: the operating system's sharing
// rules on the marker are the whole protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "WorkerClient.h"
#include "c_Projekt.h"

namespace {

TEST(ProjektMultiProc, TheSecondUserOfAFolderIsNotExclusiveUntilTheFirstCloses)
{
    kwtest::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string marker = folder + kw::kExclusiveFileName;
    kwtest::Worker first;
    kwtest::Worker second;

    EXPECT_EQ(first.Send("exctest " + folder), "ok 1");
    EXPECT_EQ(second.Send("exctest " + folder), "ok 0");
    EXPECT_EQ(first.Send("excholds"), "ok 1");
    EXPECT_EQ(second.Send("excholds"), "ok 1");

    EXPECT_EQ(first.Send("excclose"), "ok");
    EXPECT_EQ(first.Send("excholds"), "ok 0");
    EXPECT_TRUE(std::filesystem::exists(marker));  // the second still holds it
    EXPECT_EQ(second.Send("exctest " + folder), "ok 1");
    // A first user that tests again now finds the second there.
    EXPECT_EQ(first.Send("exctest " + folder), "ok 0");

    EXPECT_EQ(second.Send("excclose"), "ok");
    EXPECT_EQ(first.Send("excclose"), "ok");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProjektMultiProc, AMarkerHeldByAKilledProcessIsFreeAgain)
{
    kwtest::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    kwtest::Worker first;
    ASSERT_EQ(first.Send("exctest " + folder), "ok 1");
    first.Kill();
    kwtest::Worker second;
    EXPECT_EQ(second.Send("exctest " + folder), "ok 1");
}

}  // namespace
