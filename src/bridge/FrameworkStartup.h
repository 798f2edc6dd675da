// The framework's part of a library's start-up list: the steps of the framework units in link
// order, shared by both libraries (each runs its profile selection before them and its own
// steps after them), and the unload that frees the bridge's registry before the list goes.
// Called from a library's load and unload functions (one thread) and by tests.
#pragma once

#include "StartupList.h"

namespace kw {

// The framework units' steps, from "FormatSettings" to the exchange brokers and the value
// mapper. A unit that fails to start leaves the units after it unstarted; the bridge does no
// work at load and serves requests either way.
TStartupTable FrameworkSteps() noexcept;

// A library's unload: the bridge's registry first (unregistering the clients' siblings and
// freeing the wrappers left in unit globals), then the list's started steps in reverse.
void FinalizeLibrary(TStartupList& list) noexcept;

}  // namespace kw
