/*
 * Keeps one process-wide registry pointer behind a mutex. Each lookup takes its own reference
 * under the lock and queries the registry after letting the lock go, so the registry may itself
 * look up during a call, and one replaced meanwhile lives until the lookup ends.
 */
#include "c_RegisterTableProvider.h"

#include <mutex>

namespace kw {

namespace {

std::mutex gProviderMutex;
ComPtr<IRegisterTableProvider> gProvider;

}  // namespace

void SetRegisterTableProvider(ComPtr<IRegisterTableProvider> AProvider) {
    ComPtr<IRegisterTableProvider> old;  // released outside the lock: its release may look up
    // Declared after old and therefore destroyed before it: the mutex is already free when old
    // drops its reference.
    std::lock_guard<std::mutex> lock(gProviderMutex);
    old = std::move(gProvider);
    gProvider = std::move(AProvider);
}

ComPtr<IRegisterTableProvider> RegisterTableProvider() {
    std::lock_guard<std::mutex> lock(gProviderMutex);
    return gProvider;
}

void FindTableItem(char ADBTyp, char ATB, ComPtr<IRegisterTableProviderItem>& AItem) {
    const ComPtr<IRegisterTableProvider> provider = RegisterTableProvider();
    // AItem is overwritten on a miss too, so no entry of an earlier lookup survives in it.
    AItem = provider ? provider->ItemByKey(ADBTyp, ATB) : nullptr;
}

void FindTableItemByRecord(char ADBTyp, IInterface* ARecord, ComPtr<IRegisterTableProviderItem>& AItem) {
    const ComPtr<IRegisterTableProvider> provider = RegisterTableProvider();
    const ComPtr<IAvaRecord> record = ComPtr<IInterface>(ARecord).As<IAvaRecord>();
    AItem = provider && record ? provider->ItemByRecord(ADBTyp, record.get()) : nullptr;
}

void FindTableItemByRecordType(IAvaRecord* ARecord, ComPtr<IRegisterTableProviderItem>& AItem) {
    const ComPtr<IRegisterTableProvider> provider = RegisterTableProvider();
    AItem = provider ? provider->ItemByRecordType(ARecord) : nullptr;
}

void RegisterTableProviderFinalization() noexcept {
    try {
        SetRegisterTableProvider(nullptr);
    } catch (...) {
        // a registry whose release throws is dropped all the same
    }
}

}  // namespace kw
