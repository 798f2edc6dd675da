// The SQLite side of the comparison benchmarks: one open connection with the statements' common
// chores (run a script, prepare, bind a blob, step once and reset). A benchmark's SQLite class
// derives from it. One thread per connection.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace kwbench {

// SQLite with sync and journal off: the baseline the benchmarks' goals compare with.
inline constexpr const char* kSqliteUnsyncedPragmas = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;";
// SQLite as it keeps its promise after a power cut, as our side does with its journal and syncs:
// its rollback journal and synchronous=FULL.
inline constexpr const char* kSqliteDurablePragmas = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;";

class TSqliteDb {
public:
    // Opens (or creates) the database file aPath and runs aSettings (pragmas); raises when either
    // fails.
    TSqliteDb(const std::string& aPath, const char* aSettings)
    {
        if (sqlite3_open(aPath.c_str(), &db_) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("sqlite open");
        }
        if (aSettings) Exec(aSettings);
    }
    ~TSqliteDb() { sqlite3_close(db_); }
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

protected:
    // Runs a script; raises with its text when a statement fails.
    void Exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
    }
    // A prepared statement the caller finalizes; raises with its text when it does not compile.
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
        return st;
    }
    // Binds the bytes as a blob to parameter i (1-based); SQLite keeps its own copy.
    static void Bind(sqlite3_stmt* st, int i, const std::string& bytes)
    {
        sqlite3_bind_blob(st, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    // Steps a statement that returns no row and resets it; true when it ran to its end.
    static bool Done(sqlite3_stmt* st)
    {
        const bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return ok;
    }

    sqlite3* db_ = nullptr;
};

}  // namespace kwbench
