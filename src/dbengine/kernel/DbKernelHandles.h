// The kernel's database handles: creating, opening, flushing, closing and deleting a database
// (data file <base>0, key file <base>1) in the slot table, the setter of the kernel settings
// and the kernel's debug output. Called by the database object and the kind registration
// from the kernel's one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Format.h"

namespace kw {

// The settings the embedding program supplies before it opens or creates databases. The
// creation time for new files and the concurrency detection have operations of their own.
struct TDKKernelSettings {
    std::string LockingKinds;       // kind letters whose databases are shared with record locking
    int32_t KeyCacheSize = 0;       // nodes per key file, passed to the node cache on attach
    int32_t NewDbVersion = 0;       // database version written into new data files
    bool PendingLockTrace = false;  // debug line for every lock attempt that has to wait
};

// Replaces the four settings above (the locking kinds as a whole).
void DK_SetKernelSettings(const TDKKernelSettings& settings);
// The four settings as they stand (locking kinds in letter order), for a caller that puts
// them back later.
TDKKernelSettings DK_GetKernelSettings();
// Both return the previous value of the concurrency detection.
bool DK_DisableConcurrencyDetection();
bool DK_EnableConcurrencyDetection();

// Open modes of the kernel (OpSys mode words).
constexpr uint16_t DK_MODE_SHARED_WRITE = 0x42;  // locking kinds, to write
constexpr uint16_t DK_MODE_SHARED_READ = 0x40;   // locking kinds, to read
constexpr uint16_t DK_MODE_SINGLE_WRITER = 0x22; // kinds without locking, always

// How long an open waits while another process holds a file with a conflicting share mode.
constexpr uint32_t kDKOpenRetryLimitMs = 5000;
constexpr uint32_t kDKOpenRetrySleepMs = 10;
// iOS_FileOpen, tried again while another process holds the file with a conflicting share mode,
// at most waitMs by the platform clock: the handle, or -1 with the system error (32 when the
// time ran out).
int32_t DK_OpenWaitingForShare(const std::string& name, uint16_t mode, uint16_t& error,
                               uint32_t waitMs = kDKOpenRetryLimitMs);
// The kernel's code for a data file that cannot be opened, by the system error of the open:
// 4307 (2, 3), 4319 (32), 4318 (65), else 4320.
int32_t DK_DataFileOpenCode(uint16_t error);

// Creates <base>0 with a current header and <base>1 as an empty type-3 key file of keyLength
// bytes, and opens both into a new slot. handle is -1 until success. 4304 when <base>0 exists
// (or cannot be probed), 4305 without a free slot, 4320 on file errors, 4321 for a missing
// version setting (after the assertion) or a short header write, 4322 when the key file cannot
// be initialised, or the node cache's code. Every failure removes the files it made.
int32_t iDK_DbCreate(char kind, const char* base, uint8_t keyLength, uint8_t cacheFlag, int32_t& handle);
// iDK_DbOpenEx with locking = kind among the locking kinds.
int32_t iDK_DbOpen(char kind, const char* base, int32_t& handle, bool write);
// Opens both files into a new slot: 0; 4290 with the handle of the slot that holds the same
// base name; 4305; data file 4307 / 4319 / 4318 / 4320; key file 4308 / 4319 (still shared
// away after kDKOpenRetryLimitMs) / 4320; node cache codes; 4231 for a bad key file. A failure
// leaves no slot filled and no file open.
int32_t iDK_DbOpenEx(char kind, const char* base, int32_t& handle, bool locking, bool write);
// Closes the files and frees the slot; what was written reaches the disk first: 0, 4288, 4320 (data
// file; the slot stays, its data file opened again), 4316 (the database stays open, its files
// opened again; after a failed close of the lock file without a place in the lock table), or the
// node cache's detach code. A failed close whose files cannot be opened again closes the rest and
// frees the slot all the same: 4320, and a later close answers 4288.
int32_t iDK_DbClose(int32_t handle);
// Writes the data file's held changes and the key file's changed nodes out and syncs both files
// where they were written since their last sync (inside a write, its commit makes the change
// durable: DbWriteJournal.h): 0, 4288, the node cache's code or 4320.
int32_t iDK_DbFlush(int32_t handle);
// Writes the key file's changed nodes out, without waiting for the disk (iDK_DbFlush without the
// data file's sync): enough for every other process to read the change. 0, 4288, or the node
// cache's code.
int32_t iDK_DbWriteOut(int32_t handle);
// Deletes <base>0 and <base>1, ignoring failures. Always 0.
int32_t iDK_DbDelete(const char* base);
// Whether the key file holds whole nodes beyond the highest node its node 0 counts: left by a
// writer that died after its node cache had written new nodes but before node 0. A type-2 key
// file keeps no count (false). 0, 4288, or the node cache's code.
int32_t iDK_KeyFileHasStrayNodes(int32_t handle, bool& stray);
int32_t iDK_GetDbKind(int32_t handle, char& kind);
int32_t iDK_IsWritable(int32_t handle, bool& writable);
// After an append: ends the data file at its position, which must be its end (else the
// assertion "FixEndOfFile: Aktuelle position haette die End-Position sein sollen").
void DK_FixEndOfFile(int32_t handle);

// "DBKernel: " + text to the debugger output hook (default: stderr).
void DK_DebugOut(const std::string& text);
void DK_DebugOutFmt(std::string_view fmt, std::initializer_list<FormatArg> args);
// Replaces the debugger output; an empty function restores the default.
void DK_SetDebugOutHook(std::function<void(const std::string&)> hook);

// For tests: closes every open slot's files (without the node cache) and resets slots and
// settings to their values at load.
void DK_ResetKernelForTests();

}  // namespace kw
