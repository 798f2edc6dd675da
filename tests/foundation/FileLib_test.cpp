// The file helpers: copies with progress and times, handles and error codes, temporary names,
// the guarded folder cleaning, path depth and file information.
#include "FileLib.h"

#include <sys/stat.h>
#include <fcntl.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "Files.h"
#include "KWdebug.h"
#include "TempDir.h"
#include "TestScopes.h"

namespace kw {
namespace {

// 2000-01-01 00:00:00 UTC as FILETIME and as Unix time.
constexpr uint64_t kY2kFileTime = UINT64_C(125911584000000000);
// Both constants name one instant and must change together: 946684800 s times 10,000,000 ticks,
// plus the 116444736000000000 ticks between 1601 and 1970, gives 125911584000000000.
constexpr time_t kY2kUnix = 946684800;

// Sets access and write time alike, without a fraction of a second; the FileInfo test counts on
// the access time too. A failed ASSERT leaves only this helper, so the calling test goes on.
void SetWriteTime(const std::string& path, time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The division by 251 shifts the byte sequence as i grows, so blocks differ from one another. Byte
// 0 is 0 but byte 32768 is 130, because 32768 * 7 is a multiple of 256 and 32768 / 251 gives 130.
// A block copied twice or to the wrong place therefore shows up in the comparison.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

TEST(FileLib, CopyBlocksProgressAndTimes) {
    kwtest::TempDir dir;
    struct Case {
        size_t size;
        // Running totals the callback must see, in order. 65537 bytes are two full blocks and one
        // byte; the short third read ends the copy without a further report.
        std::vector<int64_t> progress;
    } cases[] = {
        {0, {0}},
        {32767, {32767}},
        {32768, {32768, 32768}},  // the full block asks for one more read, which brings 0 bytes
        {65537, {32768, 65536, 65537}},
    };
    for (const Case& c : cases) {
        const std::string src = dir.file("src" + std::to_string(c.size));
        const std::string dst = dir.file("dst" + std::to_string(c.size));
        kwtest::WriteFileBytes(src, Pattern(c.size));
        // The target is created during the test, so only a copied time can date it to the year
        // 2000.
        SetWriteTime(src, kY2kUnix);
        int32_t hs = INVALID_HANDLE_VALUE, hd = INVALID_HANDLE_VALUE;
        ASSERT_EQ(fileOpen(src, 1, 3, hs), 0);
        ASSERT_EQ(fileCreate(dst, 3, 1, hd, false), 0);
        std::vector<int64_t> seen;
        // The callback gets the total copied so far; returning false lets the copy go on.
        EXPECT_EQ(fileCopyContents(hs, hd, [&](int64_t n) {
                      seen.push_back(n);
                      return false;
                  }),
                  0);
        // Both handles are closed before the checks, which read the target by its path. Closing
        // also resets the caller's variable to INVALID_HANDLE_VALUE.
        EXPECT_EQ(fileClose(hs), 0);
        EXPECT_EQ(fileClose(hd), 0);
        EXPECT_EQ(hd, INVALID_HANDLE_VALUE);
        EXPECT_EQ(seen, c.progress) << c.size;
        EXPECT_EQ(kwtest::ReadFileBytes(dst), Pattern(c.size)) << c.size;
        TWin32FileAttributeData info{};
        ASSERT_TRUE(GetFileInfo(dst, info));
        EXPECT_EQ(info.ftLastWriteTime.get(), kY2kFileTime) << c.size;
        EXPECT_EQ(info.nFileSizeLow.get(), c.size);

        const std::string viaCopy = dir.file("copy" + std::to_string(c.size));
        EXPECT_EQ(fileCopy(src, viaCopy, false), 0);
        EXPECT_EQ(kwtest::ReadFileBytes(viaCopy), Pattern(c.size));
    }
}

TEST(FileLib, CopyStopsOnRequestAndKeepsExistingTargets) {
    kwtest::TempDir dir;
    const std::string src = dir.file("src"), dst = dir.file("dst");
    kwtest::WriteFileBytes(src, Pattern(100000));
    int32_t hs = INVALID_HANDLE_VALUE, hd = INVALID_HANDLE_VALUE;
    ASSERT_EQ(fileOpen(src, 1, 3, hs), 0);
    ASSERT_EQ(fileCreate(dst, 2, 0, hd, false), 0);
    // Returning true at the first report stops the copy. That counts as success: the result is 0
    // and one buffer of the 100000 bytes stays in the target.
    EXPECT_EQ(fileCopyContents(hs, hd, [](int64_t) { return true; }), 0);
    fileClose(hs);
    fileClose(hd);
    EXPECT_EQ(kwtest::ReadFileBytes(dst).size(), kFileCopyBufferSize);

    // Known short content tells a refused copy from one that had already emptied the target.
    kwtest::WriteFileBytes(dst, "keep");
    EXPECT_EQ(fileCopy(src, dst, false), 80);
    EXPECT_EQ(kwtest::ReadFileBytes(dst), "keep");
    EXPECT_EQ(fileCopy(src, dst, true), 0);
    EXPECT_EQ(kwtest::ReadFileBytes(dst), Pattern(100000));
    // A missing source gives 2 and must not leave an empty target behind.
    EXPECT_EQ(fileCopy(dir.file("missing"), dir.file("x"), true), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
    // Both handles were closed on every path: the files can be deleted.
    EXPECT_EQ(fileDelete(src), 0);
    EXPECT_EQ(fileDelete(dst), 0);
}

// Fails chosen calls of the file layer and counts flushes and closes.
class FailingFiles : public TFileSystem {
public:
    // Writes let through before the failure: 1 passes the first write and drops to 0, after which
    // each write fails until the test sets a new value.
    int writesBeforeFailure = -1;  // -1: writes never fail
    // When not 0, returned in place of a real flush, which is then skipped.
    uint32_t syncError = 0;
    // When not 0, replaces the result of a close that has still been carried out.
    uint32_t closeError = 0;
    // Calls that report an error count as well; the test clears the counters itself between steps.
    int syncs = 0, closes = 0;
    uint32_t Write(int32_t fd, const void* buffer, size_t count, size_t& done) override {
        if (writesBeforeFailure == 0) {
            // The base class is not reached on this path, so the count has to be set here or the
            // caller would read a stale one.
            done = 0;
            return 112;
        }
        if (writesBeforeFailure > 0) --writesBeforeFailure;
        return TFileSystem::Write(fd, buffer, count, done);
    }
    uint32_t SyncData(int32_t fd) override {
        ++syncs;
        return syncError ? syncError : TFileSystem::SyncData(fd);
    }
    uint32_t Close(int32_t fd) override {
        ++closes;
        // The real close runs first even if an error is to be reported, so the descriptor does not
        // stay open.
        uint32_t c = TFileSystem::Close(fd);
        return closeError ? closeError : c;
    }
};

// Swaps the file layer for the length of a block. The destructor sets nullptr, not the layer that
// was there before, so these scopes do not nest.
class FileSystemScope {
public:
    explicit FileSystemScope(TFileSystem* fs) { SetFileSystem(fs); }
    ~FileSystemScope() { SetFileSystem(nullptr); }
};

TEST(FileLib, CopyErrorsFirstCodeWinsAndHandlesAreClosed) {
    kwtest::TempDir dir;
    const std::string src = dir.file("src");
    // 70000 bytes take three writes: 32768, 32768 and 4464.
    kwtest::WriteFileBytes(src, Pattern(70000));
    FailingFiles files;
    // Declared after the object it points to, hence destroyed first: the layer is unset while that
    // object still exists.
    FileSystemScope scope(&files);

    // A failed write ends the copy with its code; nothing is flushed.
    files.writesBeforeFailure = 1;
    int32_t hs = INVALID_HANDLE_VALUE, hd = INVALID_HANDLE_VALUE;
    ASSERT_EQ(fileOpen(src, 1, 3, hs), 0);
    ASSERT_EQ(fileCreate(dir.file("d1"), 2, 1, hd, false), 0);
    std::vector<int64_t> seen;
    EXPECT_EQ(fileCopyContents(hs, hd, [&](int64_t n) {
                  seen.push_back(n);
                  return false;
              }),
              112);
    // Progress is reported after a block is written, so the total of the failed second block never
    // appears.
    EXPECT_EQ(seen, std::vector<int64_t>{32768});
    EXPECT_EQ(files.syncs, 0);
    fileClose(hs);
    fileClose(hd);

    // A failed flush gives its code.
    files.writesBeforeFailure = -1;
    files.syncError = 5;
    EXPECT_EQ(fileCopy(src, dir.file("d2"), false), 5);
    // One flush in all, as the failed copy above made none.
    EXPECT_EQ(files.syncs, 1);

    // The copy's code wins over a failing close, and both handles are closed all the same.
    files.syncError = 0;
    // Write and close now both fail, with 112 and 31, to show which code comes back.
    files.writesBeforeFailure = 0;
    files.closeError = 31;
    files.closes = 0;
    EXPECT_EQ(fileCopy(src, dir.file("d3"), false), 112);
    EXPECT_EQ(files.closes, 2);
    files.writesBeforeFailure = -1;
    files.closes = 0;
    EXPECT_EQ(fileCopy(src, dir.file("d4"), false), 31);  // no earlier error: the close's
    EXPECT_EQ(files.closes, 2);
}

TEST(FileLib, HandlesAndErrorCodes) {
    kwtest::TempDir dir;
    // Starts at 42 so that the check below proves that a failed open sets the handle itself.
    int32_t h = 42;
    EXPECT_EQ(fileOpen(dir.file("none"), 1, 3, h), 2);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fileClose(h), 6);
    // A missing folder on the way gives 3, a missing file in an existing folder 2.
    EXPECT_EQ(fileOpen(dir.file("no/such"), 1, 3, h), 3);
    // While this handle is open, a second open and a delete by path both give 32; after the close
    // the same delete succeeds.
    ASSERT_EQ(fileCreate(dir.file("f"), 3, 0, h, false), 0);
    int32_t other = INVALID_HANDLE_VALUE;
    EXPECT_EQ(fileOpen(dir.file("f"), 1, 3, other), 32);  // no sharing
    EXPECT_EQ(fileDelete(dir.file("f")), 32);
    EXPECT_EQ(fileSeekStart(h), 0);
    EXPECT_EQ(fileClose(h), 0);
    EXPECT_EQ(fileDelete(dir.file("f")), 0);
}

TEST(FileLib, TempFileNames) {
    kwtest::TempDir dir;
    std::string name;
    {
        kwtest::ScopedEnv temp("TMPDIR", dir.path().string());
        // An empty folder falls back to TMPDIR and an empty prefix to KW; with false only a name
        // is made and no file.
        ASSERT_EQ(fileTempFileName("", "", false, name), 0);
    }
    const std::string base = std::filesystem::path(name).filename().string();
    EXPECT_EQ(std::filesystem::path(name).parent_path(), dir.path());
    EXPECT_EQ(base.substr(0, 2), "KW");
    EXPECT_EQ(base.substr(base.size() - 4), ".tmp");
    EXPECT_FALSE(std::filesystem::exists(name));

    std::string kept1, kept2;
    // With true the file is created as well, so its mode can be read from disk below.
    ASSERT_EQ(fileTempFileName(dir.path().string(), "ABCD", true, kept1), 0);
    ASSERT_EQ(fileTempFileName(dir.path().string(), "ABCD", true, kept2), 0);
    EXPECT_NE(kept1, kept2);
    const std::string b1 = std::filesystem::path(kept1).filename().string();
    EXPECT_EQ(b1.substr(0, 3), "ABC");
    // From position 3 on, the first character that is not an upper-case hex digit must be the dot
    // of ".tmp", four from the end.
    EXPECT_EQ(b1.find_first_not_of("0123456789ABCDEF", 3), b1.size() - 4) << b1;
    struct stat st;
    ASSERT_EQ(::stat(kept1.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fileTempFileName(dir.file("missing"), "X", true, name), 3);

    // Three characters, not three bytes, of a prefix outside ASCII.
    ASSERT_EQ(fileTempFileName(dir.path().string(), "\xC3\xA4\xC3\xB6\xC3\xBCx", true, name), 0);
    const std::string umlauts = std::filesystem::path(name).filename().string();
    // Each umlaut takes two bytes, so three characters fill six. The x is cut off; being no hex
    // digit, it would end the search below too early.
    EXPECT_EQ(umlauts.substr(0, 6), "\xC3\xA4\xC3\xB6\xC3\xBC");
    EXPECT_EQ(umlauts.find_first_not_of("0123456789ABCDEF", 6), umlauts.size() - 4) << umlauts;
}

TEST(FileLib, PathDepth) {
    struct Case {
        const char* path;
        int depth;
        // Needs both an absolute path and a depth above 0. "relative/dir" has depth 2 but is not
        // absolute; "//server/share" is absolute, but server and share together form the root, at
        // depth 0.
        bool absoluteNonTop;
    } cases[] = {
        {"/", 0, false},          {"/tmp", 1, true},        {"/tmp/a/", 2, true},
        {"//server/share", 0, false}, {"//server/share/dir", 1, true}, {"relative/dir", 2, false},
        {"", 0, false},
        // "." and ".." count as the folders they name: the guard sees "/tmp/.." as the root.
        {"/tmp/..", 0, false},    {"/tmp/a/../..", 0, false}, {"/tmp/./..", 0, false},
        {"/..", 0, false},        {"//server/share/dir/..", 0, false},
        {"/tmp/a/../b", 2, true}, {"/tmp//a/./", 2, true},
    };
    for (const Case& c : cases) {
        // For "/tmp/a/../b" the depth runs 1, 2, 1, 2. At the root ".." changes nothing, so "/.."
        // stays at 0, and empty parts and "." add nothing.
        EXPECT_EQ(fileDirDepth(c.path), c.depth) << c.path;
        EXPECT_EQ(fileIsAbsoluteNonTopLevel(c.path), c.absoluteNonTop) << c.path;
    }
}

TEST(FileLib, RemoveFilesInDirIsGuarded) {
    std::vector<std::string> logged;
    GetDbg().SetSendMsg([&](const std::string& t) { logged.push_back(t); });
    for (const char* refused : {"/", "relative/dir", "//server/share", "/tmp/.."}) {
        // The counter runs on for the whole process, so only its growth is compared.
        int before = KWdebug_AssertionCount();
        logged.clear();
        EXPECT_FALSE(fileRemoveFilesInDir(refused)) << refused;
        EXPECT_EQ(KWdebug_AssertionCount(), before + 1) << refused;
        ASSERT_EQ(logged.size(), 1u);
        // rfind at position 0 tests for a beginning; what follows in the message is left open.
        EXPECT_EQ(logged[0].rfind(std::string("ASSERTION FAILURE: fileRemoveFilesInDir: Dir must be an absolute "
                                              "non toplevel path : ") +
                                      refused + "\r\n",
                                  0),
                  0u)
            << logged[0];
    }
    // The sink refers to the local vector, so it has to be removed before that vector goes away.
    GetDbg().SetSendMsg(nullptr);
    kwtest::TempDir dir;
    const std::string target = dir.file("target");
    ASSERT_TRUE(fileForceDirectories(target + "/sub/deeper"));
    EXPECT_TRUE(fileDirectoryExists(target + "/sub/deeper"));
    kwtest::WriteFileBytes(target + "/a.txt", "a");
    kwtest::WriteFileBytes(target + "/b.txt", "b");
    // The file one level down shows that the cleaning takes the folder's own files and does not
    // descend.
    kwtest::WriteFileBytes(target + "/sub/c.txt", "c");
    EXPECT_TRUE(fileRemoveFilesInDir(target));
    EXPECT_FALSE(std::filesystem::exists(target + "/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(target + "/b.txt"));
    EXPECT_TRUE(std::filesystem::exists(target + "/sub/c.txt"));
    EXPECT_FALSE(fileRemoveFilesInDir(dir.file("missing")));

    kwtest::WriteFileBytes(target + "/held.txt", "h");
    int32_t h = INVALID_HANDLE_VALUE;
    // The open handle blocks the delete, and one file that cannot be removed makes the whole call
    // return false.
    ASSERT_EQ(fileOpen(target + "/held.txt", 1, 3, h), 0);
    EXPECT_FALSE(fileRemoveFilesInDir(target));
    fileClose(h);
}

TEST(FileLib, FileInfo) {
    kwtest::TempDir dir;
    TWin32FileAttributeData info;
    // A filled structure reveals any byte written on failure; the caller's data must stay as it
    // was.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_FALSE(GetFileInfo(dir.file("missing"), info));
    unsigned char untouched[sizeof info];
    std::memset(untouched, 0xAB, sizeof untouched);
    EXPECT_EQ(std::memcmp(&info, untouched, sizeof info), 0);

    const std::string f = dir.file("f");
    kwtest::WriteFileBytes(f, "12345");
    SetWriteTime(f, kY2kUnix);
    ASSERT_TRUE(GetFileInfo(f, info));
    EXPECT_EQ(info.dwFileAttributes.get(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(info.ftLastWriteTime.get(), kY2kFileTime);
    EXPECT_EQ(info.ftLastAccessTime.get(), kY2kFileTime);
    // The creation time cannot be set through utimensat, so the test asks only for a value.
    EXPECT_NE(info.ftCreationTime.get(), 0u);
    EXPECT_EQ(info.nFileSizeHigh.get(), 0u);
    EXPECT_EQ(info.nFileSizeLow.get(), 5u);
    ::chmod(f.c_str(), 0444);
    // Without write permission the attribute is READONLY alone, in place of NORMAL and not added
    // to it.
    ASSERT_TRUE(GetFileInfo(f, info));
    EXPECT_EQ(info.dwFileAttributes.get(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(GetFileInfo(dir.path().string(), info));
    EXPECT_EQ(info.dwFileAttributes.get(), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
}  // namespace kw
