/*
 * Kills a client while its call awaits the reply and expects the server process to end.
 */
#include "HelvikServerFixture.h"

namespace kw {
namespace {

using kwtest::Worker;

TEST_F(HelvikServerTest, ClientKilledMidCallReleasesItsObject)
{
    ASSERT_EQ(RunHelvik("-RegServerPerUser"), 0);
    Worker a;
    ASSERT_EQ(a.Send("helvik-create"), "ok");
    const long long pid = kwtest::ReplyValue(a.Send("helvik-serverpid"));
    ASSERT_EQ(a.Send("testpoint ComChannelAwaitReply pause"), "ok");
    // Post does not wait for the reply, since the worker now pauses first.
    a.Post("helvik-version");
    ASSERT_EQ(a.ReadLine(), "paused ComChannelAwaitReply");
    a.Kill();
    EXPECT_TRUE(Ends(static_cast<int>(pid)));
}

}  // namespace
}  // namespace kw
