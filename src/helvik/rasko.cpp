#include "rasko.h"

namespace kw {

TRasko::TRasko() : TDllCase("Rasko.dll") {}

bool TRasko::Close()
{
    const bool result = TDllCase::Close();
    if (FDllHandle == nullptr) static_cast<TRaskoExports&>(*this) = TRaskoExports{};
    return result;
}

void TRasko::BindProcs()
{
    Bind(FZeigeVorschauDialog, "ZeigeVorschauDialog");
    Bind(FExportO2C, "ExportO2C");
    Bind(FExportO2C_NoDialog, "ExportO2C_NoDialog");
    Bind(FExportO2C_supported, "ExportO2C_supported");
}

}  // namespace kw
