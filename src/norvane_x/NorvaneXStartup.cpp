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

__attribute__((constructor)) void NorvaneXLoad() { kw::NorvaneXInitialize(); }
__attribute__((destructor)) void NorvaneXUnload() { kw::NorvaneXFinalize(); }

}  // namespace
