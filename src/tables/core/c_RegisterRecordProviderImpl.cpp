/*
 * Keeps a list of record classes paired with GUIDs behind one mutex and makes the single registry
 * object on demand behind another. Start-up publishes that object in RegisterRecordProvider and
 * hands the database provider two functions, one that fetches the registry and one that makes a
 * record over a buffer. Lookups scan in registration order and return counted references, so a
 * caller can go on using an entry after the lock is released.
 */
#include "core/c_RegisterRecordProviderImpl.h"

#include "c_StdDBProvider.h"

namespace kw {
namespace {

std::mutex gProviderLock;
ComPtr<IRegisterRecordProvider> gProvider;

}  // namespace

ComPtr<IRegisterRecordProvider> RegisterRecordProvider;

ComPtr<IAvaRecord> TRegisterRecordProviderItem::GetAvaRecord()
{
    if (!FRecordClass || !FRecordClass->Create) return nullptr;
    return FRecordClass->Create();
}

void TRegisterRecordProvider::RegisterRecord(TAvaRecordClass aClass, const GUID& AGUID)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Only the pair of class and GUID counts as a duplicate: the same class under a second GUID
    // gets its own entry, and FindByClass then returns the one registered first.
    for (const auto& item : FItems)
        if (item->RecordClass() == aClass && SameGuid(item->RecordGUID(), AGUID)) return;
    FItems.emplace_back(new TRegisterRecordProviderItem(aClass, AGUID));
}

ComPtr<IRegisterRecordProviderItem> TRegisterRecordProvider::FindByClass(TAvaRecordClass aClass)
{
    std::lock_guard<std::mutex> lock(FLock);
    for (const auto& item : FItems)
        if (item->RecordClass() == aClass) return ComPtr<IRegisterRecordProviderItem>(item.get());
    return nullptr;
}

ComPtr<IRegisterRecordProviderItem> TRegisterRecordProvider::FindByGUID(const GUID& AGUID)
{
    std::lock_guard<std::mutex> lock(FLock);
    for (const auto& item : FItems)
        if (SameGuid(item->RecordGUID(), AGUID)) return ComPtr<IRegisterRecordProviderItem>(item.get());
    return nullptr;
}

std::size_t TRegisterRecordProvider::Count()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FItems.size();
}

ComPtr<IRegisterRecordProvider> GetRegisterRecordProvider()
{
    std::lock_guard<std::mutex> lock(gProviderLock);
    // Tested and made under the lock, so two threads that ask first at the same time get the same
    // object.
    if (!gProvider) gProvider = ComPtr<IRegisterRecordProvider>(new TRegisterRecordProvider());
    return gProvider;
}

void RegisterRecordProviderInitialization() noexcept
{
    try {
        RegisterRecordProvider = GetRegisterRecordProvider();
    } catch (...) {
        // Without memory for the registry it is made at the first lookup instead.
    }
    // The database provider reaches record classes through these; they stay for the process.
    static const TStdDbRecordClasses kRecordClasses{GetRegisterRecordProvider, TCoFactory::CoCreateAvaRecord};
    SetStdDbRecordClasses(&kRecordClasses);
}

void ResetRegisterRecordProviderForTests() noexcept
{
    ComPtr<IRegisterRecordProvider> old;
    {
        // The registry leaves the global under the lock but is released by old's destructor at the
        // end of the function, when the lock is no longer held.
        std::lock_guard<std::mutex> lock(gProviderLock);
        old = std::move(gProvider);
    }
    RegisterRecordProvider = nullptr;
}

}  // namespace kw
