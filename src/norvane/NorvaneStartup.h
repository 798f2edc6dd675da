// The start-up and shut-down list of libNorvane.so: its profile selection, the framework's
// steps, then its own catalogue-type name tables, initialised in order when the library loads
// and finalised in reverse when it unloads. Run by the library's load and unload functions (one thread); tests read the
// tables and may call both directly.
#pragma once

#include <span>

#include "StartupList.h"

namespace kw {

// The list's tables in order: the profile selection, the framework steps, its own steps.
std::span<const TStartupTable> NorvaneStartupTables() noexcept;

void NorvaneInitialize() noexcept;
// The bridge's registry first, then the started steps in reverse.
void NorvaneFinalize() noexcept;

}  // namespace kw
