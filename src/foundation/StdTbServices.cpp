/*
 * Keeps the process-wide table registry behind a mutex and forwards table lookups to it. Lookups
 * take their own reference through TableRegistry and call the registry after the lock is released,
 * so a concurrent SetTableRegistry cannot free it during the call.
 */
#include "StdTbServices.h"

#include <mutex>

namespace kw {

namespace {

std::mutex gRegistryMutex;
ComPtr<IRegisterTableProvider> gTableRegistry;

}  // namespace

void SetTableRegistry(ComPtr<IRegisterTableProvider> registry) {
    // Declared before the lock guard, so it is destroyed after it; releasing the old registry may
    // then call back in here without deadlocking.
    ComPtr<IRegisterTableProvider> old;  // released outside the lock
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    old = std::move(gTableRegistry);
    gTableRegistry = std::move(registry);
}

ComPtr<IRegisterTableProvider> TableRegistry() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    return gTableRegistry;
}

void FindTableItem(char ADBTyp, char ATB, ComPtr<IRegisterTableProviderItem>& AItem) {
    const ComPtr<IRegisterTableProvider> registry = TableRegistry();
    // Without a registry the caller's previous item is still replaced by nil.
    AItem = registry ? registry->ItemByKey(ADBTyp, ATB) : nullptr;
}

void FindTableItemByRecord(char ADBTyp, IInterface* ARecord, ComPtr<IRegisterTableProviderItem>& AItem) {
    const ComPtr<IRegisterTableProvider> registry = TableRegistry();
    AItem = registry ? registry->ItemByRecord(ADBTyp, ARecord) : nullptr;
}

void FindTableItemByRecordType(IAvaRecord* ARecord, ComPtr<IRegisterTableProviderItem>& AItem) {
    const ComPtr<IRegisterTableProvider> registry = TableRegistry();
    AItem = registry ? registry->ItemByRecordType(ARecord) : nullptr;
}

void StdTbServices_Finalize() noexcept {
    try {
        SetTableRegistry(nullptr);
    } catch (...) {
        // a registry whose release throws is dropped all the same
    }
}

}  // namespace kw
