// The one loop behind every DeleteAll... routine of the tables: it deletes, last key first, every
// record of a table that a filter key selects, through the table's own delete (so each record's
// cascade runs) and a database locker, as one unit of work (DbWorkUnit.h). Each DeleteAll...
// routine is declared in its table's header and calls the loop directly. Used on the thread that
// uses the databases.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "DbWorkUnit.h"
#include "GlobalDatabases.h"
#include "QUtils.h"
#include "c_AvaInterfaces.h"
#include "core/OwnerCascade.h"
#include "kernel/DbKernel.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {

// Above this many selected records the batch form holds the database's write lock once over
// the whole loop instead of once per delete.
inline constexpr std::int32_t kDeleteAllBatchThreshold = 100;

// The table a loop works on: its class with the letter and both record lengths it is made with.
struct TDeleteAllTable {
    TStdTBClass Class = nullptr;
    char Letter = 0;
    std::int32_t DbRecLen = 0;
    std::int32_t TbRecLen = 0;
};

// True for a filter key that would select every record: empty, or starting with the fill
// character (the engine ends a key prefix at its first fill character). The loops delete
// nothing for it.
inline bool DeleteAllKeySelectsEverything(const string255& aFilterKey)
{
    return aFilterKey.empty() || aFilterKey.bytes()[0] == DK_FILL_CHAR;
}

// True when aFilterKey on aFilterIndex of a TTable selects the records of one owner
// (KeySelectsOneOwner over the index's parts when the table's layout declares them).
template <class TTable>
bool DeleteAllKeySelectsOneOwner(char aFilterIndex, const string255& aFilterKey)
{
    const char index = static_cast<char>(aFilterIndex & ~kStdTbFromRecord);
    if constexpr (requires { TTable::KeyPartsOf(index); })
        return KeySelectsOneOwner(TTable::KeyPartsOf(index), aFilterKey);
    else
        return KeySelectsOneOwner({}, aFilterKey);
}

// Releases a locker's locks and a held database write lock when a delete run ends, whichever
// way; either may be null. The write lock can be handed over once the run has taken it.
class TDeleteAllRelease {
public:
    TDeleteAllRelease(IDatabaseLocker* aLocker, IStdDB* aLockedDb) : FLocker(aLocker), FLockedDb(aLockedDb) {}
    ~TDeleteAllRelease()
    {
        try {
            if (FLockedDb) FLockedDb->UnLockDb();
            if (FLocker) FLocker->ReleaseLocks();
        } catch (...) {
            // A release that raises while the run unwinds must not end the process.
        }
    }
    TDeleteAllRelease(const TDeleteAllRelease&) = delete;
    TDeleteAllRelease& operator=(const TDeleteAllRelease&) = delete;
    void HoldWriteLock(IStdDB* aDb) { FLockedDb = aDb; }

private:
    IDatabaseLocker* FLocker;
    IStdDB* FLockedDb;
};

// The tables the loops make, kept while the outermost loop of a thread runs: a cascade runs a
// loop over the same dependent tables for every record it deletes, and most of them find
// nothing. A loop takes an idle table of its kind (database, class, letter, record lengths)
// when there is one and hands it back when it ends; a table in use by a loop further out is not
// idle, so nested loops of one kind each have their own. When the outermost loop ends the idle
// tables are freed.
class TDeleteAllTables {
public:
    // Counts a running loop for the lifetime of the object.
    class TScope {
    public:
        TScope() { ++Tables().FDepth; }
        ~TScope()
        {
            TDeleteAllTables& tables = Tables();
            if (--tables.FDepth == 0) tables.FreeIdle();
        }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;
    };

    // A table of aTable's kind on aDb for the running loop: an idle one, or a new one; nil when
    // it cannot be made.
    static TStdTB* Take(IStdDB* aDb, const TDeleteAllTable& aTable)
    {
        std::vector<TIdle>& idle = Tables().FIdle;
        for (std::size_t i = idle.size(); i-- > 0;) {
            TIdle& entry = idle[i];
            if (entry.Db != aDb || entry.Class != aTable.Class || entry.Letter != aTable.Letter ||
                entry.DbRecLen != aTable.DbRecLen || entry.TbRecLen != aTable.TbRecLen)
                continue;
            TStdTB* table = entry.Table;
            idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
            // A database closed meanwhile leaves the table without it: a new one is made.
            if (table->Db().get() == aDb) return table;
            table->ReleaseObject();
            break;
        }
        return aTable.Class->Create(aDb, aTable.Letter, aTable.DbRecLen, aTable.TbRecLen);
    }
    // aTable's table back from a loop that ends; outside of every loop it is freed.
    static void Give(IStdDB* aDb, const TDeleteAllTable& aTable, TStdTB* aTableObject)
    {
        if (!aTableObject) return;
        TDeleteAllTables& tables = Tables();
        if (tables.FDepth <= 0) {
            aTableObject->ReleaseObject();
            return;
        }
        try {
            tables.FIdle.push_back({aDb, aTable.Class, aTable.Letter, aTable.DbRecLen, aTable.TbRecLen, aTableObject});
        } catch (...) {
            aTableObject->ReleaseObject();
        }
    }

private:
    struct TIdle {
        IStdDB* Db;
        TStdTBClass Class;
        char Letter;
        std::int32_t DbRecLen;
        std::int32_t TbRecLen;
        TStdTB* Table;
    };

    static TDeleteAllTables& Tables()
    {
        thread_local TDeleteAllTables tables;
        return tables;
    }
    void FreeIdle() noexcept
    {
        std::vector<TIdle> idle;
        idle.swap(FIdle);
        for (const TIdle& entry : idle) {
            try {
                entry.Table->ReleaseObject();
            } catch (...) {
                // A table that raises while it is freed must not end the loop's caller.
            }
        }
    }

    std::int32_t FDepth = 0;
    std::vector<TIdle> FIdle;
};

// A loop's table: taken from the idle ones (or made) and handed back when the loop ends.
class TDeleteAllTableUse {
public:
    TDeleteAllTableUse(IStdDB* aDb, const TDeleteAllTable& aTable)
        : FDb(aDb), FKind(aTable), FTable(TDeleteAllTables::Take(aDb, aTable))
    {
    }
    ~TDeleteAllTableUse() { TDeleteAllTables::Give(FDb, FKind, FTable); }
    TDeleteAllTableUse(const TDeleteAllTableUse&) = delete;
    TDeleteAllTableUse& operator=(const TDeleteAllTableUse&) = delete;
    TStdTB* get() const { return FTable; }

private:
    IStdDB* FDb;
    TDeleteAllTable FKind;
    TStdTB* FTable;
};

// TTable is the concrete table class (the deleting call and the extra step see it).
template <class TTable>
class TDeleteAllLoop {
public:
    // The step run for every record before its delete (a read, a child's cascade, ...).
    using TExtraStep = std::function<void(TTable& aTable, const string255& aKey)>;
    // The delete of one record by its unique key on aIndex; false stops the loop.
    using TDeleteCall = std::function<bool(TTable& aTable, char aIndex, const string255& aKey)>;

    // aDb may be nil (the database is not open): Run then deletes nothing and answers false.
    TDeleteAllLoop(IStdDB* aDb, const TDeleteAllTable& aTable) : FDb(aDb), FTable(aTable) {}
    // The database of a process-wide slot.
    TDeleteAllLoop(TGlobalDbSlot aSlot, const TDeleteAllTable& aTable) : TDeleteAllLoop(GlobalDb(aSlot), aTable) {}
    // A table the caller keeps (a process-wide one): the loop deletes through it, locks aDb and
    // never frees the table. Both must be non-nil for Run to delete anything.
    TDeleteAllLoop(IStdDB* aDb, TTable* aBorrowed) : FDb(aDb), FBorrowed(aBorrowed) {}

    // The index the deleting call gets; without it the unique index of the walk (the index of
    // the keys the loop hands to it).
    TDeleteAllLoop& DeleteOn(char aIndex)
    {
        FDeleteIndex = aIndex;
        return *this;
    }
    // The unique index of the key walk ('1' unless set).
    TDeleteAllLoop& UniqueIndex(char aIndex)
    {
        FUniqueIndex = aIndex;
        return *this;
    }
    // The batch form: with more than kDeleteAllBatchThreshold selected records one LockDb(true)
    // brackets the whole loop (a refused lock leaves the per-delete locks alone).
    TDeleteAllLoop& Batch()
    {
        FBatch = true;
        return *this;
    }
    // For a table whose walk index repeats keys (several records under one key): a delete makes
    // progress when the selected records became fewer, not when another key comes back.
    TDeleteAllLoop& SharedKeys()
    {
        FSharedKeys = true;
        return *this;
    }
    TDeleteAllLoop& ExtraStep(TExtraStep aStep)
    {
        FExtraStep = std::move(aStep);
        return *this;
    }
    // Replaces the table's DeleteRec (DeleteKatRec, a delete at a position, ...).
    TDeleteAllLoop& DeleteCall(TDeleteCall aCall)
    {
        FDeleteCall = std::move(aCall);
        return *this;
    }

    // Deletes every record aFilterKey selects on aFilterIndex, the last one first. True when all
    // of them went (also when there were none, and for a key that selects no single owner, see
    // DeleteAllKeySelectsOneOwner, where nothing is deleted); false when a delete failed, when a
    // walk for the next key failed or timed out (the database object's error says which), when the
    // same key came back after its
    // delete (no progress), when the database is not open or the table cannot be made. The
    // locker's locks are released and the table handed back (TDeleteAllTables) on every path;
    // exceptions propagate.
    bool Run(char aFilterIndex, const string255& aFilterKey)
    {
        if (!DeleteAllKeySelectsOneOwner<TTable>(aFilterIndex, aFilterKey)) return true;
        if (!FDb) return false;
        const TDeleteAllTables::TScope scope;
        std::optional<TDeleteAllTableUse> owned;
        TTable* table = FBorrowed;
        if (!table) {
            if (!FTable.Class || !FTable.Class->Create) return false;
            owned.emplace(FDb, FTable);
            table = dynamic_cast<TTable*>(owned->get());
        }
        if (!table) return false;
        const char deleteIndex = FDeleteIndex ? FDeleteIndex : FUniqueIndex;
        string255 key = table->GetLastKey(nullptr, FUniqueIndex, aFilterIndex, aFilterKey, false);
        if (key.empty()) return NoneLeft();
        // Every delete of the run, and the cascades they run, is one unit of work. The unit that
        // begins here takes the write locks: what was read before may have changed, so the last
        // key is read again under them. Inside a running unit that holds this database's lock
        // nothing came between; one that was refused it (or began before it was opened) did not.
        const auto* stdDb = dynamic_cast<TStdDb*>(FDb);
        const bool heldBefore = TDbWorkUnit::Active() && stdDb && TDbWorkUnit::Holds(stdDb->DbDataObject());
        const TDbWorkUnit unit(FDb);
        if (!heldBefore) key = table->GetLastKey(nullptr, FUniqueIndex, aFilterIndex, aFilterKey, false);
        const ComPtr<IDatabaseLocker> locker = CoDatabaseLocker::Create(ComPtr<IStdDB>(FDb));
        const TDeleteAllRelease release(locker.get(), nullptr);
        IStdDB* batchDb = nullptr;
        if (FBatch && table->GetRecCount(nullptr, aFilterIndex, aFilterKey) > kDeleteAllBatchThreshold &&
            FDb->LockDb(true) == 0)
            batchDb = FDb;
        const TDeleteAllRelease unlock(nullptr, batchDb);

        string255 handled{};
        bool any = false;
        std::int32_t remaining = FSharedKeys ? table->GetRecCount(nullptr, aFilterIndex, aFilterKey) : 0;
        while (!key.empty()) {
            // A delete that removed nothing (a refused lock) hands the same key back.
            if (!FSharedKeys && any && key == handled) return false;
            if (locker) locker->Lock();
            if (FExtraStep) FExtraStep(*table, key);
            const bool deleted = FDeleteCall ? FDeleteCall(*table, deleteIndex, key) : table->DeleteRec(deleteIndex, key);
            if (!deleted) return DeleteFailed(*table);
            if (FSharedKeys) {
                const std::int32_t now = table->GetRecCount(nullptr, aFilterIndex, aFilterKey);
                if (now >= remaining) return false;
                remaining = now;
            }
            handled = key;
            any = true;
            TDbWorkUnit::Slice();
            key = table->GetLastKey(nullptr, FUniqueIndex, aFilterIndex, aFilterKey, false);
        }
        return NoneLeft();
    }

private:
    // After a walk that found no key: whether none is left. A read that failed or timed out
    // tells nothing of what remains: the run stops there and reports it, and the unit of work it
    // runs in (the owner's delete) gives up what it did, so that the owner stays.
    bool NoneLeft() const
    {
        const std::int32_t code = FDb->GetError();
        if (code == 0 || code == DKE_NoRecordFound || code == DKE_KeyMissing) return true;
        TDbWorkUnit::Fail(code);
        return false;
    }

    // After a delete that answered false: the run stops. One that a failed call of the file
    // layer or a wait that ran out stopped (not a record another user holds) also gives up the
    // unit of work it runs in, as NoneLeft does: the owner's delete must not go out without it.
    bool DeleteFailed(TTable& aTable) const
    {
        const std::int32_t code = aTable.LastError() != 0 ? aTable.LastError() : FDb->GetError();
        if (code == DKE_FileIoError || code == DKE_SharingConflict) TDbWorkUnit::Fail(code);
        return false;
    }

    IStdDB* FDb;
    TDeleteAllTable FTable;
    TTable* FBorrowed = nullptr;
    char FDeleteIndex = 0;
    char FUniqueIndex = '1';
    bool FBatch = false;
    bool FSharedKeys = false;
    TExtraStep FExtraStep;
    TDeleteCall FDeleteCall;
};

}  // namespace kw
