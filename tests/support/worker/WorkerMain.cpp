// The test worker's loop: reads a command line from stdin, runs it, writes the reply line
// to stdout. "exit" (or the end of stdin) ends the worker.
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "WorkerCommands.h"

namespace kwtest {

namespace {
// The table is a function-local static, built on the first call, so registration and the loop in
// main share one map whichever asks first.
std::map<std::string, WorkerCommand>& Commands()
{
    static std::map<std::string, WorkerCommand> table;
    return table;
}
}  // namespace

void RegisterWorkerCommand(const std::string& name, WorkerCommand command)
{
    // A name registered twice keeps the later command, because the assignment replaces the earlier
    // entry without an error.
    Commands()[name] = std::move(command);
}

long long WorkerNumber(const std::string& text)
{
    size_t used = 0;
    // Base 0 lets the prefix choose the base, so "0x10" gives 16 and "010" is read as octal 8.
    // stoll itself throws when there are no digits or the value does not fit.
    const long long v = std::stoll(text, &used, 0);
    // stoll stops at the first character it cannot use: for "12x" used is 2 but the size is 3, so
    // trailing text is refused.
    if (used != text.size()) throw std::invalid_argument("not a number: " + text);
    return v;
}

}  // namespace kwtest

int main()
{
    // Every group must be added before the loop starts, since a command that is not in the table
    // is answered with "err unknown-command".
    kwtest::AddFileCommands();
    kwtest::AddKernelCommands();
    kwtest::AddControlCommands();
    kwtest::AddProfileCommands();
    kwtest::AddModuleCommands();
    kwtest::AddHelvikCommands();
    kwtest::AddUndoCommands();
    kwtest::AddTraceCommands();
    kwtest::AddProjektCommands();
    kwtest::AddObjectDataCommands();
    kwtest::AddMonitorCommands();
    kwtest::AddDatabaseCommands();
    kwtest::AddReadWriteLoadCommands();
    kwtest::AddMeasurementCommands();
    kwtest::AddCurrencyCommands();
    kwtest::AddVariableCommands();
    kwtest::AddMaterialCommands();
    kwtest::AddFormSetCommands();
    kwtest::AddStormCommands();
    kwtest::AddRecordingCommands();
    kwtest::AddOutageCommands();

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        // A blank line gets no reply at all, so a sender must not wait for one.
        if (name.empty()) continue;
        if (name == "exit") break;
        std::vector<std::string> args;
        for (std::string a; in >> a;) args.push_back(a);
        std::string reply;
        const auto it = kwtest::Commands().find(name);
        if (it == kwtest::Commands().end()) {
            reply = "err unknown-command";
        } else {
            // A command that throws, for instance on a missing argument, costs one "err exception"
            // reply and the worker goes on with the next line.
            try {
                reply = it->second(args);
            } catch (const std::exception& e) {
                reply = std::string("err exception ") + e.what();
            }
        }
        // The flush puts the reply into the pipe before the loop blocks on the next line, as the
        // test may be waiting for it.
        std::cout << reply << '\n' << std::flush;
    }
    return 0;
}
