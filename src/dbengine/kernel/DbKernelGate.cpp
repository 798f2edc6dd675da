#include "kernel/DbKernelGate.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "AnsiString.h"
#include "Clock.h"

#include "Files.h"
#include "kernel/DbDataPages.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbLockTable.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

// Whether the handle's gate keeps waiting reads in by the mark (DK_GATE_MARK_OFFSET): on a file
// system that machines share, where the waiters of a byte-range lock queue at the server.
bool Marked(const TDbSlot& slot)
{
    return FileOnNetworkShare(slot.KeyFile);
}

void SignalOpened(TDbSlot& slot);

// A writer's exclusive hold turned into a read's opens the gate to the reads waiting for it: they
// are woken, as by Drop.
std::int32_t Hold(TDbSlot& slot, bool exclusive, std::uint32_t timeoutMs = OS_WAIT_FOREVER)
{
    slot.HoldGenerationKnown = false;
    if (exclusive && Marked(slot)) {
        // Gate and mark in one request, so that it is not granted while a read waits; the mark
        // is given up at once, so that the next read that comes to wait can set it.
        const std::int32_t rc = static_cast<std::int32_t>(
            FileLockByteWait(slot.KeyFile, DK_KEY_GATE_OFFSET, FileLockMode::Exclusive, timeoutMs, 2));
        if (rc != 0) return rc;
        slot.KeyGate = DK_GATE_EXCLUSIVE;
        FileUnlockByte(slot.KeyFile, DK_GATE_MARK_OFFSET);
        return 0;
    }
    const bool opens = !exclusive && slot.KeyGate == DK_GATE_EXCLUSIVE;
    const std::int32_t rc = iOS_ByteLockWait(slot.KeyFile, DK_KEY_GATE_OFFSET, exclusive, timeoutMs);
    if (rc == 0) slot.KeyGate = exclusive ? DK_GATE_EXCLUSIVE : DK_GATE_SHARED;
    if (opens) SignalOpened(slot);
    return rc;
}

// With the mark: a mark a writer could not give up on entry goes with the gate. Reads waiting
// for a writer's gate are woken once it is open.
void Drop(TDbSlot& slot)
{
    const bool exclusive = slot.KeyGate == DK_GATE_EXCLUSIVE;
    FileUnlockByte(slot.KeyFile, DK_KEY_GATE_OFFSET, Marked(slot) ? 2 : 1);
    slot.KeyGate = DK_GATE_NONE;
    slot.HoldGenerationKnown = false;
    if (exclusive) SignalOpened(slot);
}

// Maps the lock file's page once per lock file: 0, or the file layer's error.
std::uint32_t MapPage(TDbSlot& slot)
{
    slot.KeyGenerationTried = true;
    void* page = nullptr;
    const std::uint32_t rc = FileMapShared(slot.LockFile, DK_GENERATION_OFFSET, DK_GENERATION_BYTES, page);
    if (rc == 0) slot.KeyGeneration = static_cast<std::uint64_t*>(page);
    // The generations of another page (one made anew counts from the start again) say nothing of
    // what the node cache holds.
    slot.NodesValid = false;
    return rc;
}

std::uint64_t LoadWord(const TDbSlot& slot, std::size_t offset)
{
    return std::atomic_ref<const std::uint64_t>(*DK_PageWords(slot, offset)).load();
}
void StoreWord(const TDbSlot& slot, std::size_t offset, std::uint64_t value)
{
    std::atomic_ref<std::uint64_t>(*DK_PageWords(slot, offset)).store(value);
}
std::size_t NodeStampAt(std::int32_t node)
{
    return DK_NODE_STAMPS_AT + (static_cast<std::size_t>(node) % DK_NODE_STAMP_SLOTS) * sizeof(std::uint64_t);
}

std::uint64_t* Generation(TDbSlot& slot)
{
    if (!slot.KeyGeneration && !slot.KeyGenerationTried && slot.LockFile > 0) MapPage(slot);
    return slot.KeyGeneration;
}

// Whether the generation lives in the write journal's emptied header (DK_JournalGeneration): where
// the lock file's page cannot be mapped (a file system that machines share, a kind without
// locking). Asking it then costs a read.
bool InJournal(TDbSlot& slot)
{
    return Generation(slot) == nullptr;
}

// Moves the generation of a writer inside the gate: to the next odd value on entry (also from an
// odd one a writer that died inside left), to the next even one on leaving.
void MoveGeneration(TDbSlot& slot, bool entering)
{
    std::uint64_t* g = Generation(slot);
    if (!g) return;
    std::atomic_ref<std::uint64_t> generation(*g);
    const std::uint64_t now = generation.load();
    generation.store(entering ? (now + 1) | 1 : now + 1);
}

// What a writer that died inside its write leaves: a change generation that stays odd, or (without
// the shared page) a journal that stays filled. Asked with a hold of the gate, so no writer is
// inside.
// With the generation in the journal, the one read here serves the hold (DK_KeyGeneration).
bool DeadWriteLeft(std::int32_t handle, TDbSlot& slot)
{
    if (std::uint64_t* g = Generation(slot))
        return DK_GenerationMayHideDeadWrite(std::atomic_ref<std::uint64_t>(*g).load());
    std::uint64_t generation = 0;
    const std::int32_t header = DK_JournalGeneration(handle, generation);
    if (header != 0) return true;
    slot.HoldGeneration = generation;
    slot.HoldGenerationKnown = slot.KeyGate == DK_GATE_SHARED;
    return false;
}

// An open of one of the database's files for reading and writing, beside the handle's own.
std::int32_t OpenOwn(const TDbSlot& slot, char digit)
{
    std::int32_t fd = -1;
    const std::uint32_t err = FileOpen(AnsiString(std::string(slot.Name) + digit), FileAccess::ReadWrite,
                                       FileShare::ReadWrite, FileDisposition::OpenExisting, fd, kFileRandomAccess);
    return err == ERROR_SUCCESS ? fd : -static_cast<std::int32_t>(err);
}

// A 32-bit word of the shared page, nullptr without the page.
std::uint32_t* SignalWord(TDbSlot& slot, std::size_t offset)
{
    std::uint64_t* page = Generation(slot);
    return page ? reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(page) + offset) : nullptr;
}

std::uint32_t* SignalWord(std::int32_t handle, std::size_t offset)
{
    return DK_HandleOpen(handle) ? SignalWord(DK_Slot(handle), offset) : nullptr;
}

// The same where this process has mapped the page already (mapping it costs calls of the file
// layer, and a lock that is free needs none; the gate maps it at the first write anyway).
std::uint32_t* MappedWord(std::int32_t handle, std::size_t offset)
{
    if (!DK_HandleOpen(handle) || !DK_Slot(handle).KeyGeneration) return nullptr;
    return SignalWord(DK_Slot(handle), offset);
}

// Wakes one waiter for the write lock, where any waits.
void WakeOneWaiter(TDbSlot& slot)
{
    if (std::atomic_ref<std::uint32_t>(*SignalWord(slot, DK_RELEASE_WAITERS_AT)).load() > 0)
        FileWakeShared(SignalWord(slot, DK_RELEASE_SEQUENCE_AT), 1);
}

void ReleaseSignal(TDbSlot& slot);

// The gate was opened by this process's writer (given up, or turned into a shared hold): the
// sequence moves on after the lock is given up, so a read that saw the old value before it was
// refused finds it changed or is woken; the waiters are counted in before they look. A write lock
// given up inside the write is signalled now (DK_ReleaseAtGateOpen), its note taken back first.
void SignalOpened(TDbSlot& slot)
{
    const std::uint16_t released = slot.ReleaseAtGateOpen;
    slot.ReleaseAtGateOpen = 0;
    std::uint32_t* sequence = SignalWord(slot, DK_GATE_SEQUENCE_AT);
    if (!sequence) return;
    std::atomic_ref<std::uint32_t>(*sequence).fetch_add(1);
    std::uint32_t* waiters = SignalWord(slot, DK_GATE_WAITERS_AT);
    if (std::atomic_ref<std::uint32_t>(*waiters).load() > 0) FileWakeShared(sequence);
    if (released != 0) {
        std::uint32_t noted = released;
        std::atomic_ref<std::uint32_t>(*SignalWord(slot, DK_WRITE_LOCK_HOLDER_AT)).compare_exchange_strong(noted, 0);
        ReleaseSignal(slot);
    }
}

// A read's wait for the gate where the page signals its opening: it looks, and while a writer
// holds the gate sleeps on the sequence until the writer opens it (or DK_GATE_LOOK_US passed, for
// a holder that does not signal). At most timeoutMs by the clock; the looks that ended without a
// signal count towards it too, so a clock that does not move (a test's) still ends the wait.
std::int32_t WaitOpened(TDbSlot& slot, std::uint32_t* sequence, std::uint32_t timeoutMs)
{
    const std::uint32_t start = GetTickCount();
    std::uint64_t unsignalledUs = 0;
    for (;;) {
        const std::uint32_t seen = std::atomic_ref<std::uint32_t>(*sequence).load();
        const std::int32_t rc = Hold(slot, false, 0);
        if (rc != ERROR_LOCK_VIOLATION) return rc;
        std::uint32_t waitUs = DK_GATE_LOOK_US;
        if (timeoutMs != OS_WAIT_FOREVER) {
            const std::uint64_t spentUs =
                std::max<std::uint64_t>(std::uint64_t(GetTickCount() - start) * 1000, unsignalledUs);
            const std::uint64_t limitUs = std::uint64_t(timeoutMs) * 1000;
            if (spentUs >= limitUs) return rc;
            waitUs = static_cast<std::uint32_t>(std::min<std::uint64_t>(waitUs, limitUs - spentUs));
        }
        FileWaitShared(sequence, seen, waitUs);
        if (std::atomic_ref<std::uint32_t>(*sequence).load() == seen) unsignalledUs += waitUs;
    }
}

void CountIn(std::uint32_t* word)
{
    if (word) std::atomic_ref<std::uint32_t>(*word).fetch_add(1);
}

// Never below 0: the count of a process that died waiting may have been taken already.
void CountOut(std::uint32_t* word)
{
    if (!word) return;
    std::atomic_ref<std::uint32_t> count(*word);
    std::uint32_t now = count.load();
    while (now > 0 && !count.compare_exchange_weak(now, now - 1)) {
    }
}

// A read's shared hold of the gate: taken at once when it is free, else waited for (at most
// timeoutMs) with this process counted among the gate's waiters meanwhile, and where the gate is
// marked with the mark set, so that no writer comes in before it.
std::int32_t HoldShared(std::int32_t handle, TDbSlot& slot, std::uint32_t timeoutMs)
{
    const std::int32_t rc = Hold(slot, false, 0);
    if (rc != ERROR_LOCK_VIOLATION || timeoutMs == 0) return rc;
    std::uint32_t* waiters = SignalWord(handle, DK_GATE_WAITERS_AT);
    CountIn(waiters);
    const std::uint32_t start = GetTickCount();
    // What is left of the read's time.
    const auto left = [&]() -> std::uint32_t {
        if (timeoutMs == OS_WAIT_FOREVER) return OS_WAIT_FOREVER;
        const std::uint32_t spent = GetTickCount() - start;
        return spent >= timeoutMs ? 0 : timeoutMs - spent;
    };
    std::int32_t waited = 0;
    if (Marked(slot)) {
        // A read that a few writes in a row keep out sets the mark; the mark is free but while a
        // writer takes the gate.
        waited = Hold(slot, false, std::min(timeoutMs, DK_GATE_MARK_AFTER_MS));
        if (waited == ERROR_LOCK_VIOLATION && left() > 0) {
            waited = static_cast<std::int32_t>(
                FileLockByteWait(slot.KeyFile, DK_GATE_MARK_OFFSET, FileLockMode::Shared, left()));
            if (waited == 0) {
                const std::uint32_t rest = left();
                waited = rest > 0 ? Hold(slot, false, rest) : static_cast<std::int32_t>(ERROR_LOCK_VIOLATION);
                FileUnlockByte(slot.KeyFile, DK_GATE_MARK_OFFSET);
            }
        }
    } else if (std::uint32_t* sequence = SignalWord(slot, DK_GATE_SEQUENCE_AT)) {
        waited = WaitOpened(slot, sequence, timeoutMs);
    } else {
        waited = Hold(slot, false, timeoutMs);
    }
    CountOut(waiters);
    return waited;
}

}  // namespace

bool DK_LockFileAbsent(const TDbSlot& slot)
{
    return FileSearch(std::string(slot.Name) + '2') == ERROR_FILE_NOT_FOUND;
}

std::uint64_t DK_FailedWriteNonce(const TDbSlot& slot)
{
    const std::uint64_t* word = DK_FailedWriteWord(slot);
    return word ? std::atomic_ref<const std::uint64_t>(*word).load() : 0;
}

std::int32_t DK_RecoverDeadWrite(std::int32_t handle, std::uint32_t timeoutMs)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGate != DK_GATE_NONE) return 0;
    struct TOwn {
        std::int32_t Fd = -1;
        ~TOwn()
        {
            if (Fd > 0) FileClose(Fd);
        }
    } key, journal, data;
    // A handle open only to read may not hold the gate exclusively: it repairs through descriptors
    // of its own (its open shares writing with everyone, so they can be had).
    const bool own = !slot.IsWritable();
    if (own) {
        key.Fd = OpenOwn(slot, '1');
        if (key.Fd <= 0) return -key.Fd;
        if (const std::int32_t rc = iOS_ByteLockWait(key.Fd, DK_KEY_GATE_OFFSET, true, timeoutMs)) return rc;
        data.Fd = OpenOwn(slot, '0');
        if (data.Fd <= 0) return -data.Fd;
    } else if (const std::int32_t rc = Hold(slot, true, timeoutMs)) {
        return rc;
    }
    struct TRelease {
        TDbSlot& Slot;
        bool Held;
        ~TRelease()
        {
            if (Held) Drop(Slot);
        }
    } release{slot, !own};
    journal.Fd = OpenOwn(slot, DK_JOURNAL_DIGIT);
    // Without a journal file there is nothing to play back; one that exists but cannot be opened
    // (no descriptor left, a network file system that refuses) may hold the dead write: the
    // generation stays odd, so nobody reads what it left, and the next try plays it back.
    if (journal.Fd <= 0 && -journal.Fd != ERROR_FILE_NOT_FOUND) return -journal.Fd;
    bool restored = false;
    if (journal.Fd > 0) {
        const std::int32_t dataFd = own ? data.Fd : slot.DataFile;
        const std::int32_t keyFd = own ? key.Fd : slot.KeyFile;
        // Linked journals are followed where the page does not tell that their last writer finished;
        // without the page, where this process's own write was left, or nobody has the database
        // open (asked with the gate held: a process that writes meanwhile waits for it).
        std::uint64_t linkedKnown = DK_LINKED_UNKNOWN;
        if (Generation(slot))
            linkedKnown = DK_JournalLinkedKnown(handle);
        else if (DK_JournalLeft(handle) || DK_LockFileAbsent(slot))
            linkedKnown = 0;
        if (const std::int32_t rc =
                DK_JournalPlayBack(journal.Fd, dataFd, keyFd, std::string(slot.Name) + DK_JOURNAL_DIGIT, restored,
                                   DK_FailedWriteNonce(slot), linkedKnown))
            return rc;
    }
    if (std::uint64_t* g = Generation(slot)) {
        // Even again, and new: every process reloads what it holds of the files.
        std::atomic_ref<std::uint64_t> generation(*g);
        generation.store((generation.load() | 1) + 1);
    }
    if (restored) {
        slot.DataEndKnown = false;
        if (INodeCache* cache = GetNodeCache()) cache->FileReload(static_cast<std::uint16_t>(handle), 0);
    }
    return restored ? 1 : 0;
}

std::int32_t iDK_ReadGateEnter(std::int32_t handle, std::uint32_t timeoutMs)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGateReads++ > 0 || slot.KeyGate != DK_GATE_NONE) return 0;
    std::int32_t rc = HoldShared(handle, slot, timeoutMs);
    if (rc == 0 && DeadWriteLeft(handle, slot)) {
        // Nothing is read through what a dead writer left: its write is undone first.
        Drop(slot);
        DK_RecoverDeadWrite(handle, timeoutMs);
        rc = Hold(slot, false, timeoutMs);
        if (rc == 0 && DeadWriteLeft(handle, slot)) {
            Drop(slot);
            rc = ERROR_LOCK_VIOLATION;
        }
    }
    return rc;
}

std::int32_t iDK_ReadGateLeave(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGateReads == 0) return 0;
    if (--slot.KeyGateReads == 0 && slot.KeyGate == DK_GATE_SHARED) Drop(slot);
    return 0;
}

std::int32_t iDK_WriteGateEnter(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGate == DK_GATE_EXCLUSIVE) return 0;
    if (!slot.IsWritable()) return DKE_HandleNotWritable;
    // A shared hold is given up first: two processes turning their shared holds into
    // exclusive ones would wait for each other.
    if (slot.KeyGate == DK_GATE_SHARED) Drop(slot);
    // A wait without end that fails is a call that failed (the system's code means nothing
    // to the writer's callers).
    std::int32_t rc = Hold(slot, true);
    if (rc != 0) {
        DK_DataPagesDrop(handle);
        return DKE_FileIoError;
    }
    // (Asked before this write moves the generation.)
    const bool unchanged = DK_KeyCacheCurrent(handle);
    // The data pages this process's last write left hold what the file holds while nobody wrote
    // since; otherwise they are read again.
    if (!unchanged) DK_DataPagesDrop(handle);
    const std::uint64_t* g = Generation(slot);
    const std::uint64_t entry = g ? std::atomic_ref<const std::uint64_t>(*g).load() : 0;
    const bool dead = g && DK_GenerationMayHideDeadWrite(entry);
    MoveGeneration(slot, true);
    // A dead writer's journal is played back before this write keeps its own.
    rc = DK_JournalBegin(handle, unchanged, dead);
    slot.GenerationAtEntry = entry;
    slot.NodeStampsWhole =
        rc == 0 && g && !dead && LoadWord(slot, DK_NODES_STAMPED_AT) == entry && !DK_JournalRestoredAtBegin(handle);
    if (rc != 0) {
        MoveGeneration(slot, false);
        if (slot.KeyGateReads > 0)
            Hold(slot, false);
        else
            Drop(slot);
        return rc;
    }
    // With the generation in the journal, the write lock did not look (iDK_DbLock): the key nodes
    // another process changed since this one left the gate are dropped here, where the journal's
    // header was read anyway.
    if (InJournal(slot)) {
        const std::uint64_t found = DK_JournalGenerationAtBegin(handle);
        if (!slot.KeyCacheCurrent || found == 0 || found != slot.KeyCacheGeneration) {
            slot.KeyCacheCurrent = false;
            if (INodeCache* cache = GetNodeCache()) cache->FileReload(static_cast<std::uint16_t>(handle), 0);
        }
    }
    return 0;
}

std::int32_t DK_WriteAbandon(std::int32_t handle, bool& left)
{
    left = false;
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    std::int32_t rc = DK_JournalFailure(handle);
    if (rc == 0) rc = DKE_FileIoError;
    // Nothing of the change may reach the files: the data pages are dropped unwritten and a
    // pending cut given up; the journal puts back what went out already (nothing writes cached
    // nodes meanwhile). Then the changed key nodes are dropped unwritten too, and a held one is
    // read again from the files as they are now.
    DK_DataPagesDrop(handle);
    slot.CutPending = false;
    DK_JournalUndo(handle, left);
    if (INodeCache* cache = GetNodeCache()) cache->FileReload(static_cast<std::uint16_t>(handle), DK_RELOAD_DROP_CHANGED);
    // Both ends are known no more.
    slot.DataEndKnown = false;
    slot.FreeBoundKnown = false;
    DK_DebugOutFmt("a write of %s failed (%d) and was undone%s",
                   {std::string(slot.Name), rc, left ? " in part: its journal stays to finish it" : ""});
    return rc;
}

std::int32_t iDK_WriteGateLeave(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGate != DK_GATE_EXCLUSIVE) return 0;
    // Changes still in the data pages go out before the journal that can undo them is emptied
    // (not those of a write that failed: it is undone). The pages stay for this process's next
    // write where it committed with a generation it knows: the next write keeps them only where
    // nobody entered the gate since (iDK_WriteGateEnter).
    std::int32_t rc = DK_JournalFailure(handle);
    if (rc == 0) {
        DK_JournalPrepareCommit(handle);
        rc = DK_CutDataTail(handle);
        if (rc != 0) DK_JournalFail(handle, rc);
    }
    // The nodes this write changed are stamped with the generation it leaves (while its journal
    // still tells them); the stamps count once the commit notes that generation stamped, below.
    // Stamps of a write that is undone instead only make readers drop more.
    std::uint64_t* g = Generation(slot);
    const bool stamp = g && rc == 0 && slot.NodeStampsWhole && DK_JournalActive(handle);
    const std::uint64_t leaves = g ? std::atomic_ref<std::uint64_t>(*g).load() + 1 : 0;
    if (stamp) DK_JournalChangedNodes(handle, [&](std::int32_t node) { StoreWord(slot, NodeStampAt(node), leaves); });
    // The change is on the disk before the journal stops guarding it.
    if (rc == 0) rc = DK_JournalCommit(handle);
    bool left = false;
    if (rc != 0) DK_WriteAbandon(handle, left);
    // Once the gate is open others may write: the data file's end is no longer this process's to
    // keep, but while it holds the write lock (bulk writes). Forgotten here, it is read anew inside
    // the next write (outside one nothing keeps it).
    if (!slot.BulkWrites) {
        slot.DataEndKnown = false;
        slot.FreeBoundKnown = false;
    }
    if (rc == 0) {
        if (g) {
            // Without whole stamps every node counts as changed now; either way they are whole
            // again from here.
            if (!stamp) StoreWord(slot, DK_NODES_ALL_AT, leaves);
            StoreWord(slot, DK_NODES_STAMPED_AT, leaves);
        }
        MoveGeneration(slot, false);
        // Still inside: nobody else can have moved the generation since this process moved it.
        if (g) {
            slot.KeyCacheGeneration = std::atomic_ref<std::uint64_t>(*g).load();
            slot.KeyCacheCurrent = (slot.KeyCacheGeneration & 1) == 0;
            // The cache held what the files held when the write began, and nobody else wrote since.
            if (slot.NodesValid && slot.NodesValidAt == slot.GenerationAtEntry && slot.KeyCacheCurrent)
                slot.NodesValidAt = slot.KeyCacheGeneration;
        } else {
            slot.KeyCacheGeneration = DK_JournalGenerationLeft(handle);
            slot.KeyCacheCurrent = slot.KeyCacheGeneration != 0;
        }
    } else {
        // Undone: even again and new, so that every process (this one too) reloads what it holds.
        // Left half-way: odd, as after a writer that died inside, so that nobody reads the files
        // before the journal is played back.
        if (!left) MoveGeneration(slot, false);
        slot.KeyCacheCurrent = false;
    }
    if (!slot.KeyCacheCurrent || InJournal(slot) || DK_DataPagesChanged(handle)) DK_DataPagesDrop(handle);
    if (slot.KeyGateReads > 0) {
        const std::int32_t held = Hold(slot, false);
        if (held == 0 && slot.KeyCacheCurrent && InJournal(slot)) {
            slot.HoldGeneration = slot.KeyCacheGeneration;
            slot.HoldGenerationKnown = true;
        }
        return rc != 0 ? rc : held;
    }
    Drop(slot);
    return rc;
}

bool DK_WriteGateHeld(std::int32_t handle)
{
    return DK_HandleOpen(handle) && DK_Slot(handle).KeyGate == DK_GATE_EXCLUSIVE;
}

bool DK_KeyGeneration(std::int32_t handle, std::uint64_t& generation)
{
    if (!DK_HandleOpen(handle)) return false;
    TDbSlot& slot = DK_Slot(handle);
    if (std::uint64_t* g = Generation(slot)) {
        generation = std::atomic_ref<std::uint64_t>(*g).load();
        return true;
    }
    // This process's own write runs.
    if (slot.KeyGate == DK_GATE_EXCLUSIVE) {
        generation = 1;
        return true;
    }
    if (slot.KeyGate == DK_GATE_SHARED && slot.HoldGenerationKnown) {
        generation = slot.HoldGeneration;
        return generation != 0;
    }
    std::uint64_t stored = 0;
    const std::int32_t header = DK_JournalGeneration(handle, stored);
    if (header < 0) return false;
    generation = header > 0 ? 1 : stored;
    return generation != 0;
}

bool DK_KeyGenerationCosts(std::int32_t handle)
{
    return DK_HandleOpen(handle) && InJournal(DK_Slot(handle));
}

bool DK_KeyGenerationLeft(std::int32_t handle, std::uint64_t& generation)
{
    if (!DK_HandleOpen(handle)) return false;
    const TDbSlot& slot = DK_Slot(handle);
    if (!slot.KeyCacheCurrent) return false;
    generation = slot.KeyCacheGeneration;
    return true;
}

std::uint32_t DK_ReleaseSequence(std::int32_t handle)
{
    std::uint32_t* word = SignalWord(handle, DK_RELEASE_SEQUENCE_AT);
    return word ? std::atomic_ref<std::uint32_t>(*word).load() : 0;
}

bool DK_ReleaseSequenceMapped(std::int32_t handle, std::uint32_t& sequence)
{
    const std::uint32_t* word = MappedWord(handle, DK_RELEASE_SEQUENCE_AT);
    if (!word) return false;
    sequence = std::atomic_ref<const std::uint32_t>(*word).load();
    return true;
}

void DK_ReleaseWaitBegin(std::int32_t handle) { CountIn(SignalWord(handle, DK_RELEASE_WAITERS_AT)); }

void DK_ReleaseWaitEnd(std::int32_t handle) { CountOut(SignalWord(handle, DK_RELEASE_WAITERS_AT)); }

void DK_ReleaseWait(std::int32_t handle, std::uint32_t sequence, std::uint32_t timeoutUs)
{
    std::uint32_t* word = SignalWord(handle, DK_RELEASE_SEQUENCE_AT);
    // Without the page nothing wakes a waiter: it looks again after a short pause.
    FileWaitShared(word, sequence, word ? timeoutUs : std::min(timeoutUs, DK_RELEASE_POLL_US));
}

namespace {

void ReleaseSignal(TDbSlot& slot)
{
    std::uint32_t* sequence = SignalWord(slot, DK_RELEASE_SEQUENCE_AT);
    if (!sequence) return;
    // Moved first, then the waiters counted: a waiter that counted itself in after this looked
    // finds the sequence moved since it noted it.
    std::atomic_ref<std::uint32_t>(*sequence).fetch_add(1);
    // A looking waiter finds the lock free by itself.
    if (std::atomic_ref<std::uint32_t>(*SignalWord(slot, DK_RELEASE_LOOKER_AT)).load() != 0) return;
    // One at a time: the woken one takes the lock or, leaving its wait otherwise, wakes the next.
    WakeOneWaiter(slot);
}

}  // namespace

bool DK_ReleaseLookerTake(std::int32_t handle, std::uint16_t lockId)
{
    std::uint32_t* word = MappedWord(handle, DK_RELEASE_LOOKER_AT);
    if (lockId == 0 || !word) return false;
    std::atomic_ref<std::uint32_t> looker(*word);
    std::uint32_t noted = looker.load();
    if (noted == lockId) return true;
    if (noted != 0 && !iLT_IdOwnerGone(DK_Slot(handle).LockFile, static_cast<std::uint16_t>(noted))) return false;
    if (!looker.compare_exchange_strong(noted, lockId)) return false;
    std::atomic_ref<std::uint32_t>(*MappedWord(handle, DK_RELEASE_LOOKER_SINCE_AT)).store(GetTickCount());
    return true;
}

void DK_ReleaseLookerLeave(std::int32_t handle, std::uint16_t lockId)
{
    std::uint32_t* word = MappedWord(handle, DK_RELEASE_LOOKER_AT);
    std::uint32_t noted = lockId;
    if (lockId == 0 || !word || !std::atomic_ref<std::uint32_t>(*word).compare_exchange_strong(noted, 0)) return;
    WakeOneWaiter(DK_Slot(handle));
}

std::uint16_t DK_ReleaseLooker(std::int32_t handle)
{
    std::uint32_t* word = MappedWord(handle, DK_RELEASE_LOOKER_AT);
    return word ? static_cast<std::uint16_t>(std::atomic_ref<std::uint32_t>(*word).load()) : 0;
}

bool DK_ReleaseLookerFirst(std::int32_t handle, std::uint16_t lockId)
{
    const std::uint16_t looker = DK_ReleaseLooker(handle);
    if (looker == 0 || looker == lockId) return false;
    const std::uint32_t looked =
        GetTickCount() - std::atomic_ref<std::uint32_t>(*MappedWord(handle, DK_RELEASE_LOOKER_SINCE_AT)).load();
    if (looked < DK_RELEASE_LOOKER_FIRST_MS || looked >= DK_RELEASE_LOOKER_FIRST_FOR_MS) return false;
    return !iLT_IdOwnerGone(DK_Slot(handle).LockFile, looker);
}

void DK_ReleaseSignal(std::int32_t handle)
{
    if (DK_HandleOpen(handle)) ReleaseSignal(DK_Slot(handle));
}

void DK_ReleaseAtGateOpen(std::int32_t handle, std::uint16_t lockId)
{
    if (DK_HandleOpen(handle)) DK_Slot(handle).ReleaseAtGateOpen = lockId;
}

void DK_NoteWriteLockHolder(std::int32_t handle, std::uint16_t lockId)
{
    if (std::uint32_t* word = MappedWord(handle, DK_WRITE_LOCK_HOLDER_AT))
        std::atomic_ref<std::uint32_t>(*word).store(lockId);
}

void DK_ForgetWriteLockHolder(std::int32_t handle, std::uint16_t lockId)
{
    std::uint32_t* word = MappedWord(handle, DK_WRITE_LOCK_HOLDER_AT);
    if (!word) return;
    // Only this id's own note: another id noted since (its lock taken after this one's was
    // taken away) keeps its note.
    std::uint32_t noted = lockId;
    std::atomic_ref<std::uint32_t>(*word).compare_exchange_strong(noted, 0);
}

bool DK_WriteLockNotedElsewhere(std::int32_t handle, std::uint16_t lockId)
{
    const std::uint16_t noted = DK_WriteLockNoted(handle);
    return noted != 0 && noted != lockId;
}

std::uint16_t DK_WriteLockNoted(std::int32_t handle)
{
    const std::uint32_t* word = MappedWord(handle, DK_WRITE_LOCK_HOLDER_AT);
    return word ? static_cast<std::uint16_t>(std::atomic_ref<const std::uint32_t>(*word).load()) : 0;
}

bool DK_GateWaited(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return false;
    std::uint32_t* waiters = SignalWord(handle, DK_GATE_WAITERS_AT);
    return !waiters || std::atomic_ref<std::uint32_t>(*waiters).load() > 0;
}

std::uint64_t* DK_LockTableChangesWord(TDbSlot& slot)
{
    return Generation(slot) ? DK_PageWords(slot, DK_LOCK_TABLE_CHANGES_AT) : nullptr;
}

std::uint32_t DK_MapLockFilePage(TDbSlot& slot)
{
    if (slot.KeyGeneration || slot.LockFile <= 0) return 0;
    const std::uint32_t rc = MapPage(slot);
    if (rc == 0 || rc == ERROR_NOT_SUPPORTED) return 0;
    slot.KeyGenerationTried = false;
    return rc;
}

void DK_ForgetKeyGeneration(TDbSlot& slot)
{
    if (slot.KeyGeneration) FileUnmapShared(slot.KeyGeneration, DK_GENERATION_BYTES);
    slot.KeyGeneration = nullptr;
    slot.KeyGenerationTried = false;
    // A lock file made anew counts its generation from the start again, and its table's changes.
    slot.KeyCacheCurrent = false;
    slot.NodesValid = false;
    slot.LockTableView = TLockTableView{};
}

void DK_NodeStampsBroken(const TDbSlot& slot)
{
    if (slot.KeyGeneration) StoreWord(slot, DK_NODES_STAMPED_AT, 0);
}

std::int32_t DK_ReloadKeyNodes(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    INodeCache* cache = GetNodeCache();
    if (!cache) return DKE_CacheNoRoom;
    TDbSlot& slot = DK_Slot(handle);
    const auto file = static_cast<std::uint16_t>(handle);
    std::uint64_t* g = Generation(slot);
    if (!g) {
        slot.NodesValid = false;
        return cache->FileReload(file, 0);
    }
    // The generation first: stamps read after it are at least as new as the commits it tells of.
    const std::uint64_t now = std::atomic_ref<const std::uint64_t>(*g).load();
    const bool even = (now & 1) == 0 && now != 0;
    const std::uint64_t since = slot.NodesValidAt;
    const bool whole = slot.NodesValid && even && now >= since && LoadWord(slot, DK_NODES_STAMPED_AT) == now &&
                       LoadWord(slot, DK_NODES_ALL_AT) <= since;
    const std::int32_t rc =
        whole ? cache->FileReloadNodes(file, [&](std::int32_t node) { return LoadWord(slot, NodeStampAt(node)) > since; })
              : cache->FileReload(file, 0);
    slot.NodesValid = rc == 0 && even;
    slot.NodesValidAt = now;
    return rc;
}

bool DK_KeyCacheCurrent(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return false;
    TDbSlot& slot = DK_Slot(handle);
    if (!slot.KeyCacheCurrent) return false;
    std::uint64_t* g = Generation(slot);
    return g && std::atomic_ref<std::uint64_t>(*g).load() == slot.KeyCacheGeneration;
}

}  // namespace kw
