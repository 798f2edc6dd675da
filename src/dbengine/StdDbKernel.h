// The kernel calls that record I/O (io_Q32), the shared state of an open database and the
// database objects (std_db) make through one replaceable table, so that a test can count or fake
// them: the database write lock, its release, the flush, the node cache's reload of a file and
// the key changes. Lies between the kernel and record I/O: it calls only the kernel, and both
// record I/O and the database object call it. Installed and used on the kernel's one thread.
#pragma once

#include <cstdint>

#include "IWaitingForLock.h"
#include "kernel/DbKeyFile.h"

namespace kw {

struct TStdDbKernel {
    std::int32_t (*DbLock)(std::int32_t handle, std::uint16_t lockId, const char* areaName, IWaitingForLock* waiting);
    std::int32_t (*DbUnlock)(std::int32_t handle, std::uint16_t lockId);
    std::int32_t (*DbFlush)(std::int32_t handle);
    // The node cache's reload of a file (4163 without a node cache).
    std::int32_t (*FileReload)(std::uint16_t file, std::int32_t flag);
    // Key changes of the record access and record I/O (the kernel's key operations). A fake
    // may leave these nullptr: the kernel's own then answer.
    std::int32_t (*KeyInsert)(std::int32_t handle, const DbTachKey& key, std::int32_t recPos);
    std::int32_t (*KeyDelete)(std::int32_t handle, const DbTachKey& key, std::int32_t recPos);
};
// The node cache's reload of a file: its code, 4163 without a node cache. The usual reload of an
// open database's key file (flag 0) drops only what others changed (DK_ReloadKeyNodes).
std::int32_t NodeCacheFileReload(std::uint16_t file, std::int32_t flag);
// Installs the calls and returns the previous ones; nullptr restores the kernel's own.
const TStdDbKernel* SetStdDbKernel(const TStdDbKernel* kernel) noexcept;
// The calls in force, every member set.
const TStdDbKernel& StdDbKernel() noexcept;

}  // namespace kw
