// The program's command line as the process registered it: the host's arguments by
// default, settable for tests and embedding programs. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Replaces the registered command line (element 0 is the program). An empty list
// returns to the process's own command line.
void SetCommandLine(std::vector<std::string> args);
// The registered command line, else the process's own (from the system).
std::vector<std::string> GetCommandLine();

// Number of arguments after the program.
int ParamCount();
// Argument i (0 = the program); empty beyond the last one or below 0.
std::string ParamStr(int i);

}  // namespace kw
