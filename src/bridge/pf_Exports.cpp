#include "pf_Exports.h"

#include <cstring>

#include "c_ClientManagement.h"
#include "c_Norvane_Utils.h"
#include "dm_SiblingDll.h"
#include "SystemNames.h"

namespace kw {

void FinalizeBridge() noexcept {
    FinalizeClientCollection();
    FinalizeSiblingDlls();
}

}  // namespace kw

namespace {

// The item registered under AUID; nullptr when there is none (or no registry).
kw::TClientCollectionItem* RegisteredItem(const GUID& AUID) {
    kw::TClientCollection* clients = kw::GetClientCollection();
    return clients ? clients->GetItemForUID(AUID) : nullptr;
}

}  // namespace

// Every export catches everything: an exception must never cross into the host.

extern "C" KW_EXPORT int32_t RegisterClient(GUID* AUID) {
    if (!AUID) return 0;
    std::memset(AUID, 0, sizeof *AUID);
    try {
        kw::TClientCollection* clients = kw::GetClientCollection();
        if (!clients) return 0;
        *AUID = clients->GetItemForPID(kw::GetCurrentProcessId()).UID();
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" KW_EXPORT int32_t UnRegisterClient(GUID AUID) {
    try {
        kw::TClientCollectionItem* item = RegisteredItem(AUID);
        if (!item) return 0;
        return kw::GetClientCollection()->FreeItem(item) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" KW_EXPORT int32_t ProcessRequest(GUID AUID, uint32_t appHandle, VARIANT ARequest, VARIANT* AResponse,
                                            VARIANT APath) {
    if (!AResponse) return 0;
    try {
        kw::TClientCollectionItem* item = RegisteredItem(AUID);
        if (!item) return 0;
        const kw::TOwnedVariant request(ARequest);
        const kw::TOwnedVariant path(APath);
        return item->ProcessRequest(appHandle, request.Value(), *AResponse, path.Value());
    } catch (...) {
        return 0;
    }
}

extern "C" KW_EXPORT int32_t ProcessInformation(GUID AUID, VARIANT ARequest, VARIANT* AResponse, VARIANT APath) {
    if (!AResponse) return 0;
    try {
        kw::TClientCollectionItem* item = RegisteredItem(AUID);
        if (!item) return 0;
        const kw::TOwnedVariant request(ARequest);
        const kw::TOwnedVariant path(APath);
        return item->ProcessInformation(request.Value(), *AResponse, path.Value());
    } catch (...) {
        return 0;
    }
}

// The same optional hooks the bridge calls in two of its siblings; nothing to set up here.
extern "C" KW_EXPORT void dxInitializeGDIPlus(void) {}
extern "C" KW_EXPORT void dxFinalizeGDIPlus(void) {}
