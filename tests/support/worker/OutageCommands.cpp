// Worker commands of the outage tests on the probe table of the database commands' session
// (sdbopen first): a writer that goes on inserting while the file server of the folder goes away
// and comes back, and the structural check of the database with what it found.
//   outagewrite <first id> <log file> <n>
//       -> progress lines, then ok <acknowledged> <failed> <code>:<count>,...|- [<first exception's text>]
//       Inserts the records first, first+1, ... (the content of each a function of its id, the
//       stored records' of ReadWriteLoad.h), one InsertRec each with its own temporary write lock,
//       until a line waits on its input (the test's "outagestop") or the input ends. After a failed
//       insert it pauses 50 ms (the pace of a user's retry) and goes on with the open it has, as
//       the application does (an open that fails ends the process). The log gets "? <id>" before
//       each insert, "+ <id>" after its success and "x <id> <code>" after a failure (-2: an
//       exception); every line reaches the file before the write that follows. Progress lines:
//       "ready" once n inserts are acknowledged, "up" at the first acknowledged insert of the run
//       and at the first after a failure, "down <code>" at the first failure after an
//       acknowledged insert, and "stopped <code>" when the engine ends the process (a fatal stop
//       of the key engine, say) before it ends.
//   outagestop  -> ok   (the line that ends outagewrite, answered once it has ended)
//   outagecheck -> ok <code> <summary>[ | <finding>]...   (TStdDb::CheckStructure: 0 or 4325 with
//       the report's counts and its first ten findings)
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseSession.h"
#include "ProcessExit.h"
#include "ReadWriteLoad.h"
#include "StdDbStructureReport.h"
#include "WorkerCommands.h"
#include "std_db.h"

namespace kwtest {

namespace {

// The code a writer logs for an insert that raised an exception.
constexpr std::int32_t kRaised = -2;
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr std::size_t kListedFindings = 10;

// Whether a line (or the end) waits on the worker's input: the test's word to stop.
bool StopRequested()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

class TOutageWriter {
public:
    TOutageWriter(std::int32_t first, const std::string& log, long long ready)
        : next_(first), log_(std::fopen(log.c_str(), "w")), ready_(ready)
    {
        if (!log_) throw std::runtime_error("cannot create " + log);
    }

    void Run()
    {
        while (!StopRequested()) {
            const std::int32_t id = next_++;
            const std::int32_t code = Insert(id);
            if (code == 0) {
                Log("+ " + std::to_string(id));
                ++acknowledged_;
                Report(kUp, "up");
                if (acknowledged_ == ready_) Line("ready");
                continue;
            }
            Log("x " + std::to_string(id) + " " + std::to_string(code));
            ++failed_;
            ++codes_[code];
            Report(kDown, "down " + std::to_string(code));
            std::this_thread::sleep_for(kRetryPause);
        }
    }

    std::string Reply() const
    {
        std::string codes;
        for (const auto& [code, count] : codes_)
            codes += (codes.empty() ? "" : ",") + std::to_string(code) + ":" + std::to_string(count);
        std::string reply = "ok " + std::to_string(acknowledged_) + " " + std::to_string(failed_) + " " +
                            (codes.empty() ? "-" : codes);
        if (!raised_.empty()) reply += " " + raised_;
        std::replace(reply.begin(), reply.end(), '\n', ' ');
        return reply;
    }

private:
    // 0 once the record is written, else the database's code.
    std::int32_t Insert(std::int32_t id)
    {
        Log("? " + std::to_string(id));
        try {
            TTbProbe& probe = SessionProbe();
            probe.SetFields(id, StoredGrp(id), LoadName(id), StoredPayload(id));
            kw::TStdDb& db = SessionDb();
            if (db.InsertRec(&probe)) return 0;
            return db.GetError() ? db.GetError() : -1;
        } catch (const std::exception& e) {
            if (raised_.empty()) raised_ = e.what();
            return kRaised;
        }
    }

    void Log(const std::string& line)
    {
        std::fputs((line + '\n').c_str(), log_.get());
        std::fflush(log_.get());
    }

    enum TState { kStarting, kUp, kDown };
    // The progress line of a change of state.
    void Report(TState state, const std::string& line)
    {
        if (state_ == state) return;
        state_ = state;
        Line(line);
    }
    static void Line(const std::string& line) { std::cout << line << '\n' << std::flush; }

    std::int32_t next_;
    std::unique_ptr<std::FILE, TFileCloser> log_;
    long long ready_;
    TState state_ = kStarting;
    long long acknowledged_ = 0, failed_ = 0;
    std::map<std::int32_t, long long> codes_;
    std::string raised_;
};

}  // namespace

void AddOutageCommands()
{
    RegisterWorkerCommand("outagewrite", [](const std::vector<std::string>& a) {
        TOutageWriter writer(WorkerArg<std::int32_t>(a, 0), a.at(1), WorkerArg<long long>(a, 2));
        // The engine's stops still end the process; the test hears of them first.
        const kw::TProcessExitHook previous =
            kw::SetProcessExitHook([](int code) { std::cout << "stopped " << code << '\n' << std::flush; });
        writer.Run();
        kw::SetProcessExitHook(previous);
        return writer.Reply();
    });
    RegisterWorkerCommand("outagestop", [](const std::vector<std::string>&) { return std::string("ok"); });
    RegisterWorkerCommand("outagecheck", [](const std::vector<std::string>&) {
        kw::TStdDbStructureReport report;
        const std::int32_t code = SessionDb().CheckStructure(report);
        std::string reply = "ok " + std::to_string(code) + " " + report.Summary();
        for (std::size_t i = 0; i < std::min(report.Findings.size(), kListedFindings); ++i) {
            std::string finding = report.Findings[i];
            std::replace(finding.begin(), finding.end(), '\n', ' ');
            reply += " | " + finding;
        }
        return reply;
    });
}

}  // namespace kwtest
