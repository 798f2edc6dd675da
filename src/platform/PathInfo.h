// Folder and file-metadata operations of the file helpers: folder test and creation, folder
// listing, file times (as Windows FILETIME values) and attributes. Windows-numbered results
// like the file layer; thread-safe, never throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// 100 ns intervals since 1601-01-01 UTC.
using TFileTime = uint64_t;

struct TPathStat {
    bool isFolder = false;
    bool isRegularFile = false;
    bool ownedByCurrentUser = false;  // owner is the effective user of this process
    bool ownerCanWrite = true;
    bool hasBirthTime = false;  // the file system reports a creation time
    TFileTime birthTime = 0;
    TFileTime accessTime = 0;
    TFileTime writeTime = 0;
    uint64_t size = 0;
    // Which file this is: a name that now denotes another file (replaced by a rename) differs here.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Metadata of a path (symbolic links followed); 2/3 when it does not exist.
uint32_t PathStat(const std::string& path, TPathStat& st);
// The same for the name itself: a symbolic link is described, not followed.
uint32_t LinkStat(const std::string& path, TPathStat& st);
// Metadata of an open descriptor.
uint32_t DescriptorStat(int32_t fd, TPathStat& st);
// Sets the last-access and last-write times of an open descriptor.
uint32_t DescriptorSetTimes(int32_t fd, TFileTime accessTime, TFileTime writeTime);

// Whether the path names a folder (symbolic links followed).
bool PathIsFolder(const std::string& path);
// Creates the folder and all missing parents (mode 0777 before the umask); 0 when it exists
// afterwards.
uint32_t CreateFolderTree(const std::string& path);

struct TFolderEntry {
    std::string name;
    bool isFolder = false;  // the entry itself (a symbolic link is not a folder)
};
// The entries of a folder without "." and ".."; 2/3 when it is missing, 267 when it is no folder.
uint32_t ListFolder(const std::string& path, std::vector<TFolderEntry>& entries);

TFileTime UnixToFileTime(int64_t seconds, int64_t nanoseconds);
// Whole seconds since 1970-01-01 UTC of a file time.
int64_t FileTimeToUnix(TFileTime t);

}  // namespace kw
