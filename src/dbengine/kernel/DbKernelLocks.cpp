#include "kernel/DbKernelLocks.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "Clock.h"
#include "Files.h"
#include "TestPoint.h"
#include "TextCodec.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbLockTable.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

std::string LockFileName(int32_t handle)
{
    return std::string(DK_Slot(handle).Name) + '2';
}

bool HasLocking(int32_t handle)
{
    return DK_Slot(handle).LockFile != -1;
}

// The code of a lock file that cannot be created or opened for a system error; the error goes
// to the debug output (the open that fails shows no message of its own).
int32_t LockFileOpenFailed(const std::string& name, std::string_view step, uint32_t error)
{
    DK_DebugOutFmt("lock file %s: %s failed with system error %d", {name, std::string(step), static_cast<int32_t>(error)});
    return error == ERROR_NETWORK_ACCESS_DENIED ? DKE_WriteProtectedMedium : DKE_FileIoError;
}

// The lock file opened for all: the existing one, or one this call makes; 0, 4319 when another
// open holds it alone for longer than kDKOpenRetryLimitMs, else a kernel code.
// The open that makes the file is the one that keeps it, so the file is never there unheld
// between its making and its use. Whoever deletes an unused lock file (the last one leaving, a
// newcomer clearing a leftover table) can take it away only before this open holds it, and the
// open then finds or makes the next one. A newcomer that looks at a table holds the file alone
// for a moment, even one just made: that is waited out like any other open that holds it alone.
int32_t OpenLockFile(const std::string& name, int32_t& fd)
{
    const AnsiString path(name);
    const uint32_t start = GetTickCount();
    for (;;) {
        std::string_view step = "open";
        uint32_t err = FileOpen(path, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting, fd,
                                kFileRandomAccess);
        if (err == ERROR_FILE_NOT_FOUND) {
            // Create-new never replaces: a table another process made meanwhile stays.
            step = "create";
            err = FileOpen(path, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::CreateNew, fd,
                           kFileRandomAccess);
            if (err == ERROR_SUCCESS) TestPoint("LockFileCreated");
        }
        if (err == ERROR_SUCCESS) return 0;
        const bool madeMeanwhile = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
        if (!madeMeanwhile && err != ERROR_SHARING_VIOLATION) return LockFileOpenFailed(name, step, err);
        if (GetTickCount() - start >= kDKOpenRetryLimitMs) {
            if (err == ERROR_SHARING_VIOLATION) return DKE_SharingConflict;
            return LockFileOpenFailed(name, step, err);
        }
        // A file made by another process since the first look is opened at once.
        if (!madeMeanwhile) SleepMs(kDKOpenRetrySleepMs);
    }
}

// How long one wait for another process's write lock sleeps at most before it looks again
// (a release wakes it at once; a holder that died wakes nobody), and the pauses while the lock
// table is busy for one table operation of another process: short, doubling up to the longest.
constexpr std::uint32_t kWriteLockWaitUs = 50000;
constexpr std::uint32_t kBusyPauseFirstUs = 20;
constexpr std::uint32_t kBusyPauseLongestUs = 1000;

// The waits of one lock call between its refused attempts. A waiter counts itself in among the
// database's waiters before its first wait; unless it noted the release sequence before the
// attempt that was refused, it asks once more at once (a release meanwhile did not know of it).
// After that every attempt notes the release sequence first, and a refusal sleeps on it: the
// looking waiter (DK_RELEASE_LOOKER_AT) looks again after DK_RELEASE_LOOK_US, the others sleep
// until it hands its role on (or a release wakes them while nobody looks); a busy table is waited
// out in short pauses. The write lock's holder
// noted in the shared page (DK_WRITE_LOCK_HOLDER_AT) is believed while the waits end through
// releases; after one that ended without, the table is asked.
class TLockWaiter {
public:
    explicit TLockWaiter(int32_t handle) : handle_(handle) {}
    ~TLockWaiter()
    {
        if (!counted_) return;
        // Out first: the role goes to a waiter that still waits.
        DK_ReleaseWaitEnd(handle_);
        if (looking_) DK_ReleaseLookerLeave(handle_, DK_Slot(handle_).LockId);
        // A release woke this process alone: without the write lock it passes the wake on.
        if (!writeLockTaken_) DK_ReleaseSignal(handle_);
    }
    TLockWaiter(const TLockWaiter&) = delete;
    TLockWaiter& operator=(const TLockWaiter&) = delete;

    // Before each attempt. (Before the first wait only where the shared page is mapped already:
    // it is mapped for a wait, not for a lock that is free.)
    void Attempting()
    {
        if (counted_)
            sequence_ = DK_ReleaseSequence(handle_);
        else
            noted_ = DK_ReleaseSequenceMapped(handle_, sequence_);
    }
    // The wait ends with this process holding the write lock: the next waiter waits on.
    void WriteLockTaken() { writeLockTaken_ = true; }
    // Whether the attempt may go by the noted holder instead of the table: at the first one, and
    // after a wait that a release ended.
    bool BelievesNote() const { return believeNote_; }
    // After an attempt refused with rc (4103 or 4105), for at most limitUs.
    void Wait(int32_t rc, std::uint32_t limitUs)
    {
        if (!counted_) {
            DK_ReleaseWaitBegin(handle_);
            counted_ = true;
            // Without the sequence noted before this attempt a release meanwhile may have woken
            // nobody: asked again at once (and so is a table that was busy).
            if (!noted_ || rc == DKE_LockFileLocked) return;
        }
        if (rc == DKE_LockFileLocked) {
            DK_ReleaseWait(handle_, sequence_, std::min(pauseUs_, limitUs));
            pauseUs_ = std::min(pauseUs_ * 2, kBusyPauseLongestUs);
        } else {
            // One waiter looks again at short intervals, the others sleep until woken.
            pauseUs_ = kBusyPauseFirstUs;
            if (!looking_) looking_ = DK_ReleaseLookerTake(handle_, DK_Slot(handle_).LockId);
            DK_ReleaseWait(handle_, sequence_, std::min(looking_ ? DK_RELEASE_LOOK_US : kWriteLockWaitUs, limitUs));
        }
        believeNote_ = DK_ReleaseSequence(handle_) != sequence_;
    }

private:
    int32_t handle_;
    bool counted_ = false;
    bool noted_ = false;  // the sequence was noted before the attempt of the first wait
    bool writeLockTaken_ = false;
    bool believeNote_ = true;
    bool looking_ = false;  // this waiter is the one that looks at short intervals
    std::uint32_t sequence_ = 0;
    std::uint32_t pauseUs_ = kBusyPauseFirstUs;
};

// The waiting loop of record and write locks: repeats while the attempt gives 4103 (a write
// is running) or 4105 (the table is busy), sleeping in between until the lock is given up, at
// most until the next report of the time-out is due. For the write lock of lockId (writeLock),
// another id noted as its holder is a refusal without asking the table (TLockWaiter), and so is
// the lock left to the looking waiter that has looked long enough (DK_ReleaseLookerFirst) when
// the caller waits; a report of the time-out waits for a refusal of the table, which names the
// holder.
template <class Attempt>
int32_t WaitFor(int32_t handle, IWaitingForLock* waiting, bool writeLock, uint16_t lockId, Attempt attempt)
{
    uint32_t t0 = GetTickCount();
    TLockWaiter waiter(handle);
    bool first = true;
    for (;;) {
        int32_t holder = 0;
        waiter.Attempting();
        // (Only for a caller that waits: one that does not is answered by the table.)
        const std::uint16_t noted = writeLock && waiting && waiter.BelievesNote() ? DK_WriteLockNoted(handle) : 0;
        // A holder that ended without giving the lock up leaves its note behind: at the first
        // attempt the table is asked then, and takes its locks out of the way, where believing the
        // note would wait once for nothing. (A holder that ends later is found when a wait ends
        // without a release.)
        const bool byNote =
            noted != 0 && noted != lockId && !(first && iLT_IdOwnerGone(DK_Slot(handle).LockFile, noted));
        first = false;
        // A waiter that has looked for the write lock long enough goes first.
        const bool yields = !byNote && writeLock && waiting && DK_ReleaseLookerFirst(handle, lockId);
        const int32_t rc = byNote || yields ? static_cast<int32_t>(DKE_WriteInProgress) : attempt(holder);
        if (rc != DKE_WriteInProgress && rc != DKE_LockFileLocked) {
            if (rc == 0 && writeLock) waiter.WriteLockTaken();
            return rc;
        }
        if (!waiting) {
            if (rc == DKE_WriteInProgress) return DKE_SharingConflict;
            waiter.Wait(rc, kWriteLockWaitUs);
            continue;
        }
        waiting->SendBusy();
        if (DK_Settings.PendingLockTrace) {
            DK_DebugOutFmt(rc == DKE_LockFileLocked ? "Pending LockSet. DB \"%s\" has exclusive lock"
                                                    : "Pending LockSet. DB \"%s\" has write lock",
                           {Cp1252ToUtf8(DK_Slot(handle).Name)});
        }
        const auto timeout = static_cast<uint32_t>(waiting->GetTimeout());
        if (GetTickCount() - t0 >= timeout && !byNote && !yields) {
            waiting->SendWaitingForDb(handle, holder);
            if (waiting->GetWaitingCanceled()) return DKE_SharingConflict;
            t0 = GetTickCount();
        }
        // Until the next report is due; a time-out of 0 reports at every look.
        const uint32_t dueMs = timeout - std::min(timeout, GetTickCount() - t0);
        const uint64_t dueUs = dueMs == 0 ? kWriteLockWaitUs : static_cast<uint64_t>(dueMs) * 1000;
        waiter.Wait(rc, static_cast<std::uint32_t>(std::min<uint64_t>(dueUs, kWriteLockWaitUs)));
    }
}

// What this process knows of the handle's lock table, with the shared change count where the
// lock file's page is mapped (by the entry, iDK_LockEnter).
TLockTableView* LockView(int32_t handle)
{
    TDbSlot& slot = DK_Slot(handle);
    slot.LockTableView.Changes = DK_LockTableChangesWord(slot);
    return &slot.LockTableView;
}

// Repeats a table operation while the table is busy, pausing between the tries.
template <class Op>
int32_t WhileBusy(int32_t handle, Op op)
{
    TLockWaiter waiter(handle);
    for (;;) {
        waiter.Attempting();
        const int32_t rc = op();
        if (rc != DKE_LockFileLocked) return rc;
        waiter.Wait(rc, kBusyPauseLongestUs);
    }
}

}  // namespace

TDKLockFileState DK_InspectLockFile(const char* name)
{
    TDKLockFileState state;
    int32_t fd = -1;
    const uint32_t err =
        FileOpen(AnsiString(name), FileAccess::ReadWrite, FileShare::None, FileDisposition::OpenExisting, fd,
                 kFileRandomAccess);
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return state;
    state.Exists = true;
    if (err != ERROR_SUCCESS) {
        state.InUse = err == ERROR_SHARING_VIOLATION;
        // Neither in use nor readable: nothing tells that its users ended cleanly.
        state.WriterDied = !state.InUse;
        return state;
    }
    INodeCache* cache = GetNodeCache();
    struct TRelease {
        INodeCache* Cache;
        int32_t Fd;
        bool Attached = false;
        ~TRelease()
        {
            if (Attached) Cache->FileDetach(DK_LOCK_PROBE_FILE, Fd, nullptr, 0, kLockFileCacheSize);
            FileClose(Fd);
        }
    } release{cache, fd};
    state.WriterDied = true;
    if (!cache || cache->FileAttach(DK_LOCK_PROBE_FILE, fd, name, 0, kLockFileCacheSize) != 0) return state;
    release.Attached = true;
    bool found = false;
    TLockEntry entry;
    if (iLT_FindWriteLock(DK_LOCK_PROBE_FILE, fd, found, entry) == 0) state.WriterDied = found;
    return state;
}

int32_t iDK_LockEnter(int32_t handle, int32_t userId, uint16_t& lockId, bool reuse)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.LockFile == -1) return DKE_NoLockingForKind;
    if (slot.LockFile > 0 && slot.LockId != DK_NO_LOCK_ID) {
        lockId = slot.LockId;
        return 0;
    }
    const uint16_t f = DK_LockFileNumber(handle);
    const std::string name = LockFileName(handle);
    INodeCache* cache = GetNodeCache();
    if (!cache) return DKE_CacheTooSmall;
    if (slot.LockFile == 0) {
        int32_t fd = 0;
        if (const int32_t rc = OpenLockFile(name, fd)) return rc;
        if (const int32_t rc = cache->FileAttach(f, fd, name.c_str(), 0, kLockFileCacheSize)) {
            iOS_FileClose(fd);
            return rc;
        }
        if (WhileBusy(handle, [&] { return iLT_Init(f, fd, name.c_str()); }) != 0) {
            cache->FileDetach(f, fd, name.c_str(), 0, kLockFileCacheSize);
            iOS_FileClose(fd);
            return DKE_LockFileInitFailed;
        }
        slot.LockFile = fd;
    } else {
        // Left open, detached, by an earlier leave while other ids were in use.
        cache->FileAttach(f, slot.LockFile, name.c_str(), 0, kLockFileCacheSize);
    }
    if (const uint32_t mapped = DK_MapLockFilePage(slot)) {
        cache->FileDetach(f, slot.LockFile, name.c_str(), 0, kLockFileCacheSize);
        iOS_FileClose(slot.LockFile);
        slot.LockFile = 0;
        return LockFileOpenFailed(name, "the shared page's mapping", mapped);
    }
    uint16_t id = 0;
    const int32_t rc = WhileBusy(handle, [&] { return iLT_UserEnter(f, slot.LockFile, userId, id, reuse, LockView(handle)); });
    if (rc != 0) DK_DebugOutFmt("lock file %s: the entry of user %d failed with %d", {name, userId, rc});
    if (rc == 0) {
        slot.LockId = id;
        lockId = id;
        // The write lock and record locks the id had left behind are gone with its return: a
        // waiter for the write lock looks again.
        if (reuse) {
            DK_ForgetWriteLockHolder(handle, id);
            DK_ReleaseSignal(handle);
        }
    }
    return rc;
}

int32_t iDK_LockLeave(int32_t handle, uint16_t lockId)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    const uint16_t f = DK_LockFileNumber(handle);
    int32_t remaining = 0;
    const int32_t h = slot.LockFile > 0 ? slot.LockFile : 0;
    // Its write lock, if it holds it, goes with it.
    DK_ForgetWriteLockHolder(handle, lockId);
    const int32_t rc = WhileBusy(handle, [&] { return iLT_UserLeave(f, h, lockId, remaining, LockView(handle)); });
    slot.LockId = DK_NO_LOCK_ID;
    if (rc != 0) return rc;
    const std::string name = LockFileName(handle);
    if (INodeCache* cache = GetNodeCache()) cache->FileDetach(f, h, name.c_str(), 0, kLockFileCacheSize);
    if (remaining == 0) {
        DK_ForgetKeyGeneration(slot);
        iOS_FileClose(slot.LockFile);
        slot.LockFile = 0;
        // Fails while another process still has the file open: its table stays.
        uint16_t error = 0;
        iOS_FileOpen(name.c_str(), error, OS_DELETE);
    }
    return 0;
}

int32_t iDK_RecordLock(int32_t handle, uint16_t lockId, bool exclusive, IWaitingForLock* waiting,
                       const char* recordName)
{
    if (!DK_HandleOpen(handle)) return DKE_FileIoError;
    if (!HasLocking(handle)) return DKE_OpenedForWriteElsewhere;
    const uint16_t f = DK_LockFileNumber(handle);
    const int32_t rc = WaitFor(handle, waiting, false, lockId, [&](int32_t& holder) {
        return iLT_LockRecord(f, DK_Slot(handle).LockFile > 0 ? DK_Slot(handle).LockFile : 0, lockId, holder,
                              recordName, exclusive, LockView(handle));
    });
    if (waiting) waiting->SendWaitingDone();
    switch (rc) {
    case DKE_RecordLockedExclusively: return DKE_RecordLocked;
    case 0:
    case DKE_SharingConflict:
    case DKE_CacheFlushRepeat2: return rc;
    default: return DKE_FileIoError;
    }
}

int32_t iDK_RecordUnlock(int32_t handle, uint16_t lockId, const char* recordName)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return 0;
    const int32_t h = DK_Slot(handle).LockFile;
    return WhileBusy(handle, [&] { return iLT_UnlockRecord(DK_LockFileNumber(handle), h, lockId, recordName, LockView(handle)); });
}

int32_t iDK_RecordUnlockAll(int32_t handle, uint16_t lockId)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return 0;
    const int32_t h = DK_Slot(handle).LockFile;
    return WhileBusy(handle, [&] { return iLT_UnlockAll(DK_LockFileNumber(handle), h, lockId, LockView(handle)); });
}

int32_t iDK_DbTryLock(int32_t handle, uint16_t lockId, const char* areaName)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return 0;
    int32_t holder = 0;
    const int32_t rc = iLT_WriteLock(DK_LockFileNumber(handle), DK_Slot(handle).LockFile, lockId, holder, areaName, LockView(handle));
    if (rc == 0) DK_NoteWriteLockHolder(handle, lockId);
    return rc == DKE_WriteBlockedByRecordLock ? static_cast<int32_t>(DKE_RecordLocked) : rc;
}

int32_t iDK_DbLock(int32_t handle, uint16_t lockId, const char* areaName, IWaitingForLock* waiting)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return DKE_OpenedForWriteElsewhere;
    const uint16_t f = DK_LockFileNumber(handle);
    const int32_t rc = WaitFor(handle, waiting, true, lockId, [&](int32_t& holder) {
        return iLT_WriteLock(f, DK_Slot(handle).LockFile, lockId, holder, areaName, LockView(handle));
    });
    if (rc == DKE_WriteBlockedByRecordLock) return DKE_RecordLocked;
    if (rc != 0) return rc;
    DK_NoteWriteLockHolder(handle, lockId);
    // Key nodes other processes changed before they released their write lock; none when this
    // process was the last writer. Where asking the generation costs a read, the write gate's
    // entry (iDK_WriteGateEnter) and the database lock's first look (TStdDbData) tell it instead.
    INodeCache* cache = GetNodeCache();
    if (!cache) return DKE_CacheTooSmall;
    if (DK_KeyCacheCurrent(handle) || DK_KeyGenerationCosts(handle)) return 0;
    return DK_ReloadKeyNodes(handle);
}

int32_t iDK_DbUnlock(int32_t handle, uint16_t lockId)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return 0;
    const int32_t h = DK_Slot(handle).LockFile;
    // Inside this process's write the release is signalled once the gate opens, and the note
    // stays until then; else the note goes first: a waiter that still finds it asks the table
    // once the release wakes it.
    const bool inWrite = DK_WriteGateHeld(handle);
    if (!inWrite) DK_ForgetWriteLockHolder(handle, lockId);
    const int32_t rc = WhileBusy(handle, [&] { return iLT_WriteUnlock(DK_LockFileNumber(handle), h, lockId, LockView(handle)); });
    if (rc == 0 && inWrite)
        DK_ReleaseAtGateOpen(handle, lockId);
    else if (rc == 0)
        DK_ReleaseSignal(handle);
    return rc;
}

}  // namespace kw
