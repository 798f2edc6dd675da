#include "kernel/DbSlots.h"

namespace kw {

// Zero-initialised static storage: every slot free at load, no constructor runs.
std::array<TDbSlot, DK_MAX_HANDLES + 1> DK_Slots{};
TDKSettings DK_Settings{};

void DK_ResetSlots()
{
    for (TDbSlot& slot : DK_Slots) slot = TDbSlot{};
}

}  // namespace kw
