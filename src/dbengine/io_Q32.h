// Record I/O between one table object and one open kernel handle: the keys of a record, reading
// a record into a table, inserting, rewriting and deleting a record with all its keys, the batch
// delete and the lock key; and the registry of live objects behind IsValidObject. Called by the
// database object on the kernel's one thread; the registry may be used from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "StdTbServices.h"
#include "kernel/DbKeyFile.h"

namespace kw {

// Codes of this layer besides the kernel's (TDKResultCode): 4609 unknown index character,
// 4611 handle not writable, 4613 record of another table, 4625 record locked by another
// user, 4656 key removal failed and the removed keys were put back.

// The keys of every index of the table's current record into the slots: a slot whose iLength
// is below 0 on entry is not built (iLength 0 afterwards); otherwise iLength is the key's
// length (0: no key). Every slot's lRecPos is the record's position. Returns 0.
std::int32_t iIO_KeysBuild(TStdTB* aTable, t_paIndexes aIndexes);
// The key of one index as a search prefix (cut at its first empty field), with the record's
// position; 4609 for an index character outside the database's indexes (the record type byte
// is written all the same).
std::int32_t iIO_KeyOfIndex(TStdTB* aTable, char aTbTyp, char aIndex, Dbt_Key& aKey);
// The lock key of the table's current record: the letter and the key text of index '1', at
// most 255 bytes (CP1252). Returns 0.
std::int32_t iIO_LockKey(char aTbTyp, TStdTB* aTable, std::string& aKey);
// Reads the record at lRecPos into the table (lengths, position and first field set); raises
// EDbKernelException on failure (4613: the record belongs to another table).
void IO_RecordRead(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::int32_t lRecPos);
// IO_RecordRead as a code: 0 or the exception's code (shown, except for 4354 while another
// process writes).
std::int32_t iIO_RecordReadNew(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::int32_t lRecPos);
std::int32_t iIO_RecordRead(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::int32_t lRecPos);
// Appends the table's current record (or reuses free space) and inserts its keys; aKey.lRecPos
// receives the position. 0 or the code of the first failing step.
std::int32_t iIO_RecordInsert(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, Dbt_Key& aKey);
// Rewrites the record at aKey.lRecPos in place with aNewTable's record (aOldTable holds the
// stored one) and changes only the keys that differ. 0 or the code; a concurrent change
// raises EDbKernelConcurrencyException.
std::int32_t iIO_RecordUpdate(std::int32_t nDbHandle, char aTbTyp, TStdTB* aOldTable, const Dbt_Key& aKey,
                              TStdTB* aNewTable);
// Removes every key of the table's current record at lRecPos; when one removal fails the keys
// removed before it are put back and the result is 4656 (or the failing put-back's code).
std::int32_t iIO_RecordKeysDelete(std::int32_t nDbHandle, TStdTB* aTable, std::int32_t lRecPos);
std::int32_t iIO_RecordKeysDelete(std::int32_t nDbHandle, IStdTB* aTable, std::int32_t lRecPos);
// Deletes the record whose image (TbRecLen bytes, first field = position) is aRecord, keys
// first. 0 or the code.
std::int32_t iIO_RecordDelete(std::int32_t nDbHandle, TStdTB* aTable, const void* aRecord);
std::int32_t iIO_RecordDelete(std::int32_t nDbHandle, IStdTB* aTable, const void* aRecord);
// Deletes the BatchBufferCount images of the table's BatchBuffer under a temporary write lock
// (unless the database or table is locked), with undo items while undo is active. 0 or the
// code of the first failing record.
std::int32_t iIO_BatchDelete(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::uint16_t uLockId);

// --- live objects ------------------------------------------------------------------------

// What kind of object a registered address is. Each object registers the address of its own
// class (a table its TStdTB*, a database its TStdDb*, a shared state its TStdDbData*) from its
// constructor and unregisters it from its destructor; callers test that same address.
enum class TValidObjectKind : std::uint8_t { Table, Database, DatabaseData };

void RegisterValidObject(const void* p, TValidObjectKind Kind);
void UnregisterValidObject(const void* p) noexcept;
// True only for a registered (live) object; false for nullptr, freed objects and other memory.
bool IsValidObject(const void* p) noexcept;
// IsValidObject, and the object is of that kind.
bool IsValidObjectOf(const void* p, TValidObjectKind Kind) noexcept;

}  // namespace kw
