// Worker commands over the currency table of a master-data database in a folder that several
// workers share, in an installation of the worker's own (real clock).
//   curopen <folder> <user id>   -> ok | err <code>   (the database linked to GlobalDbStamm)
//   curload                      -> ok <currencies in the list>   (the list read afresh)
//   curcount                     -> ok <records of the currency table>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Clock.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "WorkerCommands.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "masterdata/pf_Waehrung.h"
#include "std_db.h"

namespace kwtest {

namespace {

struct CurrencySession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* db = nullptr;
};

CurrencySession& Session()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static CurrencySession* session = new CurrencySession();
    return *session;
}

}  // namespace

void AddCurrencyCommands()
{
    RegisterWorkerCommand("curopen", [](const std::vector<std::string>& a) {
        CurrencySession& s = Session();
        if (!s.installation) {
            s.installation = std::make_unique<TempInstallation>();
            kw::SetClock(nullptr);
            kw::StdDBProviderInitialization();
            kw::SystemInfo()->SetIdTivonCurrentUser(WorkerArg<std::int32_t>(a, 1));
        }
        s.db = s.installation->Embedding().OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbStamm, a.at(0), "STAMM");
        return s.db ? std::string("ok") : WorkerCodeReply(-1);
    });
    RegisterWorkerCommand("curload", [](const std::vector<std::string>&) {
        if (!Session().db) throw std::runtime_error("no database open");
        kw::ClearCurrencyList();
        return "ok " + std::to_string(kw::GetCurrencyList().size());
    });
    RegisterWorkerCommand("curcount", [](const std::vector<std::string>&) {
        if (!Session().db) throw std::runtime_error("no database open");
        kw::TOwnedTable t(new kw::TTbWaehrung(Session().db));
        return "ok " + std::to_string(kw::StdTbCoreOf(t.get())->GetRecCount(nullptr, '1', {}));
    });
}

}  // namespace kwtest
