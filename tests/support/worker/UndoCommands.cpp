// Worker commands over the undo stacks.
//   undostack <folder>  -> ok <file name>   (the worker keeps the stack and its open file until it ends)
#include <memory>
#include <string>
#include <vector>

#include "WorkerCommands.h"
#include "c_undo.h"

namespace kwtest {

void AddUndoCommands()
{
    RegisterWorkerCommand("undostack", [](const std::vector<std::string>& a) -> std::string {
        static std::vector<std::unique_ptr<kw::TVirtualStack>> stacks;
        stacks.push_back(std::make_unique<kw::TVirtualStack>(a.at(0)));
        if (!stacks.back()->HasFile()) return "err 5";
        return "ok " + stacks.back()->FileName();
    });
}

}  // namespace kwtest
