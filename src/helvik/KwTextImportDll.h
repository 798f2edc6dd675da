// The process-wide binding of the text-to-image library "Tamblin.dll" (TTamblin): loaded
// and unloaded on request, InitDll called after the first load of the process and
// FinalizeDll before each unload. Any thread: one lock guards the binding, also across
// a call into the library.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "DllCase.h"
#include "KwOutsideAbi.h"

namespace kw {

inline constexpr char kTamblinFileName[] = "Tamblin.dll";
// Result of a conversion whose library or export is missing: nothing is called.
inline constexpr int32_t kTamblinNotBound = -1;

class TTamblin {
public:
    // The one instance of the process.
    static TTamblin& Instance();

    // Loads (aOpen) or unloads the library in the fixed step order and binds the three
    // exports; returns whether the library is loaded. Raises EDllCase when a load or an
    // export fails (the binding is in exception mode); after a failed load every later
    // Open(true) raises at once.
    bool Open(bool aOpen);
    // "ConvertTextFileToSwp" with 8-bit (CP1252) texts and the flag as 1 or 0.
    int32_t ConvertTextFileToSwp(const std::string& fileName, const std::string& swapName, int32_t pixelsPerInch,
                                 int32_t width, int32_t height, int32_t zoom, double scaleOnePoint,
                                 const std::string& colorTableFile, bool noAdaptAspect);
    // Forgets the binding (unloading nothing itself); the next Open starts afresh.
    void Release();

private:
    TTamblin() = default;

    std::mutex FLock;
    TDllWrapper DllHandle;
    TTamblinInitDll InitDll = nullptr;
    TTamblinFinalizeDll FinalizeDll = nullptr;
    TTamblinConvertTextFileToSwp ConvertTextFileToSwpFn = nullptr;
};

// Start-up step of the unit: Open(false) (sets up the binding, loads nothing).
bool KwTextImportDll_Initialize() noexcept;
// Shut-down step: Open(false) (FinalizeDll when loaded, then unloads) and releases the binding.
void KwTextImportDll_Finalize() noexcept;

}  // namespace kw
