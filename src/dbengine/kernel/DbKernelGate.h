// The key file's write gate: one byte of <base>1 beyond its last possible node, held
// exclusively by a process while it changes the database's files and until the change is
// complete on disk and announced, and held shared by a process that reads the key file and the
// records it points to. A read so sees the files as they were before a change or as they are
// after it, never a flush half done, while writers still wait only for each other's write lock
// and for reads already running. The holds are the open's: a process that ends gives them up.
// Kernel-internal state per handle, on the kernel's one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DbKeyFile.h"
#include "DbSlots.h"
#include "OpSys.h"

namespace kw {

// Past the last node either key-file type can address, below the platform's share markers.
constexpr std::int64_t DK_KEY_GATE_OFFSET = INT64_C(0x100000000);
static_assert(DK_KEY_GATE_OFFSET > std::int64_t(KeyFileType3::kLastNode + 1) * kKeyNodeSize);

// The mark of reads waiting for the gate, the byte after it, on a file system that machines share:
// there the server queues the requests of writers waiting for the gate and grants the next one
// the moment the gate is given up, so a read that only asks again and again may never get in. A
// read that must wait holds the mark shared while it waits; a writer asks for gate and mark in one
// request (not granted while a read holds the mark) and gives the mark up once it has both. The
// writer inside so holds off no waiting read's mark, and the next writer waits for the reads that
// marked before it. A read sets the mark only once it has waited DK_GATE_MARK_AFTER_MS: one that
// the next write lets in anyway holds no writer up.
constexpr std::int64_t DK_GATE_MARK_OFFSET = DK_KEY_GATE_OFFSET + 1;
constexpr std::uint32_t DK_GATE_MARK_AFTER_MS = 100;

// What this process holds of a handle's gate (TDbSlot::KeyGate).
enum : std::uint8_t { DK_GATE_NONE = 0, DK_GATE_SHARED = 1, DK_GATE_EXCLUSIVE = 2 };

// A read inside the gate: the outermost call takes it shared, waiting while another process
// writes (until it is done, or for at most timeoutMs), and undoes first what a writer that died
// inside its write left (DK_RecoverDeadWrite); nested calls only count. Under this
// process's own exclusive hold (it is the writer, its view is the current one) nothing is
// taken. 0 when the read may run; 4288 for a handle that is not open; 33 when the time ran
// out (or a dead write could not be undone), or the system's error: the read must not run then
// (the count is kept all the same, so the matching leave stays balanced).
// A read that finds the gate taken counts itself among the gate's waiters (DK_GateWaited) for
// as long as it waits.
std::int32_t iDK_ReadGateEnter(std::int32_t handle, std::uint32_t timeoutMs = OS_WAIT_FOREVER);
// Ends a read; the last one gives a shared hold up. 0, 4288.
std::int32_t iDK_ReadGateLeave(std::int32_t handle);
// Takes the gate exclusively before the first change of a write, waiting for the reads of
// other processes that are inside, and begins the write's journal (a dead writer's is played
// back first); a call while it is held changes nothing. Reads of this process that are running
// keep running under the exclusive hold. 0, 4288, 4611 for a handle open only to read, 4320 when
// the gate cannot be taken, else the journal's code: the gate is not held then and the write must
// not go ahead.
std::int32_t iDK_WriteGateEnter(std::int32_t handle);
// Gives the exclusive hold up once the change is written out and announced: the data file's held
// changes go out, the change is synced and the write's journal emptied (DK_JournalCommit); reads
// of this process still running go back to a shared hold. 0 also when it is not held; 4288.
// A write that failed (DK_JournalFailure), or whose write-out or commit fails, is undone whole
// before the gate opens (DK_WriteAbandon) and its code returned (4320 for a failed call of the
// file layer); where the undo cannot finish, the generation stays odd and the journal filled,
// so nobody reads the files before it is played back.
std::int32_t iDK_WriteGateLeave(std::int32_t handle);
// Gives up the handle's running write inside the gate (a failed one): its data pages and changed
// key nodes are dropped unwritten and its journal played back (DK_JournalUndo; left: the undo
// could not finish and the journal stays filled). Returns the write's failure code (4320 when
// none was noted). The gate stays held.
std::int32_t DK_WriteAbandon(std::int32_t handle, bool& left);
// Undoes the write of a writer that died inside it, for a process that holds nothing of the
// handle's gate: takes the gate exclusively through descriptors of its own (a handle open only to
// read repairs too), waiting for a live writer to finish for at most timeoutMs, plays the write
// journal back when it is still filled (DbWriteJournal.h) and moves the change generation on to a
// new even value. 1 when a write was undone, 0 when there was nothing to undo (or the handle
// holds the gate), 4288, 33 when the time ran out, else the system's error or 4320.
std::int32_t DK_RecoverDeadWrite(std::int32_t handle, std::uint32_t timeoutMs = OS_WAIT_FOREVER);
// Whether the database's lock file is not there: nobody has the database open with its lock table
// (a process that writes has), so no live process keeps anything of the journal's header in mind.
bool DK_LockFileAbsent(const TDbSlot& slot);
// Whether a generation of the shared page may hide a writer that died inside its write: odd (it
// did, or one runs), or 0 (a page made anew, after every process left the lock file: it knows
// nothing of the journals a writer that died then left, which the header may not mark).
inline bool DK_GenerationMayHideDeadWrite(std::uint64_t generation)
{
    return generation == 0 || (generation & 1) != 0;
}
// Whether this process holds the handle's gate exclusively.
bool DK_WriteGateHeld(std::int32_t handle);
// Whether a read of another process waits for the handle's gate now (it counts itself in the
// shared page of the generation, below, while it waits). True without the page, where nobody can
// tell: a writer that opens the gate for a moment then always lets readers in. A reader that died
// waiting stays counted, so its writers let readers in as if it waited: slower, never wrong.
bool DK_GateWaited(std::int32_t handle);

// The change generation of a database's files, shared by its processes through one page of the
// lock file beyond the lock table's last possible node: a writer makes it odd when it enters the
// gate and even again, one higher, when it leaves, so a read that found it even and finds it
// unchanged afterwards met no change. Without the page (a kind without locking, a database on a
// file system that machines share, where maps are not coherent, or the page cannot be mapped) it
// is the write journal's (below). False when the database has none: reads then go through the
// gate and compare the control file's counters, read from the file, and a dead writer is known by
// its filled journal.
constexpr std::int64_t DK_GENERATION_OFFSET = INT64_C(0x4000000);
constexpr std::size_t DK_GENERATION_BYTES = 4096;
static_assert(DK_GENERATION_OFFSET > std::int64_t(KeyFileType2::kLastNode + 1) * kKeyNodeSize);
bool DK_KeyGeneration(std::int32_t handle, std::uint64_t& generation);
// Where the lock file's page cannot be mapped, the write journal's emptied header carries the
// generation instead (DK_JournalGeneration, DbWriteJournal.h): a new even value at every commit
// and every undo, and a marked header reads as odd. DK_KeyGeneration then reads the header (one
// call of the file layer), but under a shared hold of the gate, whose entry read it already, and
// under this process's own write (odd). A header without a generation (none written yet) gives
// none. Whether asking the generation costs a call so:
bool DK_KeyGenerationCosts(std::int32_t handle);
// The generation this process's last write left, right after its gate's release (0 = it
// committed); false when it does not know one (undone, or no generation).
bool DK_KeyGenerationLeft(std::int32_t handle, std::uint64_t& generation);
// Maps the page for a slot whose lock file was just opened, before its first table operation:
// 0, also on a file system that machines share (which maps it for nobody); else the file
// layer's error (112: the disk has no room for the page), and the next call tries again. On a
// file system of this machine every process that has the lock file open holds the page: one
// without it would miss the others' writes (their linked journals leave the journal's
// generation as it was).
std::uint32_t DK_MapLockFilePage(TDbSlot& slot);
// Gives the page up before the lock file of the slot is closed.
void DK_ForgetKeyGeneration(TDbSlot& slot);
// Whether the node cache still holds what the key file holds: this process was the last to leave
// the handle's write gate (it noted the generation it left with, and the generation still has
// that value, so nobody entered the gate since, and no dead write was undone). False without the
// shared page (with the journal's generation the write gate's entry tells it instead), after the
// lock file was closed, and once anyone else entered the gate.
bool DK_KeyCacheCurrent(std::int32_t handle);

// Which key nodes writes changed, in the same page, so that a process whose node cache holds some
// of them drops only those when the generation moved on (DK_ReloadKeyNodes), not all. A writer that
// commits stamps, for each node it changed (DK_JournalChangedNodes), the slot of the node's number
// modulo DK_NODE_STAMP_SLOTS with the generation it leaves, then notes that generation in
// DK_NODES_STAMPED_AT, before it makes the generation even. The stamps so tell of every change when
// that word holds the generation now: a slot's stamp is the generation of the last commit that
// changed any node of the slot. What moves the generation otherwise (a write undone, a dead
// writer's journal played back, a process of a build that does not stamp) leaves the word behind;
// the next writer that finds it so, or whose own begin played a journal back, counts every node as
// changed at the generation it leaves (DK_NODES_ALL_AT) instead of stamping.
constexpr std::size_t DK_NODES_STAMPED_AT = 1024;
constexpr std::size_t DK_NODES_ALL_AT = 1032;
constexpr std::size_t DK_NODE_STAMPS_AT = 2048;
constexpr std::size_t DK_NODE_STAMP_SLOTS = 256;
static_assert(DK_NODE_STAMPS_AT + DK_NODE_STAMP_SLOTS * sizeof(std::uint64_t) <= DK_GENERATION_BYTES);
// Key nodes written outside a write (without the gate: a caller of the kernel under the write lock
// alone) are stamped by nobody: the stamps no longer tell every change.
void DK_NodeStampsBroken(const TDbSlot& slot);
// Drops from the node cache the key file's nodes another process may have changed since this one
// last knew the cache current (its own commit, or the last call of this with the generation even):
// with the stamps whole, those whose slot was stamped later; else, and without the page, all
// (FileReload). For a caller that found the generation moved, holding the gate or the write lock
// (a call without either is safe too, only it may drop more). 0 or the cache's code.
std::int32_t DK_ReloadKeyNodes(std::int32_t handle);

// The release signal of a database's write locks, in the same shared page as the generation: a
// process that waits for another's write lock counts itself among the waiters, notes the
// release sequence before it asks for the lock and, refused, sleeps on the sequence; a process
// that gives a write lock up moves the sequence on at every release and wakes a waiter, but only
// while anyone waits. So a waiting process burns no time and the next one gets the lock as soon
// as it is free; and one that noted the sequence before its first attempt may sleep right after
// counting itself in (a release in between moved the sequence, even though it woke nobody). Without the page (a shared file system, or it cannot be mapped) a wait is a plain pause of
// at most DK_RELEASE_POLL_US, after which the waiter asks for the lock again; a waiter that a
// release did not reach (its holder died, say) looks again after a short time anyway.
constexpr std::size_t DK_RELEASE_SEQUENCE_AT = 64;  // byte offsets in the page, a cache line apart
constexpr std::size_t DK_RELEASE_WAITERS_AT = 128;
constexpr std::size_t DK_GATE_WAITERS_AT = 192;  // the reads waiting for the gate (DK_GateWaited)
// The gate's opening signal, in the same page: a writer that gives its exclusive hold up moves
// the sequence on and, while reads wait for the gate, wakes them all. A read that finds the gate
// taken so sleeps until the writer is out instead of asking again and again (each look a call of
// the file layer, and a wake-up of a process the writer shares its cores with). A holder that
// does not signal (a writer that died, the repair's descriptors of their own) is noticed by the
// read looking again after DK_GATE_LOOK_US. Without the page (a shared file system) a read waits
// by the file layer's own wait.
constexpr std::size_t DK_GATE_SEQUENCE_AT = 256;
// The nonce of the last write a live process gave up because a call of it failed (8 bytes, in
// the same page): a journal of that write is undone by whoever plays it back, even where it says
// what its write leaves and the files hold all of that (DbWriteJournal.h). Without the page a
// journal never says what its write leaves.
constexpr std::size_t DK_FAILED_WRITE_AT = 320;
// The 64-bit words at offset of the page, where this process has mapped it; nullptr otherwise.
inline std::uint64_t* DK_PageWords(const TDbSlot& slot, std::size_t offset)
{
    return slot.KeyGeneration
               ? reinterpret_cast<std::uint64_t*>(reinterpret_cast<unsigned char*>(slot.KeyGeneration) + offset)
               : nullptr;
}
inline std::uint64_t* DK_FailedWriteWord(const TDbSlot& slot) { return DK_PageWords(slot, DK_FAILED_WRITE_AT); }
// Where the linked journals of finished writes end (DbWriteJournal.h), in the same page: three
// 64-bit words, the head the journal's emptied header names, the end of the last of them and its
// nonce. Left by the writer whose commit added that journal and read by the next writer, each
// holding the gate exclusively; believed only where the header names the same head and the
// generation was even and not 0 when the reader entered (DK_GenerationMayHideDeadWrite).
constexpr std::size_t DK_JOURNAL_CHAIN_AT = 512;
inline std::uint64_t* DK_JournalChainWords(const TDbSlot& slot) { return DK_PageWords(slot, DK_JOURNAL_CHAIN_AT); }
// The lock table's change count (TLockTableView, DbLockTable.h), a 64-bit word in the same page.
// Every process that changes the table must move it (iDK_LockEnter maps the page before the
// first operation, DK_MapLockFilePage); nullptr without the page.
constexpr std::size_t DK_LOCK_TABLE_CHANGES_AT = 576;
std::uint64_t* DK_LockTableChangesWord(TDbSlot& slot);
// The write lock's holder (a 32-bit word in the same page: its lock id, 0 for none), a note
// beside the lock table, which alone decides who holds the lock. The holder notes itself once the
// table gave it the lock and takes the note back before it gives the lock up (inside its write:
// once the gate opens, DK_ReleaseAtGateOpen); a process waiting
// for the lock that finds another id noted sleeps on the release sequence without asking the
// table (every ask is a round of byte-range locks and node reads, and refused it only leads to
// the same sleep). A note a holder left behind (it died, or its id was taken over with its locks)
// is believed only until a wait ends without a release: the table is asked then, and takes a
// dead holder's lock out of the way. Without the page nothing is noted and the table is asked.
constexpr std::size_t DK_WRITE_LOCK_HOLDER_AT = 384;
// Notes lockId as the holder of the write lock, where this process has mapped the page.
void DK_NoteWriteLockHolder(std::int32_t handle, std::uint16_t lockId);
// Takes the note back where it names lockId.
void DK_ForgetWriteLockHolder(std::int32_t handle, std::uint16_t lockId);
// Whether the page, mapped by this process already, notes another id than lockId as the holder.
bool DK_WriteLockNotedElsewhere(std::int32_t handle, std::uint16_t lockId);
// The id the page notes as the holder, 0 without a note or without the page.
std::uint16_t DK_WriteLockNoted(std::int32_t handle);
// The nonce in DK_FAILED_WRITE_AT, 0 without the page.
std::uint64_t DK_FailedWriteNonce(const TDbSlot& slot);
constexpr std::uint32_t DK_GATE_LOOK_US = 10000;
constexpr std::uint32_t DK_RELEASE_POLL_US = 2000;
// The release sequence now; 0 without the page.
std::uint32_t DK_ReleaseSequence(std::int32_t handle);
// The release sequence now, where this process has mapped the page already (mapping it costs
// calls of the file layer, and a lock that is free needs none): false otherwise.
bool DK_ReleaseSequenceMapped(std::int32_t handle, std::uint32_t& sequence);
// Counts this process in among the waiters, and out again.
void DK_ReleaseWaitBegin(std::int32_t handle);
void DK_ReleaseWaitEnd(std::int32_t handle);
// Sleeps until the sequence is no longer sequence, a release wakes it, or timeoutUs passed.
void DK_ReleaseWait(std::int32_t handle, std::uint32_t sequence, std::uint32_t timeoutUs);
// The waiter that looks for the write lock again at short intervals (its lock id, a 32-bit word
// in the same page; 0 for none). A release wakes nobody while there is one: a holder that takes
// the lock again at once (the next write of its process) costs no wake-up of a waiter that would
// only find it taken, and one that does not come back leaves the lock to the looking waiter within
// DK_RELEASE_LOOK_US. The looking waiter hands the role on when it leaves its wait (it got the
// lock, or gave up): it wakes one sleeping waiter, which takes the role at its next wait. The
// other waiters sleep until so woken, or for a release while nobody looks. A role left by a
// process that ended is taken over by the next waiter that comes to wait.
constexpr std::size_t DK_RELEASE_LOOKER_AT = 448;
constexpr std::uint32_t DK_RELEASE_LOOK_US = 1000;
// When the looking waiter began to look (GetTickCount, a 32-bit word in the same page). Once it
// has looked for DK_RELEASE_LOOKER_FIRST_MS, every other process that waits for the lock leaves
// it to the looking one (DK_ReleaseLookerFirst), so that a process that writes again and again,
// or one that looks after its own time-out, does not keep it from the lock; for at most
// DK_RELEASE_LOOKER_FIRST_FOR_MS, in case the looking one stopped looking. The time is a trade:
// every time the lock goes to another process, that one reads again what the last writer changed
// and is woken on a core the others share, so writes in a row by one process go faster; but the
// role goes round the waiters one after the other, so the longest wait grows with it (16 writers
// writing without pause: with 20 ms about a tenth more writes a second than with 5 ms, and a
// longest wait of about 1.5 s instead of 0.4 s).
constexpr std::size_t DK_RELEASE_LOOKER_SINCE_AT = 452;
constexpr std::uint32_t DK_RELEASE_LOOKER_FIRST_MS = 20;
constexpr std::uint32_t DK_RELEASE_LOOKER_FIRST_FOR_MS = 100;
// Makes lockId the looking waiter where nobody is (or where the one noted ended); true when
// lockId is it now. False without the page.
bool DK_ReleaseLookerTake(std::int32_t handle, std::uint16_t lockId);
// Gives the role up where lockId has it, and wakes one sleeping waiter to take it.
void DK_ReleaseLookerLeave(std::int32_t handle, std::uint16_t lockId);
// The id noted as the looking waiter; 0 for none, or without the page mapped.
std::uint16_t DK_ReleaseLooker(std::int32_t handle);
// Whether a process waiting for the write lock with lockId (not the looking waiter) leaves it to
// the looking waiter now (above), the looking one's process still running. False without the page.
bool DK_ReleaseLookerFirst(std::int32_t handle, std::uint16_t lockId);
// A write lock was given up: moves the sequence on and wakes one waiter, when there is any and
// none looks (above). A waiter that leaves its wait
// without the write lock (it got a record lock, gave up, or waited for a busy table only) calls
// it again for the next one, so that a release wakes one process at a time and none is left
// asleep while the lock is free.
void DK_ReleaseSignal(std::int32_t handle);
// The write lock of lockId was given up while this process's write holds the gate exclusively:
// the next writer could only wait for the gate, so the release is signalled (and the holder's
// note taken back) once the gate opens, rather than now. The waiters sleep once, on the release
// sequence, and the one woken finds the gate open; a writer that did not wait may still take
// the lock meanwhile and wait for the gate.
void DK_ReleaseAtGateOpen(std::int32_t handle, std::uint16_t lockId);

}  // namespace kw
