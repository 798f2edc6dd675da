// The kernel's step in the library's start-up list, and the reset tests use between cases.
// Called from the start-up thread (or a test) while no database is open.
#pragma once

namespace kw {

// Product ini "OSTREL.INI", all 40 slots free, no locking kinds, header-size check
// ("Unexpected size of DbFileHeader" through the assertion hook). Never throws.
void DK_Startup() noexcept;

// For tests: the state of DK_Startup plus every kernel setting back to its value at load.
void DK_ResetForTests() noexcept;

}  // namespace kw
