// Process-wide variables of the framework that the embedding program sets: the two hook
// interfaces, the running module and its guard name, and the portable and debug-output switches. Assigned once before the framework is used, on the thread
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
// The name under which the running module guards itself against a second instance; empty at
// load, cleared by QVarsFinalization.
extern std::string CurrentModulName;
// Paths follow the program's drive (the program runs from a removable drive); false at load.
extern bool PortableDriveMode;
// The product-ini lookup and the database provider send debug texts; false at load.
extern bool DebugOutputEnabled;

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
// afterwards) and clears the module's guard name. Never throws.
void QVarsFinalization() noexcept;

}  // namespace kw
