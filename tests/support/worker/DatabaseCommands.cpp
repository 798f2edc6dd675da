// Worker commands over one database object of the probe table ('P' in a database of kind 'A'),
// in an installation of the worker's own (real clock). The probe's current record is the one
// last read or written.
//   sdbattach <folder> <user id>              -> ok   (database object and probe, nothing opened)
//   sdbopen <folder> <user id>                -> ok <lock id> | err <code>
//   sdbinsert <id> <grp> <name> <payload>     -> ok | err <code>
//   sdbinsertmany <first id> <count>          -> ok | err <id> <code>   (records first..first+count-1,
//                                                each "<id % 7>/n<id>/<id>", one InsertRec each, no lock
//                                                of its own: inside sdblockdb..sdbunlockdb one bracket)
//   sdbchangemany <first id> <count>          -> ok | err <id> <code>   (of the records first..first+count-1
//                                                the odd ids deleted, the even ones updated in place
//                                                to payload id + 100000; no lock of its own)
//   sdbread <id>                              -> ok <payload> | err <code>
//   sdbupdate <payload>                       -> ok | err <code> | err concurrency
//   sdbdelete                                 -> ok | err <code>
//   sdbforce <0|1>                            -> ok     (ForceUpdate of the probe)
//   sdblock|sdbunlock                         -> ok | err <code>   (record lock of the current record)
//   sdblockdb|sdbunlockdb                     -> ok | err <code>   (the database's write lock)
//   sdbstepclock <ms>                         -> ok   (from now on a test clock whose tick moves
//                                                <ms> on every read: waits end without real time)
//   sdbclockms                                -> ok <ms the test clock moved so far>
//   sdbclose                                  -> ok | err <code>
//   sdbscript                                 -> "ack <step>" per acknowledged step of the crash
//                                                script, then ok | err <step> <code>
//   sdbstep <script> <step>                   -> ok | err <code>   (the writes of one step of the named
//                                                script of CrashScript.h, in a bracket when several)
//   sdbcheck|sdbrebuild                       -> ok <code>   (CheckDB; RebuildDB with RebuildUnique)
//   sdbstructure                              -> ok <code>   (CheckStructure on the open database)
//   sdblist                                   -> ok <records> # <counts>: per index-'1' key of the
//                                                probe "<id>=<grp>/<name>/<payload>", per letter
//                                                present "<letter>:<records>:<keys '1'>:<keys '2'>"
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "CrashScript.h"
#include "DatabaseSession.h"
#include "ProbeTable.h"
#include "StdDbStructureReport.h"
#include "SteppingClock.h"
#include "TempInstallation.h"
#include "WorkerCommands.h"
#include "c_ControlStream.h"
#include "c_ModuleInstance.h"
#include "c_StdDBProvider.h"
#include "QVars.h"
#include "c_SystemInfo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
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


// Never destroyed: the engine may read the clock until the worker ends.
SteppingClock* g_steppingClock = nullptr;

std::string BoolReply(bool ok) { return ok ? std::string("ok") : WorkerCodeReply(Db().GetError()); }

// One write of the crash script: 0 or the database's code.
std::int32_t RunCrashWrite(const TCrashWrite& w)
{
    TTbProbe& probe = Probe();
    kw::TStdDb& db = Db();
    if (w.op != 'i') {
        probe.SetTbVarRecLen(kProbeRecLen);
        probe.SetFields(w.id, 0, "", 0);
        if (!db.GetFirstRec(&probe)) return db.GetError() ? db.GetError() : -1;
    }
    if (w.op == 'd') return db.DeleteRec(&probe) ? 0 : db.GetError();
    probe.SetTbVarRecLen(w.length);
    probe.SetFields(w.id, w.grp, w.name, w.payload);
    const bool ok = w.op == 'i' ? db.InsertRec(&probe) : db.UpDateRec(&probe);
    return ok ? 0 : db.GetError();
}

// The writes of one step of a script, in one LockDb bracket when there are several: 0 or the
// database's code.
std::int32_t RunCrashStep(const std::vector<TCrashWrite>& script, int step)
{
    Probe().VariableLength = true;
    std::size_t begin = 0;
    while (begin < script.size() && script[begin].step != step) ++begin;
    std::size_t end = begin;
    while (end < script.size() && script[end].step == step) ++end;
    const bool bracket = end - begin > 1;
    std::int32_t rc = bracket ? Db().LockDb(false) : 0;
    for (std::size_t j = begin; rc == 0 && j < end; ++j) rc = RunCrashWrite(script[j]);
    if (bracket) {
        const std::int32_t unlocked = Db().UnLockDb();
        if (rc == 0) rc = unlocked;
    }
    return rc;
}

std::string RunCrashScript()
{
    const std::vector<TCrashWrite>& script = CrashScript();
    for (int step = script.front().step; step < CrashScriptSteps(script); ++step) {
        if (const std::int32_t rc = RunCrashStep(script, step))
            return "err " + std::to_string(step) + " " + std::to_string(rc);
        std::cout << "ack " << step << '\n' << std::flush;
    }
    return "ok";
}

// The canonical listing: the probe's records in index-'1' order and, per letter, the records of
// a raw scan against the keys of indexes '1' and '2'.
std::string CanonicalListing()
{
    kw::TStdDb& db = Db();
    TTbProbe& probe = Probe();
    probe.VariableLength = true;
    if (!db.DbOpen(&probe)) return WorkerCodeReply(db.GetError() ? db.GetError() : -1);
    const std::int32_t handle = db.GetDbHandle();
    std::map<char, std::array<int, 3>> counts;  // records, keys '1', keys '2'
    std::string records;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        kw::DbTachKey key;
        std::memset(key, kw::kFillerByte, sizeof key);
        key[0] = static_cast<std::uint8_t>(letter);
        std::int32_t position = 0;
        for (std::int32_t rc = kw::iDK_KeyFirst(handle, key, position); rc == 0;
             rc = kw::iDK_KeyNext(handle, key, position)) {
            if (key[0] != static_cast<std::uint8_t>(letter)) break;
            if (key[1] == '1' || key[1] == '2') ++counts[letter][key[1] - '0'];
            if (letter != kProbeLetter || key[1] != '1') continue;
            const std::int32_t read = kw::iIO_RecordRead(handle, kProbeLetter, &probe, position);
            if (read != 0) return "err read " + std::to_string(position) + " " + std::to_string(read);
            records += " " + std::to_string(probe.Id()) + "=" +
                       CrashRecordText(probe.Grp(), probe.Name(), probe.Payload());
        }
    }
    std::uint8_t* record = nullptr;
    std::int32_t size = 0;
    for (std::int32_t rc = db.GetFirstRecord(handle, record, size); rc == 0;
         rc = db.GetNextRecord(handle, record, size))
        ++counts[static_cast<char>(record[kw::DK_REC_TYPE])][0];
    kw::FreeRecordBuffer(record);
    std::string tally;
    for (const auto& [letter, c] : counts)
        tally += " " + std::string(1, letter) + ":" + std::to_string(c[0]) + ":" + std::to_string(c[1]) + ":" +
                 std::to_string(c[2]);
    return "ok" + records + " #" + tally;
}

// The installation, the database object of the folder and its probe table, made once; nothing
// is opened.
DatabaseSession& AttachSession(const std::vector<std::string>& a)
{
    DatabaseSession& s = Session();
    if (!s.installation) {
        s.installation = std::make_unique<TempInstallation>();
        // Waits of the engine run on the real clock in a worker.
        kw::SetClock(nullptr);
        RegisterProbeTable(s.installation->Embedding());
        RegisterInfoTable(s.installation->Embedding());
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
    static const bool guardReleased = std::atexit(ReleaseAtExit) == 0;
    (void)guardReleased;
    return s;
}

}  // namespace

kw::TStdDb& SessionDb() { return Db(); }
TTbProbe& SessionProbe() { return Probe(); }

void AddDatabaseCommands()
{
    RegisterWorkerCommand("sdbattach", [](const std::vector<std::string>& a) {
        AttachSession(a);
        return std::string("ok");
    });
    RegisterWorkerCommand("sdbopen", [](const std::vector<std::string>& a) {
        DatabaseSession& s = AttachSession(a);
        if (!s.db->DbOpen(s.probe)) return WorkerCodeReply(s.db->GetError() ? s.db->GetError() : -1);
        return "ok " + std::to_string(s.db->DbDataObject()->GetuDbLockID());
    });
    RegisterWorkerCommand("sdbinsert", [](const std::vector<std::string>& a) {
        Probe().SetFields(WorkerArg<std::int32_t>(a, 0), WorkerArg<std::int32_t>(a, 1), a.at(2),
                          WorkerArg<std::int32_t>(a, 3));
        return BoolReply(Db().InsertRec(&Probe()));
    });
    RegisterWorkerCommand("sdbinsertmany", [](const std::vector<std::string>& a) {
        const std::int32_t first = WorkerArg<std::int32_t>(a, 0);
        const std::int32_t count = WorkerArg<std::int32_t>(a, 1);
        for (std::int32_t id = first; id < first + count; ++id) {
            Probe().SetFields(id, id % 7, "n" + std::to_string(id), id);
            if (!Db().InsertRec(&Probe())) return "err " + std::to_string(id) + " " + std::to_string(Db().GetError());
        }
        return std::string("ok");
    });
    RegisterWorkerCommand("sdbchangemany", [](const std::vector<std::string>& a) {
        const std::int32_t first = WorkerArg<std::int32_t>(a, 0);
        const std::int32_t count = WorkerArg<std::int32_t>(a, 1);
        for (std::int32_t id = first; id < first + count; ++id) {
            const bool odd = id % 2 != 0;
            Probe().SetFields(id, id % 7, "n" + std::to_string(id), odd ? id : id + 100000);
            if (!(odd ? Db().DeleteRec(&Probe()) : Db().UpDateRec(&Probe())))
                return "err " + std::to_string(id) + " " + std::to_string(Db().GetError());
        }
        return std::string("ok");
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
    RegisterWorkerCommand("sdbstepclock", [](const std::vector<std::string>& a) {
        if (!g_steppingClock) g_steppingClock = new SteppingClock(WorkerArg<std::uint32_t>(a, 0));
        kw::SetClock(g_steppingClock);
        return std::string("ok");
    });
    RegisterWorkerCommand("sdbclockms", [](const std::vector<std::string>&) {
        return "ok " + std::to_string(g_steppingClock ? g_steppingClock->TickCount() : 0);
    });
    RegisterWorkerCommand("sdbscript", [](const std::vector<std::string>&) { return RunCrashScript(); });
    RegisterWorkerCommand("sdbstep", [](const std::vector<std::string>& a) {
        const std::vector<TCrashWrite>* script = CrashScriptNamed(a.at(0));
        if (!script) return std::string("err unknown-script");
        return WorkerCodeReply(RunCrashStep(*script, WorkerArg<int>(a, 1)));
    });
    RegisterWorkerCommand("sdbcheck", [](const std::vector<std::string>&) {
        return "ok " + std::to_string(Db().CheckDB());
    });
    RegisterWorkerCommand("sdbstructure", [](const std::vector<std::string>&) {
        kw::TStdDbStructureReport report;
        return "ok " + std::to_string(Db().CheckStructure(report));
    });
    RegisterWorkerCommand("sdbrebuild", [](const std::vector<std::string>&) {
        Db().SetRebuildUnique(true);
        return "ok " + std::to_string(Db().RebuildDB());
    });
    RegisterWorkerCommand("sdblist", [](const std::vector<std::string>&) { return CanonicalListing(); });
    RegisterWorkerCommand("sdbclose", [](const std::vector<std::string>&) { return WorkerCodeReply(Db().DbClose(false)); });
}

}  // namespace kwtest
