/*
 * Keeps one item per host process and sends that process's requests to sibling libraries. A
 * request is parsed, its function is looked up in a constant table that gives the sibling and the
 * folder rule, and the item's wrapper for that sibling is fetched, registered on first use and
 * called. Wrappers stay in the item's slots between requests until FreeResources unregisters and
 * deletes them. The collection is created on demand and lives until FinalizeClientCollection;
 * items are freed singly through FreeItem or together with the collection.
 */
#include "c_ClientManagement.h"

#include <optional>

#include "Exception.h"
#include "NewGuid.h"
#include "TextCodec.h"
#include "TorvikVersionInformation.h"
#include "c_Norvane_Utils.h"
#include "c_Protocoll.h"
#include "dm_XMLProcessBridge.h"

namespace kw {

namespace {

enum class TFolderRule { None, InstalledProduct, RequestPath };

// Without a Kind nothing is forwarded and ProcessRequest returns 0; the Folder rule is then not
// read.
struct TDispatch {
    std::optional<TSiblingKind> Kind;
    TFolderRule Folder;
};

// Indexed by the request function's value.
constexpr std::array<TDispatch, RequestFunctionCount> kDispatch = {{
    /* rfNone */ {std::nullopt, TFolderRule::None},
    /* rfDLLInformation */ {std::nullopt, TFolderRule::None},
    /* rfPositionen */ {TSiblingKind::Fennick, TFolderRule::InstalledProduct},
    /* rfKataloge */ {TSiblingKind::Fennick, TFolderRule::InstalledProduct},
    /* rfBauteile */ {std::nullopt, TFolderRule::None},
    /* rfLokalitaeten */ {std::nullopt, TFolderRule::None},
    /* rfKatAktualisieren */ {TSiblingKind::Fennick, TFolderRule::InstalledProduct},
    /* rfGarrowKatalogdaten */ {TSiblingKind::Garrow, TFolderRule::RequestPath},
    /* rfGarrowTree */ {TSiblingKind::Garrow, TFolderRule::RequestPath},
    /* rfSQLHalderData */ {TSiblingKind::Mornik, TFolderRule::RequestPath},
    /* rfSQLHalderReport */ {TSiblingKind::Mornik, TFolderRule::RequestPath},
    /* rfSQLHalderCom */ {TSiblingKind::Mornik, TFolderRule::RequestPath},
    /* rfExportLv */ {TSiblingKind::Kelbrin, TFolderRule::RequestPath},
    /* rfExportProject */ {TSiblingKind::Kelbrin, TFolderRule::RequestPath},
    /* rfExportStamm */ {TSiblingKind::Kelbrin, TFolderRule::RequestPath},
    /* rfExportResourcen */ {TSiblingKind::Lodmar, TFolderRule::RequestPath},
    /* rfSTLKTree */ {TSiblingKind::Jandor, TFolderRule::InstalledProduct},
    /* rfSTLKImport */ {TSiblingKind::Jandor, TFolderRule::InstalledProduct},
    /* rfSTLKUpdate */ {TSiblingKind::Jandor, TFolderRule::InstalledProduct},
    /* rfSQLExportCreate */ {TSiblingKind::Holbeck, TFolderRule::RequestPath},
    /* rfSQLExportStamm */ {TSiblingKind::Holbeck, TFolderRule::RequestPath},
    /* rfSQLExportProject */ {TSiblingKind::Holbeck, TFolderRule::RequestPath},
    /* rfSQLExportSettings */ {TSiblingKind::Holbeck, TFolderRule::RequestPath},
}};

// Sets the application handle for one request and puts the old one back on every path.
class TApplicationHandleGuard {
public:
    // FSaved is initialised before the body runs, so it holds the old handle and not the new one.
    explicit TApplicationHandleGuard(HWND AHandle) : FSaved(GetApplicationHandle()) { SetApplicationHandle(AHandle); }
    ~TApplicationHandleGuard() { SetApplicationHandle(FSaved); }
    TApplicationHandleGuard(const TApplicationHandleGuard&) = delete;
    TApplicationHandleGuard& operator=(const TApplicationHandleGuard&) = delete;

private:
    HWND FSaved;
};

// Rethrows the pointer to get the exception's type back: standard exceptions show their own text,
// others a fixed one. The outer catch is needed because an exception leaving a noexcept function
// ends the process.
void ShowCaught(std::exception_ptr AError) noexcept {
    try {
        try {
            std::rethrow_exception(AError);
        } catch (const std::exception& e) {
            ShowExceptionDialog(e.what());
        } catch (...) {
            ShowExceptionDialog(BridgeTextUnknownException);
        }
    } catch (...) {
        // The dialog itself failed; the request's result stands.
    }
}

// The installed product's folder for ATorvikVersion, or nullopt after the box.
std::optional<std::string> InstalledProductFolder(const std::string& ATorvikVersion) {
    const std::string folder = InstalledVersionFolder(ATorvikVersion);
    if (!folder.empty()) return folder;
    MessageBox(0, FormatOne(TorvikVersionNotFoundText, ATorvikVersion), NorvaneBoxCaption, MB_OK);
    return std::nullopt;
}

}  // namespace

TClientCollectionItem::TClientCollectionItem(uint32_t APID) : FPID(APID), FUID(NewGuid()) {}

TClientCollectionItem::~TClientCollectionItem() { FreeResources(); }

// May run more than once: FreeItem and the collection's destructor call it, then the item's
// destructor calls it again and finds the processor and the slots empty.
bool TClientCollectionItem::FreeResources() noexcept {
    bool ok = true;
    try {
        FProcessor.reset();
    } catch (...) {
        ok = false;
    }
    for (TdmSiblingDll*& slot : FSlots) {
        TdmSiblingDll* wrapper = slot;
        // Emptied before the sibling is called, so the item no longer points to a wrapper that is
        // about to be deleted, even when unregistering throws.
        slot = nullptr;
        if (!wrapper) continue;
        try {
            wrapper->UnRegisterClient();
        } catch (...) {
            ok = false;
        }
        delete wrapper;
    }
    return ok;
}

bool TClientCollectionItem::Forward(TSiblingKind AKind, const std::string& AFolder, const VARIANT& ARequest,
                                    VARIANT& AResponse) {
    TdmSiblingDll*& slot = FSlots[static_cast<size_t>(AKind)];
    // Only Fennick starts over with a new client when its folder changes; the other
    // siblings move their wrapper and keep the GUID.
    if (AKind == TSiblingKind::Fennick && slot && slot->Path() != AFolder) {
        // Example: Fennick was used from folder A and the request now needs B. The wrapper for A
        // is unregistered and deleted, the empty slot makes firstUse true below, and the wrapper
        // for B is registered before it gets the request.
        TdmSiblingDll* old = slot;
        slot = nullptr;
        try {
            old->UnRegisterClient();
        } catch (...) {
            delete old;
            throw;
        }
        delete old;
    }
    // Must be read before the next line fills the slot; otherwise no wrapper would ever be
    // registered.
    const bool firstUse = slot == nullptr;
    slot = GetSiblingDll(AKind, AFolder);
    if (!slot) return false;
    if (firstUse && slot->RegisterClient() != 1) return false;
    slot->ProcessRequest(GetApplicationHandle(), ARequest, AResponse);
    return true;
}

int TClientCollectionItem::ProcessRequest(HWND appHandle, const VARIANT& ARequest, VARIANT& AResponse,
                                          const VARIANT& APath) {
    const std::u16string requestText = VariantAsText(ARequest);
    TdmXMLProcessBridge module;
    module.SetRequest(sforXML, requestText);
    const TAVAExportRequestData* data = module.RequestData();
    if (!data) return 0;
    const std::string debugmode = data->Debugmode();
    // Set before the dispatch, because Forward passes the application handle on to the sibling; a
    // zero appHandle falls back to the active window. The guard also covers the early returns
    // below.
    const TApplicationHandleGuard handle(appHandle != 0 ? appHandle : GetActiveWindow());

    int result = 0;
    try {
        const TDispatch& dispatch = kDispatch[module.RequestFunction()];
        if (dispatch.Kind) {
            std::string folder;
            if (dispatch.Folder == TFolderRule::InstalledProduct) {
                const std::optional<std::string> installed = InstalledProductFolder(data->TorvikVersion());
                if (!installed) return 0;
                folder = *installed;
            } else {
                folder = Utf16ToUtf8(VariantAsText(APath));
            }
            if (!Forward(*dispatch.Kind, folder, ARequest, AResponse)) return 0;
            // Set as soon as the forward is done, so an exception while writing the protocol is
            // shown but the request still counts as forwarded.
            result = 1;
        }
        if (debugmode == "1") {
            TProtocoll protocoll;
            protocoll.AddProcessParameter(requestText, VariantAsText(AResponse));
        }
    } catch (...) {
        ShowCaught(std::current_exception());
    }
    return result;
}

int TClientCollectionItem::ProcessInformation(const VARIANT& ARequest, VARIANT& AResponse, const VARIANT& APath) {
    TdmXMLProcessBridge module;
    module.SetRequest(sforXML, VariantAsText(ARequest));
    const TAVAExportRequestData* data = module.RequestData();
    if (!data) return 0;
    try {
        FProcessor = std::make_unique<TAVAProcessor>();
        return FProcessor->ProcessInformation(AResponse, Utf16ToUtf8(VariantAsText(APath)), data->TorvikVersion());
    } catch (...) {
        ShowCaught(std::current_exception());
        return 0;
    }
}

TClientCollection::~TClientCollection() {
    for (auto& item : FItems) item->FreeResources();
}

// Items are held by pointer, so a returned reference stays valid when the vector grows; it ends
// when the item is freed.
TClientCollectionItem& TClientCollection::GetItemForPID(uint32_t APID) {
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->PID() == APID) return **it;
    FItems.push_back(std::make_unique<TClientCollectionItem>(APID));
    return *FItems.back();
}

TClientCollectionItem* TClientCollection::GetItemForUID(const GUID& AUID) {
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (IsEqualGUID((*it)->UID(), AUID)) return it->get();
    return nullptr;
}

// Returns false for a pointer that is not in the list, including null. Erasing destroys the item
// and invalidates the iterator, so the loop must end there.
bool TClientCollection::FreeItem(TClientCollectionItem* AItem) noexcept {
    bool ok = true;
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->get() != AItem) continue;
        ok = AItem->FreeResources();
        FItems.erase(it);  // the item goes even when a step failed
        return ok;
    }
    return false;
}

namespace {
// Owned raw pointer, freed by FinalizeClientCollection and not by static destruction.
TClientCollection* GClientCollection = nullptr;
}

TClientCollection* GetClientCollection() noexcept {
    if (!GClientCollection) {
        try {
            GClientCollection = new TClientCollection();
        } catch (...) {
            return nullptr;
        }
    }
    return GClientCollection;
}

void FinalizeClientCollection() noexcept {
    TClientCollection* collection = GClientCollection;
    // Cleared before the delete, so code run while the items are freed cannot get the registry
    // that is being destroyed; a second call deletes null, which does nothing.
    GClientCollection = nullptr;
    delete collection;
}

}  // namespace kw
