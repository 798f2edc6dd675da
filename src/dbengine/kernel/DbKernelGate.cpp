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

void DK_ForgetKeyGeneration(TDbSlot& slot)
{
    if (slot.KeyGeneration) FileUnmapShared(slot.KeyGeneration, DK_GENERATION_BYTES);
    slot.KeyGeneration = nullptr;
    slot.KeyGenerationTried = false;
}

}  // namespace kw
