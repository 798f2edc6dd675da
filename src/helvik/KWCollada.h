// The binding of the Collada export library: TKWColladaDllBase names the 17 operations,
// TKWColladaDll binds them to "Sorvin.dll" in the program folder (all required). Owned and
// guarded by one automation object; one thread at a time.
#pragma once

#include <string>

#include "DllCase.h"
#include "KWColladaTypes.h"

namespace kw {

// Must stay a bare file name, since the constructor puts the program folder and a slash in front
// of it.
inline constexpr char kColladaDllName[] = "Sorvin.dll";

// Texts are 8-bit (system code page). Arrays go on as addresses (nullptr for none); the
// library learns their lengths from the integer arguments.
class TKWColladaDllBase : public TDllCase {
public:
    using TDllCase::TDllCase;
    using TPoint2d = KWCollada::TPoint2d;
    using TPoint3d = KWCollada::TPoint3d;
    using TColladaVector = KWCollada::TColladaVector;

    // Pure virtual, so code that holds the base can call the operations without knowing about the
    // export pointers behind them.
    virtual void ColladaExpInit(const std::string& ColladaFileName) = 0;
    // Three integers of the same type go on without a range check, so exchanged arguments would
    // compile and reach the library as given.
    virtual void ColladaAddAsset(int32_t Lengthformat, int32_t LengthUnit, int32_t LengthPrecisiont) = 0;
    // nverts is the one length the library receives, so the arrays must hold as many entries as it
    // reads for that number. An entry of indices is three 64-bit numbers: four entries take 12
    // numbers, or 96 bytes.
    virtual void ColladaAddPoylgonMesh(int32_t nverts, const TPoint2d* uvArray, const TPoint3d* normalArray,
                                       const TPoint3d* posArray, const int64_t* indices,
                                       const std::string& colorName, const std::string& layerName,
                                       int32_t EntityLevel) = 0;
    // The colour text comes first and its name second; both are strings, so the compiler won't
    // catch a swap.
    virtual void ColladaSetColor(const std::string& colorstr, const std::string& colorName) = 0;
    virtual void ColladaAddImage(const std::string& imagestr, const std::string& imageName) = 0;
    // The vectors are passed by value, 24 bytes apiece, so the caller may reuse its own ones
    // afterwards. Eye, target and up share one type, which leaves their order to the caller's
    // care.
    virtual void ColladaAddCamera(const std::string& CameraName, TColladaVector eye, TColladaVector target,
                                  TColladaVector up, double angle_fov) = 0;
    virtual void ColladaSetLayers(const std::string& LayerName) = 0;
    virtual void ColladaAddEntity(const std::string& LongLayerName, const std::string& Index) = 0;
    virtual void ColladaAddWallOpen(const std::string& Index) = 0;
    // The counts and indices must really be 64-bit. A 32-bit array {3, 4} forced through a cast
    // would be read as the single number 3 + 4 * 2^32 = 17179869187. Unlike the polygon mesh, this
    // operation takes a separate array of point counts.
    virtual void ColladaAddMesh(int32_t npolygons, int32_t nverts, const TPoint2d* uvArray,
                                const int64_t* numberOfPoints, const TPoint3d* posArray,
                                const TPoint3d* normalarray, const int64_t* indices, const std::string& material,
                                const std::string& layer, int32_t EntLevel) = 0;
    // Takes neither uv coordinates nor normals. The index arrays are separate, with three 64-bit
    // numbers per entry, and their lengths must agree with the three counts, which the binding
    // doesn't check.
    virtual void ColladaAddMeshWithHoles(int32_t count, int32_t countVoid, int32_t countSolid,
                                         const TPoint3d* posArray, const int64_t* indicesarray,
                                         const int64_t* indicesarrayVoid, const std::string& FclrLyrName,
                                         const std::string& FLayerName, int32_t FEntityLevel) = 0;
    virtual void ColladaTransform(const std::string& ColladaFileName) = 0;
    virtual void ColladaAddSpotLight(const std::string& name, TColladaVector position, TColladaVector target) = 0;
    // Takes two angles where ColladaAddSpotLight takes a target point.
    virtual void ColladaAddSpotLightDegree(const std::string& name, TColladaVector position, double alpha,
                                           double beta) = 0;
    virtual void ColladaAddPointLight(const std::string& name, TColladaVector position) = 0;
    virtual void ColladaAddDistantLight(const std::string& name, TColladaVector position,
                                        TColladaVector target) = 0;
    // Differs from ColladaAddDistantLight in the same way: two angles replace the target point.
    virtual void ColladaAddDistantLightDegree(const std::string& name, TColladaVector position, double alpha,
                                              double beta) = 0;
};

// The exports; null until Open, for a missing one (its box was shown then) and after Close.
struct TKWColladaExports {
    // The null initialisers matter: they let a call made before binding be recognised as unbound,
    // where an uninitialised pointer would be jumped through.
    TColladaExpInit FColladaExpInit = nullptr;
    TColladaAddAsset FColladaAddAsset = nullptr;
    // Its type takes normals before positions, while that of FColladaAddMesh takes positions
    // first; both are const double*, so the types alone don't show a mix-up.
    TColladaAddPoylgonMesh FColladaAddPoylgonMesh = nullptr;
    TColladaSetColor FColladaSetColor = nullptr;
    TColladaAddImage FColladaAddImage = nullptr;
    TColladaAddCamera FColladaAddCamera = nullptr;
    TColladaSetLayers FColladaSetLayers = nullptr;
    TColladaAddEntity FColladaAddEntity = nullptr;
    TColladaAddWallOpen FColladaAddWallOpen = nullptr;
    TColladaAddMesh FColladaAddMesh = nullptr;
    TColladaAddMeshWithHoles FColladaAddMeshWithHoles = nullptr;
    TColladaTransform FColladaTransform = nullptr;
    TColladaAddSpotLight FColladaAddSpotLight = nullptr;
    TColladaAddSpotLightDegree FColladaAddSpotLightDegree = nullptr;
    TColladaAddPointLight FColladaAddPointLight = nullptr;
    TColladaAddDistantLight FColladaAddDistantLight = nullptr;
    // A further export needs a field here, a Bind line in BindProcs and a method in both classes.
    // With the Bind line left out the code still compiles, but the field stays null and the call
    // raises.
    TColladaAddDistantLightDegree FColladaAddDistantLightDegree = nullptr;
};

// Each method calls its export with the same arguments; an unbound one raises EDllCase
// (kFunctionNotBound) and calls nothing.
class TKWColladaDll : public TDllCaseWithExports<TKWColladaDllBase, TKWColladaExports> {
public:
    // The library file is the program folder's "Sorvin.dll"; nothing is loaded yet.
    TKWColladaDll();

    // The string is taken by reference and its characters are lent to the library for the call, so
    // it must not be changed meanwhile.
    void ColladaExpInit(const std::string& ColladaFileName) override;
    void ColladaAddAsset(int32_t Lengthformat, int32_t LengthUnit, int32_t LengthPrecisiont) override;
    // A signature changed here must change in the base too; override turns a mismatch into a
    // compile error. The function type in the ABI header has to follow as well, because the
    // arguments are passed straight through.
    void ColladaAddPoylgonMesh(int32_t nverts, const TPoint2d* uvArray, const TPoint3d* normalArray,
                               const TPoint3d* posArray, const int64_t* indices, const std::string& colorName,
                               const std::string& layerName, int32_t EntityLevel) override;
    void ColladaSetColor(const std::string& colorstr, const std::string& colorName) override;
    void ColladaAddImage(const std::string& imagestr, const std::string& imageName) override;
    void ColladaAddCamera(const std::string& CameraName, TColladaVector eye, TColladaVector target,
                          TColladaVector up, double angle_fov) override;
    void ColladaSetLayers(const std::string& LayerName) override;
    void ColladaAddEntity(const std::string& LongLayerName, const std::string& Index) override;
    void ColladaAddWallOpen(const std::string& Index) override;
    // Null is accepted for an array and reaches the library as null; whether it may be left out is
    // the library's rule, as no check is made on the way.
    void ColladaAddMesh(int32_t npolygons, int32_t nverts, const TPoint2d* uvArray, const int64_t* numberOfPoints,
                        const TPoint3d* posArray, const TPoint3d* normalarray, const int64_t* indices,
                        const std::string& material, const std::string& layer, int32_t EntLevel) override;
    // count, countVoid and countSolid go on in this order and are not compared with one another.
    void ColladaAddMeshWithHoles(int32_t count, int32_t countVoid, int32_t countSolid, const TPoint3d* posArray,
                                 const int64_t* indicesarray, const int64_t* indicesarrayVoid,
                                 const std::string& FclrLyrName, const std::string& FLayerName,
                                 int32_t FEntityLevel) override;
    void ColladaTransform(const std::string& ColladaFileName) override;
    void ColladaAddSpotLight(const std::string& name, TColladaVector position, TColladaVector target) override;
    // alpha and beta must already be in the unit the library expects.
    void ColladaAddSpotLightDegree(const std::string& name, TColladaVector position, double alpha,
                                   double beta) override;
    void ColladaAddPointLight(const std::string& name, TColladaVector position) override;
    void ColladaAddDistantLight(const std::string& name, TColladaVector position, TColladaVector target) override;
    void ColladaAddDistantLightDegree(const std::string& name, TColladaVector position, double alpha,
                                      double beta) override;

protected:
    // Fills the exports record when the library is opened, so it must cover every field the
    // methods use. It is protected because users reach it through opening, not by a direct call.
    void BindProcs() override;
};

}  // namespace kw
