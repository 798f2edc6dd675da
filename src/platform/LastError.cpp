/*
 * Keeps the code in thread-local storage, so no lock is needed.
 */
#include "LastError.h"

namespace kw {

namespace {
thread_local uint32_t t_lastError = 0;
}

void SetLastError(uint32_t code) noexcept { t_lastError = code; }

uint32_t GetLastError() noexcept { return t_lastError; }

}  // namespace kw
