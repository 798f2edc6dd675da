// The automation object TKwW32Wrapper of the program Helvik and its class factory: the
// five interfaces' implementation object, owner of the roof and Collada bindings and of
// the O2C export in progress. Calls arrive on any thread; one lock per object serialises
// the object's own state (the process-wide bindings have their own locks).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ComRuntime.h"
#include "DllCase.h"
#include "Helvik_TLB.h"
#include "Interfaces.h"
#include "edmiInterface.h"
#include "KWCollada.h"
#include "RbDachDl.h"
#include "vwVeltoExportHelper.h"

namespace kw {

inline constexpr int32_t kHelvikVersion = 20200914;

// Version block of the program (stand-ins): FileVersion and the one translation.
inline constexpr char kHelvikFileVersion[] = "1.0.0.0";
inline constexpr uint16_t kHelvikVersionLanguage = 0x0409;
inline constexpr uint16_t kHelvikVersionCodePage = 0x04E4;
// Section of the module file that holds the version block, and its magic.
inline constexpr char kVersionInfoSection[] = ".kw_verinfo";
inline constexpr char kVersionInfoMagic[] = "KWVINF01";

// The value of a version block: the bytes stored under path (e.g.
// "\\VarFileInfo\\Translation"); nullopt when the block lacks it or is damaged.
std::optional<std::string> VersionBlockValue(const std::vector<uint8_t>& block, std::string_view path);
// The text name (e.g. "FileVersion") of the program's version block under its first
// translation; empty when the block, the translation (or its 4 bytes) or the value is
// missing.
std::string GetOwnVersionValue(std::string_view name);
std::string GetOwnFileVersion();

// What a token of the token table stands for: the library's native address travels to
// the client as a 32-bit token and is checked for its kind when it comes back.
enum class TTokenKind : uint8_t { Slaps, BalkenListe, SortIndex, SelectBlock };

// 32-bit tokens for native addresses. Not locked itself: its object's lock guards it.
class TTokenTable {
public:
    // The token of address (a new one unless address is already listed with this kind);
    // 0 for nullptr.
    uint32_t Put(void* address, TTokenKind kind);
    // The address of token; nullptr for 0. Raises EOleSysError (E_INVALIDARG) for a token
    // that is unknown or of another kind.
    void* Get(uint32_t token, TTokenKind kind) const;
    void Remove(uint32_t token);
    // Forgets every token of kind (their addresses died with the binding that issued them).
    void RemoveKind(TTokenKind kind);
    std::size_t Count() const { return entries_.size(); }

private:
    struct TEntry {
        void* Address;
        TTokenKind Kind;
    };
    std::map<uint32_t, TEntry> entries_;
    uint32_t next_ = 1;
};

class TKwW32Wrapper
    : public TInterfacedImpl<IKwW32Wrapper, IKwRbDachWrapper, IKwColladaWrapper, IKwIFCWrapper, IKwo2cWrapper> {
public:
    // Two-phase construction: a new object, AfterConstruction run.
    static ComPtr<IKwW32Wrapper> Create();
    ~TKwW32Wrapper() override;

    // IKwW32Wrapper
    VARIANT_BOOL LoadPdfDll(BSTR FileName) override;
    HRESULT FreePdfDll() override;
    VARIANT_BOOL IsPdfDllLoaded() override;
    int32_t PdfOpen(BSTR PdfFileName) override;
    int32_t PdfPageCount(int32_t Handle) override;
    int32_t PdfSaveAsEmf(int32_t Handle, BSTR OutEmfFolder, BSTR Pages, int32_t DPI) override;
    HRESULT PdfRenderToDc(int32_t Handle, uint32_t DC, uint32_t Width, uint32_t Height, int32_t PageNum, double xDPI,
                          double yDPI, int32_t RotationAngle, VARIANT_BOOL AntiAliasing,
                          VARIANT_BOOL ForPrinting) override;
    int32_t PdfClose(int32_t Handle) override;
    int32_t PdfSavePageAsEmf(int32_t Handle, BSTR FileName, int32_t Page, int32_t DPI) override;
    int32_t PdfSaveAsJpeg(int32_t Handle, BSTR FileName, BSTR Pages, int32_t DPI, int32_t PixelFormat,
                          int32_t Compression, int32_t Scale, VARIANT_BOOL Smoothing) override;
    VARIANT_BOOL TamblinOpen(VARIANT_BOOL Value) override;
    int32_t TamblinConvertTextFileToSwp(BSTR aFileName, BSTR aSwapName, int32_t aPixelsPerInch, int32_t aWidth,
                                        int32_t aHeight, int32_t aZoom, double aScaleOnePoint, BSTR aColorTableFile,
                                        VARIANT_BOOL aNoAdaptAspect) override;
    int32_t GetVersion() override;
    HRESULT GetExeContext(VARIANT* ExeName, VARIANT* ExeVersion, VARIANT* Info) override;

    // IKwRbDachWrapper. Without RbDachCreate's binding or with an unbound export the
    // HRESULT methods give E_UNEXPECTED and the others raise EDllCase; nothing is called.
    // Beam and list records carry tokens for the library's addresses; an unknown one is
    // refused before the library is called.
    HRESULT RbDachCreate() override;
    VARIANT_BOOL RbDachOpen() override;
    VARIANT_BOOL RbDachClose() override;
    int32_t RbDachOcxNeu(int32_t* pDach) override;
    HRESULT RbDachOcxHoleDatenAllg(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxHoleDatenHlzKonst(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxHoleDatenHlzAbmes(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxHoleDatenDetails(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxSetzeDatenAllg(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxSetzeDatenDetails(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxSetzeDatenHlzKonst(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxSetzeDatenHlzAbmes(int32_t Handle, VARIANT* Buffer) override;
    HRESULT RbDachOcxNeueFlaeche(int32_t Handle, int32_t Dachflaechentyp) override;
    HRESULT RbDachOcxSetzePunkt(int32_t Handle, double PntX, double PntY, double PntZ) override;
    HRESULT RbDachOcxBerechneHolzkonstruktion(int32_t Handle) override;
    VARIANT_BOOL RbDachOcxError(int32_t Handle) override;
    VARIANT_BOOL RbDachOcxSetFussPfette(int32_t Handle, const VARIANT* Buffer, double WKAbstand,
                                        double RechtesAufholz) override;
    VARIANT_BOOL RbDachOcxSchliessen(int32_t Handle, int32_t pDach) override;
    int32_t RbDachOcxOeffnen(int32_t* pDach) override;
    int32_t RbDachOcxGetAnzahlBalken(int32_t Handle) override;
    VARIANT_BOOL RbDachOcxGetBalken(int32_t Handle, int32_t lIndex, VARIANT* BalkenBuffer, VARIANT* SlapBuffer,
                                    VARIANT* PointBuffer, int32_t* anzSlap, int32_t* anzPoint) override;
    HRESULT RbDachOcxFreeSlaps(VARIANT* Buffer) override;
    HRESULT RbDachOcxDeleteHandle(int32_t* pDach) override;
    VARIANT_BOOL RbDachOcxErzeugeHolzliste(int32_t* pDach, int32_t MitZusammenfassung, double Rundungsmass,
                                           VARIANT* BalkenBuffer, VARIANT* SortBuffer,
                                           int32_t* AnzahlBalken) override;
    HRESULT RbDachOcxSortiereHolzliste(int32_t Type, VARIANT* Buffer) override;
    HRESULT RbDachOcxLoescheHolzliste(VARIANT* Buffer) override;

    // IKwColladaWrapper. Without ColladaCreate's binding or with an unbound export the
    // HRESULT methods give E_UNEXPECTED and the others raise EDllCase. Every buffer is
    // checked against its count before the library is called.
    VARIANT_BOOL ColladaDllExists() override;
    VARIANT_BOOL ColladaCreate() override;
    VARIANT_BOOL ColladaOpen() override;
    VARIANT_BOOL ColladaClose() override;
    HRESULT ColladaExpInit(BSTR FileName) override;
    HRESULT ColladaAddAsset(int32_t LengthFormat, int32_t LengthUnit, int32_t LengthPrecisiont) override;
    HRESULT ColladaSetLayers(BSTR LayerName) override;
    HRESULT ColladaAddCamera(BSTR CameraName, const VARIANT* eyeBuffer, const VARIANT* targetBuffer,
                             const VARIANT* upBuffer, double angleFov) override;
    HRESULT ColladaSetColor(BSTR colorstr, BSTR colorName) override;
    HRESULT ColladaAddImage(BSTR imagestr, BSTR ImageName) override;
    HRESULT ColladaAddEntity(BSTR LongLayerName, BSTR index) override;
    HRESULT ColladaAddWallOpen(BSTR index) override;
    HRESULT ColladaTransform(BSTR FileName) override;
    HRESULT ColladaAddMesh(int32_t npolygons, int32_t nverts, int32_t anzUVArray, const VARIANT* uvArrayBuffer,
                           int32_t anzNumber, const VARIANT* numberOfPointsBuffer, int32_t anzPos,
                           const VARIANT* posArrayBuffer, int32_t anzNormal, const VARIANT* normalArrayBuffer,
                           int32_t anzIndices, const VARIANT* indicesBuffer, BSTR material, BSTR layer,
                           int32_t entLevel) override;
    HRESULT ColladaAddPolygonMesh(int32_t nverts, int32_t anzNormal, const VARIANT* uvArrayBuffer,
                                  const VARIANT* normalArrayBuffer, const VARIANT* posArrayBuffer,
                                  const VARIANT* indicesBuffer, BSTR colorName, BSTR LayerName,
                                  int32_t entityLevel) override;
    HRESULT ColladaAddPointLight(BSTR Name, const VARIANT* posBuffer) override;
    HRESULT ColladaAddSpotLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree,
                                      double BetaDegree) override;
    HRESULT ColladaAddDistantLightDegree(BSTR Name, const VARIANT* spotBuffer, double AlphaDegree,
                                         double BetaDegree) override;
    HRESULT ColladaAddMeshWithHoles(int32_t count, int32_t counterVoids, int32_t counterSolid, int32_t anzPapoly,
                                    const VARIANT* papolyBuffer, int32_t anzIndices, const VARIANT* indicesBuffer,
                                    int32_t anzIndicesVoid, const VARIANT* indvoidBuffer, BSTR clrLyrName,
                                    BSTR LayerName, int32_t entityLevel) override;

    // IKwo2cWrapper. Without an export in progress every method but O2cStartExport and
    // O2cFinishExport gives E_UNEXPECTED.
    HRESULT O2cStartExport() override;
    HRESULT O2cExportToFile(BSTR FileName) override;
    HRESULT O2cNewEntity() override;
    HRESULT O2cAddPolygons(VARIANT* PointArrayBuffer, int32_t PointArraySize, VARIANT* PacketSizeArrayBuffer,
                           int32_t PacketSizeArraySize, VARIANT* ColorArrayBuffer, int32_t ColorArraySize) override;
    HRESULT O2cFinishExport() override;

    // IKwIFCWrapper: each method calls one function of the process-wide toolkit binding;
    // without the toolkit the HRESULT methods give E_UNEXPECTED and the others raise
    // EDllCase. Passwords are passed on only.
    VARIANT_BOOL IfcDllExists() override;
    int32_t IfcDllDeleteDataBase(BSTR location, BSTR databaseName, BSTR password) override;
    int32_t IfcDllErrorQuery() override;
    int32_t IfcDllCreateDataBase(BSTR location, BSTR databaseName, BSTR password) override;
    int32_t IfcDllOpenDataBase(BSTR location, BSTR databaseName, BSTR password) override;
    int32_t IfcDllOpenSession() override;
    int32_t IfcDllCompileFile(BSTR expressFile, BSTR diagnosticFile, BSTR schemaName, int32_t options, int32_t* nWarnings, int32_t* nErrors) override;
    int32_t IfcDllCreateRepository(BSTR repositoryName, int32_t* repositoryID) override;
    int32_t IfcDllOpenRepository(uint32_t repositoryID, int32_t mode) override;
    int32_t IfcDllCreateModelBN(uint32_t repositoryID, BSTR modelName, BSTR schemaName) override;
    int32_t ifcDllOpenModel(uint32_t repositoryID, int32_t mode) override;
    int32_t IfcDllCreateInstanceBN(uint32_t modelID, BSTR entityName) override;
    HRESULT IfcDllPutAttrBNString(uint32_t appInstance, BSTR attributeName, BSTR Value) override;
    uint32_t IfcDllCreateAggrBN(uint32_t appInstance, BSTR attributeName) override;
    HRESULT IfcDllAppendString(int32_t list, BSTR Value) override;
    HRESULT IfcDllCloseModel(uint32_t model) override;
    HRESULT IfcDllAppendReal(int32_t list, double Value) override;
    HRESULT IfcDllPutAttrBNInstance(uint32_t appInstance, BSTR attributeName, int32_t Value) override;
    HRESULT IfcDllPutAttrBNInteger(uint32_t appInstance, BSTR attributeName, int32_t Value) override;
    HRESULT IfcDllPutAttrBNReal(uint32_t appInstance, BSTR attributeName, double Value) override;
    HRESULT IfcDllPutAttrBNEnum(uint32_t appInstance, BSTR attributeName, BSTR Value) override;
    int32_t IfcDllAddInstance(uint32_t appInstance, uint32_t Value) override;
    HRESULT IfcDllGetAttrBNInstance(uint32_t appInstance, BSTR attributeName, uint32_t* Value) override;
    HRESULT IfcDllAppendInstance(int32_t list, int32_t Value) override;
    HRESULT IfcDllPutAttrBNBoolean(uint32_t appInstance, BSTR attributeName, int32_t Value) override;
    HRESULT IfcDllPutAttrBNLogical(uint32_t appInstance, BSTR attributeName, int32_t Value) override;
    HRESULT IfcDllPutAttrBNBinary(uint32_t appInstance, BSTR attributeName, BSTR Value) override;
    HRESULT IfcDllPutAttrBNAdb(uint32_t appInstance, BSTR attributeName, int32_t Value) override;
    HRESULT IfcDllPutAttrBNAggr(uint32_t appInstance, BSTR attributeName, int32_t Value) override;
    HRESULT IfcDllAppendInteger(int32_t list, int32_t Value) override;
    int32_t IfcDllAddString(uint32_t appInstance, BSTR Value) override;
    int32_t IfcDllAddReal(uint32_t appInstance, double Value) override;
    int32_t IfcDllAddInteger(uint32_t appInstance, int32_t Value) override;
    HRESULT IfcDllPutAttrsBNInteger(uint32_t appInstance, int32_t number, BSTR Name, int32_t Value) override;
    HRESULT IfcDllPutAttrsBNReal(uint32_t appInstance, int32_t number, BSTR Name, double Value) override;
    HRESULT IfcDllPutAttrsBNString(uint32_t appInstance, int32_t number, BSTR Name, BSTR Value) override;
    HRESULT IfcDllGetAttrBNAggr(uint32_t appInstance, BSTR attributeName, uint32_t* Value) override;
    int32_t IfcDllGetDefinedType(int32_t modelID, BSTR typeName) override;
    int32_t IfcDllWriteStepFile(BSTR repName, BSTR headModName, BSTR modName, BSTR outFileName, BSTR diaFileName, BSTR shortNamesFile, int32_t* options, int32_t* realPercision, int32_t* nbWarnings, int32_t* nbErrors, int32_t* sdaiError) override;
    int32_t IfcDllDeleteModelBN(int32_t repositoryID, BSTR modelName) override;
    HRESULT IfcDllCloseRepository(uint32_t repositoryID) override;
    HRESULT IfcDllCloseSession() override;
    int32_t IfcDllCloseDatabase(BSTR password) override;
    int32_t IfcDllSdaiOpenRepositoryBN(BSTR repositoryName) override;
    int32_t IfcDllReadStepFile(BSTR FileName, BSTR logFileName, BSTR sumFileName, BSTR repositoryName, BSTR headerModelName, BSTR modelName, BSTR schemaName, BSTR shortNamesFile, int32_t cacheSize, int32_t options, int32_t* sdaiError) override;
    int32_t IfcDllSdaiOpenModelBN(uint32_t repositoryID, BSTR modelName, int32_t mode) override;
    int32_t IfcDllEdmiFindInstancesBN(uint32_t model, BSTR entityName, BSTR condition, int32_t maxBufferSize, int32_t* index, int32_t* numberOfHits, VARIANT* Buffer) override;
    int32_t IfcDllSdaiCreateIterator(uint32_t agregate) override;
    int32_t IfcDllSdaiNext(uint32_t iterator) override;
    uint32_t IfcDllSdaiGetAggrByIterator(uint32_t iterator, int32_t valueType, uint32_t* Value) override;
    uint32_t IfcDllSdaiGetInstanceType(uint32_t instance) override;
    HRESULT IfcDllSdaiGetAttrBNString(uint32_t appInstance, BSTR attributeName, int32_t valueType, BSTR* Value) override;
    HRESULT IfcDllSdaiGetAttrBNSelect(uint32_t appInstance, BSTR attributeName, BSTR* valueString, VARIANT* Value) override;
    HRESULT IfcDllSdaiDeleteIterator(uint32_t iterator) override;
    int32_t IfcDllSdaiGetMemberCount(uint32_t aggregate) override;
    int32_t IfcDllGetAggrElement(uint32_t aggrID, int32_t elementindex, int32_t valueType, int32_t* Value) override;
    int32_t IfcDllSdaiGetAggrByIteratorReal(uint32_t iterator, int32_t valueType, double* Value) override;
    int32_t IfcDllSdaiGetAggrByIteratorSelect(uint32_t iterator, int32_t valueType, VARIANT* selectBuffer) override;
    HRESULT IfcDllPutAttrBNSelect(uint32_t appInstance, BSTR Name, BSTR stringVal, const VARIANT* selectBuffer) override;
    HRESULT IfcDllSdaiGetAttrBNReal(uint32_t appInstance, BSTR attributeName, int32_t valueType, double* Value) override;
    HRESULT IfcDllSdaiGetAttrBNBool(uint32_t appInstance, BSTR attributeName, int32_t valueType, int32_t* Value) override;
    HRESULT IfcDllGetErrorText(int32_t ErrorCode, BSTR* Value) override;

    TTokenTable& Tokens() { return FTokens; }
    std::mutex& Lock() { return FLock; }

protected:
    TKwW32Wrapper();
    void AfterConstruction();
    // Frees the three owned parts; never raises.
    void BeforeDestruction() noexcept;

    // The owned parts.
    std::unique_ptr<TRbDach> FRbDachDll;
    std::unique_ptr<TKWColladaDllBase> FColladaDll;
    std::unique_ptr<TO2cHelper> FO2cHelper;

private:
    // The roof binding; raises EDllCase(kRoofBindingMissing) without one.
    TRbDach& RbDach();
    // Frees the roof binding and the tokens it issued.
    void FreeRbDach() noexcept;
    // The Collada binding; raises EDllCase(kColladaBindingMissing) without one.
    TKWColladaDllBase& Collada();
    // Runs body with the Collada binding under the object's lock, as an HRESULT method.
    HRESULT WithCollada(const std::function<void(TKWColladaDllBase&)>& body);
    // Runs body with the export in progress under the object's lock, as an HRESULT method.
    HRESULT WithO2c(const std::function<void(TO2cHelper&)>& body);

    std::mutex FLock;
    // Select blocks handed out by IfcDllSdaiGetAggrByIteratorSelect, freed with the object.
    std::vector<std::unique_ptr<SdaiSelectBlock>> FSelectBlocks;
    TTokenTable FTokens;
};

// Factory of the class (CLASS_KwW32Wrapper): one serves every client of the process.
class TKwW32WrapperFactory : public TInterfacedImpl<IClassFactory> {
public:
    HRESULT CreateInstance(IInterface* outer, const GUID& riid, void** obj) override;
    HRESULT LockServer(bool lock) override;
};

inline VARIANT_BOOL VariantBool(bool b)
{
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

// The 8-bit (CP1252, '?' outside) form of a BSTR; an absent one is empty.
std::string BstrToAnsi(BSTR s);
// The UTF-8 form of a BSTR; an absent one is empty.
std::string BstrToUtf8(BSTR s);

}  // namespace kw
