/*
 * Converts VARIANT byte arrays to flat buffers and back, then checks a few geometry, colour and
 * wire record types against worked values. ByteArray supplies arrays whose bytes count up from 1,
 * so the first and last byte of a copy show both where it began and how far it ran. The refused
 * conversions matter as much as the accepted ones: the destination keeps its old bytes and the
 * array ends up unlocked. The record checks go through memcpy because the layout in memory is what
 * has to hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ComFrames.h"
#include "DachOcxWire.h"
#include "ErrorClasses.h"
#include "HalderPublicTypes.h"
#include "Helvik_TLB.h"
#include "KWGFXTypes.h"
#include "KwGeoType.h"
#include "KwVariantBuffer.h"

namespace kw {
namespace {

// A VARIANT holding a byte array of the given dimensions (first to last), bytes 1, 2, 3...
TOleVariant ByteArray(std::vector<SAFEARRAYBOUND> bounds)
{
    TOleVariant v;
    SAFEARRAY* psa = SafeArrayCreate(VT_UI1, static_cast<uint32_t>(bounds.size()), bounds.data());
    // Element i holds i + 1, so 56 bytes run from 1 to 56; the cast would wrap to 0 at the 256th
    // byte.
    for (uint64_t i = 0; i < KwSafeArrayByteCount(psa); ++i) static_cast<uint8_t*>(psa->pvData)[i] = uint8_t(i + 1);
    v.get().vt = VT_ARRAY | VT_UI1;
    v.get().u.parray = psa;
    return v;
}

TEST(HelvikMarshalling, VariantToBufferTable)
{
    struct Case {
        const char* what;
        std::vector<SAFEARRAYBOUND> bounds;
        bool accepted;
    };
    // Each bound is {element count, lower bound}: {56, 1} means the indices 1 to 56, still 56
    // bytes.
    const Case cases[] = {
        {"56 bytes from 0", {{56, 0}}, true},
        {"56 bytes from 1: only the count matters", {{56, 1}}, true},
        {"40 bytes for a 56-byte record", {{40, 0}}, false},
        {"two dimensions, 56 in the first", {{56, 0}, {2, 0}}, false},
    };
    for (const Case& c : cases) {
        TOleVariant v = ByteArray(c.bounds);
        // 0xEE differs from the array's first byte, 1, so an untouched buffer can be told from a
        // copied one.
        std::vector<uint8_t> buffer(56, 0xEE);
        if (c.accepted) {
            VariantToBuffer(v.get(), buffer.data(), 56);
            EXPECT_EQ(buffer[0], 1) << c.what;
            EXPECT_EQ(buffer[55], 56) << c.what;
        } else {
            try {
                VariantToBuffer(v.get(), buffer.data(), 56);
                ADD_FAILURE() << c.what << ": accepted";
            } catch (const EAssertionFailed& e) {
                EXPECT_EQ(e.Message(), "Assertion failure") << c.what;
            }
            EXPECT_EQ(buffer[0], 0xEE) << c.what << ": nothing copied";
        }
        // Checked after success and refusal alike, since an array with a lock left on it cannot be
        // destroyed.
        EXPECT_EQ(v.get().u.parray->cLocks, 0u) << c.what << ": unlocked again";
    }
    TOleVariant none;
    // A VARIANT that holds no array fails with another exception type than an array of the wrong
    // size.
    none.get().vt = VT_I4;
    uint8_t b[4];
    EXPECT_THROW(VariantToBuffer(none.get(), b, 4), EVariantInvalidArgError);
    // An error HRESULT method turns the assertion into E_UNEXPECTED with its text.
    TOleVariant small = ByteArray({{40, 0}});
    std::vector<uint8_t> buffer(56);
    EXPECT_EQ(SafeCall([&] { VariantToBuffer(small.get(), buffer.data(), 56); }), E_UNEXPECTED);
    EXPECT_EQ(GetErrorInfo()->Description, "Assertion failure");
}

TEST(HelvikMarshalling, BufferToVariantReplacesTheOldContents)
{
    // In/out argument holding a BSTR: replaced (the sanitizer catches a leak).
    TOleVariant v;
    v.get().vt = VT_BSTR;
    v.get().u.bstrVal = SysAllocString(u"old contents");
    const uint8_t data[3] = {7, 8, 9};
    BufferToVariant(data, 3, v.get());
    ASSERT_EQ(v.get().vt, VT_ARRAY | VT_UI1);
    // Starting at -5 keeps a failed bound call from passing as 0. Upper bounds are inclusive, so 3
    // bytes give 0 to 2.
    int32_t lo = -5, hi = -5;
    SafeArrayGetLBound(v.get().u.parray, 1, &lo);
    SafeArrayGetUBound(v.get().u.parray, 1, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(std::memcmp(v.get().u.parray->pvData, data, 3), 0);
    EXPECT_EQ(v.get().u.parray->cLocks, 0u);

    // Size 0: an empty array with bounds 0 and -1.
    BufferToVariant(nullptr, 0, v.get());
    SafeArrayGetUBound(v.get().u.parray, 1, &hi);
    EXPECT_EQ(hi, -1);

    // A locked array is not freed: the call fails and leaves it.
    SAFEARRAY* locked = v.get().u.parray;
    SafeArrayLock(locked);
    try {
        BufferToVariant(data, 3, v.get());
        ADD_FAILURE() << "replaced a locked array";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_ARRAYISLOCKED);
    }
    EXPECT_EQ(v.get().u.parray, locked);
    // The lock has to go before v leaves scope, or the array could not be freed.
    SafeArrayUnlock(locked);
}

TEST(HelvikMarshalling, GeometryAndColourTypes)
{
    using namespace HalderPublicTypes;
    const TPoint3d a = Point3d(1, 2, 3), b = Point3d(4, 5, 6);
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). The dot product is 4 + 10 + 18 = 32, and
    // the distance has the legs 3, 4 and 0.
    const TPoint3d c = CrossProduct(a, b);
    EXPECT_EQ(c.v[0], -3);
    EXPECT_EQ(c.v[1], 6);
    EXPECT_EQ(c.v[2], -3);
    EXPECT_EQ(DotProduct(a, b), 32);
    EXPECT_EQ(Distance(Point3d(1, 1, 1), Point3d(4, 5, 1)), 5);
    EXPECT_EQ(Scale(2, Negate(a)).z, -6);

    // TARGB: b, g, r, a in memory, 0xAARRGGBB as a number.
    const TARGB colour{0x11, 0x22, 0x33, 0xFF};
    EXPECT_EQ(colour.AsInt(), 0xFF332211u);
    uint32_t raw;
    std::memcpy(&raw, &colour, 4);
    EXPECT_EQ(raw, 0xFF332211u);

    MAT_44 m;
    // The fill makes a cell that SetIdentityMatrix skips show up, zeros off the diagonal included.
    std::memset(&m, 0x55, sizeof m);
    SetIdentityMatrix(m);
    EXPECT_EQ(m.m[2][2], 1.0f);
    EXPECT_EQ(m.m[0][3], 0.0f);

    // Wire records are byte-exact: a slap record's index lands at byte 4.
    DACHOCX_SLAP_transfer slap{};
    slap.pDieKoorOben = 0x01020304;
    uint8_t bytes[sizeof slap];
    std::memcpy(bytes, &slap, sizeof slap);
    // Low byte first: 0x01020304 puts 0x04 in byte 4 and 0x01 in byte 7.
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
}

}  // namespace
}  // namespace kw
