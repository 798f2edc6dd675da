// The component cascade against SQLite on the same work: one component with one partial service,
// N partial quantities of the component and N relations of the partial service to them (default
// N = 10,000), deleted by TTbBauteil.DeleteRec (partial quantities with their relations, the
// partial service, the component). SQLite holds the same three tables with the same key bytes as
// primary keys and the same secondary indexes, and deletes in one transaction the same records
// in the same order through prepared statements (synchronous and journal off). Each side is
// filled afresh before each timed delete. Prints both times and our speed relative to SQLite
// (above 1.0: ours is faster).
// The bill cascade likewise: one bill with N positions (each with a description, so its own
// cascade runs), N structure entries (one per position) and two bidders with N offer lines each
// (default N = 5,000), deleted by TTbLV.DeleteRec. SQLite holds those tables with the same key
// bytes (taken from the tables' own key definitions) and the same secondary indexes, plus the
// dependent tables the cascade looks into, which are empty here; it makes the same lookups and
// deletes in the same order in one transaction.
// The variable cascade likewise: one variable with N formula lines (kind '0', default N =
// 10,000) and M formula texts (kind 'V', default M = 1,000) beside another variable with S of
// each kind (default S = 10,000) that stay, deleted by TTbVariable.DeleteRec on its Id key.
// SQLite holds the variables, formula lines and formula texts with the same key bytes (from the
// tables' key definitions) and the same secondary indexes, plus the one-line texts and area data the
// cascade looks into, which are empty here; it makes the same lookups and deletes in the same
// order in one transaction. The remaining variable and its records are filled once.
// The project's address roles likewise: N roles of the project for each of the twelve object
// kinds its delete walks (default N = 500) beside as many roles of another project, deleted by
// DeleteBriselBezOfProjekt. SQLite holds the roles with the same key bytes and the same
// secondary indexes, walks the same key ranges (the kind and the project's padded key text, as
// the engine's prefix rule makes it) reading each record, compares its project text
// and then deletes the collected keys, in one transaction. The other project's roles are filled
// once.
// Both sides get the same cache budget (SQLite's page cache, our key cache of each key file).
// The bill, variable and roles cases also run SQLite durable (its rollback journal and
// synchronous=FULL, as our side keeps its promise after a power cut with its journal and syncs):
// reported under each goal line, which compares with SQLite's sync and journal off.
// Readers beside the bill cascade: a process of its own looks positions of the bill up by index
// '1' in a loop, first for a while with no cascade running, then while the bill cascade runs in
// this process; it reports the 50th and 99th percentile and the longest of its look-up times and
// how many look-ups were refused (4319). Our side only: SQLite's rollback journal keeps readers out
// for the whole transaction.
//   tables_vs_sqlite [--kw_records=N] [--kw_bill_positions=N] [--kw_variable_lines=N]
//                    [--kw_variable_texts=M] [--kw_variable_sibling=S] [--kw_roles=N] [benchmark options]

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include "Pipes.h"
#include "QUtils.h"
#include "QUtils_Text.h"
#include "SqliteDb.h"
#include "TempInstallation.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKeyFile.h"
#include "addresses/tb_BriselBez.h"
#include "bill/tb_Angebot.h"
#include "bill/tb_Bieter.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_Struktur.h"
#include "c_StdDBProvider.h"
#include "components/tb_Ansatz.h"
#include "components/tb_Bauteil.h"
#include "components/tb_RebAnsatz.h"
#include "components/tb_Variable.h"
#include "std_db.h"

namespace {

using namespace kw;

// Both sides get the same cache budget: SQLite's page cache (cache_size), our key cache of each
// key file in nodes of kKeyNodeSize bytes. More than any case's key files hold: neither side
// writes back or reads again what it changed for want of room.
constexpr std::int64_t kCacheBudgetKiB = 262144;

// Set while a case runs SQLite as it keeps its promise after a power cut: its rollback journal
// and synchronous=FULL, as our side's journal and syncs do. Reported beside the goal's comparison,
// which runs SQLite with sync and journal off.
bool g_sqliteDurable = false;

// SQLite's side: sync and journal off (or SQLite's durable defaults, above), the page cache to
// the budget.
std::string SqliteSettings()
{
    return std::string(g_sqliteDurable ? kwbench::kSqliteDurablePragmas : kwbench::kSqliteUnsyncedPragmas) +
           " PRAGMA cache_size=-" + std::to_string(kCacheBudgetKiB) + ";";
}

// SQLite durable (g_sqliteDurable) for the lifetime of the object.
class TSqliteDurable {
public:
    TSqliteDurable() { g_sqliteDurable = true; }
    ~TSqliteDurable() { g_sqliteDurable = false; }
    TSqliteDurable(const TSqliteDurable&) = delete;
    TSqliteDurable& operator=(const TSqliteDurable&) = delete;
};

// Our key cache to the budget; after the installation, which sets the kernel's defaults, and
// before the databases are opened (a key file's cache takes its size at the open).
void GiveOursTheCacheBudget()
{
    TDKKernelSettings settings = DK_GetKernelSettings();
    settings.KeyCacheSize = static_cast<std::int32_t>(kCacheBudgetKiB * 1024 / kKeyNodeSize);
    DK_SetKernelSettings(settings);
}

// The goal for a reader's longest look-up while the bill cascade runs (ms).
constexpr double kReaderLongestGoalMs = 20;

std::int32_t g_records = 10000;
double g_ours = 0;
double g_theirs = 0;
std::int32_t g_positions = 5000;
double g_billOurs = 0;
double g_billTheirs = 0;
double g_billDurable = 0;
std::int32_t g_varLines = 10000;
std::int32_t g_varTexts = 1000;
std::int32_t g_varSibling = 10000;
double g_varOurs = 0;
double g_varTheirs = 0;
double g_varDurable = 0;
std::int32_t g_roles = 500;
double g_rolesOurs = 0;
double g_rolesTheirs = 0;
double g_rolesDurable = 0;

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
        SetClock(nullptr);  // see TOursBill
        StdDBProviderInitialization();
        GiveOursTheCacheBudget();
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

// What both SQLite sides share: a fresh database file under the temp folder, removed at the end,
// with sync and journal off unless the case runs SQLite durable, and statement helpers.
class TSqliteSide : protected kwbench::TSqliteDb {
protected:
    explicit TSqliteSide(const std::string& aName)
        : TSqliteSide(std::filesystem::temp_directory_path() / (aName + "_" + std::to_string(::getpid()) + ".db"), 0)
    {
    }
    ~TSqliteSide() { std::filesystem::remove(path_); }

    static void Bind(sqlite3_stmt* s, const std::vector<std::string>& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i) TSqliteDb::Bind(s, static_cast<int>(i + 1), values[i]);
    }
    // The first column of the first row, "" without one.
    std::string Found(sqlite3_stmt* s, const std::vector<std::string>& values)
    {
        Bind(s, values);
        std::string first;
        if (sqlite3_step(s) == SQLITE_ROW)
            first.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)), static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        sqlite3_reset(s);
        return first;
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

private:
    TSqliteSide(const std::filesystem::path& aPath, int)
        : TSqliteDb(Fresh(aPath), SqliteSettings().c_str()),
          path_(aPath)
    {
    }
    // The path of a database file that does not exist yet.
    static std::string Fresh(const std::filesystem::path& aPath)
    {
        std::filesystem::remove(aPath);
        return aPath.string();
    }

    std::filesystem::path path_;
};

// SQLite's side: the same keys, the same indexes, the same deletes.
class TTheirs : private TSqliteSide {
public:
    TTheirs() : TSqliteSide("tables_vs_sqlite")
    {
        Exec("CREATE TABLE bauteil(k1 BLOB PRIMARY KEY, k3 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX bauteil3 ON bauteil(k3);"
             "CREATE TABLE teilmenge(k1 BLOB PRIMARY KEY, k2 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX teilmenge2 ON teilmenge(k2);"
             "CREATE TABLE tlantm(k1 BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;");
    }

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
};

// --- the bill cascade ------------------------------------------------------------------------

constexpr std::int32_t kBill = 7;
constexpr std::int32_t kFirstPosition = 1000;
constexpr std::int32_t kBidders = 2;

// Our side: the bill, its extension and the texts databases in a fresh folder, linked to their
// slots (every database the bill's cascade reaches).
class TOursBill {
public:
    TOursBill()
    {
        // The system clock, so that a long unit of work lets readers in as it does in use.
        SetClock(nullptr);
        StdDBProviderInitialization();
        GiveOursTheCacheBudget();
        const std::string folder = install_.Root().file("working") + "/";
        std::filesystem::create_directories(folder);
        for (const auto& [slot, name] : {std::pair{TGlobalDbSlot::GlobalDbLV, "LV"}, std::pair{TGlobalDbSlot::GlobalDbLvEx, "LVEX"},
                                         std::pair{TGlobalDbSlot::GlobalDbTexte, "TEXTE"}}) {
            TStdDb* db = install_.Embedding().OpenGlobalDb(slot, folder, name);
            if (!db) throw std::runtime_error(std::string("cannot open the database ") + name);
            if (slot == TGlobalDbSlot::GlobalDbLV) lv_ = db;
        }
    }
    ~TOursBill() { StdDBProviderFinalization(); }

    void Fill()
    {
        TOwnedTable lv(TStdTbCore::CreateNew(lv_, &kTTbLVClass));
        TOwnedTable structure(TStdTbCore::CreateNew(lv_, &kTTbStrukturClass));
        TOwnedTable positions(TStdTbCore::CreateNew(lv_, &kTTbLvBeschrClass));
        TOwnedTable bidders(TStdTbCore::CreateNew(lv_, &kTTbBieterClass));
        TOwnedTable offers(TStdTbCore::CreateNew(lv_, &kTTbAngebotClass));
        lv_->LockDb(true);
        std::vector<std::uint8_t> bill(static_cast<std::size_t>(kTbLvRecLen));
        StdTbCoreOf(lv.get())->InitRec(bill.data());
        std::memcpy(bill.data() + offsetof(t_Lv_DB_VERSION_201601, FId), &kBill, sizeof kBill);
        StdTbCoreOf(lv.get())->UpDateRec(bill.data(), static_cast<char>('1' | kStdTbFromRecord), {});
        for (std::int32_t i = 1; i <= g_positions; ++i) {
            auto p = InitialRecord<TLvBeschrRecord>();
            p.Id = kFirstPosition + i;
            p.IDBeschr = 1;
            Put(*StdTbCoreOf(positions.get()), p);
            auto e = InitialRecord<TStrukturRecord>();
            e.IdLv = kBill;
            e.LfdNr = i;
            e.ZuBg = kStrukturRoot;
            e.SzBg = i;
            e.IdBgBeschr = kFirstPosition + i;
            Put(*StdTbCoreOf(structure.get()), e);
        }
        std::int32_t offer = 0;
        for (std::int32_t b = 1; b <= kBidders; ++b) {
            auto bidder = InitialRecord<TBieterRecord>();
            bidder.Id = b;
            bidder.IDLv = kBill;
            bidder.SzLv = static_cast<std::uint16_t>(b);
            Put(*StdTbCoreOf(bidders.get()), bidder);
            for (std::int32_t i = 1; i <= g_positions; ++i) {
                auto o = InitialRecord<TAngebotRecord>();
                o.Id = ++offer;
                o.IdBieter = b;
                o.IdLvBgBeschr = kFirstPosition + i;
                Put(*StdTbCoreOf(offers.get()), o);
            }
        }
        lv_->UnLockDb();
    }
    bool Delete()
    {
        TOwnedTable lv(TStdTbCore::CreateNew(lv_, &kTTbLVClass));
        return static_cast<TTbLV*>(StdTbCoreOf(lv.get()))->DeleteRec('1', string255::From(IntToKey(11, kBill)));
    }
    std::string Folder() const { return install_.Root().file("working") + "/"; }

private:
    kwtest::TempInstallation install_;
    TStdDb* lv_ = nullptr;
};


// --- a reader process beside the bill cascade ---------------------------------------------------

// What the reader measured between a start and a stop.
struct TReaderResult {
    std::int64_t LookUps = 0;
    std::int64_t Refused = 0;  // answered 4319
    std::int64_t Failed = 0;   // raised
    double P50Ms = 0, P99Ms = 0, MaxMs = 0;
};

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A process forked before this one opens any database, with an installation of its own: on
// command it opens the bill database of a folder and looks the bill's positions up by index '1'
// until told to stop.
class TReader {
public:
    TReader()
    {
        int command[2], answer[2];
        if (::pipe(command) != 0 || ::pipe(answer) != 0) throw std::runtime_error("pipe");
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(command[1]);
            ::close(answer[0]);
            int code = 0;
            try {
                Serve(command[0], answer[1]);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "reader: %s\n", e.what());
                code = 1;
            }
            std::fflush(nullptr);
            ::_exit(code);
        }
        ::close(command[0]);
        ::close(answer[1]);
        command_ = command[1];
        answer_ = answer[0];
    }
    ~TReader()
    {
        try {
            Send('q');
        } catch (...) {
        }
        ::close(command_);
        ::close(answer_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    void Open(const std::string& aFolder)
    {
        Send('o');
        const std::uint32_t size = static_cast<std::uint32_t>(aFolder.size());
        kwbench::WriteAll(command_, &size, sizeof size);
        kwbench::WriteAll(command_, aFolder.data(), size);
        Await();
    }
    void Close()
    {
        Send('c');
        Await();
    }
    // Starts the look-ups and returns once the first one is done.
    void Start()
    {
        Send('r');
        Await();
    }
    TReaderResult Stop()
    {
        Send('s');
        TReaderResult result;
        kwbench::ReadAll(answer_, &result, sizeof result);
        return result;
    }

private:
    void Send(char aCommand) { kwbench::WriteAll(command_, &aCommand, 1); }
    void Await()
    {
        char done = 0;
        kwbench::ReadAll(answer_, &done, 1);
    }

    static void Serve(int aCommand, int aAnswer)
    {
        std::unique_ptr<kwtest::TempInstallation> install;
        TStdDb* db = nullptr;
        TOwnedTable positions;
        std::mt19937 rng(11);
        const char done = 1;
        for (;;) {
            char command = 0;
            kwbench::ReadAll(aCommand, &command, 1);
            if (command == 'q') break;
            if (command == 'o') {
                std::uint32_t size = 0;
                kwbench::ReadAll(aCommand, &size, sizeof size);
                std::string folder(size, '\0');
                kwbench::ReadAll(aCommand, folder.data(), size);
                install = std::make_unique<kwtest::TempInstallation>();
                SetClock(nullptr);
                StdDBProviderInitialization();
                GiveOursTheCacheBudget();
                db = install->Embedding().OpenGlobalDb(TGlobalDbSlot::GlobalDbLV, folder, "LV");
                if (!db) throw std::runtime_error("cannot open the bill database");
                positions.reset(TStdTbCore::CreateNew(db, &kTTbLvBeschrClass));
            } else if (command == 'c') {
                positions.reset();
                StdDBProviderFinalization();
                install.reset();
                db = nullptr;
            } else if (command == 'r') {
                std::vector<double> times;
                TReaderResult result;
                std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(StdTbCoreOf(positions.get())->TbRecLen(), 4096)));
                pollfd stop{aCommand, POLLIN, 0};
                for (bool first = true;; first = false) {
                    const std::int32_t id = kFirstPosition + 1 + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(g_positions));
                    const double t0 = NowSeconds();
                    try {
                        if (StdTbCoreOf(positions.get())->GetRec(record.data(), '1', string255::From(IntToKey(11, id))) == 4319)
                            ++result.Refused;
                    } catch (const std::exception&) {
                        ++result.Failed;
                    }
                    times.push_back((NowSeconds() - t0) * 1000.0);
                    if (first) kwbench::WriteAll(aAnswer, &done, 1);
                    if (::poll(&stop, 1, 0) > 0) break;
                }
                char stopCommand = 0;
                kwbench::ReadAll(aCommand, &stopCommand, 1);
                std::sort(times.begin(), times.end());
                result.LookUps = static_cast<std::int64_t>(times.size());
                const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times.size())))]; };
                result.P50Ms = at(0.50);
                result.P99Ms = at(0.99);
                result.MaxMs = times.back();
                kwbench::WriteAll(aAnswer, &result, sizeof result);
                continue;
            }
            kwbench::WriteAll(aAnswer, &done, 1);
        }
    }

    pid_t pid_ = -1;
    int command_ = -1;
    int answer_ = -1;
};

std::unique_ptr<TReader> g_reader;
TReaderResult g_readerIdle, g_readerCascade;
double g_readerCascadeSeconds = 0;

// The key texts of a record on each of its indexes, from the table's key definition.
template <class TRecord, const auto& Keys>
std::vector<std::string> KeysOf(const TRecord& r)
{
    std::vector<std::string> keys;
    for (char i = '1'; i <= Keys.MaxIndex(); ++i)
        keys.emplace_back(Keys.KeyString(reinterpret_cast<const std::uint8_t*>(&r), sizeof r, i).bytes());
    return keys;
}

// SQLite's side of the bill cascade.
class TTheirsBill : private TSqliteSide {
public:
    TTheirsBill() : TSqliteSide("tables_vs_sqlite_bill")
    {
        // Tables with rows: every index of the table.
        Exec("CREATE TABLE lv(k1 BLOB PRIMARY KEY, k2 BLOB, k3 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX lv2 ON lv(k2); CREATE INDEX lv3 ON lv(k3);"
             "CREATE TABLE struktur(k1 BLOB PRIMARY KEY, k2 BLOB, k3 BLOB, k4 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX struktur2 ON struktur(k2); CREATE INDEX struktur3 ON struktur(k3);"
             "CREATE INDEX struktur4 ON struktur(k4);"
             "CREATE TABLE lvbeschr(k1 BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;"
             "CREATE TABLE bieter(k1 BLOB PRIMARY KEY, k2 BLOB, k3 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX bieter2 ON bieter(k2); CREATE INDEX bieter3 ON bieter(k3);"
             "CREATE TABLE angebot(k1 BLOB PRIMARY KEY, k2 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX angebot2 ON angebot(k2);");
        // The dependent tables the cascade looks into, empty here: one searched index each.
        for (const char* t : kEmpty) Exec((std::string("CREATE TABLE ") + t + "(k BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;").c_str());
    }

    void Fill()
    {
        Exec("BEGIN");
        auto bill = InitialRecord<t_Lv_DB_VERSION_201601>();
        bill.FId = kBill;
        const std::vector<std::string> lk = KeysOf<t_Lv_DB_VERSION_201601, kLvKeys>(bill);
        Run("INSERT INTO lv VALUES(?1, ?2, ?3, ?4)", {lk[0], lk[1], lk[2], std::string(kLvDbRecLen, 'l')});
        sqlite3_stmt* s = Prepare("INSERT INTO struktur VALUES(?1, ?2, ?3, ?4, ?5)");
        sqlite3_stmt* p = Prepare("INSERT INTO lvbeschr VALUES(?1, ?2)");
        sqlite3_stmt* b = Prepare("INSERT INTO bieter VALUES(?1, ?2, ?3, ?4)");
        sqlite3_stmt* o = Prepare("INSERT INTO angebot VALUES(?1, ?2, ?3)");
        const std::string rec(kLvDbRecLen, 'r');
        for (std::int32_t i = 1; i <= g_positions; ++i) {
            Step(p, {IdKey(kFirstPosition + i), rec});
            auto e = InitialRecord<TStrukturRecord>();
            e.IdLv = kBill;
            e.LfdNr = i;
            e.ZuBg = kStrukturRoot;
            e.SzBg = i;
            e.IdBgBeschr = kFirstPosition + i;
            std::vector<std::string> k = KeysOf<TStrukturRecord, kStrukturKeys>(e);
            k.push_back(rec);
            Step(s, k);
        }
        std::int32_t offer = 0;
        for (std::int32_t n = 1; n <= kBidders; ++n) {
            auto bidder = InitialRecord<TBieterRecord>();
            bidder.Id = n;
            bidder.IDLv = kBill;
            bidder.SzLv = static_cast<std::uint16_t>(n);
            // Index '3' (its own key object): bill, number, Id and the mark ' '.
            std::vector<std::string> k = KeysOf<TBieterRecord, kBieterKeys>(bidder);
            k.push_back(k[1] + IdKey(n) + ' ');
            k.push_back(rec);
            Step(b, k);
            for (std::int32_t i = 1; i <= g_positions; ++i) {
                auto r = InitialRecord<TAngebotRecord>();
                r.Id = ++offer;
                r.IdBieter = n;
                r.IdLvBgBeschr = kFirstPosition + i;
                std::vector<std::string> ok = KeysOf<TAngebotRecord, kAngebotKeys>(r);
                ok.push_back(rec);
                Step(o, ok);
            }
        }
        for (sqlite3_stmt* st : {s, p, b, o}) sqlite3_finalize(st);
        Exec("COMMIT");
    }

    // The cascade's work in its order: the bill read; its short texts and hierarchy entries
    // looked up; each structure entry (first of the bill on index '2', as the delete loop finds
    // it) with its sections looked up, its position read and, the position having a
    // description, its measurements, partial quantities and markups looked up, the position
    // deleted, the entry's measurements looked up, the entry deleted; the exchange data and
    // documents looked up; each bidder with each of its offer lines (its texts looked up, the
    // line deleted), its supplement headers looked up, the bidder deleted; text headers,
    // contracts, invoices, measurement sheets and access rights looked up; the bill deleted.
    void Delete()
    {
        Exec("BEGIN");
        const std::string bill = IdKey(kBill);
        sqlite3_stmt* readBill = Prepare("SELECT rec FROM lv WHERE k1 = ?1");
        sqlite3_stmt* firstEntry = Prepare("SELECT k1 FROM struktur WHERE k2 >= ?1 AND k2 < ?2 ORDER BY k2 LIMIT 1");
        sqlite3_stmt* readPosition = Prepare("SELECT rec FROM lvbeschr WHERE k1 = ?1");
        sqlite3_stmt* delPosition = Prepare("DELETE FROM lvbeschr WHERE k1 = ?1");
        sqlite3_stmt* delEntry = Prepare("DELETE FROM struktur WHERE k1 = ?1");
        sqlite3_stmt* firstBidder = Prepare("SELECT k1 FROM bieter WHERE k2 >= ?1 AND k2 < ?2 ORDER BY k2 LIMIT 1");
        sqlite3_stmt* firstOffer = Prepare("SELECT k1 FROM angebot WHERE k2 >= ?1 AND k2 < ?2 ORDER BY k2 LIMIT 1");
        sqlite3_stmt* delOffer = Prepare("DELETE FROM angebot WHERE k1 = ?1");
        sqlite3_stmt* delBidder = Prepare("DELETE FROM bieter WHERE k1 = ?1");
        sqlite3_stmt* delBill = Prepare("DELETE FROM lv WHERE k1 = ?1");
        std::vector<sqlite3_stmt*> empty;
        for (const char* t : kEmpty)
            empty.push_back(Prepare((std::string("SELECT k FROM ") + t + " WHERE k >= ?1 AND k < ?2 LIMIT 1").c_str()));
        auto lookUp = [&](Empty aTable, const std::string& aPrefix) { Found(empty[aTable], {aPrefix, aPrefix + "\xFF"}); };

        Found(readBill, {bill});
        for (const char kind : std::string_view("123456L")) lookUp(kTexte, bill + kind);
        lookUp(kHierarchie, bill);
        for (std::string entry; !(entry = Found(firstEntry, {bill, bill + "\xFF"})).empty();) {
            lookUp(kLvBg, entry);
            if (!Found(readPosition, {entry}).empty()) {
                lookUp(kAufmass, entry);
                lookUp(kTeilmenge, entry);
                lookUp(kMarkup, "P" + entry);
                Step(delPosition, {entry});
            }
            lookUp(kAufmass, entry);
            Step(delEntry, {entry});
        }
        lookUp(kGaeb, bill);
        lookUp(kDokument, bill + "L");
        for (std::string bidder; !(bidder = Found(firstBidder, {bill, bill + "\xFF"})).empty();) {
            for (std::string o; !(o = Found(firstOffer, {bidder, bidder + "\xFF"})).empty();) {
                lookUp(kTexte, o + "B");
                Step(delOffer, {o});
            }
            lookUp(kTextErgHeader, "K" + bidder);
            lookUp(kTextErgHeader, "L" + bidder);
            Step(delBidder, {bidder});
        }
        lookUp(kTextHeader, bill + "C");
        lookUp(kVertrag, bill);
        lookUp(kRechnung, bill);
        lookUp(kAufmassHeader, bill);
        lookUp(kZugriffsRecht, bill + "L");
        Step(delBill, {bill});
        for (sqlite3_stmt* st : {readBill, firstEntry, readPosition, delPosition, delEntry, firstBidder, firstOffer,
                                 delOffer, delBidder, delBill})
            sqlite3_finalize(st);
        for (sqlite3_stmt* st : empty) sqlite3_finalize(st);
        Exec("COMMIT");
    }

private:
    enum Empty { kTexte, kHierarchie, kLvBg, kAufmass, kTeilmenge, kMarkup, kGaeb, kDokument, kTextErgHeader,
                 kTextHeader, kVertrag, kRechnung, kAufmassHeader, kZugriffsRecht };
    static constexpr const char* kEmpty[] = {"texte", "hierarchie", "lvbg", "aufmass", "teilmenge", "markup", "gaeb",
                                             "dokument", "textergheader", "textheader", "vertrag", "rechnung",
                                             "aufmassheader", "zugriffsrecht"};
};

// --- the variable cascade --------------------------------------------------------------------

constexpr std::int32_t kVariable = 11;
constexpr std::int32_t kSiblingVariable = 12;
constexpr std::int32_t kVariableOwner = 5;
// The Ids of the remaining variable's formula lines start above this.
constexpr std::int32_t kSiblingLineIds = 1000000;
// The formula text of every line and text written.
constexpr char kVariableFormula[] = "2*3";
// Line numbers within an owner stop below the "not numbered" mark.
constexpr std::int32_t kMaxVariableLines = 65000;

TVariableRecord VariableOf(std::int32_t aId)
{
    auto v = InitialRecord<TVariableRecord>();
    v.Id = aId;
    v.IdBezug = kVariableOwner;
    v.KzBezug = 'B';
    v.Typ = 'Z';
    v.Name = ShortString<20>::FromBytes("V" + std::to_string(aId));
    v.Nr = static_cast<std::int16_t>(aId);
    return v;
}

TRebAnsatzRecord FormulaLineOf(std::int32_t aVariable, std::int32_t aId, std::int32_t aNumber)
{
    auto r = InitialRecord<TRebAnsatzRecord>();
    r.Id = aId;
    r.IdBezug = aVariable;
    r.KzBezug = '0';
    r.SzBezug = static_cast<std::uint16_t>(aNumber);
    std::memcpy(&r.Ansatz, kVariableFormula, sizeof kVariableFormula);
    return r;
}

TAnsatzRecord FormulaTextOf(std::int32_t aVariable, std::int32_t aPartialQuantity)
{
    auto t = InitialRecord<TAnsatzRecord>();
    t.IdBezug = aVariable;
    t.KzBezug = 'V';
    t.IdTeilmenge = aPartialQuantity;
    std::memcpy(&t.Ansatz, kVariableFormula, sizeof kVariableFormula);
    return t;
}

// The Ids of a variable's formula lines: the remaining variable's lie above kSiblingLineIds.
std::int32_t LineId(std::int32_t aVariable, std::int32_t aNumber)
{
    return aVariable == kSiblingVariable ? kSiblingLineIds + aNumber : aNumber;
}

// Our side: the component, formula and texts databases in a fresh folder, linked to their slots
// (every database the variable's cascade reaches).
class TOursVariable {
public:
    TOursVariable()
    {
        SetClock(nullptr);  // see TOursBill
        StdDBProviderInitialization();
        GiveOursTheCacheBudget();
        const std::string folder = install_.Root().file("working") + "/";
        std::filesystem::create_directories(folder);
        for (const auto& [slot, name] : {std::pair{TGlobalDbSlot::GlobalDbTovan, "TOVAN"}, std::pair{TGlobalDbSlot::GlobalDbAnsatz, "ANSATZ"},
                                         std::pair{TGlobalDbSlot::GlobalDbTexte, "TEXTE"}}) {
            TStdDb* db = install_.Embedding().OpenGlobalDb(slot, folder, name);
            if (!db) throw std::runtime_error(std::string("cannot open the database ") + name);
            if (slot == TGlobalDbSlot::GlobalDbTovan) tovan_ = db;
            if (slot == TGlobalDbSlot::GlobalDbAnsatz) ansatz_ = db;
        }
    }
    ~TOursVariable() { StdDBProviderFinalization(); }

    // The deleted variable with its lines and texts; the remaining one with its records once.
    void Fill()
    {
        if (!siblingFilled_) FillVariable(kSiblingVariable, g_varSibling, g_varSibling);
        siblingFilled_ = true;
        FillVariable(kVariable, g_varLines, g_varTexts);
    }
    bool Delete()
    {
        TOwnedTable variables(Variables());
        return static_cast<TTbVariable*>(StdTbCoreOf(variables.get()))->DeleteRec('1', string255::From(IntToKey(11, kVariable)));
    }
    // Whether the deleted variable left no line or text and the remaining one kept all of its.
    bool Check()
    {
        TOwnedTable lines(Lines());
        TOwnedTable texts(Texts());
        auto count = [](TOwnedTable& aTable, char aIndex, std::int32_t aVariable, char aKind) {
            return StdTbCoreOf(aTable.get())->GetRecCount(nullptr, aIndex, string255::FromBytes(IdKey(aVariable) + aKind));
        };
        return count(lines, '2', kVariable, '0') == 0 && count(texts, '1', kVariable, 'V') == 0 &&
               count(lines, '2', kSiblingVariable, '0') == g_varSibling && count(texts, '1', kSiblingVariable, 'V') == g_varSibling;
    }

private:
    TStdTB* Variables() { return kTTbVariableClass.Create(tovan_, kTbVariableLetter, kTovanDbRecLen, TTbVariable::kRecLen); }
    TStdTB* Lines() { return kTTbRebAnsatzClass.Create(ansatz_, kTbRebAnsatzLetter, kAnsatzDbRecLen, TTbRebAnsatz::kRecLen); }
    TStdTB* Texts() { return kTTbAnsatzClass.Create(ansatz_, kTbAnsatzLetter, kAnsatzDbRecLen, TTbAnsatz::kRecLen); }

    void FillVariable(std::int32_t aId, std::int32_t aLines, std::int32_t aTexts)
    {
        TOwnedTable variables(Variables());
        TOwnedTable lines(Lines());
        TOwnedTable texts(Texts());
        tovan_->LockDb(true);
        Put(*StdTbCoreOf(variables.get()), VariableOf(aId));
        tovan_->UnLockDb();
        ansatz_->LockDb(true);
        for (std::int32_t i = 1; i <= aLines; ++i) Put(*StdTbCoreOf(lines.get()), FormulaLineOf(aId, LineId(aId, i), i));
        for (std::int32_t i = 1; i <= aTexts; ++i) Put(*StdTbCoreOf(texts.get()), FormulaTextOf(aId, i));
        ansatz_->UnLockDb();
    }

    kwtest::TempInstallation install_;
    TStdDb* tovan_ = nullptr;
    TStdDb* ansatz_ = nullptr;
    bool siblingFilled_ = false;
};

// SQLite's side of the variable cascade.
class TTheirsVariable : private TSqliteSide {
public:
    TTheirsVariable() : TSqliteSide("tables_vs_sqlite_variable")
    {
        Exec("CREATE TABLE variable(k1 BLOB PRIMARY KEY, k2 BLOB, k3 BLOB, k4 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX variable2 ON variable(k2); CREATE INDEX variable3 ON variable(k3);"
             "CREATE INDEX variable4 ON variable(k4);"
             "CREATE TABLE rebansatz(k1 BLOB PRIMARY KEY, k2 BLOB, k3 BLOB, k4 BLOB, k5 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX rebansatz2 ON rebansatz(k2); CREATE INDEX rebansatz3 ON rebansatz(k3);"
             "CREATE INDEX rebansatz4 ON rebansatz(k4); CREATE INDEX rebansatz5 ON rebansatz(k5);"
             "CREATE TABLE ansatz(k1 BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;"
             // The tables the cascade looks into, empty here: one searched index each.
             "CREATE TABLE texte(k BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;"
             "CREATE TABLE flri(k BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;");
    }

    void Fill()
    {
        Exec("BEGIN");
        if (!siblingFilled_) FillVariable(kSiblingVariable, g_varSibling, g_varSibling);
        siblingFilled_ = true;
        FillVariable(kVariable, g_varLines, g_varTexts);
        Exec("COMMIT");
    }

    // The cascade's work in its order: the variable's one-line texts and area data looked up; its
    // formula texts, the last key first, each looked up and deleted; its formula lines likewise,
    // the last on the owner index first; the variable deleted.
    void Delete()
    {
        Exec("BEGIN");
        const std::string variable = IdKey(kVariable);
        sqlite3_stmt* texte = Prepare("SELECT k FROM texte WHERE k >= ?1 AND k < ?2 ORDER BY k DESC LIMIT 1");
        sqlite3_stmt* flri = Prepare("SELECT k FROM flri WHERE k >= ?1 AND k < ?2 ORDER BY k DESC LIMIT 1");
        sqlite3_stmt* lastText = Prepare("SELECT k1 FROM ansatz WHERE k1 >= ?1 AND k1 < ?2 ORDER BY k1 DESC LIMIT 1");
        sqlite3_stmt* delText = Prepare("DELETE FROM ansatz WHERE k1 = ?1");
        sqlite3_stmt* lastLine = Prepare("SELECT k1 FROM rebansatz WHERE k2 >= ?1 AND k2 < ?2 ORDER BY k2 DESC LIMIT 1");
        sqlite3_stmt* delLine = Prepare("DELETE FROM rebansatz WHERE k1 = ?1");
        sqlite3_stmt* delVariable = Prepare("DELETE FROM variable WHERE k1 = ?1");
        Found(texte, {variable + 'V', variable + "V\xFF"});
        Found(flri, {variable, variable + "\xFF"});
        for (std::string t; !(t = Found(lastText, {variable + 'V', variable + "V\xFF"})).empty();) Step(delText, {t});
        for (std::string l; !(l = Found(lastLine, {variable + '0', variable + "0\xFF"})).empty();) Step(delLine, {l});
        Step(delVariable, {variable});
        for (sqlite3_stmt* st : {texte, flri, lastText, delText, lastLine, delLine, delVariable}) sqlite3_finalize(st);
        Exec("COMMIT");
    }
    // Whether the deleted variable left no line or text and the remaining one kept all of its.
    bool Check()
    {
        sqlite3_stmt* lines = Prepare("SELECT count(*) FROM rebansatz WHERE k2 >= ?1 AND k2 < ?2");
        sqlite3_stmt* texts = Prepare("SELECT count(*) FROM ansatz WHERE k1 >= ?1 AND k1 < ?2");
        auto count = [&](sqlite3_stmt* s, std::int32_t aVariable, char aKind) {
            const std::string prefix = IdKey(aVariable) + aKind;
            Bind(s, {prefix, prefix + "\xFF"});
            const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
            sqlite3_reset(s);
            return n;
        };
        const bool ok = count(lines, kVariable, '0') == 0 && count(texts, kVariable, 'V') == 0 &&
                        count(lines, kSiblingVariable, '0') == g_varSibling && count(texts, kSiblingVariable, 'V') == g_varSibling;
        sqlite3_finalize(lines);
        sqlite3_finalize(texts);
        return ok;
    }

private:
    void FillVariable(std::int32_t aId, std::int32_t aLines, std::int32_t aTexts)
    {
        std::vector<std::string> v = KeysOf<TVariableRecord, kVariableKeys>(VariableOf(aId));
        v.emplace_back(sizeof(TVariableRecord), 'v');
        Run("INSERT INTO variable VALUES(?1, ?2, ?3, ?4, ?5)", v);
        sqlite3_stmt* l = Prepare("INSERT INTO rebansatz VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        sqlite3_stmt* t = Prepare("INSERT INTO ansatz VALUES(?1, ?2)");
        const std::string line(sizeof(TRebAnsatzRecord), 'r');
        // A formula text is stored up to its NUL.
        const std::string text(static_cast<std::size_t>(kAnsatzEmptyLen) + std::strlen(kVariableFormula), 'a');
        for (std::int32_t i = 1; i <= aLines; ++i) {
            std::vector<std::string> k = KeysOf<TRebAnsatzRecord, kRebAnsatzKeys>(FormulaLineOf(aId, LineId(aId, i), i));
            k.push_back(line);
            Step(l, k);
        }
        for (std::int32_t i = 1; i <= aTexts; ++i) {
            std::vector<std::string> k = KeysOf<TAnsatzRecord, kAnsatzKeys>(FormulaTextOf(aId, i));
            k.push_back(text);
            Step(t, k);
        }
        sqlite3_finalize(l);
        sqlite3_finalize(t);
    }

    bool siblingFilled_ = false;
};

// --- the project's address roles -------------------------------------------------------------

constexpr char kRoleKinds[] = {'L', 'P', 'H', 'B', 'A', 'D', 'K', 'V', 'M', 'G', 'R', 'S'};
constexpr char kRoleProject[] = "PRJ-A";
constexpr char kRoleOtherProject[] = "PRJ-AB";

TBriselBezRecord RoleOf(char aKind, std::int32_t aObject, const char* aProject)
{
    auto r = InitialRecord<TBriselBezRecord>();
    r.Bezug_Kz = aKind;
    r.Bezug_ID = aObject;
    r.ProjektKey.AssignBytes(aProject);
    r.Adr_ID = aObject % 97 + 1;
    r.BezugTyp = aKind;
    return r;
}

// Our side: the address book in a fresh folder, its role table assigned by the embedding.
class TOursRoles {
public:
    TOursRoles()
    {
        SetClock(nullptr);  // see TOursBill
        StdDBProviderInitialization();
        GiveOursTheCacheBudget();
        const std::string folder = install_.Root().file("central") + "/";
        std::filesystem::create_directories(folder);
        db_ = install_.Embedding().OpenGlobalDb(TGlobalDbSlot::GlobalDbQOffice, folder, "QOFFICE");
        if (!db_ || !GlobalTbBriselBez()) throw std::runtime_error("cannot open the address book");
    }
    ~TOursRoles() { StdDBProviderFinalization(); }

    void Fill()
    {
        if (!otherFilled_) FillProject(kRoleOtherProject);
        otherFilled_ = true;
        FillProject(kRoleProject);
    }
    bool Delete() { return DeleteBriselBezOfProjekt(kRoleProject); }
    // Whether the project's roles are gone and the other project's all stayed.
    bool Check()
    {
        TStdTbCore& roles = *StdTbCoreOf(GlobalTbBriselBez());
        std::int32_t mine = 0;
        std::int32_t other = 0;
        for (const char kind : kRoleKinds) {
            mine += roles.GetRecCount(nullptr, '1', string255::FromBytes(std::string(1, kind) + ProjectKey(kRoleProject)));
            other += roles.GetRecCount(nullptr, '1', string255::FromBytes(std::string(1, kind) + ProjectKey(kRoleOtherProject)));
        }
        return mine == 0 && other == 12 * g_roles;
    }

private:
    static std::string ProjectKey(const char* aProject)
    {
        std::string k(aProject);
        k.resize(kBriselBezProjektKeyWidth, ' ');
        return k;
    }
    void FillProject(const char* aProject)
    {
        TStdTbCore& roles = *StdTbCoreOf(GlobalTbBriselBez());
        db_->LockDb(true);
        for (const char kind : kRoleKinds)
            for (std::int32_t i = 1; i <= g_roles; ++i) Put(roles, RoleOf(kind, i, aProject));
        db_->UnLockDb();
    }

    kwtest::TempInstallation install_;
    TStdDb* db_ = nullptr;
    bool otherFilled_ = false;
};

// SQLite's side of the project's roles.
class TTheirsRoles : private TSqliteSide {
public:
    TTheirsRoles() : TSqliteSide("tables_vs_sqlite_roles")
    {
        Exec("CREATE TABLE roles(k1 BLOB PRIMARY KEY, k2 BLOB, k3 BLOB, rec BLOB) WITHOUT ROWID;"
             "CREATE INDEX roles2 ON roles(k2); CREATE INDEX roles3 ON roles(k3);");
    }

    void Fill()
    {
        Exec("BEGIN");
        if (!otherFilled_) FillProject(kRoleOtherProject);
        otherFilled_ = true;
        FillProject(kRoleProject);
        Exec("COMMIT");
    }
    // The routine's work: per kind the roles under the kind and the project's key text, each read
    // and its project text compared; then the collected keys deleted.
    void Delete()
    {
        Exec("BEGIN");
        sqlite3_stmt* walk = Prepare("SELECT k1, rec FROM roles WHERE k1 >= ?1 AND k1 < ?2 ORDER BY k1");
        sqlite3_stmt* del = Prepare("DELETE FROM roles WHERE k1 = ?1");
        const std::string project(kRoleProject);
        std::vector<std::string> keys;
        for (const char kind : kRoleKinds) {
            // The range the engine walks: the kind and the project's key text up to the first
            // part that is not given.
            std::string prefix = std::string(1, kind) + project;
            prefix.resize(1 + kBriselBezProjektKeyWidth, ' ');
            Bind(walk, {prefix, prefix + "\xFF"});
            while (sqlite3_step(walk) == SQLITE_ROW) {
                TBriselBezRecord r{};
                const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(walk, 1));
                std::memcpy(static_cast<void*>(&r), sqlite3_column_blob(walk, 1), std::min(bytes, sizeof r));
                const std::string_view text = Trim(r.ProjektKey.bytes());
                if (text.empty() || text == project)
                    keys.emplace_back(static_cast<const char*>(sqlite3_column_blob(walk, 0)),
                                      static_cast<std::size_t>(sqlite3_column_bytes(walk, 0)));
            }
            sqlite3_reset(walk);
        }
        for (const std::string& k : keys) Step(del, {k});
        sqlite3_finalize(walk);
        sqlite3_finalize(del);
        Exec("COMMIT");
    }
    bool Check()
    {
        sqlite3_stmt* count = Prepare("SELECT count(*) FROM roles");
        const int n = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
        sqlite3_finalize(count);
        return n == 12 * g_roles;
    }

private:
    void FillProject(const char* aProject)
    {
        sqlite3_stmt* insert = Prepare("INSERT INTO roles VALUES(?1, ?2, ?3, ?4)");
        for (const char kind : kRoleKinds)
            for (std::int32_t i = 1; i <= g_roles; ++i) {
                const TBriselBezRecord r = RoleOf(kind, i, aProject);
                std::vector<std::string> k = KeysOf<TBriselBezRecord, kBriselBezKeys>(r);
                k.emplace_back(reinterpret_cast<const char*>(&r), sizeof r);
                Step(insert, k);
            }
        sqlite3_finalize(insert);
    }

    bool otherFilled_ = false;
};

// Times aDelete after each aFill (not timed); the mean time per delete goes to aMean.
template <class TFill, class TDelete>
void TimeDeletes(benchmark::State& state, TFill aFill, TDelete aDelete, std::int64_t aItems, double& aMean)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        aFill();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (!aDelete()) state.SkipWithError("the record was not deleted");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    aMean = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * aItems);
}

std::int64_t BillItems() { return 4 * static_cast<std::int64_t>(g_positions) + 3; }
std::int64_t VariableItems() { return static_cast<std::int64_t>(g_varLines) + g_varTexts + 1; }
std::int64_t RoleItems() { return 12 * static_cast<std::int64_t>(g_roles); }
std::int64_t ComponentItems() { return 2 * static_cast<std::int64_t>(g_records) + 2; }

void BM_OursBillCascade(benchmark::State& state)
{
    TOursBill ours;
    TimeDeletes(state, [&] { ours.Fill(); }, [&] { return ours.Delete(); }, BillItems(), g_billOurs);
}

void BM_OursBillCascadeReader(benchmark::State& state)
{
    TOursBill ours;
    for (auto _ : state) {
        ours.Fill();
        g_reader->Open(ours.Folder());
        g_reader->Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        g_readerIdle = g_reader->Stop();
        g_reader->Start();
        const double t0 = NowSeconds();
        if (!ours.Delete()) state.SkipWithError("the record was not deleted");
        g_readerCascadeSeconds = NowSeconds() - t0;
        g_readerCascade = g_reader->Stop();
        g_reader->Close();
    }
}

// The SQLite cases that also run durable (RegisterSqliteCase) take where their mean goes.
void SqliteBillCascade(benchmark::State& state, double& aMean)
{
    TTheirsBill theirs;
    TimeDeletes(state, [&] { theirs.Fill(); }, [&] { theirs.Delete(); return true; }, BillItems(), aMean);
}

void BM_OursVariableCascade(benchmark::State& state)
{
    TOursVariable ours;
    TimeDeletes(state, [&] { ours.Fill(); }, [&] { return ours.Delete(); }, VariableItems(), g_varOurs);
    if (!ours.Check()) state.SkipWithError("the records left differ from the expected ones");
}

void SqliteVariableCascade(benchmark::State& state, double& aMean)
{
    TTheirsVariable theirs;
    TimeDeletes(state, [&] { theirs.Fill(); }, [&] { theirs.Delete(); return true; }, VariableItems(), aMean);
    if (!theirs.Check()) state.SkipWithError("the records left differ from the expected ones");
}

void BM_OursProjectRoles(benchmark::State& state)
{
    TOursRoles ours;
    TimeDeletes(state, [&] { ours.Fill(); }, [&] { return ours.Delete(); }, RoleItems(), g_rolesOurs);
    if (!ours.Check()) state.SkipWithError("the records left differ from the expected ones");
}

void SqliteProjectRoles(benchmark::State& state, double& aMean)
{
    TTheirsRoles theirs;
    TimeDeletes(state, [&] { theirs.Fill(); }, [&] { theirs.Delete(); return true; }, RoleItems(), aMean);
    if (!theirs.Check()) state.SkipWithError("the records left differ from the expected ones");
}

// Registers a SQLite case as "<case>/sqlite", with sync and journal off as the goal compares (its
// mean to aMean), and as "<case>/sqlite_durable" (its mean to aDurable).
void RegisterSqliteCase(const std::string& aCase, void (*aRun)(benchmark::State&, double&), double& aMean,
                        double& aDurable)
{
    benchmark::RegisterBenchmark((aCase + "/sqlite").c_str(), [aRun, &aMean](benchmark::State& state) {
        aRun(state, aMean);
    })->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark((aCase + "/sqlite_durable").c_str(), [aRun, &aDurable](benchmark::State& state) {
        const TSqliteDurable durable;
        aRun(state, aDurable);
    })->Iterations(1)->UseRealTime();
}

void BM_OursComponentCascade(benchmark::State& state)
{
    TOurs ours;
    TimeDeletes(state, [&] { ours.Fill(); }, [&] { return ours.Delete(); }, ComponentItems(), g_ours);
}

void BM_SqliteComponentCascade(benchmark::State& state)
{
    TTheirs theirs;
    TimeDeletes(state, [&] { theirs.Fill(); }, [&] { theirs.Delete(); return true; }, ComponentItems(), g_theirs);
}

// The line under a case's goal line: the same case against SQLite durable, when both ran.
void DurableLine(double aOurs, double aDurable)
{
    if (aOurs > 0 && aDurable > 0)
        std::printf("  against SQLite with its rollback journal and synchronous=FULL: SQLite %.3f s; our speed / "
                    "SQLite's = %.2f (reported)\n",
                    aDurable, aDurable / aOurs);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kw_records=", 13) == 0)
            g_records = std::max(1, std::atoi(argv[i] + 13));
        else if (std::strncmp(argv[i], "--kw_bill_positions=", 20) == 0)
            g_positions = std::max(1, std::atoi(argv[i] + 20));
        else if (std::strncmp(argv[i], "--kw_variable_lines=", 20) == 0)
            g_varLines = std::clamp(std::atoi(argv[i] + 20), 1, kMaxVariableLines);
        else if (std::strncmp(argv[i], "--kw_variable_texts=", 20) == 0)
            g_varTexts = std::max(1, std::atoi(argv[i] + 20));
        else if (std::strncmp(argv[i], "--kw_variable_sibling=", 22) == 0)
            g_varSibling = std::clamp(std::atoi(argv[i] + 22), 1, kMaxVariableLines);
        else if (std::strncmp(argv[i], "--kw_roles=", 11) == 0)
            g_roles = std::max(1, std::atoi(argv[i] + 11));
        else
            args.push_back(argv[i]);
    }
    // Forked before any database is open here.
    g_reader = std::make_unique<TReader>();
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RegisterBenchmark("component_cascade/ours", BM_OursComponentCascade)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("component_cascade/sqlite", BM_SqliteComponentCascade)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("bill_cascade/ours", BM_OursBillCascade)->Iterations(1)->UseRealTime();
    RegisterSqliteCase("bill_cascade", SqliteBillCascade, g_billTheirs, g_billDurable);
    benchmark::RegisterBenchmark("bill_cascade/ours_reader", BM_OursBillCascadeReader)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("variable_cascade/ours", BM_OursVariableCascade)->Iterations(1)->UseRealTime();
    RegisterSqliteCase("variable_cascade", SqliteVariableCascade, g_varTheirs, g_varDurable);
    benchmark::RegisterBenchmark("project_roles/ours", BM_OursProjectRoles)->Iterations(1)->UseRealTime();
    RegisterSqliteCase("project_roles", SqliteProjectRoles, g_rolesTheirs, g_rolesDurable);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_reader.reset();
    std::printf("\ncache budget of each side: SQLite cache_size=-%lld (KiB), ours %lld key nodes of %d bytes per key file\n",
                static_cast<long long>(kCacheBudgetKiB), static_cast<long long>(kCacheBudgetKiB * 1024 / kKeyNodeSize),
                kKeyNodeSize);
    if (g_ours > 0 && g_theirs > 0)
        std::printf("%d partial quantities and relations: ours %.3f s, SQLite %.3f s; our speed / SQLite's = %.2f\n",
                    g_records, g_ours, g_theirs, g_theirs / g_ours);
    if (g_billOurs > 0 && g_billTheirs > 0)
        std::printf("%d positions, structure entries and offer lines per bidder (%d bidders): ours %.3f s, SQLite "
                    "%.3f s; our speed / SQLite's = %.2f (goal >= 1.0 in every run)\n",
                    g_positions, kBidders, g_billOurs, g_billTheirs, g_billTheirs / g_billOurs);
    DurableLine(g_billOurs, g_billDurable);
    if (g_readerIdle.LookUps > 0 && g_readerCascade.LookUps > 0) {
        const auto line = [](const char* aWhen, const TReaderResult& r) {
            std::printf("  %s: %lld look-ups, p50 %.3f ms, p99 %.3f ms, longest %.3f ms, refused (4319) %lld, raised %lld\n",
                        aWhen, static_cast<long long>(r.LookUps), r.P50Ms, r.P99Ms, r.MaxMs,
                        static_cast<long long>(r.Refused), static_cast<long long>(r.Failed));
        };
        std::printf("a reader process's look-ups of positions by index '1' in the bill's database:\n");
        line("no cascade (0.5 s)", g_readerIdle);
        std::printf("  during the bill cascade (%.3f s):\n", g_readerCascadeSeconds);
        line("bill cascade", g_readerCascade);
        std::printf("  goal: the longest look-up during the cascade below %.0f ms\n", kReaderLongestGoalMs);
    }
    if (g_varOurs > 0 && g_varTheirs > 0)
        std::printf("%d formula lines and %d formula texts of a variable (another's %d of each stay): ours %.3f s, "
                    "SQLite %.3f s; our speed / SQLite's = %.2f (goal >= 1.0)\n",
                    g_varLines, g_varTexts, g_varSibling, g_varOurs, g_varTheirs, g_varTheirs / g_varOurs);
    DurableLine(g_varOurs, g_varDurable);
    if (g_rolesOurs > 0 && g_rolesTheirs > 0)
        std::printf("%d roles of a project per object kind (12 kinds; another project's as many stay): ours %.3f s, "
                    "SQLite %.3f s; our speed / SQLite's = %.2f (goal >= 1.0)\n",
                    g_roles, g_rolesOurs, g_rolesTheirs, g_rolesTheirs / g_rolesOurs);
    DurableLine(g_rolesOurs, g_rolesDurable);
    return 0;
}
