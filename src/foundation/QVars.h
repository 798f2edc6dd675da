// Process-wide variables of the framework that the embedding program sets: the two hook
// interfaces and the running module. Assigned once before the framework is used, on the thread
// that uses it; read without a lock.
#pragma once

#include <string>

#include "Interfaces.h"
#include "ModulInterfaces.h"
#include "QTypen.h"

namespace kw {

// Nil until the embedding program assigns them; released by QVarsFinalization.
extern ComPtr<IModulDependentFunctions> ModulDependentFunctions;
extern ComPtr<IModulInformation> ModulInformation;

// The running module; KRONWALD at load.
extern t_Modul CurrentModul;

// --- product display names ------------------------------------------------------------
// The names shown for the main product and for Tessly; a branding record may replace them.
inline constexpr const char* kDefaultMainProductDisplayName = "TORVIK";
inline constexpr const char* kDefaultTesslyDisplayName = "TESSLY";
extern std::string MainProductDisplayName;
extern std::string TesslyDisplayName;
// Puts both names back to their defaults (tests, shut-down).
void ResetProductDisplayNames() noexcept;
// --------------------------------------------------------------------------------------

// The unit's shut-down step: releases the hook interfaces (they fail as "not initialised"
// afterwards). Never throws.
void QVarsFinalization() noexcept;

}  // namespace kw
