// One project folder, several workstations: two mounts of one shared volume (the test bed's two
// GlusterFS mounts, named by KW_NETWORK_MOUNTS as "<mount a>:<mount b>") stand for two machines.
// Workers on one mount and workers (or this process) on the other share databases, write locks,
// the exclusive-use marker and share modes as processes of one machine do. Without the mounts
// every test reports itself skipped with the reason (KW_NETWORK_UNAVAILABLE, set by the test bed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Files.h"
#include "ReadersDuringWrites.h"
#include "SharingTable.h"
#include "c_Projekt.h"

namespace {

// The same new folder through both mounts (with final separators); false and why when there are
// no mounts.
bool SharedFolder(const std::string& name, std::string& a, std::string& b, std::string& why)
{
    const char* mounts = std::getenv("KW_NETWORK_MOUNTS");
    const std::string list = mounts ? mounts : "";
    const std::size_t colon = list.find(':');
    if (colon == std::string::npos) {
        const char* reason = std::getenv("KW_NETWORK_UNAVAILABLE");
        why = reason ? reason : "no shared volume mounted twice: tests/support/network-testbed.sh runs these tests";
        return false;
    }
    static int made = 0;
    const std::string leaf = name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    a = list.substr(0, colon) + "/" + leaf + "/";
    b = list.substr(colon + 1) + "/" + leaf + "/";
    std::filesystem::create_directories(a);
    return std::filesystem::is_directory(b);
}

#define KW_NEED_SHARED_FOLDER(name, a, b)                              \
    std::string a, b, why_##a;                                         \
    if (!SharedFolder(name, a, b, why_##a)) GTEST_SKIP() << why_##a

// Both mounts must show the one volume through the network mode of the file layer.
TEST(Network, TheMountsAreOneVolumeInTheNetworkMode)
{
    KW_NEED_SHARED_FOLDER("volume", a, b);
    kwtest::WriteFileBytes(a + "f", "data");
    EXPECT_EQ(kwtest::ReadFileBytes(b + "f"), "data");
    int32_t fd = -1;
    ASSERT_EQ(0u, FileOpen(b + "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting, fd));
    EXPECT_TRUE(FileOnNetworkShare(fd)) << "the mount is not taken for a shared file system";
    FileClose(fd);
}

// A worker holds the file through one mount in each mode of the table; this process opens,
// creates, deletes and moves it through the other.
TEST(Network, ShareModesHoldAcrossTheMounts)
{
    KW_NEED_SHARED_FOLDER("sharing", a, b);
    kwtest::Worker worker;
    for (const SharingRow& row : kSharingTable) {
        kwtest::WriteFileBytes(a + "DB.QA0", "data");
        long long holder = -1;
        if (row.existing != kNone)
            holder = kwtest::ReplyValue(worker.Send("open " + a + "DB.QA0 " + std::to_string(row.existing)));
        EXPECT_EQ(row.expected, NewActions(b + "DB.QA0")) << "existing mode 0x" << std::hex << row.existing;
        if (holder > 0) {
            EXPECT_EQ("ok", worker.Send("close " + std::to_string(holder)));
        }
    }
}

// The exclusive-use marker of a project folder: the user on the other mount is not alone.
TEST(Network, ExclusiveUseIsSeenFromTheOtherMount)
{
    KW_NEED_SHARED_FOLDER("exclusive", a, b);
    kwtest::Worker first, second;
    EXPECT_EQ(first.Send("exctest " + a), "ok 1");
    EXPECT_EQ(second.Send("exctest " + b), "ok 0");
    EXPECT_EQ(first.Send("excclose"), "ok");
    EXPECT_EQ(second.Send("exctest " + b), "ok 1");
    EXPECT_EQ(first.Send("exctest " + a), "ok 0");
    EXPECT_EQ(second.Send("excclose"), "ok");
    first.Kill();
    kwtest::Worker third;
    EXPECT_EQ(third.Send("exctest " + a), "ok 1") << "a marker of a user that has gone";
}

// The project monitor's log of a project folder: workers on both mounts append their entries at
// once; every line arrives whole, none overwrites another.
TEST(Network, MonitorEntriesOfBothMountsArriveWhole)
{
    KW_NEED_SHARED_FOLDER("monitor", a, b);
    constexpr int kEntries = 100;
    kwtest::Worker workers[4];
    for (int i = 0; i < 4; ++i) ASSERT_EQ(workers[i].Send("monpath " + (i % 2 ? b : a)), "ok");
    for (int i = 0; i < 4; ++i) workers[i].Post("monappend user" + std::to_string(i) + " " + std::to_string(kEntries));
    for (kwtest::Worker& w : workers) EXPECT_EQ(w.ReadLine(), "ok");
    std::istringstream in(kwtest::ReadFileBytes(a + "Progress.txt"));
    std::map<std::string, int> perUser;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        if (lines == 0) continue;  // the header
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8) << line;
        ++perUser[line.substr(0, line.find('\t'))];
    }
    EXPECT_EQ(lines, 4 * kEntries + 1);
    EXPECT_EQ(perUser, (std::map<std::string, int>{
                           {"user0", kEntries}, {"user1", kEntries}, {"user2", kEntries}, {"user3", kEntries}}));
}

// The database's write lock through one mount keeps a writer on the other waiting until it is
// given up, then that writer gets it.
TEST(Network, AWriteLockThroughOneMountHoldsOffAWriterOnTheOther)
{
    KW_NEED_SHARED_FOLDER("writelock", a, b);
    kwtest::Worker holder, waiter;
    ASSERT_EQ(holder.Send("sdbopen " + a + " 101").rfind("ok ", 0), 0u);
    ASSERT_EQ(waiter.Send("sdbopen " + b + " 102").rfind("ok ", 0), 0u);
    ASSERT_EQ(holder.Send("sdbinsert 1 1 one 11"), "ok");
    ASSERT_EQ(holder.Send("sdblockdb"), "ok");
    waiter.Post("sdblockdb");
    EXPECT_FALSE(waiter.HasReplyWithin(1500)) << "a writer on the other mount got the lock: " << waiter.ReadLine();
    ASSERT_EQ(holder.Send("sdbinsert 2 1 two 22"), "ok");
    ASSERT_EQ(holder.Send("sdbunlockdb"), "ok");
    EXPECT_EQ(waiter.ReadLine(), "ok");
    // The waiter sees what the holder wrote under the lock.
    EXPECT_EQ(waiter.Send("sdbread 2"), "ok 22");
    EXPECT_EQ(waiter.Send("sdbunlockdb"), "ok");
}

// Readers on one mount look up and walk stored records while single-record writers on both mounts
// insert and delete, and writers on the first mount are killed and replaced: a killed writer's
// write is undone by whoever meets it next, from either mount. No reader misses a record or gets
// wrong bytes; afterwards every acknowledged write is there, keys and records alike.
// The folders, found before the fixture's base opens the database in the first one.
struct ReadersFolders {
    ReadersFolders()
    {
        if (!SharedFolder("readers", a_, b_, why_)) a_.clear();
    }
    std::string a_, b_, why_;
};

class NetworkReadersTest : protected ReadersFolders, public StdDbReadersMultiProcTest {
protected:
    NetworkReadersTest() : StdDbReadersMultiProcTest(a_) {}
};

TEST_F(NetworkReadersTest, ReadersOnOneMountWritersOnBothAndKilledWritersRepairedAcrossTheMounts)
{
    if (a_.empty()) GTEST_SKIP() << why_;
    RunWithKilledWriters({a_, b_}, a_, b_);
}

// Writers on both mounts that never pause, readers on the second one: every read is let in within
// the time a read waits for the writers, none is refused.
constexpr int kSteadyRunMs = 10000;

TEST_F(NetworkReadersTest, ReadersAreLetInWhileWritersOnBothMountsNeverPause)
{
    if (a_.empty()) GTEST_SKIP() << why_;
    RunWithSteadyWriters({a_, b_, a_, b_}, b_, kSteadyRunMs);
}

}  // namespace
