#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "ComFrames.h"
#include "ComKwW32Wrapper.h"
#include "ErrorClasses.h"
#include "Format.h"
#include "HelvikTestSupport.h"
#include "KwVariantBuffer.h"
#include "Modules.h"
#include "UiRecorder.h"

namespace kw {
namespace {

using HalderPublicTypes::TPoint3d;
using kwtest::Bstr;
using kwtest::FakeFolder;
using kwtest::FakeJournal;
using kwtest::ScopedEnv;
using kwtest::ScopedProgramFolder;

// Packs the raw bytes of the vector, so three int32_t packets become 12 bytes; the element count
// is lost and has to travel beside the array. Callers pass temporaries that are gone once this
// returns, so the VARIANT must hold bytes of its own.
template <class T>
TOleVariant ArrayOf(const std::vector<T>& items)
{
    TOleVariant v;
    BufferToVariant(items.data(), items.size() * sizeof(T), v.get());
    return v;
}

// n points: point i is (i, 0.5, -i).
std::vector<TPoint3d> Points(int n)
{
    std::vector<TPoint3d> points;
    for (int i = 0; i < n; ++i) points.push_back(HalderPublicTypes::Point3d(i, 0.5, -i));
    return points;
}

// The stand-ins of both libraries on the library search path; the program folder empty.
struct O2cFixture {
    // The program folder points at an empty directory, so a library lying beside the program
    // cannot satisfy a load; the two folders joined by ':' have to supply both.
    O2cFixture()
        : program(empty.path().string()),
          search("KW_DLL_PATH", (FakeFolder("o2c_quentor") + ":" + FakeFolder("o2c_rasko")).c_str())
    {
    }
    kwtest::UiRecorder ui;
    FakeJournal journal;
    // Members are initialised in the order of declaration, so this must stay above `program`,
    // whose initialiser reads its path.
    kwtest::TempDir empty;
    ScopedProgramFolder program;
    ScopedEnv search;
};

// Adds the packets of points with colours; the HRESULT of O2cAddPolygons.
HRESULT Add(IKwo2cWrapper* o2c, int points, const std::vector<int32_t>& packets, const std::vector<uint32_t>& colors)
{
    // The three arrays are named locals because the call gets bare VARIANT pointers, which have to
    // stay valid until it returns.
    TOleVariant p = ArrayOf(Points(points)), s = ArrayOf(packets), c = ArrayOf(colors);
    return o2c->O2cAddPolygons(&p.get(), points, &s.get(), static_cast<int32_t>(packets.size()), &c.get(),
                               static_cast<int32_t>(colors.size()));
}

TEST(HelvikO2c, WithoutExportAndRepeatedStarts)
{
    O2cFixture f;
    ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
    ComPtr<IKwo2cWrapper> o2c = object.As<IKwo2cWrapper>();
    EXPECT_EQ(o2c->O2cNewEntity(), E_UNEXPECTED);
    auto info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "No O2C export in progress");
    EXPECT_EQ(o2c->O2cExportToFile(Bstr("x.o2c")), E_UNEXPECTED);
    EXPECT_EQ(Add(o2c.get(), 3, {3}, {0xFF000000u}), E_UNEXPECTED);
    EXPECT_EQ(o2c->O2cFinishExport(), S_OK);  // none: fine

    EXPECT_EQ(o2c->O2cStartExport(), S_OK);
    EXPECT_EQ(o2c->O2cNewEntity(), S_OK);
    // A second start does two things at once: it reports an error and it ends the export that was
    // running.
    EXPECT_EQ(o2c->O2cStartExport(), E_UNEXPECTED);  // drops the running export
    info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "Assigned(FO2cHelper)");
    // The failed start left neither the old export nor a new one, so a client has to start again
    // before it can add an entity.
    EXPECT_EQ(o2c->O2cNewEntity(), E_UNEXPECTED);
    EXPECT_EQ(o2c->O2cStartExport(), S_OK);
    EXPECT_EQ(o2c->O2cFinishExport(), S_OK);
    // Starting, adding an entity and finishing call nothing in the libraries; the journal fills
    // during an export.
    EXPECT_TRUE(f.journal.Lines().empty());
    EXPECT_TRUE(f.ui.Calls().empty());  // both libraries were found
}

// A packet takes its number of points from where the one before it stopped, cut to what is left.
// With 8 points, {3, 9} gives 3 and 5, and {9, 2} gives 8 and an empty polygon. A spare colour is
// ignored, but too few colours or a negative packet makes the call throw.
TEST(HelvikO2c, PacketsSplitThePoints)
{
    O2cFixture f;
    struct Case {
        int Points;
        std::vector<int32_t> Packets;
        std::size_t Colors;
        bool Accepted;
        std::vector<std::size_t> Sizes;
    };
    const Case cases[] = {
        {8, {3, 5}, 2, true, {3, 5}},  {8, {3, 9}, 2, true, {3, 5}},  {8, {3, 5}, 3, true, {3, 5}},
        {8, {9, 2}, 2, true, {8, 0}},  {8, {}, 0, true, {}},          {8, {3, 5}, 1, false, {}},
        {8, {3, -1}, 2, false, {}},
    };
    for (const Case& c : cases) {
        TO2cHelper helper;
        helper.NewEntity();
        const auto points = Points(c.Points);
        TOleVariant p = ArrayOf(points), s = ArrayOf(c.Packets),
                    k = ArrayOf(std::vector<TARGB>(c.Colors, TARGB{1, 2, 3, 4}));
        if (!c.Accepted) {
            EXPECT_ANY_THROW(helper.AddPolygons(&p.get(), c.Points, &s.get(), int32_t(c.Packets.size()), &k.get(),
                                                int32_t(c.Colors)));
            // A refused call must not leave half its work: in {3, -1} the first packet is good by
            // itself, yet the entity stays empty.
            EXPECT_TRUE(helper.Entity(0).GetPolygonList().empty());
            continue;
        }
        helper.AddPolygons(&p.get(), c.Points, &s.get(), int32_t(c.Packets.size()), &k.get(), int32_t(c.Colors));
        const auto& polygons = helper.Entity(0).GetPolygonList();
        ASSERT_EQ(polygons.size(), c.Sizes.size());
        // Point i has x = i, so the x of a polygon's first vertex tells which point it began with.
        // For {3, 5} the second polygon must begin at x = 3.
        std::size_t start = 0;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            ASSERT_EQ(polygons[i]->Vertices().size(), c.Sizes[i]);
            // A polygon cut to zero points has no first vertex to look at.
            if (c.Sizes[i] != 0) {
                EXPECT_EQ(polygons[i]->Vertices()[0].x, double(start));
            }
            start += c.Sizes[i];
        }
    }
    // Sizes must match the counts; before any entity there is no last one.
    TO2cHelper helper;
    TOleVariant p = ArrayOf(Points(3)), s = ArrayOf(std::vector<int32_t>{3}),
                k = ArrayOf(std::vector<uint32_t>{0xFF000000u});
    // The arrays are well formed here, so the missing entity is the cause of this exception.
    EXPECT_THROW(helper.AddPolygons(&p.get(), 3, &s.get(), 1, &k.get(), 1), EDllCase);
    helper.NewEntity();
    // The array holds three points but the count says four; the mismatch is refused before
    // anything is added.
    EXPECT_THROW(helper.AddPolygons(&p.get(), 4, &s.get(), 1, &k.get(), 1), EAssertionFailed);
    EXPECT_TRUE(helper.Entity(0).GetPolygonList().empty());
}

TEST(HelvikO2c, TheEntityLimit)
{
    O2cFixture f;
    TO2cHelper helper;
    for (std::size_t i = 0; i < kO2cMaxEntities; ++i) helper.NewEntity();
    TOleVariant p = ArrayOf(Points(3)), s = ArrayOf(std::vector<int32_t>{3}),
                k = ArrayOf(std::vector<uint32_t>{0xFF000000u});
    // Polygons go to the newest entity, so this one marks the last slot, and its loss below shows
    // that the slot was replaced.
    helper.AddPolygons(&p.get(), 3, &s.get(), 1, &k.get(), 1);
    ASSERT_EQ(helper.Entity(kO2cMaxEntities - 1).GetPolygonList().size(), 1u);
    helper.NewEntity();  // the 65501st replaces the last one
    EXPECT_EQ(helper.EntityCount(), kO2cMaxEntities);
    EXPECT_TRUE(helper.Entity(kO2cMaxEntities - 1).GetPolygonList().empty());
}

TEST(HelvikO2c, ExportJournal)
{
    O2cFixture f;
    ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
    ComPtr<IKwo2cWrapper> o2c = object.As<IKwo2cWrapper>();
    ASSERT_EQ(o2c->O2cStartExport(), S_OK);
    ASSERT_EQ(o2c->O2cNewEntity(), S_OK);
    // Seven points split 3, 2, 2. The first and third polygon have the same colour and are
    // expected with the same material m0, so three polygons need two materials.
    ASSERT_EQ(Add(o2c.get(), 7, {3, 2, 2}, {0xFF336699u, 0x80FF0000u, 0xFF336699u}), S_OK);
    ASSERT_EQ(o2c->O2cNewEntity(), S_OK);  // no polygons: no instance
    ASSERT_EQ(o2c->O2cNewEntity(), S_OK);
    ASSERT_EQ(Add(o2c.get(), 3, {3}, {0x80FF0000u}), S_OK);
    const std::string file = f.empty.file("out.o2c");
    ASSERT_EQ(o2c->O2cExportToFile(Bstr(file)), S_OK);
    EXPECT_TRUE(std::filesystem::exists(file));

    std::string hexName;
    // The library line is expected to end with the file name as two hex digits per byte, '/' being
    // 2f. Without the cast to unsigned char, a byte above 7f could turn into a negative number and
    // give more than two digits.
    for (char ch : file) hexName += Format("%.2x", {int64_t(static_cast<unsigned char>(ch))});
    // Lowers the digits, so the comparison does not depend on the case that Format writes.
    for (char& ch : hexName) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Colours are read as alpha, red, green, blue and divided by 255: 0xFF336699 gives 0.2, 0.4,
    // 0.6 with opacity 1, and 0x80FF0000 gives 1, 0, 0 with 128/255 = 0.501961.
    const std::string m0 = "m0(0.2,0.4,0.6/0.2,0.4,0.6/1/0.5,0.4,0.1/16)";
    const std::string m1 = "m1(1,0,0/1,0,0/0.501961/0.5,0.4,0.1/16)";
    // The whole sequence is compared, so order counts: entities are built one by one, the export
    // call follows, and then an instance is deleted before its object. The empty middle entity
    // leaves just its begin and end lines.
    const std::vector<std::string> expected = {
        "Quentor\tlmBeginAreaObj\t0\t90",
        "Quentor\tlmAreaObjAddPol\t1\t3\t(0,0.5,0,0,0)(1,0.5,-1,0,0)(2,0.5,-2,0,0)\t-1\t" + m0,
        "Quentor\tlmAreaObjAddPol\t1\t2\t(3,0.5,-3,0,0)(4,0.5,-4,0,0)\t-1\t" + m1,
        "Quentor\tlmAreaObjAddPol\t1\t2\t(5,0.5,-5,0,0)(6,0.5,-6,0,0)\t-1\t" + m0,
        "Quentor\tlmEndAreaObj\t3",
        "Quentor\tlmMakeIObj\t3\t0\t0\t-1\t0\tidentity",
        "Quentor\tlmBeginAreaObj\t0\t90",
        "Quentor\tlmEndAreaObj\t0",
        "Quentor\tlmBeginAreaObj\t0\t90",
        "Quentor\tlmAreaObjAddPol\t1\t3\t(0,0.5,0,0,0)(1,0.5,-1,0,0)(2,0.5,-2,0,0)\t-1\t" + m1,
        "Quentor\tlmEndAreaObj\t1",
        "Quentor\tlmMakeIObj\t1\t0\t0\t-1\t0\tidentity",
        // Two instances in group 0; the group block: not visible, without layers, its name.
        "Rasko\tExportO2C_NoDialog\t2\t3/0,1/0\t1\t0\t-1\t004700720075007000700065006e004e0061006d0065\tcleared\t" +
            hexName,
        "Quentor\tlmDelIObj\t3",
        "Quentor\tlmDelObj\t3",
        "Quentor\tlmDelIObj\t1",
        "Quentor\tlmDelObj\t1",
    };
    EXPECT_EQ(f.journal.Lines(), expected);

    // The polygons stay after the export; the materials are made again for each export.
    ASSERT_EQ(o2c->O2cExportToFile(Bstr(file)), S_OK);
    // The journal keeps growing, so 17 lines become 34; the content of the second run is not
    // compared.
    EXPECT_EQ(f.journal.Lines().size(), 2 * expected.size());
    EXPECT_EQ(o2c->O2cFinishExport(), S_OK);
}

TEST(HelvikO2c, EmptyAndFailedExports)
{
    O2cFixture f;
    ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
    ComPtr<IKwo2cWrapper> o2c = object.As<IKwo2cWrapper>();
    ASSERT_EQ(o2c->O2cStartExport(), S_OK);
    // An export without entities still calls the library, with a count of 0 and an empty list, and
    // succeeds.
    ASSERT_EQ(o2c->O2cExportToFile(Bstr(f.empty.file("none.o2c"))), S_OK);
    ASSERT_EQ(f.journal.Lines().size(), 1u);
    // With 0 as its start position, rfind can match at the front only, so this tests a prefix and
    // leaves the rest of the line open.
    EXPECT_EQ(f.journal.Lines()[0].rfind("Rasko\tExportO2C_NoDialog\t0\t\t1\t", 0), 0u);

    ASSERT_EQ(o2c->O2cNewEntity(), S_OK);
    ASSERT_EQ(Add(o2c.get(), 3, {3}, {0xFF000000u}), S_OK);
    ScopedEnv failing("KW_FAKE_RESULT", "0");
    EXPECT_EQ(o2c->O2cExportToFile(Bstr(f.empty.file("fails.o2c"))), E_FAIL);
    const auto info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "O2C export failed");
    const auto lines = f.journal.Lines();
    // Also keeps the unsigned subtraction below from wrapping when there are fewer than three
    // lines.
    ASSERT_GE(lines.size(), 3u);  // cleaned up after the failed export
    EXPECT_EQ(lines[lines.size() - 3].rfind("Rasko\tExportO2C_NoDialog\t1\t", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2], "Quentor\tlmDelIObj\t1");
    EXPECT_EQ(lines[lines.size() - 1], "Quentor\tlmDelObj\t1");
}

TEST(HelvikO2c, MissingLibraryShowsItsBoxAndTheExportCallsNothing)
{
    O2cFixture f;
    // Replaces the fixture's search path with one that lacks Quentor. Being declared later, it is
    // destroyed before the fixture.
    ScopedEnv onlyPreview("KW_DLL_PATH", FakeFolder("o2c_rasko").c_str());
    ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
    ComPtr<IKwo2cWrapper> o2c = object.As<IKwo2cWrapper>();
    // A missing library shows a box but does not fail the start; the error reaches the client at
    // the export, at the first function that is not bound.
    ASSERT_EQ(o2c->O2cStartExport(), S_OK);
    EXPECT_EQ(f.ui.Texts(), std::vector<std::string>{"File \"\"Quentor.dll\"\" not found or not loadable. Error: 126"});
    ASSERT_EQ(o2c->O2cNewEntity(), S_OK);
    ASSERT_EQ(Add(o2c.get(), 3, {3}, {0xFF000000u}), S_OK);
    EXPECT_EQ(o2c->O2cExportToFile(Bstr(f.empty.file("x.o2c"))), E_UNEXPECTED);
    const auto info = GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Description, "Function \"lmBeginAreaObj\" is not bound");
    // Building the entity comes before the export call, so Rasko is not called either, although it
    // was found.
    EXPECT_TRUE(f.journal.Lines().empty());
}

TEST(HelvikO2c, TheObjectFreesAllItsParts)
{
    O2cFixture f;
    const std::string quentor = FakeFolder("o2c_quentor") + "/Quentor.dll";
    const std::string pellar = FakeFolder("pellar") + "/Pellar.dll";
    const std::string sorvin = FakeFolder("sorvin") + "/Sorvin.dll";
    {
        ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
        // Neither a finish nor a close call follows in this block, so releasing the object has to
        // unload the libraries. The pointers from As are temporaries, which leaves `object` as the
        // one lasting reference.
        ASSERT_EQ(object.As<IKwo2cWrapper>()->O2cStartExport(), S_OK);
        {
            // The folder is taken when the binding is created, so this scope may end before
            // RbDachOpen loads the library; the Collada binding below works the same way.
            ScopedProgramFolder roofFolder(FakeFolder("pellar"));
            ASSERT_EQ(object.As<IKwRbDachWrapper>()->RbDachCreate(), S_OK);
        }
        {
            ScopedProgramFolder colladaFolder(FakeFolder("sorvin"));
            ASSERT_EQ(object.As<IKwColladaWrapper>()->ColladaCreate(), VARIANT_TRUE);
        }
        ASSERT_EQ(object.As<IKwRbDachWrapper>()->RbDachOpen(), VARIANT_TRUE);
        ASSERT_EQ(object.As<IKwColladaWrapper>()->ColladaOpen(), VARIANT_TRUE);
        // Without these three checks, the ones after the block would also pass if nothing had been
        // loaded.
        EXPECT_TRUE(IsModuleLoaded(quentor));
        EXPECT_TRUE(IsModuleLoaded(pellar));
        EXPECT_TRUE(IsModuleLoaded(sorvin));
    }
    EXPECT_FALSE(IsModuleLoaded(quentor));
    EXPECT_FALSE(IsModuleLoaded(pellar));
    EXPECT_FALSE(IsModuleLoaded(sorvin));
}

}  // namespace
}  // namespace kw
