// The request and response debug files: names from the clock, exact bytes, and files that
// are never written through a link planted at their name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Clock.h"
#include "Folders.h"
#include "TempDir.h"
#include "c_Protocoll.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Each reading of the clock is one second later than the one before.
class SteppingClock : public ManualClock {
public:
    using ManualClock::ManualClock;
    TLocalDateTime Now() override {
        const TLocalDateTime now = ManualClock::Now();
        Advance(1000);
        return now;
    }
};

class ProtocollTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock);
        SetKnownFolder(TKnownFolder::Temp, dir.path().string());
    }
    void TearDown() override {
        SetClock(nullptr);
        SetKnownFolder(TKnownFolder::Temp, "");
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    kwtest::TempDir dir;
    SteppingClock clock{TLocalDateTime{2024, 3, 5, 14, 5, 33, 7}};
};

TEST_F(ProtocollTest, WritesBothFilesWithTheirOwnClockReadings) {
    TProtocoll protocoll;
    ASSERT_TRUE(protocoll.AddProcessParameter(u"<R>\u00e4\u20ac</R>", u""));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"[2024_03_05_14_05_33]_Request.XML",
                                                   "[2024_03_05_14_05_34]_Response.XML"}));
    EXPECT_EQ(kwtest::ReadFileBytes(dir.file("[2024_03_05_14_05_33]_Request.XML")),
              std::string("<\0R\0>\0\xE4\0\xAC\x20<\0/\0R\0>\0", 18));
    EXPECT_EQ(kwtest::ReadFileBytes(dir.file("[2024_03_05_14_05_34]_Response.XML")), "");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("[2024_03_05_14_05_33]_Request.XML").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProtocollTest, ReplacesAnExistingFileAndNeverWritesThroughALink) {
    const std::string victim = dir.file("victim.txt");
    kwtest::WriteFileBytes(victim, "keep me");
    const std::string target = dir.file("[2024_03_05_14_05_33]_Request.XML");
    fs::create_symlink(victim, target);
    const std::string other = dir.file("other.XML");
    kwtest::WriteFileBytes(other, "old old old");

    EXPECT_TRUE(WriteTextFile(target, u"A"));
    EXPECT_TRUE(WriteTextFile(other, u"B"));
    EXPECT_EQ(kwtest::ReadFileBytes(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(kwtest::ReadFileBytes(target), std::string("A\0", 2));
    EXPECT_EQ(kwtest::ReadFileBytes(other), std::string("B\0", 2));
    EXPECT_EQ(Entries().size(), 3u);  // no temp file left
}

TEST_F(ProtocollTest, FailuresGiveFalseAndLeaveNothing) {
    // The target name is taken by a folder: the final rename fails.
    const std::string busy = dir.file("busy.XML");
    fs::create_directory(busy);
    EXPECT_FALSE(WriteTextFile(busy, u"x"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"busy.XML"}));

    EXPECT_FALSE(WriteTextFile(dir.file("missing/file.XML"), u"x"));

    // The request file's name is taken by a folder: the request fails and no response
    // file follows, though its name (a second later) would be free.
    const std::string request = "[2024_03_05_14_05_33]_Request.XML";
    fs::create_directory(dir.file(request));
    TProtocoll protocoll;
    EXPECT_FALSE(protocoll.AddProcessParameter(u"r", u"a"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{request, "busy.XML"}));
}

}  // namespace
}  // namespace kw
