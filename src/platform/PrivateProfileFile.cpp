// File side of the profile service: whole-file reads under a shared content lock, in-place
// read-modify-write under an exclusive one.
#include "PrivateProfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Clock.h"

namespace kw {

namespace {

// Owns a descriptor kept at 3 or above.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {
        if (fd_ >= 0 && fd_ < 3) {
            int moved = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
            ::close(fd_);
            fd_ = moved;
        }
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

bool FolderExists(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ErrnoToWindows(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        return FolderExists(path) ? kProfileErrFileNotFound : kProfileErrPathNotFound;
    case ENOTDIR:
        return kProfileErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kProfileErrAccessDenied;
    default:
        return 31;  // ERROR_GEN_FAILURE
    }
}

bool TryContentLock(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kProfileContentLockOffset;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool ReadAll(int fd, std::string& out) {
    out.clear();
    char buf[16384];
    off_t pos = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, pos);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
        pos += n;
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

bool HasLineBreak(const std::optional<std::string>& s) {
    return s && s->find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::optional<ProfileDocument> ProfileLoad(const std::string& path, int* error) {
    auto fail = [&](int code) -> std::optional<ProfileDocument> {
        if (error) *error = code;
        return std::nullopt;
    };
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return fail(ErrnoToWindows(errno, path));
    uint32_t waited = 0;
    while (!TryContentLock(fd.get(), F_RDLCK)) {
        if (errno != EAGAIN && errno != EACCES) return fail(31);
        if (waited >= kProfileReadLockWaitMs) return fail(kProfileErrSharingViolation);
        SleepMs(kProfileReadLockPollMs);
        waited += kProfileReadLockPollMs;
    }
    std::string bytes;
    if (!ReadAll(fd.get(), bytes)) return fail(ErrnoToWindows(errno, path));
    if (error) *error = 0;
    return ProfileDocument::Parse(bytes);
}

std::vector<std::string> ProfileSectionNames(const std::string& path) {
    auto doc = ProfileLoad(path);
    return doc ? doc->SectionNames() : std::vector<std::string>{};
}

std::optional<std::string> ProfileReadString(const std::string& path, const std::string& section,
                                             const std::string& key) {
    auto doc = ProfileLoad(path);
    return doc ? doc->ReadString(section, key) : std::nullopt;
}

std::vector<std::string> ProfileSectionKeys(const std::string& path, const std::string& section) {
    auto doc = ProfileLoad(path);
    return doc ? doc->SectionKeys(section) : std::vector<std::string>{};
}

std::vector<std::string> ProfileSectionValues(const std::string& path, const std::string& section) {
    auto doc = ProfileLoad(path);
    return doc ? doc->SectionValues(section) : std::vector<std::string>{};
}

int ProfileUpdate(const std::string& path, const std::function<bool(ProfileDocument&)>& change) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.ok()) return ErrnoToWindows(errno, path);
    if (!TryContentLock(fd.get(), F_WRLCK)) {
        return errno == EAGAIN || errno == EACCES ? kProfileErrSharingViolation : 31;
    }
    std::string bytes;
    if (!ReadAll(fd.get(), bytes)) return ErrnoToWindows(errno, path);
    ProfileDocument doc = ProfileDocument::Parse(bytes);
    if (!change(doc)) return 0;
    if (!WriteAll(fd.get(), doc.Serialize())) return errno == ENOSPC ? 112 : ErrnoToWindows(errno, path);
    return 0;
}

int ProfileWriteString(const std::string& path, const std::optional<std::string>& section,
                       const std::optional<std::string>& key, const std::optional<std::string>& value) {
    if (!section) return 0;
    // A line break would let a value add lines of its own (new keys or sections) to the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return kProfileErrInvalidParameter;
    return ProfileUpdate(path, [&](ProfileDocument& doc) { return doc.Write(*section, key, value); });
}

}  // namespace kw
