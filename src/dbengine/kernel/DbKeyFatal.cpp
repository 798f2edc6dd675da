// The key engine's fatal stop: the one way a damaged key file ends the process.

#include "DbKeyFile.h"

#include "ProcessExit.h"
#include "UiHook.h"

namespace kw {

namespace {
bool g_readsMayMeetWrites = false;
}  // namespace

void DK_SetKeyReadsMayMeetWrites(bool on) { g_readsMayMeetWrites = on; }

void DK_KeyFatalStop(const char* step) {
    if (g_readsMayMeetWrites) throw EKeyReadMetWrite{};
    MessageBox(0, step, "FatalError", MB_OK | MB_TASKMODAL);
    KwExitProcess(kFatalErrorExitCode);
}

}  // namespace kw
