// The file layer inside one process: share modes between two descriptors, delete/move
// refusals, create-replace that never truncates a file in use, error numbers, locks.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Clock.h"
#include "FileWriteLoop.h"
#include "Files.h"
#include "ForeignUser.h"
#include "NetworkFolders.h"
#include "TempDir.h"
#include "TestPoint.h"
#include "TestScopes.h"

namespace {

using kw::FileAccess;
using kw::FileDisposition;
using kw::FileShare;

struct Fd {
    int32_t fd = -1;
    ~Fd()
    {
        if (fd >= 0) kw::FileClose(fd);
    }
};

uint32_t Open(const std::string& path, FileAccess a, FileShare s, Fd& out,
              FileDisposition d = FileDisposition::OpenExisting)
{
    return kw::FileOpen(path, a, s, d, out.fd);
}

TEST(Files, CreateAlwaysRefusesAFileInUseAndKeepsItsBytes)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("data");
    kwtest::WriteFileBytes(path, "precious");
    Fd reader;
    ASSERT_EQ(0u, Open(path, FileAccess::Read, FileShare::ReadWrite, reader));

    Fd creator;
    EXPECT_EQ(kw::ERROR_SHARING_VIOLATION,
              Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, creator, FileDisposition::CreateAlways));
    EXPECT_EQ("precious", kwtest::ReadFileBytes(path));

    kw::FileClose(reader.fd);
    reader.fd = -1;
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::None, creator, FileDisposition::CreateAlways));
    EXPECT_EQ("", kwtest::ReadFileBytes(path));
}

TEST(Files, ErrorNumbers)
{
    kwtest::TempDir dir;
    const std::string file = dir.file("f");
    kwtest::WriteFileBytes(file, "x");
    Fd fd;
    EXPECT_EQ(kw::ERROR_FILE_NOT_FOUND, Open(dir.file("missing"), FileAccess::Read, FileShare::ReadWrite, fd));
    EXPECT_EQ(kw::ERROR_PATH_NOT_FOUND, Open(dir.file("nodir/x"), FileAccess::Read, FileShare::ReadWrite, fd));
    EXPECT_EQ(kw::ERROR_PATH_NOT_FOUND, Open(file + "/x", FileAccess::Read, FileShare::ReadWrite, fd));
    EXPECT_EQ(kw::ERROR_FILE_EXISTS,
              Open(file, FileAccess::ReadWrite, FileShare::None, fd, FileDisposition::CreateNew));
    EXPECT_EQ(kw::ERROR_ACCESS_DENIED, Open(dir.path().string(), FileAccess::Read, FileShare::ReadWrite, fd));
    EXPECT_EQ(-1, fd.fd);

    EXPECT_EQ(kw::ERROR_FILE_NOT_FOUND, kw::FileDeleteIfUnused(dir.file("missing")));
    EXPECT_EQ(kw::ERROR_PATH_NOT_FOUND, kw::FileDeleteIfUnused(dir.file("nodir/x")));
    EXPECT_EQ(kw::ERROR_ACCESS_DENIED, kw::FileDeleteIfUnused(dir.path().string()));
    EXPECT_EQ(kw::ERROR_FILE_NOT_FOUND, kw::FileSearch(dir.file("missing")));
    EXPECT_EQ(kw::ERROR_PATH_NOT_FOUND, kw::FileSearch(dir.file("nodir/x")));
    EXPECT_EQ(0u, kw::FileSearch(file));
}

TEST(Files, MoveNeverReplaces)
{
    kwtest::TempDir dir;
    kwtest::WriteFileBytes(dir.file("a"), "A");
    kwtest::WriteFileBytes(dir.file("b"), "B");
    EXPECT_EQ(kw::ERROR_ALREADY_EXISTS, kw::FileMove(dir.file("a"), dir.file("b")));
    EXPECT_EQ("A", kwtest::ReadFileBytes(dir.file("a")));
    EXPECT_EQ("B", kwtest::ReadFileBytes(dir.file("b")));
    EXPECT_EQ(kw::ERROR_PATH_NOT_FOUND, kw::FileMove(dir.file("a"), dir.file("nodir/c")));
    EXPECT_EQ(kw::ERROR_FILE_NOT_FOUND, kw::FileMove(dir.file("missing"), dir.file("c")));
    EXPECT_EQ(0u, kw::FileMove(dir.file("a"), dir.file("c")));
    EXPECT_EQ("A", kwtest::ReadFileBytes(dir.file("c")));
    EXPECT_NE(0u, kw::FileSearch(dir.file("a")));
}

TEST(Files, ReplaceTakesTheNameAndNeverFollowsALinkThere)
{
    kwtest::TempDir dir;
    kwtest::WriteFileBytes(dir.file("new"), "N");
    kwtest::WriteFileBytes(dir.file("victim"), "V");
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("target").c_str()));
    EXPECT_EQ(0u, kw::FileReplace(dir.file("new"), dir.file("target")));
    EXPECT_EQ("N", kwtest::ReadFileBytes(dir.file("target")));
    EXPECT_EQ("V", kwtest::ReadFileBytes(dir.file("victim")));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(dir.file("target").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(kw::ERROR_FILE_NOT_FOUND, kw::FileReplace(dir.file("new"), dir.file("target")));
}

TEST(Files, MoveAcrossFileSystemsCopiesAndDeletes)
{
    kwtest::TempDir dir;
    struct stat a {}, b {};
    if (::stat(dir.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than the temp folder";
    // A folder of its own there, removed with everything in it on every way out.
    kwtest::TempDir shm("/dev/shm");
    const std::string target = shm.file("moved");
    kwtest::WriteFileBytes(dir.file("a"), std::string(100000, 'q'));
    ASSERT_EQ(0u, kw::FileMove(dir.file("a"), target));
    EXPECT_EQ(std::string(100000, 'q'), kwtest::ReadFileBytes(target));
    EXPECT_NE(0u, kw::FileSearch(dir.file("a")));
    kwtest::WriteFileBytes(dir.file("a"), "again");
    EXPECT_EQ(kw::ERROR_ALREADY_EXISTS, kw::FileMove(dir.file("a"), target));
    EXPECT_EQ("again", kwtest::ReadFileBytes(dir.file("a")));
}

TEST(Files, DescriptorsStayAboveTheStandardStreams)
{
    kwtest::TempDir dir;
    kwtest::WriteFileBytes(dir.file("f"), "x");
    const int saved = ::fcntl(0, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE(saved, 0);
    ::close(0);
    Fd fd;
    const uint32_t r = Open(dir.file("f"), FileAccess::Read, FileShare::ReadWrite, fd);
    ::dup2(saved, 0);
    ::close(saved);
    ASSERT_EQ(0u, r);
    EXPECT_GE(fd.fd, 3);
    EXPECT_TRUE(::fcntl(fd.fd, F_GETFD) & FD_CLOEXEC);
}

TEST(Files, StandardStreamsAreNeverFilesOfOurs)
{
    // Callers keep 0 as "no file": a call with it must not read or close standard input.
    int p[2];
    ASSERT_EQ(0, ::pipe(p));
    const int saved = ::fcntl(0, F_DUPFD_CLOEXEC, 10);  // -1 when the test runs without stdin
    ASSERT_EQ(0, ::dup2(p[0], 0));
    ASSERT_EQ(1, ::write(p[1], "q", 1));
    char c = 0;
    size_t done = 9;
    const uint32_t read = kw::FileRead(0, &c, 1, done);
    const uint32_t closed = kw::FileClose(0);
    const bool stillOpen = ::fcntl(0, F_GETFD) != -1;
    if (saved >= 0) {
        ::dup2(saved, 0);
        ::close(saved);
    } else {
        ::close(0);
    }
    ::close(p[0]);
    ::close(p[1]);
    EXPECT_EQ(kw::ERROR_INVALID_HANDLE, read);
    EXPECT_EQ(0u, done);
    EXPECT_EQ(kw::ERROR_INVALID_HANDLE, closed);
    EXPECT_TRUE(stillOpen);
}

TEST(Files, ByteRangeLocksBelongToTheOpen)
{
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network mode" : "local mode");
        kwtest::TempDir dir;
        const kwtest::ScopedFolderSharing sharing(dir.path().string(), network);
        const std::string path = dir.file("f");
        kwtest::WriteFileBytes(path, "x");
        Fd a, b, ro1, ro2;
        ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, a));
        ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, b));
        ASSERT_EQ(0u, Open(path, FileAccess::Read, FileShare::ReadWrite, ro1));
        ASSERT_EQ(0u, Open(path, FileAccess::Read, FileShare::ReadWrite, ro2));
        const auto X = kw::FileLockMode::Exclusive;

        EXPECT_EQ(0u, kw::FileLockRange(a.fd, 0, 0, X)) << "length 0 locks nothing";
        EXPECT_EQ(0u, kw::FileLockRange(b.fd, 0, 10, X));
        EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockRange(a.fd, 5, 1, X));
        EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockRange(ro1.fd, 9, 5, X));
        EXPECT_EQ(0u, kw::FileLockRange(a.fd, 10, 5, X)) << "adjacent ranges do not overlap";
        EXPECT_EQ(kw::ERROR_NOT_LOCKED, kw::FileUnlockRange(a.fd, 100, 5)) << "unlocking an unlocked range";
        bool locked = false;
        EXPECT_EQ(0u, kw::FileRangeLockedByOthers(a.fd, 0, 1, locked));
        EXPECT_TRUE(locked);
        EXPECT_EQ(0u, kw::FileRangeLockedByOthers(b.fd, 0, 1, locked));
        EXPECT_FALSE(locked) << "an open's own lock is no one else's";

        // Exclusive locks through read-only descriptors exclude each other and writers.
        EXPECT_EQ(0u, kw::FileLockRange(ro1.fd, 100, 10, X));
        EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockRange(ro2.fd, 105, 10, X));
        EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockRange(a.fd, 109, 1, X));
        EXPECT_EQ(0u, kw::FileUnlockRange(ro1.fd, 100, 10));
        EXPECT_EQ(0u, kw::FileLockRange(ro2.fd, 105, 10, X));

        EXPECT_EQ(0u, kw::FileUnlockRange(b.fd, 0, 10));
        EXPECT_EQ(0u, kw::FileLockRange(a.fd, 0, 10, X));
        kw::FileClose(a.fd);
        a.fd = -1;
        EXPECT_EQ(0u, kw::FileLockRange(b.fd, 0, 15, X)) << "closing the open frees its locks";
    }
}

// A lock over the whole file covers the bytes where the share modes are kept: locking and
// unlocking it must leave every open's share mode in force.
TEST(Files, ByteRangeLocksLeaveTheShareModesAlone)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("f");
    kwtest::WriteFileBytes(path, "x");
    Fd a;
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::Read, a));  // denies writers
    const int64_t all = std::numeric_limits<int64_t>::max();
    for (const auto mode : {kw::FileLockMode::Exclusive, kw::FileLockMode::Shared}) {
        ASSERT_EQ(0u, kw::FileLockRange(a.fd, 0, all, mode));
        ASSERT_EQ(0u, kw::FileUnlockRange(a.fd, 0, all));
        Fd writer, reader;
        EXPECT_EQ(kw::ERROR_SHARING_VIOLATION, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, writer));
        EXPECT_EQ(0u, Open(path, FileAccess::Read, FileShare::ReadWrite, reader));
    }
}

TEST(Files, WaitingLockPollsTheInjectedClock)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("f");
    kwtest::WriteFileBytes(path, "x");
    Fd a, b;
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, a));
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, b));
    ASSERT_EQ(0u, kw::FileLockRange(a.fd, 0, 2048, kw::FileLockMode::Exclusive));

    kw::ManualClock clock;
    kwtest::ScopedClock clockScope(clock);
    const uint32_t r = kw::FileLockRangeWait(b.fd, 0, 1, kw::FileLockMode::Exclusive, 3000);
    EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, r);
    EXPECT_GE(clock.SleptMs(), 3000u);
    EXPECT_LE(clock.SleptMs(), 3010u);

    kw::FileUnlockRange(a.fd, 0, 2048);
    EXPECT_EQ(0u, kw::FileLockRangeWait(b.fd, 0, 1, kw::FileLockMode::Exclusive, 3000));
}

// The one-byte locks between opens: shared holders together, exclusive alone, a second call
// through the same open changes its mode, and a bounded wait runs on the injected clock.
TEST(Files, OneByteLocksBetweenOpens)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("f");
    kwtest::WriteFileBytes(path, "x");
    Fd a, b, ro;
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, a));
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, b));
    ASSERT_EQ(0u, Open(path, FileAccess::Read, FileShare::ReadWrite, ro));
    const int64_t at = int64_t(1) << 32;
    const auto S = kw::FileLockMode::Shared;
    const auto X = kw::FileLockMode::Exclusive;
    kw::ManualClock clock;
    kwtest::ScopedClock clockScope(clock);

    ASSERT_EQ(0u, kw::FileLockByteWait(a.fd, at, S));
    ASSERT_EQ(0u, kw::FileLockByteWait(ro.fd, at, S)) << "shared holders share";
    EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockByteWait(b.fd, at, X, 50));
    EXPECT_GE(clock.SleptMs(), 50u);
    EXPECT_EQ(0u, kw::FileLockByteWait(b.fd, at + 1, X, 0)) << "one byte only";

    ASSERT_EQ(0u, kw::FileUnlockByte(a.fd, at));
    ASSERT_EQ(0u, kw::FileUnlockByte(ro.fd, at));
    ASSERT_EQ(0u, kw::FileUnlockByte(ro.fd, at)) << "an open without the lock gives nothing up";
    ASSERT_EQ(0u, kw::FileLockByteWait(b.fd, at, X));
    EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockByteWait(ro.fd, at, S, 0));
    // The holder's second call turns its lock into a shared one at once.
    ASSERT_EQ(0u, kw::FileLockByteWait(b.fd, at, S));
    EXPECT_EQ(0u, kw::FileLockByteWait(ro.fd, at, S, 0));
    kw::FileClose(b.fd);
    b.fd = -1;
    ASSERT_EQ(0u, kw::FileUnlockByte(ro.fd, at));
    EXPECT_EQ(0u, kw::FileLockByteWait(a.fd, at, X, 0)) << "closing the open frees its lock";

    // Two bytes in one request: refused while either is held; either may be given up alone.
    ASSERT_EQ(0u, kw::FileUnlockByte(a.fd, at));
    ASSERT_EQ(0u, kw::FileLockByteWait(ro.fd, at + 1, S));
    EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockByteWait(a.fd, at, X, 0, 2));
    EXPECT_EQ(0u, kw::FileLockByteWait(a.fd, at, X, 0)) << "the first byte alone was free";
    ASSERT_EQ(0u, kw::FileUnlockByte(a.fd, at));
    ASSERT_EQ(0u, kw::FileUnlockByte(ro.fd, at + 1));
    ASSERT_EQ(0u, kw::FileLockByteWait(a.fd, at, X, 0, 2));
    EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockByteWait(ro.fd, at + 1, S, 0));
    ASSERT_EQ(0u, kw::FileUnlockByte(a.fd, at + 1));
    EXPECT_EQ(0u, kw::FileLockByteWait(ro.fd, at + 1, S, 0)) << "the second byte given up alone";
    EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockByteWait(ro.fd, at, S, 0)) << "the first one still held";
    ASSERT_EQ(0u, kw::FileUnlockByte(a.fd, at, 2));

    EXPECT_EQ(kw::ERROR_INVALID_HANDLE, kw::FileLockByteWait(2, at, S));
    EXPECT_EQ(kw::ERROR_INVALID_PARAMETER, kw::FileLockByteWait(a.fd, -1, S));
    EXPECT_EQ(kw::ERROR_INVALID_PARAMETER, kw::FileLockByteWait(a.fd, at, S, 0, 0));
    EXPECT_EQ(kw::ERROR_INVALID_PARAMETER, kw::FileUnlockByte(a.fd, at, 0));
}

// A wait on a word of a shared mapping ends when another process changes the word and wakes it,
// long before its time-out; with the word unchanged it ends at its time-out.
TEST(Files, SharedWordWaitEndsWithTheWakeOfAnotherProcess)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("f");
    Fd fd;
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, fd, FileDisposition::CreateNew));
    void* page = nullptr;
    ASSERT_EQ(0u, kw::FileMapShared(fd.fd, 0, 4096, page));
    auto* word = static_cast<uint32_t*>(page);
    kw::FileWaitShared(word, 0, 1000);  // unchanged: the time-out ends it
    kw::FileWaitShared(nullptr, 0, 1000);
    const pid_t child = ::fork();
    if (child == 0) {
        // Its own mapping of the same bytes: a minute unless woken.
        void* own = nullptr;
        if (kw::FileMapShared(fd.fd, 0, 4096, own) != 0) ::_exit(2);
        auto* w = static_cast<uint32_t*>(own);
        while (__atomic_load_n(w, __ATOMIC_SEQ_CST) == 0) kw::FileWaitShared(w, 0, 60u * 1000 * 1000);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::usleep(100 * 1000);
    __atomic_store_n(word, 1u, __ATOMIC_SEQ_CST);
    kw::FileWakeShared(word);
    int status = -1;
    for (int i = 0; i < 200 && ::waitpid(child, &status, WNOHANG) == 0; ++i) ::usleep(50 * 1000);
    if (!WIFEXITED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the waiting process was not woken";
    } else {
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    kw::FileUnmapShared(page, 4096);
}

// A file system of its own with room for a few pages only (a tmpfs mounted at a folder for the
// test's time); without the right to mount one, Mounted() is false.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& aAt) : at_(aAt)
    {
        std::filesystem::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    // Writes a file of zeros at aPath until the disk is full.
    static void Fill(const std::string& aPath)
    {
        const int fd = ::open(aPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const char block[4096] = {};
        while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }

private:
    std::string at_;
    bool mounted_ = false;
};

// The first store into a shared mapping of a page the file has no room for on the disk ends the
// process with a bus error: a writable mapping on a full disk is refused (112) instead, and once
// there is room it maps, the stores reaching the file.
TEST(Files, AWritableMappingOnAFullDiskIsRefusedRatherThanEndingTheProcessAtItsFirstStore)
{
    kwtest::TempDir dir;
    SmallDisk disk(dir.file("disk"));
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    // Far beyond the file's end, as a lock file's shared page lies.
    constexpr int64_t kAt = 0x4000000;
    Fd fd;
    ASSERT_EQ(0u, Open(dir.file("disk/lock"), FileAccess::ReadWrite, FileShare::ReadWrite, fd,
                       FileDisposition::CreateNew));
    SmallDisk::Fill(dir.file("disk/filler"));
    const pid_t child = ::fork();
    if (child == 0) {
        void* page = nullptr;
        const uint32_t rc = kw::FileMapShared(fd.fd, kAt, 4096, page);
        if (rc == 0) {
            *static_cast<volatile uint64_t*>(page) = 1;
            ::_exit(3);
        }
        ::_exit(rc == kw::ERROR_DISK_FULL ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "exit code " + std::to_string(WEXITSTATUS(status)));

    std::filesystem::remove(dir.file("disk/filler"));
    void* page = nullptr;
    ASSERT_EQ(0u, kw::FileMapShared(fd.fd, kAt, 4096, page));
    const uint64_t stored = 0x1122334455667788u;
    *static_cast<volatile uint64_t*>(page) = stored;
    uint64_t read = 0;
    size_t done = 0;
    EXPECT_EQ(0u, kw::FileReadAt(fd.fd, &read, sizeof read, kAt, done));
    EXPECT_EQ(stored, read);
    kw::FileUnmapShared(page, 4096);
}

TEST(Files, ReadWriteAtOffsetsAndTruncate)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("f");
    Fd fd;
    ASSERT_EQ(0u, Open(path, FileAccess::ReadWrite, FileShare::None, fd, FileDisposition::CreateNew));
    size_t done = 0;
    EXPECT_EQ(0u, kw::FileWriteAt(fd.fd, "hello", 5, 10, done));
    EXPECT_EQ(5u, done);
    int64_t size = 0;
    EXPECT_EQ(0u, kw::FileGetSize(fd.fd, size));
    EXPECT_EQ(15, size);
    char buf[8] = {};
    EXPECT_EQ(0u, kw::FileReadAt(fd.fd, buf, 8, 10, done));
    EXPECT_EQ(5u, done) << "a read past the end gives what is there";
    EXPECT_EQ(0u, kw::FileTruncate(fd.fd, 12));
    EXPECT_EQ(0u, kw::FileSyncData(fd.fd));
    EXPECT_EQ(std::string(10, '\0') + "he", kwtest::ReadFileBytes(path));
}

TEST(Files, PrivateFilesAreOwnerOnlyAndNeverFollowALink)
{
    kwtest::TempDir dir;
    Fd fd;
    ASSERT_EQ(0u, kw::FileOpen(dir.file("log"), FileAccess::ReadWrite, FileShare::Read, FileDisposition::OpenAlways,
                               fd.fd, kw::kFilePrivate));
    struct stat st {};
    ASSERT_EQ(0, ::fstat(fd.fd, &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    kwtest::WriteFileBytes(dir.file("target"), "keep");
    ASSERT_EQ(0, ::symlink(dir.file("target").c_str(), dir.file("link").c_str()));
    Fd viaLink;
    EXPECT_NE(0u, kw::FileOpen(dir.file("link"), FileAccess::ReadWrite, FileShare::Read,
                               FileDisposition::CreateAlways, viaLink.fd, kw::kFilePrivate));
    EXPECT_EQ(-1, viaLink.fd);
    EXPECT_EQ("keep", kwtest::ReadFileBytes(dir.file("target")));

    // A FIFO at the name is refused at once instead of holding the open up.
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    Fd viaFifo;
    EXPECT_EQ(kw::ERROR_ACCESS_DENIED, kw::FileOpen(dir.file("fifo"), FileAccess::Read, FileShare::ReadWrite,
                                                    FileDisposition::OpenAlways, viaFifo.fd, kw::kFilePrivate));
    EXPECT_EQ(-1, viaFifo.fd);
}

// A file system whose writes fail as on a full disk; everything else is the real one.
class FullDisk : public kw::TFileSystem {
public:
    uint32_t Write(int32_t, const void*, size_t, size_t& done) override
    {
        done = 0;
        return kw::ERROR_DISK_FULL;
    }
};

TEST(Files, InstalledFileSystemOverridesOneCall)
{
    kwtest::TempDir dir;
    FullDisk full;
    kw::TFileSystem* previous = kw::SetFileSystem(&full);
    Fd fd;
    const uint32_t opened =
        kw::FileOpen(dir.file("f"), FileAccess::ReadWrite, FileShare::None, FileDisposition::CreateNew, fd.fd);
    size_t done = 7;
    const uint32_t written = kw::FileWrite(fd.fd, "abc", 3, done);
    kw::SetFileSystem(previous);
    EXPECT_EQ(0u, opened);
    EXPECT_EQ(kw::ERROR_DISK_FULL, written);
    EXPECT_EQ(0u, done);
    EXPECT_EQ(0u, kw::FileWrite(fd.fd, "abc", 3, done));
    EXPECT_EQ(3u, done);
}

// A file system whose positioned writes at one offset fail (disk full); it records the offsets
// written, from whichever thread a write comes.
class FullAtOffset : public kw::TFileSystem {
public:
    explicit FullAtOffset(int64_t failing) : failing_(failing) {}
    uint32_t WriteAt(int32_t fd, const void* b, size_t n, int64_t offset, size_t& done) override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            offsets_.push_back(offset);
        }
        if (offset == failing_) {
            done = 0;
            return kw::ERROR_DISK_FULL;
        }
        return TFileSystem::WriteAt(fd, b, n, offset, done);
    }
    std::vector<int64_t> Offsets()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int64_t> sorted = offsets_;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    const int64_t failing_;
    std::mutex mutex_;
    std::vector<int64_t> offsets_;
};

// Many pieces in one call: each lands whole at its offset, locally and where several go out at
// once. A piece that fails is reported; locally the pieces after it are not tried, where several
// go out at once they may be, and what is tried lands.
TEST(Files, WriteAtManyPutsEveryPieceInPlaceAndReportsAFailedOne)
{
    for (const bool network : {false, true}) {
        for (const int64_t failing : {int64_t(-1), int64_t(3 * 100)}) {
            SCOPED_TRACE(::testing::Message() << (network ? "network mode" : "local mode") << ", failing at "
                                              << failing);
            kwtest::TempDir dir;
            const kwtest::ScopedFolderSharing sharing(dir.path().string(), network);
            Fd fd;
            ASSERT_EQ(0u, Open(dir.file("f"), FileAccess::ReadWrite, FileShare::ReadWrite, fd, FileDisposition::CreateNew));
            constexpr size_t kPieces = 20;
            std::vector<std::string> bytes;
            std::vector<kw::TFilePiece> pieces;
            for (size_t i = 0; i < kPieces; ++i) bytes.push_back(std::string(100, char('a' + i)));
            for (size_t i = 0; i < kPieces; ++i) pieces.push_back({bytes[i].data(), 100, int64_t(i) * 100});
            FullAtOffset files(failing);
            kw::TFileSystem* previous = kw::SetFileSystem(&files);
            const uint32_t rc = kw::FileWriteAtMany(fd.fd, pieces.data(), pieces.size());
            kw::SetFileSystem(previous);
            EXPECT_EQ(failing < 0 ? 0u : kw::ERROR_DISK_FULL, rc);
            const std::vector<int64_t> tried = files.Offsets();
            const size_t expected = failing >= 0 && !network ? size_t(failing / 100) + 1 : kPieces;
            EXPECT_EQ(expected, tried.size());
            EXPECT_EQ(tried.size(), std::set<int64_t>(tried.begin(), tried.end()).size()) << "no piece twice";
            const std::string content = kwtest::ReadFileBytes(dir.file("f"));
            for (const int64_t at : tried) {
                const auto i = size_t(at / 100);
                if (at == failing) continue;
                EXPECT_EQ(bytes[i], content.substr(i * 100, 100)) << "piece " << i;
            }
            if (failing < 0) {
                EXPECT_EQ(kPieces * 100, content.size());
            }
        }
    }
}

// What another user may plant at a name in a folder open to all: a link to one of our files,
// a link to a name that does not exist yet, a FIFO. Every disposition with either access is
// refused at once with 5; the link's target keeps its bytes and mode, nothing is created,
// and the planted name stays what it was.
TEST(Files, OnlyARegularFileOpensAtTheLastComponent)
{
    enum class Planted { LinkToFile, DanglingLink, Fifo };
    const Planted planted[] = {Planted::LinkToFile, Planted::DanglingLink, Planted::Fifo};
    const FileDisposition dispositions[] = {FileDisposition::OpenExisting, FileDisposition::OpenAlways,
                                            FileDisposition::CreateAlways, FileDisposition::CreateNew};
    for (const Planted what : planted) {
        for (const FileDisposition disposition : dispositions) {
            for (const FileAccess access : {FileAccess::Read, FileAccess::ReadWrite}) {
                for (const uint32_t flags : {0u, kw::kFilePrivate}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "planted " << static_cast<int>(what) << ", disposition "
                                 << static_cast<int>(disposition) << ", access " << static_cast<int>(access)
                                 << ", flags " << flags);
                    kwtest::TempDir dir;
                    const std::string name = dir.file("DATA.EXC"), target = dir.file("victim");
                    if (what == Planted::LinkToFile) {
                        kwtest::WriteFileBytes(target, "precious");
                        ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
                    }
                    if (what == Planted::Fifo)
                        ASSERT_EQ(0, ::mkfifo(name.c_str(), 0666));
                    else
                        ASSERT_EQ(0, ::symlink(target.c_str(), name.c_str()));

                    Fd fd;
                    EXPECT_EQ(kw::ERROR_ACCESS_DENIED, kw::FileOpen(name, access, FileShare::ReadWrite, disposition,
                                                                    fd.fd, flags));
                    EXPECT_EQ(-1, fd.fd);
                    struct stat st {};
                    ASSERT_EQ(0, ::lstat(name.c_str(), &st));
                    EXPECT_TRUE(what == Planted::Fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
                    if (what == Planted::LinkToFile) {
                        EXPECT_EQ("precious", kwtest::ReadFileBytes(target));
                        ASSERT_EQ(0, ::stat(target.c_str(), &st));
                        EXPECT_EQ(0640u, st.st_mode & 07777);
                    } else {
                        EXPECT_NE(0, ::lstat(target.c_str(), &st)) << "nothing created behind the name";
                    }
                }
            }
        }
    }
}

// Shared databases are the point of a shared folder: a regular file another user made there
// opens as any file does (only a private open insists on one of ours).
TEST(Files, ARegularFileOfAnotherOwnerInASharedFolderOpens)
{
    if (const std::string why = kwtest::ForeignUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    kwtest::TempDir dir;
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));
    const std::string name = dir.file("DB.QA0");
    ASSERT_TRUE(kwtest::AsForeignUser([&] {
        const int f = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return f >= 0 && ::write(f, "data", 4) == 4 && ::close(f) == 0;
    }));
    struct stat st {};
    ASSERT_EQ(0, ::stat(name.c_str(), &st));
    ASSERT_EQ(kwtest::kForeignUid, st.st_uid);
    for (const FileAccess access : {FileAccess::Read, FileAccess::ReadWrite}) {
        for (const FileDisposition disposition : {FileDisposition::OpenExisting, FileDisposition::OpenAlways}) {
            Fd fd;
            EXPECT_EQ(0u, kw::FileOpen(name, access, FileShare::ReadWrite, disposition, fd.fd));
            char buf[4];
            size_t done = 0;
            EXPECT_EQ(0u, kw::FileRead(fd.fd, buf, 4, done));
            EXPECT_EQ("data", std::string(buf, done));
        }
    }
    Fd priv;
    EXPECT_EQ(kw::ERROR_ACCESS_DENIED, kw::FileOpen(name, FileAccess::ReadWrite, FileShare::ReadWrite,
                                                    FileDisposition::OpenAlways, priv.fd, kw::kFilePrivate));
}

TEST(Files, CreateAlwaysWithReadAccessCreatesOrTruncates)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("f");
    for (const char* before : {"", "old bytes"}) {
        if (*before) kwtest::WriteFileBytes(path, before);
        Fd fd;
        ASSERT_EQ(0u, Open(path, FileAccess::Read, FileShare::ReadWrite, fd, FileDisposition::CreateAlways))
            << "existing: " << before;
        int64_t size = -1;
        EXPECT_EQ(0u, kw::FileGetSize(fd.fd, size));
        EXPECT_EQ(0, size);
        EXPECT_EQ(O_RDONLY, ::fcntl(fd.fd, F_GETFL) & O_ACCMODE) << "the open keeps the access it asked for";
        EXPECT_EQ("", kwtest::ReadFileBytes(path));
    }
    if (::geteuid() != 0) {
        // Replacing needs the right to write, as on the host; the bytes stay.
        kwtest::WriteFileBytes(path, "kept");
        ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
        Fd fd;
        EXPECT_EQ(kw::ERROR_ACCESS_DENIED,
                  Open(path, FileAccess::Read, FileShare::ReadWrite, fd, FileDisposition::CreateAlways));
        EXPECT_EQ("kept", kwtest::ReadFileBytes(path));
    }
}

// At the moment between creating the file and taking its markers, another open takes it
// denying everything: the creator fails. The file it made goes with the failure unless the
// other open still has it.
struct Intruder {
    std::string path;
    bool leavesBeforeUndo = false;
    bool entered = false;
    int32_t fd = -1;
};
Intruder g_intruder;
void IntrudeAtTestPoints(const char* name)
{
    const std::string point(name);
    if (point == "FileOpen.BeforeShareCheck" && !g_intruder.entered) {
        g_intruder.entered = true;  // the intruder's own open passes the point too
        kw::FileOpen(g_intruder.path, FileAccess::ReadWrite, FileShare::None, FileDisposition::OpenExisting,
                     g_intruder.fd);
    } else if (point == "FileOpen.BeforeUndoCreate" && g_intruder.leavesBeforeUndo && g_intruder.fd >= 0) {
        kw::FileClose(g_intruder.fd);
        g_intruder.fd = -1;
    }
}

TEST(Files, AFailedOpenTakesAwayTheFileItMadeUnlessAnotherHasIt)
{
    for (const int run : {0, 1, 2, 3}) {
        const bool network = run >= 2, leaves = run % 2 == 1;
        SCOPED_TRACE(network ? "network mode" : "local mode");
        kwtest::TempDir dir;
        const kwtest::ScopedFolderSharing sharing(dir.path().string(), network);
        g_intruder = Intruder{dir.file("new"), leaves};
        kw::SetTestPointHook(&IntrudeAtTestPoints);
        Fd creator;
        const uint32_t r =
            Open(g_intruder.path, FileAccess::ReadWrite, FileShare::ReadWrite, creator, FileDisposition::OpenAlways);
        kw::SetTestPointHook(nullptr);
        EXPECT_TRUE(g_intruder.entered);
        EXPECT_EQ(kw::ERROR_SHARING_VIOLATION, r);
        EXPECT_EQ(leaves ? kw::ERROR_FILE_NOT_FOUND : 0u, kw::FileSearch(g_intruder.path)) << "intruder left: " << leaves;
        if (g_intruder.fd >= 0) kw::FileClose(g_intruder.fd);
    }
}

TEST(Files, ANameEndingInASeparatorNamesNoFile)
{
    kwtest::TempDir dir;
    kwtest::WriteFileBytes(dir.file("file"), "x");
    ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0700));
    const struct {
        std::string path;
        uint32_t want;
    } cases[] = {
        {dir.file("missing/"), kw::ERROR_FILE_NOT_FOUND},
        {dir.file("file/"), kw::ERROR_FILE_NOT_FOUND},
        {dir.file("sub/"), kw::ERROR_PATH_NOT_FOUND},
        {dir.file("sub//"), kw::ERROR_PATH_NOT_FOUND},
        {dir.file("nodir/x/"), kw::ERROR_PATH_NOT_FOUND},
        {"/", kw::ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        for (FileDisposition d : {FileDisposition::OpenExisting, FileDisposition::OpenAlways,
                                  FileDisposition::CreateAlways, FileDisposition::CreateNew}) {
            Fd fd;
            EXPECT_EQ(c.want, Open(c.path, FileAccess::ReadWrite, FileShare::ReadWrite, fd, d))
                << c.path << " disposition " << static_cast<int>(d);
        }
    }
    EXPECT_NE(0u, kw::FileSearch(dir.file("missing"))) << "nothing was created";
    EXPECT_EQ("x", kwtest::ReadFileBytes(dir.file("file")));
}

TEST(Files, APrivateFileOfOursIsNarrowedToTheOwner)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("log");
    kwtest::WriteFileBytes(path, "text");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
    Fd fd;
    ASSERT_EQ(0u, kw::FileOpen(path, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, fd.fd,
                               kw::kFilePrivate));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ("text", kwtest::ReadFileBytes(path));
}

TEST(Files, AppendToAPrivateFile)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("log");
    EXPECT_EQ(0u, kw::FileAppendPrivate(path, "one\n"));
    EXPECT_EQ(0u, kw::FileAppendPrivate(path, "two\n"));
    EXPECT_EQ("one\ntwo\n", kwtest::ReadFileBytes(path));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    ASSERT_EQ(0, ::symlink(path.c_str(), dir.file("link").c_str()));
    EXPECT_NE(0u, kw::FileAppendPrivate(dir.file("link"), "three\n"));
    EXPECT_EQ("one\ntwo\n", kwtest::ReadFileBytes(path));
}

TEST(Files, SharedAppendLandsAtTheEndAndNeverCreates)
{
    // Both modes: append mode on a local disk, a turn on a lock on a network file system.
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network mode" : "local mode");
        kwtest::TempDir dir;
        const kwtest::ScopedFolderSharing sharing(dir.path().string(), network);
        const std::string path = dir.file("Progress.txt");
        EXPECT_EQ(2u, kw::FileAppendShared(path, "x"));
        EXPECT_FALSE(std::filesystem::exists(path));
        kwtest::WriteFileBytes(path, "head\n");
        // Another opener that shares the file and writes past the end it saw: the append still goes
        // behind everything.
        int32_t fd = -1;
        ASSERT_EQ(0u, kw::FileOpen(path, kw::FileAccess::ReadWrite, kw::FileShare::ReadWrite,
                                   kw::FileDisposition::OpenExisting, fd));
        EXPECT_EQ(0u, kw::FileAppendShared(path, "one\n"));
        size_t done = 0;
        ASSERT_EQ(0u, kw::FileWriteAt(fd, "more\n", 5, 9, done));
        EXPECT_EQ(0u, kw::FileAppendShared(path, "two\n"));
        EXPECT_EQ("head\none\nmore\ntwo\n", kwtest::ReadFileBytes(path));
        EXPECT_EQ(0u, kw::FileClose(fd));
        // An opener that shares nothing keeps it out.
        ASSERT_EQ(0u, kw::FileOpen(path, kw::FileAccess::Read, kw::FileShare::None, kw::FileDisposition::OpenExisting, fd));
        EXPECT_EQ(32u, kw::FileAppendShared(path, "three\n"));
        EXPECT_EQ(0u, kw::FileClose(fd));
    }
}

}  // namespace

TEST(Files, FolderSyncNeedsAFolder)
{
    kwtest::TempDir dir;
    EXPECT_EQ(0u, kw::FileSyncFolder(dir.path().string()));
    kwtest::WriteFileBytes(dir.file("plain"), "x");
    EXPECT_EQ(267u, kw::FileSyncFolder(dir.file("plain")));
    EXPECT_EQ(2u, kw::FileSyncFolder(dir.file("missing")));
}

namespace {

// The file systems machines share are known by their type; a local disk's is not.
TEST(Files, NetworkFileSystemsAreKnownByTheirType)
{
    struct TypeCase {
        int64_t type;
        bool network;
        const char* name;
    };
    const TypeCase cases[] = {
        {0x6969, true, "NFS"},          {0xFF534D42, true, "CIFS"},   {0xFE534D42, true, "SMB2"},
        {0x65735546, true, "FUSE"},     {0x00C36400, true, "Ceph"},   {0x01021997, true, "9P"},
        {0xEF53, false, "ext4"},        {0x58465342, false, "XFS"},   {0x9123683E, false, "Btrfs"},
        {0x01021994, false, "tmpfs"},   {0x794C7630, false, "overlay"},
        {-0xACB2BE, true, "CIFS as a sign-extended number"},
    };
    for (const TypeCase& c : cases) EXPECT_EQ(c.network, kw::IsNetworkFileSystemType(c.type)) << c.name;
}

// A setting decides for the files under its folder, the longest folder first; without one the
// detection does (the test's temporary folder lies on a local disk). A file opened in the network
// mode maps nothing: another machine's writes never show in a map.
TEST(Files, FolderSettingsDecideTheModeAndTheNetworkModeMapsNothing)
{
    kwtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "shared" / "local");
    const std::string shared = (dir.path() / "shared").string(), inner = shared + "/local";
    kwtest::WriteFileBytes(shared + "/f", std::string(4096, 'x'));
    kwtest::WriteFileBytes(inner + "/f", std::string(4096, 'x'));
    ASSERT_FALSE(kw::PathOnNetworkFileSystem(shared + "/f")) << "the test needs a local temporary folder";
    const kwtest::ScopedFolderSharing network(shared, true);
    const kwtest::ScopedFolderSharing local(inner, false);
    EXPECT_TRUE(kw::PathOnNetworkFileSystem(shared));
    EXPECT_TRUE(kw::PathOnNetworkFileSystem(shared + "/f"));
    EXPECT_FALSE(kw::PathOnNetworkFileSystem(inner + "/f"));
    EXPECT_FALSE(kw::PathOnNetworkFileSystem(dir.path().string()));

    Fd onShare, onLocal;
    ASSERT_EQ(0u, Open(shared + "/f", FileAccess::ReadWrite, FileShare::ReadWrite, onShare));
    ASSERT_EQ(0u, Open(inner + "/f", FileAccess::ReadWrite, FileShare::ReadWrite, onLocal));
    EXPECT_TRUE(kw::FileOnNetworkShare(onShare.fd));
    EXPECT_FALSE(kw::FileOnNetworkShare(onLocal.fd));
    void* page = nullptr;
    EXPECT_EQ(kw::ERROR_NOT_SUPPORTED, kw::FileMapShared(onShare.fd, 0, 4096, page));
    EXPECT_EQ(nullptr, page);
    ASSERT_EQ(0u, kw::FileMapShared(onLocal.fd, 0, 4096, page));
    kw::FileUnmapShared(page, 4096);
    // The descriptor number, reused for a local file, is no longer taken for a shared one.
    const int32_t number = onShare.fd;
    kw::FileClose(onShare.fd);
    onShare.fd = -1;
    EXPECT_FALSE(kw::FileOnNetworkShare(number));
}

// Answers the detection's questions as a test says: one file system type for every file, or a
// failure, and whether the mounts changed since the last question.
class ScriptedProbe : public kw::TFileSystemProbe {
public:
    ScriptedProbe() { previous_ = kw::SetFileSystemProbe(this); }
    ~ScriptedProbe() override { kw::SetFileSystemProbe(previous_); }
    ScriptedProbe(const ScriptedProbe&) = delete;
    ScriptedProbe& operator=(const ScriptedProbe&) = delete;

    int TypeOfFile(int, int64_t& t) override { return Answer(t); }
    int TypeOfPath(const std::string&, int64_t& t) override { return Answer(t); }
    bool MountsChanged() override { return std::exchange(changed, false); }

    int error = 0;
    int64_t type = 0xEF53;  // ext4
    bool changed = false;

private:
    int Answer(int64_t& t)
    {
        if (error == 0) t = type;
        return error;
    }
    kw::TFileSystemProbe* previous_ = nullptr;
};

constexpr int64_t kExt4 = 0xEF53, kFuse = 0x65735546;

// A file system that cannot be asked is taken as shared between machines, the mode that is safe
// wherever the file lies; that answer is not kept, so the device is asked again next time.
TEST(Files, AFileSystemThatCannotBeAskedCountsAsShared)
{
    kwtest::TempDir dir;
    const std::string file = (dir.path() / "f").string();
    kwtest::WriteFileBytes(file, "x");
    ScriptedProbe probe;
    probe.error = EIO;
    const dev_t device = makedev(0, 4001);
    EXPECT_TRUE(kw::FileOnNetworkFileSystem(-1, device, file));
    EXPECT_TRUE(kw::PathOnNetworkFileSystem(file));
    EXPECT_TRUE(kw::PathOnNetworkFileSystem((dir.path() / "missing").string()));
    probe.error = 0;
    EXPECT_FALSE(kw::FileOnNetworkFileSystem(-1, device, file));
}

// Device numbers of network and FUSE mounts are handed out again after an unmount: the answer
// kept for a device holds only while the mounts stay as they were, in either direction.
TEST(Files, AnotherMountOnTheSameDeviceNumberIsAskedAgain)
{
    kwtest::TempDir dir;
    const std::string file = (dir.path() / "f").string();
    ScriptedProbe probe;
    const dev_t device = makedev(0, 4002);
    struct MountCase {
        int64_t type;
        bool changed;
        bool network;
    };
    const MountCase steps[] = {
        {kExt4, false, false},
        {kFuse, false, false},  // the same mount: its kept answer
        {kFuse, true, true},    // mounted anew
        {kExt4, false, true},
        {kExt4, true, false},
    };
    for (const MountCase& c : steps) {
        probe.type = c.type;
        probe.changed = c.changed;
        EXPECT_EQ(c.network, kw::FileOnNetworkFileSystem(-1, device, file))
            << std::hex << c.type << (c.changed ? " after a mount change" : "");
    }
}

// A writer that makes no progress ends the write with ERROR_DISK_FULL instead of being asked
// again forever; interruptions and short writes go on until every byte is out.
TEST(Files, AWriteThatMakesNoProgressEnds)
{
    constexpr ssize_t kInterrupted = -1, kFailed = -2;
    struct StallCase {
        const char* name;
        std::vector<ssize_t> replies;  // of the writer's calls, in order
        uint32_t code;
        size_t done;
    };
    const StallCase cases[] = {
        {"nothing written", {0}, kw::ERROR_DISK_FULL, 0},
        {"nothing written after a short write", {3, 0}, kw::ERROR_DISK_FULL, 3},
        {"interrupted, then short writes", {kInterrupted, 4, kInterrupted, 6}, 0, 10},
        {"a failed call", {2, kFailed}, 1000 + EIO, 2},
    };
    const char bytes[10] = {};
    for (const StallCase& c : cases) {
        size_t calls = 0, done = 99;
        const auto writer = [&](const char* p, size_t n, size_t written) -> ssize_t {
            EXPECT_EQ(bytes + written, p);
            EXPECT_EQ(sizeof bytes - written, n);
            // Past the script the writer fails, so that a loop that would spin ends.
            const ssize_t r = calls < c.replies.size() ? c.replies[calls] : kFailed;
            ++calls;
            if (r < 0) errno = r == kInterrupted ? EINTR : EIO;
            return r < 0 ? -1 : r;
        };
        const uint32_t code = kw::WriteFully(bytes, sizeof bytes, done, writer, [](int err) { return 1000u + err; });
        EXPECT_EQ(c.code, code) << c.name;
        EXPECT_EQ(c.done, done) << c.name;
        EXPECT_EQ(c.replies.size(), calls) << c.name;
    }
}

}  // namespace
