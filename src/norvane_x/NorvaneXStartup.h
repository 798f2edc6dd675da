// The start-up and shut-down list of libNorvane_X.so: its profile selection, then the
// framework's steps, initialised in order when the library loads and finalised in reverse when
// it unloads. Run by the library's load and unload functions (one thread); tests read the
// tables and may call both directly.
#pragma once

#include <span>

#include "StartupList.h"

namespace kw {

// The list's tables in order: the profile selection, the framework steps.
std::span<const TStartupTable> NorvaneXStartupTables() noexcept;

void NorvaneXInitialize() noexcept;
// The bridge's registry first, then the started steps in reverse.
void NorvaneXFinalize() noexcept;

}  // namespace kw
