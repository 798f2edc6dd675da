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
    : public TInterfacedImpl<IKwW32Wrapper, IKwRbDachWrapper, IKwColladaWrapper, IKwo2cWrapper> {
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
