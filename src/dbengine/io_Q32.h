// Record I/O between one table object and one open kernel handle: the keys of a record, reading
// a record into a table, inserting, rewriting and deleting a record with all its keys, and the
// lock key; and the registry of live objects behind IsValidObject. Lies below the database
// object: it reaches a table through the abstract table (TStdTB) and the table's database through
// its interface (IStdDB), and the kernel directly or through the kernel seam (StdDbKernel.h).
// Called by the database object (std_db*.cpp), which also brackets single writes with the
// temporary write lock (IO_RunRecordWrite, std_db.h), on the kernel's one thread; the registry
// may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "StdTbServices.h"
#include "kernel/DbKeyFile.h"

namespace kw {

// Codes of this layer besides the kernel's (TDKResultCode): 4609 unknown index character,
// 4613 record of another table, 4656 key removal failed and the removed keys were put back.

// Header version of the record headers this layer makes: always the 48-byte generation.
inline constexpr std::int32_t kIoRecordHeaderVersion = 4345;
// A lock key holds at most this many bytes.
inline constexpr std::size_t kIoLockKeyMax = 255;
// The index slots of one operation with key records of their own, without an allocation; every
// slot starts with the given length (-1: not wanted, 0: wanted) and a zeroed key record.
class TIoIndexSlots {
public:
    explicit TIoIndexSlots(std::int16_t initial = -1);
    TIoIndexSlots(const TIoIndexSlots&) = delete;
    TIoIndexSlots& operator=(const TIoIndexSlots&) = delete;

    t_paIndexes All() { return &slots_; }
    t_Index& operator[](char aIndex) { return slots_[static_cast<std::size_t>(aIndex - '1')]; }
    bool HasKey(char aIndex) { return (*this)[aIndex].iLength > 0; }
    // The key record of an index, and its key bytes.
    Dbt_Key& Entry(char aIndex) { return *(*this)[aIndex].pKey; }
    const DbTachKey& Key(char aIndex) { return Entry(aIndex).achKey; }

private:
    t_aIndexes slots_;
    Dbt_Key keys_[std::tuple_size_v<t_aIndexes>];
};

// The keys of every index of the table's current record into the slots: a slot whose iLength
// is below 0 on entry is not built (iLength 0 afterwards); otherwise iLength is the key's
// length (0: no key). Every slot's lRecPos is the record's position. Returns 0, or 4302 when
// a key text is longer than the database's key length - 2 (that key is built cut).
std::int32_t iIO_KeysBuild(TStdTB* aTable, t_paIndexes aIndexes);
// The key of index aIndex alone into aKey and its length into aLength, as iIO_KeysBuild builds
// that slot (the record's header stamped the same way); outside the database's indexes aKey
// stays as it is and aLength is 0. Returns 0, or 4302 as iIO_KeysBuild does.
std::int32_t iIO_IndexKeyBuild(TStdTB* aTable, char aIndex, Dbt_Key& aKey, std::int16_t& aLength);
// The key of one index as a search prefix (cut at its first empty field), with the record's
// position; 4609 for an index character outside the database's indexes (the record type byte
// is written all the same). A key text too long for the key is cut (a prefix still finds).
std::int32_t iIO_KeyOfIndex(TStdTB* aTable, char aTbTyp, char aIndex, Dbt_Key& aKey);
// A key of one index as the key file holds it: letter, index character, at most aMaxText bytes
// of the text, filler bytes behind them. Without text it is the pattern of the whole index.
void IO_IndexKey(DbTachKey& aKey, char aLetter, char aIndex, std::string_view aText = {},
                 std::size_t aMaxText = kDbKeyBytes - 2);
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
// receives the position. 0 or the code of the first failing step; 4302 (nothing written) when
// a key text does not fit the database's key length.
std::int32_t iIO_RecordInsert(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, Dbt_Key& aKey);
// Rewrites the record at aKey.lRecPos in place with aNewTable's record (aOldTable holds the
// stored one) and changes only the keys that differ. 0 or the code (4302, nothing written, for
// a key text too long); a concurrent change raises EDbKernelConcurrencyException.
std::int32_t iIO_RecordUpdate(std::int32_t nDbHandle, char aTbTyp, TStdTB* aOldTable, const Dbt_Key& aKey,
                              TStdTB* aNewTable);
// Removes every key of the table's current record at lRecPos; when one removal fails the keys
// removed before it are put back and the result is 4656 (or the failing put-back's code).
std::int32_t iIO_RecordKeysDelete(std::int32_t nDbHandle, TStdTB* aTable, std::int32_t lRecPos);
std::int32_t iIO_RecordKeysDelete(std::int32_t nDbHandle, IStdTB* aTable, std::int32_t lRecPos);
// Deletes the record whose image (TbRecLen bytes, first field = position) is aRecord, keys
// first. 0 or the code; when the record itself cannot be deleted (code or exception) its keys
// are put back.
std::int32_t iIO_RecordDelete(std::int32_t nDbHandle, TStdTB* aTable, const void* aRecord);
std::int32_t iIO_RecordDelete(std::int32_t nDbHandle, IStdTB* aTable, const void* aRecord);
// The current user's id as record headers carry it (every write stamps it): eight upper-case
// hexadecimal digits. The reference stays valid on the calling thread until the next call.
const std::string& IO_CurrentUserId();
// The folder with its delimiter and the file name of the table's database; "" without one.
std::string IO_DatabaseFile(TStdTB& table);

// The one kernel call of this unit that the shared state's seam (TStdDbKernel) does not carry:
// one attempt at the database write lock. Installs a replacement (tests) and returns the
// previous one; nullptr restores the kernel's own.
using TIoDbTryLock = std::int32_t (*)(std::int32_t nDbHandle, std::uint16_t uLockId, const char* areaName);
TIoDbTryLock SetIoDbTryLock(TIoDbTryLock aTryLock) noexcept;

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
