#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ComFrames.h"
#include "ComKwW32Wrapper.h"
#include "HelvikTestSupport.h"
#include "KwVariantBuffer.h"
#include "Modules.h"

namespace kw {
namespace {

using kwtest::Bstr;
using kwtest::FakeFolder;
using kwtest::FakeJournal;
using kwtest::ScopedEnv;
using kwtest::ScopedProgramFolder;

// The toolkit stand-in on the library search path; the program folder empty.
struct IfcFixture {
    IfcFixture()
        : program(empty.path().string()), search("KW_DLL_PATH", FakeFolder("edmi").c_str()),
          object(TKwW32Wrapper::Create()), ifc(object.As<IKwIFCWrapper>())
    {
    }
    FakeJournal journal;
    // Precedes program, whose initialiser reads this folder's path.
    kwtest::TempDir empty;
    ScopedProgramFolder program;
    // Has to follow program: that scope removes KW_DLL_PATH, and this one then sets it. In the
    // other order the search path would be gone and the toolkit not found.
    ScopedEnv search;
    // The interfaces are made last and so released first, while folders and environment still
    // hold.
    ComPtr<IKwW32Wrapper> object;
    ComPtr<IKwIFCWrapper> ifc;
};

// First, while the process has not loaded the toolkit: its absence.
TEST(HelvikIfc, AToolkitThatIsNotFoundFailsEveryCall)
{
    // The scope below also removes KW_DLL_PATH, so neither the program folder nor the search path
    // offers the toolkit.
    kwtest::TempDir empty;
    ScopedProgramFolder program(empty.path().string());
    ComPtr<IKwIFCWrapper> ifc = TKwW32Wrapper::Create().As<IKwIFCWrapper>();
    // One failure shows in two ways: this method returns E_UNEXPECTED and leaves its message in
    // the error info, while IfcDllOpenSession lets EDllCase out to the caller.
    EXPECT_EQ(ifc->IfcDllCloseSession(), E_UNEXPECTED);
    const auto info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "edmikit500.dll not loadable");
    EXPECT_THROW(ifc->IfcDllOpenSession(), EDllCase);
    EXPECT_EQ(ifc->IfcDllExists(), VARIANT_FALSE);
}

TEST(HelvikIfc, ExistsLooksOnlyInTheProgramFolder)
{
    IfcFixture f;  // found by the search, not in the program folder
    EXPECT_EQ(f.ifc->IfcDllExists(), VARIANT_FALSE);
    // Removes KW_DLL_PATH for its scope as well, so the true answer can come from the program
    // folder alone.
    ScopedProgramFolder program(FakeFolder("edmi"));
    EXPECT_EQ(f.ifc->IfcDllExists(), VARIANT_TRUE);
}

TEST(HelvikIfc, CallsPassTheirArguments)
{
    IfcFixture f;
    // The starting 5 and 6 do not show in the journal: the compile line ends in 4, 0, 0, and the
    // call gives back 2 and 3.
    int32_t warnings = 5, errors = 6, id = 0;
    EXPECT_EQ(f.ifc->IfcDllCompileFile(Bstr(u"a"), Bstr(u"b"), Bstr(u"\u00e4"), 4, &warnings, &errors), 7);
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(f.ifc->IfcDllCreateRepository(Bstr(u"r"), &id), 7);
    EXPECT_EQ(id, 77);
    // The last argument reaches the toolkit as its low byte: 256 + 3 arrives as 3, and 256 in the
    // next call as 0.
    EXPECT_EQ(f.ifc->IfcDllOpenRepository(9, 256 + 3), 7);
    EXPECT_EQ(f.ifc->ifcDllOpenModel(9, 256), 7);
    int32_t options = 11, precision = 12, w = 0, e = 0, sdai = 0;
    EXPECT_EQ(f.ifc->IfcDllWriteStepFile(Bstr(u"1"), Bstr(u"2"), Bstr(u"3"), Bstr(u"4"), Bstr(u"5"), Bstr(u"6"),
                                         &options, &precision, &w, &e, &sdai),
              7);
    EXPECT_EQ(options, 11);
    EXPECT_EQ(sdai, 3);
    EXPECT_EQ(f.ifc->IfcDllCloseDatabase(Bstr(u"secret")), 7);
    // Comparing the whole list also proves the order and that no further call was made. Texts are
    // journalled as hex of their CP1252 bytes, so "a" is 61 and the umlaut is the single byte e4.
    EXPECT_EQ(f.journal.Lines(),
              (std::vector<std::string>{"Edmi\tedmiCompileFile\t61\t62\te4\t4\t0\t0",
                                        "Edmi\tedmiCreateRepository\t72", "Edmi\tedmiOpenRepository\t9\t3",
                                        "Edmi\tsdaiOpenModel\t9\t0",
                                        "Edmi\tedmiWriteStepFile\t31\t32\t33\t34\t35\t36\t11\t12\t0",
                                        "Edmi\tedmiCloseDatabase\t736563726574"}));
    // The callee allocates the text and the caller frees it.
    BSTR text = nullptr;
    EXPECT_EQ(f.ifc->IfcDllGetErrorText(5, &text), S_OK);
    EXPECT_EQ(std::u16string(text, SysStringLen(text)), u"Fehler \u00e4 5");
    SysFreeString(text);
}

TEST(HelvikIfc, AttributesAggregatesAndIterators)
{
    IfcFixture f;
    const uint32_t instance = static_cast<uint32_t>(f.ifc->IfcDllCreateInstanceBN(1, Bstr(u"IfcWall")));
    EXPECT_EQ(f.ifc->IfcDllPutAttrBNString(instance, Bstr(u"Name"), Bstr(u"W\u00e4nd")), S_OK);
    EXPECT_EQ(f.ifc->IfcDllPutAttrBNReal(instance, Bstr(u"Height"), 2.5), S_OK);
    EXPECT_EQ(f.ifc->IfcDllPutAttrBNInstance(instance, Bstr(u"Owner"), 42), S_OK);
    EXPECT_EQ(f.ifc->IfcDllPutAttrsBNInteger(instance, 3, Bstr(u"N"), 8), S_OK);
    BSTR name = nullptr;
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAttrBNString(instance, Bstr(u"Name"), 4, &name), S_OK);
    EXPECT_EQ(std::u16string(name, SysStringLen(name)), u"W\u00e4nd");
    SysFreeString(name);
    double height = 0;
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAttrBNReal(instance, Bstr(u"Height"), 1, &height), S_OK);
    EXPECT_EQ(height, 2.5);
    uint32_t owner = 0;
    EXPECT_EQ(f.ifc->IfcDllGetAttrBNInstance(instance, Bstr(u"Owner"), &owner), S_OK);
    EXPECT_EQ(owner, 42u);

    const uint32_t aggregate = f.ifc->IfcDllCreateAggrBN(instance, Bstr(u"Items"));
    EXPECT_EQ(f.ifc->IfcDllAddInstance(aggregate, 501), 1);  // the instance argument is the aggregate
    EXPECT_EQ(f.ifc->IfcDllAddReal(aggregate, 1.25), 2);
    EXPECT_EQ(f.ifc->IfcDllSdaiGetMemberCount(aggregate), 2);
    // A new iterator stands before the first member, so IfcDllSdaiNext has to succeed before a
    // value is read.
    const uint32_t iterator = static_cast<uint32_t>(f.ifc->IfcDllSdaiCreateIterator(aggregate));
    ASSERT_EQ(f.ifc->IfcDllSdaiNext(iterator), 1);
    // The three reads that follow must be answered without the toolkit; the unchanged journal size
    // proves it.
    const std::size_t before = f.journal.Lines().size();
    uint32_t value = 9;
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAggrByIterator(iterator, 7, &value), 0u);  // only code 8 asks the toolkit
    EXPECT_EQ(value, 0u);
    // 264 is 256 + 8, so a comparison of the low byte alone would take it for 8. The code is
    // compared in full here, unlike in IfcDllGetAggrElement below, which passes 264 on as 8.
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAggrByIterator(iterator, 264, &value), 0u);  // 264 is not 8
    // A refused code leaves the real as it was, whereas the integer read above set its output to
    // 0.
    double real = 3;
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAggrByIteratorReal(iterator, 8, &real), 0);
    EXPECT_EQ(real, 3.0);  // untouched
    EXPECT_EQ(f.journal.Lines().size(), before);
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAggrByIterator(iterator, 8, &value), 501u);
    EXPECT_EQ(value, 501u);
    ASSERT_EQ(f.ifc->IfcDllSdaiNext(iterator), 1);
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAggrByIteratorReal(iterator, 1, &real), 7);
    EXPECT_EQ(real, 1.25);
    int32_t element = 0;
    EXPECT_EQ(f.ifc->IfcDllGetAggrElement(aggregate, 0, 256 + 8, &element), 7);
    EXPECT_EQ(element, 501);
    EXPECT_EQ(f.journal.Lines().back(), "Edmi\tedmiGetAggrElement\t" + std::to_string(aggregate) + "\t0\t8");
}

TEST(HelvikIfc, SelectValuesRoundTrip)
{
    IfcFixture f;
    for (int32_t code = 0; code <= 8; ++code) {
        for (int32_t typeId : {0, 31}) {
            // All value fields are filled, whatever the code, so that a field which should have
            // been dropped shows up as non-zero on the way back.
            IfcSelectRecord put{};
            put.Value0 = 100 + code;
            put.Code = code;
            put.TypeId = typeId;
            put.Value12 = 7;
            put.IntValue = 1000;
            put.RealValue = 2.5;
            put.BoolValue = 1;
            put.LogicalValue = 2;
            put.EnumValue = 6000;
            put.AdbValue = 7000;
            put.InstanceValue = 8000;
            TOleVariant buffer;
            BufferToVariant(&put, sizeof put, buffer.get());
            // A name of its own for each round, such as A4_31, keeps a read from finding the value
            // of an earlier round.
            const std::string name = "A" + std::to_string(code) + "_" + std::to_string(typeId);
            ASSERT_EQ(f.ifc->IfcDllPutAttrBNSelect(5, Bstr(name), Bstr(u"t\u00e4xt"), &buffer.get()), S_OK);

            BSTR text = nullptr;
            TOleVariant got;
            ASSERT_EQ(f.ifc->IfcDllSdaiGetAttrBNSelect(5, Bstr(name), &text, &got.get()), S_OK);
            IfcSelectRecord back{};
            VariantToBuffer(got.get(), &back, sizeof back);
            const bool isText = code == 4 || code == 5;
            EXPECT_EQ(int32_t(back.Value0), 100 + code);
            EXPECT_EQ(int32_t(back.Code), code);
            EXPECT_EQ(int32_t(back.TypeId), typeId);  // the cell went along and came back
            EXPECT_EQ(int32_t(back.Value12), 7);
            EXPECT_EQ(int32_t(back.Zero20), 0);
            EXPECT_EQ(int32_t(back.Zero52), 0);
            EXPECT_EQ(double(back.RealValue), code == 1 ? 2.5 : 0.0) << code;
            // Indexed by code: with code 6 the enum field must return 6000 and the other compared
            // fields 0. Code 1 is checked through RealValue, codes 4 and 5 through the text.
            const int32_t expected[] = {1000, 0, 1, 2, 0, 0, 6000, 7000, 8000};
            const int32_t fields[] = {back.IntValue, 0, back.BoolValue, back.LogicalValue, 0, 0,
                                      back.EnumValue, back.AdbValue, back.InstanceValue};
            for (int k = 0; k <= 8; ++k)
                if (k != 1 && k != 4 && k != 5) {
                    EXPECT_EQ(fields[k], k == code ? expected[k] : 0) << code << "/" << k;
                }
            EXPECT_EQ(text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text)),
                      isText ? u"t\u00e4xt" : u"");
            SysFreeString(text);
        }
    }
    // The text of codes 4 and 5 went as CP1252, with a type-id cell also for id 0; a wrong
    // size calls nothing.
    const std::string put = f.journal.Lines()[16];
    // Index 16 is the put of code 4 with type id 0: codes 0 to 3 take 4 * 2 rounds of two lines,
    // one put and one get. In the record, 104 is 100 + 4.
    EXPECT_NE(put.find("\tselect(104,4,0,7,0,0,t\xe4xt)"), std::string::npos);
    const std::size_t before = f.journal.Lines().size();
    TOleVariant wrong;
    const std::vector<uint8_t> bytes(55);
    BufferToVariant(bytes.data(), bytes.size(), wrong.get());
    EXPECT_EQ(f.ifc->IfcDllPutAttrBNSelect(5, Bstr(u"x"), Bstr(u""), &wrong.get()), E_UNEXPECTED);
    EXPECT_EQ(f.journal.Lines().size(), before);
}

TEST(HelvikIfc, FindAlwaysGivesTheWholeBuffer)
{
    IfcFixture f;
    // One limit below and one above the 201 ids that fit: 10 is passed on, 10000 is cut to 201.
    for (int32_t max : {10, 10000}) {
        int32_t index = 5, hits = 0;
        TOleVariant buffer;
        EXPECT_EQ(f.ifc->IfcDllEdmiFindInstancesBN(3, Bstr(u"IfcWall"), Bstr(u""), max, &index, &hits,
                                                   &buffer.get()),
                  7);
        // The hit count can exceed the ids delivered: 250 against 201 at the most. A loop over the
        // ids must be bounded by the buffer, not by this number.
        EXPECT_EQ(hits, 250);
        EXPECT_EQ(index, 0);
        std::vector<uint32_t> ids(201);
        VariantToBuffer(buffer.get(), ids.data(), 804);  // 804 bytes, whatever the hits
        EXPECT_EQ(ids[0], 1u);
        EXPECT_EQ(ids[9], 10u);
        EXPECT_EQ(ids[10], max == 10 ? 0u : 11u);
        EXPECT_EQ(ids[200], max == 10 ? 0u : 201u);
        // The toolkit learnt at most 201 ids of room; it was told index 0 and 200 hits.
        EXPECT_EQ(f.journal.Lines().back(), "Edmi\tedmiFindInstancesBN\t3\t49666357616c6c\t\t" +
                                                std::to_string(max == 10 ? 10 : 201) + "\t0\t200");
    }
}

TEST(HelvikIfc, SelectFromAnIteratorGivesATokenOfTheBlock)
{
    IfcFixture f;
    const uint32_t aggregate = f.ifc->IfcDllCreateAggrBN(1, Bstr(u"S"));
    ASSERT_EQ(f.ifc->IfcDllAddInstance(aggregate, 9), 1);
    const uint32_t iterator = static_cast<uint32_t>(f.ifc->IfcDllSdaiCreateIterator(aggregate));
    ASSERT_EQ(f.ifc->IfcDllSdaiNext(iterator), 1);
    TOleVariant buffer;
    // Another code returns 0 and leaves the VARIANT empty.
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAggrByIteratorSelect(iterator, 9, &buffer.get()), 0);  // not code 10
    EXPECT_EQ(buffer.get().vt, VT_EMPTY);
    EXPECT_EQ(f.ifc->IfcDllSdaiGetAggrByIteratorSelect(iterator, 10, &buffer.get()), 7);
    // Four bytes come back; their value is left open and just has to differ from 0.
    uint32_t token = 0;
    VariantToBuffer(buffer.get(), &token, 4);
    EXPECT_NE(token, 0u);
    EXPECT_EQ(f.journal.Lines().back(), "Edmi\tsdaiGetAggrByIterator\t" + std::to_string(iterator) + "\t10");
}

}  // namespace
}  // namespace kw
