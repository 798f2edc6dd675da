/*
 * Supplies the two things the generic DLL base needs for the roof-framing library: the full path
 * of the file and the list of exports to look up. The automation object's methods then call the
 * library through the fields filled here.
 */
#include "RbDachDl.h"

namespace kw {

// The full path ties the binding to the copy in the program folder, so the system's DLL search
// order plays no part.
TRbDach::TRbDach() : TDllCaseWithExports(GetProgramFolder() + "/" + kRbDachDllName) {}

void TRbDach::BindProcs()
{
    // Each string must be the exact export name and belongs to the field of that name with an F in
    // front. A field added to TRbDachExports stays null until it gets its own line here.
    Bind(FDachOcxError, "DachOcxError");
    Bind(FDachOcxOeffnen, "DachOcxOeffnen");
    Bind(FDachOcxSchliessen, "DachOcxSchliessen");
    Bind(FDachOcxHoleDatenAllg, "DachOcxHoleDatenAllg");
    Bind(FDachOcxSetzeDatenAllg, "DachOcxSetzeDatenAllg");
    Bind(FDachOcxHoleDatenDetails, "DachOcxHoleDatenDetails");
    Bind(FDachOcxSetzeDatenDetails, "DachOcxSetzeDatenDetails");
    Bind(FDachOcxHoleDatenHlzKonst, "DachOcxHoleDatenHlzKonst");
    Bind(FDachOcxSetzeDatenHlzKonst, "DachOcxSetzeDatenHlzKonst");
    Bind(FDachOcxHoleDatenHlzAbmes, "DachOcxHoleDatenHlzAbmes");
    Bind(FDachOcxSetzeDatenHlzAbmes, "DachOcxSetzeDatenHlzAbmes");
    Bind(FDachOcxNeu, "DachOcxNeu");
    Bind(FDachOcxNeueFlaeche, "DachOcxNeueFlaeche");
    Bind(FDachOcxSetzePunkt, "DachOcxSetzePunkt");
    Bind(FDachOcxBerechneHolzkonstruktion, "DachOcxBerechneHolzkonstruktion");
    Bind(FDachOcxSetFussPfette, "DachOcxSetFussPfette");
    Bind(FDachOcxGetAnzahlBalken, "DachOcxGetAnzahlBalken");
    Bind(FDachOcxGetBalken, "DachOcxGetBalken");
    Bind(FDachOcxFreeSlaps, "DachOcxFreeSlaps");
    Bind(FDachOcxDeleteHandle, "DachOcxDeleteHandle");
    Bind(FDachOcxErzeugeHolzliste, "DachOcxErzeugeHolzliste");
    Bind(FDachOcxLoescheHolzliste, "DachOcxLoescheHolzliste");
    Bind(FDachOcxHolzlisteInDatei, "DachOcxHolzlisteInDatei");
    Bind(FDachOcxSortiereHolzliste, "DachOcxSortiereHolzliste");
}

}  // namespace kw
