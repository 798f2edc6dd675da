// Tables filled or numbered by several processes at once on one shared database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

// Two processes meeting the empty form table: the second waits for the first one's fill and then
// finds the table filled, so the form set is there once.
TEST(FormSetMultiProcTest, TwoProcessesFillAnEmptyFormTableOnce)
{
    TempDir dir;
    const std::string folder = dir.file("invoicing") + "/";
    std::filesystem::create_directories(folder);
    Worker a;
    Worker b;
    ASSERT_EQ(a.Send("rvopen " + folder + " 101"), "ok");
    ASSERT_EQ(b.Send("rvopen " + folder + " 102"), "ok");
    ASSERT_EQ(a.Send("formfiles"), "ok 2");
    ASSERT_EQ(b.Send("formfiles"), "ok 2");

    ASSERT_EQ(a.Send("testpoint Formular.InitTable pauseonce"), "ok");
    a.Post("forminit");
    ASSERT_EQ(a.ReadLine(), "paused Formular.InitTable");
    b.Post("forminit");
    EXPECT_FALSE(b.HasReplyWithin(300)) << "the second fill waits for the first one's lock";
    EXPECT_EQ(a.Send("continue"), "ok 2");
    EXPECT_EQ(b.ReadLine(), "ok 2") << "one form set";
}

}  // namespace
}  // namespace kwtest
