// The kernel's process-wide state: the table of 40 database slots (the handle is the slot
// number) and the kernel's settings. Data only; the kernel fills and reads it from one
// thread, nothing here is guarded.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "kernel/DbLockTable.h"

namespace kw {

constexpr int32_t DK_MAX_HANDLES = 40;
// The lock file of database h is known to the node cache as file h + DK_MAX_HANDLES.
constexpr int32_t DK_LOCKFILE_OFFSET = DK_MAX_HANDLES;
constexpr int32_t DK_MAX_NAME = 255;
constexpr uint16_t DK_NO_LOCK_ID = 0xFFFF;

// One open database. A slot is free while Name is empty; at load every number is 0.
struct TDbSlot {
    char Name[DK_MAX_NAME + 1];  // base name, NUL-ended CP1252 bytes
    double CreationDate;         // cached creation time of the data file; 0 = not read yet
    double OpenTime;             // local date-time of the open (concurrency detection)
    char Kind;                   // database kind letter
    int32_t Version;             // cached database version; <= 0 = not read yet
    uint8_t KeyFileType;         // 2 or 3: type byte of node 0 of the key file
    int32_t DataFile;            // OpSys handle of <base>0
    int32_t KeyFile;             // OpSys handle of <base>1
    int32_t LockFile;            // OpSys handle of <base>2; 0 not open, -1 kind without locking
    uint16_t LockId;             // this process's id in the lock table; DK_NO_LOCK_ID = none
    uint16_t OpenMode;           // OpSys mode word both files were opened with
    int32_t IdentCode;           // identification of the data file (4344 current, below: older)
    uint8_t KeyGate;             // what this process holds of the key file's write gate (DbKernelGate.h)
    int32_t KeyGateReads;        // reads running inside the gate (nested)
    uint64_t* KeyGeneration;     // the files' change generation, mapped from the lock file; nullptr: none
    bool KeyGenerationTried;     // the mapping was tried (it is not tried again while the lock file stays)
    bool KeyCacheCurrent;        // KeyCacheGeneration holds the generation this process left the gate with
    uint64_t KeyCacheGeneration; // (the node cache held what the key file holds then; DK_KeyCacheCurrent)
    // Every key node in the node cache held what the key file holds at generation NodesValidAt
    // (even) or was read later (DK_ReloadKeyNodes); false: not known.
    bool NodesValid;
    uint64_t NodesValidAt;
    // The generation before this process's running write entered the gate, and whether the node
    // stamps were whole then and its begin played nothing back (DK_NODES_STAMPED_AT).
    uint64_t GenerationAtEntry;
    bool NodeStampsWhole;
    // Without the mapped page, the journal's generation as read under the shared hold of the gate
    // held now (no writer can move it while the hold lasts); forgotten when the hold goes.
    bool HoldGenerationKnown;
    uint64_t HoldGeneration;
    // The write lock of this id was given up while this process's write still held the gate: its
    // waiters are woken once the gate opens (DK_ReleaseAtGateOpen); 0 = none.
    uint16_t ReleaseAtGateOpen;
    bool BulkWrites;             // this process holds the database's write lock across writes (DK_SetBulkWrites)
    bool DataEndKnown;           // DataEnd holds the data file's length (only while BulkWrites)
    int64_t DataEnd;
    bool CutPending;             // under BulkWrites: the data file goes on beyond DataEnd, to be cut (DK_CutDataTail)
    // Under BulkWrites while DataEndKnown holds: no free block of the data file is longer than
    // FreeBound (an append of a longer record needs no look-up of the free-space keys). A period
    // with the end not known forgets it; only a look-up of the longest free block learns it.
    bool FreeBoundKnown;
    int32_t FreeBound;
    bool Unshared;               // no other process opens the files while this one has them open (DK_SetUnshared)
    bool DataUnsynced;           // the data file was written since its last sync (DK_SyncWrittenFiles)
    bool KeyUnsynced;            // the key file was written since its last sync
    TLockTableView LockTableView; // what this process knows of the lock table between its operations

    bool IsFree() const { return Name[0] == '\0'; }
    // Opened to write: the read-write bit of the OpSys mode word.
    bool IsWritable() const { return (OpenMode & 0x2) != 0; }
};

// Index 0 is never used; handles are 1..DK_MAX_HANDLES.
extern std::array<TDbSlot, DK_MAX_HANDLES + 1> DK_Slots;

// True for a handle in 1..40 (the slot may still be free).
inline bool DK_HandleInRange(int32_t h) { return h >= 1 && h <= DK_MAX_HANDLES; }
// True for a handle in 1..40 whose slot is open.
inline bool DK_HandleOpen(int32_t h) { return DK_HandleInRange(h) && !DK_Slots[h].IsFree(); }
// Slot of a handle in 1..40; the caller checks the range first.
inline TDbSlot& DK_Slot(int32_t h) { return DK_Slots[static_cast<size_t>(h)]; }
// The node cache's number of the lock file of handle h.
inline uint16_t DK_LockFileNumber(int32_t h) { return static_cast<uint16_t>(h + DK_LOCKFILE_OFFSET); }
// The node cache's number of a lock file read before its database is opened, beyond every
// handle's key and lock file.
constexpr uint16_t DK_LOCK_PROBE_FILE = static_cast<uint16_t>(DK_MAX_HANDLES + DK_LOCKFILE_OFFSET + 1);

// Failed calls of the file layer on the data and key files of handle h since they were opened
// (FileFailures, Files.h); 0 for a handle that is not open. A run of work compares it before and
// after to learn whether any call of it failed, whoever made the call.
uint32_t DK_FilesFailures(int32_t h);

// Frees all 40 slots and zeroes every number (the kernel's start-up and test resets).
void DK_ResetSlots();

// Process-wide settings of the kernel. The embedding program sets them before it opens or
// creates databases; the values below are those at load.
struct TDKSettings {
    std::array<bool, 256> LockingKinds{};  // indexed by the kind letter's byte
    int32_t KeyCacheSize = 0;              // nodes, passed to the node cache on attach
    int32_t NewDbVersion = 0;              // database version written into new data files
    double NewCreationDate = 0;            // creation time of new files; 0 = now
    bool ConcurrencyDetection = true;
    bool PendingLockTrace = false;
};

extern TDKSettings DK_Settings;

}  // namespace kw
