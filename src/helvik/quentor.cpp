/*
 * Names the visualisation library and ties each function pointer to its export; the strings are
 * the lookup keys, so they must match the library's export names, without the leading F of the
 * fields.
 */
#include "quentor.h"

namespace kw {

TQuentor::TQuentor() : TDllCaseWithExports("Quentor.dll") {}

void TQuentor::BindProcs()
{
    Bind(FlmBeginAreaObj, "lmBeginAreaObj");
    Bind(FlmEndAreaObj, "lmEndAreaObj");
    Bind(FlmAreaObjAddTri, "lmAreaObjAddTri");
    Bind(FlmAreaObjAddQuad, "lmAreaObjAddQuad");
    Bind(FlmAreaObjAddPol, "lmAreaObjAddPol");
    Bind(FlmGenMeshObj, "lmGenMeshObj");
    Bind(FlmMakeIObj, "lmMakeIObj");
    Bind(FlmDelIObj, "lmDelIObj");
    Bind(FlmDelObj, "lmDelObj");
    Bind(FlmSetSubObName, "lmSetSubObName");
    Bind(FlmMakeEmptyTex, "lmMakeEmptyTex");
    Bind(FlmSetTexInfo2, "lmSetTexInfo2");
}

}  // namespace kw
