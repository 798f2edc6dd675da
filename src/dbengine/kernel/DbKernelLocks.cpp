#include "kernel/DbKernelLocks.h"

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

// A leaving process may delete a lock file between our create and our open; start over a few times.
constexpr int kLockFileOpenAttempts = 8;

std::string LockFileName(int32_t handle)
{
    return std::string(DK_Slot(handle).Name) + '2';
}

bool HasLocking(int32_t handle)
{
    return DK_Slot(handle).LockFile != -1;
}

// The lock file opened for all, or a kernel code.
int32_t OpenLockFile(const std::string& name, int32_t& fd)
{
    for (int attempt = 0; attempt < kLockFileOpenAttempts; ++attempt) {
        // Create-new never replaces: a table another process just initialised stays.
        int32_t created = -1;
        const uint32_t err = FileOpen(AnsiString(name), FileAccess::ReadWrite, FileShare::ReadWrite,
                                      FileDisposition::CreateNew, created, kFileRandomAccess);
        if (err == ERROR_SUCCESS) {
            FileClose(created);
            TestPoint("LockFileCreated");
        } else if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            return err == ERROR_NETWORK_ACCESS_DENIED ? DKE_WriteProtectedMedium : DKE_FileIoError;
        }
        uint16_t error = 0;
        fd = DK_OpenWaitingForShare(name, OS_DENYNONE | OS_READWRITE, error);
        if (fd > 0) return 0;
        if (error == ERROR_SHARING_VIOLATION) return DKE_SharingConflict;
        if (error == ERROR_FILE_NOT_FOUND) continue;
        return error == ERROR_NETWORK_ACCESS_DENIED ? DKE_WriteProtectedMedium : DKE_FileIoError;
    }
    return DKE_FileIoError;
}

// The waiting loop of record and write locks: repeats while the attempt gives 4103 (a write
// is running) or 4105 (the table is busy).
template <class Attempt>
int32_t WaitFor(int32_t handle, IWaitingForLock* waiting, Attempt attempt)
{
    uint32_t t0 = GetTickCount();
    for (;;) {
        int32_t holder = 0;
        const int32_t rc = attempt(holder);
        if (rc != DKE_WriteInProgress && rc != DKE_LockFileLocked) return rc;
        if (!waiting) {
            if (rc == DKE_WriteInProgress) return DKE_SharingConflict;
            continue;
        }
        waiting->SendBusy();
        if (DK_Settings.PendingLockTrace) {
            DK_DebugOutFmt(rc == DKE_LockFileLocked ? "Pending LockSet. DB \"%s\" has exclusive lock"
                                                    : "Pending LockSet. DB \"%s\" has write lock",
                           {Cp1252ToUtf8(DK_Slot(handle).Name)});
        }
        if (GetTickCount() - t0 >= static_cast<uint32_t>(waiting->GetTimeout())) {
            waiting->SendWaitingForDb(handle, holder);
            if (waiting->GetWaitingCanceled()) return DKE_SharingConflict;
            t0 = GetTickCount();
        }
    }
}

// Repeats a table operation while the table is busy.
template <class Op>
int32_t WhileBusy(Op op)
{
    int32_t rc;
    do {
        rc = op();
    } while (rc == DKE_LockFileLocked);
    return rc;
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
        if (WhileBusy([&] { return iLT_Init(f, fd, name.c_str()); }) != 0) {
            cache->FileDetach(f, fd, name.c_str(), 0, kLockFileCacheSize);
            iOS_FileClose(fd);
            return DKE_LockFileInitFailed;
        }
        slot.LockFile = fd;
    } else {
        // Left open, detached, by an earlier leave while other ids were in use.
        cache->FileAttach(f, slot.LockFile, name.c_str(), 0, kLockFileCacheSize);
    }
    uint16_t id = 0;
    const int32_t rc = WhileBusy([&] { return iLT_UserEnter(f, slot.LockFile, userId, id, reuse); });
    if (rc == 0) {
        slot.LockId = id;
        lockId = id;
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
    const int32_t rc = WhileBusy([&] { return iLT_UserLeave(f, h, lockId, remaining); });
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
    const int32_t rc = WaitFor(handle, waiting, [&](int32_t& holder) {
        return iLT_LockRecord(f, DK_Slot(handle).LockFile > 0 ? DK_Slot(handle).LockFile : 0, lockId, holder,
                              recordName, exclusive);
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
    return WhileBusy([&] { return iLT_UnlockRecord(DK_LockFileNumber(handle), h, lockId, recordName); });
}

int32_t iDK_RecordUnlockAll(int32_t handle, uint16_t lockId)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return 0;
    const int32_t h = DK_Slot(handle).LockFile;
    return WhileBusy([&] { return iLT_UnlockAll(DK_LockFileNumber(handle), h, lockId); });
}

int32_t iDK_DbTryLock(int32_t handle, uint16_t lockId, const char* areaName)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return 0;
    int32_t holder = 0;
    const int32_t rc = iLT_WriteLock(DK_LockFileNumber(handle), DK_Slot(handle).LockFile, lockId, holder, areaName);
    return rc == DKE_WriteBlockedByRecordLock ? static_cast<int32_t>(DKE_RecordLocked) : rc;
}

int32_t iDK_DbLock(int32_t handle, uint16_t lockId, const char* areaName, IWaitingForLock* waiting)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return DKE_OpenedForWriteElsewhere;
    const uint16_t f = DK_LockFileNumber(handle);
    const int32_t rc = WaitFor(handle, waiting, [&](int32_t& holder) {
        return iLT_WriteLock(f, DK_Slot(handle).LockFile, lockId, holder, areaName);
    });
    if (rc == DKE_WriteBlockedByRecordLock) return DKE_RecordLocked;
    if (rc != 0) return rc;
    // Key nodes other processes changed before they released their write lock.
    INodeCache* cache = GetNodeCache();
    return cache ? cache->FileReload(static_cast<uint16_t>(handle), 0) : static_cast<int32_t>(DKE_CacheTooSmall);
}

int32_t iDK_DbUnlock(int32_t handle, uint16_t lockId)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!HasLocking(handle)) return 0;
    const int32_t h = DK_Slot(handle).LockFile;
    return WhileBusy([&] { return iLT_WriteUnlock(DK_LockFileNumber(handle), h, lockId); });
}

}  // namespace kw
