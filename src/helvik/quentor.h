// TQuentor: the binding of the visualisation library "Quentor.dll" (found by the library
// search), its 12 exports bound on Open, all required. Owned by one O2C export object;
// one thread at a time.
#pragma once

#include "DllCase.h"
#include "KwOutsideAbi.h"

namespace kw {

// The exports; null until Open, for a missing one (its box was shown then) and after Close.
struct TQuentorExports {
    TlmBeginAreaObj FlmBeginAreaObj = nullptr;
    TlmEndAreaObj FlmEndAreaObj = nullptr;
    TlmAreaObjAddTri FlmAreaObjAddTri = nullptr;
    TlmAreaObjAddQuad FlmAreaObjAddQuad = nullptr;
    TlmAreaObjAddPol FlmAreaObjAddPol = nullptr;
    TlmGenMeshObj FlmGenMeshObj = nullptr;
    TlmMakeIObj FlmMakeIObj = nullptr;
    TlmDelIObj FlmDelIObj = nullptr;
    TlmDelObj FlmDelObj = nullptr;
    TlmSetSubObName FlmSetSubObName = nullptr;
    TlmMakeEmptyTex FlmMakeEmptyTex = nullptr;
    TlmSetTexInfo2 FlmSetTexInfo2 = nullptr;
};

class TQuentor : public TDllCaseWithExports<TDllCase, TQuentorExports> {
public:
    TQuentor();

protected:
    void BindProcs() override;
};

}  // namespace kw
