/* The 64-bit calling interface of the outside libraries Helvik binds by name: function
 * types of their exports and the records that hold native addresses. Plain C, shared by
 * the program and the test stand-ins of those libraries. The calling convention is the
 * platform's one (stdcall and cdecl are the same on x86-64). */
#ifndef KW_OUTSIDE_ABI_H
#define KW_OUTSIDE_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "DachOcxTypes.h"
#include "kw_com.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PDF library. File, folder and page-list texts of the save calls are wide (UTF-16,
 * NUL-ended); the file name of PdfOpen is 8-bit (CP1252). Flags are 1 or 0. */
typedef int32_t (*TPdfOpen)(const char* fileName);
typedef int32_t (*TPdfClose)(int32_t handle);
typedef int32_t (*TPdfPageCount)(int32_t handle);
typedef int32_t (*TPdfSaveAsEmf)(int32_t handle, const OLECHAR* outFolder, const OLECHAR* pages, int32_t dpi);
typedef int32_t (*TPdfRenderToDC)(int32_t handle, uint32_t dc, int32_t width, int32_t height, int32_t pageNum,
                                  double xDpi, double yDpi, int32_t rotation, int32_t antiAliasing,
                                  int32_t forPrinting);
typedef int32_t (*TPdfEnumVector)(int32_t handle, int32_t page, void* callback, void* data);
typedef int32_t (*TPdfSavePageAsEmf)(int32_t handle, const OLECHAR* fileName, int32_t page, int32_t dpi);
typedef int32_t (*TPdfSaveAsJpeg)(int32_t handle, const OLECHAR* fileName, const OLECHAR* pages, int32_t dpi,
                                  int32_t pixelFormat, int32_t compression, int32_t scale, int32_t smoothing);

/* Text-to-image library "Tamblin.dll": texts 8-bit (CP1252), the flag 1 or 0. */
typedef void (*TTamblinInitDll)(void);
typedef void (*TTamblinFinalizeDll)(void);
typedef int32_t (*TTamblinConvertTextFileToSwp)(const char* fileName, const char* swapName,
                                               int32_t pixelsPerInch, int32_t width, int32_t height,
                                               int32_t zoom, double scaleOnePoint, const char* colorTableFile,
                                               int32_t noAdaptAspect);

/* Roof library records that hold addresses, in the library's own (natural) layout; the
 * pointer-free ones are those of DachOcxTypes.h. */

typedef struct DACHOCX_SLAP {
    int32_t lAnzahl;
    DACHOCX_XYZ* pDieKoorOben;
    DACHOCX_XYZ* pDieKoorUnten;
    unsigned char Matrix[96];
} DACHOCX_SLAP;

typedef struct DACHOCX_BALKEN {
    int32_t eTyp;
    int32_t filler;
    double dBreite;
    double dDicke;
    double dAchsLaenge;
    double dLaengeGesammt;
    double dNeigung;
    int32_t lNrEbene;
    int32_t lAnzSlaps;
    DACHOCX_SLAP* pDieSlaps;
} DACHOCX_BALKEN;

typedef struct DACH_BalkenListe {
    int32_t lMitZusammenfassung;
    float fRundungsMass;
    int32_t lAnzahlBalkenPositionen;
    DACH_Balken* pDieBalken;
    int32_t* pSortInd;
} DACH_BalkenListe;

/* Roof library "Pellar.dll": "handle" is the library's 32-bit context handle, a roof handle
 * its 32-bit roof number; records go by address; the wide message buffer ends at index
 * `high`; flags are nonzero for true. */
typedef int32_t (*TDachOcxError)(int32_t handle, OLECHAR* message, int32_t high);
typedef int32_t (*TDachOcxOeffnen)(int32_t roof);
typedef int32_t (*TDachOcxSchliessen)(int32_t* handle, int32_t* roof);
typedef int32_t (*TDachOcxHoleDatenAllg)(int32_t handle, DACHOCX_ALLGEMEIN* data);
typedef int32_t (*TDachOcxSetzeDatenAllg)(int32_t handle, DACHOCX_ALLGEMEIN* data);
typedef int32_t (*TDachOcxHoleDatenDetails)(int32_t handle, DACHOCX_DETAILS* data);
typedef int32_t (*TDachOcxSetzeDatenDetails)(int32_t handle, DACHOCX_DETAILS* data);
typedef int32_t (*TDachOcxHoleDatenHlzKonst)(int32_t handle, DACHOCX_HOLZKONSTRUKTION* data);
typedef int32_t (*TDachOcxSetzeDatenHlzKonst)(int32_t handle, DACHOCX_HOLZKONSTRUKTION* data);
typedef int32_t (*TDachOcxHoleDatenHlzAbmes)(int32_t handle, DACHOCX_HOLZABMESSUNGEN* data);
typedef int32_t (*TDachOcxSetzeDatenHlzAbmes)(int32_t handle, DACHOCX_HOLZABMESSUNGEN* data);
typedef int32_t (*TDachOcxNeu)(int32_t* roof);
typedef int32_t (*TDachOcxNeueFlaeche)(int32_t handle, int32_t kind);
typedef int32_t (*TDachOcxSetzePunkt)(int32_t handle, double x, double y, double z);
typedef int32_t (*TDachOcxBerechneHolzkonstruktion)(int32_t handle);
typedef int32_t (*TDachOcxSetFussPfette)(int32_t handle, TWandKante* edge, double distance, double packing);
typedef int32_t (*TDachOcxGetAnzahlBalken)(int32_t handle);
typedef int32_t (*TDachOcxGetBalken)(int32_t handle, int32_t index, DACHOCX_BALKEN* beam);
typedef void (*TDachOcxFreeSlaps)(DACHOCX_BALKEN* beam);
typedef void (*TDachOcxDeleteHandle)(int32_t* roof);
typedef int32_t (*TDachOcxErzeugeHolzliste)(int32_t roof, DACH_BalkenListe* list);
typedef void (*TDachOcxLoescheHolzliste)(DACH_BalkenListe* list);
typedef void (*TDachOcxHolzlisteInDatei)(const OLECHAR* fileName, DACH_BalkenListe* list);
typedef void (*TDachOcxSortiereHolzliste)(int32_t kind, DACH_BalkenListe* list);

/* Collada export library "Sorvin.dll": texts 8-bit (system code page); arrays by address,
 * their lengths known from the integer arguments: uv coordinates two doubles per entry,
 * positions and normals three, point counts and indices 64-bit integers (three per entry
 * in the polygon mesh and the mesh with holes). A vector goes by value. No result. */
typedef struct KwColladaVector {
    double x, y, z;
} KwColladaVector;
typedef void (*TColladaExpInit)(const char* fileName);
typedef void (*TColladaAddAsset)(int32_t lengthFormat, int32_t lengthUnit, int32_t lengthPrecision);
typedef void (*TColladaAddPoylgonMesh)(int32_t nverts, const double* uv, const double* normals,
                                       const double* positions, const int64_t* indices, const char* colorName,
                                       const char* layerName, int32_t entityLevel);
typedef void (*TColladaSetColor)(const char* colorstr, const char* colorName);
typedef void (*TColladaAddImage)(const char* imagestr, const char* imageName);
typedef void (*TColladaAddCamera)(const char* cameraName, KwColladaVector eye, KwColladaVector target,
                                  KwColladaVector up, double angleFov);
typedef void (*TColladaSetLayers)(const char* layerName);
typedef void (*TColladaAddEntity)(const char* longLayerName, const char* index);
typedef void (*TColladaAddWallOpen)(const char* index);
typedef void (*TColladaAddMesh)(int32_t npolygons, int32_t nverts, const double* uv, const int64_t* numberOfPoints,
                                const double* positions, const double* normals, const int64_t* indices,
                                const char* material, const char* layer, int32_t entLevel);
typedef void (*TColladaAddMeshWithHoles)(int32_t count, int32_t countVoid, int32_t countSolid,
                                         const double* positions, const int64_t* indices,
                                         const int64_t* indicesVoid, const char* colorLayerName,
                                         const char* layerName, int32_t entityLevel);
typedef void (*TColladaTransform)(const char* fileName);
typedef void (*TColladaAddSpotLight)(const char* name, KwColladaVector position, KwColladaVector target);
typedef void (*TColladaAddSpotLightDegree)(const char* name, KwColladaVector position, double alpha, double beta);
typedef void (*TColladaAddPointLight)(const char* name, KwColladaVector position);
typedef void (*TColladaAddDistantLight)(const char* name, KwColladaVector position, KwColladaVector target);
typedef void (*TColladaAddDistantLightDegree)(const char* name, KwColladaVector position, double alpha,
                                              double beta);

/* Visualisation library "Quentor.dll" and preview library "Rasko.dll": records in their
 * natural layout (the address fields native), handles and objects as opaque addresses,
 * texts 8-bit (system code page), 16-bit booleans -1 for true and 0 for false; every
 * export gives a 16-bit boolean. */
typedef int16_t LM_BOOL16;
typedef struct COLOR_RGB {
    float r, g, b;
} COLOR_RGB;
typedef struct VCT3 {
    float x, y, z;
} VCT3;
typedef struct MAT_TYP {
    COLOR_RGB Od; /* diffuse colour */
    COLOR_RGB Os; /* specular colour */
    float Alf;    /* opacity */
    float Ka, Kd, Ks, Oe, OEa, mOeb, Oec;
    uint32_t TexInd;
    uint32_t Flags;
} MAT_TYP;
typedef struct LM_AREAOBJ_PNT_TYP {
    float x, y, z, u, v;
} LM_AREAOBJ_PNT_TYP;
typedef struct LM_AREAOBJ_POL_TYP {
    int32_t ConturCnt;                    /* number of contours */
    LM_AREAOBJ_PNT_TYP** PntsOfConturs;   /* one point array per contour */
    int32_t* PntCntOfConturs;             /* one point count per contour */
} LM_AREAOBJ_POL_TYP;
typedef struct LM_MESH_AREA_TYP {
    uint8_t PInds[16];
    uint16_t Flags;
    uint16_t MatInd;
    void* FeedBackPtr;
} LM_MESH_AREA_TYP;
typedef struct LM_SLAP_INFO_TYP {
    VCT3 Min, Max;
    uint32_t BytesNeedForTexNames;
    uint32_t NoOfAreas;
    uint32_t BytesUsed;
    uint32_t Flags;
} LM_SLAP_INFO_TYP;
typedef struct LM_TEX_TYP {
    COLOR_RGB MidCol;
    void* TheTex;
    const char* LoadingFileName;
    const char* ExtPathFileName;
    void* FeedBackPointer;
    uint32_t Reserved;
} LM_TEX_TYP;
typedef struct PVOBJ_TYP {
    void* theObj; /* an instance object */
    int32_t lGroupIndex;
} PVOBJ_TYP;
typedef struct GROUP_TYP {
    LM_BOOL16 bVisible;
    LM_BOOL16 bKeineFolien;         /* without layers */
    OLECHAR szBezeichnung[256];     /* at most 255 characters and a zero */
} GROUP_TYP;

typedef LM_BOOL16 (*TlmBeginAreaObj)(float minPointDistance, float sharpAngle, void** area);
typedef LM_BOOL16 (*TlmEndAreaObj)(void* area, void** object, LM_SLAP_INFO_TYP* info);
typedef LM_BOOL16 (*TlmAreaObjAddTri)(void* area, void* feedback, LM_AREAOBJ_PNT_TYP* p0, LM_AREAOBJ_PNT_TYP* p1,
                                      LM_AREAOBJ_PNT_TYP* p2, int32_t sharpEdges, MAT_TYP* material,
                                      const char* textureName);
typedef LM_BOOL16 (*TlmAreaObjAddQuad)(void* area, void* feedback, LM_AREAOBJ_PNT_TYP* p0, LM_AREAOBJ_PNT_TYP* p1,
                                       LM_AREAOBJ_PNT_TYP* p2, LM_AREAOBJ_PNT_TYP* p3, int32_t sharpEdges,
                                       MAT_TYP* material, const char* textureName);
typedef LM_BOOL16 (*TlmAreaObjAddPol)(void* area, void* feedback, LM_AREAOBJ_POL_TYP* polygon, LM_BOOL16 forceSharp,
                                      MAT_TYP* material, const char* textureName);
typedef LM_BOOL16 (*TlmGenMeshObj)(uint32_t vertexCount, uint32_t areaCount, LM_AREAOBJ_PNT_TYP* points,
                                   LM_MESH_AREA_TYP* areas, int16_t materialCount, MAT_TYP* materials,
                                   const char* textureNames, void** object, LM_SLAP_INFO_TYP* info);
/* matrix: the 16 singles of a MAT_44, row after row. */
typedef LM_BOOL16 (*TlmMakeIObj)(void* object, void* feedback, void* textures, int32_t room1, int32_t room2,
                                 LM_BOOL16 lampsOn, LM_BOOL16 isRoomObject, const float* matrix, void** instance);
typedef LM_BOOL16 (*TlmDelIObj)(void** instance, uint32_t* remaining);
typedef LM_BOOL16 (*TlmDelObj)(void** object);
typedef LM_BOOL16 (*TlmSetSubObName)(void* object, uint32_t subObject, const char* language, const char* name);
typedef LM_BOOL16 (*TlmMakeEmptyTex)(void** texture);
typedef LM_BOOL16 (*TlmSetTexInfo2)(LM_TEX_TYP* texture, const char* loadingFileName, const char* extPathFileName,
                                    void* feedback);

typedef LM_BOOL16 (*TZeigeVorschauDialog)(int32_t objectCount, PVOBJ_TYP* objects, int32_t groupCount,
                                          GROUP_TYP* groups);
typedef LM_BOOL16 (*TExportO2C)(int32_t objectCount, PVOBJ_TYP* objects, int32_t groupCount, GROUP_TYP* groups);
typedef LM_BOOL16 (*TExportO2C_NoDialog)(int32_t objectCount, PVOBJ_TYP* objects, int32_t groupCount,
                                         GROUP_TYP* groups, const char* fileName);
typedef LM_BOOL16 (*TExportO2C_supported)(void);

/* Toolkit "edmikit500.dll": ids are 32-bit; texts 8-bit (system code page); value-type codes
 * 0 integer, 1 real, 2 boolean, 3 logical, 4 string, 5 binary, 6 enumeration, 7 ADB,
 * 8 instance id, 9 aggregate id, 10 select (address of a select block), passed as 0..255.
 * The typed calls are variadic after the code: an int32_t for codes 0, 2, 3, 6 (as given),
 * 7, 8, 9; a double for 1; a text for 4 and 5; a select block's address for 10. The gets
 * take the address of a variable of that kind instead. The toolkit copies what it is
 * given; texts it hands out stay its own. */
enum KwSdaiValueCode {
    KW_SDAI_INTEGER = 0,
    KW_SDAI_REAL = 1,
    KW_SDAI_BOOLEAN = 2,
    KW_SDAI_LOGICAL = 3,
    KW_SDAI_STRING = 4,
    KW_SDAI_BINARY = 5,
    KW_SDAI_ENUMERATION = 6,
    KW_SDAI_ADB = 7,
    KW_SDAI_INSTANCE = 8,
    KW_SDAI_AGGREGATE = 9,
    KW_SDAI_SELECT = 10
};
typedef struct SdaiSelectBlock {
    int32_t Value0;
    uint8_t Code;      /* value-type code */
    int32_t* TypeId;   /* cell of the type id, or none */
    int32_t Value12;
    union {
        int32_t Int;
        const char* Text; /* codes 4, 5, 9 */
        double Real;      /* code 1 */
    } Value;
} SdaiSelectBlock;

typedef int32_t (*TedmiDeleteDatabase)(const char* location, const char* name, const char* password);
typedef int32_t (*TsdaiErrorQuery)(void);
typedef int32_t (*TedmiCreateDatabase)(const char* location, const char* name, const char* password);
typedef int32_t (*TedmiOpenDatabase)(const char* location, const char* name, const char* password);
typedef int32_t (*TsdaiOpenSession)(void);
typedef int32_t (*TedmiCompileFile)(const char* expressFile, const char* diagnosticFile, const char* schemaName,
                                    int32_t options, int32_t* warnings, int32_t* errors);
typedef int32_t (*TedmiCreateRepository)(const char* name, int32_t* id);
typedef int32_t (*TedmiOpenRepository)(uint32_t id, int32_t mode);
typedef int32_t (*TsdaiCreateModelBN)(uint32_t repository, const char* modelName, const char* schemaName);
typedef int32_t (*TsdaiOpenModel)(uint32_t id, int32_t mode);
typedef int32_t (*TsdaiCreateInstanceBN)(uint32_t model, const char* entityName);
typedef int32_t (*TsdaiPutAttrBN)(uint32_t instance, const char* name, int32_t code, ...);
typedef uint32_t (*TsdaiCreateAggrBN)(uint32_t instance, const char* name);
typedef int32_t (*TsdaiAppend)(int32_t list, int32_t code, ...);
typedef int32_t (*TsdaiCloseModel)(uint32_t model);
typedef int32_t (*TsdaiAdd)(uint32_t aggregate, int32_t code, ...);
typedef int32_t (*TsdaiGetAttrBN)(uint32_t instance, const char* name, int32_t code, ...);
typedef int32_t (*TsdaiPutAttrsBN)(uint32_t instance, int32_t number, const char* name, int32_t code, ...);
typedef int32_t (*TedmiGetDefinedType)(int32_t model, const char* typeName);
typedef int32_t (*TedmiWriteStepFile)(const char* repName, const char* headModName, const char* modName,
                                      const char* outFileName, const char* diaFileName, const char* shortNamesFile,
                                      int32_t options, int32_t realPrecision, int32_t* warnings, int32_t* errors,
                                      int32_t* sdaiError);
typedef int32_t (*TedmiDeleteModelBN)(int32_t repository, const char* modelName);
typedef int32_t (*TsdaiCloseRepository)(uint32_t id);
typedef int32_t (*TsdaiCloseSession)(void);
typedef int32_t (*TedmiCloseDatabase)(const char* password);
typedef int32_t (*TsdaiOpenRepositoryBN)(const char* name);
typedef int32_t (*TedmiReadStepFile)(const char* fileName, const char* logFileName, const char* sumFileName,
                                     const char* repositoryName, const char* headerModelName, const char* modelName,
                                     const char* schemaName, const char* shortNamesFile, int32_t cacheSize,
                                     int32_t options, int32_t* sdaiError);
typedef int32_t (*TsdaiOpenModelBN)(uint32_t repository, const char* modelName, int32_t mode);
/* maxBufferSize: how many ids the buffer holds. */
typedef int32_t (*TedmiFindInstancesBN)(uint32_t model, const char* entityName, const char* condition,
                                        int32_t maxBufferSize, int32_t* index, int32_t* numberOfHits,
                                        uint32_t* buffer);
typedef int32_t (*TsdaiCreateIterator)(uint32_t aggregate);
typedef int32_t (*TsdaiNext)(uint32_t iterator);
typedef int32_t (*TsdaiGetAggrByIterator)(uint32_t iterator, int32_t code, ...);
typedef uint32_t (*TsdaiGetInstanceType)(uint32_t instance);
typedef int32_t (*TsdaiDeleteIterator)(uint32_t iterator);
typedef int32_t (*TsdaiGetMemberCount)(uint32_t aggregate);
typedef int32_t (*TedmiGetAggrElement)(uint32_t aggregate, int32_t index, int32_t code, ...);
typedef const char* (*TedmiGetErrorText)(int32_t code);

#ifdef __cplusplus
}
#endif

DACHOCX_STATIC_ASSERT(sizeof(MAT_TYP) == 64 && offsetof(MAT_TYP, Alf) == 24 && offsetof(MAT_TYP, Flags) == 60,
                      "MAT_TYP layout");
DACHOCX_STATIC_ASSERT(sizeof(LM_AREAOBJ_PNT_TYP) == 20 && sizeof(LM_SLAP_INFO_TYP) == 40, "point and info layout");
DACHOCX_STATIC_ASSERT(sizeof(GROUP_TYP) == 516 && offsetof(GROUP_TYP, szBezeichnung) == 4, "GROUP_TYP layout");

#endif /* KW_OUTSIDE_ABI_H */
