// The key engine's fatal stop and the installed node cache.

#include "DbKeyFile.h"

#include "ProcessExit.h"
#include "UiHook.h"

namespace kw {

void DK_KeyFatalStop(const char* step) {
    MessageBox(0, step, "FatalError", MB_OK | MB_TASKMODAL);
    KwExitProcess(kFatalErrorExitCode);
}

}  // namespace kw
