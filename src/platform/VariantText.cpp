/*
 * Turns a VARIANT into UTF-16 text by switching on its type tag, which alone decides the union
 * member to read.
 */
#include "VariantText.h"

#include <string>

namespace kw {

namespace {

// Decimal digits are ASCII: each byte is one UTF-16 unit.
template <class T>
std::u16string Decimal(T value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::optional<std::u16string> VariantToText(const VARIANT& AValue) {
    switch (AValue.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return std::u16string();
        case VT_BSTR:
            // The length comes from the BSTR's own prefix, so NUL units inside the text survive
            // instead of ending it.
            return AValue.u.bstrVal ? std::u16string(AValue.u.bstrVal, SysStringLen(AValue.u.bstrVal))
                                    : std::u16string();
        // std::to_string takes the 8-bit kinds as integers, so a cVal of -5 becomes "-5", not a
        // character.
        case VT_I1: return Decimal(AValue.u.cVal);
        case VT_UI1: return Decimal(AValue.u.bVal);
        case VT_I2: return Decimal(AValue.u.iVal);
        case VT_UI2: return Decimal(AValue.u.uiVal);
        case VT_I4:
        case VT_INT: return Decimal(AValue.u.lVal);
        case VT_UI4:
        case VT_UINT: return Decimal(AValue.u.ulVal);
        case VT_I8: return Decimal(AValue.u.llVal);
        case VT_UI8: return Decimal(AValue.u.ullVal);
        // Floating-point, date, boolean and array kinds all end here.
        default:
            return std::nullopt;
    }
}

}  // namespace kw
