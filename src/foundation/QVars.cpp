#include "QVars.h"

namespace kw {

ComPtr<IModulDependentFunctions> ModulDependentFunctions;
ComPtr<IModulInformation> ModulInformation;
t_Modul CurrentModul = t_Modul::KRONWALD;
std::string CurrentModulName;
bool PortableDriveMode = false;
bool DebugOutputEnabled = false;

// --- product display names ------------------------------------------------------------
std::string MainProductDisplayName = kDefaultMainProductDisplayName;
std::string TesslyDisplayName = kDefaultTesslyDisplayName;

void ResetProductDisplayNames() noexcept {
    // The defaults fit the string's own buffer: building them never allocates, and the swap
    // releases whatever a longer name held.
    std::string(kDefaultMainProductDisplayName).swap(MainProductDisplayName);
    std::string(kDefaultTesslyDisplayName).swap(TesslyDisplayName);
}
// --------------------------------------------------------------------------------------

void QVarsFinalization() noexcept {
    ResetProductDisplayNames();
    // Moved out first so that a Release that reaches back into the holders sees them empty.
    ComPtr<IModulDependentFunctions> functions = std::move(ModulDependentFunctions);
    ComPtr<IModulInformation> information = std::move(ModulInformation);
    ModulDependentFunctions = nullptr;
    ModulInformation = nullptr;
    CurrentModulName.clear();
    CurrentModulName.shrink_to_fit();
}

}  // namespace kw
