#include "kernel/DbKernelStartup.h"

#include "KWdebug.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {
constexpr const char* kProductIniName = "OSTREL.INI";
}

void DK_Startup() noexcept
{
    try {
        OS_SetProductIniName(kProductIniName);
        DK_ResetSlots();
        DK_Settings.LockingKinds.fill(false);
        // The layout is fixed at compile time; the check stays for the log of a broken build.
        KW_ASSERT(sizeof(DbFileHeader) == kDbFileHeaderSize, "Unexpected size of DbFileHeader");
    } catch (...) {
        // A start-up step never lets an exception out (an Abort answer of the assertion box).
    }
}

void DK_ResetForTests() noexcept
{
    DK_Settings = TDKSettings{};
    DK_Startup();
}

}  // namespace kw
