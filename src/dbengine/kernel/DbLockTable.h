// The lock and user table of a shared database: a type-2 key file <base>2 (key length 35, node
// cache file number handle + 40) with one 'L' entry (ids in use), a 'U' entry per lock id (its
// user), record locks stored twice ('D' by id, 'I' by name) and at most one write lock 'W'.
// Every operation runs under a byte-range lock on the file's first 2048 bytes, taken without
// waiting. Called by the kernel's lock operations from the kernel's one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kernel/DbKeyFile.h"

namespace kw {

constexpr int kLockKeyLength = 35;
constexpr int32_t kLockFileCacheSize = 7;
constexpr uint32_t kLockHeadBytes = 2048;
constexpr uint16_t kMaxLockId = 247;
// Record and area names are cut to this many CP1252 bytes (with their NUL they fill the keys).
constexpr size_t kLockNameMax = 30;
// A process holds a shared lock on byte kLockIdByteBase + id of the lock file from entering the
// table until it leaves it or closes the file, so that others can tell a live id from the id of
// a process that ended without leaving. Far beyond any node, apart from the share markers.
constexpr int64_t kLockIdByteBase = INT64_C(0x2000000000000000);

// The 'L' entry: how many ids are in use and which.
struct TLockIds {
    uint16_t Count = 0;
    std::array<uint8_t, 31> Bits{};
    bool Has(uint16_t id) const { return id <= kMaxLockId && (Bits[id / 8] >> (id % 8) & 1) != 0; }
    void Set(uint16_t id, bool on);
};

// One decoded entry of any kind.
struct TLockEntry {
    char Kind = 0;          // 'L', 'U', 'D', 'I', 'W'
    uint16_t Id = 0;        // 'U', 'D', 'I', 'W'
    std::string Name;       // 'D', 'I' record name, 'W' area (CP1252, without NUL)
    char Flag = 0;          // 'D', 'I': 'X' exclusive, 'Y' shared
    int32_t Value = 0;      // lRecPos: user id ('U'), lock count ('D', 'I')
    TLockIds Ids;           // 'L'
};

// What a process knows of a lock table between its operations: the table's change count, shared
// by the processes that use it (a word of the lock file's shared page, DbKernelGate.h), and the
// count this process found when its last operation ended. While the two agree nobody changed the
// table since, and the nodes this process's cache holds of it are still the file's: an operation
// then reads nothing again. An operation that changes the table makes the count odd before its
// first change can reach the file and even again, one higher, once all of it did; one that stops
// in between (its process killed, a write of the file failed) leaves it odd, which is never
// noted, so everyone reads the table again until the next change ends.
struct TLockTableView {
    std::uint64_t* Changes = nullptr;  // nullptr: no shared count; every operation reads the table again
    std::uint64_t Noted = 0;
    bool Known = false;  // Noted holds a count this process found
};

// The name as the table keeps it: at most kLockNameMax bytes, up to its first NUL.
std::string LT_LockName(const char* name);

Dbt_Key LT_KeyL(const TLockIds& ids);
Dbt_Key LT_KeyU(uint16_t id, int32_t userId);
Dbt_Key LT_KeyD(uint16_t id, const std::string& name, char flag, int32_t count);
Dbt_Key LT_KeyI(uint16_t id, const std::string& name, char flag, int32_t count);
Dbt_Key LT_KeyW(uint16_t id, const std::string& area);
// Decodes an entry; Kind 0 for an unknown first byte.
TLockEntry LT_Decode(const Dbt_Key& key);

// Table operations. f = handle + 40, h = the lock file's OpSys handle, view what the process
// knows of the table (TLockTableView; nullptr: nothing, the table is read again). Codes: 0; 4097 h is 0;
// 4105 the head bytes are locked by another process (repeat at once); 4096 the 'L' entry or a
// twin entry is missing; 4102 the id is not in use; node cache and key engine codes.

// Writes a fresh table ('L' with no id) unless node 0 already is a type-2 node: two processes
// that both created the file initialise it once.
int32_t iLT_Init(uint16_t f, int32_t h, const char* name);
// A lock id for the user: with reuse the user's recorded id whose owner is gone, taken over
// without any lock that owner left (its write lock and record locks are removed; a table code
// when they cannot be, and the id is not taken), else the lowest free id (4101 when none is
// left). The process holds the id's byte at kLockIdByteBase while it has the id; 4320 when it
// cannot.
int32_t iLT_UserEnter(uint16_t f, int32_t h, int32_t userId, uint16_t& lockId, bool reuse, TLockTableView* view = nullptr);
// Gives the id back with all its record locks; count := ids still in use. The 'U' entry stays.
int32_t iLT_UserLeave(uint16_t f, int32_t h, uint16_t lockId, int32_t& count, TLockTableView* view = nullptr);
// 4103 (another id's write lock covers the name) or 4099 (another id holds it exclusively),
// with the holder's user id; a repeated lock raises the count and may change the flag.
int32_t iLT_LockRecord(uint16_t f, int32_t h, uint16_t lockId, int32_t& holderUserId, const char* name,
                       bool exclusive, TLockTableView* view = nullptr);
// Lowers the id's count on the record by one; 4100 when the id holds no lock on it.
int32_t iLT_UnlockRecord(uint16_t f, int32_t h, uint16_t lockId, const char* name, TLockTableView* view = nullptr);
int32_t iLT_UnlockAll(uint16_t f, int32_t h, uint16_t lockId, TLockTableView* view = nullptr);
// 4103 a write lock exists; 4098 another id holds a record inside the area. With fewer than
// two ids in use no check is made.
int32_t iLT_WriteLock(uint16_t f, int32_t h, uint16_t lockId, int32_t& holderUserId, const char* area, TLockTableView* view = nullptr);
// Removes the write lock, whoever holds it; 4104 when there is none.
int32_t iLT_WriteUnlock(uint16_t f, int32_t h, uint16_t lockId, TLockTableView* view = nullptr);
// Whether the process that had id has ended without leaving the table (no open holds the id's
// byte any more); a table whose entries still name it holds locks nobody owns.
bool iLT_IdOwnerGone(int32_t h, uint16_t id);
// Reads the write lock without changing the table: 0 with found (and the entry when found), or
// a table code.
int32_t iLT_FindWriteLock(uint16_t f, int32_t h, bool& found, TLockEntry& entry, TLockTableView* view = nullptr);

}  // namespace kw
