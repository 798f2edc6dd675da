// Whether the running module, or one of its sibling modules, already runs for this user:
// every module instance keeps a named mutex of its guard name open for its lifetime. Called
// on the thread that uses the framework.
#pragma once

#include <memory>

#include "NamedMutex.h"

namespace kw {

// The sibling modules' guard names, probed in this order.
inline constexpr const char* kSiblingModuleNames[] = {"Fenn", "Tovan", "Sarvi"};

// The mutex of the module's guard name; empty at load. Held until the next test or the end of
// the process.
extern std::unique_ptr<TNamedMutex> ModuleMutex;

// Gives up the previous ModuleMutex, creates the mutex of CurrentModulName and keeps it: true
// when the name was already held. Unless CheckOnlySelf, and when the own name was free, each
// sibling name other than CurrentModulName (compared case-sensitively) is probed and released
// at once: true at the first one that is held. An empty guard name is never held; a mutex that
// cannot be created counts as not held.
bool ModuleAlreadyRunning(bool CheckOnlySelf);

}  // namespace kw
