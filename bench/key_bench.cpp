// The key engine against SQLite, LMDB and LevelDB on the same workload in one binary: insert,
// point find and ordered walk over n keys of 40 bytes ("A1" + 11 digits + filler, random order),
// every cache large enough to hold the whole set, no syncs. The kernel's key calls run the same
// workload on an open database (no locks held), so the cost of the layer above the engine shows.
// Prints our speed relative to each peer per operation and size (above 1.0: we are faster).
//   key_bench [--kw_max_keys=N] [benchmark options]

#include <benchmark/benchmark.h>
#include <leveldb/cache.h>
#include <leveldb/db.h>
#include <leveldb/filter_policy.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <lmdb.h>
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
#include <sys/stat.h>
#include <unistd.h>

#include "RatioReporter.h"
#include "AnsiString.h"
#include "DefaultKernelSettings.h"
#include "DefaultNodeCache.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/OpSys.h"

namespace {

using namespace kw;

// Key length used for the whole run: Keys() pads its strings to it, and the engine and the kernel
// index are created with it. "A1" and 11 digits make 13 bytes, so each generated key ends in 27
// filler bytes.
constexpr int kKeyLength = 40;
// File number that ties an engine index together: the node cache attaches the file under it, and
// the key calls name the file by it.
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
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string; path_
        // is taken from it only after the call has succeeded.
        std::string pattern = dir + "kwbench.XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder in " + dir);
        path_ = pattern;
    }
    // rmdir removes only an empty folder, so each index class has to delete its own files before
    // the program ends.
    ~ScratchFolder() { ::rmdir(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The folder is created on the first call and lives until exit. Each index class adds its own
// suffix to this stem, but two objects of the same class get the same path, so one must be
// destroyed before the next is built.
std::string TempStem() {
    static ScratchFolder folder;
    return folder.path() + "/index";
}

// The keys in insertion (random) order; key i carries position i.
const std::vector<std::string>& Keys(std::int64_t n) {
    // The sets are kept per size, so benchmarks of one size share the same keys and build them
    // once, before their timed loops. References handed out stay valid when other sizes are added,
    // because std::map does not move its elements.
    static std::map<std::int64_t, std::vector<std::string>> cache;
    auto& keys = cache[n];
    if (keys.empty()) {
        // The fixed seed gives the same keys in each run of the binary, which keeps runs
        // comparable.
        std::mt19937_64 rng(42);
        std::vector<std::uint64_t> numbers(static_cast<std::size_t>(n));
        std::iota(numbers.begin(), numbers.end(), 0);
        // Value v falls in its own block of 7919 numbers, so no two can be equal: v = 2 gives
        // 15838 to 23756, v = 3 starts at 23757. For a million keys the largest possible value is
        // 7918999999.
        for (auto& v : numbers) v = v * 7919 + rng() % 7919;   // distinct, spread over 11 digits
        std::shuffle(numbers.begin(), numbers.end(), rng);
        for (std::uint64_t v : numbers) {
            char digits[16];
            // The leading zeros give the numbers a fixed width, so byte order equals numeric
            // order. The modulo keeps the text at 11 digits and changes nothing for n up to
            // 12627857.
            std::snprintf(digits, sizeof digits, "%011llu", static_cast<unsigned long long>(v % 100000000000ULL));
            std::string k = std::string("A1") + digits;
            k.resize(kKeyLength, char(kFillerByte));
            keys.push_back(std::move(k));
        }
    }
    return keys;
}

// The node cache lives as long as the program, as an embedding program's does; each index
// attaches its file to it and detaches it again.
TDefaultNodeCache& ProgramNodeCache() {
    static TDefaultNodeCache cache;
    return cache;
}

// Zeroes the whole struct first, so bytes the key text does not cover have a defined value. The
// text must fit in achKey, as its length is not checked here. Inserts pass the position to store;
// finds pass 0 and read the found position back from lRecPos.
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
    // Opens the file, attaches it to the program's node cache, makes that cache current and then
    // initialises the key file. The key calls take a file number and no cache object, so the cache
    // has to be set before they are used. A failing step throws, which ends the benchmark program.
    explicit OurIndex(std::int64_t n) : path_(TempStem() + ".QB1") {
        std::uint16_t err = 0;
        fd_ = iOS_FileOpen(path_.c_str(), err, OS_CREATE);
        // For n = 10000 this is 666 + 64 = 730 nodes, about twice the 333 that 30 entries per node
        // would need, so the fill grade may vary without running out of room.
        if (fd_ <= 0) throw std::runtime_error("cannot create " + path_);
        // Room for the whole set: about 30 entries per node after random inserts.
        cache_.FileAttach(kFile, fd_, path_.c_str(), 0, std::int32_t(n / 15 + 64));
        SetNodeCache(&cache_);
        if (KeyFileInit(3, kFile, fd_, kKeyLength) != 0) throw std::runtime_error("init");
    }
    // Undoes the constructor in reverse: the cache is taken out of use and lets go of the file
    // while the descriptor is still open, then the file is closed and deleted. The next OurIndex
    // uses the same path and file number.
    ~OurIndex() {
        SetNodeCache(nullptr);
        cache_.FileDetach(kFile, -1, nullptr, 0, -1);
        iOS_FileClose(fd_);
        std::uint16_t err = 0;
        iOS_FileOpen(path_.c_str(), err, OS_DELETE);
    }
    // Stores key i with position i, which the find benchmarks check later. The flush at the end is
    // part of the work, so insert timings include writing out the cached nodes.
    void InsertAll(const std::vector<std::string>& keys) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (KeyInsert(3, kFile, MakeKey(keys[i], std::int32_t(i))) != 0) throw std::runtime_error("insert");
        if (cache_.FileFlush(kFile) != 0) throw std::runtime_error("flush");
    }
    // Must be read while the index exists, since the destructor detaches the file from the cache.
    std::int32_t CachedNodes() const { return cache_.CachedNodes(kFile); }

private:
    std::string path_;
    std::int32_t fd_ = -1;
    TDefaultNodeCache& cache_ = ProgramNodeCache();
};

// Inserts build the index inside the timed loop, each time anew.
template <class Index>
void BM_Insert(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    for (auto _ : state) {
        // The index lives for one pass of the loop, so its creation and its removal are timed
        // along with the inserts, for the engine and the peers alike.
        Index index(state.range(0));
        index.InsertAll(keys);
    }
    // One pass counts as n items, so the reported rate is keys per second and can be compared
    // between sizes and engines.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same loop as BM_Insert, written out so that the node count can be read before the index is
// destroyed. The counter shows the count of the last pass and can be held against the capacity of
// n / 15 + 64.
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
        // The key is built anew in each pass because KeyFirstMatch writes its result into it. The
        // cost of MakeKey is therefore part of the measured time.
        Dbt_Key k = MakeKey(keys[i], 0);
        // The keys are searched in insertion order, which is random in key order, so successive
        // finds land far apart in the index. A key that is missing or has the wrong position marks
        // the run as failed.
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
    // Switched only after the inserts, so both variants walk an index that was built the same way.
    // The setting outlives this function, so the old value is kept and put back at the end.
    const bool was = SetKeyPathHints(hints);
    for (auto _ : state) {
        Dbt_Key k = MakeKey(std::string("A") + std::string(kKeyLength - 1, char(kFillerByte)), 0);
        // The first match counts as one key and FindNext adds the rest. k carries the state of the
        // walk: the result of one call is the starting point of the next. A complete walk gives
        // exactly n, so a skipped or repeated key shows up in the count.
        std::int64_t seen = KeyFirstMatch(3, kFile, k) == 0 ? 1 : 0;
        while (FindNext(3, kFile, k) == 0) ++seen;
        if (seen != state.range(0)) state.SkipWithError("walk");
    }
    SetKeyPathHints(was);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_OursWalk(benchmark::State& state) { OursWalk(state, true); }
void BM_OursWalkPlain(benchmark::State& state) { OursWalk(state, false); }

// ---- the kernel's key calls ------------------------------------------------------------------

// A database of its own kind, not shared: the key calls take no locks.
class KernelIndex {
public:
    // Installs settings for the whole process before the database is created: no locking kinds,
    // and a key cache with the same capacity formula as OurIndex, so that both have the same room.
    // The destructor puts the defaults back.
    explicit KernelIndex(std::int64_t n) : base_(TempStem() + "_kernel.QZ") {
        TDKKernelSettings settings = DefaultKernelSettings();
        settings.LockingKinds.clear();
        settings.KeyCacheSize = std::int32_t(n / 15 + 64);
        DK_SetKernelSettings(settings);
        SetNodeCache(&cache_);
        // Clears a database left under this name. The result is ignored because normally there is
        // none.
        iDK_DbDelete(base_.c_str());
        if (iDK_DbCreate('Z', base_.c_str(), kKeyLength, 0, handle_) != 0) throw std::runtime_error("kernel create");
    }
    // The database is closed before its files are deleted, and the shared node cache is taken out
    // of use before the default settings return, so the next benchmark does not start with this
    // one's setup.
    ~KernelIndex() {
        iDK_DbClose(handle_);
        iDK_DbDelete(base_.c_str());
        SetNodeCache(nullptr);
        InstallDefaultKernelSettings();
    }
    // Like OurIndex::InsertAll, but through the database handle: key i gets position i, and the
    // final flush is included in the insert time.
    void InsertAll(const std::vector<std::string>& keys) {
        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            DbTachKey key;
            SetKey(key, keys[i]);
            if (iDK_KeyInsert(handle_, key, std::int32_t(i)) != 0) throw std::runtime_error("kernel insert");
        }
        if (iDK_DbFlush(handle_) != 0) throw std::runtime_error("kernel flush");
    }
    // DbTachKey is an array passed by reference, so sizeof gives the full array size and the whole
    // key is zeroed. With a plain pointer parameter it would give the size of the pointer. The
    // text must not be longer than the array.
    static void SetKey(DbTachKey& key, const std::string& k) {
        std::memset(key, 0, sizeof key);
        std::memcpy(key, k.data(), k.size());
    }
    std::int32_t handle() const { return handle_; }

private:
    std::string base_;
    std::int32_t handle_ = -1;
    TDefaultNodeCache& cache_ = ProgramNodeCache();
};

void BM_KernelFind(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    KernelIndex index(state.range(0));
    index.InsertAll(keys);
    std::size_t i = 0;
    for (auto _ : state) {
        DbTachKey key;
        KernelIndex::SetKey(key, keys[i]);
        // Starts at -1, which no key has as its position, so a call that leaves pos untouched
        // cannot pass as a hit.
        std::int32_t pos = -1;
        if (iDK_KeyFirst(index.handle(), key, pos) != 0 || pos != std::int32_t(i))
            state.SkipWithError("find");
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// The counterpart of OursWalk through the kernel calls. Here key and pos together carry the walk
// from one call to the next, so neither may be changed inside the loop.
void KernelWalk(benchmark::State& state, bool hints) {
    const auto& keys = Keys(state.range(0));
    KernelIndex index(state.range(0));
    index.InsertAll(keys);
    const bool was = SetKeyPathHints(hints);
    for (auto _ : state) {
        DbTachKey key;
        KernelIndex::SetKey(key, std::string("A") + std::string(kKeyLength - 1, char(kFillerByte)));
        std::int32_t pos = 0;
        std::int64_t seen = iDK_KeyFirst(index.handle(), key, pos) == 0 ? 1 : 0;
        while (iDK_KeyNext(index.handle(), key, pos) == 0) ++seen;
        if (seen != state.range(0)) state.SkipWithError("walk");
    }
    SetKeyPathHints(was);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_KernelWalk(benchmark::State& state) { KernelWalk(state, true); }
void BM_KernelWalkPlain(benchmark::State& state) { KernelWalk(state, false); }

// ---- SQLite ---------------------------------------------------------------------------------

class SqliteIndex {
public:
    explicit SqliteIndex(std::int64_t n) : path_(TempStem() + ".sqlite") {
        std::remove(path_.c_str());
        if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
        // Page cache for the whole set (~80 bytes per row with B-tree overhead), in KiB.
        const std::string pragmas = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-" +
                                    std::to_string(n / 8 + 4096) + ";";
        // The negative cache_size means KiB, not pages. For a million keys it is 125000 + 4096 =
        // 129096 KiB, against roughly 78000 KiB of rows at 80 bytes each.
        Exec(pragmas.c_str());
        // WITHOUT ROWID stores the rows in the B-tree of the primary key itself, so a find takes
        // one tree search instead of an index search followed by a row lookup.
        Exec("CREATE TABLE k(key BLOB PRIMARY KEY, pos INTEGER) WITHOUT ROWID;");
    }
    ~SqliteIndex() {
        // sqlite3_close refuses to close while prepared statements exist, so whoever called
        // Prepare must finalize the statement before the index goes out of scope.
        sqlite3_close(db_);
        std::remove(path_.c_str());
    }
    void InsertAll(const std::vector<std::string>& keys) {
        // One transaction around all inserts; without it each insert would be a transaction of its
        // own and its overhead would dominate the timing.
        Exec("BEGIN;");
        sqlite3_stmt* st = Prepare("INSERT INTO k(key, pos) VALUES(?, ?);");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // SQLITE_STATIC makes SQLite use the key bytes in place without a copy. They must stay
            // unchanged while bound, which holds because the key set outlives the statement.
            sqlite3_bind_blob(st, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 2, int(i));
            if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec("COMMIT;");
    }
    // The caller owns the returned statement and has to finalize it. The benchmarks prepare once,
    // outside the timed loop, so parsing the SQL is not measured in finds and walks.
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

void BM_SqliteFind(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    SqliteIndex index(state.range(0));
    index.InsertAll(keys);
    sqlite3_stmt* st = index.Prepare("SELECT pos FROM k WHERE key = ?;");
    std::size_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_blob(st, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != int(i)) state.SkipWithError("find");
        // Ends the current lookup and makes the statement ready for the next key; the position has
        // been read by then.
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
    // The table is stored in key order, so ORDER BY needs no sort step and the query is a plain
    // walk over the B-tree.
    sqlite3_stmt* st = index.Prepare("SELECT key, pos FROM k ORDER BY key;");
    for (auto _ : state) {
        std::int64_t seen = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_int(st, 1));
            ++seen;
        }
        // Takes the statement back to its start, so the next pass begins again at the first row.
        sqlite3_reset(st);
        if (seen != state.range(0)) state.SkipWithError("walk");
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- LMDB -----------------------------------------------------------------------------------

void LmdbCheck(int rc, const char* what) {
    if (rc != MDB_SUCCESS) throw std::runtime_error(std::string(what) + ": " + mdb_strerror(rc));
}

// One environment in a folder of its own (data and lock file), removed again; map size for
// the whole set, no syncs, all inserts in one write transaction.
class LmdbIndex {
public:
    explicit LmdbIndex(std::int64_t n) : dir_(TempStem() + "_lmdb") {
        // LMDB expects the folder to exist. mkdir fails if it is already there, so the previous
        // LmdbIndex must have been destroyed.
        if (::mkdir(dir_.c_str(), 0700) != 0) throw std::runtime_error("cannot create " + dir_);
        LmdbCheck(mdb_env_create(&env_), "mdb_env_create");
        // The map size is the upper limit of the database; when it is full, mdb_put fails. For a
        // million keys it is 256000000 + 67108864 bytes. It is set before the environment is
        // opened.
        LmdbCheck(mdb_env_set_mapsize(env_, std::size_t(n) * 256 + (64u << 20)), "mdb_env_set_mapsize");
        LmdbCheck(mdb_env_open(env_, dir_.c_str(), MDB_NOSYNC | MDB_NOMETASYNC, 0600), "mdb_env_open");
        MDB_txn* txn = nullptr;
        LmdbCheck(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
        LmdbCheck(mdb_dbi_open(txn, nullptr, 0, &dbi_), "mdb_dbi_open");
        // The handle of the main database becomes usable in other transactions only once the
        // transaction that opened it is committed.
        LmdbCheck(mdb_txn_commit(txn), "mdb_txn_commit");
    }
    ~LmdbIndex() {
        // LMDB requires transactions to be ended before the environment is closed. The two files
        // it keeps in the folder are removed next, as rmdir needs the folder empty.
        if (txn_) mdb_txn_abort(txn_);
        mdb_env_close(env_);
        std::remove((dir_ + "/data.mdb").c_str());
        std::remove((dir_ + "/lock.mdb").c_str());
        ::rmdir(dir_.c_str());
    }
    // Must run before ReadTxn: a read transaction sees the data as of its start, and a thread may
    // hold only one transaction at a time here.
    void InsertAll(const std::vector<std::string>& keys) {
        MDB_txn* txn = nullptr;
        LmdbCheck(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::int32_t pos = std::int32_t(i);
            // MDB_val has no const pointer, hence the cast; mdb_put copies key and value into the
            // database, so the local pos may go away after each pass.
            MDB_val k{keys[i].size(), const_cast<char*>(keys[i].data())};
            MDB_val v{sizeof pos, &pos};
            LmdbCheck(mdb_put(txn, dbi_, &k, &v, 0), "mdb_put");
        }
        LmdbCheck(mdb_txn_commit(txn), "mdb_txn_commit");
    }
    // The read transaction of finds and walks, ended with the index.
    MDB_txn* ReadTxn() {
        // Begun on first use and then reused, so the cost of starting a transaction stays out of
        // the timed loops.
        if (!txn_) LmdbCheck(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn_), "mdb_txn_begin");
        return txn_;
    }
    MDB_dbi dbi() const { return dbi_; }

private:
    std::string dir_;
    MDB_env* env_ = nullptr;
    MDB_dbi dbi_ = 0;
    MDB_txn* txn_ = nullptr;
};

void BM_LmdbFind(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    LmdbIndex index(state.range(0));
    index.InsertAll(keys);
    MDB_txn* txn = index.ReadTxn();
    std::size_t i = 0;
    for (auto _ : state) {
        MDB_val k{keys[i].size(), const_cast<char*>(keys[i].data())};
        MDB_val v{};
        std::int32_t pos = -1;
        // The value points into the memory map and may not be aligned for an int32, so it is
        // copied out. If the key is missing, pos stays -1 and the check below fails.
        if (mdb_get(txn, index.dbi(), &k, &v) == MDB_SUCCESS) std::memcpy(&pos, v.mv_data, sizeof pos);
        if (pos != std::int32_t(i)) state.SkipWithError("find");
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LmdbWalk(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    LmdbIndex index(state.range(0));
    index.InsertAll(keys);
    MDB_cursor* cursor = nullptr;
    // One cursor serves all passes, since MDB_FIRST moves it back to the start. It has to be
    // closed before the index ends the read transaction it belongs to.
    LmdbCheck(mdb_cursor_open(index.ReadTxn(), index.dbi(), &cursor), "mdb_cursor_open");
    for (auto _ : state) {
        MDB_val k{}, v{};
        std::int64_t seen = 0;
        for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == MDB_SUCCESS;
             rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
            benchmark::DoNotOptimize(k.mv_data);
            benchmark::DoNotOptimize(v.mv_data);
            ++seen;
        }
        if (seen != state.range(0)) state.SkipWithError("walk");
    }
    mdb_cursor_close(cursor);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- LevelDB --------------------------------------------------------------------------------

// A database of its own, removed again; a block cache for the whole set and the usual Bloom
// filter, writes without sync. Finds and walks run on the set compacted.
class LeveldbIndex {
public:
    explicit LeveldbIndex(std::int64_t n) : dir_(TempStem() + "_leveldb") {
        // In bytes: for a million keys 128000000 + 8388608, more than the 44 bytes of key and
        // position per entry need. LevelDB does not take ownership of the cache or the filter, so
        // this class holds both.
        cache_.reset(leveldb::NewLRUCache(std::size_t(n) * 128 + (8u << 20)));
        filter_.reset(leveldb::NewBloomFilterPolicy(10));
        options_.create_if_missing = true;
        options_.error_if_exists = true;
        options_.block_cache = cache_.get();
        options_.filter_policy = filter_.get();
        leveldb::DB* db = nullptr;
        const leveldb::Status st = leveldb::DB::Open(options_, dir_, &db);
        if (!st.ok()) throw std::runtime_error("leveldb open: " + st.ToString());
        db_.reset(db);
    }
    ~LeveldbIndex() {
        // The database must be closed first: DestroyDB needs its lock released, and the cache and
        // filter must outlive it. As members declared before db_, those two are freed after this
        // body.
        db_.reset();
        leveldb::DestroyDB(dir_, options_);
    }
    // Each Put is a write of its own, with no batch around the set, unlike the single transaction
    // used for SQLite and LMDB.
    void InsertAll(const std::vector<std::string>& keys) {
        leveldb::WriteOptions wo;
        wo.sync = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::int32_t pos = std::int32_t(i);
            const leveldb::Status st =
                db_->Put(wo, keys[i], leveldb::Slice(reinterpret_cast<const char*>(&pos), sizeof pos));
            if (!st.ok()) throw std::runtime_error("leveldb put: " + st.ToString());
        }
    }
    // Null bounds mean the whole key range. Finds and walks call it before their timed loops;
    // BM_Insert does not, so insert times contain no explicit compaction.
    void Compact() { db_->CompactRange(nullptr, nullptr); }
    leveldb::DB& db() { return *db_; }

private:
    std::string dir_;
    std::unique_ptr<leveldb::Cache> cache_;
    std::unique_ptr<const leveldb::FilterPolicy> filter_;
    leveldb::Options options_;
    std::unique_ptr<leveldb::DB> db_;
};

void BM_LeveldbFind(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    LeveldbIndex index(state.range(0));
    index.InsertAll(keys);
    index.Compact();
    const leveldb::ReadOptions ro;
    // Reused for each Get, so the string's storage need not be allocated anew for every find.
    std::string value;
    std::size_t i = 0;
    for (auto _ : state) {
        std::int32_t pos = -1;
        if (index.db().Get(ro, keys[i], &value).ok() && value.size() == sizeof pos)
            std::memcpy(&pos, value.data(), sizeof pos);
        if (pos != std::int32_t(i)) state.SkipWithError("find");
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LeveldbWalk(benchmark::State& state) {
    const auto& keys = Keys(state.range(0));
    LeveldbIndex index(state.range(0));
    index.InsertAll(keys);
    index.Compact();
    // The iterator must be gone before the database is closed; being declared after the index, it
    // is destroyed first. It is created after Compact and repositioned at the start of each pass.
    std::unique_ptr<leveldb::Iterator> it(index.db().NewIterator(leveldb::ReadOptions()));
    for (auto _ : state) {
        std::int64_t seen = 0;
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            benchmark::DoNotOptimize(it->key().data());
            benchmark::DoNotOptimize(it->value().data());
            ++seen;
        }
        if (seen != state.range(0)) state.SkipWithError("walk");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t maxKeys = 1000000;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // The program's own option is taken out, because the benchmark library would not know it;
        // the other arguments, including the program name, are passed on. Text that is not a
        // number gives 0, and then no benchmark is registered.
        if (std::strncmp(argv[i], "--kw_max_keys=", 14) == 0) maxKeys = std::atoll(argv[i] + 14);
        else args.push_back(argv[i]);
    }
    int n = int(args.size());
    struct Bench {
        const char* name;
        void (*fn)(benchmark::State&);
        benchmark::TimeUnit unit;
    };
    // The names are more than labels: the table at the end builds them again from "BM_", the
    // engine's name and the operation, so a renamed entry would turn its cells into dashes.
    const Bench benches[] = {
        {"BM_OursInsert", BM_OursInsert, benchmark::kMillisecond},
        {"BM_KernelInsert", BM_Insert<KernelIndex>, benchmark::kMillisecond},
        {"BM_SqliteInsert", BM_Insert<SqliteIndex>, benchmark::kMillisecond},
        {"BM_LmdbInsert", BM_Insert<LmdbIndex>, benchmark::kMillisecond},
        {"BM_LeveldbInsert", BM_Insert<LeveldbIndex>, benchmark::kMillisecond},
        {"BM_OursFind", BM_OursFind, benchmark::kNanosecond},
        {"BM_KernelFind", BM_KernelFind, benchmark::kNanosecond},
        {"BM_SqliteFind", BM_SqliteFind, benchmark::kNanosecond},
        {"BM_LmdbFind", BM_LmdbFind, benchmark::kNanosecond},
        {"BM_LeveldbFind", BM_LeveldbFind, benchmark::kNanosecond},
        {"BM_OursWalk", BM_OursWalk, benchmark::kMillisecond},
        {"BM_OursWalkPlain", BM_OursWalkPlain, benchmark::kMillisecond},
        {"BM_KernelWalk", BM_KernelWalk, benchmark::kMillisecond},
        {"BM_KernelWalkPlain", BM_KernelWalkPlain, benchmark::kMillisecond},
        {"BM_SqliteWalk", BM_SqliteWalk, benchmark::kMillisecond},
        {"BM_LmdbWalk", BM_LmdbWalk, benchmark::kMillisecond},
        {"BM_LeveldbWalk", BM_LeveldbWalk, benchmark::kMillisecond},
    };
    // Sizes grow tenfold from 10000 up to the limit, so the default gives 10000, 100000 and
    // 1000000, and a limit of 50000 gives only the first. The table below runs through the same
    // sizes.
    for (std::int64_t size = 10000; size <= maxKeys; size *= 10)
        for (const Bench& b : benches) benchmark::RegisterBenchmark(b.name, b.fn)->Arg(size)->Unit(b.unit);
    benchmark::Initialize(&n, args.data());
    kwbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Ours against each peer (a plain walk against the peers' walk), and the kernel's calls
    // against the engine's on the same operation.
    const auto rate = [&](const std::string& name, std::int64_t size) {
        // The library appends the argument to the name, so the lookup is for "BM_OursFind/10000",
        // for example. A benchmark that did not run, say because of a filter option, yields 0.
        const auto it = reporter.rates.find(name + "/" + std::to_string(size));
        return it == reporter.rates.end() ? 0.0 : it->second;
    };
    const auto cell = [](double ours, double theirs) {
        char text[16] = "-";
        // Rates of 3000000 and 2000000 per second give "1.50". If either is missing the dash
        // stays, which also avoids a division by zero.
        if (ours > 0 && theirs > 0) std::snprintf(text, sizeof text, "%.2f", ours / theirs);
        return std::string(text);
    };
    std::printf("\nour speed / their speed (above 1.0: ours is faster)\n\n");
    std::printf("| keys | operation | vs LMDB | vs LevelDB | vs SQLite | kernel calls vs engine |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const char* ops[] = {"Insert", "Find", "Walk", "WalkPlain"};
    for (std::int64_t size = 10000; size <= maxKeys; size *= 10) {
        for (const std::string op : ops) {
            // The peers have one kind of walk, so both of our variants are compared with it. The
            // kernel column keeps the original name, as the kernel calls have a plain walk of
            // their own.
            const std::string peerOp = op == "WalkPlain" ? "Walk" : op;
            const double ours = rate("BM_Ours" + op, size);
            if (ours <= 0) continue;
            // The last cell is turned round: the kernel's rate divided by the engine's. A kernel
            // rate of 1600000 against 2000000 shows as 0.80, meaning the layer above the engine
            // costs a fifth of the speed.
            std::printf("| %lld | %s | %s | %s | %s | %s |\n", static_cast<long long>(size), op.c_str(),
                        cell(ours, rate("BM_Lmdb" + peerOp, size)).c_str(),
                        cell(ours, rate("BM_Leveldb" + peerOp, size)).c_str(),
                        cell(ours, rate("BM_Sqlite" + peerOp, size)).c_str(),
                        cell(rate("BM_Kernel" + op, size), ours).c_str());
        }
    }
    benchmark::Shutdown();
    return 0;
}
