/*
 * Looks up the exports of a loaded PDF library by name, keeps their addresses in one struct and
 * forwards each Pdf call through the matching field. LoadPdfDll fills gPdf, CallBound reads one
 * field of it per call and FreePdfDll resets it. Calls made before a load or after a free end in
 * kPdfNotBound.
 */
#include "KwPdfDll.h"

#include <mutex>

#include "DllCase.h"
#include "KwOutsideAbi.h"

namespace kw::KwPdfDll {

namespace {

struct TPdfBinding {
    HMODULE Handle = nullptr;
    TPdfOpen Open = nullptr;
    TPdfClose Close = nullptr;
    TPdfPageCount PageCount = nullptr;
    TPdfSaveAsEmf SaveAsEmf = nullptr;
    TPdfRenderToDC RenderToDC = nullptr;
    TPdfEnumVector EnumVector = nullptr;
    TPdfSavePageAsEmf SavePageAsEmf = nullptr;
    TPdfSaveAsJpeg SaveAsJpeg = nullptr;
};

std::mutex gLock;
TPdfBinding gPdf;

template <class F>
void BindExport(F& field, const char* name)
{
    field = reinterpret_cast<F>(BindFunction(gPdf.Handle, name));
}

const OLECHAR* Wide(const OLECHAR* s)
{
    return s != nullptr ? s : u"";
}

// Calls fn with the export when it is bound, else gives kPdfNotBound.
template <class F, class... A>
int32_t CallBound(F TPdfBinding::*field, A... args)
{
    // The guard lives until fn has returned, so a long call holds up other calls, loads and frees.
    // std::mutex is not recursive: code that fn runs on this thread must not call back into these
    // functions.
    std::lock_guard<std::mutex> guard(gLock);
    // Callers pass a member pointer, not an address, so that the address is read under the lock;
    // one read earlier could belong to a library freed since.
    F fn = gPdf.*field;
    return fn != nullptr ? fn(args...) : kPdfNotBound;
}

}  // namespace

bool LoadPdfDll(std::string_view fileName)
{
    std::lock_guard<std::mutex> guard(gLock);
    if (gPdf.Handle != nullptr) return true;
    uint32_t error = 0;
    HMODULE handle = LoadLibraryByName(fileName, error);
    if (handle == nullptr) return false;
    // Stored before the binds because BindExport looks each name up in gPdf.Handle.
    gPdf.Handle = handle;
    BindExport(gPdf.Open, "PdfOpen");
    BindExport(gPdf.Close, "PdfClose");
    BindExport(gPdf.PageCount, "PdfPageCount");
    BindExport(gPdf.SaveAsEmf, "PdfSaveAsEmf");
    BindExport(gPdf.RenderToDC, "PdfRenderToDC");
    BindExport(gPdf.EnumVector, "PdfEnumVector");
    BindExport(gPdf.SavePageAsEmf, "PdfSavePageAsEmf");
    BindExport(gPdf.SaveAsJpeg, "PdfSaveAsJpeg");
    return true;
}

void FreePdfDll()
{
    std::lock_guard<std::mutex> guard(gLock);
    if (gPdf.Handle != nullptr) ReleaseModule(gPdf.Handle);
    // Resets the addresses along with the handle; a leftover address would pass the null test in
    // CallBound and jump into the unloaded module.
    gPdf = TPdfBinding{};
}

bool IsPdfDllLoaded()
{
    std::lock_guard<std::mutex> guard(gLock);
    return gPdf.Handle != nullptr;
}

int32_t PdfOpen(const std::string& fileName)
{
    return CallBound(&TPdfBinding::Open, fileName.c_str());
}

int32_t PdfClose(int32_t handle)
{
    return CallBound(&TPdfBinding::Close, handle);
}

int32_t PdfPageCount(int32_t handle)
{
    return CallBound(&TPdfBinding::PageCount, handle);
}

int32_t PdfSaveAsEmf(int32_t handle, const OLECHAR* outFolder, const OLECHAR* pages, int32_t dpi)
{
    return CallBound(&TPdfBinding::SaveAsEmf, handle, Wide(outFolder), Wide(pages), dpi);
}

int32_t PdfSaveAsJpeg(int32_t handle, const OLECHAR* fileName, const OLECHAR* pages, int32_t dpi,
                      int32_t pixelFormat, int32_t compression, int32_t scale, bool smoothing)
{
    return CallBound(&TPdfBinding::SaveAsJpeg, handle, Wide(fileName), Wide(pages), dpi, pixelFormat, compression,
                     scale, int32_t{smoothing ? 1 : 0});
}

}  // namespace kw::KwPdfDll
