// Process-wide variables of the framework that the embedding program sets: the two hook
// interfaces and the running module. Assigned once before the framework is used, on the thread
// that uses it; read without a lock.
#pragma once

#include "Interfaces.h"
#include "ModulInterfaces.h"
#include "QTypen.h"

namespace kw {

// Nil until the embedding program assigns them; released by QVarsFinalization.
extern ComPtr<IModulDependentFunctions> ModulDependentFunctions;
extern ComPtr<IModulInformation> ModulInformation;

// The running module; KRONWALD at load.
extern t_Modul CurrentModul;

// The unit's shut-down step: releases the hook interfaces (they fail as "not initialised"
// afterwards). Never throws.
void QVarsFinalization() noexcept;

}  // namespace kw
