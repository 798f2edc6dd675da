#include "NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "Folders.h"
#include "PathText.h"

namespace kw {

namespace {

std::mutex g_mu;
std::string g_baseFolder;  // guarded by g_mu

// The byte whose shared locks mark the holders of a name, and the byte of the gate file.
constexpr int64_t kHolderByte = 0;
constexpr int64_t kGateByte = 0;
constexpr char kGateFileName[] = ".gate";
// Lock files carry a prefix so that no mutex name can name the gate file.
constexpr char kLockFilePrefix[] = "m-";

std::string RuntimeFolder()
{
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && v[0] == '/') return StripTrailingSlashes(v);
    return {};
}

std::string BaseFolder()
{
    {
        std::lock_guard lock(g_mu);
        if (!g_baseFolder.empty()) return g_baseFolder;
    }
    if (std::string runtime = RuntimeFolder(); !runtime.empty()) return runtime;
    return GetTempFolder();
}

// Makes folder (mode 0700) when missing and tells whether it is a private folder of this
// user: a folder, not a link, ours, no rights for group or others. 0 or a Windows error number.
uint32_t PrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return WinErrorFromErrno(errno, folder);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return WinErrorFromErrno(errno, folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// A parent that only we (or root) can change, so that no one swaps the folder below it.
bool SafeParent(const std::string& parent)
{
    struct stat st {};
    return !parent.empty() && ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The private folder of this user's mutexes, made when missing. In a shared base folder
// (the temp folder) another user may have taken the name first; then the mutexes live in a
// folder of the user's own runtime folder or home, which others cannot take. Every process
// of the user walks the same candidates in the same order, so all of them meet in the same
// folder. 0 or a Windows error number (that of the shared folder when no candidate serves).
uint32_t MutexFolder(std::string& folder)
{
    const std::string base = BaseFolder();
    const std::string name = std::string(kNamedMutexFolderPrefix) + std::to_string(::geteuid());
    folder = JoinPath(base, name);
    const uint32_t error = PrivateFolder(folder);
    if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
    const std::string runtime = RuntimeFolder(), home = GetHomeFolder();
    const std::string fallbacks[] = {runtime.empty() || runtime == base ? std::string() : JoinPath(runtime, name),
                                     home.empty() ? std::string() : JoinPath(home, "." + name)};
    for (const std::string& candidate : fallbacks) {
        if (candidate.empty() || !SafeParent(candidate.substr(0, candidate.rfind('/')))) continue;
        if (PrivateFolder(candidate) == ERROR_SUCCESS) {
            folder = candidate;
            return ERROR_SUCCESS;
        }
    }
    return error;
}

// Holds the gate of the folder (exclusive lock on the gate file's byte) for its lifetime.
class GateLock {
public:
    explicit GateLock(const std::string& folder)
    {
        error_ = FileOpen(JoinPath(folder, kGateFileName), FileAccess::ReadWrite, FileShare::ReadWrite,
                          FileDisposition::OpenAlways, fd_, kFilePrivate);
        if (error_ == ERROR_SUCCESS) {
            error_ = FileLockRangeWait(fd_, kGateByte, 1, FileLockMode::Exclusive, kNamedMutexGateWaitMs);
        }
    }
    ~GateLock()
    {
        if (fd_ >= 0) FileClose(fd_);  // the lock goes with the descriptor
    }
    GateLock(const GateLock&) = delete;
    GateLock& operator=(const GateLock&) = delete;
    uint32_t Error() const { return error_; }

private:
    int32_t fd_ = -1;
    uint32_t error_ = ERROR_SUCCESS;
};

}  // namespace

void SetNamedMutexBaseFolder(std::string_view folder)
{
    std::lock_guard lock(g_mu);
    g_baseFolder = folder.empty() ? std::string() : StripTrailingSlashes(folder);
}

std::unique_ptr<TNamedMutex> TNamedMutex::Create(std::string_view Name, bool& AlreadyExists, uint32_t& Error)
{
    AlreadyExists = false;
    Error = ERROR_SUCCESS;
    if (Name.empty()) return std::unique_ptr<TNamedMutex>(new TNamedMutex(-1));

    std::string folder;
    if ((Error = MutexFolder(folder)) != ERROR_SUCCESS) return nullptr;
    GateLock gate(folder);
    if ((Error = gate.Error()) != ERROR_SUCCESS) return nullptr;

    int32_t fd = -1;
    Error = FileOpen(JoinPath(folder, kLockFilePrefix + SanitizePathComponent(Name)), FileAccess::ReadWrite, FileShare::ReadWrite,
                     FileDisposition::OpenAlways, fd, kFilePrivate);
    if (Error != ERROR_SUCCESS) return nullptr;
    bool held = false;
    Error = FileRangeLockedByOthers(fd, kHolderByte, 1, held);
    if (Error == ERROR_SUCCESS) Error = FileLockRange(fd, kHolderByte, 1, FileLockMode::Shared);
    if (Error != ERROR_SUCCESS) {
        FileClose(fd);
        return nullptr;
    }
    AlreadyExists = held;
    return std::unique_ptr<TNamedMutex>(new TNamedMutex(fd));
}

TNamedMutex::~TNamedMutex()
{
    if (fd_ >= 0) FileClose(fd_);
}

}  // namespace kw
