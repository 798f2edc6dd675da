// Worker commands over the module single-instance test.
//   modulerunning <name> <checkOnlySelf 0|1> -> ok 0|1   (the worker keeps its guard afterwards)
#include <string>

#include "QVars.h"
#include "WorkerCommands.h"
#include "c_ModuleInstance.h"

namespace kwtest {

void AddModuleCommands()
{
    RegisterWorkerCommand("modulerunning", [](const std::vector<std::string>& a) {
        kw::CurrentModulName = a.at(0);
        return "ok " + std::to_string(kw::ModuleAlreadyRunning(WorkerArg<int>(a, 1) != 0) ? 1 : 0);
    });
}

}  // namespace kwtest
