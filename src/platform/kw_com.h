/* Plain C core of our COM stand-in: GUID, HRESULT, BSTR and VARIANT as the exported
 * functions, the sibling libraries and their hosts see them. Header-only (static inline)
 * so that C test modules and C++ code share one layout; callable from any thread. */
#ifndef KW_COM_H
#define KW_COM_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

/* Nonzero when all 16 bytes are equal. */
static inline int IsEqualGUID(const GUID* a, const GUID* b)
{
    return a->Data1 == b->Data1 && a->Data2 == b->Data2 && a->Data3 == b->Data3 &&
           memcmp(a->Data4, b->Data4, sizeof a->Data4) == 0;
}

typedef int32_t HRESULT;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)(int32_t)0x80004001u)
#define E_NOINTERFACE ((HRESULT)(int32_t)0x80004002u)
#define E_POINTER ((HRESULT)(int32_t)0x80004003u)
#define E_FAIL ((HRESULT)(int32_t)0x80004005u)
#define E_UNEXPECTED ((HRESULT)(int32_t)0x8000FFFFu)
#define E_ACCESSDENIED ((HRESULT)(int32_t)0x80070005u)
#define E_OUTOFMEMORY ((HRESULT)(int32_t)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)(int32_t)0x80070057u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)(int32_t)0x80020003u)
#define DISP_E_TYPEMISMATCH ((HRESULT)(int32_t)0x80020005u)
#define DISP_E_OVERFLOW ((HRESULT)(int32_t)0x8002000Au)
#define DISP_E_BADPARAMCOUNT ((HRESULT)(int32_t)0x8002000Eu)
#define DISP_E_BADVARTYPE ((HRESULT)(int32_t)0x80020008u)
#define DISP_E_BADINDEX ((HRESULT)(int32_t)0x8002000Bu)
#define DISP_E_ARRAYISLOCKED ((HRESULT)(int32_t)0x8002000Du)
#define RPC_E_INVALID_DATA ((HRESULT)(int32_t)0x8001000Fu)
#define RPC_E_SERVERFAULT ((HRESULT)(int32_t)0x80010105u)
#define RPC_E_DISCONNECTED ((HRESULT)(int32_t)0x80010108u)
#define REGDB_E_CLASSNOTREG ((HRESULT)(int32_t)0x80040154u)
#define CLASS_E_NOAGGREGATION ((HRESULT)(int32_t)0x80040110u)
#define CO_E_SERVER_EXEC_FAILURE ((HRESULT)(int32_t)0x80080005u)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

/* One UTF-16 code unit. C++ sees char16_t; C sees an unsigned 16-bit integer of the
 * same size and representation. */
#ifdef __cplusplus
typedef char16_t OLECHAR;
#else
typedef uint16_t OLECHAR;
#endif

/* A BSTR points at the first code unit of a malloc'd block that starts 4 bytes earlier
 * with the byte length (uint32, without the terminator) and ends with a NUL unit.
 * NULL is the empty text. */
typedef OLECHAR* BSTR;

/* New BSTR of len units copied from s (zero-filled when s is NULL); NULL when out of
 * memory or when len is too large for the 32-bit byte length. Free with SysFreeString. */
static inline BSTR SysAllocStringLen(const OLECHAR* s, uint32_t len)
{
    if (len > (UINT32_MAX - 8u) / 2u) {
        return NULL;
    }
    uint32_t bytes = len * 2u;
    unsigned char* block = (unsigned char*)malloc((size_t)bytes + 6u);
    if (block == NULL) {
        return NULL;
    }
    memcpy(block, &bytes, 4);
    if (s != NULL) {
        memcpy(block + 4, s, bytes);
    } else {
        memset(block + 4, 0, bytes);
    }
    block[4 + bytes] = 0;
    block[5 + bytes] = 0;
    return (BSTR)(void*)(block + 4);
}

/* New BSTR of the NUL-ended text s; NULL for a NULL s or when out of memory. */
static inline BSTR SysAllocString(const OLECHAR* s)
{
    if (s == NULL) {
        return NULL;
    }
    uint32_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return SysAllocStringLen(s, n);
}

/* Frees a BSTR made by SysAllocString(Len); NULL is allowed. */
static inline void SysFreeString(BSTR s)
{
    if (s != NULL) {
        free((unsigned char*)(void*)s - 4);
    }
}

/* Byte length stored in front of the text; 0 for NULL. */
static inline uint32_t SysStringByteLen(const OLECHAR* s)
{
    uint32_t bytes = 0;
    if (s != NULL) {
        memcpy(&bytes, (const unsigned char*)(const void*)s - 4, 4);
    }
    return bytes;
}

/* Length in UTF-16 units; 0 for NULL. */
static inline uint32_t SysStringLen(const OLECHAR* s)
{
    return SysStringByteLen(s) / 2u;
}

typedef uint16_t VARTYPE;

enum {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000
};

/* One dimension of a SAFEARRAY: element count and lower bound. */
typedef struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
} SAFEARRAYBOUND;

/* A SAFEARRAY of bytes (the only element type this core makes). As on Windows the
 * bounds are stored last dimension first: dimension n (1-based) is rgsabound[cDims - n].
 * The block is malloc'd with room for cDims bounds; pvData is a separate block. */
typedef struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

/* Most dimensions and most data bytes an array may have (our own limits: beyond them
 * the create calls fail like an allocation failure). */
#define KW_SAFEARRAY_MAX_DIMS 64u
#define KW_SAFEARRAY_MAX_BYTES ((uint64_t)0x7FFFFFFFu)

typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* 24 bytes on every 64-bit target: a type tag, three reserved words and a 16-byte
 * value area. */
typedef struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int64_t llVal;
        uint64_t ullVal;
        int32_t lVal;
        uint32_t ulVal;
        int16_t iVal;
        uint16_t uiVal;
        int8_t cVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        double date;
        int64_t cyVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        SAFEARRAY* parray;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } rec;
    } u;
} VARIANT;

#ifdef __cplusplus
static_assert(sizeof(VARIANT) == 24, "VARIANT must be 24 bytes");
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");
#else
_Static_assert(sizeof(VARIANT) == 24, "VARIANT must be 24 bytes");
_Static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");
#endif

/* Total element count of the bounds, or -1 when it exceeds KW_SAFEARRAY_MAX_BYTES. */
static inline int64_t KwSafeArrayCount(uint32_t cDims, const SAFEARRAYBOUND* bounds)
{
    uint64_t count = 1;
    for (uint32_t i = 0; i < cDims; ++i) {
        uint64_t n = bounds[i].cElements;
        if (n != 0 && count > KW_SAFEARRAY_MAX_BYTES / n) {
            return -1;
        }
        count *= n;
    }
    return (int64_t)count;
}

/* New zero-filled array of unsigned bytes. vt must be VT_UI1; rgsabound lists the
 * dimensions first to last (as the caller writes them). NULL for another vt, no or too
 * many dimensions, a size over the limit, or out of memory. Free with SafeArrayDestroy. */
static inline SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* rgsabound)
{
    if (vt != VT_UI1 || cDims == 0 || cDims > KW_SAFEARRAY_MAX_DIMS || rgsabound == NULL) {
        return NULL;
    }
    int64_t count = KwSafeArrayCount(cDims, rgsabound);
    if (count < 0) {
        return NULL;
    }
    SAFEARRAY* psa = (SAFEARRAY*)calloc(1, sizeof(SAFEARRAY) + (cDims - 1u) * sizeof(SAFEARRAYBOUND));
    if (psa == NULL) {
        return NULL;
    }
    psa->pvData = calloc(count > 0 ? (size_t)count : 1u, 1);
    if (psa->pvData == NULL) {
        free(psa);
        return NULL;
    }
    psa->cDims = (uint16_t)cDims;
    psa->cbElements = 1;
    for (uint32_t n = 0; n < cDims; ++n) {
        psa->rgsabound[cDims - 1u - n] = rgsabound[n];
    }
    return psa;
}

/* New one-dimensional byte array of cElements elements from lLbound; NULL as above. */
static inline SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lLbound, uint32_t cElements)
{
    SAFEARRAYBOUND bound;
    bound.cElements = cElements;
    bound.lLbound = lLbound;
    return SafeArrayCreate(vt, 1, &bound);
}

/* Frees the array and its data. A locked array is left as it is (DISP_E_ARRAYISLOCKED);
 * NULL is S_OK. */
static inline HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (psa == NULL) {
        return S_OK;
    }
    if (psa->cLocks != 0) {
        return DISP_E_ARRAYISLOCKED;
    }
    free(psa->pvData);
    free(psa);
    return S_OK;
}

/* Number of dimensions; 0 for NULL. */
static inline uint32_t SafeArrayGetDim(const SAFEARRAY* psa)
{
    return psa == NULL ? 0u : psa->cDims;
}

/* Size of one element in bytes; 0 for NULL. */
static inline uint32_t SafeArrayGetElemsize(const SAFEARRAY* psa)
{
    return psa == NULL ? 0u : psa->cbElements;
}

/* Bounds of dimension nDim (1 = first): DISP_E_BADINDEX for a dimension the array lacks,
 * E_INVALIDARG for NULL. The upper bound of an empty dimension is its lower bound - 1. */
static inline HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, uint32_t nDim, int32_t* plLbound)
{
    if (psa == NULL || plLbound == NULL) {
        return E_INVALIDARG;
    }
    if (nDim == 0 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

static inline HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, uint32_t nDim, int32_t* plUbound)
{
    if (psa == NULL || plUbound == NULL) {
        return E_INVALIDARG;
    }
    if (nDim == 0 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    const SAFEARRAYBOUND* b = &psa->rgsabound[psa->cDims - nDim];
    *plUbound = (int32_t)((int64_t)b->lLbound + (int64_t)b->cElements - 1);
    return S_OK;
}

/* Lock count up and down; a locked array cannot be destroyed. Unlocking an unlocked array
 * gives E_UNEXPECTED. */
static inline HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (psa == NULL) {
        return E_INVALIDARG;
    }
    if (psa->cLocks == UINT32_MAX) {
        return E_UNEXPECTED;
    }
    ++psa->cLocks;
    return S_OK;
}

static inline HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (psa == NULL) {
        return E_INVALIDARG;
    }
    if (psa->cLocks == 0) {
        return E_UNEXPECTED;
    }
    --psa->cLocks;
    return S_OK;
}

/* Locks the array and hands out its data; pair with SafeArrayUnaccessData. */
static inline HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (psa == NULL || ppvData == NULL) {
        return E_INVALIDARG;
    }
    HRESULT hr = SafeArrayLock(psa);
    if (SUCCEEDED(hr)) {
        *ppvData = psa->pvData;
    }
    return hr;
}

static inline HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

/* Total number of data bytes of the array. */
static inline uint64_t KwSafeArrayByteCount(const SAFEARRAY* psa)
{
    if (psa == NULL) {
        return 0;
    }
    int64_t n = KwSafeArrayCount(psa->cDims, psa->rgsabound);
    return n < 0 ? 0u : (uint64_t)n * psa->cbElements;
}

/* Deep copy into *ppsaOut (same bounds, unlocked); NULL source gives NULL. */
static inline HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (ppsaOut == NULL) {
        return E_INVALIDARG;
    }
    *ppsaOut = NULL;
    if (psa == NULL) {
        return S_OK;
    }
    SAFEARRAYBOUND bounds[KW_SAFEARRAY_MAX_DIMS];
    for (uint32_t n = 0; n < psa->cDims; ++n) {
        bounds[n] = psa->rgsabound[psa->cDims - 1u - n];
    }
    SAFEARRAY* copy = SafeArrayCreate(VT_UI1, psa->cDims, bounds);
    if (copy == NULL) {
        return E_OUTOFMEMORY;
    }
    uint64_t bytes = KwSafeArrayByteCount(psa);
    if (bytes != 0) {
        memcpy(copy->pvData, psa->pvData, (size_t)bytes);
    }
    *ppsaOut = copy;
    return S_OK;
}

static inline void VariantInit(VARIANT* v)
{
    memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

static inline int KwVariantTypeIsPlain(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8:
    case VT_CY: case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return 1;
    default:
        return 0;
    }
}

/* Frees what the variant owns and leaves it VT_EMPTY. Kinds this core does not know
 * give DISP_E_BADVARTYPE and are left untouched; so is a variant whose byte array is
 * locked (DISP_E_ARRAYISLOCKED). */
static inline HRESULT VariantClear(VARIANT* v)
{
    if (v == NULL) {
        return E_INVALIDARG;
    }
    if (v->vt == VT_BSTR) {
        SysFreeString(v->u.bstrVal);
    } else if (v->vt == (VT_ARRAY | VT_UI1)) {
        HRESULT hr = SafeArrayDestroy(v->u.parray);
        if (FAILED(hr)) {
            return hr;
        }
    } else if (!KwVariantTypeIsPlain(v->vt)) {
        return DISP_E_BADVARTYPE;
    }
    VariantInit(v);
    return S_OK;
}

/* Deep copy of src into dest (dest is cleared first). A BSTR or byte array is
 * duplicated; on failure dest is left VT_EMPTY (or untouched when it cannot be cleared). */
static inline HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (dest == NULL || src == NULL) {
        return E_INVALIDARG;
    }
    if (dest == src) {
        return S_OK;
    }
    if (src->vt != VT_BSTR && src->vt != (VT_ARRAY | VT_UI1) && !KwVariantTypeIsPlain(src->vt)) {
        return DISP_E_BADVARTYPE;
    }
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        return hr;
    }
    if (src->vt == (VT_ARRAY | VT_UI1)) {
        SAFEARRAY* copy = NULL;
        hr = SafeArrayCopy(src->u.parray, &copy);
        if (FAILED(hr)) {
            return hr;
        }
        dest->u.parray = copy;
        dest->vt = VT_ARRAY | VT_UI1;
        return S_OK;
    }
    if (src->vt == VT_BSTR) {
        if (src->u.bstrVal != NULL) {
            BSTR copy = SysAllocStringLen(src->u.bstrVal, SysStringLen(src->u.bstrVal));
            if (copy == NULL) {
                return E_OUTOFMEMORY;
            }
            dest->u.bstrVal = copy;
        }
        dest->vt = VT_BSTR;
        return S_OK;
    }
    *dest = *src;
    return S_OK;
}

#ifdef __cplusplus
/* Reference form for C++ callers. */
static inline bool IsEqualGUID(const GUID& a, const GUID& b)
{
    return IsEqualGUID(&a, &b) != 0;
}
#endif

#endif /* KW_COM_H */
