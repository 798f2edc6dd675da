// TRasko: the binding of the preview library "Rasko.dll" (found by the library search),
// its 4 exports bound on Open, all required. Owned by one O2C export object; one thread at
// a time.
#pragma once

#include "DllCase.h"
#include "KwOutsideAbi.h"

namespace kw {

// The exports; null until Open, for a missing one (its box was shown then) and after Close.
struct TRaskoExports {
    TZeigeVorschauDialog FZeigeVorschauDialog = nullptr;
    TExportO2C FExportO2C = nullptr;
    TExportO2C_NoDialog FExportO2C_NoDialog = nullptr;
    TExportO2C_supported FExportO2C_supported = nullptr;
};

class TRasko : public TDllCaseWithExports<TDllCase, TRaskoExports> {
public:
    TRasko();

protected:
    void BindProcs() override;
};

}  // namespace kw
