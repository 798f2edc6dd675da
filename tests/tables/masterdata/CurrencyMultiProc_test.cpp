// Two processes read the currency list of one empty master-data database at the same time: the
// emptiness test and the seeding run under one write lock, so the table ends with the 13
// currencies of the default list once, and both lists hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

TEST(CurrencyMultiProcTest, TwoProcessesSeedingAtOnceLeaveThirteenCurrencies)
{
    TempDir dir;
    Worker a;
    Worker b;
    for (int round = 1; round <= 3; ++round) {
        const std::string folder = dir.file("stamm" + std::to_string(round)) + "/";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(a.Send("curopen " + folder + " 101"), "ok");
        ASSERT_EQ(b.Send("curopen " + folder + " 102"), "ok");
        a.Post("curload");
        b.Post("curload");
        EXPECT_EQ(a.ReadLine(), "ok 13");
        EXPECT_EQ(b.ReadLine(), "ok 13");
        EXPECT_EQ(a.Send("curcount"), "ok 13") << "round " << round;
    }
}

}  // namespace
}  // namespace kwtest
