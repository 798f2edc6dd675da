// The I/O-error sweep. A workload over the engine's databases runs once with every call of the
// file layer below its folder counted (C calls), then once for every call N in 1..C with that call
// failing: once, and from N on for good (FailingCall.h). The workload makes a database in one
// step, writes single inserts, updates and deletes and LockDb brackets to it, deletes a bill with
// its children through the bill's table class (one unit of work over LV, LVEX and TEXTE) and
// converts a database of the old generation; the bill databases and the old database come from a
// template made once. The writer reports which operations it was told succeeded and which failed,
// closes its databases with the seam disarmed and stays alive; a fresh process then opens every
// database, runs the structural check and lists every record: every acknowledged write is there
// with its bytes, nothing of an operation that reported failure is (a cascade leaves no child
// without its owner), and nothing hangs. A writer the engine ends (a fatal stop through the
// process-exit hook) counts as killed: the operation in flight may be there whole or not at all.
//
// Each run is two processes forked from a runner that made the engine once and opened nothing
// (four runners per core: a hung run sleeps). A process that sleeps half a second without a word
// hangs (in a run one process works at a time: nothing it could wait for is another's), and a
// watchdog stops one that spins. The writer follows the unarmed run's calls: a run whose calls
// before N differ from them is reported, never judged on a call it did not fail.
// KW_SWEEP_WATCHDOG_MS sets the watchdog (default 20000 ms a process); KW_SWEEP_EVERY=<k> fails
// only every k-th call (a quick look); KW_SWEEP_ONLY=once:<N> or forgood:<N> runs one case and
// prints both processes' lines and the unarmed run's calls around N (KW_SWEEP_AFTER=<k>: k calls
// after it); KW_SWEEP_BACKTRACE=<file> adds where the failed call came from to the file.
//
// An operation that reports a failure is absent whole, but for two points after which what it
// did stands whatever fails (all of it or nothing, as for the operation in flight): a disk failing
// for good from the emptying of the operation's journal on, and a conversion's new data file in
// place (see g_inCommit).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Clock.h"
#include "BillDbTables.h"
#include "CrashScript.h"
#include "DefaultKindRegistrations.h"
#include "FailingCall.h"
#include "Files.h"
#include "GlobalDatabases.h"
#include "kernel/DbJournalFormat.h"
#include "ProbeTable.h"
#include "ProcessExit.h"
#include "QUtils.h"
#include "QVars.h"
#include "StdDbStructureReport.h"
#include "TempDir.h"
#include "TempInstallation.h"
#include "UiRecorder.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Lv.h"
#include "bill/tb_Struktur.h"
#include "c_AvaDBType.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "kernel/DbKernelRecords.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace io_error_sweep_test {

using kw::kEmbKindKeyLength;
using kwtest::FailingCall;
using kwtest::FsCall;
using kwtest::FsCallRecord;
using kwtest::BillTable;
using kwtest::BillTables;
using kwtest::FieldOf;
using kwtest::kBillDbCount;
using kwtest::kBillDbNames;
using kwtest::kBillSlots;
using kwtest::kLv;
using kwtest::kLvEx;
using kwtest::kTextKind;
using kwtest::kTexte;
using kwtest::TBillDb;
using kwtest::TBillTable;

// ---- Lines between the processes of a run -----------------------------------------------------

// Writes whole lines to a descriptor, unbuffered: a process that ends at once loses none.
class TLineOut {
public:
    explicit TLineOut(int aFd) : fd_(aFd) {}
    int Fd() const { return fd_; }
    // A line that cannot be written ends the process: going on without its lines, it would only
    // look like one that hangs (its harness waits for a line that never comes).
    void Say(std::string aLine) const
    {
        for (char& c : aLine)
            if (c == '\n' || c == '\r') c = ' ';
        aLine += '\n';
        for (std::size_t done = 0; done < aLine.size();) {
            const ssize_t n = ::write(fd_, aLine.data() + done, aLine.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::fprintf(stderr, "a line could not be written to the harness (%s): %s", std::strerror(errno),
                             aLine.c_str());
                std::abort();
            }
            done += static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
};

std::vector<std::string> Words(const std::string& aLine)
{
    std::istringstream in(aLine);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The text after the first aSkip words of a line.
std::string Rest(const std::string& aLine, int aSkip)
{
    std::size_t at = 0;
    for (int i = 0; i < aSkip; ++i) {
        at = aLine.find_first_not_of(' ', at);
        at = aLine.find(' ', at);
        if (at == std::string::npos) return {};
    }
    const std::size_t from = aLine.find_first_not_of(' ', at);
    return from == std::string::npos ? std::string() : aLine.substr(from);
}

using kwtest::Hex;
using kwtest::Unhex;

// ---- The workload's databases -----------------------------------------------------------------

constexpr char kProbeDb[] = "PROBE";
constexpr char kProbeIndexCount = '3';
constexpr char kConvDb[] = "CONV";
constexpr char kConvIndexCount = '2';
constexpr char kDbKind = 'A';
constexpr std::int32_t kUserId = 101;
constexpr std::int32_t kOldVersion = 805;
constexpr std::int32_t kCurrentVersion = 807;
constexpr std::size_t kVersionOffset = 40;

// The probe's writes, steps of CrashScript.h's kind: a single insert, an update of the same
// length, a longer one (the record moves), a bracket of three inserts, a bracket of an insert, a
// longer update and a delete, and a single delete.
const std::vector<kwtest::TCrashWrite>& SweepScript()
{
    static const std::vector<kwtest::TCrashWrite> script = {
        {'i', 1, 1, 1, "a", 101, 80}, {'u', 2, 1, 1, "a", 102, 80},  {'u', 3, 1, 2, "a", 103, 120},
        {'i', 4, 2, 1, "b", 201, 80}, {'i', 4, 3, 3, "c", 301, 80},  {'i', 4, 4, 3, "d", 401, 80},
        {'i', 5, 5, 4, "e", 501, 80}, {'u', 5, 2, 1, "b", 202, 120}, {'d', 5, 3, 0, "", 0, 0},
        {'d', 6, 1, 0, "", 0, 0},
    };
    return script;
}

// The rows of the database of the old generation the workload converts.
const std::vector<kwtest::TProbeFields>& ConvRows()
{
    static const std::vector<kwtest::TProbeFields> rows = {
        {1, 4, "Eins", 10},
        {2, 4, "Zwei", 20},
        {3, 5, "Drei", 30},
    };
    return rows;
}

// A probe record's name and content as the lines carry them.
std::string ProbeRecName(const char* aDb, std::int32_t aId)
{
    return std::string(aDb) + ":P:" + std::to_string(aId);
}


std::string BillRecName(const TBillTable& aTable, const std::string& aKey)
{
    return std::string(kBillDbNames[aTable.Db]) + ":" + aTable.Letter + ":" + Hex(aKey);
}

// The fields of a record (after the kernel's header) up to the table's length, as a number.
std::string Digest(const std::uint8_t* aRecord, std::size_t aLength)
{
    return std::to_string(kwtest::BillRecordDigest(aRecord, aLength));
}

// ---- What a process of a run has around the engine --------------------------------------------

// Time that moves only when it is read: every run reads it at the same points, and the cascade
// publishes at the same records in every run. A read after the process slept (it waited for a
// lock or a wake-up) moves the tick count on by ten seconds: a wait with a time-out ends after a
// look or two, as it would after its seconds with the system's clock, and only a wait without
// one stays asleep (a hang, below). The high-resolution counter, by which the cascade times its
// publications, never jumps.
class TSteppingClock final : public kw::ManualClock {
public:
    std::uint32_t TickCount() override
    {
        Advance(Slept() ? kSleptStepMs : 1);
        return kw::ManualClock::TickCount();
    }
    std::int64_t PerformanceCounter() override
    {
        Advance(1);
        return kw::ManualClock::PerformanceCounter();
    }

private:
    static constexpr std::uint32_t kSleptStepMs = 10000;

    // Whether the process gave the processor up of its own since the last look (a forked process
    // starts looking afresh).
    bool Slept()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const bool slept = ::getpid() == pid_ && usage.ru_nvcsw != switches_;
        pid_ = ::getpid();
        switches_ = usage.ru_nvcsw;
        return slept;
    }

    pid_t pid_ = 0;
    long switches_ = 0;
};

const TLineOut* g_out = nullptr;
// The exit code of a process the engine ended through the process-exit hook.
constexpr int kEndedByEngine = 86;

// A user who gives up: boxes are answered with their default button, a question whether to try
// again (a flush the disk refuses) with no; every text goes to the lines.
class TSweepUi final : public kwtest::UiRecorder {
public:
    int MessageBox(kw::HWND owner, std::string_view text, std::string_view caption, uint32_t flags) override
    {
        g_out->Say("ui box " + std::string(caption) + ": " + std::string(text));
        return UiRecorder::MessageBox(owner, text, caption, flags);
    }
    int MessageDlg(std::string_view text, kw::TMsgDlgType type, kw::TMsgDlgButtons buttons, int helpCtx) override
    {
        g_out->Say("ui dialog " + std::string(text));
        const int answer = UiRecorder::MessageDlg(text, type, buttons, helpCtx);
        return (buttons & kw::mbNo) != 0 ? kw::mrNo : answer;
    }
    void ShowException(std::string_view message) override
    {
        g_out->Say("ui exception " + std::string(message));
        UiRecorder::ShowException(message);
    }
};

// The engine of the processes of a run: an installation below TMPDIR, the probe and info tables
// registered, the provider made, the stepping clock, the user who gives up, and an exit hook that
// ends the process as the system's does, saying so first. A runner makes it once, before it has
// opened any database, and forks each run's processes from it; never torn down (the processes end
// with _exit).
struct TEngine {
    TEngine()
    {
        kwtest::RegisterProbeTable(install.Embedding(), kDbKind);
        kwtest::RegisterInfoTable(install.Embedding(), kDbKind);
        kw::StdDbInitialization();
        kw::StdDBProviderInitialization();
        // The end of an update switches the table stamps of the control file on.
        kw::StdDbProvider()->BeginUpdate();
        kw::StdDbProvider()->EndUpdate();
        kw::SystemInfo()->SetIdTivonCurrentUser(kUserId);
        kw::SetClock(&clock);
        kw::SetProcessExitHook([](int code) {
            g_out->Say("exit " + std::to_string(code));
            ::_exit(kEndedByEngine);
        });
    }
    kwtest::TempInstallation install;
    TSteppingClock clock;
    TSweepUi ui;
};

kw::TOwnedTable OpenTable(kw::TStdDb* aDb, const TBillTable& aTable)
{
    if (!aDb) throw std::runtime_error("no database open");
    return kw::TOwnedTable(aTable.Class->Create(aDb, aTable.Letter, aTable.DbRecLen, aTable.TbRecLen));
}

std::vector<std::uint8_t> RecordBuffer(kw::TStdTB* aTable, const TBillTable& aRow)
{
    return std::vector<std::uint8_t>(
        static_cast<std::size_t>(std::max(kw::StdTbCoreOf(aTable)->TbRecLen(), aRow.TbRecLen)), 0);
}

template <class R, class F>
void Edit(std::vector<std::uint8_t>& aRecord, F aEdit)
{
    R r{};
    std::memcpy(&r, aRecord.data(), sizeof r);
    aEdit(r);
    std::memcpy(aRecord.data(), &r, sizeof r);
}

// ---- The writer -------------------------------------------------------------------------------
//
// Its lines, per operation:
//   op <i> <name> <calls>         the operation begins after that many calls were counted
//   put <i> <record> <content> <owner>   it leaves the record with this content (before it runs
//                                 when the key is known, after it succeeded for a numbered insert)
//   del <i> <record>              it removes the record
//   new <i> <db>:<letter>         it inserts a record under a number it is given
//   cascade <i> <bill Id>         it deletes the bill and every record that names it
//   made <i> <db>                 it makes the database (in one step when it is missing)
//   convert <i>                   it converts the database of the old generation
//   ack <i> | fail <i> <why> | skip <i> <why>
// then: calls <counted> <failed>, failed <call> <file> (the call failed first), diverged <k>
// <expected> / <made> (a call before N unlike the unarmed run's), short <calls> (call N never
// came), trace <call> <file> (every call, unarmed runs only), closed <codes>; at any time
// ui ..., exit <code>.

class TWriter {
public:
    // aFirstOp: the number of its first operation (after the template's).
    TWriter(const std::string& aFolder, const TLineOut& aOut, const FailingCall& aSeam, int aFirstOp = 1)
        : folder_(aFolder), out_(aOut), seam_(aSeam), ops_(aFirstOp - 1)
    {
    }

    // What every run starts from, made once: the bill databases with a bill that has a child in
    // each of the bill's tables (the one the cascade deletes) and one with a structure entry that
    // stays, and the database of the old generation; then everything closed. Says "owner <key>
    // <Id>" for the first bill; false when something cannot be made.
    bool MakeTemplate()
    {
        if (!OpenBills()) return false;
        TBill owner, other;
        if (!MakeBill("owner", true, owner) || !MakeBill("other", false, other)) return false;
        out_.Say("owner " + Hex(owner.Key) + " " + std::to_string(owner.Id));
        if (!kwtest::WriteOldProbeDatabase(folder_ + kConvDb + ".Q" + kDbKind, kDbKind, kEmbKindKeyLength, kOldVersion,
                                           ConvRows()))
            return false;
        CloseAll();
        return true;
    }

    // Opens the bill databases (made when missing); false when one cannot be opened.
    bool OpenBills()
    {
        const int op = Begin("open-bills");
        bool opened = true;
        for (int d = 0; d < kBillDbCount; ++d) {
            Say("made", op, kBillDbNames[d]);
            billDbs_[d] = install().Embedding().OpenGlobalDb(kBillSlots[d], folder_, kBillDbNames[d]);
            opened = opened && billDbs_[d];
        }
        End(op, opened, "a bill database cannot be opened");
        return opened;
    }

    // The workload: the probe database made, its script, the cascade of aOwner (its key and Id),
    // the conversion.
    void Run(const std::string& aOwnerKey, std::int32_t aOwnerId)
    {
        Probe();
        Cascade(aOwnerKey, aOwnerId);
        Convert();
    }

    // Every database closed as a user leaves them; the codes.
    void CloseAll()
    {
        std::string codes;
        const auto close = [&](kw::TStdDb* aDb, bool aForce) {
            codes += " " + (aDb ? std::to_string(aDb->DbClose(aForce)) : std::string("-"));
        };
        close(probeDb_, false);
        for (kw::TStdDb* db : billDbs_) close(db, true);
        close(convDb_, false);
        out_.Say("closed" + codes);
    }

private:
    // Says the operation's number, its name and the calls counted before it began.
    int Begin(const std::string& aName)
    {
        out_.Say("op " + std::to_string(++ops_) + " " + aName + " " + std::to_string(seam_.Calls()));
        return ops_;
    }
    void Say(const std::string& aWhat, int aOp, const std::string& aRest = {})
    {
        out_.Say(aWhat + " " + std::to_string(aOp) + (aRest.empty() ? "" : " " + aRest));
    }
    // The end of an operation: acknowledged or failed with the code or what was thrown.
    void End(int aOp, bool aOk, const std::string& aWhy)
    {
        if (aOk)
            Say("ack", aOp);
        else
            Say("fail", aOp, aWhy);
    }

    // The probe database, made by its first open, and the script's steps.
    void Probe()
    {
        probeDb_ = new kw::TStdDb(kProbeDb, nullptr, kDbKind, kProbeIndexCount, kEmbKindKeyLength);
        probeDb_->SetDbPath(folder_);
        probe_ = new kwtest::TTbProbe(probeDb_);
        probe_->SetFilterIndex('1');
        probe_->VariableLength = true;
        const int made = Begin("make-probe");
        Say("made", made, kProbeDb);
        Guarded(made,
                [&] { return probeDb_->DbOpen(probe_) ? 0 : (probeDb_->GetError() ? probeDb_->GetError() : -1); });

        const auto& script = SweepScript();
        for (int step = script.front().step; step <= script.back().step; ++step) {
            std::vector<kwtest::TCrashWrite> writes;
            for (const kwtest::TCrashWrite& w : script)
                if (w.step == step) writes.push_back(w);
            ProbeStep(step, writes);
        }
    }

    void ProbeStep(int aStep, const std::vector<kwtest::TCrashWrite>& aWrites)
    {
        const int op = Begin((aWrites.size() > 1 ? "bracket-" : "write-") + std::to_string(aStep));
        // A write on a record an earlier operation failed to leave is not tried.
        std::set<std::int32_t> present = probeIds_;
        for (const kwtest::TCrashWrite& w : aWrites) {
            if ((w.op == 'i') == (present.count(w.id) != 0)) return Say("skip", op, "record " + std::to_string(w.id));
            if (w.op == 'd')
                present.erase(w.id);
            else
                present.insert(w.id);
        }
        for (const kwtest::TCrashWrite& w : aWrites) {
            if (w.op == 'd')
                Say("del", op, ProbeRecName(kProbeDb, w.id));
            else
                Say("put", op,
                    ProbeRecName(kProbeDb, w.id) + " " + kwtest::CrashRecordText(w.grp, w.name, w.payload) + " 0");
        }
        const bool bracket = aWrites.size() > 1;
        const bool ok = Guarded(op, [&] {
            std::int32_t rc = bracket ? probeDb_->LockDb(false) : 0;
            for (std::size_t j = 0; rc == 0 && j < aWrites.size(); ++j) rc = ProbeWrite(aWrites[j]);
            if (bracket) {
                // A release that fails keeps the lock counted: released again, as a caller must,
                // until it goes (the change it held is given up then).
                std::int32_t unlocked = probeDb_->UnLockDb();
                if (rc == 0) rc = unlocked;
                for (int again = 0; unlocked != 0 && probeDb_->GetLocked() > 0 && again < 3; ++again)
                    unlocked = probeDb_->UnLockDb();
            }
            return rc;
        });
        if (ok) probeIds_ = present;
    }

    std::int32_t ProbeWrite(const kwtest::TCrashWrite& w)
    {
        if (w.op != 'i') {
            probe_->SetTbVarRecLen(kwtest::kProbeRecLen);
            probe_->SetFields(w.id, 0, "", 0);
            if (!probeDb_->GetFirstRec(probe_)) return probeDb_->GetError() ? probeDb_->GetError() : -1;
        }
        if (w.op == 'd') return probeDb_->DeleteRec(probe_) ? 0 : (probeDb_->GetError() ? probeDb_->GetError() : -1);
        probe_->SetTbVarRecLen(w.length);
        probe_->SetFields(w.id, w.grp, w.name, w.payload);
        const bool ok = w.op == 'i' ? probeDb_->InsertRec(probe_) : probeDb_->UpDateRec(probe_);
        return ok ? 0 : (probeDb_->GetError() ? probeDb_->GetError() : -1);
    }

    // Runs an operation that answers 0 or a code; an exception fails it too.
    bool Guarded(int aOp, const std::function<std::int32_t()>& aRun)
    {
        try {
            const std::int32_t rc = aRun();
            End(aOp, rc == 0, "code " + std::to_string(rc));
            return rc == 0;
        } catch (const std::exception& e) {
            End(aOp, false, std::string("exception ") + e.what());
        } catch (...) {
            End(aOp, false, "exception");
        }
        return false;
    }

    // The bill's delete cascade through its table class: one unit of work over the bill databases.
    void Cascade(const std::string& aKey, std::int32_t aId)
    {
        const int op = Begin("cascade");
        Say("cascade", op, std::to_string(aId));
        Guarded(op, [&] {
            kw::TOwnedTable t = OpenTable(billDbs_[kLv], BillTable(kLv, 'A'));
            kw::TStdTbCore* core = kw::StdTbCoreOf(t.get());
            const bool deleted = core->DeleteRec('1', kw::string255::FromBytes(aKey));
            return deleted && core->LastError() == 0 ? 0 : (core->LastError() ? core->LastError() : -1);
        });
    }

    struct TBill {
        std::string Key;
        std::int32_t Id = 0;
    };

    // A bill, then a structure entry and, with aFull, a text line, a measurement sheet and a text
    // header of it, each its own operation; false when one was not written.
    bool MakeBill(const std::string& aName, bool aFull, TBill& aBill)
    {
        std::vector<std::uint8_t> r;
        aBill.Key = Put(aName, BillTable(kLv, 'A'), '1', r, [](std::vector<std::uint8_t>& aRecord) {
            Edit<kw::t_Lv_DB_VERSION_201601>(aRecord, [&](auto& lv) { lv.SzPrj = 7; });
        });
        if (aBill.Key.empty()) return false;
        aBill.Id = FieldOf<kw::t_Lv_DB_VERSION_201601>(r.data(), [](const auto& lv) { return lv.FId.get(); });
        if (aBill.Id <= 0) aBill.Id = kw::KeyToInt(kw::string255::FromBytes(aBill.Key), 11, 1);
        const std::int32_t id = aBill.Id;
        bool written = !Put(aName + "-structure", BillTable(kLv, kw::kTbStrukturLetter),
                            static_cast<char>('1' | kw::kStdTbFromRecord), r,
                            [&](std::vector<std::uint8_t>& aRecord) {
                                Edit<kw::TStrukturRecord>(aRecord, [&](kw::TStrukturRecord& e) {
                                    e.IdLv = id;
                                    e.LfdNr = 1;
                                    e.ZuBg = kw::kStrukturRoot;
                                    e.IdBgBeschr = id * 100;
                                    e.KzBgBeschr = kw::kStrukturSection;
                                });
                            })
                            .empty();
        if (!aFull) return written;
        written = written && !Put(aName + "-text", BillTable(kTexte, kw::kTbTexteLetter),
                                  static_cast<char>('1' | kw::kStdTbFromRecord), r,
                                  [&](std::vector<std::uint8_t>& aRecord) {
                                      Edit<kw::TTexteRecord>(aRecord, [&](kw::TTexteRecord& e) {
                                          e.IdBezug = id;
                                          e.KzBezug = kTextKind;
                                          e.Sprache = 1;
                                          e.LfdNr = 1;
                                          e.Text.AssignBytes("a line of " + aName);
                                      });
                                  })
                                  .empty();
        written = written && !Put(aName + "-sheet", BillTable(kLvEx, kw::kTbAufmassHeaderLetter), '1', r,
                                  [&](std::vector<std::uint8_t>& aRecord) {
                                      Edit<kw::TAufmassHeaderRecord>(aRecord, [&](kw::TAufmassHeaderRecord& e) {
                                          e.IdLv = id;
                                          e.BlattNr = 1;
                                      });
                                  })
                                  .empty();
        return written && !Put(aName + "-textheader", BillTable(kTexte, kw::kTbTextHeaderLetter), '1', r,
                               [&](std::vector<std::uint8_t>& aRecord) {
                                   Edit<kw::TTextHeaderRecord>(aRecord, [&](kw::TTextHeaderRecord& e) {
                                       e.IdBezug = id;
                                       e.KzBezug = kw::kLvTextHeaderKind;
                                       e.Sprache = 1;
                                   });
                               })
                               .empty();
    }

    // Writes a new record (initialised by the table, then filled) under the number the table
    // gives it and reads it back for its content; the key ("" when the write failed; the content
    // "?" when only the read failed) and the record as written into aRecord.
    std::string Put(const std::string& aName, const TBillTable& aTable, char aIndex, std::vector<std::uint8_t>& aRecord,
                    const std::function<void(std::vector<std::uint8_t>&)>& aFill)
    {
        const int op = Begin(aName);
        if (!billDbs_[aTable.Db]) {
            Say("skip", op, std::string("database ") + kBillDbNames[aTable.Db] + " not open");
            return {};
        }
        Say("new", op, std::string(kBillDbNames[aTable.Db]) + ":" + aTable.Letter);
        std::string key;
        try {
            kw::TOwnedTable t = OpenTable(billDbs_[aTable.Db], aTable);
            kw::TStdTbCore* core = kw::StdTbCoreOf(t.get());
            aRecord = RecordBuffer(t.get(), aTable);
            core->InitRec(aRecord.data());
            aFill(aRecord);
            key = std::string(core->UpDateRec(aRecord.data(), aIndex, kw::string255{}).bytes());
            if (core->LastError() != 0 || key.empty()) {
                Say("fail", op, "code " + std::to_string(core->LastError()));
                return {};
            }
            std::vector<std::uint8_t> stored(aRecord.size(), 0);
            const std::int32_t rc = core->GetRec(stored.data(), '1', kw::string255::FromBytes(key));
            const std::string content = rc == 0 ? Digest(stored.data(), stored.size()) : "?";
            const std::int32_t owner = aTable.Bill(rc == 0 ? stored.data() : aRecord.data());
            Say("put", op, BillRecName(aTable, key) + " " + content + " " + std::to_string(owner));
        } catch (const std::exception& e) {
            Say("fail", op, std::string("exception ") + e.what());
            return {};
        }
        Say("ack", op);
        return key;
    }

    // The database of the old generation converted by CheckDB.
    void Convert()
    {
        const int op = Begin("convert");
        Say("convert", op);
        Guarded(op, [&] {
            convDb_ = new kw::TStdDb(kConvDb, nullptr, kDbKind, kConvIndexCount, kEmbKindKeyLength);
            convDb_->SetDbPath(folder_);
            return convDb_->CheckDB();
        });
    }

    kwtest::TempInstallation& install();

    std::string folder_;
    const TLineOut& out_;
    const FailingCall& seam_;
    int ops_;
    kw::TStdDb* probeDb_ = nullptr;
    kwtest::TTbProbe* probe_ = nullptr;
    std::set<std::int32_t> probeIds_;
    kw::TStdDb* billDbs_[kBillDbCount] = {};
    kw::TStdDb* convDb_ = nullptr;
};

TEngine* g_engine = nullptr;
kwtest::TempInstallation& TWriter::install()
{
    return g_engine->install;
}

// The unarmed run's calls, as the runs compare theirs with them (inherited through fork).
const std::vector<FsCallRecord>* g_reference = nullptr;
// Per call of the unarmed run: whether its operation's change stands whatever fails from that call
// on, all of it or nothing, though the operation reports the failure:
// - kEmptied: a journal of the operation was emptied at the call or before it. That write is where
//   a write is done: a disk that fails for good from there on may have put the emptied header down
//   whole, torn or not at all, and the undo that follows cannot write any more (a call failing
//   once is undone). A write whose journal follows linked ones writes no header: it is done when
//   it gives the gate up after its journal was synced;
// - kSwapped: a new data file took the database's name before the call (a conversion): the key
//   file follows it or is rebuilt at the next open, and the reopen that ends the conversion may
//   fail after it.
enum : std::uint8_t { kEmptied = 1, kSwapped = 2 };
std::vector<std::uint8_t> g_inCommit;

// A journal's emptying: its header written over by one without the mark (which begins with 'K');
// the database's journal is the file whose extension ends in 3.
bool EmptiesJournal(const std::vector<FsCallRecord>& aCalls, std::size_t aIndex)
{
    const FsCallRecord& call = aCalls[aIndex];
    return call.Call == FsCall::WriteAt && !call.File.empty() && call.File.back() == '3' && call.Offset == 0 &&
           (call.Count == kw::DK_JOURNAL_HEADER_BYTES || call.Count == kw::DK_JOURNAL_LINKED_BYTES) &&
           call.First != 'K';
}
// A sync of a journal, and the gate's release (an exclusive hold given up, or turned into a shared
// one: a call on the key byte of the key file, whose extension ends in 1).
bool SyncsJournal(const FsCallRecord& aCall)
{
    return aCall.Call == FsCall::SyncData && !aCall.File.empty() && aCall.File.back() == '3';
}
bool ReleasesGate(const FsCallRecord& aCall)
{
    return (aCall.Call == FsCall::UnlockByte || aCall.Call == FsCall::LockByteWait) && !aCall.File.empty() &&
           aCall.File.back() == '1';
}
// A data file (extension ending in 0) put in place by a rename.
bool SwapsDataFile(const FsCallRecord& aCall)
{
    return aCall.Call == FsCall::Replace && !aCall.File.empty() && aCall.File.back() == '0';
}

std::string CallText(const FsCallRecord& aCall)
{
    return std::string(kwtest::FsCallName(aCall.Call)) + " " + (aCall.File.empty() ? "(the folder)" : aCall.File);
}

// What every run starts from (made once, inherited through fork): the folder of its files (with
// its final '/'), its lines (its operations, all acknowledged) and the bill the cascade deletes.
struct TTemplate {
    std::string Folder;
    std::vector<std::string> Lines;
    std::string OwnerKey;
    std::int32_t OwnerId = 0;
};
const TTemplate* g_template = nullptr;
// The writer's operations are numbered from here on, after the template's.
constexpr int kFirstRunOp = 100;

// The writer's process: the template's files copied into aFolder and the bill databases opened,
// then the workload with call aFailAt failing (0: none, every call traced), the seam disarmed,
// everything closed, and the process kept until the runner closes aGo.
void WriterProcess(const std::string& aFolder, std::uint64_t aFailAt, FailingCall::Mode aMode, const TLineOut& aOut,
                   int aGo)
{
    g_out = &aOut;
    for (const auto& entry : std::filesystem::directory_iterator(g_template->Folder))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), aFolder + entry.path().filename().string());
    FailingCall seam(aFolder);
    seam.KeepDescriptor(aOut.Fd());
    seam.KeepDescriptor(aGo);
    TWriter writer(aFolder, aOut, seam, kFirstRunOp);
    if (!writer.OpenBills()) return aOut.Say("setup the bill databases cannot be opened");
    seam.Arm(aFailAt, aMode);
    writer.Run(g_template->OwnerKey, g_template->OwnerId);
    seam.Disarm();

    const std::vector<FsCallRecord> trace = seam.Trace();
    aOut.Say("calls " + std::to_string(seam.Calls()) + " " + std::to_string(seam.Failed()));
    FsCallRecord first;
    if (seam.FirstFailed(first)) aOut.Say("failed " + CallText(first));
    if (aFailAt == 0) {
        for (const FsCallRecord& c : trace) {
            aOut.Say(std::string("trace ") + kwtest::FsCallName(c.Call) + " " + c.File);
            // A write at a file's start (a header): where, how much and its first byte follow.
            if (c.Call == FsCall::WriteAt && c.Offset == 0)
                aOut.Say("shape " + std::to_string(c.Count) + " " + std::to_string(c.First));
        }
    } else if (g_reference) {
        const std::size_t compared = std::min<std::size_t>({trace.size(), g_reference->size(), aFailAt});
        for (std::size_t k = 0; k < compared; ++k) {
            if (trace[k] == (*g_reference)[k]) continue;
            aOut.Say("diverged " + std::to_string(k + 1) + " " + CallText((*g_reference)[k]) + " / " +
                     CallText(trace[k]));
            break;
        }
        if (trace.size() < aFailAt) aOut.Say("short " + std::to_string(trace.size()));
    }
    writer.CloseAll();
    // Alive, with whatever it still holds, until the fresh opener is done.
    for (char byte;;)
        if (::read(aGo, &byte, 1) >= 0 || errno != EINTR) break;
}

// Makes the template in aFolder (a runner's process); its lines go to aOut.
void MakeTemplate(const std::string& aFolder, const TLineOut& aOut)
{
    g_out = &aOut;
    std::filesystem::create_directories(aFolder);
    FailingCall seam(aFolder);
    seam.KeepDescriptor(aOut.Fd());
    TWriter writer(aFolder, aOut, seam);
    aOut.Say(writer.MakeTemplate() ? "made" : "setup the template cannot be made");
}

// ---- The fresh opener -------------------------------------------------------------------------
//
// Its lines: absent <db> (no data file); check <db> <code> <summary>; finding <db> <text>;
// rec <record> <content> <owner> (every record of the workload's tables); conv source (the
// database of the old generation byte for byte as it was) or conv version <n> with its check and
// records; done.

std::int32_t LoadI32At(const std::string& aBytes, std::size_t aAt)
{
    return aBytes.size() >= aAt + 4 ? kw::LoadI32(reinterpret_cast<const std::uint8_t*>(aBytes.data()) + aAt) : -1;
}

class TOpener {
public:
    TOpener(const std::string& aFolder, const std::string& aSource, const TLineOut& aOut)
        : folder_(aFolder), source_(aSource), out_(aOut)
    {
    }

    void Run()
    {
        ProbeLike(kProbeDb, kProbeIndexCount);
        for (int d = 0; d < kBillDbCount; ++d) Bills(static_cast<TBillDb>(d));
        Conv();
        out_.Say("done");
    }

private:
    std::string DataFile(const std::string& aName, char aKind) const { return folder_ + aName + ".Q" + aKind + "0"; }

    void Check(const std::string& aName, kw::TStdDb* aDb)
    {
        kw::TStdDbStructureReport report;
        const std::int32_t code = aDb->CheckStructure(report);
        out_.Say("check " + aName + " " + std::to_string(code) + " " + report.Summary());
        for (std::size_t i = 0; i < std::min<std::size_t>(report.Findings.size(), 3); ++i)
            out_.Say("finding " + aName + " " + report.Findings[i]);
    }

    // Every record of the data file, by its scan under the database's write lock.
    void Scan(kw::TStdDb* aDb, const std::string& aName,
              const std::function<void(const std::uint8_t*, std::int32_t)>& aEach)
    {
        if (const std::int32_t rc = aDb->LockDb(false)) {
            out_.Say("finding " + aName + " the write lock cannot be taken: " + std::to_string(rc));
            return;
        }
        std::uint8_t* raw = nullptr;
        std::int32_t size = 0;
        const std::int32_t handle = aDb->GetDbHandle();
        for (std::int32_t rc = aDb->GetFirstRecord(handle, raw, size); rc == 0;
             rc = aDb->GetNextRecord(handle, raw, size))
            aEach(raw, size);
        kw::FreeRecordBuffer(raw);
        aDb->UnLockDb();
    }

    // The probe database, or the converted one: its check and its probe records.
    void ProbeLike(const char* aName, char aIndexCount)
    {
        if (!std::filesystem::exists(DataFile(aName, kDbKind))) return out_.Say(std::string("absent ") + aName);
        auto* db = new kw::TStdDb(aName, nullptr, kDbKind, aIndexCount, kEmbKindKeyLength);
        db->SetDbPath(folder_);
        auto* probe = new kwtest::TTbProbe(db);
        if (!db->DbOpen(probe))
            return out_.Say(std::string("check ") + aName + " " + std::to_string(db->GetError()) + " not opened");
        Check(aName, db);
        Scan(db, aName, [&](const std::uint8_t* r, std::int32_t size) {
            if (r[kw::DK_REC_TYPE] == static_cast<std::uint8_t>(kw::kTbInfoLetter)) return;
            if (r[kw::DK_REC_TYPE] != static_cast<std::uint8_t>(kwtest::kProbeLetter) || size < kwtest::kProbeRecLen) {
                out_.Say("rec " + std::string(aName) + ":" + static_cast<char>(r[kw::DK_REC_TYPE]) + ":? " +
                         std::to_string(size) + " 0");
                return;
            }
            const std::string name(reinterpret_cast<const char*>(r + 56),
                                   strnlen(reinterpret_cast<const char*>(r + 56), 20));
            out_.Say("rec " + ProbeRecName(aName, kw::LoadI32(r + 48)) + " " +
                     kwtest::CrashRecordText(kw::LoadI32(r + 52), name, kw::LoadI32(r + 76)) + " 0");
        });
        db->DbClose(false);
    }

    void Bills(TBillDb aDb)
    {
        const char* name = kBillDbNames[aDb];
        const char kind = kw::AvaDBFileTypInfo(kw::kGlobalDbSlots[static_cast<std::size_t>(kBillSlots[aDb])].Kind).Key;
        if (!std::filesystem::exists(DataFile(name, kind))) return out_.Say(std::string("absent ") + name);
        kw::TStdDb* db = g_engine->install.Embedding().OpenGlobalDb(kBillSlots[aDb], folder_, name);
        if (!db) return out_.Say(std::string("check ") + name + " -1 not opened");
        Check(name, db);
        std::vector<std::pair<const TBillTable*, kw::TOwnedTable>> tables;
        for (const TBillTable& t : BillTables())
            if (t.Db == aDb) tables.emplace_back(&t, OpenTable(db, t));
        Scan(db, name, [&](const std::uint8_t* raw, std::int32_t size) {
            const char letter = static_cast<char>(raw[kw::DK_REC_TYPE]);
            if (letter == kw::kTbInfoLetter) return;
            for (auto& [table, object] : tables) {
                if (table->Letter != letter) continue;
                kw::TStdTbCore* core = kw::StdTbCoreOf(object.get());
                std::vector<std::uint8_t> record = RecordBuffer(object.get(), *table);
                std::memcpy(record.data(), raw, std::min(record.size(), static_cast<std::size_t>(size)));
                core->SetTbRecord(record.data());
                kw::string255 key;
                core->GetKeyString('1', key);
                out_.Say("rec " + BillRecName(*table, std::string(key.bytes())) + " " +
                         Digest(record.data(), record.size()) + " " + std::to_string(table->Bill(record.data())));
                return;
            }
            out_.Say(std::string("rec ") + name + ":" + letter + ":? " + std::to_string(size) + " 0");
        });
    }

    void Conv()
    {
        const std::string base = folder_ + kConvDb + ".Q" + kDbKind;
        const auto isSource = [&] {
            return kwtest::ReadFileBytes(base + "0") == kwtest::ReadFileBytes(source_ + kConvDb + ".Q" + kDbKind + "0") &&
                   kwtest::ReadFileBytes(base + "1") == kwtest::ReadFileBytes(source_ + kConvDb + ".Q" + kDbKind + "1");
        };
        if (!isSource()) {
            // Opened once first: an open ends what a swap of files that stopped half-way left.
            auto* db = new kw::TStdDb(kConvDb, nullptr, kDbKind, kConvIndexCount, kEmbKindKeyLength);
            db->SetDbPath(folder_);
            auto* probe = new kwtest::TTbProbe(db);
            if (db->DbOpen(probe)) db->DbClose(false);
        }
        if (isSource()) return out_.Say("conv source");
        const std::string data = kwtest::ReadFileBytes(base + "0");
        out_.Say("conv version " + std::to_string(LoadI32At(data, kVersionOffset)));
        ProbeLike(kConvDb, kConvIndexCount);
    }

    std::string folder_, source_;
    const TLineOut& out_;
};

void OpenerProcess(const std::string& aFolder, const TLineOut& aOut)
{
    g_out = &aOut;
    FailingCall seam(aFolder);
    seam.KeepDescriptor(aOut.Fd());
    TOpener(aFolder, g_template->Folder, aOut).Run();
}

// ---- Processes under a watchdog ---------------------------------------------------------------

std::uint64_t FromEnvironment(const char* aName, std::uint64_t aFallback)
{
    const char* value = std::getenv(aName);
    const std::uint64_t n = value ? std::strtoull(value, nullptr, 0) : 0;
    return n > 0 ? n : aFallback;
}

// A run's process takes a fraction of a second; the watchdog (for a process that spins rather
// than waits) allows it a hundred times that.
int WatchdogMs()
{
    return static_cast<int>(FromEnvironment("KW_SWEEP_WATCHDOG_MS", 20000));
}

// A forked process with its lines coming in through a pipe and, for the writer, one going to it
// that it waits on before it ends.
struct TChild {
    pid_t Pid = -1;
    int From = -1;
    int To = -1;
    std::string Pending;  // the start of a line not yet whole
    std::chrono::steady_clock::time_point Started;
};

TChild Fork(const std::string& aRunFolder, const std::string& aErrFile,
            const std::function<void(const TLineOut&, int aGo)>& aBody)
{
    int out[2], go[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    TChild child;
    child.Pid = ::fork();
    if (child.Pid < 0) throw std::runtime_error("fork");
    if (child.Pid == 0) {
        ::close(out[0]);
        ::close(go[1]);
        const int err = ::open(aErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err >= 0) {
            ::dup2(err, 1);
            ::dup2(err, 2);
        }
        ::setenv("TMPDIR", aRunFolder.c_str(), 1);
        const TLineOut lines(out[1]);
        try {
            aBody(lines, go[0]);
        } catch (const std::exception& e) {
            lines.Say(std::string("thrown ") + e.what());
        }
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(go[0]);
    child.Started = std::chrono::steady_clock::now();
    child.From = out[0];
    child.To = go[1];
    return child;
}

enum class TEnd { Line, Eof, Hang };

// What the kernel says of a process: whether it sleeps (waits for something: a lock, a futex; the
// workload's processes never sleep otherwise, their syncs are no-ops and their clock does not
// sleep) and where.
bool Asleep(pid_t aPid, std::string& aWhere)
{
    std::ifstream stat("/proc/" + std::to_string(aPid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'S') return false;
    std::ifstream wchan("/proc/" + std::to_string(aPid) + "/wchan");
    std::getline(wchan, aWhere);
    return true;
}

// The kernel call a sleeping process is in, with the file its first argument names where that is
// one of its descriptors: "call 0 on descriptor 6 (pipe:[1234])".
std::string BlockedCall(pid_t aPid)
{
    std::ifstream in("/proc/" + std::to_string(aPid) + "/syscall");
    std::string call, first;
    if (!(in >> call >> first) || call == "running") return {};
    std::string text = "call " + call;
    const long fd = std::strtol(first.c_str(), nullptr, 0);
    std::error_code ec;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(aPid) + "/fd/" + std::to_string(fd), ec);
    if (!ec) text += " on descriptor " + std::to_string(fd) + " (" + target.string() + ")";
    return text;
}

// A process asleep this long without a word waits for something that does not come: in a run one
// process works at a time, and nothing it could wait for is held by another.
constexpr int kAsleepMs = 500;
constexpr int kLookEveryMs = 50;

// Reads the child's lines until one for which aStop is true, its end, or a hang: the child asleep
// for kAsleepMs without a line, or (a process that spins) the watchdog run out, counted from the
// child's start. Each line's arrival in ms since the start goes to aTimes; where a sleeper waits
// to aWhere.
TEnd ReadUntil(TChild& aChild, std::vector<std::string>& aLines, std::vector<long>& aTimes,
               const std::function<bool(const std::string&)>& aStop, std::string& aWhere)
{
    using std::chrono::steady_clock;
    const auto msSince = [](steady_clock::time_point t) {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - t).count());
    };
    const long watchdog = WatchdogMs();
    steady_clock::time_point awake = steady_clock::now();
    aWhere.clear();
    for (;;) {
        for (std::size_t nl; (nl = aChild.Pending.find('\n')) != std::string::npos;) {
            aLines.push_back(aChild.Pending.substr(0, nl));
            aTimes.push_back(msSince(aChild.Started));
            aChild.Pending.erase(0, nl + 1);
            if (aStop(aLines.back())) return TEnd::Line;
        }
        if (msSince(aChild.Started) >= watchdog) {
            aWhere = "still running after " + std::to_string(watchdog) + " ms";
            return TEnd::Hang;
        }
        pollfd p{aChild.From, POLLIN, 0};
        const int ready = ::poll(&p, 1, kLookEveryMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            // Where it waits, as the last look that found it inside a kernel call tells.
            std::string where;
            if (!Asleep(aChild.Pid, where)) {
                awake = steady_clock::now();
                aWhere.clear();
            } else {
                if (!where.empty() && where != "0") aWhere = where;
                if (msSince(awake) >= kAsleepMs) {
                    aWhere = "asleep in " + (aWhere.empty() ? std::string("a wait") : aWhere);
                    if (const std::string call = BlockedCall(aChild.Pid); !call.empty()) aWhere += ", " + call;
                    return TEnd::Hang;
                }
            }
            continue;
        }
        awake = steady_clock::now();
        char buffer[65536];
        const ssize_t n = ::read(aChild.From, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return TEnd::Eof;
        aChild.Pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// Ends the child (killed when aKill) and collects it; its wait status.
int Reap(TChild& aChild, bool aKill)
{
    if (aChild.To >= 0) ::close(aChild.To);
    if (aKill) ::kill(aChild.Pid, SIGKILL);
    int status = 0;
    while (::waitpid(aChild.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(aChild.From);
    aChild = TChild{};
    return status;
}

// Collects a child that ends of its own within aMs, else kills it; its wait status.
int ReapWithin(TChild& aChild, int aMs)
{
    for (int waited = 0; waited < aMs; waited += kLookEveryMs) {
        int status = 0;
        const pid_t done = ::waitpid(aChild.Pid, &status, WNOHANG);
        if (done == aChild.Pid) {
            if (aChild.To >= 0) ::close(aChild.To);
            ::close(aChild.From);
            aChild = TChild{};
            return status;
        }
        if (done < 0 && errno != EINTR) break;
        ::usleep(kLookEveryMs * 1000);
    }
    return Reap(aChild, true);
}

bool NamesSanitizerReport(const std::string& aLine)
{
    return aLine.find("ERROR: AddressSanitizer") != std::string::npos ||
           aLine.find("runtime error") != std::string::npos || aLine.find("ERROR: LeakSanitizer") != std::string::npos;
}

// The first frames of a sanitizer's report go with its first line.
constexpr int kReportFrames = 8;

// The first line of a process's error output that names a sanitizer's report, with the first
// frames of its stack ("#0 ... in function file:line"), else its last line.
std::string ErrorLine(const std::string& aErrFile)
{
    std::ifstream in(aErrFile);
    std::string line, last, report;
    int frames = 0;
    while (std::getline(in, line)) {
        if (report.empty()) {
            if (NamesSanitizerReport(line))
                report = line;
            else if (!line.empty())
                last = line;
            continue;
        }
        const std::size_t start = line.find_first_not_of(' ');
        if (frames >= kReportFrames || start == std::string::npos || line[start] != '#') continue;
        // "#3 0x55d0 in kw::Name(int, ...) /src/file.cpp:12": "#3 kw::Name /src/file.cpp:12".
        const std::size_t in = line.find(" in ", start);
        const std::size_t place = line.rfind(' ');
        std::string function = in == std::string::npos ? std::string() : line.substr(in + 4, place - in - 4);
        if (const std::size_t args = function.find('('); args != std::string::npos && args > 0)
            function.resize(args);
        report += " | " + line.substr(start, line.find(' ', start) - start) + " " + function + line.substr(place);
        ++frames;
    }
    return report.empty() ? last : report;
}

// Whether a process's error output holds the start of a sanitizer's report.
bool BeganSanitizerReport(const std::string& aErrFile)
{
    std::ifstream in(aErrFile);
    for (std::string line; std::getline(in, line);)
        if (NamesSanitizerReport(line)) return true;
    return false;
}

// A process found asleep that has begun a sanitizer's report is ending, not hanging: the report
// reads the program's debug information through a pipe from the symbolizer it started, which can
// take longer than kAsleepMs on a busy machine. It gets the watchdog's time to end; its wait
// status (killed when it did not end).
int ReapHungOrReporting(TChild& aChild, const std::string& aErrFile, bool& aReporting)
{
    aReporting = BeganSanitizerReport(aErrFile);
    return aReporting ? ReapWithin(aChild, WatchdogMs()) : Reap(aChild, true);
}

std::string StatusText(int aStatus)
{
    if (WIFSIGNALED(aStatus)) return "signal " + std::to_string(WTERMSIG(aStatus));
    if (WIFEXITED(aStatus)) return "exit status " + std::to_string(WEXITSTATUS(aStatus));
    return "status " + std::to_string(aStatus);
}

// ---- One run and its judgement ----------------------------------------------------------------

// Thrown: the harness met an exception it did not expect (reported as the harness's problem).
enum class TWriterEnd { Closed, EndedByEngine, Crashed, Hung, Thrown };

struct TProblem {
    std::string Kind;
    std::string Detail;
};

struct TRunLines {
    std::vector<std::string> Writer, Opener;
    std::vector<long> WriterTimes, OpenerTimes;  // each line's arrival, ms after the process began
    TWriterEnd WriterEnd = TWriterEnd::Closed;
    std::string WriterError;  // how the writer ended when it crashed or hung
    bool OpenerDone = false;
    std::string OpenerError;
    bool FailedInCommit = false;  // the call failed for good from the commit of an operation's journal on
};

bool StartsWith(const std::string& aText, const char* aPrefix)
{
    return aText.rfind(aPrefix, 0) == 0;
}

// What the writer was doing when its lines stopped: the operation in flight, or closing.
std::string WriterDoing(const std::vector<std::string>& aLines)
{
    std::string doing = "before its first operation";
    for (const std::string& line : aLines) {
        const std::vector<std::string> w = Words(line);
        if (w.size() >= 3 && w[0] == "op") doing = "in " + w[2];
        if (!w.empty() && w[0] == "calls") doing = "while closing its databases";
    }
    return doing;
}

// Runs the writer and then the fresh opener in aRunFolder (made empty).
TRunLines RunOnce(const std::filesystem::path& aRunFolder, std::uint64_t aFailAt, FailingCall::Mode aMode)
{
    std::filesystem::remove_all(aRunFolder);
    const std::string folder = (aRunFolder / "db").string() + "/";
    std::filesystem::create_directories(folder);
    const std::string writerErr = (aRunFolder / "writer.err").string();
    const std::string openerErr = (aRunFolder / "opener.err").string();

    TRunLines run;
    const std::uint8_t inCommit = aFailAt >= 1 && aFailAt <= g_inCommit.size() ? g_inCommit[aFailAt - 1] : 0;
    run.FailedInCommit = (inCommit & kSwapped) || ((inCommit & kEmptied) && aMode == FailingCall::Mode::ForGood);
    TChild writer = Fork(aRunFolder.string(), writerErr,
                         [&](const TLineOut& out, int go) { WriterProcess(folder, aFailAt, aMode, out, go); });
    std::string where;
    const TEnd end = ReadUntil(
        writer, run.Writer, run.WriterTimes, [](const std::string& l) { return StartsWith(l, "closed"); }, where);
    if (end != TEnd::Line) {
        bool reporting = false;
        const int status =
            end == TEnd::Hang ? ReapHungOrReporting(writer, writerErr, reporting) : Reap(writer, false);
        const bool byEngine = std::any_of(run.Writer.begin(), run.Writer.end(),
                                          [](const std::string& l) { return StartsWith(l, "exit "); }) &&
                              WIFEXITED(status) && WEXITSTATUS(status) == kEndedByEngine;
        // The harness's own trouble (an exception it did not expect, a run it could not set up).
        const bool thrown = std::any_of(run.Writer.begin(), run.Writer.end(), [](const std::string& l) {
            return StartsWith(l, "thrown ") || StartsWith(l, "setup ");
        });
        run.WriterEnd = end == TEnd::Hang && !reporting ? TWriterEnd::Hung
                        : byEngine                      ? TWriterEnd::EndedByEngine
                        : thrown                        ? TWriterEnd::Thrown
                                                        : TWriterEnd::Crashed;
        if (run.WriterEnd == TWriterEnd::Crashed)
            run.WriterError = WriterDoing(run.Writer) + ", " + StatusText(status) + ": " + ErrorLine(writerErr);
        if (run.WriterEnd == TWriterEnd::Hung) run.WriterError = WriterDoing(run.Writer) + ", " + where;
    }

    TChild opener = Fork(aRunFolder.string(), openerErr, [&](const TLineOut& out, int) { OpenerProcess(folder, out); });
    const TEnd openerEnd = ReadUntil(
        opener, run.Opener, run.OpenerTimes, [](const std::string& l) { return l == "done"; }, where);
    bool openerReporting = false;
    const int openerStatus = openerEnd == TEnd::Hang ? ReapHungOrReporting(opener, openerErr, openerReporting)
                                                     : Reap(opener, false);
    run.OpenerDone = openerEnd == TEnd::Line;
    const std::string openerAfter =
        run.Opener.empty() ? std::string("before its first line") : "after: " + run.Opener.back();
    if (openerEnd == TEnd::Hang && !openerReporting)
        run.OpenerError = "hung, " + where + ", " + openerAfter;
    else if (!run.OpenerDone && WIFEXITED(openerStatus) && WEXITSTATUS(openerStatus) == kEndedByEngine)
        run.OpenerError = "ended by the engine, " + openerAfter;
    else if (!run.OpenerDone)
        run.OpenerError = StatusText(openerStatus) + ": " + ErrorLine(openerErr) + ", " + openerAfter;

    if (writer.Pid > 0) {
        // The writer leaves only now: what it kept must not have held the opener up.
        const int status = Reap(writer, false);
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            run.WriterEnd = TWriterEnd::Crashed;
            run.WriterError = "at its end, " + StatusText(status) + ": " + ErrorLine(writerErr);
        }
    }
    return run;
}

// One intent of an operation (see the writer's lines).
struct TIntent {
    std::string Kind;     // put, del, new, cascade, made, convert
    std::string Target;   // the record, the table, the bill Id or the database
    std::string Content;  // put: the content ("?" for any)
    std::string Owner;    // put: the bill Id the record names ("0" for none)
};

struct TOp {
    int Id = 0;
    std::string Name;
    enum { Running, Acked, Failed, Skipped } State = Running;
    std::string Why;
    std::vector<TIntent> Intents;
};

struct TFoundRecord {
    std::string Content;
    std::string Owner;
};

std::string DbOf(const std::string& aRecord)
{
    return aRecord.substr(0, aRecord.find(':'));
}
std::string TableOf(const std::string& aRecord)
{
    return aRecord.substr(0, aRecord.find(':', aRecord.find(':') + 1));
}

struct TVerdict {
    std::vector<TProblem> Problems;
    bool EndedByEngine = false;
};

// The operations of the writer's lines, in order; the harness's own remarks go to aProblems.
std::vector<TOp> Operations(const std::vector<std::string>& aLines, std::vector<TProblem>& aProblems)
{
    std::vector<TOp> ops;
    const auto opOf = [&](const std::vector<std::string>& w) -> TOp* {
        if (w.size() < 2) return nullptr;
        const int id = std::atoi(w[1].c_str());
        for (TOp& op : ops)
            if (op.Id == id) return &op;
        return nullptr;
    };
    for (const std::string& line : aLines) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "op" && w.size() >= 3) {
            ops.push_back({std::atoi(w[1].c_str()), w[2], TOp::Running, {}, {}});
        } else if (w[0] == "put" || w[0] == "del" || w[0] == "new" || w[0] == "cascade" || w[0] == "made" ||
                   w[0] == "convert") {
            if (TOp* op = opOf(w))
                op->Intents.push_back(
                    {w[0], w.size() > 2 ? w[2] : "", w.size() > 3 ? w[3] : "", w.size() > 4 ? w[4] : "0"});
        } else if (w[0] == "ack" || w[0] == "fail" || w[0] == "skip") {
            if (TOp* op = opOf(w)) {
                op->State = w[0] == "ack" ? TOp::Acked : (w[0] == "fail" ? TOp::Failed : TOp::Skipped);
                op->Why = Rest(line, 2);
            }
        } else if (w[0] == "diverged" || w[0] == "short" || w[0] == "thrown" || w[0] == "setup") {
            aProblems.push_back({"harness", line});
        }
    }
    return ops;
}

// What the fresh opener found.
struct TFound {
    std::map<std::string, std::string> Checks;    // database -> "<code> <summary>"
    std::map<std::string, std::string> Findings;  // database -> its first finding
    std::set<std::string> Absent;
    std::map<std::string, TFoundRecord> Records;
    std::vector<std::string> Twice;  // records listed more than once
    std::string Conv;                // "source" or "version <n>"
};

TFound Findings(const std::vector<std::string>& aLines)
{
    TFound found;
    for (const std::string& line : aLines) {
        const std::vector<std::string> w = Words(line);
        if (w.size() >= 2 && w[0] == "absent") found.Absent.insert(w[1]);
        if (w.size() >= 3 && w[0] == "check") found.Checks[w[1]] = Rest(line, 2);
        if (w.size() >= 3 && w[0] == "finding" && !found.Findings.count(w[1])) found.Findings[w[1]] = Rest(line, 2);
        if (w.size() >= 4 && w[0] == "rec") {
            if (found.Records.count(w[1])) found.Twice.push_back(w[1]);
            found.Records[w[1]] = {w[2], w[3]};
        }
        if (w.size() >= 2 && w[0] == "conv") found.Conv = Rest(line, 1);
    }
    return found;
}

TVerdict Judge(const TRunLines& aRun)
{
    TVerdict v;
    std::vector<TProblem>& problems = v.Problems;
    std::vector<std::string> lines = g_template->Lines;
    lines.insert(lines.end(), aRun.Writer.begin(), aRun.Writer.end());
    const std::vector<TOp> ops = Operations(lines, problems);

    switch (aRun.WriterEnd) {
        case TWriterEnd::Closed:
        case TWriterEnd::Thrown:
            break;
        case TWriterEnd::EndedByEngine:
            v.EndedByEngine = true;
            break;
        case TWriterEnd::Crashed:
            problems.push_back({"writer crashed", "the writer, " + aRun.WriterError});
            break;
        case TWriterEnd::Hung:
            problems.push_back({"hang", "the writer, " + aRun.WriterError});
            break;
    }
    if (!aRun.OpenerDone) {
        problems.push_back({aRun.OpenerError.rfind("hung", 0) == 0 ? "hang" : "fresh opener stopped",
                            "the fresh opener: " + aRun.OpenerError});
        return v;
    }

    // What the acknowledged operations leave; the operation in flight when the writer ended.
    std::map<std::string, TFoundRecord> expected;
    std::set<std::string> made;
    bool converted = false;
    const TOp* inFlight = nullptr;
    std::vector<const TOp*> failed;
    std::map<std::string, const TOp*> deletedBy;  // record -> the acknowledged operation that removed it
    for (const TOp& op : ops) {
        if (op.State == TOp::Running) inFlight = &op;
        // The operation whose commit the disk cut short stands whole or not at all, as one in
        // flight does (the first that failed: the ones before it ran as in the unarmed run).
        if (op.State == TOp::Failed && aRun.FailedInCommit && failed.empty() && !inFlight) {
            inFlight = &op;
            continue;
        }
        if (op.State == TOp::Failed) failed.push_back(&op);
        if (op.State != TOp::Acked) continue;
        for (const TIntent& i : op.Intents) {
            if (i.Kind == "put") expected[i.Target] = {i.Content, i.Owner};
            if (i.Kind == "del" && expected.erase(i.Target)) deletedBy[i.Target] = &op;
            if (i.Kind == "made") made.insert(i.Target);
            if (i.Kind == "convert") converted = true;
            if (i.Kind == "cascade") {
                for (auto it = expected.begin(); it != expected.end();) {
                    if (it->second.Owner == i.Target) {
                        deletedBy[it->first] = &op;
                        it = expected.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
    }
    const auto intends = [](const TOp* aOp, const char* aKind, const std::string& aTarget) {
        return aOp && std::any_of(aOp->Intents.begin(), aOp->Intents.end(),
                                  [&](const TIntent& i) { return i.Kind == aKind && i.Target == aTarget; });
    };
    // The operation that was to leave the record with the content (any content when empty).
    const auto writes = [](const TOp* aOp, const std::string& aRecord, const std::string& aContent) {
        return aOp && std::any_of(aOp->Intents.begin(), aOp->Intents.end(), [&](const TIntent& i) {
                   return (i.Kind == "put" && i.Target == aRecord &&
                           (aContent.empty() || i.Content == aContent || i.Content == "?")) ||
                          (i.Kind == "new" && i.Target == TableOf(aRecord));
               });
    };
    const auto removes = [&](const TOp* aOp, const std::string& aRecord, const std::string& aOwner) {
        return aOp && std::any_of(aOp->Intents.begin(), aOp->Intents.end(), [&](const TIntent& i) {
                   return (i.Kind == "del" && i.Target == aRecord) || (i.Kind == "cascade" && i.Target == aOwner);
               });
    };
    const TFound found = Findings(aRun.Opener);

    // The databases.
    for (const std::string db : {kProbeDb, kBillDbNames[kLv], kBillDbNames[kLvEx], kBillDbNames[kTexte]}) {
        const bool needed = made.count(db) || std::any_of(expected.begin(), expected.end(),
                                                          [&](const auto& e) { return DbOf(e.first) == db; });
        if (found.Absent.count(db)) {
            if (needed) problems.push_back({"acknowledged database missing", db});
            continue;
        }
        const auto check = found.Checks.find(db);
        if (check == found.Checks.end()) {
            problems.push_back({"fresh opener stopped", db + " not checked"});
        } else if (!StartsWith(check->second, "0 ")) {
            const auto finding = found.Findings.find(db);
            problems.push_back(
                {"structural check",
                 db + " " + check->second + (finding == found.Findings.end() ? "" : ": " + finding->second)});
        }
    }

    // The records, both ways.
    for (const std::string& record : found.Twice) problems.push_back({"record twice", record});
    for (const auto& [record, want] : expected) {
        if (DbOf(record) == kConvDb) continue;
        const auto it = found.Records.find(record);
        if (it == found.Records.end()) {
            if (removes(inFlight, record, want.Owner)) continue;
            const auto culprit = std::find_if(failed.begin(), failed.end(),
                                              [&](const TOp* op) { return removes(op, record, want.Owner); });
            if (culprit == failed.end())
                problems.push_back({"acknowledged record missing", record});
            else if ((*culprit)->Intents.front().Kind != "cascade")
                problems.push_back(
                    {"failed op present", (*culprit)->Name + " (" + (*culprit)->Why + ") removed " + record});
            // A failed cascade may have removed children of a bill that is still there (see the
            // owners below), never the bill.
            else if (StartsWith(record, "LV:A:"))
                problems.push_back(
                    {"failed op present", (*culprit)->Name + " (" + (*culprit)->Why + ") removed the bill " + record});
            continue;
        }
        if (want.Content == "?" || it->second.Content == want.Content) continue;
        if (writes(inFlight, record, it->second.Content)) continue;
        const auto culprit = std::find_if(failed.begin(), failed.end(),
                                          [&](const TOp* op) { return writes(op, record, it->second.Content); });
        if (culprit != failed.end())
            problems.push_back({"failed op present", (*culprit)->Name + " (" + (*culprit)->Why + ") wrote " + record +
                                                         " " + it->second.Content});
        else
            problems.push_back({"acknowledged record other bytes",
                                record + ": " + want.Content + " expected, " + it->second.Content + " found"});
    }
    bool inFlightNew = false;
    for (const auto& [record, got] : found.Records) {
        if (DbOf(record) == kConvDb || expected.count(record)) continue;
        if (writes(inFlight, record, got.Content)) {
            // An insert under a number adds one record at most.
            const bool numbered = intends(inFlight, "new", TableOf(record));
            if (!numbered || !inFlightNew) {
                inFlightNew = inFlightNew || numbered;
                continue;
            }
        }
        const auto culprit =
            std::find_if(failed.begin(), failed.end(), [&](const TOp* op) { return writes(op, record, got.Content); });
        if (culprit != failed.end())
            problems.push_back({"failed op present", (*culprit)->Name + " (" + (*culprit)->Why + ") left " + record});
        else if (deletedBy.count(record))
            problems.push_back({"acknowledged delete undone", deletedBy.at(record)->Name + ": " + record});
        else
            problems.push_back({"unknown record", record + " " + got.Content});
    }

    // No record names a bill that is gone.
    std::set<std::string> bills;
    for (const auto& [record, got] : found.Records)
        if (StartsWith(record, "LV:A:")) bills.insert(got.Owner);
    for (const auto& [record, got] : found.Records)
        if (got.Owner != "0" && !StartsWith(record, "LV:A:") && !bills.count(got.Owner))
            problems.push_back({"child without its owner", record + " of bill " + got.Owner});

    // The bracket in flight: all of it or nothing.
    if (inFlight) {
        int before = 0, after = 0;
        for (const TIntent& i : inFlight->Intents) {
            if (i.Kind != "put" && i.Kind != "del") continue;
            const auto it = found.Records.find(i.Target);
            const bool isNew = i.Kind == "put" ? it != found.Records.end() && it->second.Content == i.Content
                                               : it == found.Records.end();
            const auto old = expected.find(i.Target);
            const bool isOld = old == expected.end()
                                   ? it == found.Records.end()
                                   : it != found.Records.end() && it->second.Content == old->second.Content;
            if (isNew && !isOld) ++after;
            if (isOld && !isNew) ++before;
        }
        if (before > 0 && after > 0)
            problems.push_back({"half bracket", inFlight->Name + ": " + std::to_string(after) +
                                                    " of its writes there, " + std::to_string(before) + " not"});
    }

    // The conversion: the source as it was, or converted whole.
    const bool convInFlight = intends(inFlight, "convert", "");
    std::size_t rows = 0, rowsWhole = 0;
    for (const auto& [record, got] : found.Records)
        if (DbOf(record) == kConvDb) ++rows;
    for (const kwtest::TProbeFields& row : ConvRows()) {
        const auto it = found.Records.find(ProbeRecName(kConvDb, row.Id));
        if (it != found.Records.end() && it->second.Content == kwtest::CrashRecordText(row.Grp, row.Name, row.Payload))
            ++rowsWhole;
    }
    const bool source = found.Conv == "source";
    const bool whole = found.Conv == "version " + std::to_string(kCurrentVersion) &&
                       StartsWith(found.Checks.count(kConvDb) ? found.Checks.at(kConvDb) : "", "0 ") &&
                       rows == ConvRows().size() && rowsWhole == rows;
    const std::string convDetail = found.Conv + ", " + std::to_string(rowsWhole) + " of its " +
                                   std::to_string(ConvRows().size()) + " records whole, " + std::to_string(rows) +
                                   " listed" +
                                   (found.Checks.count(kConvDb) ? ", check " + found.Checks.at(kConvDb) : "") +
                                   (found.Findings.count(kConvDb) ? ": " + found.Findings.at(kConvDb) : "");
    const auto convOp = std::find_if(ops.begin(), ops.end(), [](const TOp& o) { return o.Name == "convert"; });
    const std::string convWhy = convOp == ops.end() ? std::string("never began") : convOp->Why;
    if (converted && !whole)
        problems.push_back({"acknowledged conversion not whole", convDetail});
    else if (!converted && !convInFlight && !source)
        problems.push_back({whole ? "failed op present" : "failed conversion changed the source",
                            "convert (" + convWhy + "): " + convDetail});
    else if (convInFlight && !source && !whole)
        problems.push_back({"conversion in flight left neither", convDetail});
    return v;
}

// ---- The seam itself ---------------------------------------------------------------------------

class FailingCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(inside_);
        std::filesystem::create_directories(outside_);
        kwtest::WriteFileBytes(file_, "abcdefgh");
        kwtest::WriteFileBytes(outsideFile_, "abcdefgh");
    }
    static std::int32_t Open(const std::string& aPath)
    {
        std::int32_t fd = -1;
        EXPECT_EQ(0u, kw::FileOpen(aPath, kw::FileAccess::ReadWrite, kw::FileShare::ReadWrite,
                                   kw::FileDisposition::OpenExisting, fd))
            << aPath;
        return fd;
    }

    kwtest::TempDir dir_;
    std::string inside_ = dir_.file("inside");
    std::string outside_ = dir_.file("outside");
    std::string file_ = inside_ + "/f";
    std::string outsideFile_ = outside_ + "/f";
};

// Each kind of call, failed as the first call counted: the code the system gives, and what the
// failed call did (nothing, or for a write what still fitted; a close gives the descriptor up).
TEST_F(FailingCallTest, FailsTheNthCallBelowItsFolderOnceWithTheCodeTheSystemGives)
{
    constexpr std::uint32_t kIo = kw::ERROR_GEN_FAILURE;
    constexpr std::uint32_t kFull = kw::ERROR_DISK_FULL;
    const std::string other = inside_ + "/d";
    char buffer[8] = {};
    std::size_t done = 99;
    std::int64_t size = 0;
    bool locked = true;
    std::int32_t second = -1;
    const auto lockedBySecond = [&](std::int64_t aOffset, std::int64_t aLength) {
        second = Open(file_);
        const std::uint32_t r = kw::FileLockRange(second, aOffset, aLength, kw::FileLockMode::Exclusive);
        kw::FileClose(second);
        return r;
    };
    struct TCase {
        FsCall Call;
        std::function<void(std::int32_t)> Prepare;
        std::function<std::uint32_t(std::int32_t)> Do;
        std::uint32_t Code;
        std::function<void(std::int32_t)> Verify;
    };
    const auto none = [](std::int32_t) {};
    const TCase cases[] = {
        {FsCall::Open, none,
         [&](std::int32_t) {
             std::int32_t fd;
             return kw::FileOpen(file_, kw::FileAccess::Read, kw::FileShare::ReadWrite,
                                 kw::FileDisposition::OpenExisting, fd);
         },
         kIo, none},
        {FsCall::Open, none,
         [&](std::int32_t) {
             std::int32_t fd;
             return kw::FileOpen(other, kw::FileAccess::ReadWrite, kw::FileShare::None, kw::FileDisposition::CreateNew,
                                 fd);
         },
         kFull, [&](std::int32_t) { EXPECT_FALSE(std::filesystem::exists(other)); }},
        {FsCall::Read, none, [&](std::int32_t fd) { return kw::FileRead(fd, buffer, 4, done); }, kIo,
         [&](std::int32_t) { EXPECT_EQ(0u, done); }},
        {FsCall::ReadAt, none, [&](std::int32_t fd) { return kw::FileReadAt(fd, buffer, 4, 2, done); }, kIo,
         [&](std::int32_t) { EXPECT_EQ(0u, done); }},
        {FsCall::Write, none, [&](std::int32_t fd) { return kw::FileWrite(fd, "12345678", 8, done); }, kFull,
         [&](std::int32_t) {
             EXPECT_EQ(4u, done);
             EXPECT_EQ("1234efgh", kwtest::ReadFileBytes(file_));
         }},
        {FsCall::WriteAt, none, [&](std::int32_t fd) { return kw::FileWriteAt(fd, "123456", 6, 2, done); }, kFull,
         [&](std::int32_t) {
             EXPECT_EQ(3u, done);
             EXPECT_EQ("ab123fgh", kwtest::ReadFileBytes(file_));
         }},
        {FsCall::Truncate, none, [&](std::int32_t fd) { return kw::FileTruncate(fd, 2); }, kIo,
         [&](std::int32_t) { EXPECT_EQ(8u, std::filesystem::file_size(file_)); }},
        {FsCall::GetSize, none, [&](std::int32_t fd) { return kw::FileGetSize(fd, size); }, kIo, none},
        {FsCall::Allocate, none, [&](std::int32_t fd) { return kw::FileSystem().Allocate(fd, 0, 4096); }, kFull,
         [&](std::int32_t) { EXPECT_EQ(8u, std::filesystem::file_size(file_)) << "the file as it was"; }},
        {FsCall::SyncData, none, [&](std::int32_t fd) { return kw::FileSyncData(fd); }, kIo, none},
        {FsCall::StartWriteback, none, [&](std::int32_t fd) { return kw::FileStartWriteback(fd); }, kIo, none},
        {FsCall::Seek, none, [&](std::int32_t fd) { return kw::FileSeek(fd, 4, 0, size); }, kIo, none},
        {FsCall::SyncFolder, none, [&](std::int32_t) { return kw::FileSyncFolder(inside_); }, kIo, none},
        {FsCall::Search, none, [&](std::int32_t) { return kw::FileSearch(file_); }, kIo, none},
        {FsCall::DeleteIfUnused, [&](std::int32_t) { kwtest::WriteFileBytes(other, "x"); },
         [&](std::int32_t) { return kw::FileDeleteIfUnused(other); }, kIo,
         [&](std::int32_t) { EXPECT_TRUE(std::filesystem::exists(other)); }},
        {FsCall::Move, none, [&](std::int32_t) { return kw::FileMove(other, inside_ + "/e"); }, kIo,
         [&](std::int32_t) {
             EXPECT_TRUE(std::filesystem::exists(other));
             EXPECT_FALSE(std::filesystem::exists(inside_ + "/e"));
         }},
        {FsCall::Replace, none, [&](std::int32_t) { return kw::FileReplace(other, file_); }, kIo,
         [&](std::int32_t) { EXPECT_TRUE(std::filesystem::exists(other)); }},
        {FsCall::LockRange, none,
         [&](std::int32_t fd) { return kw::FileLockRange(fd, 0, 4, kw::FileLockMode::Exclusive); }, kIo,
         [&](std::int32_t) { EXPECT_EQ(0u, lockedBySecond(0, 4)) << "no lock taken"; }},
        {FsCall::LockByteWait, none,
         [&](std::int32_t fd) { return kw::FileLockByteWait(fd, 100, kw::FileLockMode::Exclusive, 0); }, kIo, none},
        {FsCall::RangeLockedByOthers, none,
         [&](std::int32_t fd) { return kw::FileRangeLockedByOthers(fd, 0, 4, locked); }, kIo,
         [&](std::int32_t) { EXPECT_FALSE(locked); }},
        {FsCall::UnlockRange,
         [&](std::int32_t fd) { EXPECT_EQ(0u, kw::FileLockRange(fd, 0, 4, kw::FileLockMode::Exclusive)); },
         [&](std::int32_t fd) { return kw::FileSystem().UnlockRange(fd, 0, 4); }, kIo,
         [&](std::int32_t) { EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, lockedBySecond(0, 4)) << "the lock kept"; }},
        {FsCall::UnlockByte,
         [&](std::int32_t fd) { EXPECT_EQ(0u, kw::FileLockByteWait(fd, 100, kw::FileLockMode::Exclusive, 0)); },
         [&](std::int32_t fd) { return kw::FileSystem().UnlockByte(fd, 100, 1); }, kIo,
         [&](std::int32_t) {
             second = Open(file_);
             EXPECT_EQ(kw::ERROR_LOCK_VIOLATION, kw::FileLockByteWait(second, 100, kw::FileLockMode::Exclusive, 0))
                 << "the byte kept";
             kw::FileClose(second);
         }},
        {FsCall::Close, none, [&](std::int32_t fd) { return kw::FileClose(fd); }, kIo,
         [&](std::int32_t fd) { EXPECT_EQ(kw::ERROR_INVALID_HANDLE, kw::FileClose(fd)) << "the descriptor given up"; }},
    };
    FailingCall seam(inside_);
    for (const TCase& c : cases) {
        SCOPED_TRACE(kwtest::FsCallName(c.Call));
        kwtest::WriteFileBytes(file_, "abcdefgh");
        const std::int32_t fd = Open(file_);
        c.Prepare(fd);
        seam.Arm(1, FailingCall::Mode::Once);
        EXPECT_EQ(c.Code, c.Do(fd));
        seam.Disarm();
        ASSERT_EQ(1u, seam.Calls());
        EXPECT_EQ(c.Call, seam.Trace()[0].Call);
        FsCallRecord first;
        EXPECT_TRUE(seam.FirstFailed(first));
        EXPECT_EQ(c.Call, first.Call);
        c.Verify(fd);
        if (c.Call != FsCall::Close) {
            EXPECT_EQ(0u, kw::FileClose(fd));
        }
    }
}

// Calls on files outside the folder are neither counted nor failed; once, only the N-th call
// fails; for good, every call from the N-th on fails but for giving up descriptors and locks,
// and the disk that refused half a write takes nothing more.
// The file layer tries a failed unlock again: a lock or byte whose unlock fails once is given up
// all the same (a kept one would make the process wait for itself at its next lock).
TEST_F(FailingCallTest, AnUnlockThatFailsOnceIsTriedAgainByTheFileLayer)
{
    kwtest::WriteFileBytes(file_, "abcdefgh");
    FailingCall seam(inside_);
    const std::int32_t fd = Open(file_);
    ASSERT_EQ(0u, kw::FileLockRange(fd, 0, 4, kw::FileLockMode::Exclusive));
    ASSERT_EQ(0u, kw::FileLockByteWait(fd, 100, kw::FileLockMode::Exclusive, 0));
    seam.Arm(1, FailingCall::Mode::Once);
    EXPECT_EQ(0u, kw::FileUnlockRange(fd, 0, 4));
    EXPECT_EQ(2u, seam.Calls());
    seam.Arm(1, FailingCall::Mode::Once);
    EXPECT_EQ(0u, kw::FileUnlockByte(fd, 100));
    EXPECT_EQ(2u, seam.Calls());
    seam.Disarm();
    const std::int32_t second = Open(file_);
    EXPECT_EQ(0u, kw::FileLockRange(second, 0, 4, kw::FileLockMode::Exclusive));
    EXPECT_EQ(0u, kw::FileLockByteWait(second, 100, kw::FileLockMode::Exclusive, 0));
    EXPECT_EQ(0u, kw::FileClose(second));
    EXPECT_EQ(0u, kw::FileClose(fd));
}

TEST_F(FailingCallTest, CountsOnlyItsFolderAndFailsOnceOrForGood)
{
    FailingCall seam(inside_);
    const std::int32_t fd = Open(file_);
    const std::int32_t outside = Open(outsideFile_);
    char buffer[8];
    std::size_t done = 0;

    seam.Arm(3, FailingCall::Mode::Once);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0u, kw::FileReadAt(outside, buffer, 4, 0, done));
    EXPECT_EQ(0u, kw::FileReadAt(fd, buffer, 4, 0, done));
    EXPECT_EQ(0u, kw::FileReadAt(fd, buffer, 4, 0, done));
    EXPECT_NE(0u, kw::FileReadAt(fd, buffer, 4, 0, done));
    EXPECT_EQ(0u, kw::FileReadAt(fd, buffer, 4, 0, done));
    EXPECT_EQ(4u, seam.Calls());
    EXPECT_EQ(1u, seam.Failed());
    EXPECT_EQ((FsCallRecord{FsCall::ReadAt, "f"}), seam.Trace()[2]);

    EXPECT_EQ(0u, kw::FileLockByteWait(fd, 100, kw::FileLockMode::Exclusive, 0));
    seam.Arm(2, FailingCall::Mode::ForGood);
    EXPECT_EQ(0u, kw::FileReadAt(fd, buffer, 4, 0, done));
    EXPECT_EQ(kw::ERROR_DISK_FULL, kw::FileWriteAt(fd, "12345678", 8, 0, done));
    EXPECT_EQ(4u, done);
    EXPECT_EQ(kw::ERROR_DISK_FULL, kw::FileWriteAt(fd, "12345678", 8, 0, done));
    EXPECT_EQ(0u, done);
    EXPECT_EQ("1234efgh", kwtest::ReadFileBytes(file_));
    EXPECT_NE(0u, kw::FileReadAt(fd, buffer, 4, 0, done));
    EXPECT_NE(0u, kw::FileSyncData(fd));
    EXPECT_NE(0u, kw::FileLockRange(fd, 0, 4, kw::FileLockMode::Exclusive));
    EXPECT_EQ(0u, kw::FileReadAt(outside, buffer, 4, 0, done)) << "outside the folder";
    EXPECT_EQ(0u, kw::FileUnlockByte(fd, 100));
    const std::int32_t second = Open(outsideFile_);
    EXPECT_EQ(0u, kw::FileClose(fd));
    EXPECT_EQ(8u, seam.Calls());
    EXPECT_EQ(5u, seam.Failed());
    FsCallRecord first;
    ASSERT_TRUE(seam.FirstFailed(first));
    EXPECT_EQ(FsCall::WriteAt, first.Call);
    seam.Disarm();
    EXPECT_EQ(0u, kw::FileClose(second));
    EXPECT_EQ(0u, kw::FileClose(outside));
    // The byte was really given up: another opener takes it at once.
    const std::int32_t third = Open(file_);
    EXPECT_EQ(0u, kw::FileLockByteWait(third, 100, kw::FileLockMode::Exclusive, 0));
    EXPECT_EQ(0u, kw::FileClose(third));
}

// ---- The sweep --------------------------------------------------------------------------------

const char* ModeName(FailingCall::Mode aMode)
{
    return aMode == FailingCall::Mode::Once ? "once" : "forgood";
}

struct TTask {
    FailingCall::Mode Mode;
    std::uint64_t N;
};

struct TResult {
    TTask Task;
    bool EndedByEngine = false;
    std::string Call;  // the failed call, from the unarmed run's trace
    std::vector<TProblem> Problems;
};

// The number of cores this process may run on.
int Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::clamp(CPU_COUNT(&set), 1, 8);
}

// Starts a runner: a process forked from the test's that makes the engine once (its
// installation below aFolder) and forks each run's processes from it; aBody runs there. Its id.
pid_t StartRunner(const std::filesystem::path& aFolder, const std::function<void()>& aBody)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    static const TLineOut errors(2);
    g_out = &errors;
    try {
        std::filesystem::create_directories(aFolder / "install");
        ::setenv("TMPDIR", (aFolder / "install").c_str(), 1);
        g_engine = new TEngine();
        aBody();
    } catch (const std::exception& e) {
        errors.Say(std::string("runner: ") + e.what());
        ::_exit(1);
    }
    std::cout << std::flush;
    ::_exit(0);
}

// Waits for the runners; a failure for each that did not end well.
void WaitForRunners(const std::vector<pid_t>& aPids)
{
    for (const pid_t pid : aPids) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a runner ended with " << StatusText(status);
    }
}

// Runs the tasks of one runner (every aStride-th from aFirst) and writes their results to aFile.
void RunTasks(const std::vector<TTask>& aTasks, std::size_t aFirst, std::size_t aStride,
              const std::filesystem::path& aFolder, const std::string& aFile)
{
    std::ofstream out(aFile);
    for (std::size_t i = aFirst; i < aTasks.size(); i += aStride) {
        const TTask& task = aTasks[i];
        const TVerdict v = Judge(RunOnce(aFolder, task.N, task.Mode));
        out << "run " << ModeName(task.Mode) << " " << task.N << " " << (v.EndedByEngine ? 1 : 0) << "\n";
        for (const TProblem& p : v.Problems) out << "problem " << p.Kind << "\t" << p.Detail << "\n";
        out << "end\n";
        out.flush();
    }
    std::filesystem::remove_all(aFolder);
}

std::vector<TResult> ReadResults(const std::string& aFile)
{
    std::vector<TResult> results;
    std::ifstream in(aFile);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.size() == 4 && w[0] == "run") {
            results.push_back(
                {{w[1] == "once" ? FailingCall::Mode::Once : FailingCall::Mode::ForGood, std::stoull(w[2])},
                 w[3] == "1",
                 {},
                 {}});
        } else if (StartsWith(line, "problem ") && !results.empty()) {
            const std::size_t tab = line.find('\t');
            results.back().Problems.push_back(
                {line.substr(8, tab - 8), tab == std::string::npos ? "" : line.substr(tab + 1)});
        }
    }
    return results;
}

// "1-3, 7, 9-12"
std::string Ranges(std::vector<std::uint64_t> aNumbers)
{
    std::sort(aNumbers.begin(), aNumbers.end());
    std::string out;
    for (std::size_t i = 0; i < aNumbers.size();) {
        std::size_t j = i;
        while (j + 1 < aNumbers.size() && aNumbers[j + 1] == aNumbers[j] + 1) ++j;
        out +=
            (out.empty() ? "" : ", ") + std::to_string(aNumbers[i]) + (j > i ? "-" + std::to_string(aNumbers[j]) : "");
        i = j + 1;
    }
    return out.empty() ? "none" : out;
}

// The unarmed workload, run twice: into aFile its calls ("trace <call> <file>", the same both
// times; after a write at a file's start "shape <count> <first byte>"), its operations ("op <calls before it> <name>") and every problem ("problem <kind>\t<what>"):
// none may fail or be skipped, and the fresh opener must find everything.
void ReferenceRuns(const std::filesystem::path& aFolder, const std::string& aFile)
{
    std::ofstream out(aFile);
    std::vector<std::string> traces[2];
    std::vector<std::string> firstRun;  // its trace and shape lines
    for (int i = 0; i < 2; ++i) {
        const TRunLines run = RunOnce(aFolder, 0, FailingCall::Mode::Once);
        for (const TProblem& p : Judge(run).Problems) out << "problem " << p.Kind << "\t" << p.Detail << "\n";
        if (run.WriterEnd != TWriterEnd::Closed) out << "problem the writer did not close\t" << run.WriterError << "\n";
        for (const std::string& line : run.Writer) {
            const std::vector<std::string> w = Words(line);
            if (w.empty()) continue;
            if (w[0] == "fail" || w[0] == "skip") out << "problem not acknowledged\t" << line << "\n";
            if (w[0] == "trace") traces[i].push_back(Rest(line, 1));
            if ((w[0] == "trace" || w[0] == "shape") && i == 0) firstRun.push_back(line);
            if (w[0] == "op" && w.size() == 4 && i == 0) out << "op " << w[3] << " " << w[2] << "\n";
        }
    }
    if (traces[0] != traces[1])
        out << "problem nondeterministic\tthe unarmed workload made " << traces[0].size() << " calls, then "
            << traces[1].size() << " other ones\n";
    for (const std::string& t : firstRun) out << t << "\n";
    std::filesystem::remove_all(aFolder);
}

TEST(IoErrorSweepTest,
     EveryFailedCallOfTheFileLayerLeavesSoundDatabasesWithEveryAcknowledgedWriteAndNothingOfAFailedOne)
{
    kwtest::TempDir dir;
    // The template every run starts from.
    TTemplate made;
    made.Folder = (dir.path() / "template" / "db").string() + "/";
    WaitForRunners({StartRunner(dir.path() / "template", [&] {
        MakeTemplate(made.Folder, TLineOut(::open(dir.file("template.txt").c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)));
    })});
    {
        std::ifstream in(dir.file("template.txt"));
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> w = Words(line);
            if (w.empty()) continue;
            if (w[0] == "fail" || w[0] == "skip" || w[0] == "setup" || w[0] == "thrown")
                ADD_FAILURE() << "the template: " << line;
            if (w[0] == "owner" && w.size() == 3) {
                made.OwnerKey = Unhex(w[1]);
                made.OwnerId = std::stoi(w[2]);
            }
            made.Lines.push_back(line);
        }
    }
    ASSERT_FALSE(made.OwnerKey.empty()) << "the template has no bill";
    ASSERT_FALSE(HasFailure());
    g_template = &made;

    // The unarmed workload: the calls to fail and the operations they fall in.
    WaitForRunners({StartRunner(dir.path() / "reference",
                                [&] { ReferenceRuns(dir.path() / "reference" / "run", dir.file("reference.txt")); })});
    std::vector<FsCallRecord> reference;
    std::vector<std::pair<std::uint64_t, std::string>> opsAt;  // calls before the operation, its name
    {
        std::ifstream in(dir.file("reference.txt"));
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> w = Words(line);
            if (StartsWith(line, "problem ")) ADD_FAILURE() << "the unarmed workload: " << line.substr(8);
            if (w.size() == 3 && w[0] == "op") opsAt.emplace_back(std::stoull(w[1]), w[2]);
            if (w.size() == 3 && w[0] == "shape" && !reference.empty()) {
                reference.back().Offset = 0;
                reference.back().Count = std::stoull(w[1]);
                reference.back().First = static_cast<std::uint8_t>(std::stoul(w[2]));
            }
            if (w.size() < 2 || w[0] != "trace") continue;
            for (int c = 0; c <= static_cast<int>(kwtest::kLastFsCall); ++c)
                if (w[1] == kwtest::FsCallName(static_cast<FsCall>(c)))
                    reference.push_back({static_cast<FsCall>(c), Rest(line, 2)});
        }
    }
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(HasFailure()) << "the unarmed workload must pass before the sweep means anything";
    g_reference = &reference;
    const std::uint64_t calls = reference.size();
    {
        g_inCommit.assign(calls, 0);
        std::size_t nextOp = 0;
        std::uint8_t state = 0;
        bool synced = false;  // a journal of the operation's write in the gate was synced
        for (std::size_t n = 0; n < calls; ++n) {
            for (; nextOp < opsAt.size() && opsAt[nextOp].first <= n; ++nextOp) state = 0;
            if (EmptiesJournal(reference, n) || (synced && ReleasesGate(reference[n]))) state |= kEmptied;
            if (SyncsJournal(reference[n])) synced = true;
            if (ReleasesGate(reference[n])) synced = false;
            g_inCommit[n] = state;
            if (SwapsDataFile(reference[n])) state |= kSwapped;
        }
    }
    // The operation call n falls in.
    const auto opOf = [&](std::uint64_t n) {
        std::string name = "?";
        for (const auto& [before, op] : opsAt)
            if (before < n) name = op;
        return name;
    };

    if (const char* only = std::getenv("KW_SWEEP_ONLY")) {
        const std::string wanted(only);
        const std::size_t colon = wanted.find(':');
        const TTask task{wanted.substr(0, colon) == "once" ? FailingCall::Mode::Once : FailingCall::Mode::ForGood,
                         std::stoull(wanted.substr(colon + 1))};
        std::cout << "[ io sweep ] " << wanted << ": " << CallText(reference.at(task.N - 1)) << " in " << opOf(task.N)
                  << std::endl;
        // The calls around it, as the unarmed run made them.
        for (std::uint64_t n = task.N > 12 ? task.N - 12 : 1; n <= std::min<std::uint64_t>(calls, task.N + (std::getenv("KW_SWEEP_AFTER") ? std::stoull(std::getenv("KW_SWEEP_AFTER")) : 6)); ++n)
            std::cout << "[ io sweep ] " << (n == task.N ? "> " : "  ") << n << " " << CallText(reference[n - 1])
                      << '\n';
        WaitForRunners({StartRunner(dir.path() / "only", [&] {
            const TRunLines run = RunOnce(dir.path() / "only" / "run", task.N, task.Mode);
            for (std::size_t i = 0; i < run.Writer.size(); ++i)
                std::cout << "[ writer " << run.WriterTimes[i] << " ms ] " << run.Writer[i] << '\n';
            for (std::size_t i = 0; i < run.Opener.size(); ++i)
                std::cout << "[ opener " << run.OpenerTimes[i] << " ms ] " << run.Opener[i] << '\n';
            for (const TProblem& p : Judge(run).Problems)
                std::cout << "[ problem ] " << p.Kind << ": " << p.Detail << '\n';
        })});
        return;
    }

    std::vector<TTask> tasks;
    const std::uint64_t every = FromEnvironment("KW_SWEEP_EVERY", 1);
    for (const FailingCall::Mode mode : {FailingCall::Mode::Once, FailingCall::Mode::ForGood})
        for (std::uint64_t n = 1; n <= calls; n += every) tasks.push_back({mode, n});
    const int runners = std::min<int>(4 * Cores(), static_cast<int>(tasks.size()));
    std::vector<pid_t> pids;
    for (int r = 0; r < runners; ++r) {
        const std::filesystem::path folder = dir.path() / ("runner" + std::to_string(r));
        const std::string results = dir.file("results" + std::to_string(r));
        pids.push_back(StartRunner(folder, [&, r, folder, results] {
            RunTasks(tasks, static_cast<std::size_t>(r), static_cast<std::size_t>(runners), folder / "run", results);
        }));
        ASSERT_GT(pids.back(), 0);
    }
    WaitForRunners(pids);
    std::vector<TResult> results;
    for (int r = 0; r < runners; ++r)
        for (TResult& result : ReadResults(dir.file("results" + std::to_string(r))))
            results.push_back(std::move(result));
    EXPECT_EQ(tasks.size(), results.size()) << "runs without a result";

    // The report: the runs per mode, the failing N, the problems by kind with their first cases.
    std::map<std::string, std::vector<std::uint64_t>> failingN, endedN;
    // Per kind of problem: its first case in each operation and mode, and the runs by the call failed.
    std::map<std::string, std::map<std::pair<std::string, std::string>, std::string>> byKind;
    std::map<std::string, std::map<std::string, int>> callsByKind;
    std::map<std::string, int> runsOf;
    std::sort(results.begin(), results.end(), [](const TResult& a, const TResult& b) {
        return std::make_pair(a.Task.Mode, a.Task.N) < std::make_pair(b.Task.Mode, b.Task.N);
    });
    for (TResult& result : results) {
        const std::string mode = ModeName(result.Task.Mode);
        ++runsOf[mode];
        const FsCallRecord& call = reference[std::min<std::size_t>(result.Task.N, calls) - 1];
        result.Call = CallText(call) + " in " + opOf(result.Task.N);
        if (result.EndedByEngine) endedN[mode].push_back(result.Task.N);
        if (result.Problems.empty()) continue;
        failingN[mode].push_back(result.Task.N);
        std::set<std::string> kinds;
        for (const TProblem& p : result.Problems) {
            std::string& first = byKind[p.Kind][{opOf(result.Task.N), mode}];
            if (first.empty()) first = mode + " N=" + std::to_string(result.Task.N) + " (" + result.Call + "): " + p.Detail;
            if (kinds.insert(p.Kind).second)
                ++callsByKind[p.Kind][kwtest::FsCallName(call.Call) + std::string(" ") + mode];
        }
    }
    std::cout << "[ io sweep ] " << calls << " calls of the file layer in the workload; runs: once " << runsOf["once"]
              << ", for good " << runsOf["forgood"] << std::endl;
    for (const char* mode : {"once", "forgood"}) {
        std::cout << "[ io sweep ] " << mode << ": " << failingN[mode].size()
                  << " runs with problems, N = " << Ranges(failingN[mode]) << "\n[ io sweep ] " << mode
                  << ": the engine ended the writer in " << endedN[mode].size() << " runs, N = " << Ranges(endedN[mode])
                  << std::endl;
    }
    for (const auto& [kind, cases] : byKind) {
        std::cout << "[ io sweep ] problem \"" << kind << "\", runs by the call failed:";
        for (const auto& [call, count] : callsByKind[kind]) std::cout << " " << call << " " << count << ",";
        std::cout << '\n';
        for (const auto& [where, c] : cases) std::cout << "[ io sweep ]     " << c << '\n';
    }
    std::cout << std::flush;
    EXPECT_TRUE(std::all_of(failingN.begin(), failingN.end(), [](const auto& e) { return e.second.empty(); }))
        << "runs with problems (listed above)";
}

}  // namespace io_error_sweep_test
