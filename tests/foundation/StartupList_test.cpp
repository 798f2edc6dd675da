#include "StartupList.h"

#include <gtest/gtest.h>

#include <string>

namespace kw {
namespace {

std::string g_trace;
bool g_failSecond = false;

bool InitA() noexcept { g_trace += "+A"; return true; }
bool InitB() noexcept { g_trace += "+B"; return !g_failSecond; }
bool InitC() noexcept { g_trace += "+C"; return true; }
void FinA() noexcept { g_trace += "-A"; }
void FinB() noexcept { g_trace += "-B"; }
void FinC() noexcept { g_trace += "-C"; }

const TStartupStep kSteps[] = {
    {"A", InitA, FinA},
    {"NoInit", nullptr, nullptr},
    {"B", InitB, FinB},
    {"C", InitC, FinC},
};

TEST(StartupList, RunsInOrderAndFinalizesInReverse) {
    g_trace.clear();
    g_failSecond = false;
    TStartupList list(kSteps, std::size(kSteps));
    EXPECT_TRUE(list.Initialize());
    EXPECT_TRUE(list.Started());
    EXPECT_EQ(list.FailedStep(), nullptr);
    list.Finalize();
    EXPECT_EQ(g_trace, "+A+B+C-C-B-A");
    list.Finalize();  // nothing left to free
    EXPECT_EQ(g_trace, "+A+B+C-C-B-A");
}

TEST(StartupList, StopsAtAFailingStepAndFreesOnlyWhatStarted) {
    g_trace.clear();
    g_failSecond = true;
    TStartupList list(kSteps, std::size(kSteps));
    EXPECT_FALSE(list.Initialize());
    EXPECT_FALSE(list.Started());
    EXPECT_STREQ(list.FailedStep(), "B");
    list.Finalize();
    // C never ran; B failed, so it has nothing to free.
    EXPECT_EQ(g_trace, "+A+B-A");
}

}  // namespace
}  // namespace kw
