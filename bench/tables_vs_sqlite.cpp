// The component cascade against SQLite on the same work: one component with one partial service,
// N partial quantities of the component and N relations of the partial service to them (default
// N = 10,000), deleted by TTbBauteil.DeleteRec (partial quantities with their relations, the
// partial service, the component). SQLite holds the same three tables with the same key bytes as
// primary keys and the same secondary indexes, and deletes in one transaction the same records
// in the same order through prepared statements (synchronous and journal off). Each side is
// filled afresh before each timed delete. Prints both times and our speed relative to SQLite
// (above 1.0: ours is faster).
//   tables_vs_sqlite [--kw_records=N] [benchmark options]

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <string>
#include <vector>

#include "QUtils.h"
#include "SqliteDb.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "std_db.h"
#include "tb_Bauteil.h"

namespace {

using namespace kw;

std::int32_t g_records = 10000;
double g_ours = 0;
double g_theirs = 0;

constexpr std::int32_t kComponent = 1;
constexpr std::int32_t kService = 2;

std::string IdKey(std::int32_t id) { return std::string(IntToKey(11, id).bytes()); }

// Inserts r on aTable under its own key, the header from a new record of the table.
template <class TRecord>
void Put(TStdTbCore& aTable, TRecord r)
{
    std::vector<std::uint8_t> fresh(sizeof r);
    aTable.InitRec(fresh.data());
    std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
    aTable.UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
}

// Our side: the component database in a fresh folder, linked to its slot.
class TOurs {
public:
    TOurs()
    {
        StdDBProviderInitialization();
        const std::string folder = install_.Root().file("tovan") + "/";
        std::filesystem::create_directories(folder);
        db_ = install_.Embedding().OpenGlobalDb(TGlobalDbSlot::GlobalDbTovan, folder, "TOVAN");
        if (!db_) throw std::runtime_error("cannot open the component database");
    }
    ~TOurs() { StdDBProviderFinalization(); }

    void Fill()
    {
        TOwnedTable bt(new TTbBauteil(db_, kTbBauteilLetter, kTovanDbRecLen, TTbBauteil::kRecLen));
        TOwnedTable tm(new TTbTeilmenge(db_, kTbTeilmengeLetter, kTovanDbRecLen, TTbTeilmenge::kRecLen));
        TOwnedTable tl(new TTbTLanTM(db_, kTbTLanTMLetter, kTovanDbRecLen, TTbTLanTM::kRecLen));
        db_->LockDb(true);
        auto component = InitialRecord<TBauteilRecord>();
        component.Id = kComponent;
        component.ZuBT = kRootParent;
        Put(*StdTbCoreOf(bt.get()), component);
        auto service = InitialRecord<TBauteilRecord>();
        service.Id = kService;
        service.KzListe = 'T';
        service.ZuBT = kComponent;
        service.NrZuBT = 1;
        Put(*StdTbCoreOf(bt.get()), service);
        for (std::int32_t i = 1; i <= g_records; ++i) {
            auto q = InitialRecord<TTeilmengeRecord>();
            q.Id = i;
            q.IdBT = kComponent;
            q.NrBT = static_cast<std::uint16_t>(i % 65000);
            Put(*StdTbCoreOf(tm.get()), q);
            auto link = InitialRecord<TTLanTMRecord>();
            link.IdTM = i;
            link.IdTL = kService;
            Put(*StdTbCoreOf(tl.get()), link);
        }
        db_->UnLockDb();
    }
    bool Delete()
    {
        TOwnedTable bt(new TTbBauteil(db_, kTbBauteilLetter, kTovanDbRecLen, TTbBauteil::kRecLen));
        return static_cast<TTbBauteil*>(bt.get())->DeleteRec('1', string255::From(IntToKey(11, kComponent)));
    }

private:
    kwtest::TempInstallation install_;
    TStdDb* db_ = nullptr;
};

// SQLite's side: the same keys, the same indexes, the same deletes.
class TTheirs : private kwbench::TSqliteDb {
public:
    TTheirs() : TTheirs(std::filesystem::temp_directory_path() / ("tables_vs_sqlite_" + std::to_string(::getpid()) + ".db")) {}
    explicit TTheirs(const std::filesystem::path& aPath)
        : TSqliteDb(Fresh(aPath), "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; PRAGMA cache_size=-262144;"),
          path_(aPath)
    {
        Exec("CREATE TABLE bauteil(k1 BLOB PRIMARY KEY, k3 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX bauteil3 ON bauteil(k3);"
             "CREATE TABLE teilmenge(k1 BLOB PRIMARY KEY, k2 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX teilmenge2 ON teilmenge(k2);"
             "CREATE TABLE tlantm(k1 BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;");
    }
    ~TTheirs() { std::filesystem::remove(path_); }

    void Fill()
    {
        Exec("BEGIN");
        const std::string bt(736, 'b'), tm(696, 't'), tl(632, 'l');
        Run("INSERT INTO bauteil VALUES(?1, ?2, ?3)", {IdKey(kComponent), "B" + IdKey(kRootParent) + "065534", bt});
        Run("INSERT INTO bauteil VALUES(?1, ?2, ?3)", {IdKey(kService), "T" + IdKey(kComponent) + "000001", bt});
        sqlite3_stmt* q = Prepare("INSERT INTO teilmenge VALUES(?1, ?2, ?3)");
        sqlite3_stmt* l = Prepare("INSERT INTO tlantm VALUES(?1, ?2)");
        for (std::int32_t i = 1; i <= g_records; ++i) {
            Step(q, {IdKey(i), IdKey(kComponent) + std::string(WordToKey(6, static_cast<std::uint16_t>(i % 65000)).bytes()), tm});
            Step(l, {IdKey(i) + IdKey(kService), tl});
        }
        sqlite3_finalize(q);
        sqlite3_finalize(l);
        Exec("COMMIT");
    }
    // The cascade's work: the partial quantities of the component, last first, each after the
    // relations to the component's partial services; then the partial services; the component.
    void Delete()
    {
        Exec("BEGIN");
        const std::string component = IdKey(kComponent);
        sqlite3_stmt* lastTm = Prepare("SELECT k1 FROM teilmenge WHERE k2 >= ?1 AND k2 < ?2 ORDER BY k1 DESC LIMIT 1");
        sqlite3_stmt* services = Prepare("SELECT k1 FROM bauteil WHERE k3 >= ?1 AND k3 < ?2 ORDER BY k3");
        sqlite3_stmt* delLinks = Prepare("DELETE FROM tlantm WHERE k1 >= ?1 AND k1 < ?2");
        sqlite3_stmt* delTm = Prepare("DELETE FROM teilmenge WHERE k1 = ?1");
        sqlite3_stmt* delBt = Prepare("DELETE FROM bauteil WHERE k1 = ?1");
        const std::string tmLow = component, tmHigh = component + "\xFF";
        const std::string tlLow = "T" + component, tlHigh = "T" + component + "\xFF";
        for (;;) {
            Bind(lastTm, {tmLow, tmHigh});
            if (sqlite3_step(lastTm) != SQLITE_ROW) break;
            const std::string tm(static_cast<const char*>(sqlite3_column_blob(lastTm, 0)), sqlite3_column_bytes(lastTm, 0));
            sqlite3_reset(lastTm);
            std::vector<std::string> tls;
            Bind(services, {tlLow, tlHigh});
            while (sqlite3_step(services) == SQLITE_ROW)
                tls.emplace_back(static_cast<const char*>(sqlite3_column_blob(services, 0)), sqlite3_column_bytes(services, 0));
            sqlite3_reset(services);
            for (const std::string& s : tls) Step(delLinks, {tm + s, tm + s + "\xFF"});
            Step(delTm, {tm});
        }
        sqlite3_reset(lastTm);
        Step(delBt, {IdKey(kService)});
        Step(delBt, {component});
        for (sqlite3_stmt* s : {lastTm, services, delLinks, delTm, delBt}) sqlite3_finalize(s);
        Exec("COMMIT");
    }

private:
    // The path of a database file that does not exist yet.
    static std::string Fresh(const std::filesystem::path& aPath)
    {
        std::filesystem::remove(aPath);
        return aPath.string();
    }
    static void Bind(sqlite3_stmt* s, const std::vector<std::string>& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i) TSqliteDb::Bind(s, static_cast<int>(i + 1), values[i]);
    }
    void Step(sqlite3_stmt* s, const std::vector<std::string>& values)
    {
        Bind(s, values);
        if (!Done(s)) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    void Run(const char* sql, const std::vector<std::string>& values)
    {
        sqlite3_stmt* s = Prepare(sql);
        Step(s, values);
        sqlite3_finalize(s);
    }

    std::filesystem::path path_;
};

void BM_OursComponentCascade(benchmark::State& state)
{
    TOurs ours;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ours.Fill();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (!ours.Delete()) state.SkipWithError("the component was not deleted");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_ours = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * (2 * static_cast<std::int64_t>(g_records) + 2));
}

void BM_SqliteComponentCascade(benchmark::State& state)
{
    TTheirs theirs;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        theirs.Fill();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        theirs.Delete();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_theirs = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * (2 * static_cast<std::int64_t>(g_records) + 2));
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kw_records=", 13) == 0)
            g_records = std::max(1, std::atoi(argv[i] + 13));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RegisterBenchmark("component_cascade/ours", BM_OursComponentCascade)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("component_cascade/sqlite", BM_SqliteComponentCascade)->Iterations(1)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ours > 0 && g_theirs > 0)
        std::printf("\n%d partial quantities and relations: ours %.3f s, SQLite %.3f s; our speed / SQLite's = %.2f\n",
                    g_records, g_ours, g_theirs, g_theirs / g_ours);
    return 0;
}
