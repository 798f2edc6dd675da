// The write journal of a database: the file <base>3 beside its data file <base>0 and key file
// <base>1. While a process writes (from the moment it holds the key file's write gate
// exclusively until its change is on disk and announced) the journal keeps both files' lengths
// at the start and, before any byte below those lengths is overwritten or cut off, the bytes as
// they were. Outside a write it is empty. A process killed inside a write leaves it filled;
// whoever next holds the gate exclusively puts the old bytes back and cuts both files to their
// old lengths, which undoes the dead write as a whole: the files are again exactly what the last
// finished write left. Kernel-internal, on the kernel's one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// The journal's name: the base name with '3'.
constexpr char DK_JOURNAL_DIGIT = '3';

// Starts a write; the caller has just taken the gate exclusively. A journal a dead writer left
// is played back first (the key file's nodes in this process's cache are then reloaded). 0, or
// the system's error when the journal cannot be made or written: the write must not go ahead.
std::int32_t DK_JournalBegin(std::int32_t handle);
// Ends the write once its change is on disk and announced (the gate is still held): the journal
// is emptied. Nothing when no write is running.
void DK_JournalCommit(std::int32_t handle);
// Whether a write of this process is running on the handle (between begin and commit).
bool DK_JournalActive(std::int32_t handle);

// Before count bytes of the data file at offset are overwritten: keeps the part below the length
// at the start. False when they cannot be kept (the write must not go ahead). True at once while
// no write runs (an open of one writer without the gate, a rebuild's target).
bool DK_JournalKeepData(std::int32_t handle, std::int64_t offset, std::uint32_t count);
// Before ranges of the data file are overwritten whose bytes as the file holds them the caller
// read already (the data pages' write-out, DbDataPages.h): keeps the parts below the length at
// the start, all in one write. False when they cannot be kept.
struct TJournalImage {
    std::int64_t Offset;
    const std::uint8_t* Bytes;
    std::uint32_t Count;
};
bool DK_JournalKeepDataImages(std::int32_t handle, const TJournalImage* images, std::size_t count);
// Before the data file is cut to length: keeps what lies beyond it below the length at the start.
bool DK_JournalKeepDataTail(std::int32_t handle, std::int64_t length);
// Before a node of a key file is changed in the cache for the first time in this write: keeps the
// node as the file holds it. file is the node cache's file number (lock tables are not kept).
// False when the node cannot be kept.
bool DK_JournalKeepNode(std::uint16_t file, std::int32_t node);
// The same with the node's bytes as a hold read them from the file and before they change: no
// read of the key file. Only for a node read from the file (not one handed out new) that is not
// changed yet in this write; the cache then holds it as the file does.
bool DK_JournalKeepNodeBytes(std::uint16_t file, std::int32_t node, const std::uint8_t* bytes);

// Opens the handle's journal at the open of the database: created when the handle may write,
// else only an existing one is opened. 0, 4288 or the system's error (the handle stays usable:
// a write then fails to begin, a read finds no journal).
std::int32_t DK_JournalOpen(std::int32_t handle);
// Whether the journal holds a write that is not finished (a dead writer's when nobody holds the
// gate exclusively). One size query; false without a journal.
bool DK_JournalFilled(std::int32_t handle);
// Plays a journal back onto the files it was written for and empties it; restored tells whether
// it held a write. The caller holds the gate exclusively. 0, or 4320 when a file cannot be read,
// written, cut or synced (the journal then stays as it was, to be played back again).
std::int32_t DK_JournalPlayBack(std::int32_t journalFd, std::int32_t dataFd, std::int32_t keyFd, bool& restored);

// At close: a write still running is committed (the caller flushed), the journal closed and,
// when empty and nobody else has it open, deleted.
void DK_JournalClose(std::int32_t handle);
// For tests: forgets every journal's state (descriptors are closed).
void DK_JournalResetForTests();

}  // namespace kw
