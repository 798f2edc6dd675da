// The write journal's bytes (<base>3, DbWriteJournal.h): how a header and an entry are laid out
// and checked, and the reading of a journal found on disk, whose bytes are untrusted (a power cut
// may have left any part of what was written last unwritten, and nothing stops a stray program
// from writing the file). Pure functions on bytes; any thread.
//
// Layout, little-endian. The header (32 bytes): "KWJ2", the checksum of its bytes 8-31, the data
// file's length and the key file's length at the start of the write, and the write's nonce, a
// number no other write of the file shares. Then one entry per kept range: its head (24 bytes:
// file 0 data / 1 key, byte count, offset, checksum, the entry's number counted from 0) and the
// bytes as the file held them. An entry's checksum covers the nonce, its head and its bytes, so
// an entry of an earlier write (left behind a shorter later one) or one torn by a power cut never
// passes. Journals of the first layout ("KWJ1": a 32-byte header with both lengths at 8 and 16,
// 16-byte entry heads, no checksums), which a process of an older build can leave, are read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kw {

constexpr std::size_t DK_JOURNAL_HEADER_BYTES = 32;
constexpr std::size_t DK_JOURNAL_ENTRY_BYTES = 24;
constexpr std::uint32_t DK_JOURNAL_DATA_FILE = 0;
constexpr std::uint32_t DK_JOURNAL_KEY_FILE = 1;
// The most bytes one entry keeps (a longer range is kept in several): a journal is read in
// pieces no longer than this, and an entry that claims more was written by no writer.
constexpr std::uint32_t DK_JOURNAL_LARGEST_ENTRY = 1u << 20;

// Whether a journal's first bytes (size of them, at most DK_JOURNAL_MARK_BYTES needed) begin a
// header of either layout: a journal that holds a write, whole or torn. An emptied journal (its
// header wiped, or the file cut to nothing) holds none.
constexpr std::size_t DK_JOURNAL_MARK_BYTES = 3;
bool DK_JournalMarked(const std::uint8_t* bytes, std::size_t size);

// CRC-32C (Castagnoli) of count bytes, continuing from crc (0 to start).
std::uint32_t DK_Crc32c(std::uint32_t crc, const void* bytes, std::size_t count);

// An emptied journal's header: no mark, and at bytes 8-15 the change generation of the files, a
// number the last write to finish (or be undone) chose anew and that never comes back (0 in a
// header an older build wiped: none). Processes on machines that share the folder compare it to
// learn, with one read, that nobody changed the files since they last looked (DbKernelGate.h).
void DK_JournalStoreEmptied(std::uint8_t* at, std::uint64_t generation);
// The generation of an emptied header (size bytes of it, fewer when the file is shorter); 0 for
// none. Only for bytes that are not marked (DK_JournalMarked).
std::uint64_t DK_JournalEmptiedGeneration(const std::uint8_t* bytes, std::size_t size);

// Writes a header of the current layout.
void DK_JournalStoreHeader(std::uint8_t* at, std::int64_t dataLength, std::int64_t keyLength, std::uint64_t nonce);
// Writes an entry's head for the count bytes that follow it (already in place or not: only
// their checksum is needed).
void DK_JournalStoreEntryHead(std::uint8_t* at, std::uint64_t nonce, std::uint32_t number, std::uint32_t file,
                              std::int64_t offset, const std::uint8_t* bytes, std::uint32_t count);

// What a journal's bytes hold.
struct TJournalEntry {
    std::uint32_t File;
    std::uint32_t Count;
    std::int64_t Offset;
    std::int64_t At;  // where its bytes begin in the journal
};
enum class TJournalFound : std::uint8_t {
    Nothing,     // empty, or a header cut short or torn: the write changed nothing yet
    Write,       // a write's header and the entries that are whole (Entries), maybe a torn end
    Unreadable,  // a whole header or entry that does not fit the files it was written for
};
struct TJournalContents {
    TJournalFound Found = TJournalFound::Nothing;
    int Layout = 0;  // 1 or 2, 0 for nothing of ours
    std::int64_t DataLength = 0;
    std::int64_t KeyLength = 0;
    std::vector<TJournalEntry> Entries;
    // Bytes behind the last whole entry that form none: an entry being written when the writer
    // stopped. Its range was not overwritten yet (the journal reaches the disk before the bytes
    // it guards are overwritten), so nothing of it is needed.
    std::int64_t TornBytes = 0;
    // The journal could not be read (DK_JournalScan): the rest says nothing.
    bool ReadFailed = false;
};
// Reads a journal's bytes. Unreadable when a whole header gives a length beyond what a file of
// its kind can have, or a whole entry lies beyond the length it gives its file.
TJournalContents DK_JournalRead(const std::uint8_t* bytes, std::size_t size);
// The same for a journal of size bytes read through read: count bytes at offset into `into`,
// giving the number read (fewer only at the end) or -1 when the file cannot be read. No piece
// asked for is longer than an entry's head plus DK_JOURNAL_LARGEST_ENTRY, whatever the bytes
// claim, so a journal of any size is read with one bounded buffer.
using TJournalReader = std::function<std::int64_t(std::int64_t offset, std::uint8_t* into, std::size_t count)>;
TJournalContents DK_JournalScan(const TJournalReader& read, std::int64_t size);

}  // namespace kw
