// Worker commands over one database object of the probe table ('P' in a database of kind 'A'),
// in an installation of the worker's own (real clock). The probe's current record is the one
// last read or written.
//   sdbopen <folder> <user id>                -> ok <lock id> | err <code>
//   sdbinsert <id> <grp> <name> <payload>     -> ok | err <code>
//   sdbread <id>                              -> ok <payload> | err <code>
//   sdbupdate <payload>                       -> ok | err <code> | err concurrency
//   sdbdelete                                 -> ok | err <code>
//   sdbforce <0|1>                            -> ok     (ForceUpdate of the probe)
//   sdblock|sdbunlock                         -> ok | err <code>   (record lock of the current record)
//   sdblockdb|sdbunlockdb                     -> ok | err <code>   (the database's write lock)
//   sdbclose                                  -> ok | err <code>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "ProbeTable.h"
#include "TempInstallation.h"
#include "WorkerCommands.h"
#include "c_ControlStream.h"
#include "c_ModuleInstance.h"
#include "c_StdDBProvider.h"
#include "QVars.h"
#include "c_SystemInfo.h"
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kwtest {

namespace {

constexpr char kProbeDbFile[] = "PROBE";
constexpr char kProbeDbKind = 'A';
constexpr char kProbeDbIndexCount = '3';
constexpr std::int32_t kProbeDbKeyLength = 89;

struct DatabaseSession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* db = nullptr;
    TTbProbe* probe = nullptr;
};

DatabaseSession& Session()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static DatabaseSession* session = new DatabaseSession();
    return *session;
}

TTbProbe& Probe()
{
    if (!Session().probe) throw std::runtime_error("no database open");
    return *Session().probe;
}

kw::TStdDb& Db()
{
    if (!Session().db) throw std::runtime_error("no database open");
    return *Session().db;
}

// What the open leaves process-wide (the single-instance guard, the control file streams) goes
// at exit before the clock it uses.
void ReleaseAtExit()
{
    kw::ModuleMutex.reset();
    kw::ControlStreamsResetForTests();
}

std::string BoolReply(bool ok) { return ok ? std::string("ok") : WorkerCodeReply(Db().GetError()); }

}  // namespace

void AddDatabaseCommands()
{
    RegisterWorkerCommand("sdbopen", [](const std::vector<std::string>& a) {
        DatabaseSession& s = Session();
        if (!s.installation) {
            s.installation = std::make_unique<TempInstallation>();
            // Waits of the engine run on the real clock in a worker.
            kw::SetClock(nullptr);
            RegisterProbeTable(s.installation->Embedding());
            kw::StdDBProviderInitialization();
            // The end of an update switches the table stamps of the control file on.
            kw::StdDbProvider()->BeginUpdate();
            kw::StdDbProvider()->EndUpdate();
            // Records this worker writes carry a user of their own.
            kw::SystemInfo()->SetIdTivonCurrentUser(WorkerArg<std::int32_t>(a, 1));
        }
        if (!s.db) {
            s.db = new kw::TStdDb(kProbeDbFile, nullptr, kProbeDbKind, kProbeDbIndexCount, kProbeDbKeyLength);
            s.db->SetDbPath(a.at(0));
            s.probe = new TTbProbe(s.db);
            s.probe->SetFilterIndex('1');
        }
        if (!s.db->DbOpen(s.probe)) return WorkerCodeReply(s.db->GetError() ? s.db->GetError() : -1);
        static const bool guardReleased = std::atexit(ReleaseAtExit) == 0;
        (void)guardReleased;
        return "ok " + std::to_string(s.db->DbDataObject()->GetuDbLockID());
    });
    RegisterWorkerCommand("sdbinsert", [](const std::vector<std::string>& a) {
        Probe().SetFields(WorkerArg<std::int32_t>(a, 0), WorkerArg<std::int32_t>(a, 1), a.at(2),
                          WorkerArg<std::int32_t>(a, 3));
        return BoolReply(Db().InsertRec(&Probe()));
    });
    RegisterWorkerCommand("sdbread", [](const std::vector<std::string>& a) {
        Probe().SetFields(WorkerArg<std::int32_t>(a, 0), 0, "", 0);
        if (!Db().GetFirstRec(&Probe())) return WorkerCodeReply(Db().GetError());
        return "ok " + std::to_string(Probe().Payload());
    });
    RegisterWorkerCommand("sdbupdate", [](const std::vector<std::string>& a) {
        Probe().SetFields(Probe().Id(), Probe().Grp(), Probe().Name(), WorkerArg<std::int32_t>(a, 0));
        try {
            return BoolReply(Db().UpDateRec(&Probe()));
        } catch (const kw::EDbKernelConcurrencyException&) {
            return std::string("err concurrency");
        }
    });
    RegisterWorkerCommand("sdbdelete", [](const std::vector<std::string>&) { return BoolReply(Db().DeleteRec(&Probe())); });
    RegisterWorkerCommand("sdbforce", [](const std::vector<std::string>& a) {
        Probe().SetForceUpdate(WorkerArg<int>(a, 0) != 0);
        return std::string("ok");
    });
    RegisterWorkerCommand("sdblock", [](const std::vector<std::string>&) { return WorkerCodeReply(Db().Lock(&Probe())); });
    RegisterWorkerCommand("sdbunlock", [](const std::vector<std::string>&) { return WorkerCodeReply(Db().UnLock(&Probe())); });
    RegisterWorkerCommand("sdblockdb", [](const std::vector<std::string>&) { return WorkerCodeReply(Db().LockDb(false)); });
    RegisterWorkerCommand("sdbunlockdb", [](const std::vector<std::string>&) { return WorkerCodeReply(Db().UnLockDb()); });
    RegisterWorkerCommand("sdbclose", [](const std::vector<std::string>&) { return WorkerCodeReply(Db().DbClose(false)); });
}

}  // namespace kwtest
