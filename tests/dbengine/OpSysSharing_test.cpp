// Share modes and byte-range locks of OpSys between processes (a worker holds the file)
// and between two descriptors of one process: both must follow the same table.
#include <sys/wait.h>

#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "WorkerClient.h"
#include "kernel/OpSys.h"

namespace {

using namespace kw;

constexpr uint16_t kNone = 0xFFFF;  // no existing open

struct SharingRow {
    uint16_t existing;
    // open 0x22, open 0x42, open 0x40, open 0x10, create, delete, move
    const char* expected;
};

// Windows' two-way rule: a new open fails when it wants what an existing open denies, or
// denies what an existing open has; create, delete and move need the file unused.
const SharingRow kSharingTable[] = {
    {kNone, "ok ok ok ok ok ok ok"},
    {0x22, "32 32 ok 32 32 32 32"},
    {0x42, "32 ok ok 32 32 32 32"},
    {0x40, "ok ok ok 32 32 32 32"},
    {0x10, "32 32 32 32 32 32 32"},
    {OS_CREATE, "32 32 32 32 32 32 32"},
};

// Runs the seven new actions against `path`, returning their results as a line like the
// table's. The file is made again after a delete or move succeeded.
std::string NewActions(const std::string& path)
{
    std::ostringstream out;
    auto result = [&](int32_t handle, uint16_t error) {
        out << (out.tellp() > 0 ? " " : "");
        if (handle >= 0)
            out << "ok";
        else
            out << error;
    };
    for (uint16_t mode : {uint16_t{0x22}, uint16_t{0x42}, uint16_t{0x40}, uint16_t{0x10}, OS_CREATE}) {
        uint16_t error = 0;
        const int32_t h = iOS_FileOpen(path.c_str(), error, mode);
        result(h, error);
        if (h > 0) iOS_FileClose(h);
    }
    uint16_t error = 0;
    const int32_t del = iOS_FileOpen(path.c_str(), error, OS_DELETE);
    result(del, error);
    if (del == 0) kwtest::WriteFileBytes(path, "data");
    const std::string moved = path + ".moved";
    const int32_t mv = iOS_FileMove(path.c_str(), moved.c_str());
    result(mv == 0 ? 0 : -1, static_cast<uint16_t>(mv));
    if (mv == 0) iOS_FileMove(moved.c_str(), path.c_str());
    return out.str();
}

TEST(OpSysSharing, TwoDescriptorsInOneProcess)
{
    for (const SharingRow& row : kSharingTable) {
        kwtest::TempDir dir;
        const std::string path = dir.file("DB.QA0");
        kwtest::WriteFileBytes(path, "data");
        int32_t holder = -1;
        if (row.existing != kNone) {
            uint16_t error = 0;
            holder = iOS_FileOpen(path.c_str(), error, row.existing);
            ASSERT_GT(holder, 0) << error;
        }
        EXPECT_EQ(row.expected, NewActions(path)) << "existing mode 0x" << std::hex << row.existing;
        if (holder > 0) iOS_FileClose(holder);
    }
}

TEST(OpSysSharing, WorkerHoldsTheFile)
{
    kwtest::Worker worker;
    for (const SharingRow& row : kSharingTable) {
        kwtest::TempDir dir;
        const std::string path = dir.file("DB.QA0");
        kwtest::WriteFileBytes(path, "data");
        long long holder = -1;
        if (row.existing != kNone)
            holder = kwtest::ReplyValue(worker.Send("open " + path + " " + std::to_string(row.existing)));
        EXPECT_EQ(row.expected, NewActions(path)) << "existing mode 0x" << std::hex << row.existing;
        if (holder > 0) {
            EXPECT_EQ("ok", worker.Send("close " + std::to_string(holder)));
        }
    }
}

TEST(OpSysSharing, ByteRangeLocksBelongToTheOpenAndDieWithTheProcess)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("DB.QA2");
    kwtest::WriteFileBytes(path, std::string(4096, '\0'));
    kwtest::Worker a, b;
    const long long ha = kwtest::ReplyValue(a.Send("open " + path + " 66"));
    const long long hb = kwtest::ReplyValue(b.Send("open " + path + " 66"));
    const std::string sa = std::to_string(ha), sb = std::to_string(hb);

    EXPECT_EQ("ok", a.Send("lock " + sa + " 0 2048"));
    EXPECT_EQ("err 33", b.Send("lock " + sb + " 0 2048"));
    EXPECT_EQ("err 33", b.Send("lock " + sb + " 2047 1"));
    EXPECT_EQ("ok", b.Send("lock " + sb + " 2048 1"));
    EXPECT_EQ("ok", b.Send("unlock " + sb + " 2048 1"));

    // Another descriptor of the same file in A comes and goes: A's lock stays.
    const long long other = kwtest::ReplyValue(a.Send("open " + path + " 66"));
    EXPECT_EQ("ok", a.Send("close " + std::to_string(other)));
    EXPECT_EQ("err 33", b.Send("lock " + sb + " 0 2048"));

    EXPECT_EQ("ok", a.Send("close " + sa));
    EXPECT_EQ("ok", b.Send("lock " + sb + " 0 2048"));
    EXPECT_EQ("ok", b.Send("unlock " + sb + " 0 2048"));

    // A worker killed at a test point while holding the lock frees it at once.
    kwtest::Worker c;
    const std::string sc = std::to_string(kwtest::ReplyValue(c.Send("open " + path + " 66")));
    EXPECT_EQ("ok", c.Send("lock " + sc + " 0 2048"));
    EXPECT_EQ("err 33", b.Send("lock " + sb + " 0 2048"));
    EXPECT_EQ("ok", c.Send("testpoint before-write kill"));
    EXPECT_EQ("", c.Send("hit before-write"));
    const int status = c.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ("ok", b.Send("lock " + sb + " 0 2048"));
}

TEST(OpSysSharing, AWorkerThatHasGoneAnswersEmpty)
{
    kwtest::Worker w;
    w.Kill();
    EXPECT_EQ("", w.Send("pid"));
}

TEST(OpSysSharing, PausedTestPointWaitsForContinue)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("DB.QA0");
    kwtest::WriteFileBytes(path, "data");
    kwtest::Worker w;
    const std::string h = std::to_string(kwtest::ReplyValue(w.Send("open " + path + " 16")));
    EXPECT_EQ("ok", w.Send("testpoint mid pause"));
    EXPECT_EQ("paused mid", w.Send("hit mid"));
    // While the worker stands at the point its deny-all open is still in force.
    uint16_t error = 0;
    EXPECT_EQ(-1, iOS_FileOpen(path.c_str(), error, 0x40));
    EXPECT_EQ(32, error);
    EXPECT_EQ("ok", w.Send("continue"));
    EXPECT_EQ("ok", w.Send("close " + h));
    const int32_t mine = iOS_FileOpen(path.c_str(), error, 0x40);
    EXPECT_GT(mine, 0);
    iOS_FileClose(mine);
}

TEST(OpSysSharing, OpenRechecksTheNameAfterTakingItsMarkers)
{
    // The worker has opened the file but holds no marker yet when the test deletes the name,
    // then a new file of that name appears: the open must not hand back the deleted inode.
    kwtest::TempDir dir;
    const std::string path = dir.file("DB.QA0");
    kwtest::WriteFileBytes(path, "old");
    kwtest::Worker w;
    EXPECT_EQ("ok", w.Send("testpoint FileOpen.BeforeShareCheck pauseonce"));
    EXPECT_EQ("paused FileOpen.BeforeShareCheck", w.Send("open " + path + " 66"));
    uint16_t error = 0;
    EXPECT_EQ(0, iOS_FileOpen(path.c_str(), error, OS_DELETE)) << error;
    kwtest::WriteFileBytes(path, "new");
    EXPECT_EQ("err paused", w.Send("pid"));
    const std::string reply = w.Send("continue");
    ASSERT_EQ(0u, reply.rfind("ok ", 0)) << reply;
    const std::string h = reply.substr(3);
    EXPECT_EQ("ok", w.Send("lock " + h + " 0 1"));
    // The worker's handle is the new file: its lock and share markers are visible here.
    const int32_t mine = iOS_FileOpen(path.c_str(), error, 0x42);
    ASSERT_GT(mine, 0);
    EXPECT_EQ(33, iOS_FileLock(mine, 0, 1));
    EXPECT_EQ(-1, iOS_FileOpen(path.c_str(), error, OS_DELETE));
    EXPECT_EQ(32, error);
    iOS_FileClose(mine);
}

}  // namespace
