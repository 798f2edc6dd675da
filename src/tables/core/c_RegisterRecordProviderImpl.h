// The process-wide registry of record-object classes: each record class is registered with the
// GUID of its record interface, and a record object can be made from its entry. Registration
// and lookups may come from any thread; entries are never removed.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "StdTbServices.h"

namespace kw {

class TRegisterRecordProviderItem final : public TInterfacedImpl<IRegisterRecordProviderItem> {
public:
    TRegisterRecordProviderItem(TAvaRecordClass aClass, const GUID& aGUID) : FRecordClass(aClass), FRecordGUID(aGUID) {}

    TAvaRecordClass RecordClass() override { return FRecordClass; }
    GUID RecordGUID() override { return FRecordGUID; }
    // The class's parameterless constructor; nil for a class without one.
    ComPtr<IAvaRecord> GetAvaRecord() override;

private:
    TAvaRecordClass FRecordClass;
    GUID FRecordGUID;
};

class TRegisterRecordProvider final : public TInterfacedImpl<IRegisterRecordProvider> {
public:
    void RegisterRecord(TAvaRecordClass aClass, const GUID& AGUID) override;
    ComPtr<IRegisterRecordProviderItem> FindByClass(TAvaRecordClass aClass) override;
    ComPtr<IRegisterRecordProviderItem> FindByGUID(const GUID& AGUID) override;
    std::size_t Count();

private:
    std::mutex FLock;
    // In registration order.
    std::vector<ComPtr<TRegisterRecordProviderItem>> FItems;
};

// The registry as the unit's start-up left it (GetRegisterRecordProvider's object); nil
// before. The unit's shut-down leaves it: the registry lives as long as the process.
extern ComPtr<IRegisterRecordProvider> RegisterRecordProvider;

// The unit's start-up step: makes the registry and sets RegisterRecordProvider. Never throws.
void RegisterRecordProviderInitialization() noexcept;
// Drops the registry and the variable, so that the next GetRegisterRecordProvider makes a new,
// empty one (tests only; nothing may hold entries across it).
void ResetRegisterRecordProviderForTests() noexcept;

}  // namespace kw
