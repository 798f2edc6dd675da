// The file layer's seam for I/O-error sweeps: counts the calls of the file layer on the files
// below one folder while it is armed, and fails the N-th of them, once or from then on for good
// (as a dead or full disk does), with the codes the real system gives. Calls on other files pass
// uncounted. Syncs below the folder succeed without reaching the device unless asked otherwise:
// durability under power loss is the power-cut tests' business, and the sweep runs its workload
// thousands of times. Header-only; installed for one scope; thread-safe.
#pragma once

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files.h"
#include "WinError.h"

namespace kwtest {

// Every call of the file layer, one per virtual of kw::TFileSystem.
enum class FsCall : std::uint8_t {
    Open,
    Close,
    DeleteIfUnused,
    Move,
    Replace,
    Search,
    Seek,
    Read,
    Write,
    ReadAt,
    WriteAt,
    Truncate,
    GetSize,
    SyncData,
    StartWriteback,
    SyncFolder,
    LockRange,
    UnlockRange,
    RangeLockedByOthers,
    LockByteWait,
    UnlockByte,
    Allocate,
};
constexpr FsCall kLastFsCall = FsCall::Allocate;

inline const char* FsCallName(FsCall aCall)
{
    static const char* const names[] = {
        "open",      "close",       "delete",     "move",         "replace",          "search",    "seek",
        "read",      "write",       "read-at",    "write-at",     "truncate",         "size",      "sync",
        "writeback", "folder-sync", "lock-range", "unlock-range", "locked-by-others", "lock-byte", "unlock-byte",
        "allocate"};
    return names[static_cast<std::size_t>(aCall)];
}

// The calls that touch no disk: giving up a descriptor or a lock (Linux gives the descriptor up
// even when close reports an error), moving the file position, the write-back hint (which has
// nothing to report). A disk gone for good leaves them working, and failing them for good would
// only keep every other opener out of locks that a real process, however broken its disk, gives
// up when it ends. Once, they fail like the others: close after the real close (a late write
// error, as network file systems report it), an unlock with the lock kept, a seek or the hint
// with nothing done.
inline bool FsCallTouchesNoDisk(FsCall aCall)
{
    return aCall == FsCall::Close || aCall == FsCall::UnlockRange || aCall == FsCall::UnlockByte ||
           aCall == FsCall::Seek || aCall == FsCall::StartWriteback;
}

// One counted call: its kind and the file's name below the folder; for a positioned write also
// where it writes, how much and its first byte (what the writes of two runs are compared by is
// the kind and the file alone).
struct FsCallRecord {
    FsCall Call;
    std::string File;
    std::int64_t Offset = -1;
    std::size_t Count = 0;
    std::uint8_t First = 0;
    friend bool operator==(const FsCallRecord& a, const FsCallRecord& b)
    {
        return a.Call == b.Call && a.File == b.File;
    }
};

class FailingCall : public kw::TFileSystem {
public:
    enum class Mode { Once, ForGood };

    // Installs itself, disarmed: it follows the descriptors opened below aFolder from now on but
    // counts nothing yet.
    explicit FailingCall(const std::string& aFolder, bool aRealSyncs = false)
        : root_(Normal(aFolder) + "/"), realSyncs_(aRealSyncs)
    {
        previous_ = kw::SetFileSystem(this);
    }
    ~FailingCall() override { kw::SetFileSystem(previous_); }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;

    // A descriptor of the test's own (a pipe to its harness) that nothing behind the file layer may
    // close: a close of it through the layer ends the process at once, with where it came from on
    // the error output (a descriptor number kept after its close, closed again once the number
    // named another file).
    void KeepDescriptor(int32_t aFd)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        kept_.push_back(aFd);
    }

    // Counts from 1 again; the call numbered aFailAt fails (once, or with every later one), 0 fails
    // none. The trace of the counted calls starts empty.
    void Arm(std::uint64_t aFailAt, Mode aMode)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        armed_ = true;
        failAt_ = aFailAt;
        mode_ = aMode;
        calls_ = 0;
        failed_ = 0;
        trace_.clear();
        firstFailed_.reset();
    }
    // Stops counting and failing; the count and the trace stay.
    void Disarm()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        armed_ = false;
    }
    // The calls counted while armed, and how many of them failed.
    std::uint64_t Calls() const
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return calls_;
    }
    std::uint64_t Failed() const
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return failed_;
    }
    // Every counted call in order.
    std::vector<FsCallRecord> Trace() const
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return trace_;
    }
    // The call that failed first, if any did.
    bool FirstFailed(FsCallRecord& aCall) const
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!firstFailed_) return false;
        aCall = *firstFailed_;
        return true;
    }

    // The codes of the failures, as the file layer maps the system's errors.
    static std::uint32_t IoError() { return kw::WinErrorFromErrno(EIO); }
    static std::uint32_t NoLocks() { return kw::WinErrorFromErrno(ENOLCK); }
    static std::uint32_t DiskFull() { return kw::WinErrorFromErrno(ENOSPC); }

    uint32_t Open(const std::string& path, kw::FileAccess access, kw::FileShare share, kw::FileDisposition disposition,
                  int32_t& fd, uint32_t flags) override
    {
        std::string name;
        const bool inside = Inside(path, name);
        if (inside && Fails(FsCall::Open, name)) {
            fd = -1;
            // Making a file on a full disk finds no room; any other open meets the broken disk.
            const bool makes = disposition != kw::FileDisposition::OpenExisting;
            std::error_code ec;
            return makes && !std::filesystem::exists(path, ec) ? DiskFull() : IoError();
        }
        const uint32_t r = kw::TFileSystem::Open(path, access, share, disposition, fd, flags);
        if (inside && r == kw::ERROR_SUCCESS) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            files_[fd] = name;
        }
        return r;
    }
    uint32_t Close(int32_t fd) override
    {
        std::string name;
        bool fails = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            for (const int32_t kept : kept_) {
                if (kept != fd) continue;
                const std::string text = "the file layer was asked to close the test's descriptor " +
                                         std::to_string(fd) + ", from:\n";
                if (::write(2, text.data(), text.size()) < 0) {
                }
                void* frames[40];
                ::backtrace_symbols_fd(frames, ::backtrace(frames, 40), 2);
                std::abort();
            }
            if (FileOf(fd, name)) {
                fails = Fails(FsCall::Close, name);
                files_.erase(fd);
            }
        }
        const uint32_t r = kw::TFileSystem::Close(fd);
        return fails ? IoError() : r;
    }
    uint32_t DeleteIfUnused(const std::string& path) override
    {
        std::string name;
        if (Inside(path, name) && Fails(FsCall::DeleteIfUnused, name)) return IoError();
        return kw::TFileSystem::DeleteIfUnused(path);
    }
    uint32_t Move(const std::string& from, const std::string& to) override
    {
        if (RenameFails(FsCall::Move, from, to)) return IoError();
        return kw::TFileSystem::Move(from, to);
    }
    uint32_t Replace(const std::string& from, const std::string& to) override
    {
        if (RenameFails(FsCall::Replace, from, to)) return IoError();
        return kw::TFileSystem::Replace(from, to);
    }
    uint32_t Search(const std::string& path) override
    {
        std::string name;
        if (Inside(path, name) && Fails(FsCall::Search, name)) return IoError();
        return kw::TFileSystem::Search(path);
    }
    uint32_t Seek(int32_t fd, int64_t offset, int whence, int64_t& newPos) override
    {
        if (FdFails(FsCall::Seek, fd)) return IoError();
        return kw::TFileSystem::Seek(fd, offset, whence, newPos);
    }
    uint32_t Read(int32_t fd, void* buffer, size_t count, size_t& done) override
    {
        if (FdFails(FsCall::Read, fd)) {
            done = 0;
            return IoError();
        }
        return kw::TFileSystem::Read(fd, buffer, count, done);
    }
    uint32_t ReadAt(int32_t fd, void* buffer, size_t count, int64_t offset, size_t& done) override
    {
        if (FdFails(FsCall::ReadAt, fd)) {
            done = 0;
            return IoError();
        }
        return kw::TFileSystem::ReadAt(fd, buffer, count, offset, done);
    }
    // A write that meets the full disk writes what still fits and stops short with 112, as the
    // file layer's write loop reports it: the disk's last room takes half of the first refused
    // write, nothing of the writes after it.
    uint32_t Write(int32_t fd, const void* buffer, size_t count, size_t& done) override
    {
        const size_t room = WriteRoom(FsCall::Write, fd, count);
        if (room == count) return kw::TFileSystem::Write(fd, buffer, count, done);
        done = 0;
        if (room > 0 && kw::TFileSystem::Write(fd, buffer, room, done) != kw::ERROR_SUCCESS) done = 0;
        return DiskFull();
    }
    uint32_t WriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done) override
    {
        const FsCallRecord shape{FsCall::WriteAt, {}, offset, count,
                                 count > 0 ? static_cast<const std::uint8_t*>(buffer)[0] : std::uint8_t(0)};
        const size_t room = WriteRoom(FsCall::WriteAt, fd, count, &shape);
        if (room == count) return kw::TFileSystem::WriteAt(fd, buffer, count, offset, done);
        done = 0;
        if (room > 0 && kw::TFileSystem::WriteAt(fd, buffer, room, offset, done) != kw::ERROR_SUCCESS) done = 0;
        return DiskFull();
    }
    uint32_t Truncate(int32_t fd, int64_t size) override
    {
        if (FdFails(FsCall::Truncate, fd)) return IoError();
        return kw::TFileSystem::Truncate(fd, size);
    }
    // Room on the disk that cannot be had is a full disk.
    uint32_t Allocate(int32_t fd, int64_t offset, int64_t length) override
    {
        if (FdFails(FsCall::Allocate, fd)) return DiskFull();
        return kw::TFileSystem::Allocate(fd, offset, length);
    }
    uint32_t GetSize(int32_t fd, int64_t& size) override
    {
        if (FdFails(FsCall::GetSize, fd)) return IoError();
        return kw::TFileSystem::GetSize(fd, size);
    }
    uint32_t SyncData(int32_t fd) override
    {
        std::string name;
        bool inside = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            inside = FileOf(fd, name);
        }
        if (!inside) return kw::TFileSystem::SyncData(fd);
        if (Fails(FsCall::SyncData, name)) return IoError();
        return realSyncs_ ? kw::TFileSystem::SyncData(fd) : kw::ERROR_SUCCESS;
    }
    uint32_t StartWriteback(int32_t fd) override
    {
        if (FdFails(FsCall::StartWriteback, fd)) return IoError();
        return kw::TFileSystem::StartWriteback(fd);
    }
    uint32_t SyncFolder(const std::string& folder) override
    {
        std::string name;
        if (!Inside(folder, name)) return kw::TFileSystem::SyncFolder(folder);
        if (Fails(FsCall::SyncFolder, name)) return IoError();
        return realSyncs_ ? kw::TFileSystem::SyncFolder(folder) : kw::ERROR_SUCCESS;
    }
    uint32_t LockRange(int32_t fd, int64_t offset, int64_t length, kw::FileLockMode mode) override
    {
        if (FdFails(FsCall::LockRange, fd)) return NoLocks();
        return kw::TFileSystem::LockRange(fd, offset, length, mode);
    }
    uint32_t UnlockRange(int32_t fd, int64_t offset, int64_t length) override
    {
        if (FdFails(FsCall::UnlockRange, fd)) return NoLocks();
        return kw::TFileSystem::UnlockRange(fd, offset, length);
    }
    uint32_t RangeLockedByOthers(int32_t fd, int64_t offset, int64_t length, bool& locked) override
    {
        if (FdFails(FsCall::RangeLockedByOthers, fd)) {
            locked = false;
            return NoLocks();
        }
        return kw::TFileSystem::RangeLockedByOthers(fd, offset, length, locked);
    }
    uint32_t LockByteWait(int32_t fd, int64_t offset, kw::FileLockMode mode, uint32_t timeoutMs,
                          int64_t count) override
    {
        if (FdFails(FsCall::LockByteWait, fd)) return NoLocks();
        return kw::TFileSystem::LockByteWait(fd, offset, mode, timeoutMs, count);
    }
    uint32_t UnlockByte(int32_t fd, int64_t offset, int64_t count) override
    {
        if (FdFails(FsCall::UnlockByte, fd)) return NoLocks();
        return kw::TFileSystem::UnlockByte(fd, offset, count);
    }

private:
    // The path without "." and ".." parts and without a final '/'.
    static std::string Normal(const std::string& aPath)
    {
        std::string normal = std::filesystem::path(aPath).lexically_normal().string();
        while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
        return normal;
    }
    // Whether the path lies below the folder (or is the folder: ""), and its name there.
    bool Inside(const std::string& aPath, std::string& aName) const
    {
        const std::string normal = Normal(aPath) + "/";
        if (normal.compare(0, root_.size(), root_) != 0) return false;
        aName = normal.substr(root_.size());
        if (!aName.empty()) aName.pop_back();
        return true;
    }
    bool FileOf(int32_t aFd, std::string& aName) const
    {
        const auto it = files_.find(aFd);
        if (it == files_.end()) return false;
        aName = it->second;
        return true;
    }

    // Counts a call on a file below the folder while armed: whether it is to fail.
    bool Fails(FsCall aCall, const std::string& aName, const FsCallRecord* aShape = nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!armed_) return false;
        ++calls_;
        trace_.push_back(aShape ? FsCallRecord{aCall, aName, aShape->Offset, aShape->Count, aShape->First}
                                : FsCallRecord{aCall, aName});
        const bool fails = failAt_ != 0 && (calls_ == failAt_ ||
                                            (mode_ == Mode::ForGood && calls_ > failAt_ && !FsCallTouchesNoDisk(aCall)));
        if (!fails) return false;
        if (!firstFailed_) {
            firstFailed_ = FsCallRecord{aCall, aName};
            // KW_SWEEP_BACKTRACE=<file>: where the first failed call came from, added to the file.
            if (const char* file = std::getenv("KW_SWEEP_BACKTRACE")) {
                const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
                void* frames[40];
                if (fd >= 0) ::backtrace_symbols_fd(frames, ::backtrace(frames, 40), fd);
                if (fd >= 0) ::close(fd);
            }
        }
        ++failed_;
        return true;
    }
    bool FdFails(FsCall aCall, int32_t aFd, const FsCallRecord* aShape = nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        std::string name;
        return FileOf(aFd, name) && Fails(aCall, name, aShape);
    }
    bool RenameFails(FsCall aCall, const std::string& aFrom, const std::string& aTo)
    {
        std::string from, to;
        const bool fromInside = Inside(aFrom, from);
        const bool toInside = Inside(aTo, to);
        if (!fromInside && !toInside) return false;
        return Fails(aCall, (fromInside ? from : aFrom) + " -> " + (toInside ? to : aTo));
    }
    // How many of count bytes the write may put down: all of them, or (failing) half of the
    // first refused write and nothing after it.
    size_t WriteRoom(FsCall aCall, int32_t aFd, size_t aCount, const FsCallRecord* aShape = nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const bool firstRefusal = failed_ == 0;
        if (!FdFails(aCall, aFd, aShape)) return aCount;
        return firstRefusal ? aCount / 2 : 0;
    }

    const std::string root_;
    const bool realSyncs_;
    kw::TFileSystem* previous_ = nullptr;
    mutable std::recursive_mutex mutex_;
    std::unordered_map<int32_t, std::string> files_;  // descriptors opened below the folder
    bool armed_ = false;
    std::uint64_t failAt_ = 0;
    Mode mode_ = Mode::Once;
    std::uint64_t calls_ = 0;
    std::uint64_t failed_ = 0;
    std::vector<FsCallRecord> trace_;
    std::optional<FsCallRecord> firstFailed_;
    std::vector<int32_t> kept_;
};

}  // namespace kwtest
