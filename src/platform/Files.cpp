// Share modes are emulated with open-file-description (OFD) read locks on four marker
// bytes: every open holds "open", and "write access" / "denies read" / "denies write" as
// its access and share mode say. A new open asks (F_OFD_GETLK) whether another open holds
// a marker that conflicts with it. On a local file system check and take happen under a
// short flock gate on the file, so two openers cannot both pass the check; flock works on
// read-only descriptors and is independent of the OFD locks. Because a delete or move may
// run between our open() and our check, the open re-checks afterwards that the path still
// names its inode.
//
// On a file system that several machines share (NetworkFolders.h) flock is no gate: NFS and
// the FUSE cluster clients turn it into a whole-file byte-range lock that refuses every other
// machine's byte-range locks. There an open takes its markers first and checks afterwards: of
// two conflicting openers the later checker always sees the other, so both may refuse but both
// never pass; a refused open gives its markers back and tries again after a short random
// pause before it reports 32. A delete or move claims the file with the "denies" markers the
// same way. Shared maps are refused there (their pages are not coherent between machines).
#include "Files.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Clock.h"
#include "FileWriteLoop.h"
#include "NetworkFolders.h"
#include "PathText.h"
#include "TestPoint.h"

namespace kw {

namespace {


// How often an open is tried again when the path was replaced under it.
constexpr int kMaxOpenAttempts = 64;
// Poll interval of waiting byte-range locks.
constexpr uint32_t kLockPollMs = 10;
// The one-byte locks are held around short steps: a bounded wait looks again at once a few
// times, then every millisecond.
constexpr uint32_t kByteQuickTries = 20;
constexpr uint32_t kBytePollMs = 1;

// A claim of the markers on a shared file system that met another one: so many tries, each
// after a random pause of up to this many microseconds.
constexpr int kClaimTries = 6;
constexpr uint32_t kClaimPauseUs = 2000;

enum Marker : int64_t { kMarkOpen = 0, kMarkWrite = 1, kMarkDenyRead = 2, kMarkDenyWrite = 3 };
// The turn of shared appenders on a network file system, next to the markers; how long one waits.
constexpr int64_t kAppendGateOffset = kShareMarkerBase + 4;
constexpr uint32_t kAppendGateWaitMs = 10000;

int OpenRetry(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Moves a descriptor to 3 or above so that it can never become a standard stream.
bool EnsureHighFd(int& fd)
{
    if (fd >= 3) return true;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    ::close(fd);
    fd = high;
    errno = saved;
    return high >= 0;
}

// Descriptors below 3 are the standard streams, never one this layer handed out. Callers
// keep 0 (and -1) as "no file"; such a value must fail as an invalid handle, not read
// standard input or close it.
bool NotOurs(int32_t fd)
{
    return fd < 3;
}

void CloseQuietly(int fd)
{
    if (fd >= 0) ::close(fd);
}

// Holds the check-and-take gate of a file for one scope.
class Gate {
public:
    explicit Gate(int fd) : fd_(fd)
    {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~Gate() { ::flock(fd_, LOCK_UN); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

private:
    int fd_;
};

bool GetLockConflict(int fd, int64_t offset, int64_t length, bool& conflict)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = offset;
    l.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
    conflict = l.l_type != F_UNLCK;
    return true;
}

bool MarkerHeld(int fd, Marker m)
{
    bool held = false;
    // A failing query counts as held: refusing an open is the safe side.
    if (!GetLockConflict(fd, kShareMarkerBase + m, 1, held)) return true;
    return held;
}

int SetLock(int fd, short type, int64_t offset, int64_t length)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = offset;
    l.l_len = length;
    int r;
    do {
        r = ::fcntl(fd, F_OFD_SETLK, &l);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// ---- The access of the descriptors this layer opened ----
// Asked by every range lock (an exclusive lock through a read-only descriptor is taken another
// way), and fixed for a descriptor's life: noted at the open, forgotten at the close, so that a
// lock costs no call to ask it. Descriptors beyond the table, or not opened here, are asked.
constexpr int32_t kAccessNotedFds = 4096;
constexpr std::uint8_t kAccessUnknown = 0, kAccessReadOnly = 1, kAccessWritable = 2;

std::atomic<std::uint8_t>* TheAccessTable()
{
    static std::atomic<std::uint8_t> table[kAccessNotedFds];
    return table;
}

void NoteAccess(int32_t fd, std::uint8_t access)
{
    if (fd >= 0 && fd < kAccessNotedFds) TheAccessTable()[fd].store(access, std::memory_order_relaxed);
}

// Whether the descriptor may write; false with errno set when it cannot be asked.
bool Writable(int32_t fd, bool& writable)
{
    const std::uint8_t noted =
        fd >= 0 && fd < kAccessNotedFds ? TheAccessTable()[fd].load(std::memory_order_relaxed) : kAccessUnknown;
    if (noted != kAccessUnknown) {
        writable = noted == kAccessWritable;
        return true;
    }
    const int acc = ::fcntl(fd, F_GETFL);
    writable = acc >= 0 && (acc & O_ACCMODE) != O_RDONLY;
    return acc >= 0;
}

// ---- Files on file systems that machines share ----
// The descriptors this layer opened on one; the count lets a local file skip the mutex.
struct NetworkFds {
    std::mutex mu;
    std::unordered_set<int32_t> fds;  // guarded by mu
    std::atomic<int32_t> count{0};
};

NetworkFds& TheNetworkFds()
{
    alignas(NetworkFds) static unsigned char storage[sizeof(NetworkFds)];
    static NetworkFds* fds = new (storage) NetworkFds();
    return *fds;
}

void NoteNetworkFd(int32_t fd, bool network)
{
    NetworkFds& n = TheNetworkFds();
    if (!network && n.count.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard<std::mutex> guard(n.mu);
    if (network)
        n.fds.insert(fd);
    else
        n.fds.erase(fd);
    n.count.store(static_cast<int32_t>(n.fds.size()), std::memory_order_relaxed);
}

bool IsNetworkFd(int32_t fd)
{
    NetworkFds& n = TheNetworkFds();
    if (n.count.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> guard(n.mu);
    return n.fds.count(fd) != 0;
}

// Between two tries of a claim that met another claimer: a random pause, so that two of them
// that refused each other do not meet again. Real time: the other one is another process.
void ClaimPause()
{
    uint32_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != sizeof r) r = static_cast<uint32_t>(::getpid()) * 2654435761u;
    const uint32_t us = 100 + r % kClaimPauseUs;
    timespec ts{0, static_cast<long>(us) * 1000};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void ReleaseMarkers(int fd)
{
    SetLock(fd, F_UNLCK, kShareMarkerBase, 4);
}

// Claims a file for a delete or move on a shared file system: its "denies" markers keep new
// opens out while no other open holds the file. False (nothing kept) while another open holds
// it; the claim ends when fd is closed.
bool ClaimSole(int fd)
{
    for (int tries = 1;; ++tries) {
        if (SetLock(fd, F_RDLCK, kShareMarkerBase + kMarkDenyRead, 2) == 0 && !MarkerHeld(fd, kMarkOpen)) return true;
        ReleaseMarkers(fd);
        if (tries >= kClaimTries) return false;
        ClaimPause();
    }
}

uint32_t LockResult(int err, const std::string& path = std::string())
{
    if (err == 0) return ERROR_SUCCESS;
    if (err == EAGAIN || err == EACCES) return ERROR_LOCK_VIOLATION;
    return WinErrorFromErrno(err, path);
}

// True while path (a final symbolic link not followed) names the descriptor's inode.
bool SameInode(int fd, const std::string& path)
{
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0) return false;
    if (::lstat(path.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

uint32_t CopyFileData(int from, const std::string& to, mode_t mode)
{
    int out = OpenRetry(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (out < 0) return errno == EEXIST ? ERROR_ALREADY_EXISTS : WinErrorFromErrno(errno, to);
    char buf[65536];
    off_t pos = 0;
    uint32_t result = ERROR_SUCCESS;
    for (;;) {
        const ssize_t n = ::pread(from, buf, sizeof buf, pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = WinErrorFromErrno(errno);
            break;
        }
        if (n == 0) break;
        size_t done = 0;
        result = WriteFully(
            buf, static_cast<size_t>(n), done, [out](const char* p, size_t count, size_t) { return ::write(out, p, count); },
            [&to](int err) { return WinErrorFromErrno(err, to); });
        if (result != ERROR_SUCCESS) break;
        pos += n;
    }
    if (result == ERROR_SUCCESS && ::fsync(out) != 0) result = WinErrorFromErrno(errno, to);
    if (::close(out) != 0 && result == ERROR_SUCCESS) result = WinErrorFromErrno(errno, to);
    if (result != ERROR_SUCCESS) ::unlink(to.c_str());
    return result;
}

// ---- Byte-range locks as the host keeps them ----
// OFD locks of one descriptor merge and convert: a second lock over the open's own one
// succeeds and changes it, and one unlock frees everything in its range. The host keeps
// every lock of a handle apart instead: an exclusive lock overlapping any lock of the same
// handle is refused, and each lock goes only by its own unlock. So each descriptor's locks
// are listed here, and the descriptor's OFD state over a range is always set to the union
// of its list: exclusive where one of its locks is, shared where only shared ones are,
// unlocked elsewhere. Other opens, in this process or others, see exactly that union.

struct HeldLock {
    int64_t offset;
    int64_t end;  // one past the last byte
    FileLockMode mode;
};

struct LockLists {
    std::mutex mu;
    // Only descriptors holding locks have an entry; an empty map owns no memory.
    std::map<int32_t, std::vector<HeldLock>> byFd;  // guarded by mu
};

// Never destroyed: files may still be closed by other units' shut-down. Built in static
// storage rather than on the heap, so a library that is loaded and unloaded again leaves
// nothing behind once its files are closed.
LockLists& TheLockLists()
{
    alignas(LockLists) static unsigned char storage[sizeof(LockLists)];
    static LockLists* lists = new (storage) LockLists();
    return *lists;
}

// The lists of all descriptors, held under their mutex for one scope.
class HeldLists {
public:
    HeldLists() : lists_(TheLockLists()), guard_(lists_.mu) {}
    std::map<int32_t, std::vector<HeldLock>>& byFd() { return lists_.byFd; }

private:
    LockLists& lists_;
    std::lock_guard<std::mutex> guard_;
};

// Drops the list of a descriptor number that is being closed or was just handed out.
void ForgetLocks(int32_t fd)
{
    HeldLists().byFd().erase(fd);
}

bool InShareMarkers(int64_t pos)
{
    return pos >= kShareMarkerBase && pos < kShareMarkerBase + 4;
}

// The OFD lock type the list asks for at pos. An exclusive lock through a read-only
// descriptor is held as a read lock (see LockRange).
short UnionTypeAt(const std::vector<HeldLock>& locks, int64_t pos, bool writable)
{
    short type = F_UNLCK;
    for (const HeldLock& l : locks) {
        if (pos < l.offset || pos >= l.end) continue;
        if (l.mode == FileLockMode::Exclusive && writable) return F_WRLCK;
        type = F_RDLCK;
    }
    return type;
}

// Sets the descriptor's OFD locks on [from, to) to the union of `locks`, in one call per run
// of equal type; the share markers are never touched. Returns 0 or errno (a call that fails
// changes nothing, earlier runs stay set: `changed`, when given, tells whether any was set).
int ApplyUnion(int fd, const std::vector<HeldLock>& locks, int64_t from, int64_t to, bool writable,
               bool* changed = nullptr)
{
    if (changed) *changed = false;
    std::vector<int64_t> cuts{from, to};
    const auto cutAt = [&](int64_t pos) {
        if (pos > from && pos < to) cuts.push_back(pos);
    };
    for (const HeldLock& l : locks) {
        cutAt(l.offset);
        cutAt(l.end);
    }
    cutAt(kShareMarkerBase);
    cutAt(kShareMarkerBase + 4);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    size_t i = 0;
    while (i + 1 < cuts.size()) {
        if (InShareMarkers(cuts[i])) {
            ++i;
            continue;
        }
        const short type = UnionTypeAt(locks, cuts[i], writable);
        size_t j = i + 1;
        while (j + 1 < cuts.size() && !InShareMarkers(cuts[j]) && UnionTypeAt(locks, cuts[j], writable) == type) ++j;
        if (const int err = SetLock(fd, type, cuts[i], cuts[j] - cuts[i])) return err;
        if (changed) *changed = true;
        i = j;
    }
    return 0;
}

bool Overlap(const HeldLock& a, int64_t offset, int64_t end)
{
    return a.offset < end && offset < a.end;
}

// False when a range request is settled before any lock is looked at, with `result` set: 6
// for a standard stream, 87 for a negative or overflowing range, 0 for a zero length (a
// range of no bytes locks nothing), or the error of asking the descriptor's access. Else
// `writable` tells whether the descriptor may write.
bool RangeToDo(int32_t fd, int64_t offset, int64_t length, uint32_t& result, bool& writable)
{
    result = ERROR_SUCCESS;
    writable = false;
    if (NotOurs(fd)) {
        result = ERROR_INVALID_HANDLE;
    } else if (offset < 0 || length < 0 || length > std::numeric_limits<int64_t>::max() - offset) {
        result = ERROR_INVALID_PARAMETER;
    } else if (length != 0 && !Writable(fd, writable)) {
        result = WinErrorFromErrno(errno);
    }
    return result == ERROR_SUCCESS && length != 0;
}

// Opens path as the disposition says; `created` tells whether this call made the file, so
// that a failing open can take it away again. Returns the descriptor or -1 (errno set).
int OpenOrCreate(const std::string& path, int oflags, mode_t mode, FileDisposition disposition, bool& created)
{
    created = false;
    if (disposition == FileDisposition::OpenExisting) return OpenRetry(path.c_str(), oflags, mode);
    if (disposition != FileDisposition::CreateNew) {
        const int f = OpenRetry(path.c_str(), oflags, mode);
        if (f >= 0 || errno != ENOENT) return f;
    }
    const int f = OpenRetry(path.c_str(), oflags | O_CREAT | O_EXCL, mode);
    if (f >= 0) {
        created = true;
        return f;
    }
    // Made by someone else just now (or a link to a missing file stands at the name): open
    // that one, as an open without the exclusive create would have.
    if (errno != EEXIST || disposition == FileDisposition::CreateNew) return -1;
    return OpenRetry(path.c_str(), oflags | O_CREAT, mode);
}

// Keeps new opens of the file out for a delete or move: through the gate on a local file system
// (held while the result lives), else through a claim (held while fd is open). alone tells
// whether no other open holds the file.
std::unique_ptr<Gate> KeepOpenersOut(int fd, bool network, bool& alone)
{
    if (network) {
        alone = ClaimSole(fd);
        return nullptr;
    }
    auto gate = std::make_unique<Gate>(fd);
    alone = !MarkerHeld(fd, kMarkOpen);
    return gate;
}

// Takes a file this open made away again, unless another open found it meanwhile.
void RemoveCreated(int fd, const std::string& path, bool network)
{
    bool alone = false;
    const std::unique_ptr<Gate> gate = KeepOpenersOut(fd, network, alone);
    if (alone && SameInode(fd, path)) ::unlink(path.c_str());
}

// What an open excludes and what it must find free, for the share check.
struct ShareNeeds {
    bool write, deniesRead, deniesWrite, checkDenyRead, checkDenyWrite;
};

// Whether another open holds a marker that conflicts with the open that needs `n`.
bool ShareConflict(int fd, const ShareNeeds& n)
{
    return MarkerHeld(fd, kMarkDenyRead) || (n.write && MarkerHeld(fd, kMarkDenyWrite)) ||
           (n.checkDenyRead && MarkerHeld(fd, kMarkOpen)) || (n.checkDenyWrite && MarkerHeld(fd, kMarkWrite));
}

// Takes the open's markers; 0 or errno.
int TakeMarkers(int fd, const ShareNeeds& n)
{
    int err = SetLock(fd, F_RDLCK, kShareMarkerBase + kMarkOpen, 1);
    if (!err && n.write) err = SetLock(fd, F_RDLCK, kShareMarkerBase + kMarkWrite, 1);
    if (!err && n.deniesRead) err = SetLock(fd, F_RDLCK, kShareMarkerBase + kMarkDenyRead, 1);
    if (!err && n.deniesWrite) err = SetLock(fd, F_RDLCK, kShareMarkerBase + kMarkDenyWrite, 1);
    return err;
}

// Checks and takes the open's markers: under the gate on a local file system, else by taking
// them first and checking afterwards (see the top of the file). conflict tells of a share
// conflict; the result is 0 or the errno of a lock that could not be set.
int ClaimShare(int fd, const ShareNeeds& n, bool network, bool& conflict)
{
    if (!network) {
        Gate gate(fd);
        conflict = ShareConflict(fd, n);
        return conflict ? 0 : TakeMarkers(fd, n);
    }
    for (int tries = 1;; ++tries) {
        if (const int err = TakeMarkers(fd, n)) return err;
        conflict = ShareConflict(fd, n);
        if (!conflict) return 0;
        ReleaseMarkers(fd);
        if (tries >= kClaimTries) return 0;
        ClaimPause();
    }
}

// Cuts the open file to zero bytes, also through a read-only descriptor (a replacing create
// with read access): then through a writable open of the same inode, which needs the same
// right to write that the host's replacing create needs. Returns 0 or errno.
int TruncateToZero(int fd)
{
    const int acc = ::fcntl(fd, F_GETFL);
    if (acc < 0) return errno;
    if ((acc & O_ACCMODE) != O_RDONLY) return ::ftruncate(fd, 0) == 0 ? 0 : errno;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int w = OpenRetry(self.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (w < 0) return errno;
    const int err = ::ftruncate(w, 0) == 0 ? 0 : errno;
    ::close(w);
    return err;
}

// A name ending in a separator names a folder, never a file: 3 when it is an existing
// folder, else what a missing name gives (2, or 3 when its folder is missing too).
uint32_t TrailingSeparatorResult(const std::string& path)
{
    const std::string bare = StripTrailingSlashes(path);
    struct stat st {};
    if (::stat(bare.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return WinErrorFromErrno(ENOENT, bare);
}

// The result of an open() that failed: a link (ELOOP under O_NOFOLLOW), a socket (ENXIO)
// or, for a create that must be new, anything but a file or folder at the name is refused
// as access denied, never reported as missing or existing.
uint32_t OpenFailure(int err, const std::string& path)
{
    if (err == ELOOP || err == ENXIO) return ERROR_ACCESS_DENIED;
    struct stat st {};
    if (err == EEXIST && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    return WinErrorFromErrno(err, path);
}

}  // namespace

uint32_t WinErrorFromErrno(int err, const std::string& path)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT: {
        if (path.empty()) return ERROR_FILE_NOT_FOUND;
        struct stat st {};
        const std::string parent = ParentOf(path);
        if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EROFS:
        return ERROR_NETWORK_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    default:
        return ERROR_GEN_FAILURE;
    }
}

uint32_t TFileSystem::Open(const std::string& path, FileAccess access, FileShare share, FileDisposition disposition,
                           int32_t& fd, uint32_t flags)
{
    fd = -1;
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (path.back() == '/') return TrailingSeparatorResult(path);
    const bool write = access == FileAccess::ReadWrite;
    // A link at the name is never followed, and the open does not block, so that a FIFO or a
    // device planted at the name cannot hold it up; both are refused below before anything
    // is truncated. The non-blocking mode is cleared again once the file is known.
    const int oflags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | (write ? O_RDWR : O_RDONLY);
    const mode_t mode = (flags & (kFilePrivate | kFileCreateOwnerOnly)) ? 0600 : 0666;
    // What this open excludes; a replacing create must be alone whatever it shares later.
    ShareNeeds needs{};
    needs.write = write;
    needs.deniesRead = share == FileShare::None;
    needs.deniesWrite = share != FileShare::ReadWrite;
    needs.checkDenyRead = needs.deniesRead || disposition == FileDisposition::CreateAlways;
    needs.checkDenyWrite = needs.deniesWrite || disposition == FileDisposition::CreateAlways;

    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        bool created = false;
        int f = OpenOrCreate(path, oflags, mode, disposition, created);
        if (f < 0) return OpenFailure(errno, path);
        if (!EnsureHighFd(f)) {
            const int err = errno;
            if (created) ::unlink(path.c_str());
            return WinErrorFromErrno(err, path);
        }
        struct stat st {};
        // Only a regular file is a file; a private one found in place must also be ours: it
        // could have been planted. One of ours with wider rights is narrowed to owner-only.
        bool statted = ::fstat(f, &st) == 0;
        const bool network = statted && FileOnNetworkFileSystem(f, st.st_dev, path);
        if (created && network && S_ISREG(st.st_mode)) {
            // A GlusterFS client answers every other open of a file on the same mount without
            // direct I/O while the descriptor that made it is open: their reads then come from
            // the mount's page cache and miss what other machines wrote. A file made on a
            // network file system is opened again by its name, the making descriptor closed
            // first (a file replaced in between is met by the check of its identity below).
            CloseQuietly(f);
            f = OpenRetry(path.c_str(), oflags, mode);
            if (f < 0 || !EnsureHighFd(f)) {
                const int err = errno;
                if (f >= 0) CloseQuietly(f);
                ::unlink(path.c_str());
                return WinErrorFromErrno(err, path);
            }
            statted = ::fstat(f, &st) == 0;
        }
        // Every failure from here on removes a file this open made.
        const auto fail = [&](uint32_t code) {
            if (created) {
                TestPoint("FileOpen.BeforeUndoCreate");
                RemoveCreated(f, path, network);
            }
            CloseQuietly(f);
            return code;
        };
        if (!statted || !S_ISREG(st.st_mode) || ((flags & kFilePrivate) && st.st_uid != ::geteuid()))
            return fail(ERROR_ACCESS_DENIED);
        if (const int fl = ::fcntl(f, F_GETFL); fl < 0 || ::fcntl(f, F_SETFL, fl & ~O_NONBLOCK) != 0)
            return fail(WinErrorFromErrno(errno, path));
        if ((flags & kFilePrivate) && (st.st_mode & 077) != 0 && ::fchmod(f, 0600) != 0)
            return fail(ERROR_ACCESS_DENIED);
        // Tests stop a worker here to delete or move the file under it.
        TestPoint("FileOpen.BeforeShareCheck");
        bool conflict = false;
        const int err = ClaimShare(f, needs, network, conflict);
        // Closed only after the gate is released: its unlock must not reach a reused number.
        if (conflict) return fail(ERROR_SHARING_VIOLATION);
        if (err) return fail(WinErrorFromErrno(err, path));
        if (!SameInode(f, path)) {
            // Deleted or moved away between our open() and our markers: start again.
            CloseQuietly(f);
            continue;
        }
        if (disposition == FileDisposition::CreateAlways && !created) {
            if (const int terr = TruncateToZero(f)) return fail(WinErrorFromErrno(terr, path));
        }
        if (flags & kFileRandomAccess) ::posix_fadvise(f, 0, 0, POSIX_FADV_RANDOM);
        ForgetLocks(f);
        NoteNetworkFd(f, network);
        NoteAccess(f, write ? kAccessWritable : kAccessReadOnly);
        fd = f;
        return ERROR_SUCCESS;
    }
    return ERROR_SHARING_VIOLATION;
}

uint32_t TFileSystem::Close(int32_t fd)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    // Its locks go with it; the list goes first, before another open can get the number.
    ForgetLocks(fd);
    NoteNetworkFd(fd, false);
    NoteAccess(fd, kAccessUnknown);
    // Linux releases the descriptor even when close reports an error; never retry.
    if (::close(fd) != 0 && errno != EINTR) return WinErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::DeleteIfUnused(const std::string& path)
{
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        int f = OpenRetry(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
        if (f < 0) {
            const int err = errno;
            // Unreadable files and symbolic links cannot carry our markers: delete the name.
            if (err != EACCES && err != ELOOP) return WinErrorFromErrno(err, path);
            if (::unlink(path.c_str()) != 0) return WinErrorFromErrno(errno, path);
            return ERROR_SUCCESS;
        }
        if (!EnsureHighFd(f)) return WinErrorFromErrno(errno, path);
        struct stat st {};
        if (::fstat(f, &st) != 0 || S_ISDIR(st.st_mode)) {
            CloseQuietly(f);
            return ERROR_ACCESS_DENIED;
        }
        uint32_t result = ERROR_SUCCESS;
        bool replaced = false;
        {
            bool alone = false;
            const std::unique_ptr<Gate> gate = KeepOpenersOut(f, FileOnNetworkFileSystem(f, st.st_dev, path), alone);
            if (!alone)
                result = ERROR_SHARING_VIOLATION;
            else if (!SameInode(f, path))
                replaced = true;
            else if (::unlink(path.c_str()) != 0)
                result = WinErrorFromErrno(errno, path);
        }
        CloseQuietly(f);
        if (!replaced) return result;
    }
    return ERROR_SHARING_VIOLATION;
}

uint32_t TFileSystem::Replace(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty()) return ERROR_PATH_NOT_FOUND;
    return ::rename(from.c_str(), to.c_str()) == 0 ? ERROR_SUCCESS : WinErrorFromErrno(errno, to);
}

uint32_t TFileSystem::Move(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty()) return ERROR_PATH_NOT_FOUND;
    int f = OpenRetry(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (f < 0 && errno != EACCES && errno != ELOOP) return WinErrorFromErrno(errno, from);
    if (f >= 0 && !EnsureHighFd(f)) return WinErrorFromErrno(errno, from);
    struct stat st {};
    const bool regular = f >= 0 && ::fstat(f, &st) == 0 && S_ISREG(st.st_mode);

    uint32_t result = ERROR_SUCCESS;
    {
        // The gate keeps new opens out until the name is gone.
        std::unique_ptr<Gate> gate;
        if (regular) {
            bool alone = false;
            gate = KeepOpenersOut(f, FileOnNetworkFileSystem(f, st.st_dev, from), alone);
            if (!alone) result = ERROR_SHARING_VIOLATION;
        }
        if (result == ERROR_SUCCESS) {
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
                result = ERROR_SUCCESS;
            } else if (errno == EEXIST) {
                result = ERROR_ALREADY_EXISTS;
            } else if (errno == EXDEV) {
                if (!regular) {
                    result = ERROR_NOT_SAME_DEVICE;
                } else {
                    result = CopyFileData(f, to, st.st_mode & 07777);
                    if (result == ERROR_SUCCESS && ::unlink(from.c_str()) != 0) {
                        result = WinErrorFromErrno(errno, from);
                        ::unlink(to.c_str());
                    }
                }
            } else if (errno == EINVAL || errno == ENOSYS) {
                // A file system without no-replace rename: link + unlink never replaces either.
                if (::link(from.c_str(), to.c_str()) != 0)
                    result = errno == EEXIST ? ERROR_ALREADY_EXISTS : WinErrorFromErrno(errno, to);
                else if (::unlink(from.c_str()) != 0)
                    result = WinErrorFromErrno(errno, from);
            } else {
                const int err = errno;
                struct stat src {};
                result = WinErrorFromErrno(err, ::lstat(from.c_str(), &src) == 0 ? to : from);
            }
        }
    }
    CloseQuietly(f);
    return result;
}

uint32_t TFileSystem::Search(const std::string& path)
{
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return WinErrorFromErrno(errno, path);
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::Seek(int32_t fd, int64_t offset, int whence, int64_t& newPos)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    const int w = whence == 0 ? SEEK_SET : (whence == 1 ? SEEK_CUR : SEEK_END);
    const off_t r = ::lseek(fd, offset, w);
    if (r < 0) return errno == EINVAL ? ERROR_INVALID_PARAMETER : WinErrorFromErrno(errno);
    newPos = r;
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::Read(int32_t fd, void* buffer, size_t count, size_t& done)
{
    done = 0;
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return WinErrorFromErrno(errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::Write(int32_t fd, const void* buffer, size_t count, size_t& done)
{
    done = 0;
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    return WriteFully(
        buffer, count, done, [fd](const char* p, size_t n, size_t) { return ::write(fd, p, n); },
        [](int err) { return WinErrorFromErrno(err); });
}

uint32_t TFileSystem::ReadAt(int32_t fd, void* buffer, size_t count, int64_t offset, size_t& done)
{
    done = 0;
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(fd, p + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EINVAL ? ERROR_INVALID_PARAMETER : WinErrorFromErrno(errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::WriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done)
{
    done = 0;
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    return WriteFully(
        buffer, count, done,
        [fd, offset](const char* p, size_t n, size_t written) {
            return ::pwrite(fd, p, n, offset + static_cast<int64_t>(written));
        },
        [](int err) { return err == EINVAL ? ERROR_INVALID_PARAMETER : WinErrorFromErrno(err); });
}

uint32_t TFileSystem::WriteAtMany(int32_t fd, const TFilePiece* pieces, size_t count)
{
    const auto one = [&](size_t i) -> uint32_t {
        size_t done = 0;
        const uint32_t rc = WriteAt(fd, pieces[i].Bytes, pieces[i].Count, pieces[i].Offset, done);
        return rc != ERROR_SUCCESS ? rc : done == pieces[i].Count ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    };
    if (count < 2 || !IsNetworkFd(fd)) {
        for (size_t i = 0; i < count; ++i)
            if (const uint32_t rc = one(i)) return rc;
        return ERROR_SUCCESS;
    }
    // Threads of this call only: nothing of them outlives it (a process that forks meanwhile
    // takes no half-held state along).
    std::vector<uint32_t> results(count, ERROR_SUCCESS);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++) results[i] = one(i);
    };
    {
        std::vector<std::jthread> helpers;
        const size_t threads = std::min(count, kFileWritesInFlight);
        helpers.reserve(threads - 1);
        try {
            for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No thread to be had: the pieces left go out from this one.
        }
        work();
    }
    for (const uint32_t rc : results)
        if (rc != ERROR_SUCCESS) return rc;
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::Truncate(int32_t fd, int64_t size)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    int r;
    do {
        r = ::ftruncate(fd, size);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return errno == EINVAL ? ERROR_ACCESS_DENIED : WinErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::Allocate(int32_t fd, int64_t offset, int64_t length)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    if (offset < 0 || length <= 0) return ERROR_INVALID_PARAMETER;
    int r;
    do {
        r = ::fallocate(fd, 0, offset, length);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return ERROR_SUCCESS;
    if (errno != EOPNOTSUPP) return WinErrorFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return WinErrorFromErrno(errno);
    if (st.st_size >= offset + length) return ERROR_SUCCESS;
    return Truncate(fd, offset + length);
}

uint32_t TFileSystem::GetSize(int32_t fd, int64_t& size)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    // Only the length is asked for. A query that includes the change times makes the file
    // system stamp every later write of the file with a time of its own, and those stamps go to
    // the disk with the next sync of any file whose inode shares their block (the journal's):
    // one synchronous write more per committed write, asked for the length of a data file.
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &st) != 0) return WinErrorFromErrno(errno);
    if (st.stx_mask & STATX_SIZE) {
        size = static_cast<int64_t>(st.stx_size);
        return ERROR_SUCCESS;
    }
    struct stat whole {};
    if (::fstat(fd, &whole) != 0) return WinErrorFromErrno(errno);
    size = whole.st_size;
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::SyncData(int32_t fd)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    int r;
    do {
        r = ::fdatasync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? ERROR_SUCCESS : WinErrorFromErrno(errno);
}

uint32_t TFileSystem::StartWriteback(int32_t fd)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    // A hint: a file system that cannot do it (or an old kernel) loses nothing by its refusal.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return ERROR_SUCCESS;
}

uint64_t TFileSystem::BootId()
{
    // The kernel's own number for its start, read once.
    static const uint64_t id = [] {
        const int fd = OpenRetry("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0) return uint64_t(0);
        char text[64] = {};
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0) return uint64_t(0);
        // FNV-1a over its text: any two starts differ with all but no chance.
        uint64_t h = 1469598103934665603ull;
        for (ssize_t i = 0; i < got && text[i] != '\n'; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
        return h != 0 ? h : uint64_t(1);
    }();
    return id;
}

uint32_t TFileSystem::SyncFolder(const std::string& folder)
{
    const int d = OpenRetry(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (d < 0) return errno == ENOTDIR ? ERROR_DIRECTORY : WinErrorFromErrno(errno, folder);
    int r;
    do {
        r = ::fsync(d);
    } while (r != 0 && errno == EINTR);
    const uint32_t result = r == 0 ? ERROR_SUCCESS : WinErrorFromErrno(errno);
    ::close(d);
    return result;
}

uint32_t TFileSystem::LockRange(int32_t fd, int64_t offset, int64_t length, FileLockMode mode)
{
    uint32_t result;
    bool writable;
    if (!RangeToDo(fd, offset, length, result, writable)) return result;
    const int64_t end = offset + length;
    HeldLists lists;
    std::vector<HeldLock>& held = lists.byFd()[fd];
    const auto done = [&](uint32_t code) {
        if (held.empty()) lists.byFd().erase(fd);
        return code;
    };
    // The same handle may add a shared lock anywhere, even over its own exclusive one; an
    // exclusive lock must not overlap any lock of its own.
    if (mode == FileLockMode::Exclusive) {
        for (const HeldLock& l : held)
            if (Overlap(l, offset, end)) return done(ERROR_LOCK_VIOLATION);
    }
    // An exclusive OFD lock needs a writable descriptor. Through a read-only one a read lock
    // taken under the gate, only while nobody else holds any lock on the range, excludes
    // every other exclusive locker: writable ones fail on our read lock, read-only ones on
    // their own check.
    std::unique_ptr<Gate> gate;
    if (mode == FileLockMode::Exclusive && !writable && IsNetworkFd(fd)) {
        // No gate between machines: the read lock is taken first and kept only when nobody
        // else holds a lock on the range then (two such lockers may both refuse, never both hold).
        held.push_back({offset, end, mode});
        int err = ApplyUnion(fd, held, offset, end, writable);
        bool conflict = false;
        if (!err && !GetLockConflict(fd, offset, length, conflict)) err = errno;
        if (!err && !conflict) return ERROR_SUCCESS;
        held.pop_back();
        ApplyUnion(fd, held, offset, end, writable);
        return done(err ? LockResult(err) : ERROR_LOCK_VIOLATION);
    }
    if (mode == FileLockMode::Exclusive && !writable) {
        gate = std::make_unique<Gate>(fd);
        bool conflict = false;
        if (!GetLockConflict(fd, offset, length, conflict)) return done(WinErrorFromErrno(errno));
        if (conflict) return done(ERROR_LOCK_VIOLATION);
    }
    held.push_back({offset, end, mode});
    bool changed = false;
    if (const int err = ApplyUnion(fd, held, offset, end, writable, &changed)) {
        // Back to exactly what the open held before (a refusal of the first call, the usual
        // one, changed nothing).
        held.pop_back();
        if (changed) ApplyUnion(fd, held, offset, end, writable);
        return done(LockResult(err));
    }
    return ERROR_SUCCESS;
}

uint32_t FileLockRangeWait(int32_t fd, int64_t offset, int64_t length, FileLockMode mode, uint32_t timeoutMs)
{
    const uint32_t start = GetTickCount();
    for (;;) {
        const uint32_t r = FileLockRange(fd, offset, length, mode);
        if (r != ERROR_LOCK_VIOLATION) return r;
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return ERROR_LOCK_VIOLATION;
        SleepMs(std::min(kLockPollMs, timeoutMs - elapsed));
    }
}

uint32_t TFileSystem::UnlockRange(int32_t fd, int64_t offset, int64_t length)
{
    uint32_t result;
    bool writable;
    if (!RangeToDo(fd, offset, length, result, writable)) return result;
    const int64_t end = offset + length;
    HeldLists lists;
    const auto it = lists.byFd().find(fd);
    if (it == lists.byFd().end()) return ERROR_NOT_LOCKED;
    std::vector<HeldLock>& held = it->second;
    // One lock of exactly this range goes, its exclusive one first, as the host releases
    // them; a range without such a lock is not locked (158), and nothing changes.
    auto found = held.end();
    for (auto l = held.begin(); l != held.end(); ++l) {
        if (l->offset != offset || l->end != end) continue;
        if (found == held.end() || l->mode == FileLockMode::Exclusive) found = l;
    }
    if (found == held.end()) return ERROR_NOT_LOCKED;
    held.erase(found);
    const int err = ApplyUnion(fd, held, offset, end, writable);
    if (held.empty()) lists.byFd().erase(it);
    return LockResult(err);
}

uint32_t TFileSystem::RangeLockedByOthers(int32_t fd, int64_t offset, int64_t length, bool& locked)
{
    locked = false;
    uint32_t result;
    bool writable;
    if (!RangeToDo(fd, offset, length, result, writable)) return result;
    if (!GetLockConflict(fd, offset, length, locked)) return WinErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

uint32_t TFileSystem::LockByteWait(int32_t fd, int64_t offset, FileLockMode mode, uint32_t timeoutMs, int64_t count)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    if (offset < 0 || count < 1 || count > INT64_MAX - offset) return ERROR_INVALID_PARAMETER;
    const short type = mode == FileLockMode::Exclusive ? F_WRLCK : F_RDLCK;
    if (timeoutMs != kFileWaitForever) {
        // Holders keep the byte for a short step: the first looks come soon after each other.
        const uint32_t start = GetTickCount();
        for (uint32_t tries = 0;; ++tries) {
            const uint32_t r = LockResult(SetLock(fd, type, offset, count));
            if (r != ERROR_LOCK_VIOLATION) return r;
            const uint32_t elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs) return ERROR_LOCK_VIOLATION;
            SleepMs(tries < kByteQuickTries ? 0 : std::min(kBytePollMs, timeoutMs - elapsed));
        }
    }
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = offset;
    l.l_len = count;
    int r;
    do {
        r = ::fcntl(fd, F_OFD_SETLKW, &l);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? ERROR_SUCCESS : WinErrorFromErrno(errno);
}

uint32_t TFileSystem::UnlockByte(int32_t fd, int64_t offset, int64_t count)
{
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    if (offset < 0 || count < 1 || count > INT64_MAX - offset) return ERROR_INVALID_PARAMETER;
    return LockResult(SetLock(fd, F_UNLCK, offset, count));
}

// ---- The free functions: the installed file system ----

namespace {
// Never destroyed: files held by other static objects are closed during static destruction too.
TFileSystem& SystemFiles()
{
    alignas(TFileSystem) static unsigned char storage[sizeof(TFileSystem)];
    static TFileSystem* const files = new (storage) TFileSystem();
    return *files;
}
std::atomic<TFileSystem*> g_files{nullptr};
}  // namespace

TFileSystem* SetFileSystem(TFileSystem* fs) noexcept
{
    return g_files.exchange(fs);
}

TFileSystem& FileSystem() noexcept
{
    TFileSystem* fs = g_files.load(std::memory_order_acquire);
    return fs ? *fs : SystemFiles();
}

uint32_t FileOpen(const std::string& path, FileAccess access, FileShare share, FileDisposition disposition,
                  int32_t& fd, uint32_t flags)
{
    return FileSystem().Open(path, access, share, disposition, fd, flags);
}

uint32_t FileOpen(const AnsiString& path, FileAccess access, FileShare share, FileDisposition disposition,
                  int32_t& fd, uint32_t flags)
{
    return FileSystem().Open(path.ToUtf8(), access, share, disposition, fd, flags);
}

namespace {

// Failed calls of the file layer per descriptor (FileFailures): a failure is rare, so a map
// under a lock, touched only when a call fails and when a caller asks.
std::mutex g_failuresMutex;
std::unordered_map<int32_t, uint32_t> g_failures;

uint32_t Noted(int32_t fd, uint32_t rc)
{
    if (rc != ERROR_SUCCESS) {
        const std::lock_guard<std::mutex> lock(g_failuresMutex);
        ++g_failures[fd];
    }
    return rc;
}

}  // namespace

uint32_t FileFailures(int32_t fd)
{
    const std::lock_guard<std::mutex> lock(g_failuresMutex);
    const auto it = g_failures.find(fd);
    return it == g_failures.end() ? 0 : it->second;
}

uint32_t FileClose(int32_t fd)
{
    {
        // The number may name another file soon.
        const std::lock_guard<std::mutex> lock(g_failuresMutex);
        g_failures.erase(fd);
    }
    return FileSystem().Close(fd);
}

uint32_t FileDeleteIfUnused(const std::string& path)
{
    return FileSystem().DeleteIfUnused(path);
}

uint32_t FileDeleteIfUnused(const AnsiString& path)
{
    return FileSystem().DeleteIfUnused(path.ToUtf8());
}

uint32_t FileMove(const std::string& from, const std::string& to)
{
    return FileSystem().Move(from, to);
}

uint32_t FileMove(const AnsiString& from, const AnsiString& to)
{
    return FileSystem().Move(from.ToUtf8(), to.ToUtf8());
}

uint32_t FileReplace(const std::string& from, const std::string& to)
{
    return FileSystem().Replace(from, to);
}

uint32_t FileSearch(const std::string& path)
{
    return FileSystem().Search(path);
}

uint32_t FileSearch(const AnsiString& path)
{
    return FileSystem().Search(path.ToUtf8());
}

uint32_t FileSeek(int32_t fd, int64_t offset, int whence, int64_t& newPos)
{
    return Noted(fd, FileSystem().Seek(fd, offset, whence, newPos));
}

uint32_t FileRead(int32_t fd, void* buffer, size_t count, size_t& done)
{
    return Noted(fd, FileSystem().Read(fd, buffer, count, done));
}

uint32_t FileWrite(int32_t fd, const void* buffer, size_t count, size_t& done)
{
    return Noted(fd, FileSystem().Write(fd, buffer, count, done));
}

uint32_t FileReadAt(int32_t fd, void* buffer, size_t count, int64_t offset, size_t& done)
{
    return Noted(fd, FileSystem().ReadAt(fd, buffer, count, offset, done));
}

uint32_t FileWriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done)
{
    return Noted(fd, FileSystem().WriteAt(fd, buffer, count, offset, done));
}

uint32_t FileWriteAtMany(int32_t fd, const TFilePiece* pieces, size_t count)
{
    return Noted(fd, FileSystem().WriteAtMany(fd, pieces, count));
}

uint32_t FileTruncate(int32_t fd, int64_t size)
{
    return Noted(fd, FileSystem().Truncate(fd, size));
}

uint32_t FileGetSize(int32_t fd, int64_t& size)
{
    return Noted(fd, FileSystem().GetSize(fd, size));
}

uint32_t FileSyncData(int32_t fd)
{
    return Noted(fd, FileSystem().SyncData(fd));
}

uint32_t FileStartWriteback(int32_t fd)
{
    return FileSystem().StartWriteback(fd);
}

uint32_t FileSyncFolder(const std::string& folder)
{
    return FileSystem().SyncFolder(folder);
}

uint64_t FileBootId()
{
    return FileSystem().BootId();
}

uint32_t FileLockRange(int32_t fd, int64_t offset, int64_t length, FileLockMode mode)
{
    return FileSystem().LockRange(fd, offset, length, mode);
}

namespace {

// An unlock that fails leaves the lock held until the descriptor closes, and the next lock of the
// same range by this process then waits for itself: a failure (a network file system's passing
// error) is tried again a few times before it is reported. A range that is not locked is an
// answer, not a failure.
constexpr int kUnlockTries = 3;

template <class Unlock>
uint32_t Unlocked(Unlock unlock)
{
    uint32_t rc = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kUnlockTries; ++attempt)
        if ((rc = unlock()) == ERROR_SUCCESS || rc == ERROR_NOT_LOCKED) break;
    return rc;
}

}  // namespace

uint32_t FileUnlockRange(int32_t fd, int64_t offset, int64_t length)
{
    return Unlocked([&] { return FileSystem().UnlockRange(fd, offset, length); });
}

uint32_t FileRangeLockedByOthers(int32_t fd, int64_t offset, int64_t length, bool& locked)
{
    return FileSystem().RangeLockedByOthers(fd, offset, length, locked);
}

uint32_t FileLockByteWait(int32_t fd, int64_t offset, FileLockMode mode, uint32_t timeoutMs, int64_t count)
{
    return FileSystem().LockByteWait(fd, offset, mode, timeoutMs, count);
}

uint32_t FileUnlockByte(int32_t fd, int64_t offset, int64_t count)
{
    return Unlocked([&] { return FileSystem().UnlockByte(fd, offset, count); });
}

uint32_t FileMapShared(int32_t fd, int64_t offset, size_t length, void*& addr, bool readOnly)
{
    addr = nullptr;
    if (NotOurs(fd)) return ERROR_INVALID_HANDLE;
    if (IsNetworkFd(fd)) return ERROR_NOT_SUPPORTED;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (offset < 0 || length == 0 || page <= 0 || offset % page != 0) return ERROR_INVALID_PARAMETER;
    const int acc = ::fcntl(fd, F_GETFL);
    if (acc < 0) return WinErrorFromErrno(errno);
    const bool writable = !readOnly && (acc & O_ACCMODE) != O_RDONLY;
    // Lengthened only, and no byte changes: another process may map the same bytes already.
    if (writable) {
        if (const uint32_t rc = FileSystem().Allocate(fd, offset, static_cast<int64_t>(length))) return rc;
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return WinErrorFromErrno(errno);
        if (st.st_size < offset + static_cast<int64_t>(length)) return ERROR_ACCESS_DENIED;
    }
    void* p = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, offset);
    if (p == MAP_FAILED) return WinErrorFromErrno(errno);
    addr = p;
    return ERROR_SUCCESS;
}

bool FileOnNetworkShare(int32_t fd)
{
    return IsNetworkFd(fd);
}

uint32_t FileUnmapShared(void* addr, size_t length)
{
    if (addr && ::munmap(addr, length) != 0) return WinErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

void FileWaitShared(const uint32_t* word, uint32_t expected, uint32_t timeoutUs)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeoutUs / 1000000);
    ts.tv_nsec = static_cast<long>(timeoutUs % 1000000) * 1000;
    if (!word) {
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        return;
    }
    // A futex of the shared mapping (not a private one): the key is the file's page, the same in
    // every process. An interruption, a changed word or the time-out all end the wait alike.
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void FileWakeShared(uint32_t* word, uint32_t count)
{
    if (word && count > 0)
        ::syscall(SYS_futex, word, FUTEX_WAKE, static_cast<int>(std::min<uint32_t>(count, INT_MAX)), nullptr, nullptr, 0);
}

uint32_t FileAppendPrivate(const std::string& path, std::string_view bytes)
{
    int32_t fd = -1;
    if (const uint32_t code =
            FileOpen(path, FileAccess::ReadWrite, FileShare::None, FileDisposition::OpenAlways, fd, kFilePrivate))
        return code;
    int64_t end = 0;
    size_t done = 0;
    uint32_t code = FileSeek(fd, 0, 2, end);
    if (code == ERROR_SUCCESS) code = FileWrite(fd, bytes.data(), bytes.size(), done);
    const uint32_t closed = FileClose(fd);
    return code != ERROR_SUCCESS ? code : closed;
}

uint32_t FileAppendShared(const std::string& path, std::string_view bytes)
{
    int32_t fd = -1;
    if (const uint32_t code =
            FileOpen(path, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting, fd))
        return code;
    if (IsNetworkFd(fd)) {
        // Append mode is no step of the server on every network file system (an NFS client finds
        // the end first, then writes there): appenders of all machines take turns on a lock of
        // their own, and each writes at the end it finds under it.
        uint32_t code = FileLockByteWait(fd, kAppendGateOffset, FileLockMode::Exclusive, kAppendGateWaitMs);
        int64_t end = 0;
        size_t done = 0;
        if (code == ERROR_SUCCESS) {
            code = FileGetSize(fd, end);
            if (code == ERROR_SUCCESS) code = FileWriteAt(fd, bytes.data(), bytes.size(), end, done);
            FileUnlockByte(fd, kAppendGateOffset);
        }
        const uint32_t closed = FileClose(fd);
        return code != ERROR_SUCCESS ? code : closed;
    }
    // Append mode moves every write to the end in the same step as it writes: two appenders
    // never both write at the end they saw.
    uint32_t code = ERROR_SUCCESS;
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_APPEND) < 0) code = WinErrorFromErrno(errno, path);
    size_t done = 0;
    if (code == ERROR_SUCCESS) code = FileWrite(fd, bytes.data(), bytes.size(), done);
    const uint32_t closed = FileClose(fd);
    return code != ERROR_SUCCESS ? code : closed;
}

}  // namespace kw
