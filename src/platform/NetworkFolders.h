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

// Whether the file at path, open as fd (st_dev its device), is treated as shared between machines.
// The detection is asked once per device.
bool FileOnNetworkFileSystem(int fd, dev_t device, const std::string& path);
// The same for a path that names an existing file or folder; false when it cannot be asked.
bool PathOnNetworkFileSystem(const std::string& path);

}  // namespace kw
