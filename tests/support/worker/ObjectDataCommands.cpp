// Worker commands over a project folder's settings, several workers sharing one folder:
//   odcounter <folder> <char> <n>  -> ok <v1>,<v2>,...   (NextCounter n times; 0 = failed)
//   odsave <folder> <n>            -> ok <saves>          (n rounds of load, set a value, save,
//                                                           Updated; err torn <i> when a load
//                                                           did not see the whole file)
//   odset <folder> <section> <key> <int> -> ok            (SetValue of an integer)
#include <memory>
#include <string>
#include <vector>

#include "FakeProjectData.h"
#include "ReferenceEmbedding.h"
#include "WorkerCommands.h"
#include "c_ObjectData.h"

namespace kwtest {

namespace {

struct TObjectDataState {
    TObjectDataState() : embedding(std::make_unique<kw::TReferenceEmbedding>()) {}
    std::unique_ptr<kw::TReferenceEmbedding> embedding;
    TFakeConfigValues config;
    std::unique_ptr<kw::TProjectInfoImpl> project;
};

TObjectDataState& State() {
    static TObjectDataState state;
    return state;
}

kw::TProjectInfoImpl& Project(const std::string& folder) {
    TObjectDataState& s = State();
    if (!s.project || s.project->Directory() != folder) {
        s.config.objektstamm = folder;
        s.project = std::make_unique<kw::TProjectInfoImpl>();
        s.project->SetDirectory(folder);
        s.project->Load();
    }
    return *s.project;
}

}  // namespace

void AddObjectDataCommands() {
    RegisterWorkerCommand("odcounter", [](const std::vector<std::string>& a) {
        kw::TProjectInfoImpl& p = Project(a.at(0));
        const long long n = WorkerNumber(a.at(2));
        std::string values;
        for (long long i = 0; i < n; ++i) {
            if (i > 0) values += ',';
            values += std::to_string(p.NextCounter(a.at(1).at(0)));
        }
        return "ok " + values;
    });
    RegisterWorkerCommand("odsave", [](const std::vector<std::string>& a) {
        kw::TProjectInfoImpl& p = Project(a.at(0));
        const long long n = WorkerNumber(a.at(1));
        long long saves = 0;
        for (long long i = 0; i < n; ++i) {
            p.Load();
            kw::TProjectDataImpl& d = p.ProjectData();
            // The test names the project before it starts the workers: a load that read a
            // half-written file would miss the name.
            if (!d.LastResult() || d.Identifier != "Projekt") return "err torn " + std::to_string(i);
            d.ProjectDruckLogo = static_cast<int32_t>(i);
            if (d.Save()) ++saves;
            d.Updated(nullptr);
        }
        return "ok " + std::to_string(saves);
    });
    RegisterWorkerCommand("odset", [](const std::vector<std::string>& a) {
        kw::TProjectValue v;
        v.VType = kw::TProjectValue::Integer;
        v.Int = WorkerArg<int32_t>(a, 3);
        Project(a.at(0)).SetValue(a.at(1), a.at(2), v);
        return std::string("ok");
    });
}

}  // namespace kwtest
