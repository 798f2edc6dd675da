/*
 * Keeps a process-wide atomic flag for console mode, scans the proc status file afresh on each
 * debugger query, and picks the program name from the command line or the executable path.
 */
#include "ProcessState.h"

#include <atomic>
#include <fstream>

#include "CommandLine.h"
#include "Modules.h"

namespace kw {

namespace {
std::atomic<bool> g_console{false};
}  // namespace

bool IsConsoleProcess() noexcept { return g_console.load(); }
void SetConsoleProcess(bool value) noexcept { g_console.store(value); }

bool DebuggerAttached()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    constexpr std::string_view kTracer = "TracerPid:";
    while (std::getline(in, line)) {
        if (line.compare(0, kTracer.size(), kTracer) != 0) continue;
        // The value is decimal, so one nonzero digit settles it: "TracerPid: 0" gives false,
        // "TracerPid: 1203" true at the '1'.
        for (std::size_t i = kTracer.size(); i < line.size(); ++i) {
            if (line[i] >= '1' && line[i] <= '9') return true;
        }
        return false;
    }
    return false;
}

std::string ProgramFileName()
{
    std::string name = ParamStr(0);
    // A bare "app" or relative "./app" fails both tests and falls back to the executable's path.
    const bool absolute = (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
                          (name.size() > 1 && name[1] == ':');
    return absolute ? name : ExecutablePath();
}

}  // namespace kw
