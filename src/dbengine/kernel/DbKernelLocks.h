// The kernel's lock operations over a database handle: entering and leaving the lock and user
// table of <base>2, record locks and the database write lock, retried while the table is busy
// or a write is running, with feedback to the caller's IWaitingForLock. Called by the database
// layer from the kernel's one thread.
#pragma once

#include <cstdint>

#include "IWaitingForLock.h"

namespace kw {

// What the lock file of a database that is about to be opened tells of its last users. A process
// that leaves last deletes the file, so a file nobody holds open is left by processes that
// ended without leaving; one of them died inside a write when its write lock is still there.
struct TDKLockFileState {
    bool Exists = false;
    bool InUse = false;       // another descriptor holds it: the database has live users
    bool WriterDied = false;  // nobody holds it, and it keeps a write lock or cannot be read
};
// Opens the lock file <name> for this process alone, reads the table's write lock through the
// node cache (file number DK_LOCK_PROBE_FILE) and closes it again; nothing is changed. A fatal
// stop of the key engine on a damaged table passes through the process-exit hook with file and
// cache number released.
TDKLockFileState DK_InspectLockFile(const char* name);

// Opens (creating and initialising when needed) the lock file and takes a lock id for the user:
// 0, 4288, 4292 (kind without locking), 4318 / 4320 (lock file cannot be made or opened), 4319
// (another open holds it alone beyond kDKOpenRetryLimitMs; a short hold, such as a newcomer's
// look at the table, is waited out), 4323 (cannot be initialised), 4101, or a table code.
// Returns the slot's id when it has one.
int32_t iDK_LockEnter(int32_t handle, int32_t userId, uint16_t& lockId, bool reuse);
// Gives the id back; the last id out closes and deletes the lock file. 0, 4288 or a table code.
int32_t iDK_LockLeave(int32_t handle, uint16_t lockId);
// A record lock, waiting while a write lock covers the record or the table is busy: 0, 4317
// (held exclusively by another id, at once), 4319 (the wait was cancelled), 4165, else 4320
// (4320 also for a bad handle), 4332 (kind without locking). Without a handler a running write
// ends the wait at once with 4319.
int32_t iDK_RecordLock(int32_t handle, uint16_t lockId, bool exclusive, IWaitingForLock* waiting,
                       const char* recordName);
// 0 at once for a kind without locking; else the table's code after busy retries.
int32_t iDK_RecordUnlock(int32_t handle, uint16_t lockId, const char* recordName);
int32_t iDK_RecordUnlockAll(int32_t handle, uint16_t lockId);
// One attempt at the write lock: 0, 4288, 4317 (a record of another id in the area), other
// table codes; 0 at once for a kind without locking.
int32_t iDK_DbTryLock(int32_t handle, uint16_t lockId, const char* areaName);
// The write lock, waiting like iDK_RecordLock; on success the key file's cache is reloaded and
// that result returned. 4288, 4332, 4317, 4319, table codes.
int32_t iDK_DbLock(int32_t handle, uint16_t lockId, const char* areaName, IWaitingForLock* waiting);
// Releases the write lock: 0 at once for a kind without locking, 4288, 4104, table codes.
int32_t iDK_DbUnlock(int32_t handle, uint16_t lockId);

}  // namespace kw
