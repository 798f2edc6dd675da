// The write journal's bytes (<base>3, DbWriteJournal.h): how a header and an entry are laid out
// and checked, and the reading of a journal found on disk, whose bytes are untrusted (a power cut
// may have left any part of what was written last unwritten, and nothing stops a stray program
// from writing the file). Pure functions on bytes; any thread.
//
// Layout, little-endian. The header (64 bytes): "KWJ4", the checksum of its bytes 8-63, the data
// file's length and the key file's length at the start of the write, the write's nonce (a number
// no other write of the file shares), where the write's journal begins (at 64, the front, or
// behind the journals of the writes before, DbWriteJournal.h), 1 when the write is being undone,
// else 0 (4 bytes), the id of the linked journals it belongs to (4 bytes, DK_JournalChainId; 0 for
// none), the system start it runs in (FileBootId; 0 unknown), and the nonce of the write whose
// journal lies right in front of this one (0 at the front, and where an older build wrote it).
// A write's journal begins with a copy of its header (the undoing flag 0), so that
// it can be read where a later write's header replaced it; then one entry per kept range: its head
// (24 bytes: file 0 data / 1 key, byte count, offset, checksum, the entry's number counted from 0)
// and the bytes as the file held them. An entry's checksum covers the nonce, its head and its
// bytes, so an entry of an earlier write (left behind a shorter later one) or one torn by a power
// cut never passes. One entry may instead say what the write leaves (file 3, DK_JOURNAL_REDO):
// both files' lengths after it and every range it writes with the bytes it writes there; the
// journal then holds the write whole, and whoever finds it applies it (DbWriteJournal.h), unless an
// entry of file 4 (DK_JOURNAL_REVOKE, no bytes) behind it takes it back.
// Journals of the earlier layouts, which a process of an older build can leave, are read too:
// "KWJ3" (the same header up to the undoing flag, 48 bytes, entries right at its place, what the write leaves as checksums, file 2:
// DK_JOURNAL_AFTER), "KWJ2" (a 32-byte header without the entries' place, entries at 32) and
// "KWJ1" (a 32-byte header with both lengths at 8 and 16, 16-byte entry heads, no checksums).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kw {

// The header of the second layout, and the part of every header an emptied one replaces.
constexpr std::size_t DK_JOURNAL_HEADER_BYTES = 32;
// The header of the third layout; a write's entries begin at or behind it.
constexpr std::size_t DK_JOURNAL_HEADER3_BYTES = 48;
// The header of the current layout.
constexpr std::size_t DK_JOURNAL_HEADER4_BYTES = 64;
// Where the first journal behind the header begins; the journals of later writes that lie behind
// it begin on a multiple of DK_JOURNAL_ALIGN.
constexpr std::int64_t DK_JOURNAL_FRONT = static_cast<std::int64_t>(DK_JOURNAL_HEADER4_BYTES);
constexpr std::int64_t DK_JOURNAL_ALIGN = 512;
constexpr std::int64_t DK_JournalAligned(std::int64_t end)
{
    return (end + DK_JOURNAL_ALIGN - 1) / DK_JOURNAL_ALIGN * DK_JOURNAL_ALIGN;
}
constexpr std::size_t DK_JOURNAL_ENTRY_BYTES = 24;
constexpr std::uint32_t DK_JOURNAL_DATA_FILE = 0;
constexpr std::uint32_t DK_JOURNAL_KEY_FILE = 1;
// The entry that says what a write leaves: the data and key files' lengths after it (8 bytes
// each), then per range it writes 20 bytes: file, byte count, offset (8), the checksum of the
// bytes written there.
constexpr std::uint32_t DK_JOURNAL_AFTER = 2;
constexpr std::size_t DK_JOURNAL_AFTER_HEAD_BYTES = 16;
constexpr std::size_t DK_JOURNAL_AFTER_RANGE_BYTES = 20;
// The entry of the current layout that says what a write leaves: the two lengths after it (8
// bytes each), then per range it writes a 16-byte head (file, byte count, offset (8)) and the
// bytes written there.
constexpr std::uint32_t DK_JOURNAL_REDO = 3;
constexpr std::size_t DK_JOURNAL_REDO_RANGE_BYTES = 16;
// An entry of no bytes behind it: the write went on to change more than it said it leaves (it is
// undone, not applied, when it stopped).
constexpr std::uint32_t DK_JOURNAL_REVOKE = 4;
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

// An emptied journal's header (DK_JOURNAL_HEADER_BYTES): no mark, and at bytes 8-15 the change
// generation of the files, a number the last write to finish (or be undone) chose anew and that
// never comes back (0 in a header an older build wiped: none). Processes on machines that share
// the folder compare it to learn, with one read, that nobody changed the files since they last
// looked (DbKernelGate.h). At bytes 16-23 the end of the journals the writes since the files were
// last synced left (0 for none: the files hold every finished write on the disk), and at 24-31 the
// system start (FileBootId) during which they were written (0: an older build's, whose journals
// are not needed once the emptied header is on the disk). Until the files are synced those
// journals are the finished writes' only copy on the disk: the next write puts its journal behind
// them, and whoever finds them after the system started anew applies them (DbWriteJournal.h).
void DK_JournalStoreEmptied(std::uint8_t* at, std::uint64_t generation, std::int64_t unsyncedEnd = 0,
                            std::uint64_t boot = 0);
// An emptied header may instead say that the journals behind it go on past its unsynced end, one
// behind the other, each naming the one in front of it (its header's last field); the first, at the
// front, is the write whose nonce is head. The writes that follow then put their journals there
// without writing the header (DbWriteJournal.h), and whoever plays them back follows the names
// (DK_JournalScanLinked). It is DK_JOURNAL_HEADER4_BYTES long: the emptied header, head, "KWJO"
// and the checksum of its bytes 8-43; an emptied header of DK_JOURNAL_HEADER_BYTES leaves the
// checksum of those bytes wrong. unsyncedEnd must be above 0.
constexpr std::size_t DK_JOURNAL_LINKED_BYTES = DK_JOURNAL_HEADER4_BYTES;
void DK_JournalStoreEmptiedLinked(std::uint8_t* at, std::uint64_t generation, std::int64_t unsyncedEnd,
                                  std::uint64_t boot, std::uint64_t head);
// The head of such a header (size bytes of it); 0 for none.
std::uint64_t DK_JournalEmptiedHead(const std::uint8_t* bytes, std::size_t size);
// The generation of an emptied header (size bytes of it, fewer when the file is shorter); 0 for
// none. Only for bytes that are not marked (DK_JournalMarked).
std::uint64_t DK_JournalEmptiedGeneration(const std::uint8_t* bytes, std::size_t size);
// The end of the journals behind an emptied header (above); 0 for none.
std::int64_t DK_JournalEmptiedUnsyncedEnd(const std::uint8_t* bytes, std::size_t size);
// The system start during which they were written; 0 for none.
std::uint64_t DK_JournalEmptiedBoot(const std::uint8_t* bytes, std::size_t size);

// Writes a header of the second layout (entries at DK_JOURNAL_HEADER_BYTES): only for tests of
// what an older build leaves.
void DK_JournalStoreHeader(std::uint8_t* at, std::int64_t dataLength, std::int64_t keyLength, std::uint64_t nonce);
// Writes a header of the current layout (DK_JOURNAL_HEADER3_BYTES) whose entries begin at
// entriesAt (at least DK_JOURNAL_HEADER3_BYTES). undoing: the write is being undone (it failed),
// so what the journal says the write leaves is not looked at: whoever finds it plays it back.
void DK_JournalStoreHeader3(std::uint8_t* at, std::int64_t dataLength, std::int64_t keyLength, std::uint64_t nonce,
                            std::int64_t entriesAt, bool undoing = false);
// Writes a header of the current layout (DK_JOURNAL_HEADER4_BYTES) whose journal begins at
// journalAt (DK_JOURNAL_FRONT or a multiple of DK_JOURNAL_ALIGN) with a copy of it (undoing false)
// and its entries behind the copy, of a write in the system start boot. undoing: as above.
// prev: the nonce of the journal in front of this one (0 at the front); head: that of the first of
// the linked journals it belongs to (0 for none).
void DK_JournalStoreHeader4(std::uint8_t* at, std::int64_t dataLength, std::int64_t keyLength, std::uint64_t nonce,
                            std::int64_t journalAt, std::uint64_t boot, bool undoing = false, std::uint64_t prev = 0,
                            std::uint64_t head = 0);
// The id that the headers of linked journals whose first one has nonce head carry: 0 only for none.
std::uint32_t DK_JournalChainId(std::uint64_t head);
// One range of what a write leaves: the checksum (DK_Crc32c) of the Count bytes it writes at
// Offset of File (the third layout), or where those bytes lie in the journal (the current one).
struct TJournalAfterRange {
    std::uint32_t File;
    std::uint32_t Count;
    std::int64_t Offset;
    std::uint32_t Crc;
    std::int64_t At = 0;
};
// The bytes of the entry that says what a write leaves (its head not included), appended to out.
void DK_JournalStoreAfter(std::vector<std::uint8_t>& out, std::int64_t dataLength, std::int64_t keyLength,
                          const std::vector<TJournalAfterRange>& ranges);
// An allocator whose growth leaves new elements as they are (default-initialised): for bytes that
// are written before they are read.
template <class T>
struct TNoZeroAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = TNoZeroAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
// A journal's bytes as a writer gathers them: every byte of the room it makes is written before
// the bytes go out, so growing them zeros nothing first (a write that keeps thousands of key
// nodes would otherwise clear each node's room before copying the node into it).
using TJournalBytes = std::vector<std::uint8_t, TNoZeroAllocator<std::uint8_t>>;

// The bytes of the entry that says what a write leaves in the current layout (its head not
// included) begin: both lengths, appended to out; each range then follows with
// DK_JournalStoreRedoRange.
void DK_JournalStoreRedo(TJournalBytes& out, std::int64_t dataLength, std::int64_t keyLength);
void DK_JournalStoreRedoRange(TJournalBytes& out, std::uint32_t file, std::int64_t offset, const std::uint8_t* bytes,
                              std::uint32_t count);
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
    int Layout = 0;  // 1 to 4, 0 for nothing of ours
    std::uint64_t Nonce = 0;  // the write's (layouts 2 to 4)
    std::uint64_t Prev = 0;   // the nonce of the journal in front of it (layout 4; 0 for none)
    std::uint32_t Chain = 0;  // the id of the linked journals it belongs to (layout 4; 0 for none)
    std::uint64_t Boot = 0;   // the system start it ran in (layout 4; 0 unknown)
    std::int64_t DataLength = 0;
    std::int64_t KeyLength = 0;
    // The entries that keep ranges, in their order (the one saying what the write leaves is not
    // among them).
    std::vector<TJournalEntry> Entries;
    // What the write leaves, when a whole entry says it: the files' lengths after it and the
    // ranges it writes, with their checksums (the third layout: the files then hold exactly that,
    // or the write did not finish) or with their bytes in the journal (the current one, AfterBytes).
    bool HasAfter = false;
    bool AfterBytes = false;
    // What the write said it leaves was taken back (DK_JOURNAL_REVOKE): HasAfter is false.
    bool Revoked = false;
    // The header says the write is being undone: what it leaves does not count.
    bool Undoing = false;
    std::int64_t AfterDataLength = 0;
    std::int64_t AfterKeyLength = 0;
    std::vector<TJournalAfterRange> After;
    // Bytes behind the last whole entry that form none: an entry being written when the writer
    // stopped. Its range was not overwritten yet (the journal reaches the disk before the bytes
    // it guards are overwritten), so nothing of it is needed.
    std::int64_t TornBytes = 0;
    // The journal could not be read (DK_JournalScan): the rest says nothing.
    bool ReadFailed = false;
    // Where the write's journal begins (its header's place), and the end of its last whole entry.
    std::int64_t JournalAt = 0;
    std::int64_t End = 0;
};
// Reads a journal's bytes. Unreadable when a whole header gives a length beyond what a file of
// its kind can have or puts its entries where no writer does, or a whole entry lies beyond the
// length it gives its file (a range of what the write leaves: beyond the length after it).
TJournalContents DK_JournalRead(const std::uint8_t* bytes, std::size_t size);
// The same for a journal of size bytes read through read: count bytes at offset into `into`,
// giving the number read (fewer only at the end) or -1 when the file cannot be read. No piece
// asked for is longer than an entry's head plus DK_JOURNAL_LARGEST_ENTRY, whatever the bytes
// claim, so a journal of any size is read with one bounded buffer.
using TJournalReader = std::function<std::int64_t(std::int64_t offset, std::uint8_t* into, std::size_t count)>;
TJournalContents DK_JournalScan(const TJournalReader& read, std::int64_t size);

// The journals of the finished writes that lie in front of until (the place of a running write's
// journal, or the aligned end an emptied header gives), oldest first: each a whole journal of the
// current layout that says what its write leaves, the first at DK_JOURNAL_FRONT, each next at the
// aligned end of the one before, the last ending at until. Whole false (and the rest says
// nothing) when they are not found so; ReadFailed when the file cannot be read.
struct TJournalChain {
    bool Whole = false;
    bool ReadFailed = false;
    std::vector<TJournalContents> Journals;
};
TJournalChain DK_JournalScanChain(const TJournalReader& read, std::int64_t size, std::int64_t until);

// The journals an emptied header with head names (DK_JournalStoreEmptiedLinked), oldest first: from
// the front, each next at the aligned end of the one before, as long as the journal there is whole
// (its header's copy) and names the one before (the first: its nonce is head). Journals holds those
// that say what their write leaves (finished writes); the first that does not (a write that did not
// finish: nothing behind it can name it) is Last, which then ends the walk; Last.Found is Nothing
// without one, Unreadable when a journal so named does not fit the files it was written for.
// Broken when a copy of a header with their id lies behind where the walk ended (a journal in the
// middle is damaged: those behind it cannot be reached). ReadFailed when the file cannot be read
// (the rest then says nothing).
struct TJournalLinked {
    bool ReadFailed = false;
    bool Broken = false;
    std::vector<TJournalContents> Journals;
    TJournalContents Last;
};
TJournalLinked DK_JournalScanLinked(const TJournalReader& read, std::int64_t size, std::uint64_t head);

}  // namespace kw
