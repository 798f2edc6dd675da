// Worker commands over the control file DATA.QDC. Lists are numbered from 1 in the order
// opened. User lines hold no blanks.
//   ctlopen <file>                 -> ok <list> | err <message words>
//   ctlclose <list>                -> ok
//   ctllock|ctlunlock <list>       -> ok
//   ctlmodify <list> <DB> <TB>     -> ok          (one change of the table, counted or published)
//   ctlchanged <list> <DB> <TB>    -> ok 1|0      (another process changed the table)
//   ctladduser <list> <line>       -> ok <index>
//   ctldeluser <list> <line>       -> ok <index>  (-1: not removed)
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestTable.h"
#include "WorkerCommands.h"
#include "c_ControlStream.h"

namespace kwtest {

namespace {

std::map<long long, std::unique_ptr<kw::TControlList>>& Lists() {
    static std::map<long long, std::unique_ptr<kw::TControlList>> lists;
    return lists;
}

kw::TControlList& ListOf(const std::vector<std::string>& a) { return *Lists().at(WorkerArg<long long>(a, 0)); }

kw::TControlStream& StreamOf(const std::vector<std::string>& a) {
    return *kw::ControlStreams().GetStream(ListOf(a).FileName());
}

bool StampsOn() { return true; }

}  // namespace

void AddControlCommands() {
    kw::SetTableStampListQuery(StampsOn);

    RegisterWorkerCommand("ctlopen", [](const std::vector<std::string>& a) {
        auto list = std::make_unique<kw::TControlList>(a.at(0));
        try {
            list->Open();
        } catch (const kw::Exception& e) {
            return "err " + e.Message();
        }
        const long long n = static_cast<long long>(Lists().size()) + 1;
        Lists()[n] = std::move(list);
        return "ok " + std::to_string(n);
    });
    RegisterWorkerCommand("ctlclose", [](const std::vector<std::string>& a) {
        Lists().erase(WorkerArg<long long>(a, 0));
        return std::string("ok");
    });
    RegisterWorkerCommand("ctllock", [](const std::vector<std::string>& a) {
        ListOf(a).Lock();
        return std::string("ok");
    });
    RegisterWorkerCommand("ctlunlock", [](const std::vector<std::string>& a) {
        ListOf(a).Unlock();
        return std::string("ok");
    });
    RegisterWorkerCommand("ctlmodify", [](const std::vector<std::string>& a) {
        ControlTestTable table(a.at(1).at(0), a.at(2).at(0));
        return std::string(ListOf(a).TableModify(&table) ? "ok" : "err 0");
    });
    RegisterWorkerCommand("ctlchanged", [](const std::vector<std::string>& a) {
        ControlTestTable table(a.at(1).at(0), a.at(2).at(0));
        return std::string(ListOf(a).IsTableChanged(&table) ? "ok 1" : "ok 0");
    });
    RegisterWorkerCommand("ctladduser", [](const std::vector<std::string>& a) {
        return "ok " + std::to_string(StreamOf(a).AddUser(a.at(1)));
    });
    RegisterWorkerCommand("ctldeluser", [](const std::vector<std::string>& a) {
        return "ok " + std::to_string(StreamOf(a).DeleteUser(a.at(1)));
    });
}

}  // namespace kwtest
