// Tables of one shared database used by several processes at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

// --- materials ------------------------------------------------------------------------------------

// "ok <number>" -> number; -1 for another reply.
int MaterialNumberOf(const std::string& aReply)
{
    std::istringstream in(aReply);
    std::string ok;
    int number = -1;
    if (!(in >> ok >> number) || ok != "ok") return -1;
    return number;
}

TEST(MaterialMultiProcTest, MaterialsOfOneKindAndSupplierInsertedAtOnceTakeDistinctNumbers)
{
    TempDir dir;
    const std::string folder = dir.file("kr") + "/";
    std::filesystem::create_directories(folder);
    Worker a;
    Worker b;
    ASSERT_EQ(a.Send("kropen " + folder + " 101"), "ok");
    ASSERT_EQ(b.Send("kropen " + folder + " 102"), "ok");
    std::set<int> numbers;
    for (int round = 0; round < 15; ++round) {
        a.Post("matinsert M 7");
        b.Post("matinsert M 7");
        const std::string ra = a.ReadLine();
        const std::string rb = b.ReadLine();
        ASSERT_GT(MaterialNumberOf(ra), 0) << ra;
        ASSERT_GT(MaterialNumberOf(rb), 0) << rb;
        EXPECT_TRUE(numbers.insert(MaterialNumberOf(ra)).second) << ra;
        EXPECT_TRUE(numbers.insert(MaterialNumberOf(rb)).second) << rb;
    }
    EXPECT_EQ(*numbers.rbegin(), 30) << "every number from 1 to 30 taken once";
    EXPECT_EQ(MaterialNumberOf(b.Send("matinsert M 8")), 1) << "another supplier counts on its own";
}

// --- form sets ------------------------------------------------------------------------------------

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
