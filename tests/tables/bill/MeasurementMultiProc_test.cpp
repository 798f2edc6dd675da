// Two processes insert a measurement of the same position on the same sheet at the same time:
// the duplicate check and the write run under one write lock, so exactly one record is stored and
// the other process gets the duplicate message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

TEST(MeasurementMultiProcTest, TwoInsertsOfOnePositionAndSheetLeaveOneRecordAndOneDuplicateMessage)
{
    TempDir dir;
    const std::string folder = dir.file("bill") + "/";
    std::filesystem::create_directories(folder);
    Worker a;
    Worker b;
    ASSERT_EQ(a.Send("lvexopen " + folder + " 101"), "ok");
    ASSERT_EQ(b.Send("lvexopen " + folder + " 102"), "ok");
    for (int position = 1; position <= 5; ++position) {
        const std::string insert = "aufinsert " + std::to_string(position) + " 7";
        a.Post(insert);
        b.Post(insert);
        const std::string ra = a.ReadLine();
        const std::string rb = b.ReadLine();
        const bool aWrote = ra.rfind("ok ", 0) == 0;
        const bool bWrote = rb.rfind("ok ", 0) == 0;
        EXPECT_NE(aWrote, bWrote) << ra << " / " << rb;
        EXPECT_EQ(aWrote ? rb : ra, "dup");
        EXPECT_EQ(a.Send("aufcount " + std::to_string(position)), "ok 1");
    }
}

}  // namespace
}  // namespace kwtest
