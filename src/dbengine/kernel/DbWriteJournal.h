// The write journal of a database: the file <base>3 beside its data file <base>0 and key file
// <base>1 (its bytes: DbJournalFormat.h). While a process writes (from the moment it holds the
// key file's write gate exclusively until its change is on disk and announced) the journal keeps
// both files' lengths at the start and, before any byte below those lengths is overwritten or cut
// off, the bytes as they were. Outside a write it is empty. A write that stops half-way (its
// process killed, or the machine losing power) leaves it filled; whoever next holds the gate
// exclusively (or opens the database) puts the old bytes back and cuts both files to their old
// lengths, which undoes the stopped write as a whole. An emptied journal has its header replaced by
// one without the mark that carries the files' change generation (DK_JournalGeneration), and keeps
// its blocks (up to a size), so that writing and syncing the next write's journal does not make
// the file system grow it again.
//
// The order that makes this hold when the machine stops, not only the process:
//   1. the journal reaches the disk before the data or key file is written at all in a write
//      (DK_JournalBeforeDataWrite, DK_KeyNodesBeforeWrite): what it keeps, and the old lengths
//      that cut off what the write appends;
//   2. both files reach the disk before the journal stops guarding them (DK_JournalCommit);
//   3. the emptied journal reaches the disk before the write is reported done, unless the journal
//      holds what the write leaves (below).
// A journal synced once serves every file write after it until something new is kept; a write
// that keeps all it overwrites before it writes anything out (the data pages, the node cache's
// flush) syncs the journal once.
// What a write leaves: right before the write-out that ends it (DK_JournalPrepareCommit), a write
// whose files were not written yet puts into its journal, synced in step 1 with the rest, both
// files' lengths after it and the bytes of every range it is to write. Where it then writes
// exactly that, the journal on the disk holds the whole write: its commit syncs neither the files
// nor the emptied header, which carries the end of the journals of such writes and the system's
// start (FileBootId). The next write puts its journal behind them, never over them; once they
// reach kKeptJournalBytes the files are synced, then an emptied header without them, and the next
// begins at the front again (also before the files are written outside a write, and at the close
// that deletes the journal). Until then the system keeps the files' unsynced writes for every
// process, so nobody needs the journals; after a new start of the system (a power cut, a crash)
// the files may have lost any of them, and whoever opens the database or begins a write first
// applies those journals again, oldest first, syncs the files and empties the header
// (DK_JournalPlayBack). A write that stops before its commit leaves its own journal in front;
// it is applied too when it holds what the write leaves, else undone.
// Linked journals: a write that finished so at the front leaves an emptied header that names its
// journal as the first of linked ones (DK_JournalStoreEmptiedLinked), and the shared page of the
// lock file where the last of them ends (DK_JOURNAL_CHAIN_AT). The writes that follow put their
// journals there, each naming the one in front of it, and do not write the header at all (so the
// sync of a write's journal carries only the blocks it appended). Whoever finds the header so and
// cannot tell from the page that the last writer finished (a new start of the system, a writer that
// died inside its write: the page's generation odd, or a page made anew) follows the journals from
// the front by their names to the last one, which it applies again or undoes. A write that does
// not finish whole in its journal, or is undone, writes the header as before.
// A write of which any call fails (a full disk, an I/O error, a network file system whose server
// went away) is never committed: it is undone whole from its journal before the gate opens, and
// the code goes to the caller; should the undo itself fail, the journal stays filled and the
// next holder of the gate finishes it. Kernel-internal, on the kernel's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kw {

// The journal's name: the base name with '3'.
constexpr char DK_JOURNAL_DIGIT = '3';

// Starts a write; the caller has just taken the gate exclusively. A journal a write that stopped
// left is played back first (the key file's nodes in this process's cache are then reloaded). 0,
// or the system's error / 4320 when the journal cannot be made, written or played back: the write
// must not go ahead. unchanged: the caller knows that nobody entered the gate since this process
// left it (DK_KeyCacheCurrent): the journal then begins from what this process's last commit left,
// without reading its header or asking the files' lengths, where that commit noted them.
// deadWriter: the shared page's generation was odd or 0 when the caller entered
// (DK_GenerationMayHideDeadWrite: a writer may have died inside its write, leaving its journal
// behind linked ones without a mark in the header).
std::int32_t DK_JournalBegin(std::int32_t handle, bool unchanged = false, bool deadWriter = false);
// Whether the running write failed: a call of the file layer on the data, key or journal file
// failed since it began (whoever made it: the kernel, the node cache), or the kernel noted a
// failure (DK_JournalFail). The failure's code (4320 for a failed call), 0 when none failed or no
// write runs. A failed write is never committed: it is undone (DK_JournalUndo).
std::int32_t DK_JournalFailure(std::int32_t handle);
// Notes that the running write failed with code (4320 for 0); the first code stays.
void DK_JournalFail(std::int32_t handle, std::int32_t code);
// Ends the write once its change is written out (the gate is still held): the data and key
// files are synced where this write wrote them, then the journal is emptied and synced. 0; when
// the write failed (DK_JournalFailure), or a step of this fails, the failure's code: the write
// then still runs and must be undone (DK_JournalUndo). 0 at once when no write is running.
std::int32_t DK_JournalCommit(std::int32_t handle);
// Undoes the running write (the gate is still held; the caller dropped its data pages first, and
// drops its changed key nodes after, unwritten): the journal is played back onto the files,
// which puts back every byte the write overwrote and cuts what it appended, and emptied. 0; else
// the code, with left telling that the journal stays filled (a file could not be written, synced
// or cut): whoever next holds the gate exclusively, or reads after a dead write, plays it back.
std::int32_t DK_JournalUndo(std::int32_t handle, bool& left);
// Right before the write-out that ends the running write (the data pages and the key file's
// changed nodes, with nothing changed in between): where nothing of the write reached the files
// yet, puts into the journal what the write leaves, so that its commit syncs neither its files nor
// the emptied header. Only where the lock file's shared page notes failed writes and the system
// tells its start, never on a folder machines share. Only a hint: a write that then writes
// anything else, or not all of it, commits as before.
void DK_JournalPrepareCommit(std::int32_t handle);
// The data pages are about to write the data file's bytes [from, to), before they ask the journal
// (DK_JournalBeforeDataWrite). False when the journal cannot note that the write changes more than
// it said it leaves: nothing may be written.
bool DK_JournalNoteDataRun(std::int32_t handle, std::int64_t from, std::int64_t to);
// Whether the last write of this process on the handle failed and its undo could not finish: the
// journal stays filled (its nonce noted as failed in the shared page), for the close to try the
// undo again (DK_RecoverDeadWrite) before it gives the handle up.
bool DK_JournalLeft(std::int32_t handle);
// Whether a write of this process is running on the handle (between begin and commit).
bool DK_JournalActive(std::int32_t handle);

// The change generation an emptied journal carries (DbJournalFormat.h): every commit and every
// undo or play-back writes a new one, so a process that finds the header emptied and its
// generation as it last saw it knows that nobody changed the files meanwhile, and one that finds
// it marked knows that a write runs (or died). Reads the header once (the journal is opened when
// it is not): 0 emptied (generation: its generation, 0 for none) or no journal (0), 1 marked, -1
// it cannot be read.
std::int32_t DK_JournalGeneration(std::int32_t handle, std::uint64_t& generation);
// The generation the header held when the running write began (0: none, or it was played back).
std::uint64_t DK_JournalGenerationAtBegin(std::int32_t handle);
// The generation this process's last commit on the handle wrote; 0 when its last write was undone
// or none finished.
std::uint64_t DK_JournalGenerationLeft(std::int32_t handle);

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
// The data file's length when the running write began (nothing at or beyond it is kept); -1
// without a running write.
std::int64_t DK_JournalDataLength(std::int32_t handle);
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

// Calls each once with every key node the running write changed so far: those it kept, and
// those beyond the key file's length at its start (appended) up to the highest it changed; in no
// order. Nothing without a running write.
void DK_JournalChangedNodes(std::int32_t handle, const std::function<void(std::int32_t node)>& each);
// Whether the running (or last) write's begin played a journal back onto the files: they then
// changed beyond what the write changes itself.
bool DK_JournalRestoredAtBegin(std::int32_t handle);

// Right before the handle's data file is written or cut, after what the change overwrites was
// kept: syncs the journal when it holds anything not synced yet, and notes the data file as
// written (DK_SyncWrittenFiles). Outside a write (nobody else writes the files then), the files of
// finished writes whose journals the emptied header names are synced first, once, and the header
// emptied without them. False when the journal cannot be synced: nothing may be written.
bool DK_JournalBeforeDataWrite(std::int32_t handle);
// (The same for the key file is the node cache's DK_KeyNodesBeforeWrite, DbKeyFile.h.)

// Syncs the handle's data and key files where they were written since their last sync, at a
// flush or a close. 0, or 4320 when one cannot be synced (it stays noted as written).
std::int32_t DK_SyncWrittenFiles(std::int32_t handle);

// Opens the handle's journal at the open of the database: created when the handle may write,
// else only an existing one is opened. 0, 4288 or the system's error (the handle stays usable:
// a write then fails to begin, a read finds no journal).
std::int32_t DK_JournalOpen(std::int32_t handle);
// Whether the journal holds a write that is not finished (a dead writer's when nobody holds the
// gate exclusively): its header is one of ours; or the journals of finished writes whose files an
// earlier start of the system may not have kept; or linked journals while nobody has the database
// open (DK_LockFileAbsent: the last of them may be a dead writer's; with the lock file there, the
// shared page's generation tells it, DK_JournalPlayBack). One read; false without a journal, true
// when it cannot be read.
bool DK_JournalFilled(std::int32_t handle);
// Plays a journal back onto the files it was written for, syncs them and empties the journal;
// restored tells whether it held a write. The caller holds the gate exclusively. The journal's
// bytes are untrusted: it is read in bounded pieces, every entry checked before any is applied.
// What the opener found goes to the kernel's debug output, naming the journal (journalName). 0;
// 4320 when a file cannot be read, written, cut or synced, or when the journal does not fit the
// files (a length no file of its kind can have, an entry beyond the length it gives its file, a
// length beyond both the file's and what the entries put back): the journal and the files then
// stay as they are; nothing is applied in part, nothing cut on a guess.
// The journals of finished writes in front of it (or of an emptied header that names them, from an
// earlier start of the system) are applied again first, oldest first; one of them not whole
// refuses the play-back as above. A journal that holds what its write leaves belongs to a write
// that is finished from here: it is applied (restored: true, the files changed for whoever held
// them), unless the journal's nonce is failedNonce (a write its process gave up, DbKernelGate.h) or
// the header says the write is being undone. (An older build's journal that says what its write
// leaves by checksums is kept where the files hold all of it.)
// An emptied header that names linked journals (writes that followed each other without writing
// it) is followed after a new start of the system, or where the caller's shared page does not tell
// that their last writer finished (linkedKnown: their head as the page tells it,
// DK_JournalLinkedKnown; 0 for none): the last of them is applied again, or undone as above; after
// a new start those in front of it are applied first. One of them damaged refuses the play-back as
// above. DK_LINKED_UNKNOWN: the caller has no page to ask (an open before its lock file): within
// the same start they are left alone, for whoever enters the gate with the page to find (a fresh
// page's generation 0, or a dead writer's odd one, tells it to look).
constexpr std::uint64_t DK_LINKED_UNKNOWN = ~std::uint64_t(0);
std::int32_t DK_JournalPlayBack(std::int32_t journalFd, std::int32_t dataFd, std::int32_t keyFd,
                                const std::string& journalName, bool& restored, std::uint64_t failedNonce = 0,
                                std::uint64_t linkedKnown = 0);
// The head of the linked journals whose last writer finished, as the shared page tells it: 0 where
// this process has not mapped the page, it tells none, or its generation is odd (a writer died
// inside its write, or one runs) or 0 (a page made anew, which knows nothing of them).
std::uint64_t DK_JournalLinkedKnown(std::int32_t handle);

// At close: a write still running is committed (the caller flushed and gave up a failed write
// already, DK_WriteAbandon), or undone when the commit fails; the journal closed and,
// when empty and nobody else has it open, deleted (the files synced first where it names journals
// of finished writes whose files were not).
void DK_JournalClose(std::int32_t handle);
// For tests: forgets every journal's state (descriptors are closed).
void DK_JournalResetForTests();

}  // namespace kw
