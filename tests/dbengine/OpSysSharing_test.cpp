// Share modes and byte-range locks of OpSys between processes (a worker holds the file)
// and between two descriptors of one process: both must follow the same table.
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "Files.h"
#include "SharingTable.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "WorkerClient.h"
#include "kernel/OpSys.h"

namespace {

using namespace kw;

// Both modes of the file layer follow the table: the local one (a gate on the file) and the one
// for file systems that machines share (markers taken, then checked), here on the local disk.
TEST(OpSysSharing, TwoDescriptorsInOneProcess)
{
    for (const bool network : {false, true}) {
        for (const SharingRow& row : kSharingTable) {
            kwtest::TempDir dir;
            const kwtest::ScopedFolderSharing sharing(dir.path().string(), network);
            const std::string path = dir.file("DB.QA0");
            kwtest::WriteFileBytes(path, "data");
            int32_t holder = -1;
            if (row.existing != kNone) {
                uint16_t error = 0;
                holder = iOS_FileOpen(path.c_str(), error, row.existing);
                ASSERT_GT(holder, 0) << error;
            }
            EXPECT_EQ(row.expected, NewActions(path)) << (network ? "network" : "local") << " mode, existing mode 0x"
                                                       << std::hex << row.existing;
            if (holder > 0) iOS_FileClose(holder);
        }
    }
}

TEST(OpSysSharing, WorkerHoldsTheFile)
{
    for (const bool network : {false, true}) {
        kwtest::TempDir dir;
        // The worker, started in the scope, treats the folder as this process does.
        const kwtest::ScopedFolderSharing sharing(dir.path().string(), network);
        kwtest::Worker worker;
        for (const SharingRow& row : kSharingTable) {
            const std::string path = dir.file("DB.QA0");
            std::filesystem::remove(path);
            kwtest::WriteFileBytes(path, "data");
            long long holder = -1;
            if (row.existing != kNone)
                holder = kwtest::ReplyValue(worker.Send("open " + path + " " + std::to_string(row.existing)));
            EXPECT_EQ(row.expected, NewActions(path)) << (network ? "network" : "local") << " mode, existing mode 0x"
                                                       << std::hex << row.existing;
            if (holder > 0) {
                EXPECT_EQ("ok", worker.Send("close " + std::to_string(holder)));
            }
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

// ---- Byte-range lock sequences with Windows' results ----
// 'a', 'b': two read-write opens of the file in this process; 'r': a read-only open here;
// 'o': the other party, a read-write open here or in the worker. Operations: 'X' / 'S'
// exclusive / shared lock, 'U' unlock, 'C' close the open and open the file again; 'x' /
// 's' probe what the party can take now (lock, and unlock again when that succeeded).
struct LockStep {
    char who;
    char op;
    int64_t offset;
    int64_t length;
    uint32_t want;
};

struct LockSequence {
    const char* name;
    std::vector<LockStep> steps;
};

constexpr uint32_t k33 = ERROR_LOCK_VIOLATION;
constexpr uint32_t k158 = ERROR_NOT_LOCKED;

const LockSequence kLockSequences[] = {
    {"a nested exclusive lock on one open is refused and cannot let the other in",
     {{'a', 'X', 10, 20, 0}, {'a', 'X', 12, 10, k33}, {'a', 'X', 10, 20, k33}, {'o', 'x', 15, 1, k33},
      {'o', 's', 29, 1, k33}, {'a', 'U', 10, 20, 0}, {'o', 'x', 10, 20, 0}}},
    {"an exclusive lock over the open's own shared one is refused, the shared one stays",
     {{'a', 'S', 0, 10, 0}, {'a', 'X', 0, 10, k33}, {'a', 'X', 9, 5, k33}, {'o', 's', 0, 10, 0},
      {'o', 'x', 0, 10, k33}, {'a', 'U', 0, 10, 0}, {'o', 'x', 0, 10, 0}}},
    {"a shared lock over the open's own exclusive one keeps the range exclusive; unlocks go one by one",
     {{'a', 'X', 0, 10, 0}, {'a', 'S', 0, 10, 0}, {'o', 's', 0, 10, k33}, {'a', 'U', 0, 10, 0},
      {'o', 's', 0, 10, 0}, {'o', 'x', 0, 10, k33}, {'a', 'U', 0, 10, 0}, {'o', 'x', 0, 10, 0}}},
    {"two shared locks of one open need two unlocks",
     {{'a', 'S', 0, 10, 0}, {'a', 'S', 0, 10, 0}, {'a', 'U', 0, 10, 0}, {'o', 'x', 0, 10, k33},
      {'a', 'U', 0, 10, 0}, {'o', 'x', 0, 10, 0}}},
    {"a shared lock partly over the open's exclusive one: each part keeps its own mode",
     {{'a', 'X', 0, 10, 0}, {'a', 'S', 5, 10, 0}, {'o', 's', 12, 1, 0}, {'o', 'x', 12, 1, k33},
      {'o', 's', 7, 1, k33}, {'a', 'U', 0, 10, 0}, {'o', 's', 7, 1, 0}, {'o', 'x', 4, 1, 0},
      {'o', 'x', 7, 1, k33}, {'a', 'U', 5, 10, 0}, {'o', 'x', 0, 15, 0}}},
    {"an unlock releases only a lock of exactly its range of that open; any other range is not locked",
     {{'a', 'X', 0, 10, 0}, {'a', 'U', 0, 5, k158}, {'a', 'U', 0, 20, k158}, {'a', 'U', 100, 5, k158},
      {'b', 'U', 0, 10, k158}, {'o', 'x', 0, 1, k33}, {'o', 'x', 9, 1, k33}, {'a', 'U', 0, 10, 0},
      {'a', 'U', 0, 10, k158}, {'o', 'x', 0, 10, 0}}},
    {"adjacent locks of one open stand apart",
     {{'a', 'X', 0, 10, 0}, {'a', 'X', 10, 10, 0}, {'a', 'U', 0, 10, 0}, {'o', 'x', 0, 10, 0},
      {'o', 'x', 10, 1, k33}, {'a', 'U', 10, 10, 0}, {'o', 'x', 0, 20, 0}}},
    {"two opens of one process exclude each other as two processes do",
     {{'a', 'X', 0, 10, 0}, {'b', 'X', 5, 10, k33}, {'b', 'S', 5, 10, k33}, {'b', 'S', 10, 5, 0},
      {'o', 'x', 10, 5, k33}, {'o', 's', 10, 5, 0}, {'a', 'U', 0, 10, 0}, {'b', 'X', 0, 5, 0},
      {'b', 'X', 0, 15, k33}, {'b', 'U', 10, 5, 0}, {'b', 'U', 0, 5, 0}, {'o', 'x', 0, 15, 0}}},
    {"shared locks of two opens: neither can lock exclusively over them",
     {{'a', 'S', 0, 10, 0}, {'b', 'S', 0, 10, 0}, {'b', 'X', 0, 10, k33}, {'a', 'U', 0, 10, 0},
      {'b', 'X', 0, 10, k33}, {'b', 'U', 0, 10, 0}, {'b', 'X', 0, 10, 0}, {'o', 's', 0, 10, k33},
      {'b', 'U', 0, 10, 0}}},
    {"exclusive locks through a read-only open",
     {{'r', 'X', 0, 10, 0}, {'r', 'X', 5, 1, k33}, {'a', 'X', 5, 1, k33}, {'o', 'x', 5, 1, k33},
      {'r', 'S', 0, 10, 0}, {'r', 'U', 0, 10, 0}, {'o', 'x', 5, 1, k33}, {'r', 'U', 0, 10, 0},
      {'o', 'x', 0, 10, 0}}},
    {"closing an open frees all its locks; the next open of that number holds none",
     {{'a', 'X', 0, 10, 0}, {'a', 'S', 20, 5, 0}, {'a', 'S', 20, 5, 0}, {'a', 'C', 0, 0, 0},
      {'o', 'x', 0, 25, 0}, {'a', 'X', 0, 25, 0}, {'a', 'U', 0, 25, 0}, {'o', 'x', 0, 25, 0}}},
    {"a zero length locks nothing; a negative range is refused",
     {{'a', 'X', 0, 0, 0}, {'a', 'X', 0, 0, 0}, {'o', 'x', 0, 1, 0}, {'a', 'X', -1, 2, 87},
      {'a', 'X', 5, -1, 87}, {'a', 'X', 1, INT64_MAX, 87}}},
};

// The other party's locking, as the result code of each call.
using LockCall = std::function<uint32_t(char op, int64_t offset, int64_t length)>;

uint32_t LocalLockCall(int32_t fd, char op, int64_t offset, int64_t length)
{
    switch (op) {
    case 'X':
        return FileLockRange(fd, offset, length, FileLockMode::Exclusive);
    case 'S':
        return FileLockRange(fd, offset, length, FileLockMode::Shared);
    case 'U':
        return FileUnlockRange(fd, offset, length);
    }
    ADD_FAILURE() << "no such lock operation " << op;
    return ERROR_INVALID_HANDLE;
}

// A probe locks and, when that succeeds, unlocks again: it leaves the file as it was.
uint32_t Probe(const LockCall& call, char op, int64_t offset, int64_t length)
{
    const uint32_t r = call(op == 'x' ? 'X' : 'S', offset, length);
    if (r == 0) {
        EXPECT_EQ(0u, call('U', offset, length));
    }
    return r;
}

// Runs every sequence on a file of its own; `otherFor` opens the other party on the path.
void RunLockSequences(const std::function<LockCall(const std::string& path)>& otherFor,
                      const std::function<void()>& closeOther)
{
    for (const LockSequence& seq : kLockSequences) {
        kwtest::TempDir dir;
        const std::string path = dir.file("DB.QA2");
        kwtest::WriteFileBytes(path, "data");
        int32_t fds[3] = {-1, -1, -1};  // a, b, r
        const auto open = [&](int i) {
            ASSERT_EQ(0u, FileOpen(path, i == 2 ? FileAccess::Read : FileAccess::ReadWrite, FileShare::ReadWrite,
                                   FileDisposition::OpenExisting, fds[i]));
        };
        for (int i = 0; i < 3; ++i) open(i);
        const LockCall other = otherFor(path);
        for (size_t n = 0; n < seq.steps.size(); ++n) {
            const LockStep& st = seq.steps[n];
            const int i = st.who == 'a' ? 0 : st.who == 'b' ? 1 : 2;
            uint32_t got;
            if (st.who == 'o') {
                got = st.op == 'x' || st.op == 's' ? Probe(other, st.op, st.offset, st.length)
                                                   : other(st.op, st.offset, st.length);
            } else if (st.op == 'C') {
                got = FileClose(fds[i]);
                open(i);
            } else {
                got = LocalLockCall(fds[i], st.op, st.offset, st.length);
            }
            EXPECT_EQ(st.want, got) << seq.name << ", step " << n + 1 << ": " << st.who << ' ' << st.op << ' '
                                    << st.offset << ' ' << st.length;
        }
        closeOther();
        for (int32_t fd : fds)
            if (fd >= 0) FileClose(fd);
    }
}

TEST(OpSysSharing, LockSequencesAgainstAnotherOpenInThisProcess)
{
    int32_t fd = -1;
    RunLockSequences(
        [&](const std::string& path) -> LockCall {
            EXPECT_EQ(0u, FileOpen(path, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting,
                                   fd));
            return [&](char op, int64_t offset, int64_t length) { return LocalLockCall(fd, op, offset, length); };
        },
        [&] {
            FileClose(fd);
            fd = -1;
        });
}

TEST(OpSysSharing, LockSequencesAgainstAnotherProcess)
{
    kwtest::Worker worker;
    std::string h;
    RunLockSequences(
        [&](const std::string& path) -> LockCall {
            h = std::to_string(kwtest::ReplyValue(worker.Send("open " + path + " 66")));
            return [&](char op, int64_t offset, int64_t length) -> uint32_t {
                const char* word = op == 'X' ? "lock " : op == 'S' ? "slock " : "unlock ";
                const std::string reply =
                    worker.Send(word + h + " " + std::to_string(offset) + " " + std::to_string(length));
                if (reply == "ok") return 0;
                if (reply.rfind("err ", 0) == 0) return static_cast<uint32_t>(std::stoul(reply.substr(4)));
                ADD_FAILURE() << "worker replied " << reply;
                return ERROR_INVALID_HANDLE;
            };
        },
        [&] { EXPECT_EQ("ok", worker.Send("close " + h)); });
}

}  // namespace
