/*
 * Checks an array's shape before locking it and copying out, and in the other direction builds the
 * new array before giving up the old contents of the VARIANT.
 */
#include "KwVariantBuffer.h"

#include <cstring>

#include "DllCase.h"
#include "Helvik_TLB.h"

namespace kw {

void VariantToBuffer(const VARIANT& v, void* buffer, std::size_t size)
{
    if ((v.vt & VT_ARRAY) == 0 || v.u.parray == nullptr) throw EVariantInvalidArgError();
    SAFEARRAY* psa = v.u.parray;
    int32_t low = 0, high = 0;
    if (FAILED(SafeArrayGetLBound(psa, 1, &low)) || FAILED(SafeArrayGetUBound(psa, 1, &high)))
        throw EVariantInvalidArgError();
    // Computed in 64 bits, as high - low + 1 can overflow 32. Bounds 0 and 15 give 16; an empty
    // array with bounds 0 and -1 gives 0.
    HelvikAssert(static_cast<int64_t>(high) - low + 1 == static_cast<int64_t>(size), "Assertion failure");
    HelvikAssert(SafeArrayGetDim(psa) == 1, "Assertion failure");
    void* data = nullptr;
    OleCheck(SafeArrayAccessData(psa, &data));
    struct TUnaccess {
        SAFEARRAY* psa;
        ~TUnaccess() { SafeArrayUnaccessData(psa); }
    } unaccess{psa};
    if (size != 0) std::memcpy(buffer, data, size);
}

void BufferToVariant(const void* data, std::size_t size, VARIANT& v)
{
    if (size > KW_SAFEARRAY_MAX_BYTES) OleCheck(E_OUTOFMEMORY);
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(size));
    if (psa == nullptr) OleCheck(E_OUTOFMEMORY);
    const HRESULT cleared = VariantClear(&v);
    if (FAILED(cleared)) {
        // v does not own the new array yet, so it must be destroyed here or it would leak.
        SafeArrayDestroy(psa);
        OleCheck(cleared);
    }
    void* target = nullptr;
    SafeArrayAccessData(psa, &target);
    if (size != 0) std::memcpy(target, data, size);
    SafeArrayUnaccessData(psa);
    v.vt = VT_ARRAY | VT_UI1;
    v.u.parray = psa;
}

}  // namespace kw
