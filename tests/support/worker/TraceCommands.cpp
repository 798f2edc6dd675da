// Worker commands over the user trace, run against the test's temporary installation (the
// worker inherits its folder variables).
//   traceinstall <workstation> <user>  -> ok   (the reference embedding's hooks, trace switched on)
//   tracelines <folder> <tag> <n>      -> ok <n> | err <i>   (n action lines "<tag>-<i>", each
//                                         flushed on its own to <folder>/UserTrace.log)
#include <memory>
#include <string>
#include <vector>

#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "SystemNames.h"
#include "WorkerCommands.h"
#include "c_LogHandler.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"

namespace kwtest {

namespace {
// How often one line's flush is tried when the range stays locked by the other writer.
constexpr int kFlushAttempts = 100;
}  // namespace

void AddTraceCommands()
{
    RegisterWorkerCommand("traceinstall", [](const std::vector<std::string>& a) -> std::string {
        static std::unique_ptr<kw::TReferenceEmbedding> embedding;
        kw::SetComputerName(a.at(0));
        kw::SetUserName(a.at(1));
        embedding = std::make_unique<kw::TReferenceEmbedding>();
        kw::SystemInfo()->FSyskonSystem()->TraceApplication = true;
        return "ok";
    });
    RegisterWorkerCommand("tracelines", [](const std::vector<std::string>& a) -> std::string {
        auto trace = kw::NewUserTrace();
        trace->SetTraceKinds({kw::TUserTraceKind::toAction});
        trace->SetTraceCategories({kw::TTraceCategory::tcAll});
        trace->SetPath(a.at(0));
        const int n = WorkerArg<int>(a, 2);
        for (int i = 0; i < n; ++i) {
            kw::TTraceAction action{a.at(1) + "-" + std::to_string(i), i, false, 0};
            auto item = trace->CreateActionItem();
            if (!item) return "err " + std::to_string(i);
            item->AssignAction(&action);
            for (int attempt = 0; attempt < kFlushAttempts && !trace->Flushed(); ++attempt) trace->FlushItems();
            if (!trace->Flushed()) return "err " + std::to_string(i);
        }
        return "ok " + std::to_string(n);
    });
}

}  // namespace kwtest
