/*
 * Wraps the system calls for file metadata, file times and folders, and turns their errors into
 * Windows numbers. The three stat functions are thin calls of StatxInto that differ in descriptor,
 * path and flags. Times are 100 ns ticks outside and seconds plus nanoseconds towards the system.
 * Output parameters are filled from a finished local value, so a failed call leaves them as they
 * were.
 */
#include "PathInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "Files.h"

namespace kw {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDelta = INT64_C(11644473600);
constexpr uint32_t kErrorDirectory = 267;

// Fills out from statx(dirfd, path, flags); on failure out stays as it was and the result is
// the Windows error number (errorPath names the file for telling 2 from 3).
uint32_t StatxInto(int dirfd, const char* path, int flags, TPathStat& out, const std::string& errorPath) {
    struct statx sx;
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return WinErrorFromErrno(errno, errorPath);
    }
    TPathStat st;
    st.isFolder = S_ISDIR(sx.stx_mode);
    st.isRegularFile = S_ISREG(sx.stx_mode);
    st.ownedByCurrentUser = sx.stx_uid == ::geteuid();
    st.ownerCanWrite = (sx.stx_mode & S_IWUSR) != 0;
    // statx can succeed without a creation time, so the returned mask decides whether stx_btime
    // may be used.
    st.hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
    st.birthTime = st.hasBirthTime ? UnixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : 0;
    st.accessTime = UnixToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    st.writeTime = UnixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    st.size = sx.stx_size;
    // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001.
    st.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    st.inode = sx.stx_ino;
    out = st;
    return 0;
}

// The remainder needs no epoch shift, since the epochs lie whole seconds apart: 116444736000000015
// gives 0 s and 1500 ns.
struct timespec ToTimespec(TFileTime t) {
    int64_t ticks = static_cast<int64_t>(t);
    struct timespec ts;
    ts.tv_sec = FileTimeToUnix(t);
    ts.tv_nsec = (ticks % 10000000) * 100;
    return ts;
}

}  // namespace

// Parts below 100 ns are dropped and times before 1601 become 0. 1 s and 250 ns give
// 116444736010000002.
TFileTime UnixToFileTime(int64_t seconds, int64_t nanoseconds) {
    int64_t ticks = (seconds + kEpochDelta) * 10000000 + nanoseconds / 100;
    return ticks < 0 ? 0 : static_cast<TFileTime>(ticks);
}

int64_t FileTimeToUnix(TFileTime t) { return static_cast<int64_t>(t) / 10000000 - kEpochDelta; }

uint32_t PathStat(const std::string& path, TPathStat& st) { return StatxInto(AT_FDCWD, path.c_str(), 0, st, path); }

uint32_t LinkStat(const std::string& path, TPathStat& st) {
    return StatxInto(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, st, path);
}

// With AT_EMPTY_PATH the empty path makes statx describe fd itself.
uint32_t DescriptorStat(int32_t fd, TPathStat& st) { return StatxInto(fd, "", AT_EMPTY_PATH, st, std::string()); }

uint32_t DescriptorSetTimes(int32_t fd, TFileTime accessTime, TFileTime writeTime) {
    // futimens expects the access time first, then the write time.
    struct timespec times[2] = {ToTimespec(accessTime), ToTimespec(writeTime)};
    return ::futimens(fd, times) == 0 ? 0 : WinErrorFromErrno(errno);
}

bool PathIsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t CreateFolderTree(const std::string& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (PathIsFolder(path)) return 0;
    // Tries each prefix from the top: "/a/b" gives "/a", then "/a/b". Searching from 1 skips the
    // root slash.
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        // EEXIST is accepted because another process may create the folder after the test; a plain
        // file of that name is caught by the last check.
        if (!part.empty() && !PathIsFolder(part) && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return WinErrorFromErrno(errno, part);
        }
        if (pos == std::string::npos) break;
    }
    return PathIsFolder(path) ? 0 : ERROR_PATH_NOT_FOUND;
}

uint32_t ListFolder(const std::string& path, std::vector<TFolderEntry>& entries) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return errno == ENOTDIR ? kErrorDirectory : WinErrorFromErrno(errno, path);
    std::vector<TFolderEntry> out;
    for (;;) {
        // readdir returns null both at the end and on an error; only a cleared errno tells them
        // apart after the loop.
        errno = 0;
        struct dirent* e = ::readdir(dir.get());
        if (!e) break;
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool folder = e->d_type == DT_DIR;
        // Some file systems give no entry type, so the entry is looked up without following a
        // link; if that fails it counts as no folder.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            folder = ::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({std::move(name), folder});
    }
    if (errno != 0) return WinErrorFromErrno(errno, path);
    entries = std::move(out);
    return 0;
}

}  // namespace kw
