// The one door for file access with Windows semantics: share modes between all openers (in
// this process and others), delete and move refused while the file is open, byte-range
// locks owned by the open, and Windows error numbers. Thread-safe; every function returns
// 0 or a Windows error number and never throws. Paths are UTF-8 (AnsiString overloads take
// CP1252 names); descriptors are >= 3 and close-on-exec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "AnsiString.h"
#include "WinError.h"

namespace kw {

// The four share markers of every open lie here, far beyond any data and any 32-bit lock
// range, and after them the turn of shared appenders; other users of high lock offsets must stay
// clear of [kShareMarkerBase, +5).
constexpr int64_t kShareMarkerBase = INT64_C(0x4000000000000000);

enum class FileAccess : uint8_t { Read, ReadWrite };
// What other opens may do while this one is open.
enum class FileShare : uint8_t { None, Read, ReadWrite };
enum class FileDisposition : uint8_t {
    OpenExisting,  // 2 when missing
    OpenAlways,    // open, create when missing
    CreateAlways,  // create or truncate (with either access); refused (32) while anyone
                   // else has it open
    CreateNew,     // 80 when it exists
};
// Extra open flags.
constexpr uint32_t kFileRandomAccess = 1;  // access-pattern hint
constexpr uint32_t kFilePrivate = 2;       // create with mode 0600; an existing file must
                                           // belong to us (else 5); one of ours with group
                                           // or world rights is narrowed to 0600
constexpr uint32_t kFileCreateOwnerOnly = 4;  // a file this open creates gets mode 0600; one
                                              // found in place keeps its mode and owner

// Opens or creates a file; on success fd receives a descriptor >= 3 (else -1).
// Conflicts with existing opens by Windows' two-way share rule give 32. An open that fails
// leaves no file behind that it created. A name ending in '/' names no file: 3 when it is
// an existing folder, else 2 (3 when its folder is missing).
// Only a regular file opens: a symbolic link at the last component (dangling or not), a
// FIFO, a socket or a device there gives 5 with every disposition, without waiting and
// without creating or truncating anything; a regular file of another owner opens as any
// file does. Links in the folders above the last component are followed: guarding those is
// the business of whoever chose the folder.
uint32_t FileOpen(const std::string& path, FileAccess access, FileShare share, FileDisposition disposition,
                  int32_t& fd, uint32_t flags = 0);
uint32_t FileOpen(const AnsiString& path, FileAccess access, FileShare share, FileDisposition disposition,
                  int32_t& fd, uint32_t flags = 0);
// Closes the descriptor; its share markers and byte-range locks go with it. Every call that
// takes a descriptor gives 6 for one below 3 (a standard stream is never a file of ours).
uint32_t FileClose(int32_t fd);

// Deletes a file; 32 while anyone (this process included) has it open, 5 for a folder.
uint32_t FileDeleteIfUnused(const std::string& path);
uint32_t FileDeleteIfUnused(const AnsiString& path);
// Moves a file or folder; never replaces (183 when the target exists); 32 while the file is
// open; across file systems a copy followed by a delete.
uint32_t FileMove(const std::string& from, const std::string& to);
uint32_t FileMove(const AnsiString& from, const AnsiString& to);
// Renames a file onto another name of the same file system, replacing what that name held
// (a symbolic link there is replaced, not followed): for writing a file whole under a
// temporary name first. 17 across file systems.
uint32_t FileReplace(const std::string& from, const std::string& to);
// 0 when the path names an existing file or folder, else 2 / 3 / ...
uint32_t FileSearch(const std::string& path);
uint32_t FileSearch(const AnsiString& path);

// whence: 0 start, 1 current, 2 end. newPos receives the new position.
uint32_t FileSeek(int32_t fd, int64_t offset, int whence, int64_t& newPos);
// Reads / writes at the current position; done receives the byte count (0 at the end).
uint32_t FileRead(int32_t fd, void* buffer, size_t count, size_t& done);
uint32_t FileWrite(int32_t fd, const void* buffer, size_t count, size_t& done);
// Reads / writes at an offset, leaving the position alone.
uint32_t FileReadAt(int32_t fd, void* buffer, size_t count, int64_t offset, size_t& done);
uint32_t FileWriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done);
// Writes each piece whole at its offset, as FileWriteAt does. On a file system that machines
// share (FileOnNetworkShare) several pieces are on their way at once, at most
// kFileWritesInFlight, as each costs a round trip to the server; elsewhere they go one after the
// other, in order. 0 when every piece went out whole; else the error of the first piece (in
// their order) that failed (29 for one written short): the pieces are then written in part, any
// of them, as by a write a crash stopped.
struct TFilePiece {
    const void* Bytes;
    size_t Count;
    int64_t Offset;
};
constexpr size_t kFileWritesInFlight = 8;
uint32_t FileWriteAtMany(int32_t fd, const TFilePiece* pieces, size_t count);
uint32_t FileTruncate(int32_t fd, int64_t size);
uint32_t FileGetSize(int32_t fd, int64_t& size);
// Writes the file's data to the device (metadata only as far as needed to read it back).
uint32_t FileSyncData(int32_t fd);
// How many calls of the ones above (seek, reads, writes, truncate, size, sync) failed on the
// descriptor since it was opened: a writer compares the counts of its files before and after a
// change to learn whether any call of it failed, whoever made the call.
uint32_t FileFailures(int32_t fd);
// Starts writing the file's changed data to the device without waiting for it: a later
// FileSyncData then waits for less, and files started together go out together. Only a hint (it
// makes nothing durable); 0, or the error of a descriptor that is not ours.
uint32_t FileStartWriteback(int32_t fd);
// Writes the folder's entries to the device, so that names created, renamed or removed in
// it survive a crash. 0, or the error (3 / 267 when the path names no folder).
uint32_t FileSyncFolder(const std::string& folder);
// A number for the system's current start, the same in every process until the machine stops
// (a power cut, a crash, a restart): writes a process made and never synced are kept by the
// system for every other process until then, and may be lost only with a new start. Never 0;
// 0 when the system does not tell.
uint64_t FileBootId();

enum class FileLockMode : uint8_t { Exclusive, Shared };
// Byte-range lock held by this open (not by the process): closing another descriptor of the
// same file keeps it. Without waiting: 33 on conflict. A length of 0 locks nothing; a
// negative or overflowing range gives 87.
// Each lock stands alone, as Windows keeps them per handle: an exclusive lock overlapping
// any lock of the same open is refused (33) like one of another open; a shared lock may
// overlap the open's own locks of either mode; nothing is ever merged or converted.
// Shared locks exclude only exclusive ones taken through writable descriptors.
uint32_t FileLockRange(int32_t fd, int64_t offset, int64_t length, FileLockMode mode);
// The same, retried until timeoutMs have passed on the platform tick (polled through the
// platform sleeper); 33 when still locked.
uint32_t FileLockRangeWait(int32_t fd, int64_t offset, int64_t length, FileLockMode mode, uint32_t timeoutMs);
// Releases one lock of this open with exactly this range (its exclusive one first when the
// range is locked in both modes); the open's other locks stay in force. A range that no lock
// of this open has exactly is not locked: 158, and nothing changes. A zero length is 0. A failed
// unlock is tried twice more before its error is reported.
uint32_t FileUnlockRange(int32_t fd, int64_t offset, int64_t length);
// locked := another open holds a lock on a byte of the range.
uint32_t FileRangeLockedByOthers(int32_t fd, int64_t offset, int64_t length, bool& locked);

// A lock on one byte between the opens of a file (of this process and of others), for the
// engine's own protocols and apart from the Windows byte-range locks above: shared holders
// exclude an exclusive one and the other way round. The call waits until the lock is granted,
// with kFileWaitForever blocked in the system until the holder lets go (a process that ends
// gives its locks up), else for at most timeoutMs on the platform tick (polled through the
// platform sleeper). One lock per byte and open: a second call on the same byte through the
// same descriptor replaces the first one's mode, it does not stack. Shared needs a descriptor
// open for reading, exclusive one open for writing. Keep the byte clear of every range the
// Windows locks use. count > 1 locks that many bytes from offset in one call, granted all at once
// or not at all. 0; 33 when the time ran out; 6 for a descriptor that is not ours; 87 for a
// negative offset or a count below 1; else the system's error.
constexpr uint32_t kFileWaitForever = 0xFFFFFFFF;
uint32_t FileLockByteWait(int32_t fd, int64_t offset, FileLockMode mode, uint32_t timeoutMs = kFileWaitForever,
                          int64_t count = 1);
// Gives the lock of this open on the count bytes from offset up (any part of a longer lock may be
// given up alone); 0 also when it holds none. A failed unlock is tried twice more before its error
// is reported.
uint32_t FileUnlockByte(int32_t fd, int64_t offset, int64_t count = 1);

// Maps length bytes of the file from offset (a multiple of the page size) into memory shared
// with every process that maps them, readable, and writable when the descriptor is and readOnly
// is false. A writable mapping's bytes get their room on the disk first (TFileSystem::Allocate,
// which lengthens a file that ends before offset + length with zeros, never shortens one and
// leaves every byte as it is): a store into the mapping can then never meet a full disk, which
// would end the process with a bus error; 112 when the disk has no room. A read-only mapping
// lengthens nothing and gives 5 for a file that ends before offset + length. On Linux the
// mapped bytes are the page cache's: writes of other processes, mapped or written with
// FileWriteAt, show at once. 0 and addr, 6, 87 for an offset off the page grid or a length of 0,
// 50 (below), else the system's error.
uint32_t FileMapShared(int32_t fd, int64_t offset, size_t length, void*& addr, bool readOnly = false);
// On a file system that machines share (NetworkFolders.h) the pages of one machine never show
// another's writes: there it maps nothing and gives 50, and callers read and write the bytes.
// Whether a descriptor of ours names a file treated as shared between machines.
bool FileOnNetworkShare(int32_t fd);
// Ends a mapping of FileMapShared. 0 or the system's error.
uint32_t FileUnmapShared(void* addr, size_t length);
// Waits on a 32-bit word of a FileMapShared mapping for the processes that map the same bytes:
// returns once the word no longer holds expected, once FileWakeShared on the word wakes it, or
// after timeoutUs on the system's monotonic clock (not the installable clock: the one to wake
// it is another process), whichever comes first; it may also return early, so the caller looks
// again. A nullptr word only pauses for timeoutUs.
void FileWaitShared(const uint32_t* word, uint32_t expected, uint32_t timeoutUs);
// Wakes up to count of the processes waiting on the word in FileWaitShared (about in the order
// they began to wait), all of them by default.
constexpr uint32_t kFileWakeAll = 0x7FFFFFFF;
void FileWakeShared(uint32_t* word, uint32_t count = kFileWakeAll);

// Appends bytes at the end of a private file (kFilePrivate: a link, a FIFO or a file of
// another owner at the name is refused, a new file is 0600), open for this call only and
// shared with no other opener meanwhile (32 while another has it open). 0 or an error.
uint32_t FileAppendPrivate(const std::string& path, std::string_view bytes);

// Appends bytes at the end of an existing file that other openers (of this and other
// processes) may read and write meanwhile: 2 when the file is missing (nothing is created),
// 32 when an opener denies sharing. The bytes go out in one write that lands at the end
// whatever others appended before it, so the entries of concurrent appenders neither
// interleave nor overwrite each other (on a network file system the appenders of all machines
// take turns on a lock for it; 33 when the turn did not come within 10 s). 0 or an error.
uint32_t FileAppendShared(const std::string& path, std::string_view bytes);

// The operations behind the free functions above. The base class does the real work; a test
// derives from it, overrides the one call it wants to fail or observe, keeps the rest, and
// installs the object with SetFileSystem. Implementations must be thread-safe.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;
    virtual uint32_t Open(const std::string& path, FileAccess access, FileShare share, FileDisposition disposition,
                          int32_t& fd, uint32_t flags);
    virtual uint32_t Close(int32_t fd);
    virtual uint32_t DeleteIfUnused(const std::string& path);
    virtual uint32_t Move(const std::string& from, const std::string& to);
    virtual uint32_t Replace(const std::string& from, const std::string& to);
    virtual uint32_t Search(const std::string& path);
    virtual uint32_t Seek(int32_t fd, int64_t offset, int whence, int64_t& newPos);
    virtual uint32_t Read(int32_t fd, void* buffer, size_t count, size_t& done);
    virtual uint32_t Write(int32_t fd, const void* buffer, size_t count, size_t& done);
    virtual uint32_t ReadAt(int32_t fd, void* buffer, size_t count, int64_t offset, size_t& done);
    virtual uint32_t WriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done);
    // Calls WriteAt for each piece; on a shared file system from several threads at once.
    virtual uint32_t WriteAtMany(int32_t fd, const TFilePiece* pieces, size_t count);
    virtual uint32_t Truncate(int32_t fd, int64_t size);
    // Gives the bytes [offset, offset + length) their room on the disk, so that no later write
    // there fails for want of it; the file is lengthened (with zeros) where it ends before them,
    // never shortened, and no byte changes. 112 when the disk is full. Where the file system
    // cannot set room aside, the file is only lengthened.
    virtual uint32_t Allocate(int32_t fd, int64_t offset, int64_t length);
    virtual uint32_t GetSize(int32_t fd, int64_t& size);
    virtual uint32_t SyncData(int32_t fd);
    virtual uint32_t StartWriteback(int32_t fd);
    virtual uint32_t SyncFolder(const std::string& folder);
    virtual uint64_t BootId();
    virtual uint32_t LockRange(int32_t fd, int64_t offset, int64_t length, FileLockMode mode);
    virtual uint32_t UnlockRange(int32_t fd, int64_t offset, int64_t length);
    virtual uint32_t RangeLockedByOthers(int32_t fd, int64_t offset, int64_t length, bool& locked);
    virtual uint32_t LockByteWait(int32_t fd, int64_t offset, FileLockMode mode, uint32_t timeoutMs, int64_t count);
    virtual uint32_t UnlockByte(int32_t fd, int64_t offset, int64_t count);
};

// Installs a file system (borrowed; it must outlive its use) and returns the previous one;
// nullptr restores the system's.
TFileSystem* SetFileSystem(TFileSystem* fs) noexcept;
TFileSystem& FileSystem() noexcept;

// The Windows error number for an errno value of a call on path (ENOENT gives 3 when the
// path's folder does not exist).
uint32_t WinErrorFromErrno(int err, const std::string& path = std::string());

}  // namespace kw
