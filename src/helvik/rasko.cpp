/*
 * Names the preview library and ties its function pointers to the exports by exact name.
 */
#include "rasko.h"

namespace kw {

TRasko::TRasko() : TDllCaseWithExports("Rasko.dll") {}

void TRasko::BindProcs()
{
    Bind(FZeigeVorschauDialog, "ZeigeVorschauDialog");
    Bind(FExportO2C, "ExportO2C");
    Bind(FExportO2C_NoDialog, "ExportO2C_NoDialog");
    Bind(FExportO2C_supported, "ExportO2C_supported");
}

}  // namespace kw
