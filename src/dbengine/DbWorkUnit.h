// One unit of work over the databases of this process: a delete cascade (or any run of many
// writes that belong together) holds the write lock of every open database from its start to
// its end instead of taking and releasing it, with a flush each time, around every single write.
// Used by the tables' cascades on the thread that uses the databases.
#pragma once

#include <cstdint>

#include "c_AvaInterfaces.h"

namespace kw {

class TStdDbData;

// How long the writes of a unit keep a reader of another process that waits for them out before
// it publishes what it did so far and lets it in (ms).
inline constexpr std::int64_t kDbWorkUnitSliceMs = 8;
// How long a unit goes without publishing when no reader waits (ms): a publication syncs the
// files, so it comes only as often as readers need it, and this bounds what a process killed
// inside a long unit takes back.
inline constexpr std::int64_t kDbWorkUnitQuietSliceMs = 50;
// How long a unit pauses after such a publication when readers of other processes wait for the
// gate of a database it holds, so that they get in (ms).
inline constexpr std::uint32_t kDbWorkUnitPauseMs = 1;

// The outermost unit of the process takes the write lock (LockDB without messages) of every
// database this process has open and may write, in the order of their data file names, so that
// two units of two processes never wait for each other; one that is refused (another process
// holds it too long, a handle open only to read) is left alone, and its writes then lock as
// they do without a unit. Nested units only count. When the outermost unit ends, the databases
// it wrote are published and flushed in the order below, and every lock is released: once the
// destructor returns, everything the unit did is on disk.
//
// Inside a unit, Slice marks a point between two records where the files are whole: when the
// unit's writes have held the key files' write gates for kDbWorkUnitSliceMs or longer while a
// reader of another process waits for one of them (or nobody can tell, DK_GateWaited), or for
// kDbWorkUnitQuietSliceMs or longer, the databases written since the last such point are
// published (their changes written out and committed, the gate given up, the locks kept), so that
// readers of other processes get in (it pauses for kDbWorkUnitPauseMs then, only when one
// waits). A process killed inside a unit loses what it did since the last publication of each
// database (the write journal undoes it), never more. A publication that fails (a full disk, an I/O error) is undone whole, and so
// is everything of the unit after it, so that no child outlives its owner; End reports it.
//
// The order of a publication keeps every owner until its children are gone in every database.
// Each unit names the database of the records it deletes (aOwnerDb); the children of such a
// record are deleted by units nested in it. When a nested unit ends, the database it deleted in
// must go out before the one of the unit around it (which deletes the owner afterwards), if they
// differ: the unit notes that, for what it has not published yet, and a publication puts the
// children's databases first, deepest first. Among databases that no such rule orders, the order
// stays that of their first writes, the outermost aOwnerDb's last. One database can hold
// owners of one level and children of another (a bill and its contracts' documents, with the
// contracts in another database): when a nested unit's end would have a database go out both
// before and after another, the unit publishes what it did so far at once, there, before the
// owner whose children it just deleted goes, so that no slice ever needs both. A database the
// unit could not lock publishes each of its writes itself: when a nested unit that wrote
// children ends inside one, the unit publishes them first, for the same reason.
class TDbWorkUnit {
public:
    explicit TDbWorkUnit(IStdDB* aOwnerDb = nullptr);
    ~TDbWorkUnit();
    TDbWorkUnit(const TDbWorkUnit&) = delete;
    TDbWorkUnit& operator=(const TDbWorkUnit&) = delete;

    // Ends the outermost unit before its scope does (publishes, flushes and releases as the
    // destructor would), so that its caller learns whether that worked: aResult, or false when a
    // publication of the unit failed (the unit's changes from that publication on were undone
    // whole; what went out before stays, children before their owners). A nested unit only
    // reports a failure so far.
    bool End(bool aResult);

    // Marks the running unit failed with aCode (a read it went by failed or timed out, so that
    // what it would delete is not known): nothing more of it goes out (every later publication
    // gives its changes up) and End reports it. Nothing outside a unit.
    static void Fail(std::int32_t aCode);

    // A point between two records (see above); nothing outside a unit.
    static void Slice();
    // Whether a unit runs in this process, and whether it holds aData's lock.
    static bool Active();
    static bool Holds(const TStdDbData* aData);

private:
    void Close();

    bool outermost_ = false;
    bool closed_ = false;
};

}  // namespace kw
