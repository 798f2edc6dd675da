// A variable's delete holds the write lock of its quantities database over its whole cascade:
// another process's write to that database waits while the cascade is paused inside, and goes
// through once it has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

TEST(VariableMultiProcTest, AWriteWaitsForAVariableCascadeAndSucceedsAfterIt)
{
    TempDir dir;
    const std::string folder = dir.file("quantities") + "/";
    std::filesystem::create_directories(folder);
    Worker a;
    Worker b;
    ASSERT_EQ(a.Send("tovanopen " + folder + " 101"), "ok");
    ASSERT_EQ(b.Send("tovanopen " + folder + " 102"), "ok");
    ASSERT_EQ(b.Send("btinsert"), "ok 1") << "the other process writes while nothing holds the lock";
    const std::string inserted = a.Send("varinsert 1");
    ASSERT_EQ(inserted, "ok 1");

    ASSERT_EQ(a.Send("testpoint Variable.DeleteCascade pauseonce"), "ok");
    a.Post("vardelete 1");
    ASSERT_EQ(a.ReadLine(), "paused Variable.DeleteCascade");
    b.Post("btinsert");
    EXPECT_FALSE(b.HasReplyWithin(300)) << "the write waits for the cascade's lock";
    EXPECT_EQ(a.Send("continue"), "ok 1");
    EXPECT_EQ(b.ReadLine(), "ok 2");
    EXPECT_EQ(a.Send("vardelete 1"), "ok 0") << "the variable is gone";
}

}  // namespace
}  // namespace kwtest
