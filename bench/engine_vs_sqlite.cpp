// The database object against SQLite on the same workload in one binary: N probe records of 200
// bytes with two indexes of the same key widths (index '1': the 11-byte id key; index '2': the
// 11-byte group key and the 20-byte name), inserted in random order.
//   - single inserts: each record written and flushed on its own (ours: InsertRec without a
//     database lock; SQLite: autocommit with synchronous=FULL); reported, no target;
//   - bulk inserts: all records in one LockDb bracket / one transaction;
//   - look-ups by index '1' and walks of the whole table by index '2' (records read);
//   - table inserts: every record through the table's UpDateRec with an empty key, its id the
//     last id plus one (GetNewKey), all in one LockDb bracket; SQLite does the same work: the
//     last id by index k1, then the insert, all in one transaction;
// SQLite runs bulk inserts, look-ups and walks with prepared statements, synchronous=OFF and
// journal_mode=OFF. Our side runs with the record cache and table change detection on. Prints
// the file system of the scratch folder and our speed relative to SQLite (above 1.0: ours is
// faster).
//   engine_vs_sqlite [--kw_records=N] [--kw_single=N] [benchmark options]

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProbeTable.h"
#include "QUtils.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "QVars.h"
#include "c_undo.h"
#include "std_db.h"
#include "std_tb.h"
#include "tb_Info.h"

namespace {

using namespace kw;
using kwtest::kProbeBenchRecLen;
using kwtest::kProbeIdWidth;
using kwtest::kProbeNameWidth;
using kwtest::TTbProbe;

std::int64_t g_records = 100000;
std::int64_t g_single = 100000;

struct ProbeRow {
    std::int32_t id, grp;
    std::string name;
    std::int32_t payload;
};

// The rows in insertion (random) order; ids 1..n, about 100 records per group.
const std::vector<ProbeRow>& Rows(std::int64_t n)
{
    static std::map<std::int64_t, std::vector<ProbeRow>> cache;
    auto& rows = cache[n];
    if (rows.empty()) {
        std::mt19937 rng(42);
        std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
        std::iota(ids.begin(), ids.end(), 1);
        std::shuffle(ids.begin(), ids.end(), rng);
        for (std::int32_t id : ids) {
            char name[16];
            std::snprintf(name, sizeof name, "N%08d", id);
            rows.push_back({id, static_cast<std::int32_t>(rng() % std::max<std::int64_t>(n / 100, 1)), name, id * 3});
        }
    }
    return rows;
}

// The key texts of both indexes as the probe table builds them (the name padded with blanks).
std::string Key1(const ProbeRow& r) { return IntToKey(kProbeIdWidth, r.id).bytes(); }
std::string Key2(const ProbeRow& r)
{
    std::string name = r.name.substr(0, kProbeNameWidth);
    name.resize(kProbeNameWidth, ' ');
    return IntToKey(kProbeIdWidth, r.grp).bytes() + name;
}

// The 200-byte record image SQLite stores: the probe's layout, filler after the payload.
std::string Image(const ProbeRow& r)
{
    std::string image(static_cast<std::size_t>(kProbeBenchRecLen), '\0');
    kwtest::TProbeRecord fields{};
    fields.Id = r.id;
    fields.Grp = r.grp;
    std::memcpy(fields.Name, r.name.data(), std::min(r.name.size(), kProbeNameWidth));
    fields.Payload = r.payload;
    std::memcpy(image.data(), &fields, sizeof fields);
    return image;
}

// ---- set-up shared by both engines ------------------------------------------------------------

// The process-wide state our engine needs (a temporary installation with the reference
// embedding, the provider), made once; its scratch folder holds both engines' files.
class Environment {
public:
    Environment()
    {
        StdDBProviderInitialization();
        // Table change detection through the control file: the provider turns it on when an
        // update bracket ends.
        const ComPtr<IStdDBProvider> provider = StdDbProvider();
        provider->BeginUpdate();
        provider->EndUpdate();
        SystemInfo()->FSyskonSystem()->UseRecordReadCache = true;
        std::filesystem::create_directories(folder_);
    }
    ~Environment()
    {
        std::filesystem::remove_all(folder_);
        StdDBProviderFinalization();
        StdDbFinalization();
        UndoFinalization();
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    const std::string& Folder() const { return folder_; }
    bool RecordCacheOn() const { return SystemInfo()->FSyskonSystem()->UseRecordReadCache; }
    bool ChangeDetectionOn() const { return StdDbProvider()->GetDoTableStampList(); }

private:
    kwtest::TempInstallation installation_;
    std::string folder_ = installation_.Root().path().string() + "/data/";
};

std::unique_ptr<Environment> g_env;

Environment& Env()
{
    if (!g_env) g_env = std::make_unique<Environment>();
    return *g_env;
}

std::string NextName(const char* stem)
{
    static int counter = 0;
    return std::string(stem) + std::to_string(++counter);
}

// ---- our database object ----------------------------------------------------------------------

class OurProbeDb {
public:
    OurProbeDb() : name_(NextName("PROBE"))
    {
        db_ = new TStdDb(name_, nullptr, 'A', '2', kEmbKindKeyLength);
        db_->SetDbPath(Env().Folder());
        probe_ = new TTbProbe(db_, kProbeBenchRecLen, kProbeBenchRecLen);
    }
    ~OurProbeDb()
    {
        probe_->ReleaseObject();
        db_->DbClose(true);
        db_->ReleaseObject();
        for (const char* suffix : {".QA0", ".QA1", ".QA2"}) std::filesystem::remove(Env().Folder() + name_ + suffix);
    }
    OurProbeDb(const OurProbeDb&) = delete;
    OurProbeDb& operator=(const OurProbeDb&) = delete;

    void Insert(const ProbeRow& r)
    {
        probe_->SetFields(r.id, r.grp, r.name, r.payload);
        if (!db_->InsertRec(probe_)) throw std::runtime_error("insert: " + std::to_string(db_->GetError()));
    }
    // Every row, each on its own, or all under one database lock.
    void InsertAll(const std::vector<ProbeRow>& rows, std::size_t count, bool locked)
    {
        if (locked && db_->LockDb(false) != 0) throw std::runtime_error("LockDb");
        for (std::size_t i = 0; i < count; ++i) Insert(rows[i]);
        if (locked && db_->UnLockDb() != 0) throw std::runtime_error("UnLockDb");
    }
    // Every row through the table's own write path: UpDateRec with an empty key gives the record
    // the next id.
    void TableInsertAll(const std::vector<ProbeRow>& rows, std::size_t count)
    {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(kProbeBenchRecLen));
        if (db_->LockDb(false) != 0) throw std::runtime_error("LockDb");
        for (std::size_t i = 0; i < count; ++i) {
            const ProbeRow& r = rows[i];
            probe_->SetFields(0, r.grp, r.name, r.payload);
            std::memcpy(record.data(), probe_->GetDbRecord(), record.size());
            if (probe_->UpDateRec(record.data(), '1', {}).empty() || probe_->LastError() != 0)
                throw std::runtime_error("table insert: " + std::to_string(probe_->LastError()));
        }
        if (db_->UnLockDb() != 0) throw std::runtime_error("UnLockDb");
    }
    bool Find(std::int32_t id)
    {
        probe_->SetFilterIndex('1');
        probe_->SetFields(id, DK_L_NULL, "", 0);
        return db_->GetFirstRec(probe_) && probe_->Id() == id;
    }
    // The number of records met walking index '2' from the first key to the last.
    std::int64_t Walk()
    {
        probe_->SetFilterIndex('2');
        probe_->SetFields(DK_L_NULL, DK_L_NULL, "", 0);
        std::memcpy(probe_->DbLastRecordBuffer(), probe_->GetDbRecord(), static_cast<std::size_t>(probe_->TbRecLen()));
        std::int64_t seen = 0;
        for (bool ok = db_->GetFirstRec(probe_); ok; ok = db_->GetNextRec(probe_)) {
            benchmark::DoNotOptimize(probe_->Payload());
            ++seen;
        }
        return seen;
    }

private:
    std::string name_;
    TStdDb* db_ = nullptr;
    TTbProbe* probe_ = nullptr;
};

// ---- SQLite -----------------------------------------------------------------------------------

class SqliteProbeDb {
public:
    explicit SqliteProbeDb(bool durable) : path_(Env().Folder() + NextName("probe") + ".sqlite")
    {
        if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
        Exec(durable ? "PRAGMA synchronous=FULL;" : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        // A page cache for the whole set (about 300 bytes per row with both indexes), in KiB.
        Exec(("PRAGMA cache_size=-" + std::to_string(g_records * 3 / 8 + 4096) + ";").c_str());
        Exec("CREATE TABLE probe(k1 BLOB NOT NULL, k2 BLOB NOT NULL, rec BLOB NOT NULL);"
             "CREATE UNIQUE INDEX probe1 ON probe(k1); CREATE INDEX probe2 ON probe(k2);");
        insert_ = Prepare("INSERT INTO probe(k1, k2, rec) VALUES(?, ?, ?);");
        last_ = Prepare("SELECT k1 FROM probe ORDER BY k1 DESC LIMIT 1;");
    }
    ~SqliteProbeDb()
    {
        sqlite3_finalize(insert_);
        sqlite3_finalize(last_);
        sqlite3_close(db_);
        std::filesystem::remove(path_);
        std::filesystem::remove(path_ + "-journal");
    }
    SqliteProbeDb(const SqliteProbeDb&) = delete;
    SqliteProbeDb& operator=(const SqliteProbeDb&) = delete;

    void InsertAll(const std::vector<ProbeRow>& rows, std::size_t count, bool oneTransaction)
    {
        if (oneTransaction) Exec("BEGIN;");
        for (std::size_t i = 0; i < count; ++i) {
            const std::string k1 = Key1(rows[i]), k2 = Key2(rows[i]), image = Image(rows[i]);
            sqlite3_bind_blob(insert_, 1, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert_, 2, k2.data(), static_cast<int>(k2.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert_, 3, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert_) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
            sqlite3_reset(insert_);
        }
        if (oneTransaction) Exec("COMMIT;");
    }
    // The same work as the table's UpDateRec of a new record: the last id, then the insert.
    void TableInsertAll(const std::vector<ProbeRow>& rows, std::size_t count)
    {
        Exec("BEGIN;");
        for (std::size_t i = 0; i < count; ++i) {
            std::int32_t lastId = 0;
            if (sqlite3_step(last_) == SQLITE_ROW) {
                const std::string k1(static_cast<const char*>(sqlite3_column_blob(last_, 0)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(last_, 0)));
                lastId = KeyToInt(AnsiString::FromBytes(k1), kProbeIdWidth, 1);
            }
            sqlite3_reset(last_);
            ProbeRow row = rows[i];
            row.id = lastId + 1;
            const std::string k1 = Key1(row), k2 = Key2(row), image = Image(row);
            sqlite3_bind_blob(insert_, 1, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert_, 2, k2.data(), static_cast<int>(k2.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert_, 3, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert_) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
            sqlite3_reset(insert_);
        }
        Exec("COMMIT;");
    }
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
        return st;
    }

private:
    void Exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
    }
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* last_ = nullptr;
};

// ---- the workloads ----------------------------------------------------------------------------

// Inserts build a new database inside the timed loop, each time anew.
template <class Db>
void InsertBench(benchmark::State& state, bool durableSingle)
{
    const auto& rows = Rows(g_records);
    const std::size_t count = static_cast<std::size_t>(durableSingle ? std::min(g_single, g_records) : g_records);
    for (auto _ : state) {
        try {
            if constexpr (std::is_same_v<Db, SqliteProbeDb>) {
                SqliteProbeDb db(durableSingle);
                db.InsertAll(rows, count, !durableSingle);
            } else {
                OurProbeDb db;
                db.InsertAll(rows, count, !durableSingle);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
void BM_OursInsertSingle(benchmark::State& s) { InsertBench<OurProbeDb>(s, true); }
void BM_SqliteInsertSingle(benchmark::State& s) { InsertBench<SqliteProbeDb>(s, true); }
void BM_OursInsertBulk(benchmark::State& s) { InsertBench<OurProbeDb>(s, false); }
void BM_SqliteInsertBulk(benchmark::State& s) { InsertBench<SqliteProbeDb>(s, false); }

// Inserts through the table with new ids, each round into a new database.
template <class Db>
void TableInsertBench(benchmark::State& state)
{
    const auto& rows = Rows(g_records);
    const auto count = static_cast<std::size_t>(g_records);
    for (auto _ : state) {
        try {
            if constexpr (std::is_same_v<Db, SqliteProbeDb>) {
                SqliteProbeDb db(false);
                db.TableInsertAll(rows, count);
            } else {
                OurProbeDb db;
                db.TableInsertAll(rows, count);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
void BM_OursTableInsert(benchmark::State& s) { TableInsertBench<OurProbeDb>(s); }
void BM_SqliteTableInsert(benchmark::State& s) { TableInsertBench<SqliteProbeDb>(s); }

// Finds and walks share one filled database per engine, made on first use and closed before
// the environment goes.
std::unique_ptr<OurProbeDb> g_oursFilled;
std::unique_ptr<SqliteProbeDb> g_sqliteFilled;

OurProbeDb& OursFilled()
{
    if (!g_oursFilled) {
        auto db = std::make_unique<OurProbeDb>();
        db->InsertAll(Rows(g_records), static_cast<std::size_t>(g_records), true);
        g_oursFilled = std::move(db);
    }
    return *g_oursFilled;
}
SqliteProbeDb& SqliteFilled()
{
    if (!g_sqliteFilled) {
        auto db = std::make_unique<SqliteProbeDb>(false);
        db->InsertAll(Rows(g_records), static_cast<std::size_t>(g_records), true);
        g_sqliteFilled = std::move(db);
    }
    return *g_sqliteFilled;
}

// The filled database, or nullptr with the benchmark marked failed.
template <class Db>
Db* Filled(benchmark::State& state, Db& (*make)())
{
    try {
        return &make();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

void BM_OursFind(benchmark::State& state)
{
    const auto& rows = Rows(g_records);
    OurProbeDb* filled = Filled(state, OursFilled);
    if (!filled) return;
    OurProbeDb& db = *filled;
    std::size_t i = 0;
    for (auto _ : state) {
        if (!db.Find(rows[i].id)) state.SkipWithError("find");
        if (++i == rows.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SqliteFind(benchmark::State& state)
{
    const auto& rows = Rows(g_records);
    SqliteProbeDb* filled = Filled(state, SqliteFilled);
    if (!filled) return;
    sqlite3_stmt* st = filled->Prepare("SELECT rec FROM probe WHERE k1 = ?;");
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string k1 = Key1(rows[i]);
        sqlite3_bind_blob(st, 1, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_bytes(st, 0) != kProbeBenchRecLen) state.SkipWithError("find");
        benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
        sqlite3_reset(st);
        if (++i == rows.size()) i = 0;
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations());
}

void BM_OursWalk(benchmark::State& state)
{
    OurProbeDb* db = Filled(state, OursFilled);
    if (!db) return;
    for (auto _ : state)
        if (db->Walk() != g_records) state.SkipWithError("walk");
    state.SetItemsProcessed(state.iterations() * g_records);
}

void BM_SqliteWalk(benchmark::State& state)
{
    SqliteProbeDb* filled = Filled(state, SqliteFilled);
    if (!filled) return;
    sqlite3_stmt* st = filled->Prepare("SELECT rec FROM probe ORDER BY k2;");
    for (auto _ : state) {
        std::int64_t seen = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
            ++seen;
        }
        sqlite3_reset(st);
        if (seen != g_records) state.SkipWithError("walk");
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * g_records);
}

// ---- conversion of an old database (one run each, not a Google Benchmark) ---------------------

// CheckDB converting a database of the old generation (data version 805, 5-byte record headers)
// of n probe records against SQLite doing the same work: the rows of a source table re-headed
// (48-byte header) and copied into a new table with both indexes, in one transaction. Both sides
// keep their default durability (our conversion syncs its new files; SQLite: synchronous=FULL,
// rollback journal). Prints one row of the ratio table (above 1.0: ours is faster).
void CompareOldDatabaseConversion(std::int64_t n)
{
    using Clock = std::chrono::steady_clock;
    const std::string folder = Env().Folder() + "conversion/";
    std::filesystem::create_directories(folder);
    std::vector<kwtest::TProbeFields> fields;
    for (const ProbeRow& r : Rows(n)) fields.push_back({r.id, r.grp, r.name, r.payload});

    // Ours: the probe and the info table through a registry of this case's own.
    const ComPtr<IRegisterTableProvider> previous = RegisterTableProvider();
    ComPtr<TReferenceTableRegistry> registry(new TReferenceTableRegistry);
    TReferenceTableEntry probe;
    probe.DbKind = 'A';
    probe.TableLetter = kwtest::kProbeLetter;
    probe.RecordLength = kwtest::kProbeRecLen;
    probe.TableClass = &kwtest::kProbeClass;
    registry->Register(probe);
    TReferenceTableEntry info;
    info.DbKind = 'A';
    info.TableLetter = kTbInfoLetter;
    info.RecordLength = kTbInfoRecLen;
    info.CreateTable = [](IStdDB* aDb, std::int32_t DbRecLen, std::int32_t RecLen) -> TStdTB* {
        return new TTbInfo(aDb, kTbInfoLetter, DbRecLen, RecLen);
    };
    registry->Register(info);
    SetRegisterTableProvider(registry);
    if (!kwtest::WriteOldProbeDatabase(folder + "CONV.QA", 'A', kEmbKindKeyLength, 805, fields))
        throw std::runtime_error("old database");
    auto* db = new TStdDb("CONV", nullptr, 'A', '2', kEmbKindKeyLength);
    db->SetDbPath(folder);
    const Clock::time_point ours0 = Clock::now();
    const std::int32_t rc = db->CheckDB();
    const double ours = std::chrono::duration<double>(Clock::now() - ours0).count();
    db->ReleaseObject();
    SetRegisterTableProvider(previous);
    if (rc != 0) throw std::runtime_error("CheckDB: " + std::to_string(rc));
    // Every record converted: n probe records of 80 bytes behind the file header.
    const auto converted = static_cast<std::int64_t>(std::filesystem::file_size(folder + "CONV.QA0"));
    if (converted < 80 + n * kwtest::kProbeRecLen) throw std::runtime_error("CheckDB converted too little");

    // SQLite: the old records in a source table, then the timed copy.
    sqlite3* lite = nullptr;
    const std::string path = folder + "conv.sqlite";
    if (sqlite3_open(path.c_str(), &lite) != SQLITE_OK) throw std::runtime_error("sqlite open");
    const auto exec = [&](const char* sql) {
        if (sqlite3_exec(lite, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
    };
    const auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(lite, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
        return st;
    };
    exec("CREATE TABLE old(rec BLOB NOT NULL); BEGIN;");
    sqlite3_stmt* put = prepare("INSERT INTO old(rec) VALUES(?);");
    for (const kwtest::TProbeFields& f : fields) {
        const std::string rec = kwtest::OldProbeRecord(f);
        sqlite3_bind_blob(put, 1, rec.data(), static_cast<int>(rec.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(put) != SQLITE_DONE) throw std::runtime_error("sqlite old");
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    exec("COMMIT;");
    const Clock::time_point theirs0 = Clock::now();
    exec("BEGIN; CREATE TABLE probe(k1 BLOB NOT NULL, k2 BLOB NOT NULL, rec BLOB NOT NULL);"
         "CREATE UNIQUE INDEX probe1 ON probe(k1); CREATE INDEX probe2 ON probe(k2);");
    sqlite3_stmt* scan = prepare("SELECT rec FROM old;");
    sqlite3_stmt* insert = prepare("INSERT INTO probe(k1, k2, rec) VALUES(?, ?, ?);");
    std::string image(static_cast<std::size_t>(kwtest::kProbeRecLen), '\0');
    std::int64_t copied = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
        const auto* old = static_cast<const std::uint8_t*>(sqlite3_column_blob(scan, 0));
        const std::size_t oldSize = static_cast<std::size_t>(sqlite3_column_bytes(scan, 0));
        std::fill(image.begin(), image.end(), '\0');
        TDbRecordHeader header{};
        header.CoreHeader.RecLen = kwtest::kProbeRecLen;
        header.CoreHeader.RecTyp = static_cast<char>(old[4]);
        header.Size = 48;
        header.Version = 1;
        header.LastModified = 45000.5;
        header.CreationDate = 45000.5;
        std::memcpy(header.ModifiedById, "0000002A", 8);
        std::memcpy(image.data(), &header, sizeof header);
        std::memcpy(image.data() + 48, old + 5, oldSize - 5);
        const kwtest::TProbeRecord fieldsOf = [&] {
            kwtest::TProbeRecord r{};
            std::memcpy(&r, image.data(), sizeof r);
            return r;
        }();
        ProbeRow row{fieldsOf.Id, fieldsOf.Grp, std::string(fieldsOf.Name, strnlen(fieldsOf.Name, kProbeNameWidth)), 0};
        const std::string k1 = Key1(row), k2 = Key2(row);
        sqlite3_bind_blob(insert, 1, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, k2.data(), static_cast<int>(k2.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite copy");
        sqlite3_reset(insert);
        ++copied;
    }
    sqlite3_finalize(scan);
    sqlite3_finalize(insert);
    exec("COMMIT;");
    const double theirs = std::chrono::duration<double>(Clock::now() - theirs0).count();
    sqlite3_close(lite);
    std::filesystem::remove_all(folder);
    if (copied != n) throw std::runtime_error("sqlite copied " + std::to_string(copied));
    std::printf("| CheckDB805 (%lld records; ours %.3f s, SQLite %.3f s) | rows re-headed into a new indexed "
                "table, one transaction, synchronous=FULL | %.2f | >= 1.0 |\n",
                static_cast<long long>(n), ours, theirs, theirs / ours);
}

// Collects items per second of every run for the ratio table, and reports as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end() && !r.error_occurred) rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

// The file system type of a folder, by name where it is a common one.
std::string FileSystemOf(const std::string& folder)
{
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(fs.f_type));
        return text;
    }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    bool singleGiven = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kw_records=", 13) == 0) {
            g_records = std::max<std::int64_t>(std::atoll(argv[i] + 13), 1);
        } else if (std::strncmp(argv[i], "--kw_single=", 12) == 0) {
            g_single = std::max<std::int64_t>(std::atoll(argv[i] + 12), 1);
            singleGiven = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!singleGiven) g_single = g_records;
    int n = static_cast<int>(args.size());
    struct Bench {
        const char* name;
        void (*fn)(benchmark::State&);
        benchmark::TimeUnit unit;
        bool once;
    };
    const Bench benches[] = {
        {"BM_OursInsertSingle", BM_OursInsertSingle, benchmark::kMillisecond, true},
        {"BM_SqliteInsertSingle", BM_SqliteInsertSingle, benchmark::kMillisecond, true},
        {"BM_OursInsertBulk", BM_OursInsertBulk, benchmark::kMillisecond, false},
        {"BM_SqliteInsertBulk", BM_SqliteInsertBulk, benchmark::kMillisecond, false},
        {"BM_OursTableInsert", BM_OursTableInsert, benchmark::kMillisecond, false},
        {"BM_SqliteTableInsert", BM_SqliteTableInsert, benchmark::kMillisecond, false},
        {"BM_OursFind", BM_OursFind, benchmark::kNanosecond, false},
        {"BM_SqliteFind", BM_SqliteFind, benchmark::kNanosecond, false},
        {"BM_OursWalk", BM_OursWalk, benchmark::kMillisecond, false},
        {"BM_SqliteWalk", BM_SqliteWalk, benchmark::kMillisecond, false},
    };
    for (const Bench& b : benches) {
        // Rates by the wall clock: the durable inserts spend their time waiting for the disk.
        auto* bench = benchmark::RegisterBenchmark(b.name, b.fn)->Unit(b.unit)->UseRealTime();
        // A durable insert of every record takes one sync each: one round is enough.
        if (b.once) bench->Iterations(1);
    }
    benchmark::Initialize(&n, args.data());
    int rc = 0;
    try {
        Env();
        std::printf("records: %lld of %d bytes, single inserts: %lld; file system: %s; record cache %s, "
                    "change detection %s\n",
                    static_cast<long long>(g_records), kProbeBenchRecLen, static_cast<long long>(g_single),
                    FileSystemOf(Env().Folder()).c_str(), Env().RecordCacheOn() ? "on" : "off",
                    Env().ChangeDetectionOn() ? "on" : "off");
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);

        // A run's name may carry suffixes ("/iterations:1").
        const auto rate = [&](const std::string& name) {
            for (const auto& [run, value] : reporter.rates)
                if (run == name || run.rfind(name + "/", 0) == 0) return value;
            return 0.0;
        };
        std::printf("\nour speed / SQLite's speed (above 1.0: ours is faster)\n\n");
        std::printf("| operation | SQLite baseline | ours/SQLite | target |\n|---|---|---|---|\n");
        struct Row {
            const char *op, *baseline, *target;
        };
        const Row table[] = {
            {"InsertSingle", "autocommit, synchronous=FULL", "reported"},
            {"InsertBulk", "one transaction, sync OFF, journal OFF", ">= 1.0"},
            {"TableInsert", "last id by k1 + insert, one transaction", ">= 1.0"},
            {"Find", "prepared, index on k1", ">= 1.0"},
            {"Walk", "prepared, ORDER BY k2", ">= 1.0"},
        };
        for (const Row& r : table) {
            const double ours = rate(std::string("BM_Ours") + r.op), theirs = rate(std::string("BM_Sqlite") + r.op);
            char cell[16] = "-";
            if (ours > 0 && theirs > 0) std::snprintf(cell, sizeof cell, "%.2f", ours / theirs);
            std::printf("| %s | %s | %s | %s |\n", r.op, r.baseline, cell, r.target);
        }
        CompareOldDatabaseConversion(50000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_vs_sqlite: %s\n", e.what());
        rc = 1;
    }
    g_oursFilled.reset();
    g_sqliteFilled.reset();
    g_env.reset();
    benchmark::Shutdown();
    return rc;
}
