#include "StdDbKernel.h"

#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"

namespace kw {
namespace {

const TStdDbKernel kKernel{iDK_DbLock, iDK_DbUnlock, iDK_DbFlush, NodeCacheFileReload, iDK_KeyInsert, iDK_KeyDelete};
// What a test installed (nullptr: the kernel's own), and the calls in force with its gaps filled.
const TStdDbKernel* g_installed = nullptr;
TStdDbKernel g_current = kKernel;

}  // namespace

const TStdDbKernel* SetStdDbKernel(const TStdDbKernel* kernel) noexcept
{
    const TStdDbKernel* old = g_installed;
    g_installed = kernel;
    g_current = kernel ? *kernel : kKernel;
    if (!g_current.DbLock) g_current.DbLock = kKernel.DbLock;
    if (!g_current.DbUnlock) g_current.DbUnlock = kKernel.DbUnlock;
    if (!g_current.DbFlush) g_current.DbFlush = kKernel.DbFlush;
    if (!g_current.FileReload) g_current.FileReload = kKernel.FileReload;
    if (!g_current.KeyInsert) g_current.KeyInsert = kKernel.KeyInsert;
    if (!g_current.KeyDelete) g_current.KeyDelete = kKernel.KeyDelete;
    return old;
}

std::int32_t NodeCacheFileReload(std::uint16_t file, std::int32_t flag)
{
    // A key file's usual reload drops only what other processes changed since this one last knew.
    if (flag == 0 && DK_HandleOpen(file)) return DK_ReloadKeyNodes(file);
    INodeCache* cache = GetNodeCache();
    return cache ? cache->FileReload(file, flag) : static_cast<std::int32_t>(DKE_CacheNoRoom);
}

const TStdDbKernel& StdDbKernel() noexcept { return g_current; }

}  // namespace kw
