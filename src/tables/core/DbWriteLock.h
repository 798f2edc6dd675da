// The write lock of one database held for a scope: tables whose delete, or whose check and
// write, must not interleave with another process's writes take it around the whole step.
// The database's lock nests, so the writes inside take it again. Used on the thread that
// uses the database.
#pragma once

#include "c_AvaInterfaces.h"

namespace kw {

// Takes LockDb(true) on construction and releases it on destruction when it was granted (also
// while an exception unwinds). A nil database or a refused lock leaves nothing to release; the
// steps inside then lock per write as they do without it.
class TDbWriteLock {
public:
    explicit TDbWriteLock(const ComPtr<IStdDB>& aDb) : FDb(aDb) { FLocked = FDb && FDb->LockDb(true) == 0; }
    ~TDbWriteLock()
    {
        try {
            if (FLocked) FDb->UnLockDb();
        } catch (...) {
            // A release that raises while a step unwinds must not end the process.
        }
    }
    TDbWriteLock(const TDbWriteLock&) = delete;
    TDbWriteLock& operator=(const TDbWriteLock&) = delete;

    bool Locked() const { return FLocked; }

private:
    ComPtr<IStdDB> FDb;
    bool FLocked = false;
};

}  // namespace kw
