// The process-wide binding of the PDF library whose file the client names: one module
// handle and eight export addresses shared by every automation object of the process.
// Any thread: one lock guards the binding, also across a call into the library, so that
// no call runs into a library being freed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kw_com.h"

namespace kw::KwPdfDll {

// Result of a call whose library or export is missing: nothing is called.
inline constexpr int32_t kPdfNotBound = -1;

// True when a library is loaded (the name is then not looked at). Otherwise loads
// fileName (UTF-8: an absolute path as given, a bare name by the library search; a
// relative path with a folder fails) and binds the eight exports, missing ones left
// empty; false when the load fails. Shows nothing.
bool LoadPdfDll(std::string_view fileName);
// Frees the library (also when none is loaded) and clears the handle and the addresses.
void FreePdfDll();
bool IsPdfDllLoaded();

// The calls. 8-bit texts are CP1252; wide texts UTF-16 and NUL-ended (a null pointer
// goes on as an empty text). kPdfNotBound without library or export.
int32_t PdfOpen(const std::string& fileName);
int32_t PdfClose(int32_t handle);
int32_t PdfPageCount(int32_t handle);
int32_t PdfSaveAsEmf(int32_t handle, const OLECHAR* outFolder, const OLECHAR* pages, int32_t dpi);
int32_t PdfSaveAsJpeg(int32_t handle, const OLECHAR* fileName, const OLECHAR* pages, int32_t dpi,
                      int32_t pixelFormat, int32_t compression, int32_t scale, bool smoothing);

}  // namespace kw::KwPdfDll
