// TRbDach: the binding of the roof-framing library "Pellar.dll" in the program folder, its
// 24 exports bound on Open, all required. Owned and guarded by one automation object; one
// thread at a time.
#pragma once

#include "DllCase.h"
#include "KwOutsideAbi.h"

namespace kw {

inline constexpr char kRbDachDllName[] = "Pellar.dll";

// The exports; null until Open, for a missing one (its box was shown then) and after Close.
struct TRbDachExports {
    TDachOcxError FDachOcxError = nullptr;
    TDachOcxOeffnen FDachOcxOeffnen = nullptr;
    TDachOcxSchliessen FDachOcxSchliessen = nullptr;
    TDachOcxHoleDatenAllg FDachOcxHoleDatenAllg = nullptr;
    TDachOcxSetzeDatenAllg FDachOcxSetzeDatenAllg = nullptr;
    TDachOcxHoleDatenDetails FDachOcxHoleDatenDetails = nullptr;
    TDachOcxSetzeDatenDetails FDachOcxSetzeDatenDetails = nullptr;
    TDachOcxHoleDatenHlzKonst FDachOcxHoleDatenHlzKonst = nullptr;
    TDachOcxSetzeDatenHlzKonst FDachOcxSetzeDatenHlzKonst = nullptr;
    TDachOcxHoleDatenHlzAbmes FDachOcxHoleDatenHlzAbmes = nullptr;
    TDachOcxSetzeDatenHlzAbmes FDachOcxSetzeDatenHlzAbmes = nullptr;
    TDachOcxNeu FDachOcxNeu = nullptr;
    TDachOcxNeueFlaeche FDachOcxNeueFlaeche = nullptr;
    TDachOcxSetzePunkt FDachOcxSetzePunkt = nullptr;
    TDachOcxBerechneHolzkonstruktion FDachOcxBerechneHolzkonstruktion = nullptr;
    TDachOcxSetFussPfette FDachOcxSetFussPfette = nullptr;
    TDachOcxGetAnzahlBalken FDachOcxGetAnzahlBalken = nullptr;
    TDachOcxGetBalken FDachOcxGetBalken = nullptr;
    TDachOcxFreeSlaps FDachOcxFreeSlaps = nullptr;
    TDachOcxDeleteHandle FDachOcxDeleteHandle = nullptr;
    TDachOcxErzeugeHolzliste FDachOcxErzeugeHolzliste = nullptr;
    TDachOcxLoescheHolzliste FDachOcxLoescheHolzliste = nullptr;
    TDachOcxHolzlisteInDatei FDachOcxHolzlisteInDatei = nullptr;
    TDachOcxSortiereHolzliste FDachOcxSortiereHolzliste = nullptr;
};

class TRbDach : public TDllCaseWithExports<TDllCase, TRbDachExports> {
public:
    // The library file is the program folder's "Pellar.dll"; nothing is loaded yet.
    TRbDach();

protected:
    void BindProcs() override;
};

}  // namespace kw
