/*
 * Copies the header's four default constants into a settings record and, on request, installs that
 * record in the kernel.
 */
#include "DefaultKernelSettings.h"

namespace kw {

TDKKernelSettings DefaultKernelSettings()
{
    TDKKernelSettings s;
    s.LockingKinds = kDefaultLockingKinds;
    s.KeyCacheSize = kDefaultKeyCacheSize;
    s.NewDbVersion = kDefaultNewDbVersion;
    s.PendingLockTrace = kDefaultPendingLockTrace;
    return s;
}

void InstallDefaultKernelSettings()
{
    DK_SetKernelSettings(DefaultKernelSettings());
}

}  // namespace kw
