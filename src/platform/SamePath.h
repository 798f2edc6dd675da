// The one comparison of file paths: do two names denote the same file? Used by the kernel's
// open table and by every layer that keeps files by name. Pure function; any thread.
#pragma once

#include <string_view>

namespace kw {

// True when both paths are the same after '\' became '/' and a trailing delimiter was dropped
// (the root "/" keeps its one). The bytes are then compared exactly: on this system two names
// that differ in case are two files, and a name is never equal to a longer one it begins.
bool SamePath(std::string_view a, std::string_view b);

}  // namespace kw
