// Key engine against SQLite on the same workload in one binary: insert, point find and ordered
// walk over n keys of 40 bytes ("A1" + 11 digits + filler, random order), with both caches
// large enough to hold the whole set. Prints our speed relative to SQLite per operation and
// size (above 1.0: we are faster).
//   key_bench [--kw_max_keys=N] [benchmark options]

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

#include "AnsiString.h"
#include "DefaultNodeCache.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/OpSys.h"

namespace {

using namespace kw;

constexpr int kKeyLength = 40;
constexpr std::uint16_t kFile = 1;

// A private folder (mode 0700, a new name) below the temp folder for this run's files, so
// nothing another user planted there is ever opened; removed when the program ends.
class ScratchFolder {
public:
    ScratchFolder() {
        AnsiString tmp;
        GetTempFolder(tmp);
        std::string dir = tmp.ToUtf8();
        if (dir.empty()) dir = "/tmp/";
        if (dir.back() != '/') dir += '/';
        std::string pattern = dir + "kwbench.XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder in " + dir);
        path_ = pattern;
    }
    ~ScratchFolder() { ::rmdir(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string TempStem() {
    static ScratchFolder folder;
    return folder.path() + "/index";
}

// The keys in insertion (random) order; key i carries position i.
const std::vector<std::string>& Keys(std::int64_t n) {
    static std::map<std::int64_t, std::vector<std::string>> cache;
    auto& keys = cache[n];
    if (keys.empty()) {
        std::mt19937_64 rng(42);
        std::vector<std::uint64_t> numbers(static_cast<std::size_t>(n));
        std::iota(numbers.begin(), numbers.end(), 0);
        for (auto& v : numbers) v = v * 7919 + rng() % 7919;   // distinct, spread over 11 digits
        std::shuffle(numbers.begin(), numbers.end(), rng);
        for (std::uint64_t v : numbers) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%011llu", static_cast<unsigned long long>(v % 100000000000ULL));
            std::string k = std::string("A1") + digits;
            k.resize(kKeyLength, char(kFillerByte));
            keys.push_back(std::move(k));
        }
    }
    return keys;
}

Dbt_Key MakeKey(const std::string& k, std::int32_t pos) {
    Dbt_Key key;
    std::memset(&key, 0, sizeof key);
    std::memcpy(key.achKey, k.data(), k.size());
    key.lRecPos = pos;
    return key;
}

// ---- our engine -----------------------------------------------------------------------------

class OurIndex {
public:
    explicit OurIndex(std::int64_t n) : path_(TempStem() + ".QB1") {
        std::uint16_t err = 0;
        fd_ = iOS_FileOpen(path_.c_str(), err, OS_CREATE);
        if (fd_ <= 0) throw std::runtime_error("cannot create " + path_);
        // Room for the whole set: about 30 entries per node after random inserts.
        cache_.FileAttach(kFile, fd_, path_.c_str(), 0, std::int32_t(n / 15 + 64));
        SetNodeCache(&cache_);
        if (KeyFileInit(3, kFile, fd_, kKeyLength) != 0) throw std::runtime_error("init");
    }
    ~OurIndex() {
        SetNodeCache(nullptr);
        cache_.FileDetach(kFile, -1, nullptr, 0, -1);
        iOS_FileClose(fd_);
        std::uint16_t err = 0;
        iOS_FileOpen(path_.c_str(), err, OS_DELETE);
    }
    void InsertAll(const std::vector<std::string>& keys) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (KeyInsert(3, kFile, MakeKey(keys[i], std::int32_t(i))) != 0) throw std::runtime_error("insert");
        if (cache_.FileFlush(kFile) != 0) throw std::runtime_error("flush");
    }
    std::int32_t CachedNodes() const { return cache_.CachedNodes(kFile); }

private:
    std::string path_;
    std::int32_t fd_ = -1;
    TDefaultNodeCache cache_;
};

void BM_OursInsert(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    std::int32_t nodes = 0;
    for (auto _ : state) {
        OurIndex index(state.range(0));
        index.InsertAll(keys);
        nodes = index.CachedNodes();
    }
    state.counters["nodes"] = nodes;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OursFind(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    OurIndex index(state.range(0));
    index.InsertAll(keys);
    std::size_t i = 0;
    for (auto _ : state) {
        Dbt_Key k = MakeKey(keys[i], 0);
        if (KeyFirstMatch(3, kFile, k) != 0 || k.lRecPos != std::int32_t(i)) state.SkipWithError("find");
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Each FindNext from the leaf of the previous result (the default) or, "Plain", from the root.
void OursWalk(benchmark::State& state, bool hints) {
    const auto& keys = Keys(state.range(0));
    OurIndex index(state.range(0));
    index.InsertAll(keys);
    const bool was = SetKeyPathHints(hints);
    for (auto _ : state) {
        Dbt_Key k = MakeKey(std::string("A") + std::string(kKeyLength - 1, char(kFillerByte)), 0);
        std::int64_t seen = KeyFirstMatch(3, kFile, k) == 0 ? 1 : 0;
        while (FindNext(3, kFile, k) == 0) ++seen;
        if (seen != state.range(0)) state.SkipWithError("walk");
    }
    SetKeyPathHints(was);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_OursWalk(benchmark::State& state) { OursWalk(state, true); }
void BM_OursWalkPlain(benchmark::State& state) { OursWalk(state, false); }

// ---- SQLite ---------------------------------------------------------------------------------

class SqliteIndex {
public:
    explicit SqliteIndex(std::int64_t n) : path_(TempStem() + ".sqlite") {
        std::remove(path_.c_str());
        if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
        // Page cache for the whole set (~80 bytes per row with B-tree overhead), in KiB.
        const std::string pragmas = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-" +
                                    std::to_string(n / 8 + 4096) + ";";
        Exec(pragmas.c_str());
        Exec("CREATE TABLE k(key BLOB PRIMARY KEY, pos INTEGER) WITHOUT ROWID;");
    }
    ~SqliteIndex() {
        sqlite3_close(db_);
        std::remove(path_.c_str());
    }
    void InsertAll(const std::vector<std::string>& keys) {
        Exec("BEGIN;");
        sqlite3_stmt* st = Prepare("INSERT INTO k(key, pos) VALUES(?, ?);");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            sqlite3_bind_blob(st, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 2, int(i));
            if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec("COMMIT;");
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
        return st;
    }

private:
    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
    }
    std::string path_;
    sqlite3* db_ = nullptr;
};

void BM_SqliteInsert(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    for (auto _ : state) {
        SqliteIndex index(state.range(0));
        index.InsertAll(keys);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SqliteFind(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    SqliteIndex index(state.range(0));
    index.InsertAll(keys);
    sqlite3_stmt* st = index.Prepare("SELECT pos FROM k WHERE key = ?;");
    std::size_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_blob(st, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != int(i)) state.SkipWithError("find");
        sqlite3_reset(st);
        if (++i == keys.size()) i = 0;
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations());
}

void BM_SqliteWalk(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    SqliteIndex index(state.range(0));
    index.InsertAll(keys);
    sqlite3_stmt* st = index.Prepare("SELECT key, pos FROM k ORDER BY key;");
    for (auto _ : state) {
        std::int64_t seen = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_int(st, 1));
            ++seen;
        }
        sqlite3_reset(st);
        if (seen != state.range(0)) state.SkipWithError("walk");
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Collects items per second of every run for the ratio table, and reports as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end() && !r.error_occurred) rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    std::int64_t maxKeys = 1000000;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kw_max_keys=", 14) == 0) maxKeys = std::atoll(argv[i] + 14);
        else args.push_back(argv[i]);
    }
    int n = int(args.size());
    const char* ops[] = {"Insert", "Find", "Walk", "WalkPlain"};
    for (std::int64_t size = 10000; size <= maxKeys; size *= 10) {
        benchmark::RegisterBenchmark("BM_OursInsert", BM_OursInsert)->Arg(size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SqliteInsert", BM_SqliteInsert)->Arg(size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_OursFind", BM_OursFind)->Arg(size);
        benchmark::RegisterBenchmark("BM_SqliteFind", BM_SqliteFind)->Arg(size);
        benchmark::RegisterBenchmark("BM_OursWalk", BM_OursWalk)->Arg(size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_OursWalkPlain", BM_OursWalkPlain)->Arg(size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SqliteWalk", BM_SqliteWalk)->Arg(size)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nour speed / SQLite speed (above 1.0: ours is faster)\n");
    for (std::int64_t size = 10000; size <= maxKeys; size *= 10) {
        for (const char* op : ops) {
            const std::string suffix = std::string(op) + "/" + std::to_string(size);
            const auto ours = reporter.rates.find("BM_Ours" + suffix);
            const std::string base = std::string(op) == "WalkPlain" ? "Walk" : op;
            const auto theirs = reporter.rates.find("BM_Sqlite" + base + "/" + std::to_string(size));
            if (ours == reporter.rates.end() || theirs == reporter.rates.end() || theirs->second <= 0) continue;
            std::printf("  %-9s %8lld keys: %.2f\n", op, static_cast<long long>(size), ours->second / theirs->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
