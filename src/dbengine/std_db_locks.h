// The kernel calls behind the record locks of the database object, replaceable so that a test
// can answer them from a script. Installed and used on the kernel's one thread.
#pragma once

#include <cstdint>

#include "IWaitingForLock.h"

namespace kw {

struct TStdDbRecordLockKernel {
    std::int32_t (*RecordLock)(std::int32_t handle, std::uint16_t lockId, bool exclusive, IWaitingForLock* waiting,
                               const char* recordName);
    std::int32_t (*RecordUnlock)(std::int32_t handle, std::uint16_t lockId, const char* recordName);
    // The node cache's reload of a file (4163 without a node cache).
    std::int32_t (*FileReload)(std::uint16_t file, std::int32_t flag);
};
// Installs the calls and returns the previous ones; nullptr restores the kernel's own.
const TStdDbRecordLockKernel* SetStdDbRecordLockKernel(const TStdDbRecordLockKernel* kernel) noexcept;

}  // namespace kw
