/*
 * Loads and unloads the text conversion library and forwards conversions to its export. Open
 * serves both directions and rebinds the addresses each time, and ConvertTextFileToSwp uses the
 * address bound last. The shut-down step needs Open(false) before Release, because Release itself
 * does not call FinalizeDll.
 */
#include "KwTextImportDll.h"

namespace kw {

TTamblin& TTamblin::Instance()
{
    static TTamblin* instance = new TTamblin;  // lives until the process ends
    return *instance;
}

bool TTamblin::Open(bool aOpen)
{
    std::lock_guard<std::mutex> guard(FLock);
    DllHandle.Init(kTamblinFileName, DllFlag(dwfExceptionOnErrorWhenDebbuging));
    // Has to run while the library is still loaded and the address still set, hence before the
    // clearing and SetIsOpen below.
    if (!aOpen && DllHandle.GetIsOpen() && FinalizeDll != nullptr) FinalizeDll();
    // The addresses belong to the library as it is now: cleared before a load or unload.
    InitDll = nullptr;
    FinalizeDll = nullptr;
    ConvertTextFileToSwpFn = nullptr;
    // If this raises, the addresses are already empty, so a later conversion returns
    // kTamblinNotBound and does not use an old address.
    DllHandle.SetIsOpen(aOpen);
    InitDll = DllHandle.GetProc<TTamblinInitDll>("InitDll");
    FinalizeDll = DllHandle.GetProc<TTamblinFinalizeDll>("FinalizeDll");
    ConvertTextFileToSwpFn = DllHandle.GetProc<TTamblinConvertTextFileToSwp>("ConvertTextFileToSwp");
    if (DllHandle.GetIsFirstOpen() && InitDll != nullptr) InitDll();
    return DllHandle.GetIsOpen();
}

int32_t TTamblin::ConvertTextFileToSwp(const std::string& fileName, const std::string& swapName,
                                       int32_t pixelsPerInch, int32_t width, int32_t height, int32_t zoom,
                                       double scaleOnePoint, const std::string& colorTableFile, bool noAdaptAspect)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (ConvertTextFileToSwpFn == nullptr) return kTamblinNotBound;
    return ConvertTextFileToSwpFn(fileName.c_str(), swapName.c_str(), pixelsPerInch, width, height, zoom,
                                  scaleOnePoint, colorTableFile.c_str(), noAdaptAspect ? 1 : 0);
}

void TTamblin::Release()
{
    std::lock_guard<std::mutex> guard(FLock);
    DllHandle = TDllWrapper{};
    InitDll = nullptr;
    FinalizeDll = nullptr;
    ConvertTextFileToSwpFn = nullptr;
}

bool KwTextImportDll_Initialize() noexcept
{
    try {
        TTamblin::Instance().Open(false);
        return true;
    } catch (...) {
        return false;
    }
}

void KwTextImportDll_Finalize() noexcept
{
    try {
        TTamblin::Instance().Open(false);
    } catch (...) {
        // a shut-down step never raises
    }
    // Stands outside the try block so that the binding is dropped even when Open raised.
    TTamblin::Instance().Release();
}

}  // namespace kw
