#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "ComFrames.h"
#include "ComKwW32Wrapper.h"
#include "DachOcxWire.h"
#include "Format.h"
#include "HelvikTestSupport.h"
#include "KwVariantBuffer.h"
#include "Modules.h"
#include "UiRecorder.h"

namespace kw {
namespace {

using kwtest::FakeFolder;
using kwtest::FakeJournal;
using kwtest::ScopedProgramFolder;

// The bytes of a byte-array VARIANT and its bounds.
struct TArrayBytes {
    std::vector<uint8_t> Bytes;
    // Both bounds are inclusive: three bytes run from 0 to 2, and an empty array from 0 to -1.
    int32_t Low = 0, High = 0;
};
TArrayBytes BytesOf(const TOleVariant& v)
{
    TArrayBytes r;
    EXPECT_EQ(v.get().vt, VT_ARRAY | VT_UI1);
    // EXPECT_EQ carries on after a mismatch, and ASSERT_EQ cannot be used in a function that
    // returns a value, so this line is what keeps a VARIANT of another type from being read
    // through parray.
    if (v.get().vt != (VT_ARRAY | VT_UI1)) return r;
    SafeArrayGetLBound(v.get().u.parray, 1, &r.Low);
    SafeArrayGetUBound(v.get().u.parray, 1, &r.High);
    const auto* data = static_cast<const uint8_t*>(v.get().u.parray->pvData);
    // The length is High - Low + 1, which gives 0 for the empty array with bounds 0 and -1.
    r.Bytes.assign(data, data + (r.High - r.Low + 1));
    return r;
}

// Copies raw bytes over a zeroed R, so R has to be a plain wire record without constructors or
// owned memory.
template <class R>
R RecordOf(const TOleVariant& v)
{
    R r{};
    VariantToBuffer(v.get(), &r, sizeof r);
    return r;
}

// Makes a buffer of a chosen size with one repeated byte, for calls where the size matters or
// where the content must come back unchanged.
TOleVariant ArrayOf(std::size_t size, uint8_t fill = 0)
{
    std::vector<uint8_t> bytes(size, fill);
    TOleVariant v;
    BufferToVariant(bytes.data(), bytes.size(), v.get());
    return v;
}

// An automation object whose roof binding is open on the stand-in library.
struct RoofFixture {
    explicit RoofFixture(const char* variant = "pellar") : program(FakeFolder(variant))
    {
        object = TKwW32Wrapper::Create();
        EXPECT_EQ(object->QueryInterface(IKwRbDachWrapper::iid, reinterpret_cast<void**>(&raw)), S_OK);
        roof = ComPtr<IKwRbDachWrapper>(raw);
        // QueryInterface handed out a counted reference and the ComPtr holds its own, so the first
        // is given back here. Without this the object would outlive the fixture and its library
        // would stay loaded.
        raw->Release();
    }
    kwtest::UiRecorder ui;
    FakeJournal journal;
    ScopedProgramFolder program;
    ComPtr<IKwW32Wrapper> object;
    IKwRbDachWrapper* raw = nullptr;
    ComPtr<IKwRbDachWrapper> roof;
};

// Takes the second tab-separated field: in "Pellar\tDachOcxNeu\t7" the tabs are at 6 and 17, so 10
// characters from position 7 are kept. Without a second tab, the length becomes huge and substr
// stops at the end of the line.
std::vector<std::string> Names(const std::vector<std::string>& lines)
{
    std::vector<std::string> names;
    for (const std::string& l : lines) {
        const auto a = l.find('\t');
        names.push_back(l.substr(a + 1, l.find('\t', a + 1) - a - 1));
    }
    return names;
}

// Two states are told apart by their error text: no binding at all, and a binding whose functions
// are not bound because the library was not opened.
TEST(HelvikRbDach, WithoutBindingNothingIsCalled)
{
    RoofFixture f;
    int32_t dach = 5;
    TOleVariant buffer = ArrayOf(40);
    EXPECT_EQ(f.roof->RbDachOcxHoleDatenAllg(1, &buffer.get()), E_UNEXPECTED);
    auto info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "Roof library binding not created");
    EXPECT_EQ(f.roof->RbDachOcxFreeSlaps(&buffer.get()), E_UNEXPECTED);
    EXPECT_THROW(f.roof->RbDachOpen(), EDllCase);
    EXPECT_THROW(f.roof->RbDachOcxNeu(&dach), EDllCase);
    // The call raised before anything was written, so the caller's handle keeps its value.
    EXPECT_EQ(dach, 5);
    // Created but not opened: every export is unbound.
    EXPECT_EQ(f.roof->RbDachCreate(), S_OK);
    EXPECT_EQ(f.roof->RbDachOcxBerechneHolzkonstruktion(1), E_UNEXPECTED);
    info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "Function \"DachOcxBerechneHolzkonstruktion\" is not bound");
    EXPECT_THROW(f.roof->RbDachOcxGetAnzahlBalken(1), EDllCase);
    EXPECT_TRUE(f.journal.Lines().empty());
    EXPECT_TRUE(f.ui.Calls().empty());
}

TEST(HelvikRbDach, MissingLibraryOrExportShowsBoxesAndCallsNothing)
{
    {
        kwtest::TempDir empty;
        RoofFixture f;
        // Declared after the fixture, so it overrides the fixture's folder and is undone first
        // when the block ends.
        ScopedProgramFolder elsewhere(empty.path().string());
        ASSERT_EQ(f.roof->RbDachCreate(), S_OK);  // takes the folder now
        EXPECT_EQ(f.roof->RbDachOpen(), VARIANT_FALSE);
        ASSERT_EQ(f.ui.Texts().size(), 1u);
        EXPECT_EQ(f.ui.Texts()[0], "File \"\"" + empty.file("Pellar.dll") + "\"\" not found or not loadable. Error: 126");
    }
    RoofFixture f("pellar_lacking");
    ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
    // One missing export shows a box, but the library still opens and the functions that were
    // found stay usable.
    EXPECT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
    ASSERT_EQ(f.ui.Texts().size(), 1u);
    EXPECT_EQ(f.ui.Texts()[0], "Function \"\"DachOcxSortiereHolzliste\"\" not found in \"\"" +
                                   FakeFolder("pellar_lacking") + "/Pellar.dll\"\".");
    int32_t dach = 500, count = 9;
    TOleVariant lines, sort;
    // This method also needs the sort export, the one lacking here, so it raises before making a
    // list that it could not finish, and `count` keeps its 9.
    EXPECT_THROW(f.roof->RbDachOcxErzeugeHolzliste(&dach, 1, 0.5, &lines.get(), &sort.get(), &count), EDllCase);
    EXPECT_EQ(count, 9);
    EXPECT_TRUE(f.journal.Lines().empty());  // not even the list was made
    EXPECT_EQ(f.roof->RbDachClose(), VARIANT_TRUE);
}

TEST(HelvikRbDach, BeamWithSlapsAndItsRelease)
{
    RoofFixture f;
    ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
    ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
    TOleVariant beam, slaps, points;
    int32_t anzSlap = -1, anzPoint = -1;
    // A beam comes back in three arrays: its record, one transfer record per slap, and a single
    // flat list with the points of both slaps. The slaps have 3 and 2 pairs of points, so 5 pairs
    // make the 10 points.
    ASSERT_EQ(f.roof->RbDachOcxGetBalken(100, 0, &beam.get(), &slaps.get(), &points.get(), &anzSlap, &anzPoint),
              VARIANT_TRUE);
    EXPECT_EQ(anzSlap, 2);
    EXPECT_EQ(anzPoint, 10);
    const auto wire = RecordOf<DACHOCX_BALKEN_wire>(beam);
    EXPECT_EQ(wire.eTyp, 4);
    EXPECT_EQ(wire.lAnzSlaps, 2);
    EXPECT_NE(wire.pDieSlaps, 0u);
    const auto slapBytes = BytesOf(slaps).Bytes;
    ASSERT_EQ(slapBytes.size(), 2 * sizeof(DACHOCX_SLAP_transfer));
    DACHOCX_SLAP_transfer t[2];
    // The size check above keeps this copy within the buffer. The bytes are copied out rather than
    // cast, as a byte vector does not hold objects of the record type.
    std::memcpy(t, slapBytes.data(), sizeof t);
    EXPECT_EQ(t[0].lAnzahl, 3);
    EXPECT_EQ(t[0].pDieKoorOben, 0);
    EXPECT_EQ(t[0].pDieKoorUnten, 0);
    EXPECT_EQ(t[1].lAnzahl, 2);
    // In the transfer record these two fields hold no address but the index of the slap's first
    // pair: slap 1 starts after the 3 pairs of slap 0.
    EXPECT_EQ(t[1].pDieKoorOben, 3);
    EXPECT_EQ(t[1].pDieKoorUnten, 3);
    EXPECT_EQ(t[1].filler, 0);
    EXPECT_EQ(t[1].Matrix[95], 2);
    const auto pointBytes = BytesOf(points).Bytes;
    ASSERT_EQ(pointBytes.size(), 10 * sizeof(DACHOCX_XYZ));
    DACHOCX_XYZ p[10];
    std::memcpy(p, pointBytes.data(), sizeof p);
    // Pair j of slap k: lower point 2(s+j), upper 2(s+j)+1.
    for (int k = 0, s = 0; k < 2; s += t[k].lAnzahl, ++k)
        for (int j = 0; j < t[k].lAnzahl; ++j) {
            // For the last pair, k = 1 and j = 1, s is 3, so lower is p[8] and upper is p[9]. The
            // loop adds t[k].lAnzahl to s before it raises k, so the count of the slap just
            // finished is used.
            const DACHOCX_XYZ& lower = p[2 * (s + j)];
            const DACHOCX_XYZ& upper = p[2 * (s + j) + 1];
            EXPECT_EQ(lower.x, float(k));
            EXPECT_EQ(lower.y, float(j));
            EXPECT_EQ(lower.z, 0.0f);
            EXPECT_EQ(upper.z, 1.0f);
        }

    // The beam record frees its slaps once; again, or with a forged token, it is refused.
    TOleVariant forged = ArrayOf(60);
    DACHOCX_BALKEN_wire bad = wire;
    bad.pDieSlaps = wire.pDieSlaps + 77;
    BufferToVariant(&bad, sizeof bad, forged.get());
    EXPECT_EQ(f.roof->RbDachOcxFreeSlaps(&forged.get()), E_INVALIDARG);
    EXPECT_EQ(f.roof->RbDachOcxFreeSlaps(&beam.get()), S_OK);
    // The first release used up the token, so a record that the client still holds cannot free the
    // same slaps twice.
    EXPECT_EQ(f.roof->RbDachOcxFreeSlaps(&beam.get()), E_INVALIDARG);
    TOleVariant shortBuffer = ArrayOf(59);
    // A buffer of the wrong size gives E_UNEXPECTED, a token that is not known E_INVALIDARG.
    EXPECT_EQ(f.roof->RbDachOcxFreeSlaps(&shortBuffer.get()), E_UNEXPECTED);
    const auto lines = f.journal.Lines();
    // Of the four release calls one reached the library; the forged token, the second use and the
    // short buffer were stopped in the wrapper.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Pellar\tDachOcxGetBalken\t100\t0");
    EXPECT_EQ(lines[1], "Pellar\tDachOcxFreeSlaps\t2\tknown");

    // A beam without slaps: empty arrays with bounds 0 and -1, counts 0, no token.
    ASSERT_EQ(f.roof->RbDachOcxGetBalken(100, 1, &beam.get(), &slaps.get(), &points.get(), &anzSlap, &anzPoint),
              VARIANT_TRUE);
    EXPECT_EQ(anzSlap, 0);
    EXPECT_EQ(anzPoint, 0);
    EXPECT_EQ(BytesOf(slaps).High, -1);
    EXPECT_EQ(BytesOf(points).Low, 0);
    EXPECT_TRUE(BytesOf(points).Bytes.empty());
    EXPECT_EQ(RecordOf<DACHOCX_BALKEN_wire>(beam).pDieSlaps, 0u);
    EXPECT_EQ(f.roof->RbDachOcxFreeSlaps(&beam.get()), S_OK);  // zero goes on as null
    EXPECT_EQ(f.journal.Lines().back(), "Pellar\tDachOcxFreeSlaps\t0\tnull");
}

TEST(HelvikRbDach, TimberListIsSortedCopiedAndReleased)
{
    RoofFixture f;
    ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
    ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
    int32_t dach = 500, count = -1;
    TOleVariant lines;
    TOleVariant sort = ArrayOf(3, 0xAB);
    ASSERT_EQ(f.roof->RbDachOcxErzeugeHolzliste(&dach, 1, 0.1, &lines.get(), &sort.get(), &count), VARIANT_TRUE);
    EXPECT_EQ(dach, 500);
    EXPECT_EQ(count, 3);
    // The sort buffer goes in as well as out, and its bytes must come back as they were.
    EXPECT_EQ(BytesOf(sort).Bytes, std::vector<uint8_t>(3, 0xAB));
    const auto bytes = BytesOf(lines).Bytes;
    // Three timber lines of 20 bytes each.
    ASSERT_EQ(bytes.size(), 60u);
    DACH_Balken l[3];
    std::memcpy(l, bytes.data(), sizeof l);
    EXPECT_EQ(l[0].eTyp, 3);  // sorted by kind 2 before the copy
    EXPECT_EQ(l[0].lAnzahl, 30);
    EXPECT_EQ(l[2].eTyp, 1);
    // One wrapper call makes three library calls: build, sort, and release once the lines are
    // copied, so the client has no list to free. The length 0.1 reaches the library as a float,
    // which prints as 0.100000001.
    EXPECT_EQ(f.journal.Lines(), (std::vector<std::string>{"Pellar\tDachOcxErzeugeHolzliste\t500\t1\t0.100000001",
                                                           "Pellar\tDachOcxSortiereHolzliste\t2\t3",
                                                           "Pellar\tDachOcxLoescheHolzliste\t3\tknown"}));

    // A list record from the client holds tokens: unknown ones are refused, zero is null.
    DACH_BalkenListe_wire list{};
    list.lAnzahlBalkenPositionen = 0;
    TOleVariant listBuffer;
    BufferToVariant(&list, sizeof list, listBuffer.get());
    EXPECT_EQ(f.roof->RbDachOcxSortiereHolzliste(1, &listBuffer.get()), S_OK);
    EXPECT_EQ(BytesOf(listBuffer).Bytes.size(), 20u);
    list.pDieBalken = 12345;
    BufferToVariant(&list, sizeof list, listBuffer.get());
    EXPECT_EQ(f.roof->RbDachOcxSortiereHolzliste(1, &listBuffer.get()), E_INVALIDARG);
    EXPECT_EQ(f.roof->RbDachOcxLoescheHolzliste(&listBuffer.get()), E_INVALIDARG);
    // Three lines from the list above and one from the sort with a zero token; the two refused
    // calls added nothing.
    EXPECT_EQ(f.journal.Lines().size(), 4u);
}

// Whether a handle changed by the library reaches the caller depends on the method: RbDachOcxNeu
// writes it back, RbDachOcxDeleteHandle does not.
TEST(HelvikRbDach, HandleCopies)
{
    RoofFixture f;
    ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
    ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
    int32_t dach = 7;
    EXPECT_EQ(f.roof->RbDachOcxNeu(&dach), 100);
    EXPECT_EQ(dach, 500);  // written back
    dach = 8;
    EXPECT_EQ(f.roof->RbDachOcxOeffnen(&dach), 1008);
    EXPECT_EQ(dach, 8);
    EXPECT_EQ(f.roof->RbDachOcxDeleteHandle(&dach), S_OK);
    EXPECT_EQ(dach, 8);  // the library zeroed its copy only
    EXPECT_EQ(f.roof->RbDachOcxSchliessen(3, 8), VARIANT_TRUE);
    EXPECT_EQ(f.roof->RbDachOcxError(3), VARIANT_TRUE);
    EXPECT_EQ(f.journal.Lines(),
              (std::vector<std::string>{"Pellar\tDachOcxNeu\t7", "Pellar\tDachOcxOeffnen\t8",
                                        "Pellar\tDachOcxDeleteHandle\t8", "Pellar\tDachOcxSchliessen\t3\t8",
                                        "Pellar\tDachOcxError\t3\t255"}));
}

TEST(HelvikRbDach, RecordSizes)
{
    RoofFixture f;
    ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
    ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
    using Method = HRESULT (IKwRbDachWrapper::*)(int32_t, VARIANT*);
    struct Case {
        // Pointers to members let one loop run the four pairs of get and set methods, which share
        // a signature and differ in record size and library function.
        Method Hole, Setze;
        std::size_t Size;
        const char* HoleName;
        const char* SetzeName;
    };
    const Case cases[] = {
        {&IKwRbDachWrapper::RbDachOcxHoleDatenAllg, &IKwRbDachWrapper::RbDachOcxSetzeDatenAllg, 40,
         "DachOcxHoleDatenAllg", "DachOcxSetzeDatenAllg"},
        {&IKwRbDachWrapper::RbDachOcxHoleDatenHlzKonst, &IKwRbDachWrapper::RbDachOcxSetzeDatenHlzKonst, 64,
         "DachOcxHoleDatenHlzKonst", "DachOcxSetzeDatenHlzKonst"},
        {&IKwRbDachWrapper::RbDachOcxHoleDatenHlzAbmes, &IKwRbDachWrapper::RbDachOcxSetzeDatenHlzAbmes, 112,
         "DachOcxHoleDatenHlzAbmes", "DachOcxSetzeDatenHlzAbmes"},
        {&IKwRbDachWrapper::RbDachOcxHoleDatenDetails, &IKwRbDachWrapper::RbDachOcxSetzeDatenDetails, 56,
         "DachOcxHoleDatenDetails", "DachOcxSetzeDatenDetails"},
    };
    for (const Case& c : cases) {
        // The journal grows over the cases, so the lines of one case are found relative to this
        // count.
        const std::size_t before = f.journal.Lines().size();
        TOleVariant buffer = ArrayOf(3);  // "Hole" ignores what comes in
        // The parentheses are needed because a call binds tighter than ->*; get() supplies the
        // plain pointer that the operator works on.
        EXPECT_EQ((f.roof.get()->*c.Hole)(4, &buffer.get()), S_OK) << c.HoleName;
        const auto got = BytesOf(buffer).Bytes;
        ASSERT_EQ(got.size(), c.Size) << c.HoleName;
        EXPECT_EQ(got[1], uint8_t(c.Size + 1));
        // "Setze" needs the exact size: one byte less or more calls nothing.
        for (std::size_t size : {c.Size - 1, c.Size + 1}) {
            TOleVariant wrong = ArrayOf(size);
            EXPECT_EQ((f.roof.get()->*c.Setze)(4, &wrong.get()), E_UNEXPECTED) << c.SetzeName;
        }
        EXPECT_EQ((f.roof.get()->*c.Setze)(4, &buffer.get()), S_OK);
        const auto lines = f.journal.Lines();
        // One line from "Hole" and one from the "Setze" of the right size; the two calls with
        // wrong sizes must leave none.
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_EQ(Names({lines[before]})[0], c.HoleName);
        EXPECT_EQ(Names({lines[before + 1]})[0], c.SetzeName);
        std::string hex;  // the record went to the library as it came back from "Hole"
        for (uint8_t byte : got) hex += Format("%.2x", {static_cast<int64_t>(byte)});
        for (char& ch : hex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lines[before + 1], "Pellar\t" + std::string(c.SetzeName) + "\t4\t" + hex);
    }
    // The wall edge of the bottom purlin: 32 bytes, or the BOOL method raises.
    TWandKante edge{1.5, 2, 3, 4.5};
    TOleVariant edgeBuffer;
    BufferToVariant(&edge, sizeof edge, edgeBuffer.get());
    EXPECT_EQ(f.roof->RbDachOcxSetFussPfette(4, &edgeBuffer.get(), 0.25, 0.5), VARIANT_TRUE);
    // The edge shows up as its first and last value, 1.5 and 4.5, followed by the two plain
    // arguments. A shifted or shortened copy would change the 4.5.
    EXPECT_EQ(f.journal.Lines().back(), "Pellar\tDachOcxSetFussPfette\t4\t1.5\t4.5\t0.25\t0.5");
    TOleVariant shortEdge = ArrayOf(31);
    EXPECT_ANY_THROW(f.roof->RbDachOcxSetFussPfette(4, &shortEdge.get(), 0.25, 0.5));
}

TEST(HelvikRbDach, ReplacingTheBindingDropsItsTokens)
{
    RoofFixture f;
    ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
    ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
    TOleVariant beam, slaps, points;
    int32_t anzSlap = 0, anzPoint = 0;
    f.roof->RbDachOcxGetBalken(1, 0, &beam.get(), &slaps.get(), &points.get(), &anzSlap, &anzPoint);
    // The second binding loads the same library again, but the tokens belonged to the first, so
    // the beam record from before is now unknown.
    ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
    ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
    EXPECT_EQ(f.roof->RbDachOcxFreeSlaps(&beam.get()), E_INVALIDARG);
    // The refused release did not reach the library, and replacing the binding made no journalled
    // call either.
    EXPECT_EQ(Names(f.journal.Lines()), std::vector<std::string>{"DachOcxGetBalken"});
}

TEST(HelvikRbDach, TheObjectFreesItsBinding)
{
    const std::string path = FakeFolder("pellar") + "/Pellar.dll";
    {
        RoofFixture f;
        ASSERT_EQ(f.roof->RbDachCreate(), S_OK);
        ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
        EXPECT_TRUE(IsModuleLoaded(path));
        ASSERT_EQ(f.roof->RbDachCreate(), S_OK);  // the earlier binding is freed
        // Creating a binding unloads the earlier library at once and loads nothing itself; that
        // waits for RbDachOpen.
        EXPECT_FALSE(IsModuleLoaded(path));
        ASSERT_EQ(f.roof->RbDachOpen(), VARIANT_TRUE);
        EXPECT_TRUE(IsModuleLoaded(path));
    }
    // RbDachClose was not called, so the end of the fixture, which drops both of its counted
    // references, has to unload the library.
    EXPECT_FALSE(IsModuleLoaded(path));
}

}  // namespace
}  // namespace kw
