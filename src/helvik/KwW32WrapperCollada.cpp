// The Collada methods of TKwW32Wrapper: texts to 8-bit, byte arrays to typed arrays of
// their stated counts (freed on every path), then one call of the object's binding.
#include <functional>
#include <vector>

#include "ComKwW32Wrapper.h"
#include "FixedNames.h"
#include "WrapperBuffers.h"

namespace kw {

namespace {

using KWCollada::TColladaVector;
using KWCollada::TPoint2d;
using KWCollada::TPoint3d;

// Indices of the polygon mesh and the mesh with holes: three 64-bit integers per entry.
constexpr int64_t kIndicesPerEntry = 3;

}  // namespace

// Gives the object's binding, or raises EDllCase while there is none. It takes no lock itself: the
// callers here hold FLock, which keeps ColladaCreate from replacing the binding while the returned
// reference is in use.
TKWColladaDllBase& TKwW32Wrapper::Collada()
{
    if (FColladaDll == nullptr) throw EDllCase(kColladaBindingMissing);
    return *FColladaDll;
}

// Common frame of the methods that return an HRESULT. The lock is taken inside the SafeCall body,
// so it is released before SafeCall returns, also when body raises. Argument conversions are part
// of body and so run under the lock as well. FLock is not recursive: body must not call another
// locking method of this object.
HRESULT TKwW32Wrapper::WithCollada(const std::function<void(TKWColladaDllBase&)>& body)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        body(Collada());
    });
}

// Looks for the file name in the program folder and nothing more. It needs neither the lock nor a
// binding, so it can be asked before ColladaCreate; finding the file does not prove that it can be
// loaded.
VARIANT_BOOL TKwW32Wrapper::ColladaDllExists()
{
    return VariantBool(FindFixedName(GetProgramFolder(), kColladaDllName).has_value());
}

VARIANT_BOOL TKwW32Wrapper::ColladaCreate()
{
    std::lock_guard<std::mutex> guard(FLock);
    // Built before FColladaDll is touched: if the constructor raises, the previous binding stays
    // in use. On success the new one replaces it, so a second ColladaCreate starts over with a
    // fresh binding.
    auto binding = std::make_unique<TKWColladaDll>();
    FColladaDll = std::move(binding);
    return VARIANT_TRUE;
}

VARIANT_BOOL TKwW32Wrapper::ColladaOpen()
{
    std::lock_guard<std::mutex> guard(FLock);
    // The VARIANT_BOOL carries the binding's own answer, so no SafeCall is involved; without a
    // preceding ColladaCreate, the EDllCase from Collada() leaves this method as an exception.
    return VariantBool(Collada().Open());
}

VARIANT_BOOL TKwW32Wrapper::ColladaClose()
{
    std::lock_guard<std::mutex> guard(FLock);
    // The binding object itself stays in FColladaDll, so a later ColladaOpen works on the same
    // one.
    return VariantBool(Collada().Close());
}

HRESULT TKwW32Wrapper::ColladaExpInit(BSTR FileName)
{
    // The converted text is a temporary that lives until the end of this call expression.
    return WithCollada([&](TKWColladaDllBase& c) { c.ColladaExpInit(BstrToAnsi(FileName)); });
}

HRESULT TKwW32Wrapper::ColladaAddAsset(int32_t LengthFormat, int32_t LengthUnit, int32_t LengthPrecisiont)
{
    return WithCollada([&](TKWColladaDllBase& c) { c.ColladaAddAsset(LengthFormat, LengthUnit, LengthPrecisiont); });
}

HRESULT TKwW32Wrapper::ColladaSetLayers(BSTR LayerName)
{
    return WithCollada([&](TKWColladaDllBase& c) { c.ColladaSetLayers(BstrToAnsi(LayerName)); });
}

HRESULT TKwW32Wrapper::ColladaAddCamera(BSTR CameraName, const VARIANT* eyeBuffer, const VARIANT* targetBuffer,
                                        const VARIANT* upBuffer, double angleFov)
{
    return WithCollada([&](TKWColladaDllBase& c) {
        // The three vectors are converted before the call, so a conversion that raises stops the
        // method before any camera reaches the binding.
        const auto eye = RecordFrom<TColladaVector>(eyeBuffer);
        const auto target = RecordFrom<TColladaVector>(targetBuffer);
        const auto up = RecordFrom<TColladaVector>(upBuffer);
        c.ColladaAddCamera(BstrToAnsi(CameraName), eye, target, up, angleFov);
    });
}

HRESULT TKwW32Wrapper::ColladaSetColor(BSTR colorstr, BSTR colorName)
{
    return WithCollada([&](TKWColladaDllBase& c) { c.ColladaSetColor(BstrToAnsi(colorstr), BstrToAnsi(colorName)); });
}

HRESULT TKwW32Wrapper::ColladaAddImage(BSTR imagestr, BSTR ImageName)
{
    return WithCollada([&](TKWColladaDllBase& c) { c.ColladaAddImage(BstrToAnsi(imagestr), BstrToAnsi(ImageName)); });
}

HRESULT TKwW32Wrapper::ColladaAddEntity(BSTR LongLayerName, BSTR index)
{
    return WithCollada(
        [&](TKWColladaDllBase& c) { c.ColladaAddEntity(BstrToAnsi(LongLayerName), BstrToAnsi(index)); });
}

HRESULT TKwW32Wrapper::ColladaAddWallOpen(BSTR index)
{
    return WithCollada([&](TKWColladaDllBase& c) { c.ColladaAddWallOpen(BstrToAnsi(index)); });
}

HRESULT TKwW32Wrapper::ColladaTransform(BSTR FileName)
{
    return WithCollada([&](TKWColladaDllBase& c) { c.ColladaTransform(BstrToAnsi(FileName)); });
}

// Each of the five arrays has its own count. anzIndices is the number of 64-bit integers as it
// stands, unlike in the two other mesh methods, which multiply by kIndicesPerEntry: 12 here means
// 12 integers, or 96 bytes. npolygons and nverts size nothing here and pass straight through, so
// the caller must keep them in step with the arrays.
HRESULT TKwW32Wrapper::ColladaAddMesh(int32_t npolygons, int32_t nverts, int32_t anzUVArray,
                                      const VARIANT* uvArrayBuffer, int32_t anzNumber,
                                      const VARIANT* numberOfPointsBuffer, int32_t anzPos,
                                      const VARIANT* posArrayBuffer, int32_t anzNormal,
                                      const VARIANT* normalArrayBuffer, int32_t anzIndices,
                                      const VARIANT* indicesBuffer, BSTR material, BSTR layer, int32_t entLevel)
{
    return WithCollada([&](TKWColladaDllBase& c) {
        const auto uv = ArrayFrom<TPoint2d>(uvArrayBuffer, anzUVArray);
        const auto counts = ArrayFrom<int64_t>(numberOfPointsBuffer, anzNumber);
        const auto positions = ArrayFrom<TPoint3d>(posArrayBuffer, anzPos);
        const auto normals = ArrayFrom<TPoint3d>(normalArrayBuffer, anzNormal);
        const auto indices = ArrayFrom<int64_t>(indicesBuffer, anzIndices);
        // The addresses point into the local arrays above, which end with this lambda; they are
        // good for the duration of the call and no longer.
        c.ColladaAddMesh(npolygons, nverts, AddressOf(uv), AddressOf(counts), AddressOf(positions),
                         AddressOf(normals), AddressOf(indices), BstrToAnsi(material), BstrToAnsi(layer), entLevel);
    });
}

HRESULT TKwW32Wrapper::ColladaAddPolygonMesh(int32_t nverts, int32_t anzNormal, const VARIANT* uvArrayBuffer,
                                             const VARIANT* normalArrayBuffer, const VARIANT* posArrayBuffer,
                                             const VARIANT* indicesBuffer, BSTR colorName, BSTR LayerName,
                                             int32_t entityLevel)
{
    return WithCollada([&](TKWColladaDllBase& c) {
        const auto uv = ArrayFrom<TPoint2d>(uvArrayBuffer, nverts);
        const auto normals = ArrayFrom<TPoint3d>(normalArrayBuffer, anzNormal);
        const auto positions = ArrayFrom<TPoint3d>(posArrayBuffer, nverts);
        // nverts sizes three arrays at once, while the normals have their own count: nverts 4
        // means 4 uv points, 4 positions and 12 indices. kIndicesPerEntry is a 64-bit constant, so
        // the product is formed in 64 bits and cannot overflow for a large nverts.
        const auto indices = ArrayFrom<int64_t>(indicesBuffer, kIndicesPerEntry * nverts);
        c.ColladaAddPoylgonMesh(nverts, AddressOf(uv), AddressOf(normals), AddressOf(positions), AddressOf(indices),
                                BstrToAnsi(colorName), BstrToAnsi(LayerName), entityLevel);
    });
}

HRESULT TKwW32Wrapper::ColladaAddPointLight(BSTR Name, const VARIANT* posBuffer)
{
    return WithCollada([&](TKWColladaDllBase& c) {
        // A single record has a size fixed by its type, so no count comes with it as with the
        // arrays of the mesh methods.
        const auto position = RecordFrom<TColladaVector>(posBuffer);
        c.ColladaAddPointLight(BstrToAnsi(Name), position);
    });
}

HRESULT TKwW32Wrapper::ColladaAddSpotLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree,
                                                 double BetaDegree)
{
    return WithCollada([&](TKWColladaDllBase& c) {
        // spotBuffer is read as one position vector; the two angles go on as given, with no
        // conversion from degrees here.
        const auto position = RecordFrom<TColladaVector>(spotBuffer);
        c.ColladaAddSpotLightDegree(BstrToAnsi(Name), position, AlphaDegree, BetaDegree);
    });
}

HRESULT TKwW32Wrapper::ColladaAddDistantLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree,
                                                    double BetaDegree)
{
    return WithCollada([&](TKWColladaDllBase& c) {
        // Reads its argument just as the spot light does and differs in the binding method called,
        // so a change to the record's layout concerns both.
        const auto position = RecordFrom<TColladaVector>(spotBuffer);
        c.ColladaAddDistantLightDegree(BstrToAnsi(Name), position, AlphaDegree, BetaDegree);
    });
}

HRESULT TKwW32Wrapper::ColladaAddMeshWithHoles(int32_t count, int32_t counterVoids, int32_t counterSolid,
                                               int32_t anzPapoly, const VARIANT* papolyBuffer, int32_t anzIndices,
                                               const VARIANT* indicesBuffer, int32_t anzIndicesVoid,
                                               const VARIANT* indvoidBuffer, BSTR clrLyrName, BSTR LayerName,
                                               int32_t entityLevel)
{
    return WithCollada([&](TKWColladaDllBase& c) {
        const auto points = ArrayFrom<TPoint3d>(papolyBuffer, anzPapoly);
        // Here the counts are entries, not integers: anzIndices 4 reads 12 integers and
        // anzIndicesVoid 2 reads 6. anzPapoly is used as it stands, one point each. count,
        // counterVoids and counterSolid size no array and pass straight through.
        const auto indices = ArrayFrom<int64_t>(indicesBuffer, kIndicesPerEntry * anzIndices);
        const auto voids = ArrayFrom<int64_t>(indvoidBuffer, kIndicesPerEntry * anzIndicesVoid);
        c.ColladaAddMeshWithHoles(count, counterVoids, counterSolid, AddressOf(points), AddressOf(indices),
                                  AddressOf(voids), BstrToAnsi(clrLyrName), BstrToAnsi(LayerName), entityLevel);
    });
}

}  // namespace kw
