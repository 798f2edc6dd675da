// Partial quantities of one shared quantities database used by two processes: inserts under one
// component at the same time take distinct numbers (numbering and write under one write lock),
// and removing a component from partial quantities ends although another process holds one of
// them locked.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

// "ok <id> <number>" -> number; -1 for another reply.
int NumberOf(const std::string& aReply)
{
    std::istringstream in(aReply);
    std::string ok;
    int id = 0;
    int number = -1;
    if (!(in >> ok >> id >> number) || ok != "ok") return -1;
    return number;
}

int IdOf(const std::string& aReply)
{
    std::istringstream in(aReply);
    std::string ok;
    int id = -1;
    in >> ok >> id;
    return id;
}

class PartialQuantityMultiProcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = dir_.file("bill") + "/";
        std::filesystem::create_directories(folder_);
        ASSERT_EQ(a_.Send("lvexopen " + folder_ + " 101"), "ok");
        ASSERT_EQ(b_.Send("lvexopen " + folder_ + " 102"), "ok");
    }

    TempDir dir_;
    std::string folder_;
    Worker a_;
    Worker b_;
};

TEST_F(PartialQuantityMultiProcTest, InsertsUnderOneComponentAtOnceTakeDistinctNumbers)
{
    // A numbered record to count on from (the first record under a component stays unnumbered).
    ASSERT_EQ(NumberOf(a_.Send("tminsert 7 1")), 1);
    std::set<int> numbers{1};
    for (int round = 0; round < 15; ++round) {
        a_.Post("tminsert 7");
        b_.Post("tminsert 7");
        const std::string ra = a_.ReadLine();
        const std::string rb = b_.ReadLine();
        ASSERT_GT(NumberOf(ra), 1) << ra;
        ASSERT_GT(NumberOf(rb), 1) << rb;
        EXPECT_TRUE(numbers.insert(NumberOf(ra)).second) << ra;
        EXPECT_TRUE(numbers.insert(NumberOf(rb)).second) << rb;
    }
    EXPECT_EQ(*numbers.rbegin(), 31) << "every number from 1 to 31 taken once";
}

TEST_F(PartialQuantityMultiProcTest, UnlinkingAComponentEndsWhenAnotherProcessHoldsAPartialQuantity)
{
    // One that would be deleted, one that would be written back (it keeps its locality).
    for (const std::string insert : {"tminsert 9 1", "tminsert 9 2 4"}) {
        const std::string reply = a_.Send(insert);
        ASSERT_GT(NumberOf(reply), 0) << reply;
        const std::string id = std::to_string(IdOf(reply));
        ASSERT_EQ(a_.Send("tmlock " + id), "ok");
        EXPECT_EQ(b_.Send("tmunlink 2 9"), "ok 0");
        EXPECT_EQ(b_.Send("tmget " + id), "ok 9") << "the locked record keeps its component";
    }
}

}  // namespace
}  // namespace kwtest
