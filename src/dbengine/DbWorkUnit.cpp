#include "DbWorkUnit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Clock.h"
#include "TestPoint.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "std_db.h"

namespace kw {
namespace {

// The state of the process's outermost unit; the databases of one thread.
struct TUnitState {
    int Depth = 0;
    // Locked by the unit, in the order they were locked.
    std::vector<TStdDbData*> Held;
    // Written since the last publication, in the order their writes were first seen.
    std::vector<TStdDbData*> Written;
    // Since the last publication: (child, owner) when the first must go out before the second.
    std::vector<std::pair<TStdDbData*, TStdDbData*>> Before;
    // The database each running unit deletes in, outermost first (nullptr: none of ours).
    std::vector<TStdDbData*> Owners;
    TStdDbData* Owner = nullptr;
    std::int64_t LastPublished = 0;
    // The code of the first publication that failed (it was undone); from then on nothing more
    // of the unit goes out: every later publication gives its changes up.
    std::int32_t Failed = 0;
};

TUnitState& Unit()
{
    static TUnitState* state = new TUnitState();
    return *state;
}

std::int64_t NowMs()
{
    const std::int64_t freq = QueryPerformanceFrequency();
    return freq > 0 ? QueryPerformanceCounter() / (freq / 1000) : 0;
}

bool MayWrite(TStdDbData& aData)
{
    bool writable = false;
    return aData.GetnDbHandle() != kStdDbNoHandle && iDK_IsWritable(aData.GetnDbHandle(), writable) == 0 && writable;
}

// Notes the held databases whose write gate this process holds now (they have been written).
void NoteWrites(TUnitState& aUnit)
{
    for (TStdDbData* data : aUnit.Held)
        if (DK_WriteGateHeld(data->GetnDbHandle()) &&
            std::find(aUnit.Written.begin(), aUnit.Written.end(), data) == aUnit.Written.end())
            aUnit.Written.push_back(data);
}

// Whether aTo must go out after aFrom: a chain of Before pairs leads from one to the other.
bool Reaches(const TUnitState& aUnit, TStdDbData* aFrom, TStdDbData* aTo)
{
    std::vector<TStdDbData*> open{aFrom}, seen{aFrom};
    while (!open.empty()) {
        TStdDbData* at = open.back();
        open.pop_back();
        for (const auto& [child, owner] : aUnit.Before) {
            if (child != at || std::find(seen.begin(), seen.end(), owner) != seen.end()) continue;
            if (owner == aTo) return true;
            seen.push_back(owner);
            open.push_back(owner);
        }
    }
    return false;
}

// The written databases in the order they go out: none before a database that must precede
// it; otherwise in the order of their first writes, the owner's last.
std::vector<TStdDbData*> PublicationOrder(const TUnitState& aUnit)
{
    std::vector<TStdDbData*> waiting = aUnit.Written;
    const auto owner = std::find(waiting.begin(), waiting.end(), aUnit.Owner);
    if (owner != waiting.end()) std::rotate(owner, owner + 1, waiting.end());
    std::vector<TStdDbData*> order;
    while (!waiting.empty()) {
        auto next = std::find_if(waiting.begin(), waiting.end(), [&](TStdDbData* data) {
            return std::none_of(waiting.begin(), waiting.end(),
                                [&](TStdDbData* other) { return other != data && Reaches(aUnit, other, data); });
        });
        // Never without one (the pairs form no cycle, see NoteChildren); the first keeps it going.
        if (next == waiting.end()) next = waiting.begin();
        order.push_back(*next);
        waiting.erase(next);
    }
    return order;
}

// Publishes the written databases (PublicationOrder); aDurable: flushed to the disk.
void Publish(TUnitState& aUnit, bool aDurable)
{
    NoteWrites(aUnit);
    const std::vector<TStdDbData*> order = PublicationOrder(aUnit);
    aUnit.Written.clear();
    aUnit.Before.clear();
    for (TStdDbData* data : order) {
        // After a failure the owners whose children it brought back must stay too: what follows
        // in the order is given up as well.
        if (aUnit.Failed != 0) {
            data->AbandonChanges();
            continue;
        }
        if (const std::int32_t rc = data->PublishChanges(aDurable)) aUnit.Failed = rc;
        TestPoint(aDurable ? "WorkUnit.Flushed" : "WorkUnit.Published");
    }
    aUnit.LastPublished = NowMs();
}

// A nested unit that deleted in aChild ended inside one that deletes in aOwner: what it did
// there goes out before aOwner's database. Where that would close a circle (aOwner's database
// holds children of owners in aChild's), or aOwner's database publishes its writes itself, what
// the unit did so far is published now, before the owner goes.
void NoteChildren(TUnitState& aUnit, TStdDbData* aChild, TStdDbData* aOwner)
{
    if (!aChild || !aOwner || aChild == aOwner || !TDbWorkUnit::Holds(aChild)) return;
    NoteWrites(aUnit);
    // Nothing of it waits (it deleted nothing, or a publication took it out).
    const bool waits = std::find(aUnit.Written.begin(), aUnit.Written.end(), aChild) != aUnit.Written.end() ||
                       std::any_of(aUnit.Before.begin(), aUnit.Before.end(),
                                   [&](const auto& pair) { return pair.second == aChild; });
    if (!waits) return;
    if (TDbWorkUnit::Holds(aOwner) && !Reaches(aUnit, aOwner, aChild)) {
        if (!Reaches(aUnit, aChild, aOwner)) aUnit.Before.emplace_back(aChild, aOwner);
        return;
    }
    Publish(aUnit, false);
}

}  // namespace

TDbWorkUnit::TDbWorkUnit(IStdDB* aOwnerDb)
{
    TUnitState& unit = Unit();
    const auto* ownerDb = dynamic_cast<TStdDb*>(aOwnerDb);
    unit.Owners.push_back(ownerDb ? ownerDb->DbDataObject() : nullptr);
    if (unit.Depth++ > 0) return;
    outermost_ = true;
    unit.Failed = 0;
    TStdDbDatas* datas = PeekStdDbDatas();
    if (!datas) return;
    std::vector<TStdDbData*> open;
    for (TStdDbData* data : datas->Items())
        if (data && MayWrite(*data)) open.push_back(data);
    std::sort(open.begin(), open.end(), [](TStdDbData* a, TStdDbData* b) { return a->GetDBFile() < b->GetDBFile(); });
    for (TStdDbData* data : open) {
        try {
            if (data->LockDB(false) != 0) continue;
        } catch (...) {
            // Left alone like a refused one: the unit must not end before it began.
            continue;
        }
        data->AddRefData();
        unit.Held.push_back(data);
    }
    unit.Owner = unit.Owners.back();
    unit.LastPublished = NowMs();
}

TDbWorkUnit::~TDbWorkUnit()
{
    TUnitState& unit = Unit();
    TStdDbData* const deletedIn = unit.Owners.back();
    unit.Owners.pop_back();
    if (--unit.Depth > 0) {
        try {
            NoteChildren(unit, deletedIn, unit.Owners.back());
        } catch (...) {
            // What is not published now goes out at the outermost unit's end.
        }
        return;
    }
    if (!closed_) Close();
}

bool TDbWorkUnit::End(bool aResult)
{
    if (outermost_ && !closed_) Close();
    return aResult && Unit().Failed == 0;
}

void TDbWorkUnit::Close()
{
    closed_ = true;
    TUnitState& unit = Unit();
    bool published = false;
    try {
        Publish(unit, true);
        published = unit.Failed == 0;
    } catch (...) {
        // The releases below still flush what is left.
    }
    // Released in the opposite order, the owner's last.
    std::vector<TStdDbData*> held;
    held.swap(unit.Held);
    unit.Before.clear();
    const auto owner = std::find(held.begin(), held.end(), unit.Owner);
    if (owner != held.end()) std::rotate(held.begin(), owner, owner + 1);
    unit.Owner = nullptr;
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        try {
            // Once every change is out and its journal emptied, it stands: a lock that cannot be
            // given back then (its entry goes with the lock id) changes nothing of it.
            if (const std::int32_t rc = (*it)->UnLockDB(); rc != 0 && unit.Failed == 0 && !published) unit.Failed = rc;
        } catch (...) {
            // A release that raises must not keep the others locked.
        }
        (*it)->ReleaseData();
    }
}

void TDbWorkUnit::Slice()
{
    TUnitState& unit = Unit();
    if (unit.Depth == 0 || unit.Held.empty()) return;
    NoteWrites(unit);
    const std::int64_t since = NowMs() - unit.LastPublished;
    if (unit.Written.empty() || since < kDbWorkUnitSliceMs) return;
    // A reader of another process that waits for any database the unit holds (or nobody can tell).
    const auto waited = [&] {
        return std::any_of(unit.Held.begin(), unit.Held.end(),
                           [](TStdDbData* data) { return DK_GateWaited(data->GetnDbHandle()); });
    };
    if (since < kDbWorkUnitQuietSliceMs && !waited()) return;
    Publish(unit, false);
    // The reader that the gate kept out gets in only when this process does not take the gate
    // again at once: the unit pauses when one waits. A reader that counts itself in a hair after
    // the look waits until the next point between two records, at worst.
    if (waited()) {
        SleepMs(kDbWorkUnitPauseMs);
        unit.LastPublished = NowMs();
    }
}

void TDbWorkUnit::Fail(std::int32_t aCode)
{
    TUnitState& unit = Unit();
    if (unit.Depth > 0 && unit.Failed == 0) unit.Failed = aCode != 0 ? aCode : static_cast<std::int32_t>(DKE_FileIoError);
}

bool TDbWorkUnit::Active() { return Unit().Depth > 0; }

bool TDbWorkUnit::Holds(const TStdDbData* aData)
{
    const TUnitState& unit = Unit();
    return std::find(unit.Held.begin(), unit.Held.end(), aData) != unit.Held.end();
}

}  // namespace kw
