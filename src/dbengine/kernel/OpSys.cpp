/*
 * Turns DOS-like calls on CP1252 names, mode words and handles into calls of the file layer, and
 * that layer's results back into plain numbers. A name goes through NameOf on its way in; the
 * handle that iOS_FileOpen returns then serves the seek, read, write and lock calls until
 * iOS_FileClose. Seek, read and write answer a bare -1 and drop the cause, while close, flush,
 * lock and move hand on the error number itself. Nothing is kept here between calls, but a write
 * of 0 bytes depends on the file position left by earlier calls.
 */
#include "kernel/OpSys.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "AnsiString.h"
#include "Clock.h"
#include "Files.h"
#include "UiHook.h"

namespace kw {

namespace {

constexpr int32_t kFail = -1;

// A name beyond the kernel's 255 characters is refused (returned empty, which the file
// layer answers with 3) rather than cut: a cut name would be another file.
AnsiString NameOf(const char* name)
{
    if (!name) return AnsiString();
    // Looking one character past the limit tells a full name from an overlong one without reading
    // further: 255 characters give n = 255 and pass, 256 or more give 256 and are refused.
    const size_t n = strnlen(name, OS_MAX_PATH + 1);
    return n > static_cast<size_t>(OS_MAX_PATH) ? AnsiString() : AnsiString(name, n);
}

// The buffer must hold OS_MAX_PATH + 1 bytes; a longer value is cut, so the NUL lands at index 255
// at the latest.
void CopyOut(char* buffer, const std::string& value)
{
    const size_t n = std::min<size_t>(value.size(), OS_MAX_PATH);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
}

}  // namespace

int32_t iOS_FileOpen(const char* name, uint16_t& error, uint16_t mode)
{
    error = 0;
    const AnsiString path = NameOf(name);
    uint32_t err = ERROR_SUCCESS;
    int32_t fd = -1;
    // These are equality tests, so share bits cannot be added to the three special values: 0x1010
    // (OS_CREATE with OS_DENYALL) creates nothing and goes to the last branch as a read-only open
    // of an existing file.
    if (mode == OS_SEARCH) {
        // A name without folder is searched in the current folder only: the relative path
        // resolves exactly there, never along a search path.
        err = FileSearch(path);
        if (err == ERROR_SUCCESS) return 0;
    } else if (mode == OS_CREATE) {
        err = FileOpen(path, FileAccess::ReadWrite, FileShare::None, FileDisposition::CreateAlways, fd,
                       kFileRandomAccess);
        if (err == ERROR_SUCCESS) return fd;
    } else if (mode == OS_DELETE) {
        err = FileDeleteIfUnused(path);
        if (err == ERROR_SUCCESS) return 0;
    } else {
        const FileAccess access = (mode & 0x03) != 0 ? FileAccess::ReadWrite : FileAccess::Read;
        // The stricter share bit wins when both are set. Mode 0x22 gives read-write access with
        // others limited to reading; a mode without share bits acts like OS_DENYNONE.
        const FileShare share = (mode & OS_DENYALL) != 0     ? FileShare::None
                                : (mode & OS_DENYWRITE) != 0 ? FileShare::Read
                                                             : FileShare::ReadWrite;
        err = FileOpen(path, access, share, FileDisposition::OpenExisting, fd, kFileRandomAccess);
        if (err == ERROR_SUCCESS) return fd;
    }
    error = static_cast<uint16_t>(err);
    return kFail;
}

int32_t iOS_FileClose(int32_t handle)
{
    return static_cast<int32_t>(FileClose(handle));
}

int32_t iOS_FileFlush(int32_t handle)
{
    return static_cast<int32_t>(FileSyncData(handle));
}

int32_t iOS_FileSeek(int32_t handle, int32_t distance, int32_t origin)
{
    const int whence = origin == 0 ? 0 : (origin == 1 ? 1 : 2);
    int64_t pos = 0;
    if (FileSeek(handle, distance, whence, pos) != ERROR_SUCCESS) return kFail;
    // Positions from 2 GiB on come back negative, 0x80000000 as -2147483648, so a caller that
    // tests for < 0 instead of -1 would take them for failures.
    return static_cast<int32_t>(static_cast<uint32_t>(pos));
}

int32_t iOS_FileRead(int32_t handle, void* buffer, uint32_t count)
{
    // Capped so that the byte count fits the signed result and cannot turn negative.
    const size_t want = std::min<size_t>(count, std::numeric_limits<int32_t>::max());
    size_t done = 0;
    // A short read counts as success: 40 bytes got of 100 asked return 40, so callers must compare
    // the result with their count.
    if (FileRead(handle, buffer, want, done) != ERROR_SUCCESS || done == 0) return kFail;
    return static_cast<int32_t>(done);
}

int32_t iOS_FileWrite(int32_t handle, const void* buffer, uint32_t count)
{
    if (count == 0) {
        int64_t pos = 0;
        // A move by 0 from the current position only asks where the file stands; the buffer is not
        // touched on this path. At position 512 a file of 2048 bytes is cut to 512.
        if (FileSeek(handle, 0, 1, pos) != ERROR_SUCCESS) return kFail;
        return FileTruncate(handle, pos) == ERROR_SUCCESS ? 0 : kFail;
    }
    const size_t want = std::min<size_t>(count, std::numeric_limits<int32_t>::max());
    size_t done = 0;
    if (FileWrite(handle, buffer, want, done) != ERROR_SUCCESS || done == 0) return kFail;
    return static_cast<int32_t>(done);
}

uint16_t iOS_FileRead16(int32_t handle, void* buffer, uint32_t count)
{
    // Counts must stay below 65535: a full 65535 bytes would read as the failure value, and 65536
    // would read as 0.
    return static_cast<uint16_t>(iOS_FileRead(handle, buffer, count));
}

uint16_t iOS_FileWrite16(int32_t handle, const void* buffer, uint32_t count)
{
    return static_cast<uint16_t>(iOS_FileWrite(handle, buffer, count));
}

int32_t iOS_FileLock(int32_t handle, uint32_t offset, uint32_t length)
{
    return static_cast<int32_t>(FileLockRange(handle, offset, length, FileLockMode::Exclusive));
}

int32_t iOS_FileUnlock(int32_t handle, uint32_t offset, uint32_t length)
{
    return static_cast<int32_t>(FileUnlockRange(handle, offset, length));
}

int32_t iOS_ByteLockWait(int32_t handle, int64_t offset, bool exclusive, uint32_t timeoutMs)
{
    // The timeout is passed on unchanged, so a differing constant would turn an endless wait into
    // a timed one.
    static_assert(OS_WAIT_FOREVER == kFileWaitForever);
    return static_cast<int32_t>(FileLockByteWait(handle, offset,
                                                 exclusive ? FileLockMode::Exclusive : FileLockMode::Shared, timeoutMs));
}

int32_t iOS_ByteUnlock(int32_t handle, int64_t offset)
{
    return static_cast<int32_t>(FileUnlockByte(handle, offset));
}

int32_t iOS_HeadLock(int32_t handle, uint32_t length)
{
    return iOS_FileLock(handle, 0, length);
}

int32_t iOS_HeadUnlock(int32_t handle, uint32_t length)
{
    return iOS_FileUnlock(handle, 0, length);
}

int32_t iOS_FileMove(const char* oldName, const char* newName)
{
    // An overlong name arrives here empty, so a file is not moved to or from a shortened name.
    return static_cast<int32_t>(FileMove(NameOf(oldName), NameOf(newName)));
}

int32_t iOS_SyncFolderOf(const char* name)
{
    const std::string path = NameOf(name).ToUtf8();
    const size_t slash = path.find_last_of('/');
    // The slash stays in the folder, so that "/a.db" gives "/" and not an empty text, which stands
    // for a name without folder.
    return static_cast<int32_t>(FileSyncFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1)));
}

int32_t iOS_FileSplit(char* path, char* folder, char* name, char* extension)
{
    // All parts are taken from this copy before the first buffer is written. Unlike NameOf, an
    // overlong path is cut to 255 characters here.
    const std::string full(path, strnlen(path, OS_MAX_PATH));
    const size_t slash = full.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string fileName = full.substr(nameStart);
    // Only the part after the last slash is searched, so a dot in a folder name starts no
    // extension.
    const size_t dot = fileName.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
    // For "orders.backup" the extension ".backup" becomes ".bac", and the 13 characters less 4
    // leave "orders.ba" as the name.
    if (ext.size() > 4) ext.resize(4);
    // The name loses only as many characters as the cut extension has.
    const std::string baseName = fileName.substr(0, fileName.size() - ext.size());
    CopyOut(folder, full.substr(0, nameStart));
    CopyOut(name, baseName);
    CopyOut(extension, ext);
    CopyOut(path, full);
    return 0;
}

int32_t iOS_CompareBytes(const void* a, const void* b, uint16_t length)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    for (uint16_t i = 0; i < length; ++i) {
        // Plain byte order, not a language's sorting: as signed characters, 0xE4 would come before
        // 0x7A.
        if (pa[i] != pb[i]) return pa[i] > pb[i] ? 1 : -1;
    }
    return 0;
}

void OS_MoveBytes(void* destination, uint16_t count, const void* source)
{
    // The ranges may overlap; with a count of 0 neither pointer is used.
    if (count != 0) std::memmove(destination, source, count);
}

uint16_t iOS_MulDiv(uint16_t number, uint16_t numerator, uint16_t denominator)
{
    if (denominator == 0) return 0xFFFF;
    // Widened before multiplying, as 65535 * 65535 does not fit the int that 16-bit operands are
    // promoted to.
    const uint64_t product = static_cast<uint64_t>(number) * numerator;
    // Adding half the denominator rounds halves up: 10 * 1 / 4 becomes (10 + 2) / 4 = 3.
    const uint64_t q = (product + denominator / 2) / denominator;
    return q > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(q);
}

int32_t iOS_MessageBox(uint32_t owner, const char* text, const char* caption, uint32_t type)
{
    return MessageBox(owner, Cp1252ToUtf8(text ? text : ""), Cp1252ToUtf8(caption ? caption : ""),
                      type | MB_TASKMODAL);
}

uint32_t iOS_TickCount()
{
    // The counter wraps to 0 after about 49.7 days; unsigned subtraction still holds across that,
    // 0x10 - 0xFFFFFFF0 giving 32 ms.
    return GetTickCount();
}

}  // namespace kw
