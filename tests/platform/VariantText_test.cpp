// Reading a VARIANT as text: the kinds with a text form and those without.
#include "VariantText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kw {
namespace {

using namespace std::string_literals;

// Sets just the kind; the caller fills the matching union member before the value is read.
VARIANT Of(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

TEST(VariantText, KindsWithText) {
    struct Case {
        VARIANT v;
        std::u16string text;
    };
    // The numbers sit at the limits of each width, so a wrong width or sign shows: 4294967295 read
    // as signed would print -1.
    VARIANT i1 = Of(VT_I1), ui1 = Of(VT_UI1), i2 = Of(VT_I2), ui2 = Of(VT_UI2), i4 = Of(VT_I4), integer = Of(VT_INT),
            ui4 = Of(VT_UI4), uinteger = Of(VT_UINT), i8 = Of(VT_I8), ui8 = Of(VT_UI8), nullText = Of(VT_BSTR);
    i1.u.cVal = -128;
    ui1.u.bVal = 255;
    i2.u.iVal = -32768;
    ui2.u.uiVal = 65535;
    i4.u.lVal = std::numeric_limits<int32_t>::min();
    integer.u.lVal = 7;
    ui4.u.ulVal = 4294967295u;
    uinteger.u.ulVal = 0;
    i8.u.llVal = std::numeric_limits<int64_t>::min();
    ui8.u.ullVal = std::numeric_limits<uint64_t>::max();
    nullText.u.bstrVal = nullptr;
    const Case cases[] = {
        {Of(VT_EMPTY), u""},
        {Of(VT_NULL), u""},
        {nullText, u""},
        {i1, u"-128"},
        {ui1, u"255"},
        {i2, u"-32768"},
        {ui2, u"65535"},
        {i4, u"-2147483648"},
        {integer, u"7"},
        {ui4, u"4294967295"},
        {uinteger, u"0"},
        {i8, u"-9223372036854775808"},
        {ui8, u"18446744073709551615"},
    };
    for (const Case& c : cases) {
        const std::optional<std::u16string> text = VariantToText(c.v);
        // An empty optional means no text form, which differs from the empty text that VT_NULL
        // gives. The assert guards the dereference below.
        ASSERT_TRUE(text) << c.v.vt;
        EXPECT_EQ(*text, c.text) << c.v.vt;
    }

    // A text with an embedded NUL and a character beyond the BMP keeps every unit.
    const std::u16string stored = u"Gr\u00FC\u00DFe\0\U0001F600"s;
    VARIANT text = Of(VT_BSTR);
    // The length, 8 units with the NUL and the surrogate pair, is passed so that the copy does not
    // stop at the NUL.
    text.u.bstrVal = SysAllocStringLen(stored.data(), static_cast<uint32_t>(stored.size()));
    EXPECT_EQ(VariantToText(text), stored);
    // Frees the string allocated above; the table rows own no memory and need no such call.
    VariantClear(&text);
}

TEST(VariantText, KindsWithoutTextGiveNothing) {
    // 99 stands in for a number outside the named kinds.
    const int kinds[] = {VT_R4, VT_R8, VT_CY, VT_DATE, VT_ERROR, VT_BOOL, 99};
    for (int vt : kinds) {
        EXPECT_FALSE(VariantToText(Of(static_cast<VARTYPE>(vt)))) << vt;
    }
}

}  // namespace
}  // namespace kw
