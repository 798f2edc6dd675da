// Stubs and proxies of Helvik's five interfaces, made by the templates of ComStubProxy.h
// from the tables of Helvik_TLB.h.
#include "HelvikMarshal.h"

#include "ComServer.h"
#include "ComStubProxy.h"

namespace kw {

namespace {

// Row position and template number run in step from 0 (LoadPdfDll) to 13 (GetExeContext), and the
// proxy below repeats the same numbers in Call<N>. A method added here needs its row, its number
// and its proxy override changed together. The member pointer carries the method's signature, so
// the row itself spells out no parameter types.
inline constexpr TStubFn kIKwW32WrapperStubs[] = {
    &StubCall<IKwW32Wrapper, 0, &IKwW32Wrapper::LoadPdfDll>,
    &StubCall<IKwW32Wrapper, 1, &IKwW32Wrapper::FreePdfDll>,
    &StubCall<IKwW32Wrapper, 2, &IKwW32Wrapper::IsPdfDllLoaded>,
    &StubCall<IKwW32Wrapper, 3, &IKwW32Wrapper::PdfOpen>,
    &StubCall<IKwW32Wrapper, 4, &IKwW32Wrapper::PdfPageCount>,
    &StubCall<IKwW32Wrapper, 5, &IKwW32Wrapper::PdfSaveAsEmf>,
    &StubCall<IKwW32Wrapper, 6, &IKwW32Wrapper::PdfRenderToDc>,
    &StubCall<IKwW32Wrapper, 7, &IKwW32Wrapper::PdfClose>,
    &StubCall<IKwW32Wrapper, 8, &IKwW32Wrapper::PdfSavePageAsEmf>,
    &StubCall<IKwW32Wrapper, 9, &IKwW32Wrapper::PdfSaveAsJpeg>,
    &StubCall<IKwW32Wrapper, 10, &IKwW32Wrapper::TamblinOpen>,
    &StubCall<IKwW32Wrapper, 11, &IKwW32Wrapper::TamblinConvertTextFileToSwp>,
    &StubCall<IKwW32Wrapper, 12, &IKwW32Wrapper::GetVersion>,
    &StubCall<IKwW32Wrapper, 13, &IKwW32Wrapper::GetExeContext>,
};

// Client-side counterpart of the table above: each override only forwards its arguments, in
// declaration order, to the inherited Call with the method's number. The constructors are
// inherited too, and the class adds no state of its own. Because each method is marked override, a
// signature that drifts from the interface fails to compile; a wrong number has no such guard when
// two methods share a signature.
class TKwW32WrapperProxy final : public TProxyImpl<IKwW32Wrapper> {
public:
    using TProxyImpl::TProxyImpl;
    // The result is the method's own VARIANT_BOOL rather than an HRESULT, so the signature has no
    // separate channel for a failed call. COM's true is -1, not 1, so callers should test against
    // 0.
    VARIANT_BOOL LoadPdfDll(BSTR FileName) override { return Call<0>(FileName); }
    HRESULT FreePdfDll() override { return Call<1>(); }
    VARIANT_BOOL IsPdfDllLoaded() override { return Call<2>(); }
    int32_t PdfOpen(BSTR PdfFileName) override { return Call<3>(PdfFileName); }
    int32_t PdfPageCount(int32_t Handle) override { return Call<4>(Handle); }
    // Pages is a string here, while PdfSavePageAsEmf (number 8) takes one int32_t Page in the same
    // position. That type difference is what keeps the two from being mixed up, since the other
    // parameter types agree.
    int32_t PdfSaveAsEmf(int32_t Handle, BSTR OutEmfFolder, BSTR Pages, int32_t DPI) override { return Call<5>(Handle, OutEmfFolder, Pages, DPI); }
    // Ten arguments with runs of equal type: DC, Width and Height are all uint32_t, xDPI and yDPI
    // both double, and the last two both VARIANT_BOOL. Exchanging two within a run would still
    // compile, so compare the order with the interface by name after an edit. DC crosses as a
    // plain 32-bit number.
    HRESULT PdfRenderToDc(int32_t Handle, uint32_t DC, uint32_t Width, uint32_t Height, int32_t PageNum, double xDPI, double yDPI, int32_t RotationAngle, VARIANT_BOOL AntiAliasing, VARIANT_BOOL ForPrinting) override { return Call<6>(Handle, DC, Width, Height, PageNum, xDPI, yDPI, RotationAngle, AntiAliasing, ForPrinting); }
    int32_t PdfClose(int32_t Handle) override { return Call<7>(Handle); }
    int32_t PdfSavePageAsEmf(int32_t Handle, BSTR FileName, int32_t Page, int32_t DPI) override { return Call<8>(Handle, FileName, Page, DPI); }
    // DPI, PixelFormat, Compression and Scale are four int32_t in a row, so the compiler can't
    // tell them apart. Only their order in this argument list assigns each value to its parameter
    // on the other side.
    int32_t PdfSaveAsJpeg(int32_t Handle, BSTR FileName, BSTR Pages, int32_t DPI, int32_t PixelFormat, int32_t Compression, int32_t Scale, VARIANT_BOOL Smoothing) override { return Call<9>(Handle, FileName, Pages, DPI, PixelFormat, Compression, Scale, Smoothing); }
    VARIANT_BOOL TamblinOpen(VARIANT_BOOL Value) override { return Call<10>(Value); }
    // The five integers from aPixelsPerInch to aZoom follow each other without a type change, and
    // three of the strings are file or swap names of the same BSTR type. Keep the forwarded list
    // identical to the parameter list.
    int32_t TamblinConvertTextFileToSwp(BSTR aFileName, BSTR aSwapName, int32_t aPixelsPerInch, int32_t aWidth, int32_t aHeight, int32_t aZoom, double aScaleOnePoint, BSTR aColorTableFile, VARIANT_BOOL aNoAdaptAspect) override { return Call<11>(aFileName, aSwapName, aPixelsPerInch, aWidth, aHeight, aZoom, aScaleOnePoint, aColorTableFile, aNoAdaptAspect); }
    int32_t GetVersion() override { return Call<12>(); }
    // All three results come back through VARIANT pointers, and the HRESULT is the return value.
    // This differs from GetVersion just above, which returns its number directly.
    HRESULT GetExeContext(VARIANT* ExeName, VARIANT* ExeVersion, VARIANT* Info) override { return Call<13>(ExeName, ExeVersion, Info); }
};

// Numbers 0 to 25, again equal to the row position. The get and set rows for the same data are not
// in parallel order: the getters run Allg, HlzKonst, HlzAbmes, Details (4 to 7), the setters Allg,
// Details, HlzKonst, HlzAbmes (8 to 11). So adding 4 to a getter's number gives its setter only
// for Allg: HlzKonst is 5 and 10, Details is 7 and 9.
inline constexpr TStubFn kIKwRbDachWrapperStubs[] = {
    &StubCall<IKwRbDachWrapper, 0, &IKwRbDachWrapper::RbDachCreate>,
    &StubCall<IKwRbDachWrapper, 1, &IKwRbDachWrapper::RbDachOpen>,
    &StubCall<IKwRbDachWrapper, 2, &IKwRbDachWrapper::RbDachClose>,
    &StubCall<IKwRbDachWrapper, 3, &IKwRbDachWrapper::RbDachOcxNeu>,
    &StubCall<IKwRbDachWrapper, 4, &IKwRbDachWrapper::RbDachOcxHoleDatenAllg>,
    &StubCall<IKwRbDachWrapper, 5, &IKwRbDachWrapper::RbDachOcxHoleDatenHlzKonst>,
    &StubCall<IKwRbDachWrapper, 6, &IKwRbDachWrapper::RbDachOcxHoleDatenHlzAbmes>,
    &StubCall<IKwRbDachWrapper, 7, &IKwRbDachWrapper::RbDachOcxHoleDatenDetails>,
    &StubCall<IKwRbDachWrapper, 8, &IKwRbDachWrapper::RbDachOcxSetzeDatenAllg>,
    &StubCall<IKwRbDachWrapper, 9, &IKwRbDachWrapper::RbDachOcxSetzeDatenDetails>,
    &StubCall<IKwRbDachWrapper, 10, &IKwRbDachWrapper::RbDachOcxSetzeDatenHlzKonst>,
    &StubCall<IKwRbDachWrapper, 11, &IKwRbDachWrapper::RbDachOcxSetzeDatenHlzAbmes>,
    &StubCall<IKwRbDachWrapper, 12, &IKwRbDachWrapper::RbDachOcxNeueFlaeche>,
    &StubCall<IKwRbDachWrapper, 13, &IKwRbDachWrapper::RbDachOcxSetzePunkt>,
    &StubCall<IKwRbDachWrapper, 14, &IKwRbDachWrapper::RbDachOcxBerechneHolzkonstruktion>,
    &StubCall<IKwRbDachWrapper, 15, &IKwRbDachWrapper::RbDachOcxError>,
    &StubCall<IKwRbDachWrapper, 16, &IKwRbDachWrapper::RbDachOcxSetFussPfette>,
    &StubCall<IKwRbDachWrapper, 17, &IKwRbDachWrapper::RbDachOcxSchliessen>,
    &StubCall<IKwRbDachWrapper, 18, &IKwRbDachWrapper::RbDachOcxOeffnen>,
    &StubCall<IKwRbDachWrapper, 19, &IKwRbDachWrapper::RbDachOcxGetAnzahlBalken>,
    &StubCall<IKwRbDachWrapper, 20, &IKwRbDachWrapper::RbDachOcxGetBalken>,
    &StubCall<IKwRbDachWrapper, 21, &IKwRbDachWrapper::RbDachOcxFreeSlaps>,
    &StubCall<IKwRbDachWrapper, 22, &IKwRbDachWrapper::RbDachOcxDeleteHandle>,
    &StubCall<IKwRbDachWrapper, 23, &IKwRbDachWrapper::RbDachOcxErzeugeHolzliste>,
    &StubCall<IKwRbDachWrapper, 24, &IKwRbDachWrapper::RbDachOcxSortiereHolzliste>,
    &StubCall<IKwRbDachWrapper, 25, &IKwRbDachWrapper::RbDachOcxLoescheHolzliste>,
};

// Same forwarding scheme as the first proxy, with the numbers of the table above. Many methods
// here share a signature, so the number alone decides which one is reached, and the compiler
// accepts a wrong one.
class TKwRbDachWrapperProxy final : public TProxyImpl<IKwRbDachWrapper> {
public:
    using TProxyImpl::TProxyImpl;
    HRESULT RbDachCreate() override { return Call<0>(); }
    VARIANT_BOOL RbDachOpen() override { return Call<1>(); }
    VARIANT_BOOL RbDachClose() override { return Call<2>(); }
    // pDach is a pointer, and the int32_t result is returned beside it. RbDachOcxOeffnen (number
    // 18) has exactly the same signature, so these two numbers could be exchanged without a
    // compile error.
    int32_t RbDachOcxNeu(int32_t* pDach) override { return Call<3>(pDach); }
    // This method and the seven after it, numbers 4 to 11, all take (int32_t, VARIANT*) and return
    // HRESULT. Getter and setter differ in nothing but name and number: a 9 typed for a 7 would
    // turn reading the details into writing them.
    HRESULT RbDachOcxHoleDatenAllg(int32_t Handle, VARIANT* Buffer) override { return Call<4>(Handle, Buffer); }
    HRESULT RbDachOcxHoleDatenHlzKonst(int32_t Handle, VARIANT* Buffer) override { return Call<5>(Handle, Buffer); }
    HRESULT RbDachOcxHoleDatenHlzAbmes(int32_t Handle, VARIANT* Buffer) override { return Call<6>(Handle, Buffer); }
    HRESULT RbDachOcxHoleDatenDetails(int32_t Handle, VARIANT* Buffer) override { return Call<7>(Handle, Buffer); }
    // The setters take a non-const VARIANT*, like the getters, so the type doesn't show which way
    // the data flows. RbDachOcxSetFussPfette below is the one method of this interface whose
    // Buffer is const.
    HRESULT RbDachOcxSetzeDatenAllg(int32_t Handle, VARIANT* Buffer) override { return Call<8>(Handle, Buffer); }
    HRESULT RbDachOcxSetzeDatenDetails(int32_t Handle, VARIANT* Buffer) override { return Call<9>(Handle, Buffer); }
    HRESULT RbDachOcxSetzeDatenHlzKonst(int32_t Handle, VARIANT* Buffer) override { return Call<10>(Handle, Buffer); }
    HRESULT RbDachOcxSetzeDatenHlzAbmes(int32_t Handle, VARIANT* Buffer) override { return Call<11>(Handle, Buffer); }
    HRESULT RbDachOcxNeueFlaeche(int32_t Handle, int32_t Dachflaechentyp) override { return Call<12>(Handle, Dachflaechentyp); }
    HRESULT RbDachOcxSetzePunkt(int32_t Handle, double PntX, double PntY, double PntZ) override { return Call<13>(Handle, PntX, PntY, PntZ); }
    HRESULT RbDachOcxBerechneHolzkonstruktion(int32_t Handle) override { return Call<14>(Handle); }
    VARIANT_BOOL RbDachOcxError(int32_t Handle) override { return Call<15>(Handle); }
    // Buffer is const VARIANT* because the interface declares it so; dropping the const would make
    // this a different signature, and override would reject it. The two doubles after it are
    // interchangeable to the compiler.
    VARIANT_BOOL RbDachOcxSetFussPfette(int32_t Handle, const VARIANT* Buffer, double WKAbstand, double RechtesAufholz) override { return Call<16>(Handle, Buffer, WKAbstand, RechtesAufholz); }
    // pDach is passed by value here, although RbDachOcxNeu, RbDachOcxOeffnen,
    // RbDachOcxDeleteHandle and RbDachOcxErzeugeHolzliste take a pointer under the same name. A
    // caller holding the pointer has to dereference it for this call.
    VARIANT_BOOL RbDachOcxSchliessen(int32_t Handle, int32_t pDach) override { return Call<17>(Handle, pDach); }
    int32_t RbDachOcxOeffnen(int32_t* pDach) override { return Call<18>(pDach); }
    int32_t RbDachOcxGetAnzahlBalken(int32_t Handle) override { return Call<19>(Handle); }
    // The method hands over five pointers after the two input numbers: three VARIANT buffers, then
    // the int32_t counters anzSlap and anzPoint. There is no counter for BalkenBuffer. The order
    // within each group matters, since its members have the same type.
    VARIANT_BOOL RbDachOcxGetBalken(int32_t Handle, int32_t lIndex, VARIANT* BalkenBuffer, VARIANT* SlapBuffer, VARIANT* PointBuffer, int32_t* anzSlap, int32_t* anzPoint) override { return Call<20>(Handle, lIndex, BalkenBuffer, SlapBuffer, PointBuffer, anzSlap, anzPoint); }
    // RbDachOcxLoescheHolzliste (number 25) has the same signature, a single VARIANT* and an
    // HRESULT. Only 21 against 25 separates the two calls.
    HRESULT RbDachOcxFreeSlaps(VARIANT* Buffer) override { return Call<21>(Buffer); }
    HRESULT RbDachOcxDeleteHandle(int32_t* pDach) override { return Call<22>(pDach); }
    // The first argument is the pointer pDach, not a Handle by value as in most methods of this
    // interface. BalkenBuffer and SortBuffer are both VARIANT*, so their order is the only thing
    // telling them apart.
    VARIANT_BOOL RbDachOcxErzeugeHolzliste(int32_t* pDach, int32_t MitZusammenfassung, double Rundungsmass, VARIANT* BalkenBuffer, VARIANT* SortBuffer, int32_t* AnzahlBalken) override { return Call<23>(pDach, MitZusammenfassung, Rundungsmass, BalkenBuffer, SortBuffer, AnzahlBalken); }
    HRESULT RbDachOcxSortiereHolzliste(int32_t Type, VARIANT* Buffer) override { return Call<24>(Type, Buffer); }
    HRESULT RbDachOcxLoescheHolzliste(VARIANT* Buffer) override { return Call<25>(Buffer); }
};

// Numbers 0 to 18 in row order. Inserting a row in the middle would shift the ones after it, and
// then their template numbers and the matching Call<N> in the proxy would all have to move;
// appending at 19 leaves existing pairs untouched.
inline constexpr TStubFn kIKwColladaWrapperStubs[] = {
    &StubCall<IKwColladaWrapper, 0, &IKwColladaWrapper::ColladaDllExists>,
    &StubCall<IKwColladaWrapper, 1, &IKwColladaWrapper::ColladaCreate>,
    &StubCall<IKwColladaWrapper, 2, &IKwColladaWrapper::ColladaOpen>,
    &StubCall<IKwColladaWrapper, 3, &IKwColladaWrapper::ColladaClose>,
    &StubCall<IKwColladaWrapper, 4, &IKwColladaWrapper::ColladaExpInit>,
    &StubCall<IKwColladaWrapper, 5, &IKwColladaWrapper::ColladaAddAsset>,
    &StubCall<IKwColladaWrapper, 6, &IKwColladaWrapper::ColladaSetLayers>,
    &StubCall<IKwColladaWrapper, 7, &IKwColladaWrapper::ColladaAddCamera>,
    &StubCall<IKwColladaWrapper, 8, &IKwColladaWrapper::ColladaSetColor>,
    &StubCall<IKwColladaWrapper, 9, &IKwColladaWrapper::ColladaAddImage>,
    &StubCall<IKwColladaWrapper, 10, &IKwColladaWrapper::ColladaAddEntity>,
    &StubCall<IKwColladaWrapper, 11, &IKwColladaWrapper::ColladaAddWallOpen>,
    &StubCall<IKwColladaWrapper, 12, &IKwColladaWrapper::ColladaTransform>,
    &StubCall<IKwColladaWrapper, 13, &IKwColladaWrapper::ColladaAddMesh>,
    &StubCall<IKwColladaWrapper, 14, &IKwColladaWrapper::ColladaAddPolygonMesh>,
    &StubCall<IKwColladaWrapper, 15, &IKwColladaWrapper::ColladaAddPointLight>,
    &StubCall<IKwColladaWrapper, 16, &IKwColladaWrapper::ColladaAddSpotLightDegree>,
    &StubCall<IKwColladaWrapper, 17, &IKwColladaWrapper::ColladaAddDistantLightDegree>,
    &StubCall<IKwColladaWrapper, 18, &IKwColladaWrapper::ColladaAddMeshWithHoles>,
};

// Forwards to the nineteen rows above. Geometry crosses as const VARIANT* buffers, most with an
// explicit count beside them, while layer, colour and material are passed as strings.
class TKwColladaWrapperProxy final : public TProxyImpl<IKwColladaWrapper> {
public:
    using TProxyImpl::TProxyImpl;
    // The first four methods take nothing and return VARIANT_BOOL, so numbers 0 to 3 are
    // interchangeable to the compiler. With 2 and 3 exchanged, an open request would arrive as a
    // close.
    VARIANT_BOOL ColladaDllExists() override { return Call<0>(); }
    VARIANT_BOOL ColladaCreate() override { return Call<1>(); }
    VARIANT_BOOL ColladaOpen() override { return Call<2>(); }
    VARIANT_BOOL ColladaClose() override { return Call<3>(); }
    HRESULT ColladaExpInit(BSTR FileName) override { return Call<4>(FileName); }
    HRESULT ColladaAddAsset(int32_t LengthFormat, int32_t LengthUnit, int32_t LengthPrecisiont) override { return Call<5>(LengthFormat, LengthUnit, LengthPrecisiont); }
    HRESULT ColladaSetLayers(BSTR LayerName) override { return Call<6>(LayerName); }
    // Eye, target and up vector are three const VARIANT* in a row and come without a count. Their
    // order in the call is all that distinguishes them.
    HRESULT ColladaAddCamera(BSTR CameraName, const VARIANT* eyeBuffer, const VARIANT* targetBuffer, const VARIANT* upBuffer, double angleFov) override { return Call<7>(CameraName, eyeBuffer, targetBuffer, upBuffer, angleFov); }
    // Numbers 8, 9 and 10 share the signature (BSTR, BSTR). In the first two the content string
    // precedes the name, while ColladaAddEntity puts the layer name first and the index second.
    HRESULT ColladaSetColor(BSTR colorstr, BSTR colorName) override { return Call<8>(colorstr, colorName); }
    HRESULT ColladaAddImage(BSTR imagestr, BSTR ImageName) override { return Call<9>(imagestr, ImageName); }
    HRESULT ColladaAddEntity(BSTR LongLayerName, BSTR index) override { return Call<10>(LongLayerName, index); }
    HRESULT ColladaAddWallOpen(BSTR index) override { return Call<11>(index); }
    HRESULT ColladaTransform(BSTR FileName) override { return Call<12>(FileName); }
    // After npolygons and nverts come five pairs, each a count followed by its buffer: UV, points
    // per polygon, positions, normals, indices. Counts are int32_t and buffers const VARIANT*, so
    // exchanging a count with its own buffer fails to compile, but exchanging whole pairs doesn't.
    // Positions come before normals here.
    HRESULT ColladaAddMesh(int32_t npolygons, int32_t nverts, int32_t anzUVArray, const VARIANT* uvArrayBuffer, int32_t anzNumber, const VARIANT* numberOfPointsBuffer, int32_t anzPos, const VARIANT* posArrayBuffer, int32_t anzNormal, const VARIANT* normalArrayBuffer, int32_t anzIndices, const VARIANT* indicesBuffer, BSTR material, BSTR layer, int32_t entLevel) override { return Call<13>(npolygons, nverts, anzUVArray, uvArrayBuffer, anzNumber, numberOfPointsBuffer, anzPos, posArrayBuffer, anzNormal, normalArrayBuffer, anzIndices, indicesBuffer, material, layer, entLevel); }
    // Here the buffers follow one another without counts between them, in the order UV, normals,
    // positions, indices. That puts normals before positions, the reverse of ColladaAddMesh, so an
    // argument list can't be copied from one method to the other.
    HRESULT ColladaAddPolygonMesh(int32_t nverts, int32_t anzNormal, const VARIANT* uvArrayBuffer, const VARIANT* normalArrayBuffer, const VARIANT* posArrayBuffer, const VARIANT* indicesBuffer, BSTR colorName, BSTR LayerName, int32_t entityLevel) override { return Call<14>(nverts, anzNormal, uvArrayBuffer, normalArrayBuffer, posArrayBuffer, indicesBuffer, colorName, LayerName, entityLevel); }
    HRESULT ColladaAddPointLight(BSTR Name, const VARIANT* posBuffer) override { return Call<15>(Name, posBuffer); }
    // Signature and argument list match ColladaAddDistantLightDegree on the next line, down to the
    // parameter names. Only 16 against 17 chooses the kind of light.
    HRESULT ColladaAddSpotLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree, double BetaDegree) override { return Call<16>(Name, spotBuffer, AlphaDegree, BetaDegree); }
    HRESULT ColladaAddDistantLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree, double BetaDegree) override { return Call<17>(Name, spotBuffer, AlphaDegree, BetaDegree); }
    // Three plain counters come first, then three count and buffer pairs: polygon points, indices,
    // void indices. The last two pairs have the same types, so exchanging them would compile and
    // hand the holes over as the solid's indices.
    HRESULT ColladaAddMeshWithHoles(int32_t count, int32_t counterVoids, int32_t counterSolid, int32_t anzPapoly, const VARIANT* papolyBuffer, int32_t anzIndices, const VARIANT* indicesBuffer, int32_t anzIndicesVoid, const VARIANT* indvoidBuffer, BSTR clrLyrName, BSTR LayerName, int32_t entityLevel) override { return Call<18>(count, counterVoids, counterSolid, anzPapoly, papolyBuffer, anzIndices, indicesBuffer, anzIndicesVoid, indvoidBuffer, clrLyrName, LayerName, entityLevel); }
};

// The longest table, numbers 0 to 61. Related methods are not always neighbours: the Append rows
// are 14, 16, 23 and 29, for example, so look up a number by method name and don't infer it from
// nearby rows.
inline constexpr TStubFn kIKwIFCWrapperStubs[] = {
    &StubCall<IKwIFCWrapper, 0, &IKwIFCWrapper::IfcDllExists>,
    &StubCall<IKwIFCWrapper, 1, &IKwIFCWrapper::IfcDllDeleteDataBase>,
    &StubCall<IKwIFCWrapper, 2, &IKwIFCWrapper::IfcDllErrorQuery>,
    &StubCall<IKwIFCWrapper, 3, &IKwIFCWrapper::IfcDllCreateDataBase>,
    &StubCall<IKwIFCWrapper, 4, &IKwIFCWrapper::IfcDllOpenDataBase>,
    &StubCall<IKwIFCWrapper, 5, &IKwIFCWrapper::IfcDllOpenSession>,
    &StubCall<IKwIFCWrapper, 6, &IKwIFCWrapper::IfcDllCompileFile>,
    &StubCall<IKwIFCWrapper, 7, &IKwIFCWrapper::IfcDllCreateRepository>,
    &StubCall<IKwIFCWrapper, 8, &IKwIFCWrapper::IfcDllOpenRepository>,
    &StubCall<IKwIFCWrapper, 9, &IKwIFCWrapper::IfcDllCreateModelBN>,
    &StubCall<IKwIFCWrapper, 10, &IKwIFCWrapper::ifcDllOpenModel>,
    &StubCall<IKwIFCWrapper, 11, &IKwIFCWrapper::IfcDllCreateInstanceBN>,
    &StubCall<IKwIFCWrapper, 12, &IKwIFCWrapper::IfcDllPutAttrBNString>,
    &StubCall<IKwIFCWrapper, 13, &IKwIFCWrapper::IfcDllCreateAggrBN>,
    &StubCall<IKwIFCWrapper, 14, &IKwIFCWrapper::IfcDllAppendString>,
    &StubCall<IKwIFCWrapper, 15, &IKwIFCWrapper::IfcDllCloseModel>,
    &StubCall<IKwIFCWrapper, 16, &IKwIFCWrapper::IfcDllAppendReal>,
    &StubCall<IKwIFCWrapper, 17, &IKwIFCWrapper::IfcDllPutAttrBNInstance>,
    &StubCall<IKwIFCWrapper, 18, &IKwIFCWrapper::IfcDllPutAttrBNInteger>,
    &StubCall<IKwIFCWrapper, 19, &IKwIFCWrapper::IfcDllPutAttrBNReal>,
    &StubCall<IKwIFCWrapper, 20, &IKwIFCWrapper::IfcDllPutAttrBNEnum>,
    &StubCall<IKwIFCWrapper, 21, &IKwIFCWrapper::IfcDllAddInstance>,
    &StubCall<IKwIFCWrapper, 22, &IKwIFCWrapper::IfcDllGetAttrBNInstance>,
    &StubCall<IKwIFCWrapper, 23, &IKwIFCWrapper::IfcDllAppendInstance>,
    &StubCall<IKwIFCWrapper, 24, &IKwIFCWrapper::IfcDllPutAttrBNBoolean>,
    &StubCall<IKwIFCWrapper, 25, &IKwIFCWrapper::IfcDllPutAttrBNLogical>,
    &StubCall<IKwIFCWrapper, 26, &IKwIFCWrapper::IfcDllPutAttrBNBinary>,
    &StubCall<IKwIFCWrapper, 27, &IKwIFCWrapper::IfcDllPutAttrBNAdb>,
    &StubCall<IKwIFCWrapper, 28, &IKwIFCWrapper::IfcDllPutAttrBNAggr>,
    &StubCall<IKwIFCWrapper, 29, &IKwIFCWrapper::IfcDllAppendInteger>,
    &StubCall<IKwIFCWrapper, 30, &IKwIFCWrapper::IfcDllAddString>,
    &StubCall<IKwIFCWrapper, 31, &IKwIFCWrapper::IfcDllAddReal>,
    &StubCall<IKwIFCWrapper, 32, &IKwIFCWrapper::IfcDllAddInteger>,
    &StubCall<IKwIFCWrapper, 33, &IKwIFCWrapper::IfcDllPutAttrsBNInteger>,
    &StubCall<IKwIFCWrapper, 34, &IKwIFCWrapper::IfcDllPutAttrsBNReal>,
    &StubCall<IKwIFCWrapper, 35, &IKwIFCWrapper::IfcDllPutAttrsBNString>,
    &StubCall<IKwIFCWrapper, 36, &IKwIFCWrapper::IfcDllGetAttrBNAggr>,
    &StubCall<IKwIFCWrapper, 37, &IKwIFCWrapper::IfcDllGetDefinedType>,
    &StubCall<IKwIFCWrapper, 38, &IKwIFCWrapper::IfcDllWriteStepFile>,
    &StubCall<IKwIFCWrapper, 39, &IKwIFCWrapper::IfcDllDeleteModelBN>,
    &StubCall<IKwIFCWrapper, 40, &IKwIFCWrapper::IfcDllCloseRepository>,
    &StubCall<IKwIFCWrapper, 41, &IKwIFCWrapper::IfcDllCloseSession>,
    &StubCall<IKwIFCWrapper, 42, &IKwIFCWrapper::IfcDllCloseDatabase>,
    &StubCall<IKwIFCWrapper, 43, &IKwIFCWrapper::IfcDllSdaiOpenRepositoryBN>,
    &StubCall<IKwIFCWrapper, 44, &IKwIFCWrapper::IfcDllReadStepFile>,
    &StubCall<IKwIFCWrapper, 45, &IKwIFCWrapper::IfcDllSdaiOpenModelBN>,
    &StubCall<IKwIFCWrapper, 46, &IKwIFCWrapper::IfcDllEdmiFindInstancesBN>,
    &StubCall<IKwIFCWrapper, 47, &IKwIFCWrapper::IfcDllSdaiCreateIterator>,
    &StubCall<IKwIFCWrapper, 48, &IKwIFCWrapper::IfcDllSdaiNext>,
    &StubCall<IKwIFCWrapper, 49, &IKwIFCWrapper::IfcDllSdaiGetAggrByIterator>,
    &StubCall<IKwIFCWrapper, 50, &IKwIFCWrapper::IfcDllSdaiGetInstanceType>,
    &StubCall<IKwIFCWrapper, 51, &IKwIFCWrapper::IfcDllSdaiGetAttrBNString>,
    &StubCall<IKwIFCWrapper, 52, &IKwIFCWrapper::IfcDllSdaiGetAttrBNSelect>,
    &StubCall<IKwIFCWrapper, 53, &IKwIFCWrapper::IfcDllSdaiDeleteIterator>,
    &StubCall<IKwIFCWrapper, 54, &IKwIFCWrapper::IfcDllSdaiGetMemberCount>,
    &StubCall<IKwIFCWrapper, 55, &IKwIFCWrapper::IfcDllGetAggrElement>,
    &StubCall<IKwIFCWrapper, 56, &IKwIFCWrapper::IfcDllSdaiGetAggrByIteratorReal>,
    &StubCall<IKwIFCWrapper, 57, &IKwIFCWrapper::IfcDllSdaiGetAggrByIteratorSelect>,
    &StubCall<IKwIFCWrapper, 58, &IKwIFCWrapper::IfcDllPutAttrBNSelect>,
    &StubCall<IKwIFCWrapper, 59, &IKwIFCWrapper::IfcDllSdaiGetAttrBNReal>,
    &StubCall<IKwIFCWrapper, 60, &IKwIFCWrapper::IfcDllSdaiGetAttrBNBool>,
    &StubCall<IKwIFCWrapper, 61, &IKwIFCWrapper::IfcDllGetErrorText>,
};

// Forwards to the sixty-two rows above. The interface mixes int32_t and uint32_t for its
// identifiers, and each override must repeat the exact choice. Converting between the two keeps
// the 32 bits but not the printed value: -1 as int32_t is 4294967295 as uint32_t.
class TKwIFCWrapperProxy final : public TProxyImpl<IKwIFCWrapper> {
public:
    using TProxyImpl::TProxyImpl;
    VARIANT_BOOL IfcDllExists() override { return Call<0>(); }
    // IfcDllCreateDataBase (3) and IfcDllOpenDataBase (4) have this same signature of three
    // strings and an int32_t result. A wrong number among the three compiles, and could send a
    // create or open request to the delete method.
    int32_t IfcDllDeleteDataBase(BSTR location, BSTR databaseName, BSTR password) override { return Call<1>(location, databaseName, password); }
    int32_t IfcDllErrorQuery() override { return Call<2>(); }
    int32_t IfcDllCreateDataBase(BSTR location, BSTR databaseName, BSTR password) override { return Call<3>(location, databaseName, password); }
    int32_t IfcDllOpenDataBase(BSTR location, BSTR databaseName, BSTR password) override { return Call<4>(location, databaseName, password); }
    int32_t IfcDllOpenSession() override { return Call<5>(); }
    // Besides the int32_t result there are two int32_t pointers, nWarnings and nErrors. They are
    // of one type, so their order decides which count lands where.
    int32_t IfcDllCompileFile(BSTR expressFile, BSTR diagnosticFile, BSTR schemaName, int32_t options, int32_t* nWarnings, int32_t* nErrors) override { return Call<6>(expressFile, diagnosticFile, schemaName, options, nWarnings, nErrors); }
    // The identifier is handed over through an int32_t*, while IfcDllOpenRepository,
    // IfcDllCreateModelBN and IfcDllCloseRepository take repositoryID as uint32_t. A caller
    // passing it on converts the sign but keeps the bits.
    int32_t IfcDllCreateRepository(BSTR repositoryName, int32_t* repositoryID) override { return Call<7>(repositoryName, repositoryID); }
    int32_t IfcDllOpenRepository(uint32_t repositoryID, int32_t mode) override { return Call<8>(repositoryID, mode); }
    int32_t IfcDllCreateModelBN(uint32_t repositoryID, BSTR modelName, BSTR schemaName) override { return Call<9>(repositoryID, modelName, schemaName); }
    int32_t ifcDllOpenModel(uint32_t repositoryID, int32_t mode) override { return Call<10>(repositoryID, mode); }
    int32_t IfcDllCreateInstanceBN(uint32_t modelID, BSTR entityName) override { return Call<11>(modelID, entityName); }
    // Three methods share (uint32_t, BSTR, BSTR) and return HRESULT: this one, IfcDllPutAttrBNEnum
    // (20) and IfcDllPutAttrBNBinary (26). The kind of value is not part of the data sent; it is
    // implied by the number alone.
    HRESULT IfcDllPutAttrBNString(uint32_t appInstance, BSTR attributeName, BSTR Value) override { return Call<12>(appInstance, attributeName, Value); }
    // The result is uint32_t, whereas the list parameter of the Append methods is int32_t. Using
    // the one as the other is a same-width conversion that leaves the bits unchanged.
    uint32_t IfcDllCreateAggrBN(uint32_t appInstance, BSTR attributeName) override { return Call<13>(appInstance, attributeName); }
    HRESULT IfcDllAppendString(int32_t list, BSTR Value) override { return Call<14>(list, Value); }
    HRESULT IfcDllCloseModel(uint32_t model) override { return Call<15>(model); }
    HRESULT IfcDllAppendReal(int32_t list, double Value) override { return Call<16>(list, Value); }
    // Six methods take (uint32_t, BSTR, int32_t) and return HRESULT: Instance 17, Integer 18,
    // Boolean 24, Logical 25, Adb 27 and Aggr 28. An integer 1 sent under 18 and under 24 is the
    // same argument list, yet it reaches two different methods, so check the number first when one
    // of these is edited.
    HRESULT IfcDllPutAttrBNInstance(uint32_t appInstance, BSTR attributeName, int32_t Value) override { return Call<17>(appInstance, attributeName, Value); }
    HRESULT IfcDllPutAttrBNInteger(uint32_t appInstance, BSTR attributeName, int32_t Value) override { return Call<18>(appInstance, attributeName, Value); }
    HRESULT IfcDllPutAttrBNReal(uint32_t appInstance, BSTR attributeName, double Value) override { return Call<19>(appInstance, attributeName, Value); }
    HRESULT IfcDllPutAttrBNEnum(uint32_t appInstance, BSTR attributeName, BSTR Value) override { return Call<20>(appInstance, attributeName, Value); }
    // Value is uint32_t here but int32_t in IfcDllAppendInstance (23). The Add methods also return
    // an int32_t, whereas the Append methods return an HRESULT.
    int32_t IfcDllAddInstance(uint32_t appInstance, uint32_t Value) override { return Call<21>(appInstance, Value); }
    // IfcDllGetAttrBNAggr (36) has this signature too, with the uint32_t result written through
    // Value. The distance between 22 and 36 in the table makes the pair easy to overlook.
    HRESULT IfcDllGetAttrBNInstance(uint32_t appInstance, BSTR attributeName, uint32_t* Value) override { return Call<22>(appInstance, attributeName, Value); }
    HRESULT IfcDllAppendInstance(int32_t list, int32_t Value) override { return Call<23>(list, Value); }
    HRESULT IfcDllPutAttrBNBoolean(uint32_t appInstance, BSTR attributeName, int32_t Value) override { return Call<24>(appInstance, attributeName, Value); }
    HRESULT IfcDllPutAttrBNLogical(uint32_t appInstance, BSTR attributeName, int32_t Value) override { return Call<25>(appInstance, attributeName, Value); }
    HRESULT IfcDllPutAttrBNBinary(uint32_t appInstance, BSTR attributeName, BSTR Value) override { return Call<26>(appInstance, attributeName, Value); }
    HRESULT IfcDllPutAttrBNAdb(uint32_t appInstance, BSTR attributeName, int32_t Value) override { return Call<27>(appInstance, attributeName, Value); }
    HRESULT IfcDllPutAttrBNAggr(uint32_t appInstance, BSTR attributeName, int32_t Value) override { return Call<28>(appInstance, attributeName, Value); }
    HRESULT IfcDllAppendInteger(int32_t list, int32_t Value) override { return Call<29>(list, Value); }
    int32_t IfcDllAddString(uint32_t appInstance, BSTR Value) override { return Call<30>(appInstance, Value); }
    int32_t IfcDllAddReal(uint32_t appInstance, double Value) override { return Call<31>(appInstance, Value); }
    int32_t IfcDllAddInteger(uint32_t appInstance, int32_t Value) override { return Call<32>(appInstance, Value); }
    // In the three PutAttrs methods the int32_t number stands between the instance and the name,
    // so their argument lists don't line up with the PutAttr methods. Here number and Value are
    // both int32_t, separated by Name.
    HRESULT IfcDllPutAttrsBNInteger(uint32_t appInstance, int32_t number, BSTR Name, int32_t Value) override { return Call<33>(appInstance, number, Name, Value); }
    HRESULT IfcDllPutAttrsBNReal(uint32_t appInstance, int32_t number, BSTR Name, double Value) override { return Call<34>(appInstance, number, Name, Value); }
    HRESULT IfcDllPutAttrsBNString(uint32_t appInstance, int32_t number, BSTR Name, BSTR Value) override { return Call<35>(appInstance, number, Name, Value); }
    HRESULT IfcDllGetAttrBNAggr(uint32_t appInstance, BSTR attributeName, uint32_t* Value) override { return Call<36>(appInstance, attributeName, Value); }
    int32_t IfcDllGetDefinedType(int32_t modelID, BSTR typeName) override { return Call<37>(modelID, typeName); }
    // Six strings are followed by five int32_t pointers. options and realPercision are pointers
    // like the counters after them, so a caller needs variables for them and can't pass literals.
    // In IfcDllReadStepFile options is passed by value instead.
    int32_t IfcDllWriteStepFile(BSTR repName, BSTR headModName, BSTR modName, BSTR outFileName, BSTR diaFileName, BSTR shortNamesFile, int32_t* options, int32_t* realPercision, int32_t* nbWarnings, int32_t* nbErrors, int32_t* sdaiError) override { return Call<38>(repName, headModName, modName, outFileName, diaFileName, shortNamesFile, options, realPercision, nbWarnings, nbErrors, sdaiError); }
    int32_t IfcDllDeleteModelBN(int32_t repositoryID, BSTR modelName) override { return Call<39>(repositoryID, modelName); }
    HRESULT IfcDllCloseRepository(uint32_t repositoryID) override { return Call<40>(repositoryID); }
    HRESULT IfcDllCloseSession() override { return Call<41>(); }
    int32_t IfcDllCloseDatabase(BSTR password) override { return Call<42>(password); }
    int32_t IfcDllSdaiOpenRepositoryBN(BSTR repositoryName) override { return Call<43>(repositoryName); }
    // Eight strings in a row, from FileName to shortNamesFile, all BSTR. A transposed pair would
    // compile and only show up as a wrong file, repository or model name, so compare both lists
    // name by name.
    int32_t IfcDllReadStepFile(BSTR FileName, BSTR logFileName, BSTR sumFileName, BSTR repositoryName, BSTR headerModelName, BSTR modelName, BSTR schemaName, BSTR shortNamesFile, int32_t cacheSize, int32_t options, int32_t* sdaiError) override { return Call<44>(FileName, logFileName, sumFileName, repositoryName, headerModelName, modelName, schemaName, shortNamesFile, cacheSize, options, sdaiError); }
    int32_t IfcDllSdaiOpenModelBN(uint32_t repositoryID, BSTR modelName, int32_t mode) override { return Call<45>(repositoryID, modelName, mode); }
    // maxBufferSize goes in by value, while index and numberOfHits are int32_t pointers and Buffer
    // is a VARIANT*. The two pointers in the middle have the same type and depend on their order.
    int32_t IfcDllEdmiFindInstancesBN(uint32_t model, BSTR entityName, BSTR condition, int32_t maxBufferSize, int32_t* index, int32_t* numberOfHits, VARIANT* Buffer) override { return Call<46>(model, entityName, condition, maxBufferSize, index, numberOfHits, Buffer); }
    int32_t IfcDllSdaiCreateIterator(uint32_t agregate) override { return Call<47>(agregate); }
    int32_t IfcDllSdaiNext(uint32_t iterator) override { return Call<48>(iterator); }
    // Three methods read through an iterator: this one with a uint32_t*, number 56 with a double*
    // and number 57 with a VARIANT*. The pointer type separates them, so here a mismatched
    // argument is a compile error. This one returns uint32_t, the other two int32_t.
    uint32_t IfcDllSdaiGetAggrByIterator(uint32_t iterator, int32_t valueType, uint32_t* Value) override { return Call<49>(iterator, valueType, Value); }
    uint32_t IfcDllSdaiGetInstanceType(uint32_t instance) override { return Call<50>(instance); }
    // Value is a BSTR*, so the string comes back through the pointer. By COM's convention the
    // caller owns such a string and releases it with SysFreeString.
    HRESULT IfcDllSdaiGetAttrBNString(uint32_t appInstance, BSTR attributeName, int32_t valueType, BSTR* Value) override { return Call<51>(appInstance, attributeName, valueType, Value); }
    HRESULT IfcDllSdaiGetAttrBNSelect(uint32_t appInstance, BSTR attributeName, BSTR* valueString, VARIANT* Value) override { return Call<52>(appInstance, attributeName, valueString, Value); }
    HRESULT IfcDllSdaiDeleteIterator(uint32_t iterator) override { return Call<53>(iterator); }
    int32_t IfcDllSdaiGetMemberCount(uint32_t aggregate) override { return Call<54>(aggregate); }
    int32_t IfcDllGetAggrElement(uint32_t aggrID, int32_t elementindex, int32_t valueType, int32_t* Value) override { return Call<55>(aggrID, elementindex, valueType, Value); }
    int32_t IfcDllSdaiGetAggrByIteratorReal(uint32_t iterator, int32_t valueType, double* Value) override { return Call<56>(iterator, valueType, Value); }
    int32_t IfcDllSdaiGetAggrByIteratorSelect(uint32_t iterator, int32_t valueType, VARIANT* selectBuffer) override { return Call<57>(iterator, valueType, selectBuffer); }
    // The selectBuffer is const, in contrast to the VARIANT* of IfcDllSdaiGetAttrBNSelect and
    // IfcDllSdaiGetAggrByIteratorSelect, which read a select value instead of storing one.
    HRESULT IfcDllPutAttrBNSelect(uint32_t appInstance, BSTR Name, BSTR stringVal, const VARIANT* selectBuffer) override { return Call<58>(appInstance, Name, stringVal, selectBuffer); }
    HRESULT IfcDllSdaiGetAttrBNReal(uint32_t appInstance, BSTR attributeName, int32_t valueType, double* Value) override { return Call<59>(appInstance, attributeName, valueType, Value); }
    HRESULT IfcDllSdaiGetAttrBNBool(uint32_t appInstance, BSTR attributeName, int32_t valueType, int32_t* Value) override { return Call<60>(appInstance, attributeName, valueType, Value); }
    // Takes a number and yields its text through a BSTR*, which the caller frees under the same
    // COM rule as for other returned strings.
    HRESULT IfcDllGetErrorText(int32_t ErrorCode, BSTR* Value) override { return Call<61>(ErrorCode, Value); }
};

// The smallest table, numbers 0 to 4. As in the other four, the elements are plain TStubFn, so the
// table's type doesn't reveal which interface it belongs to.
inline constexpr TStubFn kIKwo2cWrapperStubs[] = {
    &StubCall<IKwo2cWrapper, 0, &IKwo2cWrapper::O2cStartExport>,
    &StubCall<IKwo2cWrapper, 1, &IKwo2cWrapper::O2cExportToFile>,
    &StubCall<IKwo2cWrapper, 2, &IKwo2cWrapper::O2cNewEntity>,
    &StubCall<IKwo2cWrapper, 3, &IKwo2cWrapper::O2cAddPolygons>,
    &StubCall<IKwo2cWrapper, 4, &IKwo2cWrapper::O2cFinishExport>,
};

// Forwards to the five rows above. Each method returns an HRESULT. O2cStartExport, O2cNewEntity
// and O2cFinishExport have identical signatures, so 0, 2 and 4 must be checked by eye.
class TKwo2cWrapperProxy final : public TProxyImpl<IKwo2cWrapper> {
public:
    using TProxyImpl::TProxyImpl;
    HRESULT O2cStartExport() override { return Call<0>(); }
    HRESULT O2cExportToFile(BSTR FileName) override { return Call<1>(FileName); }
    HRESULT O2cNewEntity() override { return Call<2>(); }
    // Three buffer and size pairs: points, packet sizes, colours. The buffer comes before its
    // size, the opposite of the count-first order in the Collada mesh methods.
    HRESULT O2cAddPolygons(VARIANT* PointArrayBuffer, int32_t PointArraySize, VARIANT* PacketSizeArrayBuffer, int32_t PacketSizeArraySize, VARIANT* ColorArrayBuffer, int32_t ColorArraySize) override { return Call<3>(PointArrayBuffer, PointArraySize, PacketSizeArrayBuffer, PacketSizeArraySize, ColorArrayBuffer, ColorArraySize); }
    HRESULT O2cFinishExport() override { return Call<4>(); }
};

}  // namespace

// The tables and proxy classes above sit in an unnamed namespace, so this function is their only
// way out to the rest of the program. The five calls run in sequence; if one throws, the
// interfaces after it stay unregistered, and the start-up step that calls this function turns the
// exception into a failure.
void RegisterHelvikMarshalling()
{
    // Interface, proxy class and stub table must name the same interface in each line. No row
    // count is passed beside the table. A new interface needs its table, its proxy and one more
    // line here.
    RegisterInterface<IKwW32Wrapper, TKwW32WrapperProxy>(kIKwW32WrapperStubs);
    RegisterInterface<IKwRbDachWrapper, TKwRbDachWrapperProxy>(kIKwRbDachWrapperStubs);
    RegisterInterface<IKwColladaWrapper, TKwColladaWrapperProxy>(kIKwColladaWrapperStubs);
    RegisterInterface<IKwIFCWrapper, TKwIFCWrapperProxy>(kIKwIFCWrapperStubs);
    RegisterInterface<IKwo2cWrapper, TKwo2cWrapperProxy>(kIKwo2cWrapperStubs);
}

}  // namespace kw
