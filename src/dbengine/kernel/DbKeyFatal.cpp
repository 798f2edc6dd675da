// The key engine's fatal stop: the one way a damaged key file ends the process.

#include "DbKeyFile.h"

#include "ProcessExit.h"
#include "UiHook.h"

namespace kw {

void DK_KeyFatalStop(const char* step) {
    MessageBox(0, step, "FatalError", MB_OK | MB_TASKMODAL);
    KwExitProcess(kFatalErrorExitCode);
}

}  // namespace kw
