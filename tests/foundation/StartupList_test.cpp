#include "StartupList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Steps of several tables that trace under their table's letter and number; the one named in
// g_failAt fails.
std::string g_failAt;
const char* const kNames[] = {"P", "F1", "F2", "F3", "O"};

template <int I>
bool TraceInit() noexcept {
    g_trace += std::string("+") + kNames[I];
    return g_failAt != kNames[I];
}
template <int I>
void TraceFin() noexcept { g_trace += std::string("-") + kNames[I]; }

const TStartupStep kProfile[] = {{"P", TraceInit<0>, TraceFin<0>}};
const TStartupStep kFramework[] = {
    {"F1", TraceInit<1>, TraceFin<1>}, {"F2", TraceInit<2>, TraceFin<2>}, {"F3", TraceInit<3>, TraceFin<3>}};
const TStartupStep kOwn[] = {{"O", TraceInit<4>, TraceFin<4>}};

TEST(StartupList, SeveralTablesRunAsOneList) {
    // The two libraries' shapes: profile selection, framework steps, own steps (none or one);
    // an empty table in between must not disturb the walk.
    const TStartupTable first[] = {kProfile, kFramework};
    const TStartupTable second[] = {kProfile, kFramework, kOwn};
    const TStartupTable gap[] = {kProfile, TStartupTable(), kFramework, TStartupTable(), kOwn};
    const struct {
        const char* what;
        std::span<const TStartupTable> tables;
        std::string failAt;
        const char* trace;  // initialisations, then the finalisations
    } cases[] = {
        {"first list", first, "", "+P+F1+F2+F3-F3-F2-F1-P"},
        {"second list", second, "", "+P+F1+F2+F3+O-O-F3-F2-F1-P"},
        {"empty tables", gap, "", "+P+F1+F2+F3+O-O-F3-F2-F1-P"},
        {"profile fails", second, "P", "+P"},
        {"first framework step fails", first, "F1", "+P+F1-P"},
        {"framework step fails", second, "F2", "+P+F1+F2-F1-P"},
        {"framework step fails after a gap", gap, "F3", "+P+F1+F2+F3-F2-F1-P"},
        {"own step fails", second, "O", "+P+F1+F2+F3+O-F3-F2-F1-P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_trace.clear();
        g_failAt = c.failAt;
        TStartupList list(c.tables);
        EXPECT_EQ(list.Initialize(), c.failAt.empty());
        EXPECT_EQ(list.Started(), c.failAt.empty());
        EXPECT_EQ(list.FailedStep() ? std::string(list.FailedStep()) : std::string(), c.failAt);
        list.Finalize();
        list.Finalize();  // nothing left to free
        EXPECT_EQ(g_trace, c.trace);
    }
    g_failAt.clear();
}

}  // namespace
}  // namespace kw
