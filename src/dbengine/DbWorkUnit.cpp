#include "DbWorkUnit.h"

#include <algorithm>
#include <vector>

#include "Clock.h"
#include "TestPoint.h"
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
    TStdDbData* Owner = nullptr;
    std::int64_t LastPublished = 0;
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

// Publishes the written databases, the owner's last; aDurable: flushed to the disk.
void Publish(TUnitState& aUnit, bool aDurable)
{
    NoteWrites(aUnit);
    const auto owner = std::find(aUnit.Written.begin(), aUnit.Written.end(), aUnit.Owner);
    if (owner != aUnit.Written.end()) std::rotate(owner, owner + 1, aUnit.Written.end());
    for (TStdDbData* data : aUnit.Written) {
        data->PublishChanges(aDurable);
        TestPoint(aDurable ? "WorkUnit.Flushed" : "WorkUnit.Published");
    }
    aUnit.Written.clear();
    aUnit.LastPublished = NowMs();
}

}  // namespace

TDbWorkUnit::TDbWorkUnit(IStdDB* aOwnerDb)
{
    TUnitState& unit = Unit();
    if (unit.Depth++ > 0) return;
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
    if (auto* db = dynamic_cast<TStdDb*>(aOwnerDb)) unit.Owner = db->DbDataObject();
    unit.LastPublished = NowMs();
}

TDbWorkUnit::~TDbWorkUnit()
{
    TUnitState& unit = Unit();
    if (--unit.Depth > 0) return;
    try {
        Publish(unit, true);
    } catch (...) {
        // The releases below still flush what is left.
    }
    // Released in the opposite order, the owner's last.
    std::vector<TStdDbData*> held;
    held.swap(unit.Held);
    const auto owner = std::find(held.begin(), held.end(), unit.Owner);
    if (owner != held.end()) std::rotate(held.begin(), owner, owner + 1);
    unit.Owner = nullptr;
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        try {
            (*it)->UnLockDB();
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
    if (unit.Written.empty() || NowMs() - unit.LastPublished < kDbWorkUnitSliceMs) return;
    Publish(unit, false);
    // A reader of another process that the gate kept out gets in only when this process does not
    // take the gate again at once: the unit pauses when one waits for any database it holds (or
    // nobody can tell). A reader that counts itself in a hair after the look waits until the
    // next publication, kDbWorkUnitSliceMs later, at worst.
    if (std::any_of(unit.Held.begin(), unit.Held.end(),
                    [](TStdDbData* data) { return DK_GateWaited(data->GetnDbHandle()); })) {
        SleepMs(kDbWorkUnitPauseMs);
        unit.LastPublished = NowMs();
    }
}

bool TDbWorkUnit::Active() { return Unit().Depth > 0; }

bool TDbWorkUnit::Holds(const TStdDbData* aData)
{
    const TUnitState& unit = Unit();
    return std::find(unit.Held.begin(), unit.Held.end(), aData) != unit.Held.end();
}

}  // namespace kw
