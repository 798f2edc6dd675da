// The calling thread's last-error code, as Windows keeps it per thread: units that report
// failures through a boolean result and a code set it here, their callers read it back.
// Any thread; each thread sees only its own code.
#pragma once

#include <cstdint>

namespace kw {

void SetLastError(uint32_t code) noexcept;
// The code last set on this thread; 0 on a thread that never set one.
uint32_t GetLastError() noexcept;

}  // namespace kw
