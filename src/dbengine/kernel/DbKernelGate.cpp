#include "kernel/DbKernelGate.h"

#include <atomic>

#include "Files.h"
#include "kernel/DbKernel.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

std::int32_t Hold(TDbSlot& slot, bool exclusive, std::uint32_t timeoutMs = OS_WAIT_FOREVER)
{
    const std::int32_t rc = iOS_ByteLockWait(slot.KeyFile, DK_KEY_GATE_OFFSET, exclusive, timeoutMs);
    if (rc == 0) slot.KeyGate = exclusive ? DK_GATE_EXCLUSIVE : DK_GATE_SHARED;
    return rc;
}

void Drop(TDbSlot& slot)
{
    iOS_ByteUnlock(slot.KeyFile, DK_KEY_GATE_OFFSET);
    slot.KeyGate = DK_GATE_NONE;
}

std::uint64_t* Generation(TDbSlot& slot)
{
    if (!slot.KeyGeneration && !slot.KeyGenerationTried && slot.LockFile > 0) {
        slot.KeyGenerationTried = true;
        void* page = nullptr;
        if (FileMapShared(slot.LockFile, DK_GENERATION_OFFSET, DK_GENERATION_BYTES, page) == 0)
            slot.KeyGeneration = static_cast<std::uint64_t*>(page);
    }
    return slot.KeyGeneration;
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

}  // namespace

std::int32_t iDK_ReadGateEnter(std::int32_t handle, std::uint32_t timeoutMs)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGateReads++ > 0 || slot.KeyGate != DK_GATE_NONE) return 0;
    return Hold(slot, false, timeoutMs);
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
    const std::int32_t rc = Hold(slot, true);
    if (rc == 0) MoveGeneration(slot, true);
    return rc;
}

std::int32_t iDK_WriteGateLeave(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGate != DK_GATE_EXCLUSIVE) return 0;
    MoveGeneration(slot, false);
    if (slot.KeyGateReads > 0) return Hold(slot, false);
    Drop(slot);
    return 0;
}

bool DK_WriteGateHeld(std::int32_t handle)
{
    return DK_HandleOpen(handle) && DK_Slot(handle).KeyGate == DK_GATE_EXCLUSIVE;
}

bool DK_KeyGeneration(std::int32_t handle, std::uint64_t& generation)
{
    if (!DK_HandleOpen(handle)) return false;
    std::uint64_t* g = Generation(DK_Slot(handle));
    if (!g) return false;
    generation = std::atomic_ref<std::uint64_t>(*g).load();
    return true;
}

namespace {

// A 32-bit word of the shared page, nullptr without the page.
std::uint32_t* SignalWord(std::int32_t handle, std::size_t offset)
{
    if (!DK_HandleOpen(handle)) return nullptr;
    std::uint64_t* page = Generation(DK_Slot(handle));
    return page ? reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(page) + offset) : nullptr;
}

}  // namespace

std::uint32_t DK_ReleaseSequence(std::int32_t handle)
{
    std::uint32_t* word = SignalWord(handle, DK_RELEASE_SEQUENCE_AT);
    return word ? std::atomic_ref<std::uint32_t>(*word).load() : 0;
}

void DK_ReleaseWaitBegin(std::int32_t handle)
{
    if (std::uint32_t* word = SignalWord(handle, DK_RELEASE_WAITERS_AT))
        std::atomic_ref<std::uint32_t>(*word).fetch_add(1);
}

void DK_ReleaseWaitEnd(std::int32_t handle)
{
    std::uint32_t* word = SignalWord(handle, DK_RELEASE_WAITERS_AT);
    if (!word) return;
    // Never below 0: the count of a process that died waiting may have been taken already.
    std::atomic_ref<std::uint32_t> waiters(*word);
    std::uint32_t now = waiters.load();
    while (now > 0 && !waiters.compare_exchange_weak(now, now - 1)) {
    }
}

void DK_ReleaseWait(std::int32_t handle, std::uint32_t sequence, std::uint32_t timeoutUs)
{
    FileWaitShared(SignalWord(handle, DK_RELEASE_SEQUENCE_AT), sequence, timeoutUs);
}

void DK_ReleaseSignal(std::int32_t handle)
{
    std::uint32_t* waiters = SignalWord(handle, DK_RELEASE_WAITERS_AT);
    if (!waiters || std::atomic_ref<std::uint32_t>(*waiters).load() == 0) return;
    std::uint32_t* sequence = SignalWord(handle, DK_RELEASE_SEQUENCE_AT);
    std::atomic_ref<std::uint32_t>(*sequence).fetch_add(1);
    // One at a time: the woken one takes the lock or, leaving its wait otherwise, wakes the next.
    FileWakeShared(sequence, 1);
}

void DK_ForgetKeyGeneration(TDbSlot& slot)
{
    if (slot.KeyGeneration) FileUnmapShared(slot.KeyGeneration, DK_GENERATION_BYTES);
    slot.KeyGeneration = nullptr;
    slot.KeyGenerationTried = false;
}

}  // namespace kw
