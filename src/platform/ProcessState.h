// Facts about the running process that the framework asks the system for: whether the
// embedding program runs as a console process, whether a debugger is attached, and the full
// name of the program file. Any thread.
#pragma once

#include <string>

namespace kw {

// Set by the embedding program when it runs without windows (a console process); false at load.
bool IsConsoleProcess() noexcept;
void SetConsoleProcess(bool value) noexcept;

// True while a tracer (a debugger) is attached to the process (TracerPid of the process status
// is not 0); false when that cannot be read.
bool DebuggerAttached();

// The program's file name as the framework names it: the command line's element 0 when it is an
// absolute path (of this system, or of a drive "x:" or a share as an embedding program may
// register it), else the file of the running executable; empty when neither is known.
std::string ProgramFileName();

}  // namespace kw
