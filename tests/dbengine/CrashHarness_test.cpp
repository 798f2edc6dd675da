// The crash harness's means: a worker ended by SIGKILL at the n-th pass of a test point, so
// that a test can stop a process at any one of several writes of the same kind.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "WorkerClient.h"

namespace {

TEST(CrashHarness, AKillPointEndsTheWorkerAtTheCountedHit)
{
    struct Case {
        const char* arm;
        int passes;  // hits answered before the kill
    };
    const Case cases[] = {{"testpoint p kill", 0}, {"testpoint p kill 1", 0}, {"testpoint p kill 3", 2}};
    for (const Case& c : cases) {
        kwtest::Worker w;
        ASSERT_EQ(w.Send(c.arm), "ok");
        for (int i = 0; i < c.passes; ++i) EXPECT_EQ(w.Send("hit p"), "ok") << c.arm << ' ' << i;
        EXPECT_EQ(w.Send("hit other"), "ok");  // other points do not count
        EXPECT_EQ(w.Send("hit p"), "") << c.arm;
        const int status = w.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.arm;
    }
    kwtest::Worker w;
    EXPECT_EQ(w.Send("testpoint p kill 0"), "err hit-count");
    // Re-arming starts the count afresh.
    ASSERT_EQ(w.Send("testpoint p kill 2"), "ok");
    EXPECT_EQ(w.Send("hit p"), "ok");
    ASSERT_EQ(w.Send("testpoint p kill 2"), "ok");
    EXPECT_EQ(w.Send("hit p"), "ok");
    EXPECT_EQ(w.Send("testpoint p off"), "ok");
    EXPECT_EQ(w.Send("hit p"), "ok");
}

}  // namespace
