#include "NorvaneXStartup.h"

#include "FormatSettings.h"
#include "KeyNameTexts.h"
#include "kernel/DbKernelStartup.h"
#include "kw_version.h"
#include "pf_Exports.h"

// Our own file version, read by the capability answer from the library file.
KW_PROJECT_VERSION_RECORD(0);

namespace kw {

// Each step is noexcept; the bridge itself does no work at load.
void NorvaneXInitialize() noexcept {
    FormatSettingsInitialize();  // format settings and the session time stamp
    KeyNameTextsInitialize();
    DK_Startup();  // database kernel: product ini name, free slots
}

void NorvaneXFinalize() noexcept {
    FinalizeBridge();  // registry first, then wrappers left in the unit globals
    FormatSettingsFinalize();  // clears the session time stamp
}

}  // namespace kw

namespace {

// Runs the shut-down list from a static object made at the end of the start-up list: its
// destructor is registered after every static object the loader built before us, so it
// runs before theirs, whether the library is unloaded or the process exits while the
// library is still loaded (a destructor function would run after them at exit).
struct TNorvaneXShutdown {
    ~TNorvaneXShutdown() { kw::NorvaneXFinalize(); }
};

__attribute__((constructor)) void NorvaneXLoad() {
    kw::NorvaneXInitialize();
    static TNorvaneXShutdown shutdown;
}

}  // namespace
