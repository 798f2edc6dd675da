/*
 * Pins down the core COM types as calling code relies on them: string layout, deep variant copies,
 * GUID text, reference counts and array locks. Two helpers compiled as C supply a variant, so the
 * C and C++ views of the structures are compared as well. The local interfaces and their one
 * implementing class exist for the reference counting test, which watches a counter to see when
 * the object dies.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Interfaces.h"
#include "kw_com.h"

// C linkage is needed for the linker to find these, as their definitions are compiled as C with
// unmangled names.
extern "C" size_t KwTestCVariantSize(void);
extern "C" VARIANT KwTestCMakeBstrVariant(void);

namespace kw {
namespace {

TEST(ComCore, BstrCarriesByteLengthBeforeTextAndNulAfter)
{
    const char16_t text[] = u"Grüße";
    BSTR s = SysAllocStringLen(text, 5);
    ASSERT_NE(s, nullptr);
    uint32_t prefix;
    // The length sits in the four bytes before the text and counts bytes without the terminator:
    // five UTF-16 units give 10.
    std::memcpy(&prefix, reinterpret_cast<unsigned char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(s[5], u'\0');
    EXPECT_EQ(std::u16string(s, 5), u"Grüße");
    SysFreeString(s);

    // NULL is the empty text; embedded NULs are kept by length.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
    BSTR z = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[0], 0);
    SysFreeString(z);
    // 2147483647 units take 4294967294 bytes; with the 4-byte prefix and 2-byte terminator that
    // passes 32 bits. The refusal has to come before any copying, since text holds only six units.
    EXPECT_EQ(SysAllocStringLen(text, UINT32_MAX / 2), nullptr);
}

TEST(ComCore, VariantCopyIsDeepAndClearFreesBstr)
{
    EXPECT_EQ(KwTestCVariantSize(), 24u);
    VARIANT a = KwTestCMakeBstrVariant();
    ASSERT_EQ(a.vt, VT_BSTR);
    VARIANT b;
    VariantInit(&b);
    b.vt = VT_I4;
    b.u.lVal = 7;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // Two variants sharing one string would free it twice, so the copy needs a pointer of its own.
    EXPECT_NE(b.u.bstrVal, a.u.bstrVal);
    EXPECT_EQ(std::u16string(b.u.bstrVal, SysStringLen(b.u.bstrVal)), u"ab");
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(b.u.bstrVal), u"ab");  // the copy outlives the source
    // Copying onto itself must not free the string before reading it.
    EXPECT_EQ(VariantCopy(&b, &b), S_OK);
    VariantClear(&b);

    // A null string is a valid VT_BSTR value: the copy keeps both the type and the null pointer.
    VARIANT nullBstr;
    VariantInit(&nullBstr);
    nullBstr.vt = VT_BSTR;
    VARIANT c;
    VariantInit(&c);
    EXPECT_EQ(VariantCopy(&c, &nullBstr), S_OK);
    EXPECT_EQ(c.vt, VT_BSTR);
    EXPECT_EQ(c.u.bstrVal, nullptr);

    VARIANT odd;
    VariantInit(&odd);
    odd.vt = 9;  // an interface pointer kind the core does not own
    EXPECT_EQ(VariantCopy(&c, &odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
}

TEST(ComCore, GuidTextRoundTripAndMalformedForms)
{
    constexpr GUID g = MakeGuid("{40a51f03-3E37-4EA4-9EE7-C7FB2F2B9874}");
    static_assert(g.Data1 == 0x40A51F03u && g.Data2 == 0x3E37 && g.Data4[7] == 0x74);
    EXPECT_EQ(GuidToString(g), "{40A51F03-3E37-4EA4-9EE7-C7FB2F2B9874}");
    GUID back{};
    ASSERT_TRUE(TryParseGuid(GuidToString(g), back));
    EXPECT_TRUE(IsEqualGUID(g, back));
    // Flips the lowest bit of the last byte, 0x74 to 0x75, to show that the comparison reaches the
    // end of the structure.
    back.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(g, back));

    // In turn: empty, no braces, one digit short, a non-hex digit, a wrong separator, and a space
    // where the closing brace belongs.
    for (const char* bad : {"", "40A51F03-3E37-4EA4-9EE7-C7FB2F2B9874", "{40A51F03-3E37-4EA4-9EE7-C7FB2F2B987}",
                            "{40A51F03-3E37-4EA4-9EE7-C7FB2F2B987G}", "{40A51F03+3E37-4EA4-9EE7-C7FB2F2B9874}",
                            "{40A51F03-3E37-4EA4-9EE7-C7FB2F2B9874 "}) {
        GUID out{};
        EXPECT_FALSE(TryParseGuid(bad, out)) << bad;
    }
}

// The protected destructor keeps callers from deleting through the interface; the object goes away
// through its reference count instead.
struct IFoo : IInterface {
    static constexpr GUID iid = MakeGuid("{11111111-0000-0000-0000-000000000001}");
    virtual int Foo() = 0;

protected:
    ~IFoo() = default;
};

struct IBar : IInterface {
    static constexpr GUID iid = MakeGuid("{11111111-0000-0000-0000-000000000002}");
    virtual int Bar() = 0;

protected:
    ~IBar() = default;
};

// FooBar does not implement this one, which makes it the interface whose query has to fail.
struct IBaz : IInterface {
    static constexpr GUID iid = MakeGuid("{11111111-0000-0000-0000-000000000003}");

protected:
    ~IBaz() = default;
};

// Reports its own destruction by raising the caller's counter, so a test can tell a leak (0) from
// one proper release (1).
class FooBar : public TInterfacedImpl<IFoo, IBar> {
public:
    explicit FooBar(int* destroyed) : destroyed_(destroyed) {}
    ~FooBar() override { ++*destroyed_; }
    int Foo() override { return 1; }
    int Bar() override { return 2; }

private:
    // Not owned; the counter must outlive the object, whose destructor writes to it.
    int* destroyed_;
};

TEST(ComCore, ComPtrCountsReferencesAndFreesAtZero)
{
    // Declared ahead of the pointers: the second object is released only when hold leaves scope,
    // and still needs this counter then.
    int destroyed = 0;
    {
        ComPtr<IFoo> foo(new FooBar(&destroyed));
        EXPECT_EQ(foo->Foo(), 1);
        ComPtr<IBar> bar = foo.As<IBar>();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->Bar(), 2);
        EXPECT_FALSE(foo.As<IBaz>());
        ComPtr<IInterface> unk = bar.As<IInterface>();
        ComPtr<IInterface> unk2 = foo.As<IInterface>();
        EXPECT_EQ(unk.get(), unk2.get());  // one identity whichever interface asks

        ComPtr<IFoo> copy = foo;
        ComPtr<IFoo> moved = std::move(copy);
        EXPECT_FALSE(copy);
        // Detach hands the reference over without releasing it and Attach takes it without adding
        // one, so the count stays balanced across the raw pointer.
        IFoo* raw = moved.Detach();
        ComPtr<IFoo> adopted;
        adopted.Attach(raw);
        foo = nullptr;
        bar.reset();
        unk.reset();
        unk2.reset();
        // By now adopted holds the last reference, and the object must still be alive.
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    // Starts non-null so that the check below proves the failed query itself cleared it.
    void* out = reinterpret_cast<void*>(1);
    FooBar* obj = new FooBar(&destroyed);
    ComPtr<IFoo> hold(obj);
    EXPECT_EQ(hold->QueryInterface(IBaz::iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(hold->QueryInterface(IBar::iid, nullptr), E_POINTER);
}

TEST(ComCore, SafeArrayBoundsDimensionsAndLocks)
{
    // Two dimensions given first to last; bounds are queried by 1-based dimension.
    const SAFEARRAYBOUND bounds[] = {{3, -1}, {4, 5}};
    SAFEARRAY* a = SafeArrayCreate(VT_UI1, 2, bounds);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 1u);
    int32_t lo = 0, hi = 0;
    // An upper bound is lower + count - 1: three elements from -1 end at 1, four from 5 end at 8.
    // Together they make 3 * 4 = 12 bytes.
    ASSERT_EQ(SafeArrayGetLBound(a, 1, &lo), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a, 1, &hi), S_OK);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 1);
    ASSERT_EQ(SafeArrayGetLBound(a, 2, &lo), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a, 2, &hi), S_OK);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 8);
    // Dimensions count from 1, so 0 and 3 both lie outside this two-dimensional array.
    EXPECT_EQ(SafeArrayGetLBound(a, 0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a, 3, &hi), DISP_E_BADINDEX);
    EXPECT_EQ(KwSafeArrayByteCount(a), 12u);

    // A locked array survives destroy and VariantClear; unlocking twice is refused.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    std::memset(data, 0xAB, 12);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    // The variant takes the array over without copying it. From here a is just another name for
    // it, valid until the final VariantClear.
    v.u.parray = a;
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    // A refused clear leaves the variant as it was, so it can be cleared again after the unlock.
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);

    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    ASSERT_NE(copy.u.parray, a);
    // The lock belongs to the source and is not copied; otherwise the copy could not be cleared
    // while a is still locked.
    EXPECT_EQ(copy.u.parray->cLocks, 0u);
    // Index 11 is the last of the 12 bytes, so both dimensions were copied in full.
    EXPECT_EQ(static_cast<unsigned char*>(copy.u.parray->pvData)[11], 0xAB);
    ASSERT_EQ(SafeArrayGetLBound(copy.u.parray, 2, &lo), S_OK);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(VariantClear(&copy), S_OK);

    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(ComCore, SafeArrayCreateRefusesWhatItCannotHold)
{
    // 0x10000 * 0x10000 is 2^32, which would wrap to 0 in 32-bit arithmetic and pass for an empty
    // array.
    const SAFEARRAYBOUND huge[] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, huge), nullptr);  // 4 GiB: over the limit
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, huge), nullptr);   // bytes only
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, huge), nullptr);

    // An empty vector has bounds 0 and -1 and still owns a data block.
    SAFEARRAY* e = SafeArrayCreateVector(VT_UI1, 0, 0);
    ASSERT_NE(e, nullptr);
    int32_t hi = 0;
    ASSERT_EQ(SafeArrayGetUBound(e, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
    EXPECT_EQ(SafeArrayDestroy(e), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
}  // namespace kw
