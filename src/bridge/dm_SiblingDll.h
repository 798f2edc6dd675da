// Wrappers of the seven sibling libraries: load a sibling by full path, bind its three
// functions, keep the client GUID it assigned and forward requests. One wrapper per sibling
// kind per process (a unit global per kind); host's calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Modules.h"
#include "UiHook.h"
#include "kw_exports.h"

namespace kw {

enum class TSiblingKind { Fennick, Jandor, Garrow, Holbeck, Mornik, Kelbrin, Lodmar };
inline constexpr int SiblingKindCount = 7;

// What tells the siblings apart.
struct TSiblingTraits {
    TSiblingKind Kind;
    const char* FileName;   // the file the wrapper loads
    bool GDIPlusHooks;      // calls "dxInitializeGDIPlus"/"dxFinalizeGDIPlus" when exported
    bool PathAsVariant;     // folder passed as VARIANT; else as BSTR data pointer
    bool Releases;          // releases the library at destruction and on a folder change
};

const TSiblingTraits& SiblingTraits(TSiblingKind AKind);

class TdmSiblingDll {
public:
    // Stores the folder and loads the library (LoadDll); a failure leaves LastError set.
    TdmSiblingDll(TSiblingKind AKind, std::string APath);
    // Finalises the GDI+ hooks and releases the library (when the kind releases), then
    // empties the kind's global if it held this wrapper.
    ~TdmSiblingDll();
    TdmSiblingDll(const TdmSiblingDll&) = delete;
    TdmSiblingDll& operator=(const TdmSiblingDll&) = delete;

    // The sibling's "RegisterClient" with FUID; its result unchanged.
    int32_t RegisterClient();
    // The sibling's "UnRegisterClient" with FUID; its result unchanged.
    int32_t UnRegisterClient();
    // The sibling's "ProcessRequest" with FUID, appHandle, a deep copy of ARequest (freed
    // afterwards), the caller's AResponse and the folder in the kind's form.
    int32_t ProcessRequest(HWND appHandle, const VARIANT& ARequest, VARIANT& AResponse);
    // Same folder (exact compare): nothing. Else takes the folder, finalises and (when the
    // kind releases) releases the loaded library, and loads again. The GUID stays.
    void SetPath(const std::string& Value);

    const TSiblingTraits& Traits() const { return FTraits; }
    const std::string& Path() const { return FPath; }
    const std::string& LastError() const { return FLastError; }
    const GUID& UID() const { return FUID; }
    bool Loaded() const { return FDLL != nullptr; }

private:
    void LoadDll();
    void UnloadDll();

    const TSiblingTraits& FTraits;
    HMODULE FDLL = nullptr;
    GUID FUID{};
    std::string FLastError;
    TSiblingRegisterClient FRegisterClient = nullptr;
    TSiblingUnRegisterClient FUnRegisterClient = nullptr;
    void* FProcessRequest = nullptr;  // one of the two ProcessRequest forms, by FTraits
    std::string FPath;
};

using TdmFennickDll = TdmSiblingDll;
using TdmJandorDll = TdmSiblingDll;
using TdmGarrowDll = TdmSiblingDll;
using TdmHolbeckDll = TdmSiblingDll;
using TdmMornikDll = TdmSiblingDll;
using TdmKelbrinDll = TdmSiblingDll;
using TdmLodmarDll = TdmSiblingDll;

// The factory: the kind's process-wide wrapper for the folder (created, or moved there by
// SetPath). On a load failure it frees the wrapper, empties the global, shows the reason in
// a message dialog (OK button) and returns nullptr. The caller may keep the pointer; the
// wrapper lives until it is deleted (which empties the global) or FinalizeSiblingDlls.
TdmSiblingDll* GetSiblingDll(TSiblingKind AKind, const std::string& APath);
inline TdmSiblingDll* GetFennickDll(const std::string& APath) { return GetSiblingDll(TSiblingKind::Fennick, APath); }
inline TdmSiblingDll* GetJandorDll(const std::string& APath) { return GetSiblingDll(TSiblingKind::Jandor, APath); }
inline TdmSiblingDll* GetGarrowDll(const std::string& APath) { return GetSiblingDll(TSiblingKind::Garrow, APath); }
inline TdmSiblingDll* GetHolbeckDll(const std::string& APath) { return GetSiblingDll(TSiblingKind::Holbeck, APath); }
inline TdmSiblingDll* GetMornikDll(const std::string& APath) { return GetSiblingDll(TSiblingKind::Mornik, APath); }
inline TdmSiblingDll* GetKelbrinDll(const std::string& APath) { return GetSiblingDll(TSiblingKind::Kelbrin, APath); }
inline TdmSiblingDll* GetLodmarDll(const std::string& APath) { return GetSiblingDll(TSiblingKind::Lodmar, APath); }

// The kind's global (nullptr when none); for the client registry's checks and tests.
TdmSiblingDll* SiblingDllGlobal(TSiblingKind AKind);

// Unit finalisation: frees every wrapper still held in a global, emptying it first.
void FinalizeSiblingDlls() noexcept;

}  // namespace kw
