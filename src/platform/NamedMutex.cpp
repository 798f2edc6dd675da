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

std::string BaseFolder()
{
    {
        std::lock_guard lock(g_mu);
        if (!g_baseFolder.empty()) return g_baseFolder;
    }
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && v[0] == '/') return StripTrailingSlashes(v);
    return GetTempFolder();
}

// The private folder of this user's mutexes, made when missing; 0 or a Windows error number.
uint32_t MutexFolder(std::string& folder)
{
    folder = JoinPath(BaseFolder(), std::string(kNamedMutexFolderPrefix) + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return WinErrorFromErrno(errno, folder);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return WinErrorFromErrno(errno, folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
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
