// The type library of the program Helvik: library, class and interface ids, the five
// automation interfaces in their slot order and one table per interface giving every
// method's slot, dispatch id, argument kinds and result kind. Also the error convention
// of the HRESULT methods (SafeCall, EOleSysError). Constant data; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ComTypeInfo.h"
#include "Exception.h"
#include "Interfaces.h"
#include "kw_com.h"

namespace kw {

// MakeGuid is evaluated at compile time here. Clients and the registry hold these ids by value: a
// changed digit leaves existing clients looking for a library, class or interface that no longer
// answers.
inline constexpr GUID LIBID_Helvik = MakeGuid("{BE80802E-03BC-4967-9288-1E7A32EF7073}");
inline constexpr GUID CLASS_KwW32Wrapper = MakeGuid("{70AB548A-1DD3-40E6-9E6A-FC3524E7141A}");
// The events id stands alone: it has no method rows and no entry in kHelvikInterfaces, so a lookup
// through those tables does not find it.
inline constexpr GUID DIID_IKwW32WrapperEvents = MakeGuid("{68AC3E1B-0F89-4C30-92A0-16A516CB5968}");
inline constexpr char kHelvikLibraryName[] = "Helvik";
inline constexpr char kHelvikProgId[] = "Helvik.KwW32Wrapper";
inline constexpr char kHelvikClassHelp[] = "KwW32Wrapper Object";
inline constexpr int kHelvikMajorVersion = 1;
inline constexpr int kHelvikMinorVersion = 0;

// An OLE error with its HRESULT; a negative code is what a HRESULT method returns for it.
class EOleSysError : public Exception {
public:
    EOleSysError(std::string message, HRESULT errorCode, uint32_t helpContext = 0)
        : Exception(std::move(message)), errorCode_(errorCode), helpContext_(helpContext) {}
    // Signed, so failure is a plain test for below zero: 0x80004005 is negative and passes through
    // SafeCall unchanged, while 1 is not and is replaced by E_UNEXPECTED. The constructor itself
    // accepts either.
    HRESULT ErrorCode() const { return errorCode_; }
    // Survives a round trip: thrown with 7, it is copied by SafeCall into the error information,
    // and OleCheck or RaiseRemoteFailure puts 7 into the new exception, provided the description
    // is not empty. With an empty description the help context falls back to 0.
    uint32_t HelpContext() const { return helpContext_; }

private:
    HRESULT errorCode_;
    uint32_t helpContext_;
};

// Raises EOleSysError for a failed hr (message from the thread's error info when set).
void OleCheck(HRESULT hr);

// Runs body as an HRESULT method does: S_OK when it returns; for an exception the error
// information (description = message, source kHelvikProgId, GUID = IID of IKwW32Wrapper,
// help context of an EOleSysError, else 0) and E_UNEXPECTED, or the code of an
// EOleSysError when that code is negative.
HRESULT SafeCall(const std::function<void()>& body) noexcept;


// The order of declaration is the binary contract. The first three vtable slots belong to the
// IUnknown methods, so LoadPdfDll is slot 3 and GetExeContext slot 16. Inserting, removing or
// reordering a method shifts those after it, and a client built against the old order then calls
// the wrong function. A change here also needs the same change in kIKwW32WrapperRows.
struct IKwW32Wrapper : IInterface {
    // SafeCall and ServerFaultInfo put this id in the error information whatever interface the
    // failing method belongs to, so a client cannot tell the interface from it.
    static constexpr GUID iid = MakeGuid("{C57EBBC2-0914-47D3-8C2F-6D3737D30678}");
    // A VARIANT_BOOL is 16 bits wide with true stored as -1, so values of this type are to be
    // compared with zero, not with 1. A BSTR carries its length in front of the text and comes
    // from the COM string allocator; a plain wide-character literal is not one.
    virtual VARIANT_BOOL LoadPdfDll(BSTR FileName) = 0;
    // The convention of SafeCall fits the methods that return HRESULT. Those returning a number or
    // a VARIANT_BOOL have no place in the signature for a failure code, so their own value is all
    // that the direct caller gets as a result.
    virtual HRESULT FreePdfDll() = 0;
    virtual VARIANT_BOOL IsPdfDllLoaded() = 0;
    virtual int32_t PdfOpen(BSTR PdfFileName) = 0;
    virtual int32_t PdfPageCount(int32_t Handle) = 0;
    virtual int32_t PdfSaveAsEmf(int32_t Handle, BSTR OutEmfFolder, BSTR Pages, int32_t DPI) = 0;
    // Ten arguments of four kinds: DC, Width and Height are unsigned, while Handle, PageNum and
    // RotationAngle are signed. DC travels as a 32-bit number, so a caller holding a pointer-sized
    // value has to narrow it first. A type changed here must be changed in the row as well, or the
    // table describes an argument that the method does not take.
    virtual HRESULT PdfRenderToDc(int32_t Handle, uint32_t DC, uint32_t Width, uint32_t Height, int32_t PageNum, double xDPI, double yDPI, int32_t RotationAngle, VARIANT_BOOL AntiAliasing, VARIANT_BOOL ForPrinting) = 0;
    virtual int32_t PdfClose(int32_t Handle) = 0;
    virtual int32_t PdfSavePageAsEmf(int32_t Handle, BSTR FileName, int32_t Page, int32_t DPI) = 0;
    virtual int32_t PdfSaveAsJpeg(int32_t Handle, BSTR FileName, BSTR Pages, int32_t DPI, int32_t PixelFormat, int32_t Compression, int32_t Scale, VARIANT_BOOL Smoothing) = 0;
    virtual VARIANT_BOOL TamblinOpen(VARIANT_BOOL Value) = 0;
    virtual int32_t TamblinConvertTextFileToSwp(BSTR aFileName, BSTR aSwapName, int32_t aPixelsPerInch, int32_t aWidth, int32_t aHeight, int32_t aZoom, double aScaleOnePoint, BSTR aColorTableFile, VARIANT_BOOL aNoAdaptAspect) = 0;
    virtual int32_t GetVersion() = 0;
    // The three VARIANTs belong to the caller, who initialises them before the call and clears
    // them afterwards under the usual COM rules; otherwise strings placed in them leak.
    virtual HRESULT GetExeContext(VARIANT* ExeName, VARIANT* ExeVersion, VARIANT* Info) = 0;

protected:
    // Protected, so delete through an interface pointer does not compile for a client; lifetime
    // goes by the reference count. It is also not virtual, because a virtual destructor would add
    // entries to the vtable that the COM layout does not know.
    ~IKwW32Wrapper() = default;
};

// Occupies slots 3 to 28, with the dispatch ids running in step. The buffers are VARIANTs, so the
// signatures say nothing about their contents, and both sides must agree on the layout outside
// this declaration.
struct IKwRbDachWrapper : IInterface {
    static constexpr GUID iid = MakeGuid("{274820B7-0323-461D-9751-8DEEB7E2D6F2}");
    virtual HRESULT RbDachCreate() = 0;
    virtual VARIANT_BOOL RbDachOpen() = 0;
    virtual VARIANT_BOOL RbDachClose() = 0;
    virtual int32_t RbDachOcxNeu(int32_t* pDach) = 0;
    // This and the seven Buffer methods that follow share one signature. The compiler therefore
    // cannot notice two of them exchanged; only the slot keeps them apart.
    virtual HRESULT RbDachOcxHoleDatenAllg(int32_t Handle, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxHoleDatenHlzKonst(int32_t Handle, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxHoleDatenHlzAbmes(int32_t Handle, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxHoleDatenDetails(int32_t Handle, VARIANT* Buffer) = 0;
    // Buffer is a writable VARIANT here as well, not const as in RbDachOcxSetFussPfette, so the
    // row marks it true and the content can come back changed.
    virtual HRESULT RbDachOcxSetzeDatenAllg(int32_t Handle, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxSetzeDatenDetails(int32_t Handle, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxSetzeDatenHlzKonst(int32_t Handle, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxSetzeDatenHlzAbmes(int32_t Handle, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxNeueFlaeche(int32_t Handle, int32_t Dachflaechentyp) = 0;
    virtual HRESULT RbDachOcxSetzePunkt(int32_t Handle, double PntX, double PntY, double PntZ) = 0;
    virtual HRESULT RbDachOcxBerechneHolzkonstruktion(int32_t Handle) = 0;
    virtual VARIANT_BOOL RbDachOcxError(int32_t Handle) = 0;
    // The one const VARIANT of this interface. Its row has false for the reference flag although
    // C++ passes a pointer: the flag marks data that may come back, not the pointer itself.
    virtual VARIANT_BOOL RbDachOcxSetFussPfette(int32_t Handle, const VARIANT* Buffer, double WKAbstand, double RechtesAufholz) = 0;
    // pDach goes by value here but by pointer in the other methods that have it. The C++ compiler
    // rejects an address in its place, but a late-bound client learns of the difference only from
    // the type information, where the flag is false.
    virtual VARIANT_BOOL RbDachOcxSchliessen(int32_t Handle, int32_t pDach) = 0;
    virtual int32_t RbDachOcxOeffnen(int32_t* pDach) = 0;
    virtual int32_t RbDachOcxGetAnzahlBalken(int32_t Handle) = 0;
    virtual VARIANT_BOOL RbDachOcxGetBalken(int32_t Handle, int32_t lIndex, VARIANT* BalkenBuffer, VARIANT* SlapBuffer, VARIANT* PointBuffer, int32_t* anzSlap, int32_t* anzPoint) = 0;
    virtual HRESULT RbDachOcxFreeSlaps(VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxDeleteHandle(int32_t* pDach) = 0;
    virtual VARIANT_BOOL RbDachOcxErzeugeHolzliste(int32_t* pDach, int32_t MitZusammenfassung, double Rundungsmass, VARIANT* BalkenBuffer, VARIANT* SortBuffer, int32_t* AnzahlBalken) = 0;
    virtual HRESULT RbDachOcxSortiereHolzliste(int32_t Type, VARIANT* Buffer) = 0;
    virtual HRESULT RbDachOcxLoescheHolzliste(VARIANT* Buffer) = 0;

protected:
    ~IKwRbDachWrapper() = default;
};

// No argument of this interface is a writable reference: the VARIANTs are const and the rest go by
// value. A call therefore hands back nothing but its result, VARIANT_BOOL for the first four
// methods and HRESULT for the others.
struct IKwColladaWrapper : IInterface {
    static constexpr GUID iid = MakeGuid("{5FF3E465-3BA0-4ABD-BC44-0C9111CC09F5}");
    virtual VARIANT_BOOL ColladaDllExists() = 0;
    virtual VARIANT_BOOL ColladaCreate() = 0;
    virtual VARIANT_BOOL ColladaOpen() = 0;
    virtual VARIANT_BOOL ColladaClose() = 0;
    virtual HRESULT ColladaExpInit(BSTR FileName) = 0;
    virtual HRESULT ColladaAddAsset(int32_t LengthFormat, int32_t LengthUnit, int32_t LengthPrecisiont) = 0;
    virtual HRESULT ColladaSetLayers(BSTR LayerName) = 0;
    virtual HRESULT ColladaAddCamera(BSTR CameraName, const VARIANT* eyeBuffer, const VARIANT* targetBuffer, const VARIANT* upBuffer, double angleFov) = 0;
    virtual HRESULT ColladaSetColor(BSTR colorstr, BSTR colorName) = 0;
    virtual HRESULT ColladaAddImage(BSTR imagestr, BSTR ImageName) = 0;
    virtual HRESULT ColladaAddEntity(BSTR LongLayerName, BSTR index) = 0;
    virtual HRESULT ColladaAddWallOpen(BSTR index) = 0;
    virtual HRESULT ColladaTransform(BSTR FileName) = 0;
    // The longest signature in the type library, and so the one that sets how many argument
    // entries a TMethodRow must have room for. After two plain integers come five pairs in which
    // an integer precedes its VARIANT, then two strings and a last integer: 2 + 10 + 3 = 15.
    virtual HRESULT ColladaAddMesh(int32_t npolygons, int32_t nverts, int32_t anzUVArray, const VARIANT* uvArrayBuffer, int32_t anzNumber, const VARIANT* numberOfPointsBuffer, int32_t anzPos, const VARIANT* posArrayBuffer, int32_t anzNormal, const VARIANT* normalArrayBuffer, int32_t anzIndices, const VARIANT* indicesBuffer, BSTR material, BSTR layer, int32_t entLevel) = 0;
    // Not simply a shorter ColladaAddMesh: the buffers are not each preceded by an integer of
    // their own, and normalArrayBuffer comes before posArrayBuffer instead of after it. The four
    // buffers share one type, so a wrong order compiles.
    virtual HRESULT ColladaAddPolygonMesh(int32_t nverts, int32_t anzNormal, const VARIANT* uvArrayBuffer, const VARIANT* normalArrayBuffer, const VARIANT* posArrayBuffer, const VARIANT* indicesBuffer, BSTR colorName, BSTR LayerName, int32_t entityLevel) = 0;
    virtual HRESULT ColladaAddPointLight(BSTR Name, const VARIANT* posBuffer) = 0;
    virtual HRESULT ColladaAddSpotLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree, double BetaDegree) = 0;
    // Has exactly the parameter types of ColladaAddSpotLightDegree, so exchanging the two
    // declarations would still compile while clients reached the other method.
    virtual HRESULT ColladaAddDistantLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree, double BetaDegree) = 0;
    virtual HRESULT ColladaAddMeshWithHoles(int32_t count, int32_t counterVoids, int32_t counterSolid, int32_t anzPapoly, const VARIANT* papolyBuffer, int32_t anzIndices, const VARIANT* indicesBuffer, int32_t anzIndicesVoid, const VARIANT* indvoidBuffer, BSTR clrLyrName, BSTR LayerName, int32_t entityLevel) = 0;

protected:
    ~IKwColladaWrapper() = default;
};

// The largest interface, slots 3 to 64. Identifiers appear as int32_t in some methods and as
// uint32_t in others; both are 32 bits, so a cast keeps the bit pattern, but each row must name
// the kind that its method declares.
struct IKwIFCWrapper : IInterface {
    static constexpr GUID iid = MakeGuid("{8EC4939F-DB95-434D-8F52-728467D97F8C}");
    virtual VARIANT_BOOL IfcDllExists() = 0;
    virtual int32_t IfcDllDeleteDataBase(BSTR location, BSTR databaseName, BSTR password) = 0;
    virtual int32_t IfcDllErrorQuery() = 0;
    virtual int32_t IfcDllCreateDataBase(BSTR location, BSTR databaseName, BSTR password) = 0;
    virtual int32_t IfcDllOpenDataBase(BSTR location, BSTR databaseName, BSTR password) = 0;
    virtual int32_t IfcDllOpenSession() = 0;
    virtual int32_t IfcDllCompileFile(BSTR expressFile, BSTR diagnosticFile, BSTR schemaName, int32_t options, int32_t* nWarnings, int32_t* nErrors) = 0;
    // Writes the id as a signed integer, while IfcDllOpenRepository takes it unsigned. Converting
    // keeps the bits, so -1 would become 0xFFFFFFFF and no longer be caught by a comparison with
    // zero.
    virtual int32_t IfcDllCreateRepository(BSTR repositoryName, int32_t* repositoryID) = 0;
    virtual int32_t IfcDllOpenRepository(uint32_t repositoryID, int32_t mode) = 0;
    virtual int32_t IfcDllCreateModelBN(uint32_t repositoryID, BSTR modelName, BSTR schemaName) = 0;
    virtual int32_t ifcDllOpenModel(uint32_t repositoryID, int32_t mode) = 0;
    virtual int32_t IfcDllCreateInstanceBN(uint32_t modelID, BSTR entityName) = 0;
    virtual HRESULT IfcDllPutAttrBNString(uint32_t appInstance, BSTR attributeName, BSTR Value) = 0;
    // Returns an unsigned number, whereas the append methods take list as signed. A caller that
    // feeds one into the other needs a cast that keeps all 32 bits.
    virtual uint32_t IfcDllCreateAggrBN(uint32_t appInstance, BSTR attributeName) = 0;
    virtual HRESULT IfcDllAppendString(int32_t list, BSTR Value) = 0;
    virtual HRESULT IfcDllCloseModel(uint32_t model) = 0;
    virtual HRESULT IfcDllAppendReal(int32_t list, double Value) = 0;
    // Value has the same C++ type as in IfcDllPutAttrBNInteger, but the rows differ: I4 here, Int
    // there. The declaration alone does not show which kind a row needs.
    virtual HRESULT IfcDllPutAttrBNInstance(uint32_t appInstance, BSTR attributeName, int32_t Value) = 0;
    virtual HRESULT IfcDllPutAttrBNInteger(uint32_t appInstance, BSTR attributeName, int32_t Value) = 0;
    virtual HRESULT IfcDllPutAttrBNReal(uint32_t appInstance, BSTR attributeName, double Value) = 0;
    virtual HRESULT IfcDllPutAttrBNEnum(uint32_t appInstance, BSTR attributeName, BSTR Value) = 0;
    virtual int32_t IfcDllAddInstance(uint32_t appInstance, uint32_t Value) = 0;
    virtual HRESULT IfcDllGetAttrBNInstance(uint32_t appInstance, BSTR attributeName, uint32_t* Value) = 0;
    virtual HRESULT IfcDllAppendInstance(int32_t list, int32_t Value) = 0;
    // Value is a full int32_t, not a VARIANT_BOOL, so nothing in the signature turns a 1 into -1
    // or the reverse. IfcDllPutAttrBNLogical takes its value the same way.
    virtual HRESULT IfcDllPutAttrBNBoolean(uint32_t appInstance, BSTR attributeName, int32_t Value) = 0;
    virtual HRESULT IfcDllPutAttrBNLogical(uint32_t appInstance, BSTR attributeName, int32_t Value) = 0;
    virtual HRESULT IfcDllPutAttrBNBinary(uint32_t appInstance, BSTR attributeName, BSTR Value) = 0;
    virtual HRESULT IfcDllPutAttrBNAdb(uint32_t appInstance, BSTR attributeName, int32_t Value) = 0;
    virtual HRESULT IfcDllPutAttrBNAggr(uint32_t appInstance, BSTR attributeName, int32_t Value) = 0;
    virtual HRESULT IfcDllAppendInteger(int32_t list, int32_t Value) = 0;
    virtual int32_t IfcDllAddString(uint32_t appInstance, BSTR Value) = 0;
    virtual int32_t IfcDllAddReal(uint32_t appInstance, double Value) = 0;
    virtual int32_t IfcDllAddInteger(uint32_t appInstance, int32_t Value) = 0;
    // The three PutAttrs methods add number as the second argument, ahead of the name, which moves
    // the value to fourth place compared with the PutAttr methods.
    virtual HRESULT IfcDllPutAttrsBNInteger(uint32_t appInstance, int32_t number, BSTR Name, int32_t Value) = 0;
    virtual HRESULT IfcDllPutAttrsBNReal(uint32_t appInstance, int32_t number, BSTR Name, double Value) = 0;
    virtual HRESULT IfcDllPutAttrsBNString(uint32_t appInstance, int32_t number, BSTR Name, BSTR Value) = 0;
    virtual HRESULT IfcDllGetAttrBNAggr(uint32_t appInstance, BSTR attributeName, uint32_t* Value) = 0;
    virtual int32_t IfcDllGetDefinedType(int32_t modelID, BSTR typeName) = 0;
    // Six strings followed by five pointers to integers. Even options and realPercision are
    // pointers, so a constant needs a variable to hold it, and the call is able to change that
    // variable.
    virtual int32_t IfcDllWriteStepFile(BSTR repName, BSTR headModName, BSTR modName, BSTR outFileName, BSTR diaFileName, BSTR shortNamesFile, int32_t* options, int32_t* realPercision, int32_t* nbWarnings, int32_t* nbErrors, int32_t* sdaiError) = 0;
    virtual int32_t IfcDllDeleteModelBN(int32_t repositoryID, BSTR modelName) = 0;
    virtual HRESULT IfcDllCloseRepository(uint32_t repositoryID) = 0;
    virtual HRESULT IfcDllCloseSession() = 0;
    virtual int32_t IfcDllCloseDatabase(BSTR password) = 0;
    virtual int32_t IfcDllSdaiOpenRepositoryBN(BSTR repositoryName) = 0;
    // Eight strings stand side by side, in an order different from IfcDllWriteStepFile, so a
    // misplaced name is not caught by the compiler. options goes by value here, not by pointer.
    virtual int32_t IfcDllReadStepFile(BSTR FileName, BSTR logFileName, BSTR sumFileName, BSTR repositoryName, BSTR headerModelName, BSTR modelName, BSTR schemaName, BSTR shortNamesFile, int32_t cacheSize, int32_t options, int32_t* sdaiError) = 0;
    virtual int32_t IfcDllSdaiOpenModelBN(uint32_t repositoryID, BSTR modelName, int32_t mode) = 0;
    // index and numberOfHits are pointers while maxBufferSize goes by value; the row marks the two
    // integers and the VARIANT true. Set all three before the call, since the method can see the
    // incoming value of a by-reference argument.
    virtual int32_t IfcDllEdmiFindInstancesBN(uint32_t model, BSTR entityName, BSTR condition, int32_t maxBufferSize, int32_t* index, int32_t* numberOfHits, VARIANT* Buffer) = 0;
    virtual int32_t IfcDllSdaiCreateIterator(uint32_t agregate) = 0;
    virtual int32_t IfcDllSdaiNext(uint32_t iterator) = 0;
    // The pointer type is fixed by the method, whatever valueType says: uint32_t here, double in
    // IfcDllSdaiGetAggrByIteratorReal, VARIANT in IfcDllSdaiGetAggrByIteratorSelect. valueType is
    // only a number and does not change the storage the caller must supply: 4 bytes, 8 bytes or a
    // whole VARIANT.
    virtual uint32_t IfcDllSdaiGetAggrByIterator(uint32_t iterator, int32_t valueType, uint32_t* Value) = 0;
    virtual uint32_t IfcDllSdaiGetInstanceType(uint32_t instance) = 0;
    // A returned BSTR belongs to the caller, who frees it with SysFreeString under the COM rules.
    // Start with a null BSTR, so that no string held before can be lost.
    virtual HRESULT IfcDllSdaiGetAttrBNString(uint32_t appInstance, BSTR attributeName, int32_t valueType, BSTR* Value) = 0;
    virtual HRESULT IfcDllSdaiGetAttrBNSelect(uint32_t appInstance, BSTR attributeName, BSTR* valueString, VARIANT* Value) = 0;
    virtual HRESULT IfcDllSdaiDeleteIterator(uint32_t iterator) = 0;
    virtual int32_t IfcDllSdaiGetMemberCount(uint32_t aggregate) = 0;
    virtual int32_t IfcDllGetAggrElement(uint32_t aggrID, int32_t elementindex, int32_t valueType, int32_t* Value) = 0;
    virtual int32_t IfcDllSdaiGetAggrByIteratorReal(uint32_t iterator, int32_t valueType, double* Value) = 0;
    virtual int32_t IfcDllSdaiGetAggrByIteratorSelect(uint32_t iterator, int32_t valueType, VARIANT* selectBuffer) = 0;
    virtual HRESULT IfcDllPutAttrBNSelect(uint32_t appInstance, BSTR Name, BSTR stringVal, const VARIANT* selectBuffer) = 0;
    virtual HRESULT IfcDllSdaiGetAttrBNReal(uint32_t appInstance, BSTR attributeName, int32_t valueType, double* Value) = 0;
    virtual HRESULT IfcDllSdaiGetAttrBNBool(uint32_t appInstance, BSTR attributeName, int32_t valueType, int32_t* Value) = 0;
    // ErrorCode is an input and separate from the HRESULT returned, which reports on this call
    // itself.
    virtual HRESULT IfcDllGetErrorText(int32_t ErrorCode, BSTR* Value) = 0;

protected:
    ~IKwIFCWrapper() = default;
};

// Slots 3 to 7 follow the declarations, but the dispatch ids do not rise with them, so a vtable
// position cannot be worked out from an id, nor the reverse.
struct IKwo2cWrapper : IInterface {
    static constexpr GUID iid = MakeGuid("{918647A2-9874-49D7-BA3E-F1BA8638F8F2}");
    virtual HRESULT O2cStartExport() = 0;
    virtual HRESULT O2cExportToFile(BSTR FileName) = 0;
    virtual HRESULT O2cNewEntity() = 0;
    // Three pairs in which the integer follows its VARIANT, the opposite of ColladaAddMesh. The
    // buffers are writable, not const, so the row marks them true and a client must pass variables
    // by reference.
    virtual HRESULT O2cAddPolygons(VARIANT* PointArrayBuffer, int32_t PointArraySize, VARIANT* PacketSizeArrayBuffer, int32_t PacketSizeArraySize, VARIANT* ColorArrayBuffer, int32_t ColorArraySize) = 0;
    virtual HRESULT O2cFinishExport() = 0;

protected:
    ~IKwo2cWrapper() = default;
};

// A row reads: name, slot, dispatch id, result kind, number of arguments, then a kind and a
// reference flag for each argument. PdfOpen is thus slot 6, id 0xCC, I4 result, one BSTR by value.
// The count is a field of its own, which the compiler does not compare with the list, so change
// both together. The ids drop from 0xD2 to 0x65 at TamblinOpen: the rows are sorted by slot, not
// by id, and a binary search on the id would fail.
inline constexpr TMethodRow kIKwW32WrapperRows[] = {
    {"LoadPdfDll", 3, 0xC9, TResultKind::Bool, 1, {{TArgKind::Bstr, false}}},
    {"FreePdfDll", 4, 0xCA, TResultKind::HResult, 0, {}},
    {"IsPdfDllLoaded", 5, 0xCB, TResultKind::Bool, 0, {}},
    {"PdfOpen", 6, 0xCC, TResultKind::I4, 1, {{TArgKind::Bstr, false}}},
    {"PdfPageCount", 7, 0xCD, TResultKind::I4, 1, {{TArgKind::I4, false}}},
    {"PdfSaveAsEmf", 8, 0xCE, TResultKind::I4, 4, {{TArgKind::I4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}}},
    {"PdfRenderToDc", 9, 0xCF, TResultKind::HResult, 10, {{TArgKind::I4, false}, {TArgKind::UI4, false}, {TArgKind::UI4, false}, {TArgKind::UI4, false}, {TArgKind::I4, false}, {TArgKind::R8, false}, {TArgKind::R8, false}, {TArgKind::I4, false}, {TArgKind::Bool, false}, {TArgKind::Bool, false}}},
    {"PdfClose", 10, 0xD0, TResultKind::I4, 1, {{TArgKind::I4, false}}},
    {"PdfSavePageAsEmf", 11, 0xD1, TResultKind::I4, 4, {{TArgKind::I4, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}, {TArgKind::I4, false}}},
    {"PdfSaveAsJpeg", 12, 0xD2, TResultKind::I4, 8, {{TArgKind::I4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::Bool, false}}},
    {"TamblinOpen", 13, 0x65, TResultKind::Bool, 1, {{TArgKind::Bool, false}}},
    {"TamblinConvertTextFileToSwp", 14, 0x66, TResultKind::I4, 9, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::R8, false}, {TArgKind::Bstr, false}, {TArgKind::Bool, false}}},
    {"GetVersion", 15, 0x69, TResultKind::I4, 0, {}},
    {"GetExeContext", 16, 0x6A, TResultKind::HResult, 3, {{TArgKind::Variant, true}, {TArgKind::Variant, true}, {TArgKind::Variant, true}}},
};
// Ties name, IID and rows together. The IID is taken from the interface itself, so it is written
// only once, and this object has to stand after the rows it refers to.
inline constexpr TInterfaceInfo kIKwW32WrapperInfo{"IKwW32Wrapper", IKwW32Wrapper::iid, kIKwW32WrapperRows};
// Lets template code get from an interface type to its table at compile time. The specialisation
// has to be seen before the first use of the traits for this interface, else the program is
// ill-formed.
template <>
struct TInterfaceTraits<IKwW32Wrapper> {
    // A reference, not a copy: it names the same object whose address is in kHelvikInterfaces, so
    // both ways lead to one table and addresses can be compared.
    static constexpr const TInterfaceInfo& Info = kIKwW32WrapperInfo;
};

// Here the ids follow the slots without a gap: id = slot + 0x12A, from 0x12D at slot 3 to 0x146 at
// slot 28. A method added at the end would take slot 29 and id 0x147 to keep that relation.
inline constexpr TMethodRow kIKwRbDachWrapperRows[] = {
    {"RbDachCreate", 3, 0x12D, TResultKind::HResult, 0, {}},
    {"RbDachOpen", 4, 0x12E, TResultKind::Bool, 0, {}},
    {"RbDachClose", 5, 0x12F, TResultKind::Bool, 0, {}},
    {"RbDachOcxNeu", 6, 0x130, TResultKind::I4, 1, {{TArgKind::I4, true}}},
    {"RbDachOcxHoleDatenAllg", 7, 0x131, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxHoleDatenHlzKonst", 8, 0x132, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxHoleDatenHlzAbmes", 9, 0x133, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxHoleDatenDetails", 10, 0x134, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxSetzeDatenAllg", 11, 0x135, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxSetzeDatenDetails", 12, 0x136, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxSetzeDatenHlzKonst", 13, 0x137, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxSetzeDatenHlzAbmes", 14, 0x138, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxNeueFlaeche", 15, 0x139, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::I4, false}}},
    {"RbDachOcxSetzePunkt", 16, 0x13A, TResultKind::HResult, 4, {{TArgKind::I4, false}, {TArgKind::R8, false}, {TArgKind::R8, false}, {TArgKind::R8, false}}},
    {"RbDachOcxBerechneHolzkonstruktion", 17, 0x13B, TResultKind::HResult, 1, {{TArgKind::I4, false}}},
    {"RbDachOcxError", 18, 0x13C, TResultKind::Bool, 1, {{TArgKind::I4, false}}},
    {"RbDachOcxSetFussPfette", 19, 0x13D, TResultKind::Bool, 4, {{TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::R8, false}, {TArgKind::R8, false}}},
    {"RbDachOcxSchliessen", 20, 0x13E, TResultKind::Bool, 2, {{TArgKind::I4, false}, {TArgKind::I4, false}}},
    {"RbDachOcxOeffnen", 21, 0x13F, TResultKind::I4, 1, {{TArgKind::I4, true}}},
    {"RbDachOcxGetAnzahlBalken", 22, 0x140, TResultKind::I4, 1, {{TArgKind::I4, false}}},
    {"RbDachOcxGetBalken", 23, 0x141, TResultKind::Bool, 7, {{TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::Variant, true}, {TArgKind::Variant, true}, {TArgKind::Variant, true}, {TArgKind::I4, true}, {TArgKind::I4, true}}},
    {"RbDachOcxFreeSlaps", 24, 0x142, TResultKind::HResult, 1, {{TArgKind::Variant, true}}},
    {"RbDachOcxDeleteHandle", 25, 0x143, TResultKind::HResult, 1, {{TArgKind::I4, true}}},
    {"RbDachOcxErzeugeHolzliste", 26, 0x144, TResultKind::Bool, 6, {{TArgKind::I4, true}, {TArgKind::I4, false}, {TArgKind::R8, false}, {TArgKind::Variant, true}, {TArgKind::Variant, true}, {TArgKind::I4, true}}},
    {"RbDachOcxSortiereHolzliste", 27, 0x145, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Variant, true}}},
    {"RbDachOcxLoescheHolzliste", 28, 0x146, TResultKind::HResult, 1, {{TArgKind::Variant, true}}},
};
// Code that walks kHelvikInterfaces sees this table only because its address is listed there. A
// new interface therefore needs rows, an info object, a traits specialisation and an entry in that
// list.
inline constexpr TInterfaceInfo kIKwRbDachWrapperInfo{"IKwRbDachWrapper", IKwRbDachWrapper::iid, kIKwRbDachWrapperRows};
template <>
struct TInterfaceTraits<IKwRbDachWrapper> {
    static constexpr const TInterfaceInfo& Info = kIKwRbDachWrapperInfo;
};

// The relation here is id = slot + 0x18E, so ColladaExpInit at slot 7 has 0x195. The Variant
// arguments are false throughout because they are const in C++; true would describe data coming
// back to the client.
inline constexpr TMethodRow kIKwColladaWrapperRows[] = {
    {"ColladaDllExists", 3, 0x191, TResultKind::Bool, 0, {}},
    {"ColladaCreate", 4, 0x192, TResultKind::Bool, 0, {}},
    {"ColladaOpen", 5, 0x193, TResultKind::Bool, 0, {}},
    {"ColladaClose", 6, 0x194, TResultKind::Bool, 0, {}},
    {"ColladaExpInit", 7, 0x195, TResultKind::HResult, 1, {{TArgKind::Bstr, false}}},
    {"ColladaAddAsset", 8, 0x196, TResultKind::HResult, 3, {{TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}}},
    {"ColladaSetLayers", 9, 0x197, TResultKind::HResult, 1, {{TArgKind::Bstr, false}}},
    {"ColladaAddCamera", 10, 0x198, TResultKind::HResult, 5, {{TArgKind::Bstr, false}, {TArgKind::Variant, false}, {TArgKind::Variant, false}, {TArgKind::Variant, false}, {TArgKind::R8, false}}},
    {"ColladaSetColor", 11, 0x199, TResultKind::HResult, 2, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"ColladaAddImage", 12, 0x19A, TResultKind::HResult, 2, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"ColladaAddEntity", 13, 0x19B, TResultKind::HResult, 2, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"ColladaAddWallOpen", 14, 0x19C, TResultKind::HResult, 1, {{TArgKind::Bstr, false}}},
    {"ColladaTransform", 15, 0x19D, TResultKind::HResult, 1, {{TArgKind::Bstr, false}}},
    {"ColladaAddMesh", 16, 0x19E, TResultKind::HResult, 15, {{TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}}},
    {"ColladaAddPolygonMesh", 17, 0x19F, TResultKind::HResult, 9, {{TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::Variant, false}, {TArgKind::Variant, false}, {TArgKind::Variant, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}}},
    {"ColladaAddPointLight", 18, 0x1A0, TResultKind::HResult, 2, {{TArgKind::Bstr, false}, {TArgKind::Variant, false}}},
    {"ColladaAddSpotLightDegree", 19, 0x1A1, TResultKind::HResult, 4, {{TArgKind::Bstr, false}, {TArgKind::Variant, false}, {TArgKind::R8, false}, {TArgKind::R8, false}}},
    {"ColladaAddDistantLightDegree", 20, 0x1A2, TResultKind::HResult, 4, {{TArgKind::Bstr, false}, {TArgKind::Variant, false}, {TArgKind::R8, false}, {TArgKind::R8, false}}},
    {"ColladaAddMeshWithHoles", 21, 0x1A3, TResultKind::HResult, 12, {{TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::I4, false}, {TArgKind::Variant, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}}},
};
inline constexpr TInterfaceInfo kIKwColladaWrapperInfo{"IKwColladaWrapper", IKwColladaWrapper::iid, kIKwColladaWrapperRows};
template <>
struct TInterfaceTraits<IKwColladaWrapper> {
    static constexpr const TInterfaceInfo& Info = kIKwColladaWrapperInfo;
};

// Int and I4 are both int32_t in C++ but different automation types, VT_INT and VT_I4, so the rows
// keep information that the declarations lack. The ids have two gaps, 0x1F6 after IfcDllExists and
// 0x226 after IfcDllSdaiCreateIterator. IfcDllDeleteDataBase at slot 4 has 0x1F7, an offset of
// 0x1F3; from IfcDllSdaiNext, slot 51 with 0x227, the offset is 0x1F4. Closing a gap would change
// ids that clients may have compiled in.
inline constexpr TMethodRow kIKwIFCWrapperRows[] = {
    {"IfcDllExists", 3, 0x1F5, TResultKind::Bool, 0, {}},
    {"IfcDllDeleteDataBase", 4, 0x1F7, TResultKind::Int, 3, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"IfcDllErrorQuery", 5, 0x1F8, TResultKind::Int, 0, {}},
    {"IfcDllCreateDataBase", 6, 0x1F9, TResultKind::Int, 3, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"IfcDllOpenDataBase", 7, 0x1FA, TResultKind::Int, 3, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"IfcDllOpenSession", 8, 0x1FB, TResultKind::I4, 0, {}},
    {"IfcDllCompileFile", 9, 0x1FC, TResultKind::Int, 6, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}, {TArgKind::Int, true}, {TArgKind::Int, true}}},
    {"IfcDllCreateRepository", 10, 0x1FD, TResultKind::Int, 2, {{TArgKind::Bstr, false}, {TArgKind::I4, true}}},
    {"IfcDllOpenRepository", 11, 0x1FE, TResultKind::Int, 2, {{TArgKind::UI4, false}, {TArgKind::Int, false}}},
    {"IfcDllCreateModelBN", 12, 0x1FF, TResultKind::Int, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"ifcDllOpenModel", 13, 0x200, TResultKind::Int, 2, {{TArgKind::UI4, false}, {TArgKind::Int, false}}},
    {"IfcDllCreateInstanceBN", 14, 0x201, TResultKind::Int, 2, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}}},
    {"IfcDllPutAttrBNString", 15, 0x202, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"IfcDllCreateAggrBN", 16, 0x203, TResultKind::UI4, 2, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}}},
    {"IfcDllAppendString", 17, 0x204, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Bstr, false}}},
    {"IfcDllCloseModel", 18, 0x205, TResultKind::HResult, 1, {{TArgKind::UI4, false}}},
    {"IfcDllAppendReal", 19, 0x206, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::R8, false}}},
    {"IfcDllPutAttrBNInstance", 20, 0x207, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}}},
    {"IfcDllPutAttrBNInteger", 21, 0x208, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}}},
    {"IfcDllPutAttrBNReal", 22, 0x209, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::R8, false}}},
    {"IfcDllPutAttrBNEnum", 23, 0x20A, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"IfcDllAddInstance", 24, 0x20B, TResultKind::Int, 2, {{TArgKind::UI4, false}, {TArgKind::UI4, false}}},
    {"IfcDllGetAttrBNInstance", 25, 0x20C, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::UI4, true}}},
    {"IfcDllAppendInstance", 26, 0x20D, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::I4, false}}},
    {"IfcDllPutAttrBNBoolean", 27, 0x20E, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}}},
    {"IfcDllPutAttrBNLogical", 28, 0x20F, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}}},
    {"IfcDllPutAttrBNBinary", 29, 0x210, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"IfcDllPutAttrBNAdb", 30, 0x211, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}}},
    {"IfcDllPutAttrBNAggr", 31, 0x212, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::I4, false}}},
    {"IfcDllAppendInteger", 32, 0x213, TResultKind::HResult, 2, {{TArgKind::I4, false}, {TArgKind::Int, false}}},
    {"IfcDllAddString", 33, 0x214, TResultKind::Int, 2, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}}},
    {"IfcDllAddReal", 34, 0x215, TResultKind::Int, 2, {{TArgKind::UI4, false}, {TArgKind::R8, false}}},
    {"IfcDllAddInteger", 35, 0x216, TResultKind::Int, 2, {{TArgKind::UI4, false}, {TArgKind::Int, false}}},
    {"IfcDllPutAttrsBNInteger", 36, 0x217, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Int, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}}},
    {"IfcDllPutAttrsBNReal", 37, 0x218, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Int, false}, {TArgKind::Bstr, false}, {TArgKind::R8, false}}},
    {"IfcDllPutAttrsBNString", 38, 0x219, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Int, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}}},
    {"IfcDllGetAttrBNAggr", 39, 0x21A, TResultKind::HResult, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::UI4, true}}},
    {"IfcDllGetDefinedType", 40, 0x21B, TResultKind::Int, 2, {{TArgKind::Int, false}, {TArgKind::Bstr, false}}},
    {"IfcDllWriteStepFile", 41, 0x21C, TResultKind::Int, 11, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Int, true}, {TArgKind::Int, true}, {TArgKind::Int, true}, {TArgKind::Int, true}, {TArgKind::Int, true}}},
    {"IfcDllDeleteModelBN", 42, 0x21D, TResultKind::Int, 2, {{TArgKind::I4, false}, {TArgKind::Bstr, false}}},
    {"IfcDllCloseRepository", 43, 0x21E, TResultKind::HResult, 1, {{TArgKind::UI4, false}}},
    {"IfcDllCloseSession", 44, 0x21F, TResultKind::HResult, 0, {}},
    {"IfcDllCloseDatabase", 45, 0x220, TResultKind::Int, 1, {{TArgKind::Bstr, false}}},
    {"IfcDllSdaiOpenRepositoryBN", 46, 0x221, TResultKind::I4, 1, {{TArgKind::Bstr, false}}},
    {"IfcDllReadStepFile", 47, 0x222, TResultKind::Int, 11, {{TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}, {TArgKind::Int, false}, {TArgKind::Int, true}}},
    {"IfcDllSdaiOpenModelBN", 48, 0x223, TResultKind::Int, 3, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}}},
    {"IfcDllEdmiFindInstancesBN", 49, 0x224, TResultKind::Int, 7, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}, {TArgKind::Int, true}, {TArgKind::Int, true}, {TArgKind::Variant, true}}},
    {"IfcDllSdaiCreateIterator", 50, 0x225, TResultKind::I4, 1, {{TArgKind::UI4, false}}},
    {"IfcDllSdaiNext", 51, 0x227, TResultKind::Int, 1, {{TArgKind::UI4, false}}},
    {"IfcDllSdaiGetAggrByIterator", 52, 0x228, TResultKind::UI4, 3, {{TArgKind::UI4, false}, {TArgKind::Int, false}, {TArgKind::UI4, true}}},
    {"IfcDllSdaiGetInstanceType", 53, 0x229, TResultKind::UI4, 1, {{TArgKind::UI4, false}}},
    {"IfcDllSdaiGetAttrBNString", 54, 0x22A, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}, {TArgKind::Bstr, true}}},
    {"IfcDllSdaiGetAttrBNSelect", 55, 0x22B, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, true}, {TArgKind::Variant, true}}},
    {"IfcDllSdaiDeleteIterator", 56, 0x22C, TResultKind::HResult, 1, {{TArgKind::UI4, false}}},
    {"IfcDllSdaiGetMemberCount", 57, 0x22D, TResultKind::I4, 1, {{TArgKind::UI4, false}}},
    {"IfcDllGetAggrElement", 58, 0x22E, TResultKind::I4, 4, {{TArgKind::UI4, false}, {TArgKind::Int, false}, {TArgKind::Int, false}, {TArgKind::I4, true}}},
    {"IfcDllSdaiGetAggrByIteratorReal", 59, 0x22F, TResultKind::I4, 3, {{TArgKind::UI4, false}, {TArgKind::Int, false}, {TArgKind::R8, true}}},
    {"IfcDllSdaiGetAggrByIteratorSelect", 60, 0x230, TResultKind::I4, 3, {{TArgKind::UI4, false}, {TArgKind::Int, false}, {TArgKind::Variant, true}}},
    {"IfcDllPutAttrBNSelect", 61, 0x231, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Bstr, false}, {TArgKind::Variant, false}}},
    {"IfcDllSdaiGetAttrBNReal", 62, 0x232, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}, {TArgKind::R8, true}}},
    {"IfcDllSdaiGetAttrBNBool", 63, 0x233, TResultKind::HResult, 4, {{TArgKind::UI4, false}, {TArgKind::Bstr, false}, {TArgKind::Int, false}, {TArgKind::Int, true}}},
    {"IfcDllGetErrorText", 64, 0x234, TResultKind::HResult, 2, {{TArgKind::Int, false}, {TArgKind::Bstr, true}}},
};
// The rows are not counted against the struct here: 62 of them have to run from slot 3 to slot 64
// as the methods do, and a row left out would leave its method undescribed.
inline constexpr TInterfaceInfo kIKwIFCWrapperInfo{"IKwIFCWrapper", IKwIFCWrapper::iid, kIKwIFCWrapperRows};
template <>
struct TInterfaceTraits<IKwIFCWrapper> {
    static constexpr const TInterfaceInfo& Info = kIKwIFCWrapperInfo;
};

// All five ids also occur in kIKwW32WrapperRows, where 0xC9 is LoadPdfDll and not O2cStartExport.
// A dispatch id has a meaning only within its interface, so a lookup must choose the interface
// first. 0xCD and 0xCE stand before 0xCB because the rows follow the slots.
inline constexpr TMethodRow kIKwo2cWrapperRows[] = {
    {"O2cStartExport", 3, 0xC9, TResultKind::HResult, 0, {}},
    {"O2cExportToFile", 4, 0xCA, TResultKind::HResult, 1, {{TArgKind::Bstr, false}}},
    {"O2cNewEntity", 5, 0xCD, TResultKind::HResult, 0, {}},
    {"O2cAddPolygons", 6, 0xCE, TResultKind::HResult, 6, {{TArgKind::Variant, true}, {TArgKind::I4, false}, {TArgKind::Variant, true}, {TArgKind::I4, false}, {TArgKind::Variant, true}, {TArgKind::I4, false}}},
    {"O2cFinishExport", 7, 0xCB, TResultKind::HResult, 0, {}},
};
// The name is plain text and does not follow a rename of the struct, while the IID, taken by
// expression, stays tied to the interface.
inline constexpr TInterfaceInfo kIKwo2cWrapperInfo{"IKwo2cWrapper", IKwo2cWrapper::iid, kIKwo2cWrapperRows};
template <>
struct TInterfaceTraits<IKwo2cWrapper> {
    static constexpr const TInterfaceInfo& Info = kIKwo2cWrapperInfo;
};

// The five interfaces in the order of the type library.
inline constexpr const TInterfaceInfo* kHelvikInterfaces[] = {&kIKwW32WrapperInfo, &kIKwRbDachWrapperInfo,
                                                              &kIKwColladaWrapperInfo, &kIKwIFCWrapperInfo,
                                                              &kIKwo2cWrapperInfo};

}  // namespace kw
