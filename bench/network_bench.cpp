// Our database object on a folder that several machines share against the same on the local disk
// and against SQLite on the shared folder (rollback journal, synchronous=FULL: SQLite's own word is
// that its WAL mode does not work on network file systems): look-ups by id, single inserts each
// flushed on its own, and a LockDb bracket of 1,000 inserts, timed by the wall clock. Besides the
// speed it counts the file-layer calls per operation: on a network file system each is at least
// one round trip to the server.
//
//   KW_BENCH_SHARED_FOLDER=<folder on the shared file system> network_bench [benchmark flags]
//   tests/support/network-testbed.sh --run <build>/bench/network_bench   (on the bed's first mount;
//   KW_NETWORK_BEDS=ceph picks the CephFS bed)
//
// Without the variable only the local side runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "RatioReporter.h"
#include "Files.h"
#include "ProbeTable.h"
#include "QVars.h"
#include "SqliteDb.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKeyFile.h"
#include "std_db.h"

namespace {

using namespace kw;

constexpr std::int32_t kStored = 1000;
constexpr std::int32_t kBracket = 1000;
// SQLite's page cache when nobody sets cache_size (-2000: KiB).
constexpr std::int64_t kSqliteDefaultCacheKiB = 2000;

// Counts the calls that reach the file system (each a round trip on a network file system).
class CountingFiles : public TFileSystem {
public:
    std::atomic<long long> calls{0};
#define KW_COUNTED(name, params, args)                      \
    uint32_t name params override                            \
    {                                                        \
        ++calls;                                             \
        return TFileSystem::name args;                       \
    }
    KW_COUNTED(Open, (const std::string& p, FileAccess a, FileShare s, FileDisposition d, int32_t& fd, uint32_t f),
               (p, a, s, d, fd, f))
    KW_COUNTED(Close, (int32_t fd), (fd))
    KW_COUNTED(Read, (int32_t fd, void* b, size_t n, size_t& done), (fd, b, n, done))
    KW_COUNTED(Write, (int32_t fd, const void* b, size_t n, size_t& done), (fd, b, n, done))
    KW_COUNTED(ReadAt, (int32_t fd, void* b, size_t n, int64_t o, size_t& done), (fd, b, n, o, done))
    KW_COUNTED(WriteAt, (int32_t fd, const void* b, size_t n, int64_t o, size_t& done), (fd, b, n, o, done))
    KW_COUNTED(Truncate, (int32_t fd, int64_t size), (fd, size))
    KW_COUNTED(GetSize, (int32_t fd, int64_t& size), (fd, size))
    KW_COUNTED(SyncData, (int32_t fd), (fd))
    KW_COUNTED(LockRange, (int32_t fd, int64_t o, int64_t n, FileLockMode m), (fd, o, n, m))
    KW_COUNTED(UnlockRange, (int32_t fd, int64_t o, int64_t n), (fd, o, n))
    KW_COUNTED(RangeLockedByOthers, (int32_t fd, int64_t o, int64_t n, bool& locked), (fd, o, n, locked))
    KW_COUNTED(LockByteWait, (int32_t fd, int64_t o, FileLockMode m, uint32_t t, int64_t n), (fd, o, m, t, n))
    KW_COUNTED(UnlockByte, (int32_t fd, int64_t o, int64_t n), (fd, o, n))
#undef KW_COUNTED
};

CountingFiles g_files;

// The installation and the provider, made once; the local data folder lies in the installation.
class Environment {
public:
    Environment()
    {
        kwtest::RegisterProbeTable(installation_.Embedding());
        StdDBProviderInitialization();
        StdDbProvider()->BeginUpdate();
        StdDbProvider()->EndUpdate();
        kw::SystemInfo()->SetIdTivonCurrentUser(1);
        // The same cache budget on both sides: SQLite's page cache as it comes (2000 KiB).
        TDKKernelSettings settings = DK_GetKernelSettings();
        settings.KeyCacheSize = static_cast<std::int32_t>(kSqliteDefaultCacheKiB * 1024 / kKeyNodeSize);
        DK_SetKernelSettings(settings);
        std::filesystem::create_directories(local_);
        if (const char* shared = std::getenv("KW_BENCH_SHARED_FOLDER")) {
            shared_ = std::string(shared) + "/network-bench-" + std::to_string(::getpid()) + "/";
            std::filesystem::create_directories(shared_);
        }
    }
    ~Environment()
    {
        if (!shared_.empty()) std::filesystem::remove_all(shared_);
        StdDBProviderFinalization();
        StdDbFinalization();
    }
    const std::string& Local() const { return local_; }
    const std::string& Shared() const { return shared_; }

private:
    kwtest::TempInstallation installation_;
    std::string local_ = installation_.Root().path().string() + "/data/";
    std::string shared_;
};

std::unique_ptr<Environment> g_env;

std::string NextName()
{
    static int n = 0;
    return "BENCH" + std::to_string(++n);
}

class OurDb {
public:
    explicit OurDb(const std::string& folder)
    {
        db_ = new TStdDb(NextName(), nullptr, 'A', '3', 89);
        db_->SetDbPath(folder);
        probe_ = new kwtest::TTbProbe(db_);
        if (!db_->DbOpen(probe_)) throw std::runtime_error("open: " + std::to_string(db_->GetError()));
    }
    ~OurDb()
    {
        probe_->ReleaseObject();
        db_->DbClose(true);
        db_->ReleaseObject();
    }
    void Insert(std::int32_t id)
    {
        probe_->SetFields(id, id % 97, "n" + std::to_string(id), id * 7);
        if (!db_->InsertRec(probe_)) throw std::runtime_error("insert: " + std::to_string(db_->GetError()));
    }
    void Bracket(std::int32_t first, std::int32_t count)
    {
        if (db_->LockDb(false) != 0) throw std::runtime_error("LockDb");
        for (std::int32_t id = first; id < first + count; ++id) Insert(id);
        if (db_->UnLockDb() != 0) throw std::runtime_error("UnLockDb");
    }
    bool Find(std::int32_t id)
    {
        probe_->SetFilterIndex('1');
        probe_->SetFields(id, DK_L_NULL, "", 0);
        return db_->GetFirstRec(probe_) && probe_->Id() == id;
    }

private:
    TStdDb* db_ = nullptr;
    kwtest::TTbProbe* probe_ = nullptr;
};

class SqliteDb : private kwbench::TSqliteDb {
public:
    explicit SqliteDb(const std::string& folder)
        : TSqliteDb(folder + NextName() + ".sqlite", "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")
    {
        Exec("CREATE TABLE probe(id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, payload INTEGER);"
             "CREATE INDEX probe2 ON probe(grp, name);");
        insert_ = Prepare("INSERT INTO probe(id, grp, name, payload) VALUES(?, ?, ?, ?);");
        find_ = Prepare("SELECT payload FROM probe WHERE id = ?;");
    }
    ~SqliteDb()
    {
        sqlite3_finalize(insert_);
        sqlite3_finalize(find_);
    }
    void Insert(std::int32_t id)
    {
        sqlite3_bind_int(insert_, 1, id);
        sqlite3_bind_int(insert_, 2, id % 97);
        const std::string name = "n" + std::to_string(id);
        sqlite3_bind_text(insert_, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert_, 4, id * 7);
        if (!Done(insert_)) throw std::runtime_error("sqlite insert");
    }
    void Bracket(std::int32_t first, std::int32_t count)
    {
        Exec("BEGIN;");
        for (std::int32_t id = first; id < first + count; ++id) Insert(id);
        Exec("COMMIT;");
    }
    bool Find(std::int32_t id)
    {
        sqlite3_bind_int(find_, 1, id);
        const bool found = sqlite3_step(find_) == SQLITE_ROW;
        sqlite3_reset(find_);
        return found;
    }

private:
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
};

// The file-layer calls per item of a run, as a counter.
class CallCount {
public:
    explicit CallCount(benchmark::State& state) : state_(state)
    {
        g_files.calls = 0;
        SetFileSystem(&g_files);
    }
    ~CallCount()
    {
        SetFileSystem(nullptr);
        if (state_.items_processed() > 0)
            state_.counters["calls_per_item"] =
                static_cast<double>(g_files.calls.load()) / static_cast<double>(state_.items_processed());
    }

private:
    benchmark::State& state_;
};

template <class Db>
void Lookup(benchmark::State& state, const std::string& folder)
{
    Db db(folder);
    db.Bracket(1, kStored);
    std::mt19937 random(7);
    CallCount count(state);
    for (auto _ : state) {
        if (!db.Find(1 + static_cast<std::int32_t>(random() % kStored))) state.SkipWithError("not found");
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Db>
void SingleInsert(benchmark::State& state, const std::string& folder)
{
    Db db(folder);
    std::int32_t id = 1;
    CallCount count(state);
    for (auto _ : state) db.Insert(id++);
    state.SetItemsProcessed(state.iterations());
}

template <class Db>
void Bracket(benchmark::State& state, const std::string& folder)
{
    Db db(folder);
    std::int32_t first = 1;
    CallCount count(state);
    for (auto _ : state) {
        db.Bracket(first, kBracket);
        first += kBracket;
    }
    state.SetItemsProcessed(state.iterations() * kBracket);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    g_env = std::make_unique<Environment>();
    const std::string local = g_env->Local(), shared = g_env->Shared();
    struct Op {
        const char* name;
        void (*ours)(benchmark::State&, const std::string&);
        void (*sqlite)(benchmark::State&, const std::string&);
    };
    const Op ops[] = {{"Lookup", &Lookup<OurDb>, &Lookup<SqliteDb>},
                      {"SingleInsert", &SingleInsert<OurDb>, &SingleInsert<SqliteDb>},
                      {"Bracket1000", &Bracket<OurDb>, &Bracket<SqliteDb>}};
    // Rates by the wall clock: on a network file system a process mostly waits for the server,
    // which its processor time does not show.
    for (const Op& op : ops) {
        benchmark::RegisterBenchmark((std::string(op.name) + "/ours/local").c_str(), op.ours, local)->UseRealTime();
        if (shared.empty()) continue;
        benchmark::RegisterBenchmark((std::string(op.name) + "/ours/shared").c_str(), op.ours, shared)->UseRealTime();
        benchmark::RegisterBenchmark((std::string(op.name) + "/sqlite/shared").c_str(), op.sqlite, shared)
            ->UseRealTime();
    }
    kwbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!shared.empty()) {
        std::printf("\n%-14s %16s %16s\n", "operation", "local / shared", "ours / sqlite");
        for (const Op& op : ops) {
            const std::string n = op.name;
            // Wall-clock runs carry the suffix in their names.
            const auto rate = [&](const std::string& side) { return reporter.rates[n + side + "/real_time"]; };
            const double l = rate("/ours/local"), s = rate("/ours/shared"), q = rate("/sqlite/shared");
            std::printf("%-14s %16.1f %16.2f\n", op.name, s > 0 ? l / s : 0.0, q > 0 ? s / q : 0.0);
        }
    }
    g_env.reset();
    benchmark::Shutdown();
    return 0;
}
