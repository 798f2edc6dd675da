// Counts the syncs SQLite asks of its files: a file system layer (VFS) over the default one that
// passes every call of a file on and counts xSync. Installed as the default for the process, so
// the connections opened after it go through it. For the benchmarks' reports.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kwbench {

class SqliteSyncCounter {
public:
    // Installs the layer once per process (later calls only hand the count back).
    static bool Install()
    {
        if (real_) return true;
        real_ = sqlite3_vfs_find(nullptr);
        if (!real_) return false;
        vfs_ = *real_;
        vfs_.zName = "kw_sync_counter";
        vfs_.szOsFile = static_cast<int>(sizeof(TFile)) + real_->szOsFile;
        vfs_.xOpen = Open;
        vfs_.pNext = nullptr;
        if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) {
            real_ = nullptr;
            return false;
        }
        return true;
    }
    static long long Syncs() { return syncs_.load(); }

private:
    // The layer's file: the default VFS's file lies right behind it.
    struct TFile {
        sqlite3_file Base;
        sqlite3_file* Real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<TFile*>(f)->Real; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* own = reinterpret_cast<TFile*>(file);
        own->Real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(TFile));
        std::memset(own->Real, 0, static_cast<std::size_t>(real_->szOsFile));
        const int rc = real_->xOpen(real_, name, own->Real, flags, outFlags);
        // Without methods the file was not opened and is not closed.
        own->Base.pMethods = own->Real->pMethods ? Methods(own->Real->pMethods->iVersion) : nullptr;
        return rc;
    }

    static const sqlite3_io_methods* Methods(int version)
    {
        static sqlite3_io_methods methods[4];
        const int v = std::clamp(version, 1, 3);
        sqlite3_io_methods& m = methods[v];
        m.iVersion = v;
        m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
        m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), b, n, at); };
        m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
            return Real(f)->pMethods->xWrite(Real(f), b, n, at);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); };
        m.xSync = [](sqlite3_file* f, int flags) {
            ++syncs_;
            return Real(f)->pMethods->xSync(Real(f), flags);
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); };
        m.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        m.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); };
        m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
        if (m.iVersion >= 2) {
            m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int at, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), at, n, flags); };
            m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int drop) { return Real(f)->pMethods->xShmUnmap(Real(f), drop); };
        }
        if (m.iVersion >= 3) {
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), at, n, out); };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); };
        }
        return &m;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline std::atomic<long long> syncs_{0};
};

}  // namespace kwbench
