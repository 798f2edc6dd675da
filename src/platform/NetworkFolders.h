// Which files lie on a network or cluster file system, where several machines open them: there
// the file layer keeps share modes, locks and change signals in byte-range locks and positioned
// transfers only (no flock, no shared maps, no futex words). Known by the file system's type,
// unless a setting names the folder. Thread-safe; used by the file layer, and by tests that run
// the network mode on a local disk.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace kw {

enum class FolderSharing : uint8_t {
    Detect,   // by the file system's type
    Local,    // one machine: the fast paths of a local disk
    Network,  // several machines
};

// Treats every file under folder (an existing folder; its canonical path counts) as the value
// says, before the environment and the detection; Detect drops the folder's setting. The longest
// folder that holds a file decides. Settings made before a file is opened hold for that open.
void SetFolderSharing(const std::string& folder, FolderSharing sharing);

// The environment's settings, read once: KW_NETWORK_FOLDERS and KW_LOCAL_FOLDERS, each a list of
// absolute folders separated by ':'. In-process settings of the same folder win.
constexpr const char* kNetworkFoldersVariable = "KW_NETWORK_FOLDERS";
constexpr const char* kLocalFoldersVariable = "KW_LOCAL_FOLDERS";

// Whether a statfs type number is one of a network or cluster file system (NFS, SMB/CIFS, 9P,
// AFS, Ceph, Lustre, GPFS, OCFS2, GFS2, BeeGFS, OrangeFS, and every FUSE file system: GlusterFS,
// CephFS and the other cluster clients come through FUSE, and a local FUSE file system loses only
// speed in the network mode).
bool IsNetworkFileSystemType(int64_t type);

// Whether the file at path, open as fd (st_dev its device), is treated as shared between machines:
// true also when the file system's type cannot be asked (the shared mode is sound everywhere, the
// local one only on a local disk). The detection's answer is kept per device until a file system
// is mounted or unmounted anywhere: device numbers are handed out again.
bool FileOnNetworkFileSystem(int fd, dev_t device, const std::string& path);
// The same for a path that names a file or folder, asked anew every time; true when it cannot be
// asked (a missing path included).
bool PathOnNetworkFileSystem(const std::string& path);

// What the detection asks of the system. The base class asks the system; a test derives from it,
// overrides the call it wants to answer and installs the object with SetFileSystemProbe.
// Implementations must be thread-safe.
class TFileSystemProbe {
public:
    virtual ~TFileSystemProbe() = default;
    // The statfs type of the file system that holds the open file, or the path: 0, else errno.
    virtual int TypeOfFile(int fd, int64_t& type);
    virtual int TypeOfPath(const std::string& path, int64_t& type);
    // Whether a file system may have been mounted or unmounted since the last call: true on the
    // first call of a process and whenever it cannot tell.
    virtual bool MountsChanged();
};

// Installs a probe (borrowed; it must outlive its use) and returns the previous one; nullptr
// restores the system's. The detection's earlier answers are forgotten.
TFileSystemProbe* SetFileSystemProbe(TFileSystemProbe* probe) noexcept;

}  // namespace kw
