// Worker commands of the project monitor, several workers sharing one project folder:
//   monpath <folder>            -> ok     (the monitor's Path; a new folder gets its header file)
//   monappend <user> <n>        -> ok     (n entries of the user: Start and Stop in turn)
#include <memory>
#include <string>
#include <vector>

#include "KwPtrns.h"
#include "ReferenceEmbedding.h"
#include "WorkerCommands.h"
#include "c_ProjectMonitor.h"

namespace kwtest {

namespace {

kw::TProjectMonitor& Monitor() {
    static kw::TReferenceEmbedding embedding;
    static kw::TProjectMonitor* monitor = kw::TKwSingleton::Create<kw::TProjectMonitor>();
    return *monitor;
}

}  // namespace

void AddMonitorCommands() {
    RegisterWorkerCommand("monpath", [](const std::vector<std::string>& a) {
        Monitor().SetPath(a.at(0));
        return std::string("ok");
    });
    RegisterWorkerCommand("monappend", [](const std::vector<std::string>& a) {
        kw::TProjectMonitor& m = Monitor();
        m.SetUser(a.at(0));
        const long long n = WorkerNumber(a.at(1));
        for (long long i = 0; i < n; ++i) {
            if (i % 2 == 0) {
                m.Start();
            } else {
                m.Stop();
            }
        }
        return std::string("ok");
    });
}

}  // namespace kwtest
