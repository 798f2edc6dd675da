#include "kernel/DbWriteJournal.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "AnsiString.h"
#include "Files.h"
#include "NewGuid.h"
#include "kernel/DbJournalFormat.h"
#include "kernel/DbDataPages.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

// A long run cut off the data file is kept in pieces of at most this many bytes.
constexpr std::uint32_t kLargestPiece = 1u << 20;
// Writes that leave the files unsynced (DK_JournalCommit) put their journals one behind the other
// up to this end; then the files are synced, an emptied header without them is, and the next
// journal begins at the front again.
constexpr std::int64_t kKeptJournalBytes = std::int64_t(4) << 20;
// An emptied journal keeps its blocks up to this size (the next journals are written and synced
// without the file system growing the file first); a larger one is cut to its header. Above the
// journals of finished writes kept one behind the other, so that their chain is not cut and grown
// again each time it begins at the front, and above the journal of a long run of writes under a
// held lock (one that changes a data file of some MiB throughout): the next such run writes into
// blocks the file has, instead of the file system freeing them at the end of one run (a wait of
// its own) and growing the file again in the next.
constexpr std::int64_t kCutJournalBytes = std::int64_t(64) << 20;
// A long write's journal is sent on its way to the device each time it grew by this much, so that
// the sync before the files are written finds most of it there already.
constexpr std::int64_t kWritebackStep = std::int64_t(256) << 10;
// What a write keeps gathers in memory, its header included, and goes to the journal in one write
// when the journal must reach the disk (before the files are first written, or written again
// over something newly kept) or when this much has gathered: a write that keeps many nodes, one
// at a time, does not pay a call of the file layer (a round trip on a network file system) for
// each. What never had to reach the disk is dropped with the write: the files never saw it.
constexpr std::size_t kPendingBytes = std::size_t(256) << 10;
// The room for what gathers that a write leaves for the next one.
constexpr std::size_t kKeptPendingBytes = std::size_t(16) << 20;

// What a write is to leave (DK_JournalPrepareCommit): the ranges of the data file it writes (in
// the order of the write-out) and the key nodes (ascending), each to be written once, and both
// files' lengths after it. Kept while the journal's entry says so and every write since went as
// told; the journal then holds the write whole, and its files need no sync.
struct TAfter {
    bool Prepared = false;
    bool Kept = false;
    std::uint32_t Entry = 0;  // the number of the journal's entry that says it
    // Taken back (the write changed more): the number of the entry that says so plus 1, 0 for none.
    std::uint32_t Revoked = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> DataRuns;
    std::size_t DataWritten = 0;
    std::vector<std::int32_t> Nodes;
    std::vector<std::uint8_t> NodeWritten;
    std::int64_t DataLength = 0;
    std::int64_t KeyLength = 0;
};

// What an emptied header says of the journals of finished writes behind it whose files were not
// synced: their end (0 for none) and the system start during which they were written; and whether
// later journals follow them named one by one (DK_JournalStoreEmptiedLinked): the first one's nonce,
// 0 for none.
struct TUnsynced {
    std::int64_t End = 0;
    std::uint64_t Boot = 0;
    std::uint64_t Head = 0;
    // Whether the system started anew since: the files may have lost the writes, which only these
    // journals hold then.
    bool FromEarlierStart() const { return End > 0 && Boot != 0 && Boot != FileBootId(); }
};

struct TJournal {
    std::int32_t Fd = 0;
    bool Active = false;
    // The journal's name was made durable (its folder synced) since it was opened: a journal the
    // open created is named in the folder's entries only once they reach the disk.
    bool NameDurable = false;
    std::uint64_t Nonce = 0;
    // Where this write's entries begin, and whether anything of it (its header first) reached the
    // file; the header goes to 0 with the first entries (in Pending when they follow it), unless
    // the write follows the linked journals (Chained).
    std::int64_t EntriesAt = 0;
    bool FileWritten = false;
    // The emptied header names the linked journals of finished writes, and this write's journal
    // follows the last of them (the shared page told where): the header is not written at all,
    // unless the write is undone or does not finish whole in its journal. What the header said when
    // the write began (also what it says after a commit of such a write).
    bool Chained = false;
    TUnsynced HeaderAtBegin;
    // The nonce of the first linked journal, for the header a finished write leaves (0: the journals
    // in front are not linked, and the header that follows names none), and of the journal right
    // in front of this one (0 at the front).
    std::uint64_t ChainHead = 0;
    std::uint64_t Prev = 0;
    std::array<std::uint8_t, DK_JOURNAL_HEADER4_BYTES> Header{};
    // The end of the journals of finished writes whose files were not synced, found at the start
    // (DK_JournalEmptiedUnsyncedEnd), 0 for none: nothing before it is overwritten until the
    // files are synced and an emptied header without them is on the disk.
    std::int64_t UnsyncedEndAtBegin = 0;
    // The system's start (FileBootId) when the write began; 0: unknown, and no write leaves its
    // files unsynced.
    std::uint64_t Boot = 0;
    // Whether the journal's header was looked at for journals of finished writes before the
    // files were written outside a write (NoUnsyncedWrites); a commit that leaves some resets it.
    bool UnsyncedChecked = false;
    TAfter After;
    std::int64_t End = 0;             // the end of what was kept, Pending included
    std::int64_t SyncedEnd = 0;       // 0: not even the header is on disk
    TJournalBytes Pending;  // the bytes before End not written to the file yet
    std::int64_t WritebackEnd = 0;    // where the last started writeback reached
    std::uint32_t Entries = 0;
    std::uint32_t SyncedEntries = 0;  // entries on disk
    std::int64_t DataLength = 0;
    std::int64_t KeyLength = 0;
    // Failed calls of the file layer on the data, key and journal files when the write began
    // (FileFailures): more at its end means a call of the write failed.
    std::uint32_t FailuresAtBegin = 0;
    // The code of a failure the kernel noted (DK_JournalFail), 0 for none.
    std::int32_t FailCode = 0;
    // The generation the emptied header held when this write began (0: none, or a journal played
    // back then), and the one this process's last commit or undo wrote (0: none yet).
    std::uint64_t GenerationAtBegin = 0;
    std::uint64_t GenerationLeft = 0;
    // This process's last write failed and its undo could not finish (DK_JournalLeft).
    bool Left = false;
    // What this process's last commit left, when it checked the files' lengths (a write whose
    // journal holds all it leaves): the emptied header it wrote (its generation is GenerationLeft)
    // and the lengths. The next write begins from them instead of reading the header and asking
    // the lengths, as long as nobody entered the gate since (DK_JournalBegin); anything else that
    // writes the header forgets them.
    bool LeftKnown = false;
    TUnsynced LeftUnsynced;
    std::int64_t LeftDataLength = 0;
    std::int64_t LeftKeyLength = 0;
    // Key nodes kept in this write, by number: the number of their entry plus 1, 0 for none.
    std::vector<std::uint32_t> Nodes;
    // The same nodes in the order they were kept.
    std::vector<std::int32_t> KeptNodes;
    // The highest node beyond the key file's length at the start that this write changed, -1 for
    // none (those nodes are appended one after the other from that length on).
    std::int32_t HighestAppended = -1;
    // This write's begin played a journal back (another write's, or this process's own that was
    // left): the files changed beyond what the write itself changes.
    bool RestoredAtBegin = false;
};

std::array<TJournal, DK_MAX_HANDLES + 1>& Journals()
{
    static std::array<TJournal, DK_MAX_HANDLES + 1> journals;
    return journals;
}

TJournal& JournalOf(std::int32_t handle) { return Journals()[static_cast<std::size_t>(handle)]; }

std::string JournalName(const TDbSlot& slot) { return std::string(slot.Name) + DK_JOURNAL_DIGIT; }

// The nonces of the last writes this process gave up because a call of them failed: a journal of
// one of them is undone by this process whatever its files hold, also once the shared page that
// tells the other processes (DK_FAILED_WRITE_AT) went with the lock file.
constexpr std::size_t kFailedKept = 16;
struct TFailedHere {
    std::array<std::uint64_t, kFailedKept> Nonces{};
    std::size_t Next = 0;
};
TFailedHere& FailedHere()
{
    static TFailedHere failed;
    return failed;
}
void NoteFailedHere(std::uint64_t nonce)
{
    TFailedHere& f = FailedHere();
    f.Nonces[f.Next++ % kFailedKept] = nonce;
}
bool WasFailedHere(std::uint64_t nonce)
{
    const auto& n = FailedHere().Nonces;
    return nonce != 0 && std::find(n.begin(), n.end(), nonce) != n.end();
}

// The head of the linked journals the shared page notes, 0 where it is not mapped or notes none
// (for the writer, which made the generation odd itself).
std::uint64_t PageChainHead(const TDbSlot& slot)
{
    const std::uint64_t* chain = DK_JournalChainWords(slot);
    return chain ? std::atomic_ref<const std::uint64_t>(chain[0]).load() : 0;
}

// The same where the page tells that their last writer finished: 0 also while its generation may
// hide a writer that died inside its write (DK_GenerationMayHideDeadWrite).
std::uint64_t LinkedKnownByPage(const TDbSlot& slot)
{
    if (!slot.KeyGeneration ||
        DK_GenerationMayHideDeadWrite(std::atomic_ref<const std::uint64_t>(*slot.KeyGeneration).load()))
        return 0;
    return PageChainHead(slot);
}

// A new nonce for every write of the process: a random start, counted on.
std::uint64_t NextNonce()
{
    static std::uint64_t next = [] {
        const GUID g = NewGuid();
        std::uint64_t v = 0;
        std::memcpy(&v, &g, sizeof v);
        return v;
    }();
    return ++next;
}

// A generation for an emptied header: never 0 (none), always even (an odd one reads as a write
// running, DbKernelGate.h).
std::uint64_t NextGeneration()
{
    const std::uint64_t g = NextNonce() << 1;
    return g != 0 ? g : 2;
}

bool WriteWhole(std::int32_t fd, const void* bytes, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    return FileWriteAt(fd, bytes, count, offset, done) == ERROR_SUCCESS && done == count;
}

std::int64_t SizeOf(std::int32_t fd)
{
    std::int64_t size = -1;
    return FileGetSize(fd, size) == ERROR_SUCCESS ? size : -1;
}

// Opens the handle's journal: created when the handle may write, else only an existing one.
std::int32_t OpenJournal(std::int32_t handle)
{
    TJournal& j = JournalOf(handle);
    if (j.Fd > 0) return 0;
    const TDbSlot& slot = DK_Slot(handle);
    const bool write = slot.IsWritable();
    std::int32_t fd = -1;
    const std::uint32_t err =
        FileOpen(AnsiString(JournalName(slot)), write ? FileAccess::ReadWrite : FileAccess::Read, FileShare::ReadWrite,
                 write ? FileDisposition::OpenAlways : FileDisposition::OpenExisting, fd, kFileRandomAccess);
    if (err != ERROR_SUCCESS) return static_cast<std::int32_t>(err);
    j.Fd = fd;
    j.NameDurable = false;
    return 0;
}

// Notes a failure of the journal's own calls: the write can no longer be committed.
bool Failed(TJournal& j)
{
    if (j.FailCode == 0) j.FailCode = DKE_FileIoError;
    return false;
}

// Writes what gathered at its place. A journal grown by kWritebackStep since the last writeback
// started goes towards the device.
bool WritePending(TJournal& j)
{
    if (j.Pending.empty() && j.FileWritten) return true;
    const auto size = static_cast<std::int64_t>(j.Pending.size());
    // The header with the first entries; where they follow it, it leads Pending.
    TFilePiece pieces[2];
    std::size_t count = 0;
    if (!j.FileWritten && j.EntriesAt != DK_JOURNAL_FRONT && !j.Chained)
        pieces[count++] = {j.Header.data(), j.Header.size(), 0};
    if (size > 0) pieces[count++] = {j.Pending.data(), j.Pending.size(), j.End - size};
    if (FileWriteAtMany(j.Fd, pieces, count) != ERROR_SUCCESS) return Failed(j);
    j.FileWritten = true;
    j.Pending.clear();
    if (j.End - std::max({j.WritebackEnd, j.SyncedEnd, j.EntriesAt}) >= kWritebackStep) {
        FileStartWriteback(j.Fd);
        j.WritebackEnd = j.End;
    }
    return true;
}

// The journal up to its end on the disk, and its name with it the first time.
bool SyncJournal(std::int32_t handle, TJournal& j)
{
    if (!WritePending(j)) return false;
    if (FileSyncData(j.Fd) != ERROR_SUCCESS) return Failed(j);
    if (!j.NameDurable) {
        // A folder sync is no call on a descriptor: its failure is noted here.
        if (iOS_SyncFolderOf(DK_Slot(handle).Name) != 0) return Failed(j);
        j.NameDurable = true;
    }
    j.SyncedEnd = j.End;
    j.SyncedEntries = j.Entries;
    return true;
}

// Notes the size bytes holding the next entries just placed at the end of Pending: written once
// enough has gathered.
bool Appended(TJournal& j, std::size_t size, std::uint32_t entries)
{
    j.End += static_cast<std::int64_t>(size);
    j.Entries += entries;
    return j.Pending.size() < kPendingBytes || WritePending(j);
}

// An entry is made in place at the end of Pending, with no copy in between (a cut tail or a
// write's account of what it leaves can be a megabyte): EntryRoom opens room for its head and
// count bytes and gives where the bytes go; once they are there (the room trimmed to what they
// came to, if less), Placed stores its head and notes it appended.
std::size_t EntryRoom(TJournal& j, std::size_t count)
{
    const std::size_t at = j.Pending.size();
    j.Pending.resize(at + DK_JOURNAL_ENTRY_BYTES + count);
    return at + DK_JOURNAL_ENTRY_BYTES;
}

bool Placed(TJournal& j, std::size_t bytesAt, std::uint32_t file, std::int64_t offset)
{
    std::uint8_t* bytes = j.Pending.data() + bytesAt;
    const auto count = static_cast<std::uint32_t>(j.Pending.size() - bytesAt);
    DK_JournalStoreEntryHead(bytes - DK_JOURNAL_ENTRY_BYTES, j.Nonce, j.Entries, file, offset, bytes, count);
    return Appended(j, DK_JOURNAL_ENTRY_BYTES + count, 1);
}

// Keeps count bytes of fd at offset as the file holds them now, read straight into the entry.
bool Keep(TJournal& j, std::uint32_t file, std::int32_t fd, std::int64_t offset, std::uint32_t count)
{
    while (count > 0) {
        const std::uint32_t piece = std::min(count, kLargestPiece);
        const std::size_t at = EntryRoom(j, piece);
        std::size_t got = 0;
        const bool read = FileReadAt(fd, j.Pending.data() + at, piece, offset, got) == ERROR_SUCCESS;
        // The file may end earlier (a tail already cut by the system's own rules): what is there.
        j.Pending.resize(read && got > 0 ? at + got : at - DK_JOURNAL_ENTRY_BYTES);
        if (!read) return Failed(j);
        if (got == 0) return true;
        if (!Placed(j, at, file, offset)) return false;
        offset += static_cast<std::int64_t>(got);
        count -= static_cast<std::uint32_t>(got);
        if (got < piece) return true;
    }
    return true;
}

bool KeepRange(std::int32_t handle, std::int64_t offset, std::int64_t end)
{
    TJournal& j = JournalOf(handle);
    end = std::min(end, j.DataLength);
    if (offset >= end) return true;
    return Keep(j, DK_JOURNAL_DATA_FILE, DK_Slot(handle).DataFile, offset, static_cast<std::uint32_t>(end - offset));
}

// What the journal's header holds, in one read: 1 a write (it begins as one of ours, whole or
// torn), 0 none (an emptied header, whose generation goes to generation and what it says of the
// journals behind it to unsynced, or a file cut to nothing: 0), -1 it cannot be read.
int ReadHeader(std::int32_t fd, std::uint64_t& generation, TUnsynced& unsynced)
{
    std::uint8_t head[DK_JOURNAL_LINKED_BYTES] = {};
    std::size_t got = 0;
    generation = 0;
    unsynced = TUnsynced{};
    if (FileReadAt(fd, head, sizeof head, 0, got) != ERROR_SUCCESS) return -1;
    if (DK_JournalMarked(head, got)) return 1;
    generation = DK_JournalEmptiedGeneration(head, got);
    unsynced.End = DK_JournalEmptiedUnsyncedEnd(head, got);
    unsynced.Boot = DK_JournalEmptiedBoot(head, got);
    unsynced.Head = DK_JournalEmptiedHead(head, got);
    return 0;
}

int ReadHeader(std::int32_t fd, std::uint64_t& generation)
{
    TUnsynced unsynced;
    return ReadHeader(fd, generation, unsynced);
}

// Empties the journal: its header replaced by an emptied one with a new generation (the one given,
// when not 0), which reads as nothing (the file keeps its blocks, so the next write's journal is
// written and synced without the file system growing it first), then synced unless told
// otherwise. Not synced, the emptied header carries unsynced, the journals of finished writes a
// power cut may still leave in front of it whose files were not synced: nothing before their end
// is overwritten until the files are synced and an emptied header without them is on the disk.
// With unsynced.Head it names them linked, so that the journals that follow them count too.
// A synced journal of size bytes (for a write's own journal: what it wrote, a bound that misses
// only what an older write left beyond it, cut at the next long write) grown beyond
// kCutJournalBytes is then cut to its header (after the sync: should the cut fail, the emptied
// header has done the work). The generation written, 0 when the journal could not be emptied.
std::uint64_t Empty(std::int32_t fd, bool sync, std::int64_t size, TUnsynced unsynced = {},
                    std::uint64_t generation = 0)
{
    // Always the linked header's length: an emptied one over a linked one leaves nothing of it.
    std::uint8_t header[DK_JOURNAL_LINKED_BYTES] = {};
    if (generation == 0) generation = NextGeneration();
    if (!sync && unsynced.Head != 0 && unsynced.End > 0)
        DK_JournalStoreEmptiedLinked(header, generation, unsynced.End, unsynced.Boot, unsynced.Head);
    else
        DK_JournalStoreEmptied(header, generation, sync ? 0 : unsynced.End, unsynced.Boot);
    if (!WriteWhole(fd, header, sizeof header, 0)) return 0;
    if (!sync) return generation;
    if (FileSyncData(fd) != ERROR_SUCCESS) return 0;
    if (size > kCutJournalBytes) FileTruncate(fd, DK_JOURNAL_HEADER_BYTES);
    return generation;
}

// The files reach the disk, then an emptied header (of the given generation) without the
// journals of finished writes behind it: those are not needed any more, and the front of the
// journal is free again.
bool Settle(std::int32_t journalFd, std::int32_t dataFd, std::int32_t keyFd, std::uint64_t generation)
{
    return FileSyncData(dataFd) == ERROR_SUCCESS && FileSyncData(keyFd) == ERROR_SUCCESS &&
           Empty(journalFd, true, 0, {}, generation) != 0;
}

// Whether the files hold what a journal says its write leaves: their lengths, and every range's
// bytes (read in bounded pieces). False also when a file cannot be read.
bool FilesHoldAfter(const TJournalContents& c, std::int32_t dataFd, std::int32_t keyFd)
{
    if (SizeOf(dataFd) != c.AfterDataLength || SizeOf(keyFd) != c.AfterKeyLength) return false;
    std::vector<std::uint8_t> piece;
    for (const TJournalAfterRange& r : c.After) {
        const std::int32_t fd = r.File == DK_JOURNAL_DATA_FILE ? dataFd : keyFd;
        std::uint32_t crc = 0;
        for (std::uint32_t done = 0; done < r.Count;) {
            const std::uint32_t n = std::min(r.Count - done, kLargestPiece);
            piece.resize(n);
            std::size_t got = 0;
            if (FileReadAt(fd, piece.data(), n, r.Offset + done, got) != ERROR_SUCCESS || got != n) return false;
            crc = DK_Crc32c(crc, piece.data(), n);
            done += n;
        }
        if (crc != r.Crc) return false;
    }
    return true;
}

std::uint32_t FailuresNow(std::int32_t handle, const TJournal& j)
{
    return DK_FilesFailures(handle) + FileFailures(j.Fd);
}

// A file's length before the write the journal undoes: what the header says, which must not
// reach beyond both the file's length now and the end of what the entries put back (a write
// that cut the file kept what it cut, up to that length). A journal that holds all its write
// leaves may have been applied already, up to the lengths it gives the files, by a recovery that
// stopped before it emptied the header: those lengths fit it too (a write that cut the file may
// have stopped before it kept what it cut, which its own files never lost). redo: the journal is
// to be applied so.
bool LengthBelievable(std::int64_t length, std::int64_t now, const TJournalContents& c, std::uint32_t file, bool redo)
{
    if (redo && now == (file == DK_JOURNAL_DATA_FILE ? c.AfterDataLength : c.AfterKeyLength)) return true;
    std::int64_t restoredEnd = 0;
    for (const TJournalEntry& e : c.Entries)
        if (e.File == file) restoredEnd = std::max(restoredEnd, e.Offset + e.Count);
    return length <= std::max(now, restoredEnd);
}

}  // namespace

namespace {

// Writes what a journal says its write leaves onto the files: every range's bytes (read from the
// journal in bounded pieces), then both files at the lengths it gives them. False when a file or
// the journal cannot be read or written.
bool Redo(const TJournalContents& c, const TJournalReader& read, std::int32_t dataFd, std::int32_t keyFd)
{
    std::vector<std::uint8_t> piece;
    for (const TJournalAfterRange& r : c.After) {
        piece.resize(r.Count);
        if (read(r.At, piece.data(), r.Count) != static_cast<std::int64_t>(r.Count) ||
            !WriteWhole(r.File == DK_JOURNAL_DATA_FILE ? dataFd : keyFd, piece.data(), r.Count, r.Offset))
            return false;
    }
    return (SizeOf(dataFd) == c.AfterDataLength || FileTruncate(dataFd, c.AfterDataLength) == ERROR_SUCCESS) &&
           (SizeOf(keyFd) == c.AfterKeyLength || FileTruncate(keyFd, c.AfterKeyLength) == ERROR_SUCCESS);
}

}  // namespace

std::int32_t DK_JournalPlayBack(std::int32_t journalFd, std::int32_t dataFd, std::int32_t keyFd,
                                const std::string& journalName, bool& restored, std::uint64_t failedNonce,
                                std::uint64_t linkedKnown)
{
    restored = false;
    // The usual case: an emptied journal (one read of its header).
    std::uint64_t generation = 0;
    TUnsynced unsynced;
    const int holds = ReadHeader(journalFd, generation, unsynced);
    if (holds < 0) return DKE_FileIoError;
    // Linked journals are followed after a new start of the system, and where the caller cannot tell
    // that their last writer finished (it may have died inside its write: its journal follows them
    // without a mark in the header).
    const bool linked = holds == 0 && unsynced.Head != 0 &&
                        (unsynced.FromEarlierStart() ||
                         (linkedKnown != DK_LINKED_UNKNOWN && unsynced.Head != linkedKnown));
    if (holds == 0 && !unsynced.FromEarlierStart() && !linked) return 0;
    const std::int64_t size = SizeOf(journalFd);
    if (size < 0) return DKE_FileIoError;
    const TJournalReader read = [journalFd](std::int64_t offset, std::uint8_t* into, std::size_t count) -> std::int64_t {
        std::size_t got = 0;
        return FileReadAt(journalFd, into, count, offset, got) == ERROR_SUCCESS ? static_cast<std::int64_t>(got) : -1;
    };
    // Every entry is checked (read once) before any is applied (read again): a journal of any
    // length is never held in memory whole, and never applied in part.
    TJournalContents c;
    if (holds > 0) c = DK_JournalScan(read, size);
    if (c.ReadFailed) return DKE_FileIoError;
    // The journals of finished writes in front of this one (or of the emptied header) whose files
    // may not have reached the disk: applied again first, oldest first.
    // Within the start they were written in, the system holds their writes for everyone: they are
    // left alone (and with them the files, which another process may be reading).
    const bool earlierStart = c.Boot == 0 || c.Boot != FileBootId();
    const std::int64_t until = linked      ? 0
                               : holds == 0 ? DK_JournalAligned(unsynced.End)
                               : c.Layout == 4 && earlierStart ? c.JournalAt
                                                               : 0;
    TJournalChain chain;
    if (linked) {
        TJournalLinked found = DK_JournalScanLinked(read, size, unsynced.Head);
        if (found.ReadFailed) return DKE_FileIoError;
        chain.Whole = !found.Broken;
        chain.Journals = std::move(found.Journals);
        c = std::move(found.Last);
        // The last one is the write that may have stopped: applied again, or undone where it did
        // not finish, or its process gave it up.
        if (c.Found == TJournalFound::Nothing && !chain.Journals.empty()) {
            c = std::move(chain.Journals.back());
            chain.Journals.pop_back();
        }
        // Within the start they were written in, the files hold the writes of those in front of it
        // (each later writer came in after the one before left).
        if (!unsynced.FromEarlierStart()) chain.Journals.clear();
    } else if (until > DK_JOURNAL_FRONT) {
        chain = DK_JournalScanChain(read, size, until);
        if (chain.ReadFailed) return DKE_FileIoError;
    }
    std::int64_t dataNow = SizeOf(dataFd);
    std::int64_t keyNow = SizeOf(keyFd);
    if (dataNow < 0 || keyNow < 0) return DKE_FileIoError;
    if (!chain.Journals.empty()) {
        dataNow = chain.Journals.back().AfterDataLength;
        keyNow = chain.Journals.back().AfterKeyLength;
    }
    const bool gaveUp = c.Undoing || c.Nonce == failedNonce || WasFailedHere(c.Nonce);
    // The journal holds the write whole and reached the disk before the files were touched: it
    // is finished from here.
    const bool redo = c.Found == TJournalFound::Write && c.AfterBytes && !gaveUp;
    const char* unfit =
        c.Found == TJournalFound::Unreadable                                       ? "an entry that cannot be its writer's"
        : (until > DK_JOURNAL_FRONT || linked) && !chain.Whole                     ? "the journals in front of it not whole"
        : c.Found != TJournalFound::Write                                          ? nullptr
        : !LengthBelievable(c.DataLength, dataNow, c, DK_JOURNAL_DATA_FILE, redo) ? "the data file shorter"
        : !LengthBelievable(c.KeyLength, keyNow, c, DK_JOURNAL_KEY_FILE, redo)    ? "the key file shorter"
                                                                                   : nullptr;
    if (unfit) {
        DK_DebugOutFmt("write journal %s (%d bytes) does not fit the files it was written for (%s: data file %d, key "
                       "file %d bytes when its write began, %d and %d now): neither it nor the files are changed, and "
                       "the database cannot be written until it is checked and the journal moved aside",
                       {journalName, static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX)),
                        std::string(unfit), static_cast<std::int32_t>(c.DataLength),
                        static_cast<std::int32_t>(c.KeyLength), static_cast<std::int32_t>(dataNow),
                        static_cast<std::int32_t>(keyNow)});
        return DKE_FileIoError;
    }
    for (const TJournalContents& finished : chain.Journals)
        if (!Redo(finished, read, dataFd, keyFd)) return DKE_FileIoError;
    if (!chain.Journals.empty()) {
        restored = true;
        DK_DebugOutFmt("write journal %s: %d finished write(s) whose files were not synced applied again",
                       {journalName, static_cast<std::int32_t>(chain.Journals.size())});
    }
    if (redo) {
        if (!Redo(c, read, dataFd, keyFd)) return DKE_FileIoError;
        restored = true;
        DK_DebugOutFmt("write journal %s of a write that holds all it leaves applied: %d range(s)",
                       {journalName, static_cast<std::int32_t>(c.After.size())});
    } else if (c.Found == TJournalFound::Write && c.HasAfter && !c.AfterBytes && !gaveUp &&
               FilesHoldAfter(c, dataFd, keyFd)) {
        // The write finished (its files hold all it says it leaves, on the disk: the emptying
        // comes after their sync) and only its emptying did not reach the disk: kept.
        restored = true;
        DK_DebugOutFmt("write journal %s of a write that finished found: the files hold what it wrote, nothing "
                       "played back",
                       {journalName});
    } else if (c.Found == TJournalFound::Write) {
        std::vector<std::uint8_t> piece;
        for (auto e = c.Entries.rbegin(); e != c.Entries.rend(); ++e) {
            piece.resize(e->Count);
            if (read(e->At, piece.data(), e->Count) != static_cast<std::int64_t>(e->Count) ||
                !WriteWhole(e->File == DK_JOURNAL_DATA_FILE ? dataFd : keyFd, piece.data(), e->Count, e->Offset))
                return DKE_FileIoError;
        }
        if (SizeOf(dataFd) != c.DataLength && FileTruncate(dataFd, c.DataLength) != ERROR_SUCCESS)
            return DKE_FileIoError;
        if (SizeOf(keyFd) != c.KeyLength && FileTruncate(keyFd, c.KeyLength) != ERROR_SUCCESS) return DKE_FileIoError;
        restored = true;
        DK_DebugOutFmt("write journal %s of a write that did not finish played back: %d range(s), %d byte(s) of an "
                       "entry never completed left aside, data file %d, key file %d bytes",
                       {journalName, static_cast<std::int32_t>(c.Entries.size()),
                        static_cast<std::int32_t>(c.TornBytes), static_cast<std::int32_t>(c.DataLength),
                        static_cast<std::int32_t>(c.KeyLength)});
    } else if (holds > 0) {
        // Nothing of a write was on the disk before it stopped, so the files were not touched.
        DK_DebugOutFmt("write journal %s of %d byte(s) without a whole header emptied: the files were not changed",
                       {journalName, static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX))});
    }
    // The files as they are now reach the disk before the journal that made them so goes, and with
    // them the writes of the journals of finished writes in front of it (within the same start of
    // the system they were not applied again: the files hold them, not yet on the disk).
    if (FileSyncData(dataFd) != ERROR_SUCCESS || FileSyncData(keyFd) != ERROR_SUCCESS) return DKE_FileIoError;
    return Empty(journalFd, true, size) != 0 ? 0 : static_cast<std::int32_t>(DKE_FileIoError);
}

std::int32_t DK_JournalOpen(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    return OpenJournal(handle);
}

std::int32_t DK_JournalBegin(std::int32_t handle, bool unchanged, bool deadWriter)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TJournal& j = JournalOf(handle);
    if (j.Active) return 0;
    TDbSlot& slot = DK_Slot(handle);
    if (const std::int32_t rc = OpenJournal(handle)) return rc;
    j.RestoredAtBegin = false;
    // The usual case: an emptied header, read once, whose generation tells the gate whether anyone
    // changed the files since this process last left it. Where nobody did, it is the one this
    // process's last commit wrote, and the files have the lengths it left.
    const bool known = unchanged && j.LeftKnown;
    j.LeftKnown = false;
    TUnsynced unsynced;
    int holds = 0;
    if (known) {
        j.GenerationAtBegin = j.GenerationLeft;
        unsynced = j.LeftUnsynced;
    } else {
        holds = ReadHeader(j.Fd, j.GenerationAtBegin, unsynced);
    }
    if (holds < 0) return DKE_FileIoError;
    j.Boot = FileBootId();
    const std::uint64_t linkedKnown = deadWriter ? 0 : PageChainHead(slot);
    if (holds > 0 || unsynced.FromEarlierStart() || (unsynced.Head != 0 && unsynced.Head != linkedKnown)) {
        bool restored = false;
        if (const std::int32_t rc = DK_JournalPlayBack(j.Fd, slot.DataFile, slot.KeyFile, JournalName(slot), restored,
                                                        DK_FailedWriteNonce(slot), linkedKnown))
            return rc;
        if (restored) {
            slot.DataEndKnown = false;
            DK_DataPagesDrop(handle);
            if (INodeCache* cache = GetNodeCache()) cache->FileReload(static_cast<std::uint16_t>(handle), 0);
        }
        j.RestoredAtBegin = restored;
        unsynced = TUnsynced{};
    }
    j.DataLength = known ? j.LeftDataLength : SizeOf(slot.DataFile);
    j.KeyLength = known ? j.LeftKeyLength : SizeOf(slot.KeyFile);
    if (j.DataLength < 0 || j.KeyLength < 0) return DKE_FileIoError;
    // Nobody else writes the data file before the gate opens: its end is known from here on.
    if (!slot.DataEndKnown) {
        slot.DataEnd = j.DataLength;
        slot.DataEndKnown = true;
        slot.FreeBoundKnown = false;
    }
    // Behind the emptied header may lie the journals of finished writes whose files were not synced
    // (of this system start): this write's journal goes behind them, or, once they grew too long
    // (or are an older build's), the files are synced, then an emptied header without them, and
    // it begins at the front again.
    // Where the header names them linked, the shared page tells where the last one ends (the
    // header is not written for each): this write's journal follows it, named by it.
    j.EntriesAt = DK_JOURNAL_FRONT;
    j.UnsyncedEndAtBegin = 0;
    j.Chained = false;
    j.ChainHead = j.Prev = 0;
    std::int64_t linkedEnd = 0;
    std::uint64_t linkedLast = 0;
    const std::uint64_t* chain = DK_JournalChainWords(slot);
    if (chain && unsynced.Head != 0 && unsynced.Head == linkedKnown) {
        linkedEnd = static_cast<std::int64_t>(std::atomic_ref<const std::uint64_t>(chain[1]).load());
        linkedLast = std::atomic_ref<const std::uint64_t>(chain[2]).load();
    }
    if (linkedLast != 0 && linkedEnd > DK_JOURNAL_FRONT && unsynced.Boot == j.Boot && j.Boot != 0 &&
        DK_JournalAligned(linkedEnd) + DK_JOURNAL_ALIGN <= kKeptJournalBytes) {
        j.EntriesAt = DK_JournalAligned(linkedEnd);
        j.UnsyncedEndAtBegin = linkedEnd;
        j.Chained = true;
        j.HeaderAtBegin = unsynced;
        j.ChainHead = unsynced.Head;
        j.Prev = linkedLast;
    } else if (unsynced.Head == 0 && unsynced.End > 0 && unsynced.Boot == j.Boot && j.Boot != 0 &&
               DK_JournalAligned(unsynced.End) + DK_JOURNAL_ALIGN <= kKeptJournalBytes) {
        j.EntriesAt = DK_JournalAligned(unsynced.End);
        j.UnsyncedEndAtBegin = unsynced.End;
    } else if (unsynced.End > 0) {
        if (!Settle(j.Fd, slot.DataFile, slot.KeyFile, j.GenerationAtBegin)) return DKE_FileIoError;
        slot.DataUnsynced = slot.KeyUnsynced = false;
    }
    // Whatever this process left of a failed write was played back by now.
    j.Left = false;
    j.Nonce = NextNonce();
    // A write at the front begins the journals that later ones may follow linked.
    if (j.EntriesAt == DK_JOURNAL_FRONT) j.ChainHead = j.Nonce;
    DK_JournalStoreHeader4(j.Header.data(), j.DataLength, j.KeyLength, j.Nonce, j.EntriesAt, j.Boot, false, j.Prev,
                           j.ChainHead);
    // Written and synced with the first entries, before the files are first written
    // (DK_JournalBeforeDataWrite): until then the file's header stays emptied, as nothing needs
    // undoing. The journal begins with a copy of the header; at the front, header and copy go out
    // in one write with the first entries.
    j.Pending.clear();
    if (j.EntriesAt == DK_JOURNAL_FRONT) j.Pending.assign(j.Header.begin(), j.Header.end());
    j.Pending.insert(j.Pending.end(), j.Header.begin(), j.Header.end());
    j.End = j.EntriesAt + static_cast<std::int64_t>(DK_JOURNAL_HEADER4_BYTES);
    j.FileWritten = false;
    j.After = TAfter{};
    j.SyncedEnd = j.WritebackEnd = 0;
    j.Entries = j.SyncedEntries = 0;
    j.Nodes.clear();
    j.KeptNodes.clear();
    j.HighestAppended = -1;
    j.FailCode = 0;
    j.FailuresAtBegin = FailuresNow(handle, j);
    j.Active = true;
    return 0;
}

std::int32_t DK_SyncWrittenFiles(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    // Both on their way to the device at once before waiting for either.
    if (slot.DataUnsynced && slot.KeyUnsynced) {
        FileStartWriteback(slot.DataFile);
        FileStartWriteback(slot.KeyFile);
    }
    if (slot.DataUnsynced) {
        if (FileSyncData(slot.DataFile) != ERROR_SUCCESS) return DKE_FileIoError;
        slot.DataUnsynced = false;
    }
    if (slot.KeyUnsynced) {
        if (FileSyncData(slot.KeyFile) != ERROR_SUCCESS) return DKE_FileIoError;
        slot.KeyUnsynced = false;
    }
    return 0;
}

std::int32_t DK_JournalFailure(std::int32_t handle)
{
    if (!DK_JournalActive(handle)) return 0;
    const TJournal& j = JournalOf(handle);
    if (j.FailCode != 0) return j.FailCode;
    return FailuresNow(handle, j) != j.FailuresAtBegin ? static_cast<std::int32_t>(DKE_FileIoError) : 0;
}

void DK_JournalFail(std::int32_t handle, std::int32_t code)
{
    if (!DK_JournalActive(handle)) return;
    TJournal& j = JournalOf(handle);
    if (j.FailCode == 0) j.FailCode = code != 0 ? code : static_cast<std::int32_t>(DKE_FileIoError);
}

namespace {

// What an emptied header that is not synced carries of the journals behind it: those found at the
// start of the write, and this write's own when it finished and left its files unsynced.
TUnsynced ToKeep(const TJournal& j, bool finished)
{
    return {finished ? j.End : j.UnsyncedEndAtBegin, j.Boot};
}

// Whether the running write left what its journal says it leaves: the journal is on the disk
// whole (synced before the files were first written, and nothing kept since), every range it
// names was written once and nothing else was, and both files have the lengths it gives them.
bool AfterKept(std::int32_t handle, const TJournal& j)
{
    const TAfter& a = j.After;
    if (!a.Kept || a.Entry >= j.SyncedEntries || j.SyncedEnd != j.End || a.DataWritten != a.DataRuns.size())
        return false;
    for (const std::uint8_t w : a.NodeWritten)
        if (w == 0) return false;
    // A write that gives both files the lengths they had when it began (the files', read then or
    // left so by this process's last write, which nobody followed) wrote only inside them, and
    // nothing else: the lengths are still those. Only where it lengthens or cuts are they asked.
    if (a.DataLength == j.DataLength && a.KeyLength == j.KeyLength) return true;
    const TDbSlot& slot = DK_Slot(handle);
    return SizeOf(slot.DataFile) == a.DataLength && SizeOf(slot.KeyFile) == a.KeyLength;
}

void Finish(TJournal& j)
{
    j.Active = false;
    j.After = TAfter{};
    j.Nodes.clear();
    j.Pending.clear();
    // It keeps its room for the next write up to a bound (what a write-out of the data pages keeps
    // gathers in one piece): given back and taken anew every write, the memory would be the
    // system's fresh pages each time.
    if (j.Pending.capacity() > kKeptPendingBytes) TJournalBytes().swap(j.Pending);
}

}  // namespace

std::int32_t DK_JournalCommit(std::int32_t handle)
{
    if (!DK_JournalActive(handle)) return 0;
    TJournal& j = JournalOf(handle);
    if (const std::int32_t failed = DK_JournalFailure(handle)) return failed;
    // A step that fails leaves the write running, noted as failed, for the caller to undo.
    const auto fail = [&](std::int32_t rc, const char* why) {
        DK_DebugOut(std::string(why) + ": the write is undone");
        DK_JournalFail(handle, rc);
        return rc;
    };
    // Files that were never written in this write (nothing synced the journal) need no sync, nor
    // does a journal that never reached the disk.
    const bool written = j.SyncedEnd > 0;
    // A write whose journal, on the disk before the files were written, holds all it leaves, and
    // which left exactly that, is on the disk in its journal: a power cut that loses what reached
    // the files finds the journal and applies it again (DK_JournalPlayBack). Its files and its
    // emptying so need no sync; the next write keeps its journal behind this one's end.
    const bool finished = written && AfterKept(handle, j);
    if (written && !finished) {
        // The journals in front of this one are given up with the synced emptying below: the
        // files reach the disk with what they wrote, whoever wrote it.
        TDbSlot& slot = DK_Slot(handle);
        if (j.UnsyncedEndAtBegin > 0) slot.DataUnsynced = slot.KeyUnsynced = true;
        if (const std::int32_t rc = DK_SyncWrittenFiles(handle)) return fail(rc, "the files of a write could not be synced");
    }
    // A finished write leaves its journal named as the last linked one where the journals in front
    // of it are linked (or it is the first, at the front).
    TUnsynced left = ToKeep(j, finished);
    if (finished) left.Head = j.ChainHead;
    std::uint64_t generation = j.GenerationAtBegin;
    if (j.Chained && (finished || !written)) {
        // The header still names the linked journals this one follows, and nothing of a write that
        // did not write is anywhere: it stays as it is.
        left = j.HeaderAtBegin;
    } else {
        generation = Empty(j.Fd, written && !finished, j.End, left);
        if (generation == 0) return fail(DKE_FileIoError, "the journal of a finished write could not be emptied");
    }
    if (finished) {
        j.UnsyncedChecked = false;
        // (AfterKept found the files at these lengths.)
        j.LeftKnown = true;
        j.LeftUnsynced = left;
        j.LeftDataLength = j.After.DataLength;
        j.LeftKeyLength = j.After.KeyLength;
        // Where the next writer's journal follows.
        if (std::uint64_t* chain = DK_JournalChainWords(DK_Slot(handle))) {
            std::atomic_ref<std::uint64_t>(chain[0]).store(j.ChainHead);
            std::atomic_ref<std::uint64_t>(chain[1]).store(static_cast<std::uint64_t>(j.End));
            std::atomic_ref<std::uint64_t>(chain[2]).store(j.Nonce);
        }
    }
    j.GenerationLeft = generation;
    Finish(j);
    return 0;
}

std::int32_t DK_JournalUndo(std::int32_t handle, bool& left)
{
    left = false;
    if (!DK_JournalActive(handle)) return 0;
    TJournal& j = JournalOf(handle);
    TDbSlot& slot = DK_Slot(handle);
    Finish(j);
    slot.DataUnsynced = slot.KeyUnsynced = false;
    // Nothing of it reached the files, nor the journal: the header only needs emptying again.
    j.GenerationLeft = 0;
    if (j.SyncedEnd == 0 && !j.FileWritten) {
        // (A write that follows the linked journals never wrote the header.)
        if (j.Chained) return 0;
        return Empty(j.Fd, false, j.End, ToKeep(j, false)) != 0 ? 0 : static_cast<std::int32_t>(DKE_FileIoError);
    }
    // Whoever plays this write's journal back undoes it (the header below may not get written).
    NoteFailedHere(j.Nonce);
    if (std::uint64_t* failed = DK_FailedWriteWord(slot)) std::atomic_ref<std::uint64_t>(*failed).store(j.Nonce);
    // The header goes back first (a commit that failed after wiping it leaves the entries behind
    // it), marked as undoing: the write failed, so it is played back even where the files hold
    // all it wrote.
    std::uint8_t header[DK_JOURNAL_HEADER4_BYTES];
    DK_JournalStoreHeader4(header, j.DataLength, j.KeyLength, j.Nonce, j.EntriesAt, j.Boot, true, j.Prev, j.ChainHead);
    bool restored = false;
    const bool marked = WriteWhole(j.Fd, header, sizeof header, 0);
    // On the disk before the files are touched again: after a power cut during the undo the
    // journal, found as the write left it, would be applied (a failed sync leaves the nonces above).
    if (marked) FileSyncData(j.Fd);
    std::int32_t rc = marked ? DK_JournalPlayBack(j.Fd, slot.DataFile, slot.KeyFile, JournalName(slot), restored)
                             : static_cast<std::int32_t>(DKE_FileIoError);
    if (rc != 0) {
        // Whoever next holds the gate exclusively, or reads, plays it back.
        left = true;
        j.Left = true;
        DK_DebugOutFmt("a write that failed could not be undone: its journal %s stays for the next writer or "
                       "reader to play back",
                       {JournalName(slot)});
    }
    return rc;
}

std::int32_t DK_JournalGeneration(std::int32_t handle, std::uint64_t& generation)
{
    generation = 0;
    if (!DK_HandleOpen(handle)) return -1;
    TJournal& j = JournalOf(handle);
    // Without a journal nothing runs, as for DK_JournalFilled.
    if (j.Fd <= 0 && OpenJournal(handle) != 0) return 0;
    return ReadHeader(j.Fd, generation);
}

std::int64_t DK_JournalDataLength(std::int32_t handle)
{
    return DK_JournalActive(handle) ? JournalOf(handle).DataLength : -1;
}

std::uint64_t DK_JournalGenerationAtBegin(std::int32_t handle)
{
    return DK_JournalActive(handle) ? JournalOf(handle).GenerationAtBegin : 0;
}

std::uint64_t DK_JournalGenerationLeft(std::int32_t handle)
{
    return DK_HandleInRange(handle) ? JournalOf(handle).GenerationLeft : 0;
}

bool DK_JournalLeft(std::int32_t handle)
{
    return DK_HandleInRange(handle) && JournalOf(handle).Left;
}

bool DK_JournalActive(std::int32_t handle)
{
    return DK_HandleInRange(handle) && JournalOf(handle).Active;
}

namespace {

// The write changes more than its journal says it leaves: that entry no longer holds. An entry
// that takes it back goes into the journal, and reaches the disk before the files get anything
// more (DK_JournalBeforeDataWrite, DK_KeyNodesBeforeWrite): a writer that stops after that is
// undone, not applied. False when it cannot be appended.
bool Revoke(TJournal& j)
{
    TAfter& a = j.After;
    if (!a.Kept) return true;
    a.Kept = false;
    a.Revoked = j.Entries + 1;
    return Placed(j, EntryRoom(j, 0), DK_JOURNAL_REVOKE, 0);
}

}  // namespace

bool DK_JournalKeepData(std::int32_t handle, std::int64_t offset, std::uint32_t count)
{
    if (!DK_JournalActive(handle)) return true;
    // A write past the data pages: not among what the write was to leave.
    TJournal& j = JournalOf(handle);
    return Revoke(j) && KeepRange(handle, offset, offset + count);
}

bool DK_JournalKeepDataImages(std::int32_t handle, const TJournalImage* images, std::size_t count)
{
    if (!DK_JournalActive(handle)) return true;
    TJournal& j = JournalOf(handle);
    // All entries in one write: they gather one after the other behind what is pending, in room
    // made once for all of them.
    TJournalBytes& pending = j.Pending;
    const std::size_t first = pending.size();
    const auto kept = [&](const TJournalImage& image) {
        const std::int64_t end = std::min(image.Offset + image.Count, j.DataLength);
        return image.Offset < end ? static_cast<std::uint32_t>(end - image.Offset) : 0u;
    };
    std::size_t room = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (const std::uint32_t n = kept(images[i])) room += DK_JOURNAL_ENTRY_BYTES + n;
    pending.resize(first + room);
    std::size_t at = first;
    std::uint32_t number = j.Entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t n = kept(images[i]);
        if (n == 0) continue;
        std::memcpy(pending.data() + at + DK_JOURNAL_ENTRY_BYTES, images[i].Bytes, n);
        DK_JournalStoreEntryHead(pending.data() + at, j.Nonce, number++, DK_JOURNAL_DATA_FILE, images[i].Offset,
                                 pending.data() + at + DK_JOURNAL_ENTRY_BYTES, n);
        at += DK_JOURNAL_ENTRY_BYTES + n;
    }
    return room == 0 || Appended(j, room, number - j.Entries);
}

bool DK_JournalKeepDataTail(std::int32_t handle, std::int64_t length)
{
    if (!DK_JournalActive(handle)) return true;
    TJournal& j = JournalOf(handle);
    if (length != j.After.DataLength && !Revoke(j)) return false;
    return KeepRange(handle, length, j.DataLength);
}

bool DK_JournalNoteDataRun(std::int32_t handle, std::int64_t from, std::int64_t to)
{
    if (!DK_JournalActive(handle)) return true;
    TJournal& j = JournalOf(handle);
    TAfter& a = j.After;
    if (!a.Kept) return true;
    if (a.DataWritten < a.DataRuns.size() && a.DataRuns[a.DataWritten] == std::make_pair(from, to)) {
        ++a.DataWritten;
        return true;
    }
    return Revoke(j);
}

void DK_JournalPrepareCommit(std::int32_t handle)
{
    if (!DK_JournalActive(handle)) return;
    TJournal& j = JournalOf(handle);
    TAfter& a = j.After;
    // Once per write, before anything of it reached the files; never on a shared folder, where
    // the emptied header is how other machines learn of the change.
    if (a.Prepared || j.SyncedEnd > 0 || j.FailCode != 0) return;
    a.Prepared = true;
    INodeCache* cache = GetNodeCache();
    const TDbSlot& slot = DK_Slot(handle);
    // Only where a failed write can be noted as such for whoever finds its journal, and where the
    // system tells its start (the journals of writes whose files were not synced are applied again
    // after a new one).
    if (!cache || j.Boot == 0 || !DK_FailedWriteWord(slot) || FileOnNetworkShare(j.Fd) ||
        (slot.CutPending && !slot.DataEndKnown))
        return;
    // Nothing was written yet: the files have the lengths the write began with. What the write
    // leaves is gathered first without its bytes: one that leaves more than one entry holds goes
    // the usual way, with nothing copied.
    const std::int64_t end = slot.CutPending ? slot.DataEnd : -1;
    std::size_t size = DK_JOURNAL_AFTER_HEAD_BYTES;
    a.DataLength = end >= 0 ? end : j.DataLength;
    DK_DataPagesChangedRuns(
        handle, end,
        [&](std::int64_t from, std::int64_t to, const std::uint8_t*) {
            size += DK_JOURNAL_REDO_RANGE_BYTES + static_cast<std::size_t>(to - from);
            a.DataRuns.emplace_back(from, to);
            if (end < 0) a.DataLength = std::max(a.DataLength, to);
        },
        false);
    a.KeyLength = j.KeyLength;
    const std::int32_t nodes =
        cache->ChangedNodes(static_cast<std::uint16_t>(handle), [&](std::int32_t node, const std::uint8_t*) {
            size += DK_JOURNAL_REDO_RANGE_BYTES + kKeyNodeSize;
            a.Nodes.push_back(node);
            a.KeyLength = std::max(a.KeyLength, std::int64_t(node) * kKeyNodeSize + kKeyNodeSize);
        });
    if (nodes < 0 || size > DK_JOURNAL_LARGEST_ENTRY) return;
    // The entry: its head, both lengths after the write, then every range with its bytes.
    TJournalBytes& entry = j.Pending;
    entry.reserve(entry.size() + DK_JOURNAL_ENTRY_BYTES + size);
    const std::size_t at = EntryRoom(j, 0);
    DK_JournalStoreRedo(entry, a.DataLength, a.KeyLength);
    DK_DataPagesChangedRuns(handle, end, [&entry](std::int64_t from, std::int64_t to, const std::uint8_t* bytes) {
        DK_JournalStoreRedoRange(entry, DK_JOURNAL_DATA_FILE, from, bytes, static_cast<std::uint32_t>(to - from));
    });
    cache->ChangedNodes(static_cast<std::uint16_t>(handle), [&entry](std::int32_t node, const std::uint8_t* bytes) {
        DK_JournalStoreRedoRange(entry, DK_JOURNAL_KEY_FILE, std::int64_t(node) * kKeyNodeSize, bytes,
                                 static_cast<std::uint32_t>(kKeyNodeSize));
    });
    std::sort(a.Nodes.begin(), a.Nodes.end());
    a.NodeWritten.assign(a.Nodes.size(), 0);
    a.Entry = j.Entries;
    if (!Placed(j, at, DK_JOURNAL_REDO, 0)) return;
    a.Kept = true;
}

namespace {

// The journal of the key file's handle when its node is still to be kept in this write, else nullptr.
TJournal* NodeToKeep(std::uint16_t file, std::int32_t node)
{
    const std::int32_t handle = file;
    if (!DK_JournalActive(handle)) return nullptr;
    TJournal& j = JournalOf(handle);
    if (node < 0) return nullptr;
    if (std::int64_t(node) * kKeyNodeSize >= j.KeyLength) {
        j.HighestAppended = std::max(j.HighestAppended, node);
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(node);
    if (index >= j.Nodes.size()) j.Nodes.resize(static_cast<std::size_t>(j.KeyLength / kKeyNodeSize) + 1);
    return j.Nodes[index] != 0 ? nullptr : &j;
}

}  // namespace

// A node changed for the first time after the write said what it leaves: it leaves more.
static bool NodeChangedLate(std::uint16_t file)
{
    const std::int32_t handle = file;
    return !DK_JournalActive(handle) || Revoke(JournalOf(handle));
}

bool DK_JournalKeepNode(std::uint16_t file, std::int32_t node)
{
    if (!NodeChangedLate(file)) return false;
    TJournal* j = NodeToKeep(file, node);
    if (!j) return true;
    const std::uint32_t entry = j->Entries;
    if (!Keep(*j, DK_JOURNAL_KEY_FILE, DK_Slot(file).KeyFile, std::int64_t(node) * kKeyNodeSize, kKeyNodeSize))
        return false;
    j->Nodes[static_cast<std::size_t>(node)] = entry + 1;
    j->KeptNodes.push_back(node);
    return true;
}

bool DK_JournalKeepNodeBytes(std::uint16_t file, std::int32_t node, const std::uint8_t* bytes)
{
    if (!NodeChangedLate(file)) return false;
    TJournal* j = NodeToKeep(file, node);
    if (!j) return true;
    const std::int64_t offset = std::int64_t(node) * kKeyNodeSize;
    // A node at the end of a key file that is not whole (cut by the system's own rules) keeps
    // only what the file has, as a read would.
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(kKeyNodeSize, j->KeyLength - offset));
    const std::size_t at = EntryRoom(*j, count);
    std::memcpy(j->Pending.data() + at, bytes, count);
    const std::uint32_t entry = j->Entries;
    if (!Placed(*j, at, DK_JOURNAL_KEY_FILE, offset)) return false;
    j->Nodes[static_cast<std::size_t>(node)] = entry + 1;
    j->KeptNodes.push_back(node);
    return true;
}

namespace {

// Before the files are written outside a write (nobody else writes them then): journals of
// finished writes whose files were not synced would, applied after a new system start, put older
// bytes over what is written now. The files are synced, then an emptied header without them, once
// per handle until a commit leaves such journals again. False when that fails.
bool NoUnsyncedWrites(std::int32_t handle)
{
    TJournal& j = JournalOf(handle);
    if (j.UnsyncedChecked || j.Fd <= 0) return true;
    std::uint64_t generation = 0;
    TUnsynced unsynced;
    if (ReadHeader(j.Fd, generation, unsynced) < 0) return false;
    const TDbSlot& slot = DK_Slot(handle);
    if (unsynced.End > 0) {
        j.LeftKnown = false;
        if (!Settle(j.Fd, slot.DataFile, slot.KeyFile, generation)) return false;
    }
    j.UnsyncedChecked = true;
    return true;
}

}  // namespace

bool DK_JournalBeforeDataWrite(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return false;
    DK_Slot(handle).DataUnsynced = true;
    if (!DK_JournalActive(handle)) return NoUnsyncedWrites(handle);
    TJournal& j = JournalOf(handle);
    return j.SyncedEnd == j.End || SyncJournal(handle, j);
}

std::int32_t DK_KeyNodesBeforeWrite(std::uint16_t file, std::int32_t node, std::int32_t count)
{
    // Lock tables are not journalled, nor synced: they describe live processes only.
    const std::int32_t handle = file;
    if (!DK_HandleOpen(handle)) return 0;
    DK_Slot(handle).KeyUnsynced = true;
    if (!DK_JournalActive(handle)) {
        DK_NodeStampsBroken(DK_Slot(handle));
        return NoUnsyncedWrites(handle) ? 0 : static_cast<std::int32_t>(DKE_FileIoError);
    }
    TJournal& j = JournalOf(handle);
    // Each node of what the write said it leaves goes out once; any other write leaves more.
    if (TAfter& a = j.After; a.Kept) {
        for (std::int32_t n = node; a.Kept && n < node + count; ++n) {
            const auto it = std::lower_bound(a.Nodes.begin(), a.Nodes.end(), n);
            const auto index = static_cast<std::size_t>(it - a.Nodes.begin());
            if (it == a.Nodes.end() || *it != n || a.NodeWritten[index] != 0) {
                if (!Revoke(j)) return DKE_FileIoError;
            } else {
                a.NodeWritten[index] = 1;
            }
        }
    }
    // Synced already: the header, which cuts off nodes appended by the write, the entries of
    // the nodes written here (a node beyond the old length, or one not changed, has none) and the
    // one that takes back what the write said it leaves.
    bool synced = j.SyncedEnd > 0 && j.After.Revoked <= j.SyncedEntries;
    for (std::int32_t n = std::max(node, 0); synced && n < node + count; ++n) {
        const auto index = static_cast<std::size_t>(n);
        if (index < j.Nodes.size() && j.Nodes[index] > j.SyncedEntries) synced = false;
    }
    return synced || SyncJournal(handle, j) ? 0 : static_cast<std::int32_t>(DKE_FileIoError);
}

bool DK_JournalFilled(std::int32_t handle)
{
    // One that cannot be read is taken as filled: the recovery tries it and says what it found.
    if (!DK_HandleOpen(handle)) return false;
    TJournal& j = JournalOf(handle);
    if (j.Fd <= 0 && OpenJournal(handle) != 0) return false;
    std::uint64_t generation = 0;
    TUnsynced unsynced;
    const int holds = ReadHeader(j.Fd, generation, unsynced);
    return holds != 0 || unsynced.FromEarlierStart() || (unsynced.Head != 0 && DK_LockFileAbsent(DK_Slot(handle)));
}

std::uint64_t DK_JournalLinkedKnown(std::int32_t handle)
{
    return DK_HandleOpen(handle) ? LinkedKnownByPage(DK_Slot(handle)) : 0;
}

void DK_JournalChangedNodes(std::int32_t handle, const std::function<void(std::int32_t node)>& each)
{
    if (!DK_JournalActive(handle)) return;
    const TJournal& j = JournalOf(handle);
    for (const std::int32_t node : j.KeptNodes) each(node);
    const auto appendedFrom = static_cast<std::int32_t>((j.KeyLength + kKeyNodeSize - 1) / kKeyNodeSize);
    for (std::int32_t node = appendedFrom; node <= j.HighestAppended; ++node) each(node);
}

bool DK_JournalRestoredAtBegin(std::int32_t handle)
{
    return DK_HandleOpen(handle) && JournalOf(handle).RestoredAtBegin;
}

void DK_JournalClose(std::int32_t handle)
{
    if (!DK_HandleInRange(handle)) return;
    TJournal& j = JournalOf(handle);
    // The caller gave up a failed write already (DK_WriteAbandon): what runs still is committed,
    // or undone when that fails.
    if (DK_JournalCommit(handle) != 0) {
        bool left = false;
        DK_JournalUndo(handle, left);
    }
    if (j.Fd <= 0) return;
    std::uint64_t generation = 0;
    TUnsynced unsynced;
    bool empty = ReadHeader(j.Fd, generation, unsynced) == 0;
    // A writer that died inside a write that followed linked journals left no mark in the header,
    // only an odd generation: the journal stays for whoever recovers it (so it does where this
    // process cannot tell).
    if (empty && unsynced.Head != 0 && (!DK_HandleOpen(handle) || unsynced.Head != LinkedKnownByPage(DK_Slot(handle))))
        empty = false;
    // The journals of finished writes whose files were not synced go with the journal: the files
    // reach the disk first (whoever wrote them), or the journal stays.
    if (empty && unsynced.End > 0 && DK_HandleOpen(handle)) {
        const TDbSlot& slot = DK_Slot(handle);
        empty = FileSyncData(slot.DataFile) == ERROR_SUCCESS && FileSyncData(slot.KeyFile) == ERROR_SUCCESS;
    }
    FileClose(j.Fd);
    j = TJournal{};
    // Fails while another process has it open; an empty journal left behind does no harm, nor
    // does one whose removal a power cut undoes.
    if (empty && DK_HandleOpen(handle)) FileDeleteIfUnused(AnsiString(JournalName(DK_Slot(handle))));
}

void DK_JournalResetForTests()
{
    for (TJournal& j : Journals()) {
        if (j.Fd > 0) FileClose(j.Fd);
        j = TJournal{};
    }
}

}  // namespace kw
