// Worker commands over the exclusive-use marker of a folder. The worker keeps one marker
// object; its default folder is the object folder the command names.
//   exctest <folder>   -> ok 1|0   (IsExclusive with <folder> as object folder)
//   excholds           -> ok 1|0   (the marker is held open)
//   excclose           -> ok
#include <memory>
#include <string>
#include <vector>

#include "FakeProjectData.h"
#include "WorkerCommands.h"
#include "c_Projekt.h"

namespace kwtest {

namespace {

struct TMarkerState {
    TFakeConfigValues config;
    kw::TExclusive marker;
};

TMarkerState& Marker()
{
    static TMarkerState state;
    return state;
}

}  // namespace

void AddProjektCommands()
{
    RegisterWorkerCommand("exctest", [](const std::vector<std::string>& a) {
        Marker().config.objekt = a.at(0);
        return "ok " + std::to_string(Marker().marker.IsExclusive() ? 1 : 0);
    });
    RegisterWorkerCommand("excholds", [](const std::vector<std::string>&) {
        return "ok " + std::to_string(Marker().marker.HoldsMarker() ? 1 : 0);
    });
    RegisterWorkerCommand("excclose", [](const std::vector<std::string>&) {
        Marker().marker.Close();
        return std::string("ok");
    });
}

}  // namespace kwtest
