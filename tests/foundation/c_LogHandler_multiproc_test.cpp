/*
 * Lets two worker processes append trace lines to the same UserTrace.log at once, then decodes the
 * file and checks that the lines are whole and their captions distinct.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "TempInstallation.h"
#include "TextCodec.h"
#include "WorkerClient.h"

namespace kw {
namespace {

TEST(UserTraceMultiProcTest, TwoProcessesAppendingAtOnceLoseNoLine)
{
    kwtest::TempInstallation installation;
    kwtest::TempDir dir;
    constexpr int kLines = 40;
    kwtest::Worker a;
    kwtest::Worker b;
    ASSERT_EQ(a.Send("traceinstall WS1 tester"), "ok");
    ASSERT_EQ(b.Send("traceinstall WS1 tester"), "ok");
    // Post leaves the reply for ReadLine, so B gets its command before A's answer is awaited and
    // the two runs can overlap.
    a.Post("tracelines " + dir.path().string() + " A " + std::to_string(kLines));
    b.Post("tracelines " + dir.path().string() + " B " + std::to_string(kLines));
    ASSERT_EQ(a.ReadLine(), "ok " + std::to_string(kLines));
    ASSERT_EQ(b.ReadLine(), "ok " + std::to_string(kLines));

    std::ifstream in(dir.file("UserTrace.log"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size() % 2, 0u);
    const std::string text = Utf16LeBytesToUtf8(bytes);

    std::set<std::string> captions;
    size_t lines = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a torn last line";
        const std::string line = text.substr(at, end - at);
        const size_t caption = line.find("Caption: \"");
        ASSERT_NE(caption, std::string::npos) << line;
        // The opening text is 10 characters and the closing quote one more: with caption 50 and a
        // line of 64, the 3 characters of A-0 remain.
        captions.insert(line.substr(caption + 10, line.size() - caption - 11));
        ++lines;
        at = end + 2;
    }
    EXPECT_EQ(lines, 2u * kLines);
    EXPECT_EQ(captions.size(), 2u * kLines);
    EXPECT_EQ(captions.count("A-0") + captions.count("B-39"), 2u);
}

}  // namespace
}  // namespace kw
