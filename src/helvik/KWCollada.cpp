/*
 * Forwards Collada export operations to functions looked up by name in an outside library. The
 * constructor settles the library's path, BindProcs fills the function pointers of the exports
 * record, and an operation then fetches its pointer through a null check before calling it. C++
 * arguments are turned into plain C ones on the way: strings into zero-ended texts, point arrays
 * into addresses of doubles, with no copy made here. Caller data must therefore outlive the call.
 * The exports return nothing, so the operations have no result to pass back.
 */
#include "KWCollada.h"

namespace kw {

namespace {

// The library's view of the point arrays: plain doubles, two or three per entry.
const double* Doubles(const KWCollada::TPoint2d* p)
{
    // Works because x and y lie next to each other without padding: entry i starts at double 2 *
    // i, so p[3].y is read as element 7. A null address stays null.
    return reinterpret_cast<const double*>(p);
}
const double* Doubles(const KWCollada::TPoint3d* p)
{
    // The stride is three here: p[2].z is element 2 * 3 + 2 = 8.
    return reinterpret_cast<const double*>(p);
}
// Guards the two casts above: an added member or a change to float would shift the later entries.
// It can't notice x and y changing places, as the size stays the same.
static_assert(sizeof(KWCollada::TPoint2d) == 2 * sizeof(double) && sizeof(KWCollada::TPoint3d) == 3 * sizeof(double));

}  // namespace

// One token gives both the member and the text for the error: COLLADA_EXPORT(ColladaSetLayers)
// becomes BoundOrRaise(FColladaSetLayers, "ColladaSetLayers"). The fields must therefore be named
// F plus the export's name.
#define COLLADA_EXPORT(name) BoundOrRaise(F##name, #name)

TKWColladaDll::TKWColladaDll() : TDllCaseWithExports(GetProgramFolder() + "/" + kColladaDllName) {}

// Pairs are matched by hand: the text selects the export, the field's type decides how it is
// called. Nothing here compares that type with the library's real signature.
void TKWColladaDll::BindProcs()
{
    Bind(FColladaExpInit, "ColladaExpInit");
    Bind(FColladaAddAsset, "ColladaAddAsset");
    // The spelling is part of the name looked up, so changing this text asks the library for a
    // different export.
    Bind(FColladaAddPoylgonMesh, "ColladaAddPoylgonMesh");
    Bind(FColladaSetColor, "ColladaSetColor");
    Bind(FColladaAddImage, "ColladaAddImage");
    Bind(FColladaAddCamera, "ColladaAddCamera");
    Bind(FColladaSetLayers, "ColladaSetLayers");
    Bind(FColladaAddEntity, "ColladaAddEntity");
    Bind(FColladaAddWallOpen, "ColladaAddWallOpen");
    Bind(FColladaAddMesh, "ColladaAddMesh");
    Bind(FColladaAddMeshWithHoles, "ColladaAddMeshWithHoles");
    Bind(FColladaTransform, "ColladaTransform");
    Bind(FColladaAddSpotLight, "ColladaAddSpotLight");
    Bind(FColladaAddSpotLightDegree, "ColladaAddSpotLightDegree");
    Bind(FColladaAddPointLight, "ColladaAddPointLight");
    Bind(FColladaAddDistantLight, "ColladaAddDistantLight");
    Bind(FColladaAddDistantLightDegree, "ColladaAddDistantLightDegree");
}

void TKWColladaDll::ColladaExpInit(const std::string& ColladaFileName)
{
    // An empty name arrives as an empty text, not as null, and a zero character inside the string
    // would end the text early for the library.
    COLLADA_EXPORT(ColladaExpInit)(ColladaFileName.c_str());
}

void TKWColladaDll::ColladaAddAsset(int32_t Lengthformat, int32_t LengthUnit, int32_t LengthPrecisiont)
{
    COLLADA_EXPORT(ColladaAddAsset)(Lengthformat, LengthUnit, LengthPrecisiont);
}

void TKWColladaDll::ColladaAddPoylgonMesh(int32_t nverts, const TPoint2d* uvArray, const TPoint3d* normalArray,
                                          const TPoint3d* posArray, const int64_t* indices,
                                          const std::string& colorName, const std::string& layerName,
                                          int32_t EntityLevel)
{
    // Normals go before positions here, the reverse of ColladaAddMesh. After Doubles both are
    // plain double addresses, so the compiler would accept them swapped.
    COLLADA_EXPORT(ColladaAddPoylgonMesh)(nverts, Doubles(uvArray), Doubles(normalArray), Doubles(posArray), indices,
                                          colorName.c_str(), layerName.c_str(), EntityLevel);
}

void TKWColladaDll::ColladaSetColor(const std::string& colorstr, const std::string& colorName)
{
    COLLADA_EXPORT(ColladaSetColor)(colorstr.c_str(), colorName.c_str());
}

void TKWColladaDll::ColladaAddImage(const std::string& imagestr, const std::string& imageName)
{
    COLLADA_EXPORT(ColladaAddImage)(imagestr.c_str(), imageName.c_str());
}

void TKWColladaDll::ColladaAddCamera(const std::string& CameraName, TColladaVector eye, TColladaVector target,
                                     TColladaVector up, double angle_fov)
{
    COLLADA_EXPORT(ColladaAddCamera)(CameraName.c_str(), eye, target, up, angle_fov);
}

void TKWColladaDll::ColladaSetLayers(const std::string& LayerName)
{
    COLLADA_EXPORT(ColladaSetLayers)(LayerName.c_str());
}

void TKWColladaDll::ColladaAddEntity(const std::string& LongLayerName, const std::string& Index)
{
    COLLADA_EXPORT(ColladaAddEntity)(LongLayerName.c_str(), Index.c_str());
}

void TKWColladaDll::ColladaAddWallOpen(const std::string& Index)
{
    COLLADA_EXPORT(ColladaAddWallOpen)(Index.c_str());
}

void TKWColladaDll::ColladaAddMesh(int32_t npolygons, int32_t nverts, const TPoint2d* uvArray,
                                   const int64_t* numberOfPoints, const TPoint3d* posArray,
                                   const TPoint3d* normalarray, const int64_t* indices, const std::string& material,
                                   const std::string& layer, int32_t EntLevel)
{
    // Positions go before normals in this export, and the point counts stand between them and the
    // uv array.
    COLLADA_EXPORT(ColladaAddMesh)(npolygons, nverts, Doubles(uvArray), numberOfPoints, Doubles(posArray),
                                   Doubles(normalarray), indices, material.c_str(), layer.c_str(), EntLevel);
}

void TKWColladaDll::ColladaAddMeshWithHoles(int32_t count, int32_t countVoid, int32_t countSolid,
                                            const TPoint3d* posArray, const int64_t* indicesarray,
                                            const int64_t* indicesarrayVoid, const std::string& FclrLyrName,
                                            const std::string& FLayerName, int32_t FEntityLevel)
{
    COLLADA_EXPORT(ColladaAddMeshWithHoles)(count, countVoid, countSolid, Doubles(posArray), indicesarray,
                                            indicesarrayVoid, FclrLyrName.c_str(), FLayerName.c_str(),
                                            FEntityLevel);
}

void TKWColladaDll::ColladaTransform(const std::string& ColladaFileName)
{
    // The name is handed over anew; the one given to ColladaExpInit is neither kept nor compared
    // here.
    COLLADA_EXPORT(ColladaTransform)(ColladaFileName.c_str());
}

void TKWColladaDll::ColladaAddSpotLight(const std::string& name, TColladaVector position, TColladaVector target)
{
    COLLADA_EXPORT(ColladaAddSpotLight)(name.c_str(), position, target);
}

void TKWColladaDll::ColladaAddSpotLightDegree(const std::string& name, TColladaVector position, double alpha,
                                              double beta)
{
    // Both angles go on unchanged, with no conversion between degrees and radians.
    COLLADA_EXPORT(ColladaAddSpotLightDegree)(name.c_str(), position, alpha, beta);
}

void TKWColladaDll::ColladaAddPointLight(const std::string& name, TColladaVector position)
{
    COLLADA_EXPORT(ColladaAddPointLight)(name.c_str(), position);
}

void TKWColladaDll::ColladaAddDistantLight(const std::string& name, TColladaVector position, TColladaVector target)
{
    COLLADA_EXPORT(ColladaAddDistantLight)(name.c_str(), position, target);
}

void TKWColladaDll::ColladaAddDistantLightDegree(const std::string& name, TColladaVector position, double alpha,
                                                 double beta)
{
    COLLADA_EXPORT(ColladaAddDistantLightDegree)(name.c_str(), position, alpha, beta);
}

#undef COLLADA_EXPORT

}  // namespace kw
