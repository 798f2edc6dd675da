/*
 * Loads sibling libraries at run time and forwards client calls to them. GetSiblingDll creates the
 * kind's wrapper or moves the existing one to another folder; both ways run LoadDll, which reports
 * a failed load through FLastError. GSiblingDlls owns one wrapper per kind and is shared, without
 * locking, by the factory, the destructor and the final clean-up. RegisterClient comes first in
 * use, since the other two calls pass on the GUID kept in FUID.
 */
#include "dm_SiblingDll.h"

#include <exception>

#include "Exception.h"
#include "Folders.h"
#include "c_Norvane_Utils.h"
#include "TextCodec.h"

namespace kw {

namespace {

// Indexed by the enum value, so the rows must keep the order of TSiblingKind; a swapped row would
// load another kind's file.
constexpr std::array<TSiblingTraits, SiblingKindCount> kSiblingTraits = {{
    {TSiblingKind::Fennick, "Fennick_X.DLL", true, true, false},
    {TSiblingKind::Jandor, "Jandor.DLL", false, false, true},
    {TSiblingKind::Garrow, "Garrow.DLL", true, true, true},
    {TSiblingKind::Holbeck, "Holbeck.DLL", false, false, true},
    {TSiblingKind::Mornik, "Mornik.DLL", false, false, true},
    {TSiblingKind::Kelbrin, "Kelbrin.DLL", false, false, true},
    {TSiblingKind::Lodmar, "Lodmar.DLL", false, false, true},
}};

// The system's texts of a failed load.
constexpr const char* kFileMissingText = "file %s not exists";
constexpr const char* kFunctionMissingText = "function %s not exists in %s";

std::array<TdmSiblingDll*, SiblingKindCount> GSiblingDlls{};

TdmSiblingDll*& GlobalOf(TSiblingKind AKind) { return GSiblingDlls[static_cast<size_t>(AKind)]; }

}  // namespace

const TSiblingTraits& SiblingTraits(TSiblingKind AKind) { return kSiblingTraits[static_cast<size_t>(AKind)]; }

TdmSiblingDll* SiblingDllGlobal(TSiblingKind AKind) { return GlobalOf(AKind); }

TdmSiblingDll::TdmSiblingDll(TSiblingKind AKind, std::string APath)
    : FTraits(SiblingTraits(AKind)), FPath(std::move(APath)) {
    LoadDll();
}

TdmSiblingDll::~TdmSiblingDll() {
    try {
        UnloadDll();
    } catch (...) {
        // A sibling's finaliser may not take the host down with it.
    }
    // Compared first, because the slot may already be empty or hold a different wrapper, which
    // must stay there.
    TdmSiblingDll*& global = GlobalOf(FTraits.Kind);
    if (global == this) global = nullptr;
}

void TdmSiblingDll::LoadDll() {
    // A text still empty after loading means that all three functions are bound; GetSiblingDll
    // relies on this.
    FLastError.clear();
    const std::string folder = FPath.empty() ? ExtractFilePath(ModuleFileName()) : FPath;
    const std::string file = SiblingFileName(folder, FTraits.FileName);
    if (!BridgeFileExists(file)) {
        FLastError = FormatOne(kFileMissingText, file);
        return;
    }
    // The platform loads by absolute path only; a folder given relative means the current one.
    FDLL = LoadModule(AbsoluteFromCurrentFolder(file));
    if (!FDLL) {
        FLastError = LastModuleError();
        return;
    }
    // The hook is optional: a library without this export still loads.
    if (FTraits.GDIPlusHooks) {
        if (auto init = reinterpret_cast<TGDIPlusProc>(BindFunction(FDLL, "dxInitializeGDIPlus"))) init();
    }
    FRegisterClient = reinterpret_cast<TSiblingRegisterClient>(BindFunction(FDLL, "RegisterClient"));
    FUnRegisterClient = reinterpret_cast<TSiblingUnRegisterClient>(BindFunction(FDLL, "UnRegisterClient"));
    FProcessRequest = BindFunction(FDLL, "ProcessRequest");
    // Checked in binding order so that the last missing function is the one reported.
    const std::pair<const char*, bool> bound[] = {
        {"RegisterClient", FRegisterClient != nullptr},
        {"UnRegisterClient", FUnRegisterClient != nullptr},
        {"ProcessRequest", FProcessRequest != nullptr},
    };
    // The inner call fills the first %s with the function name and leaves the second for the file.
    // The library stays loaded here, so UnloadDll still has work to do.
    for (const auto& [name, ok] : bound)
        if (!ok) FLastError = FormatOne(FormatOne(kFunctionMissingText, name), file);
}

void TdmSiblingDll::UnloadDll() {
    if (!FDLL) return;
    // Must precede the release, since the finaliser's code lies in the library.
    if (FTraits.GDIPlusHooks) {
        if (auto fini = reinterpret_cast<TGDIPlusProc>(BindFunction(FDLL, "dxFinalizeGDIPlus"))) fini();
    }
    FRegisterClient = nullptr;
    FUnRegisterClient = nullptr;
    FProcessRequest = nullptr;
    // Fennick is never unloaded: it stays in the process, and a later load from the same
    // file finds it there.
    if (FTraits.Releases) ReleaseModule(FDLL);
    FDLL = nullptr;
}

void TdmSiblingDll::SetPath(const std::string& Value) {
    if (Value == FPath) return;
    // Stored before the reload, because LoadDll takes the folder from it.
    FPath = Value;
    UnloadDll();
    LoadDll();
}

int32_t TdmSiblingDll::RegisterClient() {
    if (!FRegisterClient) throw Exception(FormatOne(BridgeTextNotBound, "RegisterClient"));
    // Passed by address so that the sibling can fill it in; the later calls hand it over by value.
    return FRegisterClient(&FUID);
}

int32_t TdmSiblingDll::UnRegisterClient() {
    if (!FUnRegisterClient) throw Exception(FormatOne(BridgeTextNotBound, "UnRegisterClient"));
    return FUnRegisterClient(FUID);
}

int32_t TdmSiblingDll::ProcessRequest(HWND appHandle, const VARIANT& ARequest, VARIANT& AResponse) {
    if (!FProcessRequest) throw Exception(FormatOne(BridgeTextNotBound, "ProcessRequest"));
    // Both copies live until the sibling has returned, so the string pointer taken from path is
    // valid only during the call.
    const TOwnedVariant request(ARequest);
    const TOwnedVariant path(Utf8ToUtf16(FPath));  // a BSTR; NULL for an empty folder
    // FProcessRequest is untyped, so this flag alone decides the signature; it must match the last
    // parameter the sibling expects.
    if (FTraits.PathAsVariant)
        return reinterpret_cast<TSiblingProcessRequestVariant>(FProcessRequest)(FUID, appHandle, request.Value(),
                                                                                 &AResponse, path.Value());
    return reinterpret_cast<TSiblingProcessRequestText>(FProcessRequest)(FUID, appHandle, request.Value(),
                                                                          &AResponse, path.Value().u.bstrVal);
}

TdmSiblingDll* GetSiblingDll(TSiblingKind AKind, const std::string& APath) {
    TdmSiblingDll*& global = GlobalOf(AKind);
    try {
        if (global)
            global->SetPath(APath);
        else
            global = new TdmSiblingDll(AKind, APath);
        if (!global->LastError().empty()) {
            // Copied first, because LastError refers to a string inside the wrapper deleted below.
            // The throw ends in this function's own handlers, so the caller gets a dialog and
            // nullptr.
            const std::string text = global->LastError();
            TdmSiblingDll* failed = global;
            global = nullptr;
            delete failed;
            throw Exception(text);
        }
        return global;
    } catch (const std::exception& e) {
        MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    } catch (...) {
        MessageDlg(FormatOne(BridgeTextLoadFailed, SiblingTraits(AKind).FileName), TMsgDlgType::mtError, mbOK);
    }
    return nullptr;
}

void FinalizeSiblingDlls() noexcept {
    for (TdmSiblingDll*& global : GSiblingDlls) {
        // The slot is emptied first, so code run by the destructor no longer finds the wrapper
        // there.
        TdmSiblingDll* wrapper = global;
        global = nullptr;
        delete wrapper;
    }
}

}  // namespace kw
