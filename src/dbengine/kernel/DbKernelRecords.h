// Records and free space of a data file: after the 80-byte header a chain of blocks, each
// starting with a signed 32-bit length (> 0 a record, < 0 a free block). Free blocks are
// indexed in the database's key file under '~' keys so that inserts reuse the largest one.
// Called by the record I/O of tables from the kernel's one thread; the caller holds the right
// to write (single-writer open or the database's write lock).
#pragma once

#include <cstdint>

#include "kernel/DbKeyFile.h"

namespace kw {

// Offsets of the record header fields the kernel reads or writes itself.
constexpr int32_t DK_REC_LENGTH = 0;
constexpr int32_t DK_REC_TYPE = 4;
constexpr int32_t DK_REC_LAST_CHANGE = 9;
constexpr int32_t DK_REC_CREATION = 17;
constexpr int32_t DK_REC_USER_ID = 25;
constexpr int32_t DK_REC_USER_ID_BYTES = 23;
constexpr int32_t DK_REC_HEADER_SIZE = 48;
constexpr int32_t DK_FIRST_RECORD = 80;
// Record positions are 32-bit: the data file never reaches this size.
constexpr int64_t DK_MAX_DATA_FILE = INT64_C(0x7FFFFFFF);

// Reads the record at position into buffer. readData false: only length := the stored length.
// Otherwise length is the buffer's size on entry and the bytes read on return (the stored
// length when the buffer holds it, else the buffer's size: a block's up to 3 spare bytes).
// Raises EDbKernelException (operation doRead) with 4288, 4352 (position), 4353 (fewer than 48
// header bytes), 4354 (a free block), 4355 (stored length above length + 4), 4356 (short read).
void DK_RecordRead(int32_t handle, void* buffer, int32_t position, bool readData, int32_t& length);

// Writes a new record: without reuse at key.lRecPos (the caller's end of the file), with reuse
// into the largest free block when it is big enough, else at the end; key.lRecPos receives the
// position. The record's creation and change times become now (files of the current
// generation). 0, 4288, 4320, 4325, or a code of the free-space search. Raises
// EDbKernelException 4357 (doInsert) when an append would take the file to 2^31 - 1 bytes.
int32_t iDK_RecordInsert(int32_t handle, void* record, int32_t recordLength, int32_t writeCount, bool reuse,
                         Dbt_Key& key);
// Rewrites the record at position in place; the new length must lie in stored - 3 .. stored
// (else 4313: the caller deletes and inserts). The record's change time becomes now.
// 0, 4288, 4320, 4325; raises EDbKernelConcurrencyException (doUpdate) when another user
// changed the stored record since the caller read it (concurrency detection on).
int32_t iDK_RecordUpdate(int32_t handle, void* record, int32_t recordLength, int32_t writeCount,
                         int32_t position);
// Marks the record at position free (stamping the deletion time), copies the stored header
// into record and merges the block with free blocks behind it. Codes and exception as update.
int32_t iDK_RecordDelete(int32_t handle, void* record, int32_t position);
// Records of the type ('A'..'Z'; 0 = all): -1 handle outside 1..40, -2 free slot, -3 a record
// of another type met while counting all. A block length of 0 ends the walk.
int32_t iDK_RecordCount(int32_t handle, char recordType);

// encode: key := '~', the length in 11 right-aligned characters, filler bytes; 0.
// decode: length := the number of the key's 11 characters; 4231 when they are not one.
int32_t iDK_FreeSpaceKey(Dbt_Key& key, int32_t& length, bool encode);
// The largest free block when it holds length bytes: 0, length := its size, key := its key and
// position. 4288 bad handle, 4314 none big enough, 4315 cache, 4320 I/O, 4325 key and block
// disagree.
int32_t iDK_FindFreeSpace(int32_t handle, uint8_t keyFileType, int32_t dataFile, Dbt_Key& key,
                          int32_t& length);
// Merges the free block at position with the free blocks behind it (one block, one key), or
// cuts the file there when the run reaches its end. 0, 4288, 4320, 4325.
int32_t iDK_FreeSpaceRelease(int32_t handle, int32_t dataFile, int32_t position);

// Bulk writes: on while this process holds the database's write lock across many writes (from
// the lock's grant until the flush before its release), so that nobody else changes the data
// file meanwhile. The kernel then keeps the file's length in memory instead of asking the system
// for it on every append; switching on or off forgets it. Nothing for a handle that is not open.
void DK_SetBulkWrites(int32_t handle, bool on);
// Marks a database that no other process opens while this one has it open (a new database
// filled under a temporary name and renamed only once it is complete and on disk). Under bulk
// writes its data file then goes through the data pages (DbDataPages.h) without the write
// journal: nobody can see a half change, and one the process does not finish is thrown away with
// the files. The mark lasts until the handle is closed or it is taken off; taking it off writes
// the pages out first. 0, 4288 for a handle that is not open, 4320 when the pages cannot be
// written out.
int32_t DK_SetUnshared(int32_t handle, bool on);
// Cuts the data file to the end kept in memory when deletes under bulk writes freed its tail (the
// cut is deferred to here: one cut instead of one per delete). The flushes, an append and the
// switch-off of bulk writes call it, so the tail is gone before the write gate opens and before a
// record lands in it. 0, 4288, or 4320 when the
// tail cannot be kept in the journal or cut.
int32_t DK_CutDataTail(int32_t handle);

}  // namespace kw
