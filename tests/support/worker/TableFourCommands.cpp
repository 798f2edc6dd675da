// Worker commands over tables of databases that several processes share, one block per family.

// --- materials ------------------------------------------------------------------------------------
// The material table of a calculation-representative database in a folder that several workers
// share, in an installation of the worker's own (real clock).
//   kropen <folder> <user id>       -> ok | err <code>   (the database linked to GlobalDbKR)
//   matinsert <kind> <supplier>     -> ok <number> | err <code>   (a new material numbered by the table)
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Clock.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "Tb_MatR.h"
#include "tb_MatIdent.h"
#include "WorkerCommands.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "std_db.h"

namespace kwtest {

namespace {

struct TKrSession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* db = nullptr;
};

TKrSession& KrSession()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static TKrSession* session = new TKrSession();
    return *session;
}

}  // namespace

void AddMaterialCommands()
{
    RegisterWorkerCommand("kropen", [](const std::vector<std::string>& a) {
        TKrSession& s = KrSession();
        if (!s.installation) {
            s.installation = std::make_unique<TempInstallation>();
            kw::SetClock(nullptr);
            kw::StdDBProviderInitialization();
            kw::SystemInfo()->SetIdTivonCurrentUser(WorkerArg<std::int32_t>(a, 1));
        }
        s.db = s.installation->Embedding().OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbKR, a.at(0), "KR");
        return s.db ? std::string("ok") : WorkerCodeReply(-1);
    });
    RegisterWorkerCommand("matinsert", [](const std::vector<std::string>& a) {
        if (!KrSession().db) throw std::runtime_error("no database open");
        kw::TOwnedTable t(new kw::TTbMatR(KrSession().db, kw::kTbMatRLetter, kw::kTbMatIdentDbRecLen,
                                          kw::TTbMatR::kRecLen));
        auto* table = static_cast<kw::TTbMatR*>(t.get());
        kw::TMatRRecord r{};
        table->InitRec(&r);
        r.KzMatArt = a.at(0).at(0);
        r.IDLIEF = WorkerArg<std::int32_t>(a, 1);
        const kw::string255 key = table->UpDateRec(&r, static_cast<char>('1' | kw::kKeyFromRecordFlag), {});
        if (table->LastError() != 0) return WorkerCodeReply(table->LastError());
        return "ok " + std::to_string(kw::KeyToInt(key, 11, kw::kMatRKeyNumberAt));
    });
}

}  // namespace kwtest
