// The database object against SQLite on the same workload in one binary: N probe records of 200
// bytes with two indexes of the same key widths (index '1': the 11-byte id key; index '2': the
// 11-byte group key and the 20-byte name), inserted in random order, about 100 records a group.
// Every operation runs at each size (10^4 and 10^5; 10^6 with --kw_large):
//   - single inserts: each record written and flushed on its own (ours: InsertRec without a
//     database lock; SQLite: autocommit with synchronous=FULL); reported, no target;
//   - bulk inserts: all records in one LockDb bracket / one transaction;
//   - table inserts: every record through the table's UpDateRec with an empty key, its id the
//     last id plus one (GetNewKey), all in one LockDb bracket; SQLite does the same work: the
//     last id by index k1, then the insert, all in one transaction;
//   - updates: every record rewritten in place by its id in one LockDb bracket (SQLite: UPDATE
//     by k1 in one transaction); deletes: half the records by id in one LockDb bracket (SQLite:
//     DELETE by k1 in one transaction), each round on a freshly filled database;
//   - look-ups by index '1'; walks of the whole table by index '2' (records read); walks of one
//     group by index '2' with the group as filter prefix (SQLite: WHERE on the k2 range of the
//     group, ORDER BY k2); batch reads of the whole table by index '2' into one buffer
//     (GetBatchRecordsEx; SQLite: SELECT ... ORDER BY k2, each record copied into a buffer).
//     Whole-table walks and batch reads are timed after one untimed pass of the same read on
//     each side: a single timed pass of the largest sizes would time our first reads after the
//     writes (which drop our cached nodes and records) against SQLite's page cache that the
//     inserts left full;
//   - peak resident memory of each side: a forked child per side and size inserts the records
//     in one bracket, looks every one up, walks and batch-reads the table; its growth of the
//     resident set over its start (the rows to insert already made) is reported.
// SQLite runs every statement prepared, synchronous=OFF and journal_mode=OFF except for the
// single inserts; the updates and deletes also run against SQLite durable (its rollback journal
// and synchronous=FULL), reported beside the goal's rows. Both sides get the same cache budget
// for a size, enough for the whole set: SQLite's page cache (cache_size) and our key engine's node cache (the kernel's key cache size
// in nodes of 2 KiB). Our side runs with the record cache and table change detection on. Prints the file system of the scratch folder and our speed
// relative to SQLite (above 1.0: ours is faster).
//   engine_vs_sqlite [--kw_records=N] [--kw_large] [--kw_single=N] [--kw_no_memory]
//                    [benchmark options]
// --kw_records=N runs the one size N; --kw_single=N caps the single inserts (default 1000: each
// waits for the disk, their rate does not depend on the size).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "SqliteDb.h"
#include "SyncCounter.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "QVars.h"
#include "c_undo.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKeyFile.h"
#include "std_db.h"
#include "std_tb.h"
#include "tb_Info.h"

namespace {

using namespace kw;
using kwtest::kProbeBenchRecLen;
using kwtest::kProbeIdWidth;
using kwtest::kProbeNameWidth;
using kwtest::TTbProbe;

std::int64_t g_single = 100000;

// The cache budget of both sides for a size in KiB: about 300 bytes a row (the record and the
// keys of both indexes) and 4 MiB.
std::int64_t CacheKiB(std::int64_t records) { return records * 3 / 8 + 4096; }
// Our share of it: the key cache in nodes.
std::int32_t KeyCacheNodes(std::int64_t records)
{
    return static_cast<std::int32_t>(CacheKiB(records) * 1024 / kKeyNodeSize);
}

struct ProbeRow {
    std::int32_t id, grp;
    std::string name;
    std::int32_t payload;
};

std::int32_t GroupCount(std::int64_t n) { return static_cast<std::int32_t>(std::max<std::int64_t>(n / 100, 1)); }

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
            rows.push_back({id, static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(GroupCount(n))), name,
                            id * 3});
        }
    }
    return rows;
}

// The records of each group.
const std::vector<std::int64_t>& GroupSizes(std::int64_t n)
{
    static std::map<std::int64_t, std::vector<std::int64_t>> cache;
    auto& sizes = cache[n];
    if (sizes.empty()) {
        sizes.assign(static_cast<std::size_t>(GroupCount(n)), 0);
        for (const ProbeRow& r : Rows(n)) ++sizes[static_cast<std::size_t>(r.grp)];
    }
    return sizes;
}

// The key texts of both indexes as the probe table builds them (the name padded with blanks).
std::string Key1(const ProbeRow& r) { return IntToKey(kProbeIdWidth, r.id).bytes(); }
std::string GroupKey(std::int32_t grp) { return IntToKey(kProbeIdWidth, grp).bytes(); }
std::string Key2(const ProbeRow& r)
{
    std::string name = r.name.substr(0, kProbeNameWidth);
    name.resize(kProbeNameWidth, ' ');
    return GroupKey(r.grp) + name;
}

// The 200-byte record image SQLite stores: the probe's layout, filler after the payload.
std::string Image(const ProbeRow& r, std::int32_t payload)
{
    std::string image(static_cast<std::size_t>(kProbeBenchRecLen), '\0');
    kwtest::TProbeRecord fields{};
    fields.Id = r.id;
    fields.Grp = r.grp;
    std::memcpy(fields.Name, r.name.data(), std::min(r.name.size(), kProbeNameWidth));
    fields.Payload = payload;
    std::memcpy(image.data(), &fields, sizeof fields);
    return image;
}
std::string Image(const ProbeRow& r) { return Image(r, r.payload); }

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
    explicit OurProbeDb(std::int64_t records) : name_(NextName("PROBE"))
    {
        // The key cache size is taken when the key file is attached, at the database's opening.
        TDKKernelSettings settings = DK_GetKernelSettings();
        settings.KeyCacheSize = KeyCacheNodes(records);
        DK_SetKernelSettings(settings);
        db_ = new TStdDb(name_, nullptr, 'A', '2', kEmbKindKeyLength);
        db_->SetDbPath(Env().Folder());
        probe_ = new TTbProbe(db_, kProbeBenchRecLen, kProbeBenchRecLen);
    }
    ~OurProbeDb()
    {
        probe_->FreeBatchBuffer();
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
        Locked bracket(db_, locked);
        for (std::size_t i = 0; i < count; ++i) Insert(rows[i]);
        bracket.End();
    }
    // Every row through the table's own write path: UpDateRec with an empty key gives the record
    // the next id.
    void TableInsertAll(const std::vector<ProbeRow>& rows, std::size_t count)
    {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(kProbeBenchRecLen));
        Locked bracket(db_, true);
        for (std::size_t i = 0; i < count; ++i) {
            const ProbeRow& r = rows[i];
            probe_->SetFields(0, r.grp, r.name, r.payload);
            std::memcpy(record.data(), probe_->GetDbRecord(), record.size());
            if (probe_->UpDateRec(record.data(), '1', {}).empty() || probe_->LastError() != 0)
                throw std::runtime_error("table insert: " + std::to_string(probe_->LastError()));
        }
        bracket.End();
    }
    // One row rewritten in place with a new payload, and one deleted, each on its own.
    void Update(const ProbeRow& r, std::int32_t payloadDelta)
    {
        probe_->SetFields(r.id, r.grp, r.name, r.payload + payloadDelta);
        if (!db_->UpDateRec(probe_)) throw std::runtime_error("update: " + std::to_string(db_->GetError()));
    }
    void Delete(const ProbeRow& r)
    {
        probe_->SetFields(r.id, r.grp, r.name, r.payload);
        if (!db_->DeleteRec(probe_)) throw std::runtime_error("delete: " + std::to_string(db_->GetError()));
    }
    // Every row rewritten in place with a new payload, in one bracket.
    void UpdateAll(const std::vector<ProbeRow>& rows, std::int32_t payloadDelta)
    {
        Locked bracket(db_, true);
        for (const ProbeRow& r : rows) {
            probe_->SetFields(r.id, r.grp, r.name, r.payload + payloadDelta);
            if (!db_->UpDateRec(probe_)) throw std::runtime_error("update: " + std::to_string(db_->GetError()));
        }
        bracket.End();
    }
    // Every second row deleted by its id, in one bracket.
    void DeleteHalf(const std::vector<ProbeRow>& rows)
    {
        Locked bracket(db_, true);
        for (std::size_t i = 0; i < rows.size(); i += 2) {
            const ProbeRow& r = rows[i];
            probe_->SetFields(r.id, r.grp, r.name, r.payload);
            if (!db_->DeleteRec(probe_)) throw std::runtime_error("delete: " + std::to_string(db_->GetError()));
        }
        bracket.End();
    }
    bool Find(std::int32_t id)
    {
        probe_->SetFilterIndex('1');
        probe_->SetFields(id, DK_L_NULL, "", 0);
        return db_->GetFirstRec(probe_) && probe_->Id() == id;
    }
    // The number of records met walking index '2' from the first key of the group to its last
    // (every group: DK_L_NULL).
    std::int64_t Walk(std::int32_t grp = DK_L_NULL)
    {
        probe_->SetFilterIndex('2');
        probe_->SetFields(DK_L_NULL, grp, "", 0);
        std::memcpy(probe_->DbLastRecordBuffer(), probe_->GetDbRecord(), static_cast<std::size_t>(probe_->TbRecLen()));
        std::int64_t seen = 0;
        for (bool ok = db_->GetFirstRec(probe_); ok; ok = db_->GetNextRec(probe_)) {
            benchmark::DoNotOptimize(probe_->Payload());
            ++seen;
        }
        return seen;
    }
    // The number of records read by index '2' into one batch buffer; the buffer is freed.
    std::int64_t BatchRead()
    {
        probe_->SetFilterIndex('2');
        probe_->SetFields(DK_L_NULL, DK_L_NULL, "", 0);
        probe_->SetCurrentFilterKey({});
        if (db_->GetBatchRecordsEx(probe_) != 0) return -1;
        benchmark::DoNotOptimize(probe_->GetBatchBuffer());
        const std::int64_t count = probe_->GetBatchBufferCount();
        probe_->FreeBatchBuffer();
        return count;
    }

private:
    // A LockDb bracket when asked for; End ends it, the destructor only on a failure.
    class Locked {
    public:
        Locked(TStdDb* db, bool locked) : db_(locked ? db : nullptr)
        {
            if (db_ && db_->LockDb(false) != 0) throw std::runtime_error("LockDb");
        }
        ~Locked()
        {
            if (db_) db_->UnLockDb();
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        void End()
        {
            TStdDb* db = db_;
            db_ = nullptr;
            if (db && db->UnLockDb() != 0) throw std::runtime_error("UnLockDb");
        }

    private:
        TStdDb* db_;
    };

    std::string name_;
    TStdDb* db_ = nullptr;
    TTbProbe* probe_ = nullptr;
};

// ---- SQLite -----------------------------------------------------------------------------------

// The settings of the bulk cases (everything but the single inserts) and of the single inserts.
constexpr const char* kSqliteBulkSettings = kwbench::kSqliteUnsyncedPragmas;
constexpr const char* kSqliteDurableSettings = kwbench::kSqliteDurablePragmas;

class SqliteProbeDb : private kwbench::TSqliteDb {
public:
    SqliteProbeDb(bool durable, std::int64_t records)
        : SqliteProbeDb(Env().Folder() + NextName("probe") + ".sqlite", durable, records)
    {
    }
    SqliteProbeDb(const std::string& path, bool durable, std::int64_t records)
        : TSqliteDb(path, durable ? kSqliteDurableSettings : kSqliteBulkSettings), path_(path)
    {
        // The page cache of the budget, in KiB.
        Exec(("PRAGMA cache_size=-" + std::to_string(CacheKiB(records)) + ";").c_str());
        Exec("CREATE TABLE probe(k1 BLOB NOT NULL, k2 BLOB NOT NULL, rec BLOB NOT NULL);"
             "CREATE UNIQUE INDEX probe1 ON probe(k1); CREATE INDEX probe2 ON probe(k2);");
        insert_ = Prepare("INSERT INTO probe(k1, k2, rec) VALUES(?, ?, ?);");
        last_ = Prepare("SELECT k1 FROM probe ORDER BY k1 DESC LIMIT 1;");
        update_ = Prepare("UPDATE probe SET rec = ? WHERE k1 = ?;");
        delete_ = Prepare("DELETE FROM probe WHERE k1 = ?;");
        find_ = Prepare("SELECT rec FROM probe WHERE k1 = ?;");
        walk_ = Prepare("SELECT rec FROM probe ORDER BY k2;");
        group_ = Prepare("SELECT rec FROM probe WHERE k2 >= ?1 AND k2 < ?2 ORDER BY k2;");
    }
    ~SqliteProbeDb()
    {
        for (sqlite3_stmt* st : {insert_, last_, update_, delete_, find_, walk_, group_}) sqlite3_finalize(st);
        std::filesystem::remove(path_);
        std::filesystem::remove(path_ + "-journal");
    }
    SqliteProbeDb(const SqliteProbeDb&) = delete;
    SqliteProbeDb& operator=(const SqliteProbeDb&) = delete;

    void InsertAll(const std::vector<ProbeRow>& rows, std::size_t count, bool oneTransaction)
    {
        if (oneTransaction) Exec("BEGIN;");
        for (std::size_t i = 0; i < count; ++i) InsertRow(rows[i]);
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
            InsertRow(row);
        }
        Exec("COMMIT;");
    }
    void UpdateAll(const std::vector<ProbeRow>& rows, std::int32_t payloadDelta)
    {
        Exec("BEGIN;");
        for (const ProbeRow& r : rows) {
            const std::string k1 = Key1(r), image = Image(r, r.payload + payloadDelta);
            Bind(update_, 1, image);
            Bind(update_, 2, k1);
            if (sqlite3_step(update_) != SQLITE_DONE || sqlite3_changes(db_) != 1) throw std::runtime_error("sqlite update");
            sqlite3_reset(update_);
        }
        Exec("COMMIT;");
    }
    void DeleteHalf(const std::vector<ProbeRow>& rows)
    {
        Exec("BEGIN;");
        for (std::size_t i = 0; i < rows.size(); i += 2) {
            const std::string k1 = Key1(rows[i]);
            Bind(delete_, 1, k1);
            if (sqlite3_step(delete_) != SQLITE_DONE || sqlite3_changes(db_) != 1) throw std::runtime_error("sqlite delete");
            sqlite3_reset(delete_);
        }
        Exec("COMMIT;");
    }
    bool Find(const ProbeRow& r)
    {
        const std::string k1 = Key1(r);
        Bind(find_, 1, k1);
        const bool found = sqlite3_step(find_) == SQLITE_ROW && sqlite3_column_bytes(find_, 0) == kProbeBenchRecLen;
        benchmark::DoNotOptimize(sqlite3_column_blob(find_, 0));
        sqlite3_reset(find_);
        return found;
    }
    // The records of the whole table (every group: -1) or one group in k2 order.
    std::int64_t Walk(std::int32_t grp = -1)
    {
        sqlite3_stmt* st = walk_;
        std::string from, to;
        if (grp >= 0) {
            st = group_;
            from = GroupKey(grp);
            to = from + '\xff';
            Bind(st, 1, from);
            Bind(st, 2, to);
        }
        std::int64_t seen = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
            ++seen;
        }
        sqlite3_reset(st);
        return seen;
    }
    // The whole table in k2 order copied into one buffer of count records, as a batch read
    // hands it out; the number of records copied.
    std::int64_t BatchRead(std::int64_t count)
    {
        const auto recLen = static_cast<std::size_t>(kProbeBenchRecLen);
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[recLen * static_cast<std::size_t>(count)]());
        std::int64_t copied = 0;
        while (copied < count && sqlite3_step(walk_) == SQLITE_ROW) {
            if (static_cast<std::size_t>(sqlite3_column_bytes(walk_, 0)) != recLen) break;
            std::memcpy(buffer.get() + static_cast<std::size_t>(copied) * recLen, sqlite3_column_blob(walk_, 0), recLen);
            ++copied;
        }
        sqlite3_reset(walk_);
        benchmark::DoNotOptimize(buffer.get());
        return copied;
    }

private:
    void InsertRow(const ProbeRow& r)
    {
        const std::string k1 = Key1(r), k2 = Key2(r), image = Image(r);
        Bind(insert_, 1, k1);
        Bind(insert_, 2, k2);
        Bind(insert_, 3, image);
        if (sqlite3_step(insert_) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
        sqlite3_reset(insert_);
    }
    std::string path_;
    sqlite3_stmt *insert_ = nullptr, *last_ = nullptr, *update_ = nullptr, *delete_ = nullptr, *find_ = nullptr,
                 *walk_ = nullptr, *group_ = nullptr;
};

// Both sides behind one set of calls, made for a size.
struct Ours {
    using Db = OurProbeDb;
    static std::unique_ptr<Db> Make(bool /*durable*/, std::int64_t records) { return std::make_unique<Db>(records); }
    static bool Find(Db& db, const ProbeRow& r) { return db.Find(r.id); }
    static std::int64_t WalkGroup(Db& db, std::int32_t grp) { return db.Walk(grp); }
    static std::int64_t WalkAll(Db& db) { return db.Walk(); }
    static std::int64_t BatchRead(Db& db, std::int64_t /*count*/) { return db.BatchRead(); }
};
struct Sqlite {
    using Db = SqliteProbeDb;
    static std::unique_ptr<Db> Make(bool durable, std::int64_t records)
    {
        return std::make_unique<Db>(durable, records);
    }
    static bool Find(Db& db, const ProbeRow& r) { return db.Find(r); }
    static std::int64_t WalkGroup(Db& db, std::int32_t grp) { return db.Walk(grp); }
    static std::int64_t WalkAll(Db& db) { return db.Walk(); }
    static std::int64_t BatchRead(Db& db, std::int64_t count) { return db.BatchRead(count); }
};
// SQLite as it keeps its promise after a power cut, as our side does with its journal and syncs:
// its rollback journal and synchronous=FULL in every case. The updates and deletes are reported
// against it beside the goal's comparison.
struct SqliteDurable : Sqlite {
    static std::unique_ptr<Db> Make(bool /*durable*/, std::int64_t records)
    {
        return std::make_unique<Db>(true, records);
    }
};

// ---- the workloads ----------------------------------------------------------------------------

std::int64_t Size(const benchmark::State& state) { return state.range(0); }

// Runs body, marking the benchmark failed on an exception; whether it ran through.
template <class F>
bool Guarded(benchmark::State& state, F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
}

// Inserts build a new database inside the timed loop, each time anew.
template <class Side>
void InsertBench(benchmark::State& state, bool durableSingle)
{
    const std::int64_t n = Size(state);
    const auto& rows = Rows(n);
    const std::size_t count = static_cast<std::size_t>(durableSingle ? std::min(g_single, n) : n);
    for (auto _ : state) {
        if (!Guarded(state, [&] { Side::Make(durableSingle, n)->InsertAll(rows, count, !durableSingle); })) break;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// Inserts through the table with new ids, each round into a new database.
template <class Side>
void TableInsertBench(benchmark::State& state)
{
    const std::int64_t n = Size(state);
    const auto& rows = Rows(n);
    for (auto _ : state) {
        if (!Guarded(state, [&] { Side::Make(false, n)->TableInsertAll(rows, static_cast<std::size_t>(n)); })) break;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Deletes of half the records, each round on a database filled outside the timing.
template <class Side>
void DeleteBench(benchmark::State& state)
{
    const std::int64_t n = Size(state);
    const auto& rows = Rows(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<typename Side::Db> db;
        const bool filled = Guarded(state, [&] {
            db = Side::Make(false, n);
            db->InsertAll(rows, rows.size(), true);
        });
        state.ResumeTiming();
        if (!filled || !Guarded(state, [&] { db->DeleteHalf(rows); })) break;
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ((n + 1) / 2));
}

// Updates, finds, walks and batch reads share one filled database per side and size, made on
// first use; the databases of another size are closed first, all before the environment goes.
template <class Side>
std::map<std::int64_t, std::unique_ptr<typename Side::Db>>& FilledDbs()
{
    static std::map<std::int64_t, std::unique_ptr<typename Side::Db>> dbs;
    return dbs;
}
void CloseFilled(std::int64_t keep)
{
    std::erase_if(FilledDbs<Ours>(), [&](const auto& e) { return e.first != keep; });
    std::erase_if(FilledDbs<Sqlite>(), [&](const auto& e) { return e.first != keep; });
    std::erase_if(FilledDbs<SqliteDurable>(), [&](const auto& e) { return e.first != keep; });
}

// The filled database of the size, or nullptr with the benchmark marked failed.
template <class Side>
typename Side::Db* Filled(benchmark::State& state)
{
    const std::int64_t n = Size(state);
    CloseFilled(n);
    auto& db = FilledDbs<Side>()[n];
    if (!db && !Guarded(state, [&] {
            auto made = Side::Make(false, n);
            made->InsertAll(Rows(n), static_cast<std::size_t>(n), true);
            db = std::move(made);
        }))
        return nullptr;
    return db.get();
}

// Every record rewritten in place by its id; each round a new payload.
template <class Side>
void UpdateBench(benchmark::State& state)
{
    auto* db = Filled<Side>(state);
    if (!db) return;
    std::int32_t round = 0;
    for (auto _ : state) {
        if (!Guarded(state, [&] { db->UpdateAll(Rows(Size(state)), ++round); })) break;
    }
    state.SetItemsProcessed(state.iterations() * Size(state));
}

template <class Side>
void FindBench(benchmark::State& state)
{
    auto* db = Filled<Side>(state);
    if (!db) return;
    const auto& rows = Rows(Size(state));
    std::size_t i = 0;
    for (auto _ : state) {
        if (!Side::Find(*db, rows[i])) {
            state.SkipWithError("find");
            break;
        }
        if (++i == rows.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Side>
void WalkBench(benchmark::State& state)
{
    auto* db = Filled<Side>(state);
    if (!db) return;
    // One untimed pass first: the timed ones read what a pass before read, on both sides.
    Side::WalkAll(*db);
    for (auto _ : state) {
        if (Side::WalkAll(*db) != Size(state)) {
            state.SkipWithError("walk");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Size(state));
}

// One group a round, the groups in turn; items are the records read.
template <class Side>
void GroupWalkBench(benchmark::State& state)
{
    auto* db = Filled<Side>(state);
    if (!db) return;
    const auto& sizes = GroupSizes(Size(state));
    std::size_t grp = 0;
    std::int64_t seen = 0;
    for (auto _ : state) {
        const std::int64_t got = Side::WalkGroup(*db, static_cast<std::int32_t>(grp));
        if (got != sizes[grp]) {
            state.SkipWithError("group walk");
            break;
        }
        seen += got;
        if (++grp == sizes.size()) grp = 0;
    }
    state.SetItemsProcessed(seen);
}

template <class Side>
void BatchBench(benchmark::State& state)
{
    auto* db = Filled<Side>(state);
    if (!db) return;
    Side::BatchRead(*db, Size(state));   // untimed, as for the walks
    for (auto _ : state) {
        if (Side::BatchRead(*db, Size(state)) != Size(state)) {
            state.SkipWithError("batch read");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Size(state));
}

// ---- peak memory ------------------------------------------------------------------------------

// A value of /proc/self/status in KiB (VmRSS, VmHWM), 0 when missing.
std::int64_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
    return 0;
}

// In a forked child: the environment, the rows, then the resident set; one side inserts every
// record in one bracket, finds each, walks and batch-reads the table and closes. The child
// writes the growth of its peak resident set over the start in KiB to the pipe; -1 on failure.
template <class Side>
std::int64_t PeakGrowthKiB(std::int64_t n)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(fds[0]);
        std::int64_t growth = -1;
        try {
            Env();
            const auto& rows = Rows(n);
            const std::int64_t start = StatusKiB("VmRSS");
            {
                auto db = Side::Make(false, n);
                db->InsertAll(rows, rows.size(), true);
                for (const ProbeRow& r : rows)
                    if (!Side::Find(*db, r)) throw std::runtime_error("find");
                if (Side::WalkAll(*db) != n || Side::BatchRead(*db, n) != n) throw std::runtime_error("walk");
            }
            growth = StatusKiB("VmHWM") - start;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "memory: %s\n", e.what());
        }
        g_env.reset();
        if (::write(fds[1], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::int64_t growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return growth;
}

// ---- conversion of an old database (one run each, not a Google Benchmark) ---------------------

// CheckDB converting a database of the old generation (data version 805, 5-byte record headers)
// of n probe records against SQLite doing the same work: the rows of a source table re-headed
// (48-byte header) and copied into a new table with both indexes, in one transaction. Both sides
// keep their default durability (our conversion syncs its new files; SQLite: synchronous=FULL,
// rollback journal). Prints one row of the ratio table (above 1.0: ours is faster).
// What our acknowledged writes wait for: the syncs (of a file's data or of a folder's names) of a
// single insert, update and delete, each written and flushed on its own, and of one bracket of
// inserts, on a database made beforehand.
void ReportSyncs()
{
    constexpr std::size_t kSingles = 100;
    constexpr std::size_t kBracket = 1000;
    const auto& rows = Rows(static_cast<std::int64_t>(kSingles + kBracket + 1));
    OurProbeDb db(static_cast<std::int64_t>(rows.size()));
    db.Insert(rows[0]);  // the database is made by its first write
    kwbench::SyncCounter counter;
    kwbench::SyncCounting counting(counter);
    const auto per = [&](auto&& body, std::size_t writes) {
        const long long before = counter.All();
        body();
        return static_cast<double>(counter.All() - before) / static_cast<double>(writes);
    };
    const double insert = per([&] { for (std::size_t i = 1; i <= kSingles; ++i) db.Insert(rows[i]); }, kSingles);
    const double update = per([&] { for (std::size_t i = 1; i <= kSingles; ++i) db.Update(rows[i], 1); }, kSingles);
    const double erase = per([&] { for (std::size_t i = 1; i <= kSingles; ++i) db.Delete(rows[i]); }, kSingles);
    const std::vector<ProbeRow> bracketRows(rows.begin() + kSingles + 1, rows.end());
    const double bracket = per([&] { db.InsertAll(bracketRows, bracketRows.size(), true); }, 1);
    std::printf("\nsyncs per acknowledged write (ours: data, key and journal files, folder names): single insert "
                "%.2f, single update %.2f, single delete %.2f; one bracket of %zu inserts %.1f\n",
                insert, update, erase, kBracket, bracket);
}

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

std::string SizeName(std::int64_t n)
{
    for (int e = 1; e <= 9; ++e) {
        std::int64_t p = 1;
        for (int i = 0; i < e; ++i) p *= 10;
        if (p == n) return "10^" + std::to_string(e);
    }
    return std::to_string(n);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    std::vector<std::int64_t> sizes = {10000, 100000};
    bool singleGiven = false, memory = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kw_records=", 13) == 0) {
            sizes = {std::max<std::int64_t>(std::atoll(argv[i] + 13), 1)};
        } else if (std::strcmp(argv[i], "--kw_large") == 0) {
            if (std::find(sizes.begin(), sizes.end(), 1000000) == sizes.end()) sizes.push_back(1000000);
        } else if (std::strncmp(argv[i], "--kw_single=", 12) == 0) {
            g_single = std::max<std::int64_t>(std::atoll(argv[i] + 12), 1);
            singleGiven = true;
        } else if (std::strcmp(argv[i], "--kw_no_memory") == 0) {
            memory = false;
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());
    struct Bench {
        const char* op;
        void (*ours)(benchmark::State&);
        void (*sqlite)(benchmark::State&);
        benchmark::TimeUnit unit;
        bool once;
    };
    const Bench benches[] = {
        {"InsertSingle", [](benchmark::State& s) { InsertBench<Ours>(s, true); },
         [](benchmark::State& s) { InsertBench<Sqlite>(s, true); }, benchmark::kMillisecond, true},
        {"InsertBulk", [](benchmark::State& s) { InsertBench<Ours>(s, false); },
         [](benchmark::State& s) { InsertBench<Sqlite>(s, false); }, benchmark::kMillisecond, false},
        {"TableInsert", TableInsertBench<Ours>, TableInsertBench<Sqlite>, benchmark::kMillisecond, false},
        {"Update", UpdateBench<Ours>, UpdateBench<Sqlite>, benchmark::kMillisecond, false},
        {"DeleteHalf", DeleteBench<Ours>, DeleteBench<Sqlite>, benchmark::kMillisecond, false},
        {"Find", FindBench<Ours>, FindBench<Sqlite>, benchmark::kNanosecond, false},
        {"Walk", WalkBench<Ours>, WalkBench<Sqlite>, benchmark::kMillisecond, false},
        {"GroupWalk", GroupWalkBench<Ours>, GroupWalkBench<Sqlite>, benchmark::kMicrosecond, false},
        {"BatchRead", BatchBench<Ours>, BatchBench<Sqlite>, benchmark::kMillisecond, false},
    };
    // Size by size, so that one size's filled databases are closed before the next is made.
    for (std::int64_t size : sizes) {
        for (const Bench& b : benches) {
            for (bool ours : {true, false}) {
                const std::string name = std::string(ours ? "BM_Ours" : "BM_Sqlite") + b.op;
                // Rates by the wall clock: the durable inserts spend their time waiting for the disk.
                auto* bench = benchmark::RegisterBenchmark(name.c_str(), ours ? b.ours : b.sqlite)
                                  ->Arg(size)
                                  ->Unit(b.unit)
                                  ->UseRealTime();
                // A durable insert of every record takes one sync each: one round is enough.
                if (b.once) bench->Iterations(1);
                // A whole-table read of 10^5 records and more outlasts the default minimum time in
                // one round: more rounds, so that the first faults of a fresh batch buffer or
                // result set are not the rate.
                if (std::strcmp(b.op, "Walk") == 0 || std::strcmp(b.op, "BatchRead") == 0) bench->MinTime(2.0);
            }
        }
        benchmark::RegisterBenchmark("BM_SqliteDurableUpdate", UpdateBench<SqliteDurable>)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_SqliteDurableDeleteHalf", DeleteBench<SqliteDurable>)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Durable single inserts take a sync each: capped unless asked.
    if (!singleGiven) g_single = 1000;
    benchmark::Initialize(&n, args.data());
    int rc = 0;
    try {
        // Memory first, while this process holds nothing the children would inherit.
        std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> peaks;
        if (memory)
            for (std::int64_t size : sizes) peaks[size] = {PeakGrowthKiB<Ours>(size), PeakGrowthKiB<Sqlite>(size)};

        Env();
        std::printf("records: %s of %d bytes, single inserts: up to %lld; file system: %s; record cache %s, "
                    "change detection %s\n",
                    [&] {
                        std::string text;
                        for (std::int64_t size : sizes) text += (text.empty() ? "" : ", ") + SizeName(size);
                        return text;
                    }()
                        .c_str(),
                    kProbeBenchRecLen, static_cast<long long>(g_single), FileSystemOf(Env().Folder()).c_str(),
                    Env().RecordCacheOn() ? "on" : "off", Env().ChangeDetectionOn() ? "on" : "off");
        kwbench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        CloseFilled(-1);

        // A run's name carries suffixes ("/10000/iterations:1/real_time").
        const auto rate = [&](const std::string& name, std::int64_t size) {
            const std::string stem = name + "/" + std::to_string(size);
            for (const auto& [run, value] : reporter.rates)
                if (run == stem || run.rfind(stem + "/", 0) == 0) return value;
            return 0.0;
        };
        std::printf("\nour speed / SQLite's speed (above 1.0: ours is faster)\n\n| operation | SQLite baseline |");
        for (std::int64_t size : sizes) std::printf(" %s |", SizeName(size).c_str());
        std::printf(" target |\n|---|---|");
        for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
        std::printf("---|\n");
        struct Row {
            const char *op, *baseline, *target;
            const char* theirs = "BM_Sqlite";   // the SQLite benchmark's name before the operation
        };
        const Row table[] = {
            {"InsertSingle", "autocommit, synchronous=FULL", "reported"},
            {"InsertBulk", "one transaction", ">= 1.0"},
            {"TableInsert", "last id by k1 + insert, one transaction", ">= 1.0"},
            {"Update", "UPDATE by k1, one transaction", ">= 1.0"},
            {"Update", "the same, rollback journal and synchronous=FULL", "reported", "BM_SqliteDurable"},
            {"DeleteHalf", "DELETE by k1, one transaction", ">= 1.0"},
            {"DeleteHalf", "the same, rollback journal and synchronous=FULL", "reported", "BM_SqliteDurable"},
            {"Find", "SELECT by k1", ">= 1.5"},
            {"Walk", "SELECT ORDER BY k2", ">= 1.0"},
            {"GroupWalk", "SELECT k2 range of a group ORDER BY k2", ">= 1.0"},
            {"BatchRead", "SELECT ORDER BY k2 into one buffer", ">= 1.0"},
        };
        for (const Row& r : table) {
            std::printf("| %s | %s |", r.op, r.baseline);
            for (std::int64_t size : sizes) {
                const double ours = rate(std::string("BM_Ours") + r.op, size);
                const double theirs = rate(std::string(r.theirs) + r.op, size);
                char cell[16] = "-";
                if (ours > 0 && theirs > 0) std::snprintf(cell, sizeof cell, "%.2f", ours / theirs);
                std::printf(" %s |", cell);
            }
            std::printf(" %s |\n", r.target);
        }
        std::printf("\nSQLite: prepared statements; %s except the single inserts and the rows said durable (%s); "
                    "the same key bytes, a unique index on k1 and an index on k2.\n",
                    kSqliteBulkSettings, kSqliteDurableSettings);
        std::printf("cache budget of each side (records*3/8+4096 KiB):");
        for (std::int64_t size : sizes)
            std::printf(" %s: SQLite cache_size=-%lld (KiB), ours %d key nodes of %d bytes;", SizeName(size).c_str(),
                        static_cast<long long>(CacheKiB(size)), KeyCacheNodes(size), static_cast<int>(kKeyNodeSize));
        std::printf(" ours also caches record images (record cache)\nwhole-table walks and batch reads: timed after "
                    "one untimed pass of the same read on each side\n");
        if (memory) {
            std::printf("\npeak resident set growth, MiB (a forked child per side: bulk insert, every look-up, walk, "
                        "batch read)\n\n| records | ours | SQLite | ours/SQLite |\n|---|---|---|---|\n");
            for (const auto& [size, peak] : peaks) {
                char ratio[16] = "-";
                if (peak.first >= 0 && peak.second > 0)
                    std::snprintf(ratio, sizeof ratio, "%.2f", static_cast<double>(peak.first) / peak.second);
                std::printf("| %s | %.1f | %.1f | %s |\n", SizeName(size).c_str(), peak.first / 1024.0,
                            peak.second / 1024.0, ratio);
            }
        }
        ReportSyncs();
        CompareOldDatabaseConversion(50000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_vs_sqlite: %s\n", e.what());
        rc = 1;
    }
    CloseFilled(-1);
    g_env.reset();
    benchmark::Shutdown();
    return rc;
}
