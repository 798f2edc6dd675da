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
#define E_OUTOFMEMORY ((HRESULT)(int32_t)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)(int32_t)0x80070057u)
#define DISP_E_BADVARTYPE ((HRESULT)(int32_t)0x80020008u)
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
    VT_UINT = 23
};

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
 * give DISP_E_BADVARTYPE and are left untouched. */
static inline HRESULT VariantClear(VARIANT* v)
{
    if (v == NULL) {
        return E_INVALIDARG;
    }
    if (v->vt == VT_BSTR) {
        SysFreeString(v->u.bstrVal);
    } else if (!KwVariantTypeIsPlain(v->vt)) {
        return DISP_E_BADVARTYPE;
    }
    VariantInit(v);
    return S_OK;
}

/* Deep copy of src into dest (dest is cleared first). A BSTR is duplicated; on failure
 * dest is left VT_EMPTY. */
static inline HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (dest == NULL || src == NULL) {
        return E_INVALIDARG;
    }
    if (dest == src) {
        return S_OK;
    }
    if (src->vt != VT_BSTR && !KwVariantTypeIsPlain(src->vt)) {
        return DISP_E_BADVARTYPE;
    }
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        return hr;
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
