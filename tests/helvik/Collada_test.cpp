/*
 * Calls a COM wrapper for Collada export against a fake Sorvin.dll and checks what reaches the
 * library. An export call either returns S_OK and leaves one tab-separated journal line, or
 * returns E_UNEXPECTED and leaves none, so the tests compare the return codes and then the
 * journal. The wrapper needs the order create, open, export calls, close; outside the open state
 * export calls are refused. Arrays travel as byte arrays in variants, filled with running numbers
 * so that a journal line shows which values arrived.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ComFrames.h"
#include "ComKwW32Wrapper.h"
#include "HelvikTestSupport.h"
#include "KwVariantBuffer.h"
#include "Modules.h"
#include "UiRecorder.h"

namespace kw {
namespace {

using kwtest::Bstr;
using kwtest::FakeFolder;
using kwtest::FakeJournal;
using kwtest::ScopedProgramFolder;
using KWCollada::TColladaVector;

// A byte array of size bytes: the numbers 1, 2, 3... of type T as far as they fit.
template <class T>
TOleVariant NumberedAs(std::size_t size)
{
    // Zero-filled, so a tail too short for one T stays zero: size 20 with doubles gives 1 and 2,
    // then four zero bytes. Size 0 gives an empty array.
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i + sizeof(T) <= size; i += sizeof(T)) {
        const T n = T(i / sizeof(T) + 1);
        std::memcpy(bytes.data() + i, &n, sizeof n);
    }
    TOleVariant v;
    BufferToVariant(bytes.data(), bytes.size(), v.get());
    return v;
}
TOleVariant Numbered(std::size_t size)
{
    return NumberedAs<double>(size);
}
TOleVariant Indexed(std::size_t size)
{
    return NumberedAs<int64_t>(size);
}

template <class R>
TOleVariant Record(const R& r)
{
    TOleVariant v;
    BufferToVariant(&r, sizeof r, v.get());
    return v;
}

// Members are built top to bottom and destroyed in reverse. The program folder is therefore set
// before Create runs, and both interface pointers go while folder, journal and recorder still
// exist. The library is not bound yet; tests that need it call ColladaCreate and ColladaOpen.
struct ColladaFixture {
    ColladaFixture() : program(FakeFolder("sorvin"))
    {
        object = TKwW32Wrapper::Create();
        collada = object.As<IKwColladaWrapper>();
    }
    kwtest::UiRecorder ui;
    FakeJournal journal;
    ScopedProgramFolder program;
    ComPtr<IKwW32Wrapper> object;
    ComPtr<IKwColladaWrapper> collada;
};

TEST(HelvikCollada, WithoutBindingNothingIsCalled)
{
    ColladaFixture f;
    EXPECT_EQ(f.collada->ColladaExpInit(Bstr(u"a.dae")), E_UNEXPECTED);
    // A missing binding and an unopened one both give E_UNEXPECTED, so the description is checked
    // too.
    const auto info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "Collada library binding not created");
    EXPECT_THROW(f.collada->ColladaOpen(), EDllCase);
    EXPECT_EQ(f.collada->ColladaCreate(), VARIANT_TRUE);
    EXPECT_EQ(f.collada->ColladaTransform(Bstr(u"a.dae")), E_UNEXPECTED);  // not opened
    EXPECT_TRUE(f.journal.Lines().empty());
}

TEST(HelvikCollada, ExistsLooksOnlyInTheProgramFolderAndLoadsNothing)
{
    const std::string path = FakeFolder("sorvin") + "/Sorvin.dll";
    {
        ScopedProgramFolder program(FakeFolder("sorvin"));
        ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
        EXPECT_EQ(object.As<IKwColladaWrapper>()->ColladaDllExists(), VARIANT_TRUE);
        EXPECT_FALSE(IsModuleLoaded(path));
    }
    // The library is on the search path but not in the program folder, so a check using the full
    // search would answer true.
    kwtest::TempDir empty;
    ScopedProgramFolder program(empty.path().string());
    kwtest::ScopedEnv searchPath("KW_DLL_PATH", FakeFolder("sorvin").c_str());
    ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
    EXPECT_EQ(object.As<IKwColladaWrapper>()->ColladaDllExists(), VARIANT_FALSE);
}

TEST(HelvikCollada, TextsAndVectorsPassThrough)
{
    ColladaFixture f;
    ASSERT_EQ(f.collada->ColladaCreate(), VARIANT_TRUE);
    ASSERT_EQ(f.collada->ColladaOpen(), VARIANT_TRUE);
    // Text arrives as Windows-1252 bytes, shown in hex by the journal: M is 4d, the u umlaut fc,
    // the euro sign 80.
    EXPECT_EQ(f.collada->ColladaExpInit(Bstr(u"M\u00fcll\u20ac.dae")), S_OK);
    EXPECT_EQ(f.collada->ColladaAddAsset(1, 2, 3), S_OK);
    const TOleVariant eye = Record(TColladaVector{1, 2, 3});
    const TOleVariant target = Record(TColladaVector{4, 5, 6});
    const TOleVariant up = Record(TColladaVector{0, 0, 1});
    EXPECT_EQ(f.collada->ColladaAddCamera(Bstr(u"C"), &eye.get(), &target.get(), &up.get(), 45.5), S_OK);
    EXPECT_EQ(f.collada->ColladaAddSpotLightDegree(Bstr(u"S"), &eye.get(), 10, 20), S_OK);
    EXPECT_EQ(f.collada->ColladaAddDistantLightDegree(Bstr(u"D"), &target.get(), 30, 40), S_OK);
    EXPECT_EQ(f.collada->ColladaAddPointLight(Bstr(u"P"), &up.get()), S_OK);
    EXPECT_EQ(f.collada->ColladaSetColor(Bstr(u"a"), Bstr(u"b")), S_OK);
    EXPECT_EQ(f.collada->ColladaAddEntity(Bstr(u"L"), Bstr(u"7")), S_OK);
    // 16 bytes hold two doubles where a vector takes three. The journal is read after this call,
    // so its eight lines also prove that the refused call left no trace.
    const TOleVariant shortVector = Numbered(16);
    EXPECT_EQ(f.collada->ColladaAddPointLight(Bstr(u"P"), &shortVector.get()), E_UNEXPECTED);
    EXPECT_EQ(f.journal.Lines(),
              (std::vector<std::string>{
                  "Sorvin\tColladaExpInit\t4dfc6c6c802e646165", "Sorvin\tColladaAddAsset\t1\t2\t3",
                  "Sorvin\tColladaAddCamera\t43\t(1,2,3)\t(4,5,6)\t(0,0,1)\t45.5",
                  "Sorvin\tColladaAddSpotLightDegree\t53\t(1,2,3)\t10\t20",
                  "Sorvin\tColladaAddDistantLightDegree\t44\t(4,5,6)\t30\t40",
                  "Sorvin\tColladaAddPointLight\t50\t(0,0,1)", "Sorvin\tColladaSetColor\t61\t62",
                  "Sorvin\tColladaAddEntity\t4c\t37"}));
    EXPECT_EQ(f.collada->ColladaClose(), VARIANT_TRUE);
    EXPECT_EQ(f.collada->ColladaSetLayers(Bstr(u"x")), E_UNEXPECTED);  // closed: unbound again
}

TEST(HelvikCollada, BufferSizesFollowTheCounts)
{
    ColladaFixture f;
    ASSERT_EQ(f.collada->ColladaCreate(), VARIANT_TRUE);
    ASSERT_EQ(f.collada->ColladaOpen(), VARIANT_TRUE);
    Bstr colour(u"c"), layer(u"l");

    // Polygon mesh of 4 vertices and 1 normal: uv 64, normals 24, positions 96, indices 96.
    struct PolygonCase {
        std::size_t Uv, Normals, Positions, Indices;
        HRESULT Expected;
    };
    // The first row fits: 4 x 16 uv, 1 x 24 normals, 4 x 24 positions and 4 x 24 indices, three
    // 64-bit numbers per vertex. Each other row spoils one size: 32 index bytes give one number
    // per vertex, 48 uv bytes and 72 position bytes cover three vertices, and 0 bytes lack the
    // normal.
    const PolygonCase polygon[] = {
        {64, 24, 96, 96, S_OK},          {64, 24, 96, 32, E_UNEXPECTED}, {48, 24, 96, 96, E_UNEXPECTED},
        {64, 0, 96, 96, E_UNEXPECTED},  {64, 24, 72, 96, E_UNEXPECTED},
    };
    for (const PolygonCase& c : polygon) {
        const TOleVariant uv = Numbered(c.Uv), normals = Numbered(c.Normals), positions = Numbered(c.Positions),
                          indices = Indexed(c.Indices);
        EXPECT_EQ(f.collada->ColladaAddPolygonMesh(4, 1, &uv.get(), &normals.get(), &positions.get(), &indices.get(),
                                                   colour, layer, 9),
                  c.Expected);
    }
    ASSERT_EQ(f.journal.Lines().size(), 1u);  // only the first reached the library
    EXPECT_EQ(f.journal.Lines()[0],
              "Sorvin\tColladaAddPoylgonMesh\t4\t1,2,3,4,5,6,7,8\t1,2,3\t1,2,3,4,5,6,7,8,9,10,11,12"
              "\t1,2,3,4,5,6,7,8,9,10,11,12\t63\t6c\t9");

    // Mesh: uv 16, counts 8, positions and normals 24, indices 8 bytes per counted entry.
    {
        // Sized for the counts 2, 1, 3, 1 and 3: uv 2 x 16 = 32, positions 3 x 24 = 72, indices 3
        // x 8 = 24. The 16 bytes of wrong are one index short.
        const TOleVariant uv = Numbered(32), counts = Indexed(8), positions = Numbered(72), normals = Numbered(24),
                          indices = Indexed(24), wrong = Indexed(16);
        EXPECT_EQ(f.collada->ColladaAddMesh(1, 3, 2, &uv.get(), 1, &counts.get(), 3, &positions.get(), 1,
                                            &normals.get(), 3, &indices.get(), colour, layer, 2),
                  S_OK);
        EXPECT_EQ(f.collada->ColladaAddMesh(1, 3, 2, &uv.get(), 1, &counts.get(), 3, &positions.get(), 1,
                                            &normals.get(), 3, &wrong.get(), colour, layer, 2),
                  E_UNEXPECTED);
        EXPECT_EQ(f.collada->ColladaAddMesh(1, 3, -2, &uv.get(), 1, &counts.get(), 3, &positions.get(), 1,
                                            &normals.get(), 3, &indices.get(), colour, layer, 2),
                  E_UNEXPECTED);
        // 0x7FFFFFFF entries of 16 bytes make 34,359,738,352 bytes; a 32-bit product would wrap to
        // -16.
        EXPECT_EQ(f.collada->ColladaAddMesh(1, 3, 0x7FFFFFFF, &uv.get(), 1, &counts.get(), 3, &positions.get(), 1,
                                            &normals.get(), 3, &indices.get(), colour, layer, 2),
                  E_UNEXPECTED);  // refused before anything is allocated
    }
    // Mesh with holes: 2 index entries are 48 bytes, 0 void entries an empty array.
    {
        // An index entry takes three 64-bit numbers here, not one as in the plain mesh, so 16
        // bytes are too few for 2 entries.
        const TOleVariant points = Numbered(48), indices = Indexed(48), voids = Indexed(0), wrong = Indexed(16);
        EXPECT_EQ(f.collada->ColladaAddMeshWithHoles(5, 0, 1, 2, &points.get(), 2, &indices.get(), 0, &voids.get(),
                                                     colour, layer, 3),
                  S_OK);
        EXPECT_EQ(f.collada->ColladaAddMeshWithHoles(5, 0, 1, 2, &points.get(), 2, &wrong.get(), 0, &voids.get(),
                                                     colour, layer, 3),
                  E_UNEXPECTED);
    }
    const auto lines = f.journal.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // These lines list the first entry of each array and no counts: the uv bytes hold 1 to 4, but
    // 1,2 appears. The empty void array arrives as null.
    EXPECT_EQ(lines[1], "Sorvin\tColladaAddMesh\t1\t3\t1,2\t1\t1,2,3\t1,2,3\t1\t63\t6c\t2");
    EXPECT_EQ(lines[2], "Sorvin\tColladaAddMeshWithHoles\t5\t0\t1\t1,2,3\t1,2,3\tnull\t63\t6c\t3");
}

TEST(HelvikCollada, TheObjectFreesItsBinding)
{
    const std::string path = FakeFolder("sorvin") + "/Sorvin.dll";
    {
        // ColladaClose is not called here: the second ColladaCreate and then the end of the
        // fixture have to unload the library.
        ColladaFixture f;
        ASSERT_EQ(f.collada->ColladaCreate(), VARIANT_TRUE);
        ASSERT_EQ(f.collada->ColladaOpen(), VARIANT_TRUE);
        EXPECT_TRUE(IsModuleLoaded(path));
        ASSERT_EQ(f.collada->ColladaCreate(), VARIANT_TRUE);  // replaces and frees the earlier one
        EXPECT_FALSE(IsModuleLoaded(path));
        // Opened again so that the fixture's end has a loaded library to free; otherwise the last
        // check would prove nothing.
        ASSERT_EQ(f.collada->ColladaOpen(), VARIANT_TRUE);
    }
    EXPECT_FALSE(IsModuleLoaded(path));
}

}  // namespace
}  // namespace kw
