#include "kernel/DbSlots.h"

#include "Files.h"

namespace kw {

// Zero-initialised static storage: every slot free at load, no constructor runs.
std::array<TDbSlot, DK_MAX_HANDLES + 1> DK_Slots{};
TDKSettings DK_Settings{};

uint32_t DK_FilesFailures(int32_t h)
{
    if (!DK_HandleOpen(h)) return 0;
    const TDbSlot& slot = DK_Slot(h);
    return FileFailures(slot.DataFile) + FileFailures(slot.KeyFile);
}

void DK_ResetSlots()
{
    for (TDbSlot& slot : DK_Slots) slot = TDbSlot{};
}

}  // namespace kw
