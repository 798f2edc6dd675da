// Worker commands over the measurement tables of a bill's quantities database in a folder that
// several workers share, in an installation of the worker's own (real clock). Exceptions of the
// tables are shown while ShowExceptions is on, as the program runs them.
//   lvexopen <folder> <user id>          -> ok | err <code>   (the database linked to GlobalDbLvEx)
//   aufinsert <position> <sheet>         -> ok <key> | dup | err <code>   (a new measurement)
//   aufcount <position>                  -> ok <measurements of the position>
//   tminsert <component> [<number> [<locality>]]  -> ok <id> <number> | err <code>   (a new
//                                           partial quantity of the component, numbered unless a
//                                           number is given)
//   tmlock <id>                          -> ok | err <code>   (the record lock, held until the end)
//   tmunlink <index> <id>                -> ok 1 | ok 0   (UnlinkLvTeilmenge of that reference)
//   tmget <id>                           -> ok <IdBT> | err <code>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "Exception.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "WorkerCommands.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "std_db.h"

namespace kwtest {

namespace {

struct MeasurementSession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* db = nullptr;
};

MeasurementSession& Session()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static MeasurementSession* session = new MeasurementSession();
    return *session;
}

kw::TOwnedTable Measurements()
{
    if (!Session().db) throw std::runtime_error("no database open");
    return kw::TOwnedTable(new kw::TTbAufmass(Session().db, kw::kTbAufmassLetter, kw::kLvExDbRecLen,
                                              kw::TTbAufmass::kRecLen));
}

kw::TOwnedTable PartialQuantities()
{
    if (!Session().db) throw std::runtime_error("no database open");
    return kw::TOwnedTable(new kw::TTbLvTeilmenge(Session().db, kw::kTbLvTeilmengeLetter, kw::kLvExDbRecLen,
                                                  kw::TTbLvTeilmenge::kRecLen));
}

kw::string255 IdArg(const std::vector<std::string>& a, std::size_t i)
{
    return kw::string255::From(kw::IntToKey(11, WorkerArg<std::int32_t>(a, i)));
}

}  // namespace

void AddMeasurementCommands()
{
    RegisterWorkerCommand("lvexopen", [](const std::vector<std::string>& a) {
        MeasurementSession& s = Session();
        if (!s.installation) {
            s.installation = std::make_unique<TempInstallation>();
            kw::SetClock(nullptr);
            kw::StdDBProviderInitialization();
            kw::SystemInfo()->SetIdTivonCurrentUser(WorkerArg<std::int32_t>(a, 1));
            kw::ShowExceptions = true;
        }
        s.db = s.installation->Embedding().OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbLvEx, a.at(0), "LVEX");
        return s.db ? std::string("ok") : WorkerCodeReply(-1);
    });
    RegisterWorkerCommand("aufinsert", [](const std::vector<std::string>& a) {
        kw::TOwnedTable t = Measurements();
        auto* table = static_cast<kw::TTbAufmass*>(t.get());
        kw::TAufmassRecord r{};
        table->InitRec(&r);
        r.IDLvBeschr = WorkerArg<std::int32_t>(a, 0);
        r.IdAufmassHeader = WorkerArg<std::int32_t>(a, 1);
        try {
            const kw::string255 key = table->UpDateRec(&r, '1', {});
            if (table->LastError() != 0) return WorkerCodeReply(table->LastError());
            return "ok " + std::string(key.bytes());
        } catch (const kw::Exception& e) {
            return e.Message() == kw::kAufmassDuplicateText ? std::string("dup") : "err " + e.Message();
        }
    });
    RegisterWorkerCommand("aufcount", [](const std::vector<std::string>& a) {
        kw::TOwnedTable t = Measurements();
        const kw::string255 position = kw::string255::From(kw::IntToKey(11, WorkerArg<std::int32_t>(a, 0)));
        return "ok " + std::to_string(kw::StdTbCoreOf(t.get())->GetRecCount(nullptr, '2', position));
    });
    RegisterWorkerCommand("tminsert", [](const std::vector<std::string>& a) {
        kw::TOwnedTable t = PartialQuantities();
        auto* table = static_cast<kw::TTbLvTeilmenge*>(t.get());
        kw::TLvTeilmengeRecord r{};
        table->InitRec(&r);
        r.IdBT = WorkerArg<std::int32_t>(a, 0);
        if (a.size() > 1) r.NrBT = WorkerArg<std::uint16_t>(a, 1);
        if (a.size() > 2) r.IdLkt = WorkerArg<std::int32_t>(a, 2);
        const kw::string255 key = table->UpDateRec(&r, '1', {});
        if (table->LastError() != 0) return WorkerCodeReply(table->LastError());
        return "ok " + std::to_string(kw::KeyToInt(key, 11, 1)) + " " + std::to_string(r.NrBT.get());
    });
    RegisterWorkerCommand("tmlock", [](const std::vector<std::string>& a) {
        // A table that holds a record lock stays open until the worker ends.
        static std::vector<kw::TOwnedTable>* holders = new std::vector<kw::TOwnedTable>();
        holders->push_back(PartialQuantities());
        const std::int32_t code = kw::StdTbCoreOf(holders->back().get())->LockRec(IdArg(a, 0));
        return code == 0 ? std::string("ok") : WorkerCodeReply(code);
    });
    RegisterWorkerCommand("tmunlink", [](const std::vector<std::string>& a) {
        if (!Session().db) throw std::runtime_error("no database open");
        const bool found = kw::UnlinkLvTeilmenge(a.at(0).at(0), IdArg(a, 1), kw::DK_L_NULL, true);
        return std::string(found ? "ok 1" : "ok 0");
    });
    RegisterWorkerCommand("tmget", [](const std::vector<std::string>& a) {
        kw::TOwnedTable t = PartialQuantities();
        kw::TLvTeilmengeRecord r{};
        const std::int32_t code = kw::StdTbCoreOf(t.get())->GetRec(&r, '1', IdArg(a, 0));
        return code == 0 ? "ok " + std::to_string(r.IdBT.get()) : WorkerCodeReply(code);
    });
}

}  // namespace kwtest
