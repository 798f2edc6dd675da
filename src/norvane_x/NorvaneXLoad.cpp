// Load and unload of libNorvane_X.so: its version record and the functions that run its
// start-up list.
#include "NorvaneXStartup.h"
#include "kw_version.h"

// Our own file version, read by the capability answer from the library file.
KW_PROJECT_VERSION_RECORD(0);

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
