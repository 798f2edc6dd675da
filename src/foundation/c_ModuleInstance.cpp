#include "c_ModuleInstance.h"

#include <cstdint>

#include "QVars.h"

namespace kw {

std::unique_ptr<TNamedMutex> ModuleMutex;

bool ModuleAlreadyRunning(bool CheckOnlySelf)
{
    ModuleMutex.reset();
    bool result = false;
    uint32_t error = 0;
    ModuleMutex = TNamedMutex::Create(CurrentModulName, result, error);
    if (CheckOnlySelf || result) return result;
    for (const char* sibling : kSiblingModuleNames) {
        if (CurrentModulName == sibling) continue;
        bool held = false;
        // Probed and given up at once: only the sibling's own instance keeps its name.
        std::unique_ptr<TNamedMutex> probe = TNamedMutex::Create(sibling, held, error);
        if (held) return true;
    }
    return false;
}

}  // namespace kw
