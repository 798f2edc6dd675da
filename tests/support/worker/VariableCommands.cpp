// Worker commands over the variable and component tables of a quantities database in a folder
// that several workers share, in an installation of the worker's own (real clock).
//   tovanopen <folder> <user id>   -> ok | err <code>   (the database linked to GlobalDbTovan)
//   varinsert <owner>              -> ok <id> | err <code>   (a new variable of component <owner>)
//   vardelete <id>                 -> ok 1 | ok 0   (the variable's delete with its cascade; test
//                                     point Variable.DeleteCascade inside its write lock)
//   btinsert                       -> ok <id> | err <code>   (a new root component)
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Clock.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "WorkerCommands.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Variable.h"
#include "std_db.h"

namespace kwtest {

namespace {

struct TovanSession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* db = nullptr;
};

TovanSession& Session()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static TovanSession* session = new TovanSession();
    return *session;
}

template <class TTable>
kw::TOwnedTable Table(char aLetter)
{
    if (!Session().db) throw std::runtime_error("no database open");
    return kw::TOwnedTable(new TTable(Session().db, aLetter, kw::kTovanDbRecLen, TTable::kRecLen));
}

}  // namespace

void AddVariableCommands()
{
    RegisterWorkerCommand("tovanopen", [](const std::vector<std::string>& a) {
        TovanSession& s = Session();
        if (!s.installation) {
            s.installation = std::make_unique<TempInstallation>();
            kw::SetClock(nullptr);
            kw::StdDBProviderInitialization();
            kw::SystemInfo()->SetIdTivonCurrentUser(WorkerArg<std::int32_t>(a, 1));
        }
        s.db = s.installation->Embedding().OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbTovan, a.at(0), "TOVAN");
        return s.db ? std::string("ok") : WorkerCodeReply(-1);
    });
    RegisterWorkerCommand("varinsert", [](const std::vector<std::string>& a) {
        kw::TOwnedTable t = Table<kw::TTbVariable>(kw::kTbVariableLetter);
        auto* table = static_cast<kw::TTbVariable*>(t.get());
        kw::TVariableRecord r{};
        table->InitRec(&r);
        r.IdBezug = WorkerArg<std::int32_t>(a, 0);
        r.KzBezug = 'B';
        const kw::string255 key = table->UpDateRec(&r, '1', {});
        if (table->LastError() != 0) return WorkerCodeReply(table->LastError());
        return "ok " + std::to_string(kw::KeyToInt(key, 11, 1));
    });
    RegisterWorkerCommand("vardelete", [](const std::vector<std::string>& a) {
        kw::TOwnedTable t = Table<kw::TTbVariable>(kw::kTbVariableLetter);
        const kw::string255 key = kw::string255::From(kw::IntToKey(11, WorkerArg<std::int32_t>(a, 0)));
        return std::string(kw::StdTbCoreOf(t.get())->DeleteRec('1', key) ? "ok 1" : "ok 0");
    });
    RegisterWorkerCommand("btinsert", [](const std::vector<std::string>&) {
        kw::TOwnedTable t = Table<kw::TTbBauteil>(kw::kTbBauteilLetter);
        auto* table = static_cast<kw::TTbBauteil*>(t.get());
        kw::TBauteilRecord r{};
        table->InitRec(&r);
        r.ZuBT = kw::kRootParent;
        const kw::string255 key = table->UpDateRec(&r, '1', {});
        if (table->LastError() != 0) return WorkerCodeReply(table->LastError());
        return "ok " + std::to_string(kw::KeyToInt(key, 11, 1));
    });
}

}  // namespace kwtest
