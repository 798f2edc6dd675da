#include "kernel/DbKernelGate.h"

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
    return Hold(slot, true);
}

std::int32_t iDK_WriteGateLeave(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.KeyGate != DK_GATE_EXCLUSIVE) return 0;
    if (slot.KeyGateReads > 0) return Hold(slot, false);
    Drop(slot);
    return 0;
}

bool DK_WriteGateHeld(std::int32_t handle)
{
    return DK_HandleOpen(handle) && DK_Slot(handle).KeyGate == DK_GATE_EXCLUSIVE;
}

}  // namespace kw
