// File helpers that report failures as Windows-numbered error codes instead of exceptions: open
// and create with access and sharing chosen by index, close, whole-file copy in 32 KB blocks with
// the times carried over, delete, temporary file names, a guarded deletion of a folder's files,
// path depth tests and a file's attributes, times and size. Any thread; a handle belongs to one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "LeField.h"

namespace kw {

// The handle of a file that is not open.
inline constexpr int32_t INVALID_HANDLE_VALUE = -1;
// Block size of fileCopyContents.
inline constexpr size_t kFileCopyBufferSize = 32768;
// Prefix of fileTempFileName when none is given.
inline constexpr const char* kDefaultTempPrefix = "KW";

// Access index: 0 none, 1 read, 2 write, 3 read and write. Share index: 0 none, 1 read, 2 write,
// 3 read and write, 4 read, write and delete. OpenFlags: the file layer's extra open flags.
int32_t fileCreate(const std::string& Name, uint8_t Access, uint8_t Share, int32_t& Handle, bool Overwrite,
                   uint32_t OpenFlags = 0);
int32_t fileOpen(const std::string& Name, uint8_t Access, uint8_t Share, int32_t& Handle);
// 6 for an invalid handle; on success the handle becomes INVALID_HANDLE_VALUE.
int32_t fileClose(int32_t& Handle);
int32_t fileSeekStart(int32_t Handle);
// 32 while anyone has the file open.
int32_t fileDelete(const std::string& Name);

// Receives the bytes copied so far; true stops the copy.
using TFileCopyProgress = std::function<bool(int64_t copied)>;
// Copies all of Src (an open handle) to Dst from position 0 on: 32768-byte blocks until a read
// comes back short, then a flush of Dst; the first error code wins. Stopping through Progress
// gives 0 without a flush. Dst takes Src's last-access and last-write times after the data (the
// creation time cannot be set on this system).
int32_t fileCopyContents(int32_t Src, int32_t Dst, const TFileCopyProgress& Progress);
// Src opened for reading (sharing read and write), Dst created for writing (sharing read;
// Overwrite false: 80 when it exists; OpenFlags as for fileCreate), contents copied, both
// closed; the first error code.
int32_t fileCopy(const std::string& Src, const std::string& Dst, bool Overwrite, uint32_t OpenFlags = 0);
// Creates a new empty file "<Dir>/<up to 3 prefix characters><hex>.tmp" (exclusively, mode
// 0600, no symbolic link followed) and names it in FileName; without KeepFile it is deleted
// again. An empty Dir is the temporary folder, an empty Prefix kDefaultTempPrefix.
int32_t fileTempFileName(const std::string& Dir, const std::string& Prefix, bool KeepFile, std::string& FileName);
// Deletes every file (not sub-folders) of Dir; stops at the first failed delete. False for a Dir
// that is not absolute below a root (after an assertion), a missing folder, or a failed delete.
bool fileRemoveFilesInDir(const std::string& Dir);
// Folder levels below the path's drive part ("/" for absolute paths, "//server/share" for
// shares): "/" 0, "/tmp" 1, "/tmp/a" 2, "//server/share" 0. In absolute paths "." and ".." count
// as the folders they name ("/tmp/.." 0).
int32_t fileDirDepth(const std::string& Path);
// The drive part: "/" of an absolute path, "//server/share" of a share path, "" otherwise.
std::string ExtractFileDrive(const std::string& path);
// An absolute path with "." and ".." taken as the folders they name and repeated slashes folded
// ("/tmp/.." is "/"; ".." never climbs above the drive part). Relative paths unchanged.
std::string LexicallyNormalPath(const std::string& path);
// A drive part and a depth above 0.
bool fileIsAbsoluteNonTopLevel(const std::string& Path);
bool fileDirectoryExists(const std::string& Dir);
bool fileForceDirectories(const std::string& Dir);

// The file-attribute record of the system (36 bytes): FILETIMEs count 100 ns since 1601-01-01 UTC.
struct TWin32FileAttributeData {
    le<uint32_t> dwFileAttributes;
    le<uint64_t> ftCreationTime;
    le<uint64_t> ftLastAccessTime;
    le<uint64_t> ftLastWriteTime;
    le<uint32_t> nFileSizeHigh;
    le<uint32_t> nFileSizeLow;
};
static_assert(sizeof(TWin32FileAttributeData) == 36 && alignof(TWin32FileAttributeData) == 1);
static_assert(offsetof(TWin32FileAttributeData, ftCreationTime) == 4);
static_assert(offsetof(TWin32FileAttributeData, ftLastAccessTime) == 12);
static_assert(offsetof(TWin32FileAttributeData, ftLastWriteTime) == 20);
static_assert(offsetof(TWin32FileAttributeData, nFileSizeHigh) == 28);
static_assert(offsetof(TWin32FileAttributeData, nFileSizeLow) == 32);

// Attribute bits reported by GetFileInfo.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// False (Info untouched) when the file does not exist; else its attributes, times (creation =
// birth time where the file system reports it, else the write time) and size.
bool GetFileInfo(const std::string& FileName, TWin32FileAttributeData& Info);

}  // namespace kw
