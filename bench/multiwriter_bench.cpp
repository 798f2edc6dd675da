// Many writers on one database: N worker processes (1, 4 and 16 by default) write single records
// of their own id ranges for a fixed time, each write on its own with its temporary write lock
// and flush (no LockDb): an insert, an update of the record just inserted and a delete of an
// older one of its own, each followed by a look-up of another worker's record. SQLite beside it:
// the same N processes on one database in WAL mode with synchronous=FULL and a busy timeout,
// each write its own transaction. Reports the acknowledged writes per second of all workers
// together and the CPU time the workers burned (user + system, from the children's resource
// usage): while one writes, the others wait, and a wait that spins shows here; and the syncs
// per acknowledged write each side asked of the file system (ours through the file layer,
// SQLite's through a counting layer over its default VFS), and the writes of the writer that
// got fewest and of the one that got most: how evenly the write lock went round, and the longest
// any one write took (what a writer that waits may have to wait).
//   multiwriter_bench [--kw_seconds=S] [--kw_writers=1,4,16] [--kw_side=ours|sqlite|both]
// Not a timed test: run by hand on a Release build.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Clock.h"
#include "Pipes.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "SqliteDb.h"
#include "SqliteSyncCounter.h"
#include "SyncCounter.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "QVars.h"
#include "c_undo.h"
#include "std_db.h"

namespace {

using namespace kw;
using kwtest::kProbeBenchRecLen;
using kwtest::kProbeIdWidth;
using kwtest::kProbeNameWidth;
using kwtest::TTbProbe;

// Records each worker finds of every other worker's before the run (never deleted), and the
// records of its own it keeps alive during the run before it deletes the oldest.
constexpr std::int32_t kPrefilled = 20;
constexpr std::size_t kLiveWindow = 8;
constexpr int kSqliteBusyTimeoutMs = 10000;

std::int32_t BaseId(int worker) { return (worker + 1) * 1000000; }
std::int32_t GroupOf(std::int32_t id) { return id % 97; }
std::string NameOf(std::int32_t id)
{
    char name[16];
    std::snprintf(name, sizeof name, "w%d", id);
    return name;
}

std::int64_t NowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The key texts SQLite stores, as the probe table builds them.
std::string Key1(std::int32_t id) { return IntToKey(kProbeIdWidth, id).bytes(); }
std::string Key2(std::int32_t id)
{
    std::string name = NameOf(id).substr(0, kProbeNameWidth);
    name.resize(kProbeNameWidth, ' ');
    return IntToKey(kProbeIdWidth, GroupOf(id)).bytes() + name;
}
std::string Image(std::int32_t id, std::int32_t payload)
{
    std::string image(static_cast<std::size_t>(kProbeBenchRecLen), '\0');
    kwtest::TProbeRecord fields{};
    fields.Id = id;
    fields.Grp = GroupOf(id);
    const std::string name = NameOf(id);
    std::memcpy(fields.Name, name.data(), std::min(name.size(), kProbeNameWidth));
    fields.Payload = payload;
    std::memcpy(image.data(), &fields, sizeof fields);
    return image;
}

// ---- the two sides behind one set of calls ----------------------------------------------------

class Side {
public:
    virtual ~Side() = default;
    virtual bool Insert(std::int32_t id, std::int32_t payload) = 0;
    virtual bool Update(std::int32_t id, std::int32_t payload) = 0;
    virtual bool Delete(std::int32_t id) = 0;
    virtual bool Find(std::int32_t id) = 0;
};

class OurSide : public Side {
public:
    OurSide(const std::string& folder, const std::string& name)
    {
        db_ = new TStdDb(name, nullptr, 'A', '2', kEmbKindKeyLength);
        db_->SetDbPath(folder);
        probe_ = new TTbProbe(db_, kProbeBenchRecLen, kProbeBenchRecLen);
    }
    ~OurSide() override
    {
        probe_->ReleaseObject();
        db_->DbClose(true);
        db_->ReleaseObject();
    }
    OurSide(const OurSide&) = delete;
    OurSide& operator=(const OurSide&) = delete;

    bool Insert(std::int32_t id, std::int32_t payload) override
    {
        Set(id, payload);
        return db_->InsertRec(probe_);
    }
    bool Update(std::int32_t id, std::int32_t payload) override
    {
        Set(id, payload);
        return db_->UpDateRec(probe_);
    }
    bool Delete(std::int32_t id) override
    {
        Set(id, 0);
        return db_->DeleteRec(probe_);
    }
    bool Find(std::int32_t id) override
    {
        probe_->SetFilterIndex('1');
        probe_->SetFields(id, DK_L_NULL, "", 0);
        return db_->GetFirstRec(probe_) && probe_->Id() == id;
    }

private:
    void Set(std::int32_t id, std::int32_t payload) { probe_->SetFields(id, GroupOf(id), NameOf(id), payload); }
    TStdDb* db_ = nullptr;
    TTbProbe* probe_ = nullptr;
};

class SqliteSide : public Side, private kwbench::TSqliteDb {
public:
    SqliteSide(const std::string& path, bool create) : TSqliteDb(path, nullptr)
    {
        sqlite3_busy_timeout(db_, kSqliteBusyTimeoutMs);
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        if (create)
            Exec("CREATE TABLE probe(k1 BLOB NOT NULL, k2 BLOB NOT NULL, rec BLOB NOT NULL);"
                 "CREATE UNIQUE INDEX probe1 ON probe(k1); CREATE INDEX probe2 ON probe(k2);");
        insert_ = Prepare("INSERT INTO probe(k1, k2, rec) VALUES(?, ?, ?);");
        update_ = Prepare("UPDATE probe SET rec = ? WHERE k1 = ?;");
        delete_ = Prepare("DELETE FROM probe WHERE k1 = ?;");
        find_ = Prepare("SELECT rec FROM probe WHERE k1 = ?;");
    }
    ~SqliteSide() override
    {
        for (sqlite3_stmt* st : {insert_, update_, delete_, find_}) sqlite3_finalize(st);
    }
    SqliteSide(const SqliteSide&) = delete;
    SqliteSide& operator=(const SqliteSide&) = delete;

    bool Insert(std::int32_t id, std::int32_t payload) override
    {
        const std::string k1 = Key1(id), k2 = Key2(id), image = Image(id, payload);
        Bind(insert_, 1, k1);
        Bind(insert_, 2, k2);
        Bind(insert_, 3, image);
        return Done(insert_);
    }
    bool Update(std::int32_t id, std::int32_t payload) override
    {
        const std::string k1 = Key1(id), image = Image(id, payload);
        Bind(update_, 1, image);
        Bind(update_, 2, k1);
        return Done(update_) && sqlite3_changes(db_) == 1;
    }
    bool Delete(std::int32_t id) override
    {
        const std::string k1 = Key1(id);
        Bind(delete_, 1, k1);
        return Done(delete_) && sqlite3_changes(db_) == 1;
    }
    bool Find(std::int32_t id) override
    {
        const std::string k1 = Key1(id);
        Bind(find_, 1, k1);
        const bool found = sqlite3_step(find_) == SQLITE_ROW && sqlite3_column_bytes(find_, 0) == kProbeBenchRecLen;
        sqlite3_reset(find_);
        return found;
    }

private:
    sqlite3_stmt *insert_ = nullptr, *update_ = nullptr, *delete_ = nullptr, *find_ = nullptr;
};

using kwbench::ReadAll;
using kwbench::WriteAll;

// ---- the run ----------------------------------------------------------------------------------

struct Run {
    bool ours;
    int writers;
    std::string folder, name;  // ours: folder and database name; SQLite: folder and file name

    std::unique_ptr<Side> Open(bool create) const
    {
        if (ours) return std::make_unique<OurSide>(folder, name);
        return std::make_unique<SqliteSide>(folder + name, create);
    }
};

struct WorkerResult {
    std::int64_t writes = 0, failed = 0, reads = 0, missed = 0;
    // The syncs the worker's writes asked of the file system during the run (ours: of a file's
    // data or a folder's names; SQLite: of its files).
    std::int64_t syncs = 0;
    // The longest one write took, from its call to its answer.
    std::int64_t longestNs = 0;
};

struct RunResult {
    WorkerResult total;
    double seconds = 0, cpuSeconds = 0;
    // The writes of the worker with fewest and of the one with most.
    std::int64_t fewest = 0, most = 0;
};

// Runs f in a child process that ends with _exit: the parent's state never unwinds in it. The
// child runs on the system clock (the installation of the parent installs a test clock).
template <class F>
pid_t Spawn(F&& f)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    SetClock(nullptr);
    int code = 0;
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker: %s\n", e.what());
        code = 1;
    }
    std::fflush(nullptr);
    ::_exit(code);
}

// One worker: its writes and reads until the deadline the parent sends once all are open.
WorkerResult Work(const Run& run, int worker, int ready, int go)
{
    kwbench::SyncCounter counter;
    const kwbench::SyncCounting counting(counter);
    if (!run.ours && !kwbench::SqliteSyncCounter::Install()) throw std::runtime_error("sync counter");
    const auto syncs = [&] { return run.ours ? counter.All() : kwbench::SqliteSyncCounter::Syncs(); };
    std::unique_ptr<Side> side = run.Open(false);
    // The first look-up opens the database.
    side->Find(BaseId(worker) + 1);
    const char byte = 1;
    WriteAll(ready, &byte, 1);
    std::int64_t deadline = 0;
    ReadAll(go, &deadline, sizeof deadline);
    std::mt19937 rng(static_cast<std::uint32_t>(worker) + 7);
    const auto readOther = [&](WorkerResult& r) {
        const int other = run.writers > 1 ? static_cast<int>((worker + 1 + rng() % (run.writers - 1)) % run.writers) : worker;
        const std::int32_t id = BaseId(other) + 1 + static_cast<std::int32_t>(rng() % kPrefilled);
        ++r.reads;
        if (!side->Find(id)) ++r.missed;
    };
    const auto count = [](WorkerResult& r, bool ok) { ++(ok ? r.writes : r.failed); };
    // A write with its time noted.
    const auto timed = [](WorkerResult& r, auto&& write) {
        const std::int64_t t0 = NowNs();
        const bool ok = write();
        r.longestNs = std::max(r.longestNs, NowNs() - t0);
        return ok;
    };
    WorkerResult r;
    const long long syncsBefore = syncs();
    std::vector<std::int32_t> live;
    std::int32_t next = BaseId(worker) + kPrefilled + 1;
    while (NowNs() < deadline) {
        const std::int32_t id = next++;
        const bool inserted = timed(r, [&] { return side->Insert(id, id); });
        count(r, inserted);
        if (inserted) live.push_back(id);
        readOther(r);
        if (!live.empty()) count(r, timed(r, [&] { return side->Update(live.back(), id + 1); }));
        readOther(r);
        if (live.size() > kLiveWindow) {
            count(r, timed(r, [&] { return side->Delete(live.front()); }));
            live.erase(live.begin());
            readOther(r);
        }
    }
    r.syncs = syncs() - syncsBefore;
    return r;
}

RunResult RunOnce(const Run& run, double seconds)
{
    // The database with every worker's records to read, made and closed by a child of its own.
    pid_t setup = Spawn([&] {
        std::unique_ptr<Side> side = run.Open(true);
        for (int w = 0; w < run.writers; ++w)
            for (std::int32_t i = 1; i <= kPrefilled; ++i)
                if (!side->Insert(BaseId(w) + i, i)) throw std::runtime_error("prefill");
    });
    int status = 0;
    ::waitpid(setup, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("setup failed");

    int ready[2], go[2], results[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(results) != 0) throw std::runtime_error("pipe");
    std::vector<pid_t> pids;
    for (int w = 0; w < run.writers; ++w) {
        pids.push_back(Spawn([&, w] {
            ::close(ready[0]);
            ::close(go[1]);
            ::close(results[0]);
            const WorkerResult r = Work(run, w, ready[1], go[0]);
            WriteAll(results[1], &r, sizeof r);
        }));
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(results[1]);
    for (int w = 0; w < run.writers; ++w) {
        char byte = 0;
        ReadAll(ready[0], &byte, 1);
    }
    const std::int64_t start = NowNs();
    const std::int64_t deadline = start + static_cast<std::int64_t>(seconds * 1e9);
    for (int w = 0; w < run.writers; ++w) WriteAll(go[1], &deadline, sizeof deadline);
    RunResult result;
    for (int w = 0; w < run.writers; ++w) {
        WorkerResult r;
        ReadAll(results[0], &r, sizeof r);
        result.total.writes += r.writes;
        result.total.failed += r.failed;
        result.total.reads += r.reads;
        result.total.missed += r.missed;
        result.total.syncs += r.syncs;
        result.total.longestNs = std::max(result.total.longestNs, r.longestNs);
        result.fewest = w == 0 ? r.writes : std::min(result.fewest, r.writes);
        result.most = std::max(result.most, r.writes);
    }
    const std::int64_t end = NowNs();
    for (pid_t pid : pids) {
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        result.cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    for (int fd : {ready[0], go[1], results[0]}) ::close(fd);
    result.seconds = static_cast<double>(end - start) / 1e9;
    return result;
}

std::vector<int> ParseList(const char* text)
{
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (const int v = std::atoi(item.c_str()); v > 0) values.push_back(v);
    return values;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 3;
    std::vector<int> writers = {1, 4, 16};
    bool withOurs = true, withSqlite = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kw_seconds=", 13) == 0) {
            seconds = std::max(std::atof(argv[i] + 13), 0.1);
        } else if (std::strncmp(argv[i], "--kw_writers=", 13) == 0) {
            writers = ParseList(argv[i] + 13);
        } else if (std::strncmp(argv[i], "--kw_side=", 10) == 0) {
            const std::string side = argv[i] + 10;
            withOurs = side != "sqlite";
            withSqlite = side != "ours";
        } else {
            std::fprintf(stderr,
                         "usage: multiwriter_bench [--kw_seconds=S] [--kw_writers=1,4,16] [--kw_side=ours|sqlite|both]\n");
            return 2;
        }
    }
    int rc = 0;
    {
        kwtest::TempInstallation installation;
        const std::string folder = installation.Root().path().string() + "/data/";
        std::filesystem::create_directories(folder);
        StdDBProviderInitialization();
        // Table change detection through the control file, as the other benchmark runs.
        StdDbProvider()->BeginUpdate();
        StdDbProvider()->EndUpdate();
        SystemInfo()->FSyskonSystem()->UseRecordReadCache = true;
        std::printf("%g s a run; each worker: insert, update, delete of its own records, each flushed, "
                    "a look-up of another worker's record after each; %ld cores\n",
                    seconds, ::sysconf(_SC_NPROCESSORS_ONLN));
        std::printf("SQLite: journal_mode=WAL, synchronous=FULL, busy_timeout=%d ms, autocommit, prepared\n\n",
                    kSqliteBusyTimeoutMs);
        std::printf("| side | writers | writes/s in all | per writer | CPU s in all | CPU ms per write | "
                    "syncs per write | failed | reads/s | fewest / most writes of one writer | longest write ms |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|\n");
        struct Row {
            int writers;
            double ours = 0, sqlite = 0;
        };
        std::vector<Row> rows;
        int counter = 0;
        try {
            for (int n : writers) {
                Row row{n};
                for (bool ours : {true, false}) {
                    if (ours ? !withOurs : !withSqlite) continue;
                    ++counter;
                    const Run run{ours, n, folder,
                                  ours ? "MW" + std::to_string(counter) : "mw" + std::to_string(counter) + ".sqlite"};
                    const RunResult r = RunOnce(run, seconds);
                    const double rate = static_cast<double>(r.total.writes) / r.seconds;
                    (ours ? row.ours : row.sqlite) = rate;
                    const double writes = static_cast<double>(r.total.writes);
                    std::printf("| %s | %d | %.0f | %.0f | %.2f | %.3f | %.2f | %lld | %.0f | %lld / %lld | %.1f |\n",
                                ours ? "ours" : "SQLite",
                                n, rate, rate / n, r.cpuSeconds, writes > 0 ? 1000.0 * r.cpuSeconds / writes : 0.0,
                                writes > 0 ? static_cast<double>(r.total.syncs) / writes : 0.0,
                                static_cast<long long>(r.total.failed), static_cast<double>(r.total.reads) / r.seconds,
                                static_cast<long long>(r.fewest), static_cast<long long>(r.most),
                                static_cast<double>(r.total.longestNs) / 1e6);
                    std::fflush(stdout);
                }
                rows.push_back(row);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "multiwriter_bench: %s\n", e.what());
            rc = 1;
        }
        if (withOurs && withSqlite) {
            std::printf("\n| writers | ours/SQLite (goal >= 1.0) | ours / ours with one writer |\n|---|---|---|\n");
            const double alone = rows.empty() || rows.front().writers != 1 ? 0 : rows.front().ours;
            for (const Row& row : rows) {
                char vs[16] = "-", self[16] = "-";
                if (row.sqlite > 0) std::snprintf(vs, sizeof vs, "%.2f", row.ours / row.sqlite);
                if (alone > 0) std::snprintf(self, sizeof self, "%.2f", row.ours / alone);
                std::printf("| %d | %s | %s |\n", row.writers, vs, self);
            }
        }
        StdDBProviderFinalization();
        StdDbFinalization();
        UndoFinalization();
    }
    return rc;
}
