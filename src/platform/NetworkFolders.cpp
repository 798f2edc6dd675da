#include "NetworkFolders.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "PathText.h"

namespace kw {

namespace {

// statfs type numbers of file systems that machines share. FUSE counts whole: the cluster file
// systems of Linux mostly reach it through FUSE, and the network mode is sound on any file system.
constexpr int64_t kNetworkTypes[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x7461636F,  // OCFS2
    0x01161970,  // GFS2
    0x19830326,  // BeeGFS
    0x20030528,  // OrangeFS
    0x73757245,  // Coda
    0x564C,      // NCP
    0x65735546,  // FUSE (GlusterFS, CephFS and others through FUSE)
};

// What the detection said of a device.
struct TDevice {
    dev_t device;
    bool network;
};
constexpr std::size_t kKnownDevices = 32;

struct TSettings {
    std::mutex mu;
    bool envRead = false;
    // Canonical folder and whether it is shared; in-process ones after the environment's, so that
    // among equally long matches the later one wins. Empty (owning no memory) without settings.
    std::vector<std::pair<std::string, bool>> folders;
    TDevice devices[kKnownDevices];
    std::size_t deviceCount = 0;
    TFileSystemProbe* probe = nullptr;  // a test's; nullptr for the system's
};

// Never destroyed: files are opened during other units' shut-down too. Built in static storage,
// and the device list in place, so that a library loaded and unloaded again leaves nothing behind.
TSettings& Settings()
{
    alignas(TSettings) static unsigned char storage[sizeof(TSettings)];
    static TSettings* const settings = new (storage) TSettings();
    return *settings;
}

TFileSystemProbe& Probe(TSettings& s)
{
    // Never destroyed, like the settings: files are opened during other units' shut-down too.
    alignas(TFileSystemProbe) static unsigned char storage[sizeof(TFileSystemProbe)];
    static TFileSystemProbe* const system = new (storage) TFileSystemProbe();
    return s.probe ? *s.probe : *system;
}

std::string Canonical(const std::string& path)
{
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return buf;
    return StripTrailingSlashes(path);
}

void Put(std::vector<std::pair<std::string, bool>>& folders, const std::string& folder, bool network)
{
    std::erase_if(folders, [&](const auto& f) { return f.first == folder; });
    folders.emplace_back(folder, network);
}

void ReadEnvironment(TSettings& s)
{
    if (s.envRead) return;
    s.envRead = true;
    std::vector<std::pair<std::string, bool>> fromEnv;
    for (const auto& [name, network] : {std::pair{kLocalFoldersVariable, false}, std::pair{kNetworkFoldersVariable, true}}) {
        const char* v = std::getenv(name);
        if (!v) continue;
        const std::string list = v;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            const std::string folder = list.substr(start, end - start);
            if (!folder.empty() && folder[0] == '/') Put(fromEnv, Canonical(folder), network);
            start = end + 1;
        }
    }
    // In-process settings made before the first look stay in force over the environment's.
    for (auto& f : s.folders) Put(fromEnv, f.first, f.second);
    s.folders = std::move(fromEnv);
}

// The setting of the longest folder holding the canonical path; -1 for none.
int Setting(const TSettings& s, const std::string& canonical)
{
    int result = -1;
    std::size_t longest = 0;
    for (const auto& [folder, network] : s.folders) {
        const bool inside = canonical == folder || folder == "/" ||
                            (canonical.size() > folder.size() && canonical.compare(0, folder.size(), folder) == 0 &&
                             canonical[folder.size()] == '/');
        if (inside && folder.size() >= longest) {
            longest = folder.size();
            result = network ? 1 : 0;
        }
    }
    return result;
}

bool Detected(TSettings& s, dev_t device, int64_t type)
{
    const bool network = IsNetworkFileSystemType(type);
    if (s.deviceCount < kKnownDevices) s.devices[s.deviceCount++] = {device, network};
    return network;
}

// The detection's earlier word on the device; false when it was not asked yet.
bool Known(const TSettings& s, dev_t device, bool& network)
{
    for (std::size_t i = 0; i < s.deviceCount; ++i) {
        if (s.devices[i].device != device) continue;
        network = s.devices[i].network;
        return true;
    }
    return false;
}

}  // namespace

bool IsNetworkFileSystemType(int64_t type)
{
    const int64_t t = type & INT64_C(0xFFFFFFFF);
    for (int64_t n : kNetworkTypes)
        if (n == t) return true;
    return false;
}

void SetFolderSharing(const std::string& folder, FolderSharing sharing)
{
    TSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.mu);
    ReadEnvironment(s);
    const std::string canonical = Canonical(folder);
    if (sharing == FolderSharing::Detect)
        std::erase_if(s.folders, [&](const auto& f) { return f.first == canonical; });
    else
        Put(s.folders, canonical, sharing == FolderSharing::Network);
}

int TFileSystemProbe::TypeOfFile(int fd, int64_t& type)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return errno;
    type = static_cast<int64_t>(fs.f_type);
    return 0;
}

int TFileSystemProbe::TypeOfPath(const std::string& path, int64_t& type)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return errno;
    type = static_cast<int64_t>(fs.f_type);
    return 0;
}

bool TFileSystemProbe::MountsChanged()
{
    // A descriptor of the mount table polls with POLLPRI once after every mount or unmount in
    // the process's mount namespace since its last poll. A child made by fork shares its parent's
    // descriptor, and so its events: it opens one of its own.
    struct TMountWatch {
        std::mutex mu;
        int fd = -1;
        pid_t pid = 0;  // the process that opened fd
    };
    alignas(TMountWatch) static unsigned char storage[sizeof(TMountWatch)];
    static TMountWatch* const watch = new (storage) TMountWatch();
    std::lock_guard<std::mutex> guard(watch->mu);
    const pid_t pid = ::getpid();
    if (watch->fd < 0 || watch->pid != pid) {
        if (watch->fd >= 0) ::close(watch->fd);
        int fd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && fd < 3) {
            // Descriptors of ours stay clear of the standard streams.
            const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            fd = high;
        }
        watch->fd = fd;
        watch->pid = pid;
        // Nothing is known of the time before: without a table to watch, every call says so.
        return true;
    }
    pollfd p{watch->fd, POLLPRI, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 || (p.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
}

TFileSystemProbe* SetFileSystemProbe(TFileSystemProbe* probe) noexcept
{
    TSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.mu);
    TFileSystemProbe* previous = s.probe;
    s.probe = probe;
    s.deviceCount = 0;
    return previous;
}

bool FileOnNetworkFileSystem(int fd, dev_t device, const std::string& path)
{
    TSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.mu);
    ReadEnvironment(s);
    if (!s.folders.empty()) {
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        const int setting = Setting(s, Canonical(folder) + "/" + path.substr(slash + 1));
        if (setting >= 0) return setting == 1;
    }
    TFileSystemProbe& probe = Probe(s);
    // A device number is handed out again after an unmount: what was said of it holds only while
    // nothing was mounted or unmounted since.
    if (probe.MountsChanged()) s.deviceCount = 0;
    if (bool network = false; Known(s, device, network)) return network;
    int64_t type = 0;
    // Taken for a local disk, a shared file would lose the exclusion of the other machines; the
    // answer is not kept, so that the next open asks again.
    if (probe.TypeOfFile(fd, type) != 0) return true;
    return Detected(s, device, type);
}

bool PathOnNetworkFileSystem(const std::string& path)
{
    TSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.mu);
    ReadEnvironment(s);
    if (!s.folders.empty()) {
        const int setting = Setting(s, Canonical(path));
        if (setting >= 0) return setting == 1;
    }
    int64_t type = 0;
    return Probe(s).TypeOfPath(path, type) != 0 || IsNetworkFileSystemType(type);
}

}  // namespace kw
