#include "NorvaneXStartup.h"

#include "kw_version.h"
#include "pf_Exports.h"

// Our own file version, read by the capability answer from the library file.
KW_PROJECT_VERSION_RECORD(0);

namespace kw {

void NorvaneXInitialize() noexcept {
    // The bridge itself does no work at load.
}

void NorvaneXFinalize() noexcept {
    FinalizeBridge();
}

}  // namespace kw

namespace {

__attribute__((constructor)) void NorvaneXLoad() { kw::NorvaneXInitialize(); }
__attribute__((destructor)) void NorvaneXUnload() { kw::NorvaneXFinalize(); }

}  // namespace
