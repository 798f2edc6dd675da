/*
 * Builds small branding libraries in a temporary folder and checks what the OEM record handler
 * makes of them. The handler finds Nuvak.DLL beside the module path set by the fixture, checks its
 * version, descrambles its resources and passes text lines and pictures to a FakeOemRecord, which
 * notes the order of the calls. Loading also changes process-wide values such as the current
 * module and the display names, so the fixture restores them after each test. Further tests cover
 * the scrambling and the version record on which the handler's libraries depend.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "FakeOemRecord.h"
#include "Modules.h"
#include "PictureBytes.h"
#include "QUtils_Files.h"
#include "QVars.h"
#include "ResourceWriter.h"
#include "StdTbServices.h"
#include "TempDir.h"
#include "TextCodec.h"
#include "c_CRYPT.h"
#include "c_OemRecordHandlerImpl.h"

namespace kw {
namespace {

using kwtest::FakeOemRecord;
using kwtest::ResourceWriter;

// Each picture resource gets its own colour, so a single pixel tells which one was loaded.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

std::string Solid(uint32_t rgb) { return kwtest::MakeBitmap(2, 2, 24, [rgb](int, int) { return rgb; }); }

// The 37 lines of a full branding text; tests change single lines.
std::vector<std::string> FullLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 37; ++i) lines.push_back("Line " + std::to_string(i));
    // Five parts, each closed by a semicolon. The first has 45 characters, more than the 40 that
    // the main display name keeps.
    lines[0] = "TORVIK ULTIMATE EDITION WITH A VERY LONG NAME;Castora Bau;TESSLY PRO;Part Four;Part Five;";
    lines[1] = std::string(300, 'a');
    lines[12] = "www.castora.example";
    lines[15] = "Key:=Value";
    lines[19] = "  https://two.example  ";
    lines[20] = "castora\\ava.ini";
    lines[24] = std::string(300, 'w');
    lines[32] = "tessly";
    return lines;
}

std::string Join(const std::vector<std::string>& lines, const char* eol = "\r\n")
{
    std::string text;
    // The break goes between lines only, so a test that wants a final one must add it.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? eol : "") + lines[i];
    return text;
}

class OemRecordHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library need not exist: its folder is what counts, as the handler looks for
        // Nuvak.DLL there.
        SetOwnModulePath(dir.file("libNorvane_X.so"));
        savedModul = CurrentModul;
        CurrentModul = t_Modul::KRONWALD;
    }
    void TearDown() override
    {
        // These values are global and would otherwise leak into later tests.
        SetOwnModulePath("");
        CurrentModul = savedModul;
        ResetProductDisplayNames();
        SetOemDefaultWebAddress2("");
    }

    // The branding library with the text and the usual pictures (more through extra).
    void WriteNuvak(const std::string& text, const std::function<void(ResourceWriter&)>& extra = nullptr,
                    const std::string& fileName = "Nuvak.DLL")
    {
        // 32001 is the text and 32006 the main picture. Picture 0 depends on the module: 32005 for
        // Tessly, 32007 for Drevik and 32004 for KRONWALD.
        ResourceWriter w;
        w.Add(uint16_t{302}, uint16_t{32001}, 1031, text);
        w.Add(uint16_t{300}, uint16_t{32006}, 0, Solid(kRed));
        w.Add(uint16_t{300}, uint16_t{32004}, 0, Solid(kBlue));
        w.Add(uint16_t{300}, uint16_t{32005}, 1031, Solid(kGreen));
        w.Add(uint16_t{300}, uint16_t{32007}, 0, Solid(kYellow));
        // Runs before the file is written, so what it adds ends up in the same library.
        if (extra) extra(w);
        w.WriteTo(dir.file(fileName));
    }

    // Loads a fresh record with three pictures; the exception text or "" in *error.
    std::unique_ptr<FakeOemRecord> Load(std::string* error = nullptr)
    {
        auto record = std::make_unique<FakeOemRecord>(3);
        record->AddRef();  // held by the test, never freed through Release
        try {
            // Constructed inside the try because opening the library, checking its version and
            // finding its resources can already throw here.
            TOemRecordHandler handler;
            handler.AddRef();
            EXPECT_TRUE(handler.Load(record.get()));
            if (error) *error = "";
        } catch (const ENUVAKException& e) {
            // Without an error pointer an exception fails the test. With one, the text is handed
            // out and the record is still returned, so callers can see how far it was filled.
            if (!error) ADD_FAILURE() << e.Message();
            if (error) *error = e.Message();
        }
        return record;
    }

    kwtest::TempDir dir;
    t_Modul savedModul{};
};

TEST_F(OemRecordHandlerTest, LoadFillsTheRecordInItsOrder)
{
    WriteNuvak(Join(FullLines()), [](ResourceWriter& w) {
        w.Add(uint16_t{300}, uint16_t{32008}, 0, kwtest::MakeJpeg(8, 8, 0x808080));
        w.Add(uint16_t{300}, uint16_t{32010}, 0, kwtest::MakeJpeg(8, 8, 0x202020));  // the record has no picture 3
    });
    const ComPtr<IOemRecordHandler> factoryMade = TCoFactory::CoCreateOemRecordHandler();
    ASSERT_TRUE(factoryMade);
    auto record = std::make_unique<FakeOemRecord>(3);
    record->AddRef();
    ASSERT_TRUE(factoryMade->Load(record.get()));
    const FakeOemRecord& r = *record;

    std::vector<std::string> order = {"line 32", "line 31", "part 1", "part 2", "part 3", "part 4", "part 5",
                                      "product", "maker"};
    for (int line = 1; line <= 28; ++line) {
        if (line == 15) continue;
        order.push_back("line " + std::to_string(line));
        if (line == 10) order.push_back("flag");
        if (line == 12) order.push_back("line 12");  // stored again without "www."
    }
    for (const char* c : {"line 29", "line 30", "line 33", "line 34", "line 35", "line 36", "main picture"})
        order.push_back(c);
    EXPECT_EQ(r.calls, order);

    EXPECT_EQ(CurrentModul, t_Modul::Tessly);
    // Cut to 40 characters, while part 1 of the record keeps the full 45.
    EXPECT_EQ(MainProductDisplayName, "TORVIK ULTIMATE EDITION WITH A VERY LONG");
    EXPECT_EQ(TesslyDisplayName, "TESSLY PRO");
    EXPECT_EQ(r.parts.at(1), "TORVIK ULTIMATE EDITION WITH A VERY LONG NAME");
    EXPECT_EQ(r.parts.at(5), "Part Five");
    // Tessly takes its product name from part 3; the other modules tested here use part 1.
    EXPECT_EQ(r.currentProductName, "TESSLY PRO");
    EXPECT_EQ(r.makerName, "KRONWALD");
    EXPECT_TRUE(r.flag);
    EXPECT_EQ(r.lines.at(1), std::string(255, 'a'));
    EXPECT_EQ(r.lines.at(24), std::string(300, 'w'));
    EXPECT_EQ(r.lines.at(12), "castora.example");
    EXPECT_EQ(r.lines.count(15), 0u);
    // The blanks around the address are trimmed.
    EXPECT_EQ(r.lines.at(19), "https://two.example");
    EXPECT_EQ(r.lines.at(20), "castora\\ava.ini");
    EXPECT_EQ(r.lines.at(35), "Line 35");
    EXPECT_EQ(r.lines.at(36), "Line 36");

    ASSERT_NE(r.mainPicture, nullptr);
    EXPECT_EQ(r.mainPicture->Width(), 2);
    // Pixel puts a full alpha byte in front of the colour, so red reads as 0xFFFF0000.
    EXPECT_EQ(r.mainPicture->Pixel(1, 1), 0xFF000000u | kRed);
    EXPECT_EQ(r.pictures[0]->Pixel(0, 0), 0xFF000000u | kGreen);  // Tessly's picture 0
    // Picture 1 comes from JPEG resource 32008, which is loaded for the brand Castora Bau in part
    // 2.
    ASSERT_EQ(r.pictures[1]->Width(), 8);
    const uint32_t grey = r.pictures[1]->Pixel(4, 4);
    // JPEG is lossy, so each colour channel may differ from 0x80 by up to 3.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((grey >> shift) & 0xFF), 0x80, 3);
    EXPECT_TRUE(r.pictures[2]->Empty());  // no resource 32009: no failure
}

TEST_F(OemRecordHandlerTest, LineRulesAndDefaults)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> edit;
        std::function<void(const FakeOemRecord&)> check;
    } cases[] = {
        {"exactly 35 lines, empty addresses, unknown module",
         [](auto& l) {
             // The smallest accepted text; 34 lines raise "Invalid stream format".
             l.resize(35);
             l[19] = "";
             l[20] = "";
             l[32] = "Nothing";
         },
         [](const FakeOemRecord& r) {
             EXPECT_EQ(r.lines.count(35) + r.lines.count(36), 0u);
             EXPECT_EQ(r.lines.at(19), "https://example.invalid/");
             EXPECT_EQ(r.lines.at(20), "kronwald\\torvik\\ava.ini");
             EXPECT_EQ(CurrentModul, t_Modul::KRONWALD);
             EXPECT_EQ(r.pictures[0]->Pixel(0, 0), 0xFF000000u | kBlue);
             EXPECT_EQ(r.currentProductName, "TORVIK ULTIMATE EDITION WITH A VERY LONG NAME");
         }},
        {"line 35 starting with _",
         [](auto& l) { l[35] = "_not wanted"; },
         [](const FakeOemRecord& r) { EXPECT_EQ(r.lines.count(35) + r.lines.count(36), 0u); }},
        {"36 lines", [](auto& l) { l.resize(36); },
         [](const FakeOemRecord& r) { EXPECT_EQ(r.lines.count(35), 0u); }},
        {"scheme in front of www.", [](auto& l) { l[12] = "http://www.x.de"; },
         [](const FakeOemRecord& r) { EXPECT_EQ(r.lines.at(12), "://www.x.de"); }},
        {"address without www.", [](auto& l) { l[12] = "example.org"; },
         [](const FakeOemRecord& r) { EXPECT_EQ(r.lines.at(12), "example.org"); }},
        {"two parts", [](auto& l) { l[0] = "Alpha;Beta"; },
         [](const FakeOemRecord& r) {
             EXPECT_EQ(r.parts.at(1), "Alpha");
             // A part counts only when a semicolon closes it, so Beta is dropped. In the next case
             // even Alpha is, as that line has no semicolon.
             for (int p = 2; p <= 5; ++p) EXPECT_EQ(r.parts.at(p), "") << p;
             EXPECT_EQ(TesslyDisplayName, "");
         }},
        {"no separator", [](auto& l) { l[0] = "Alpha"; },
         [](const FakeOemRecord& r) { EXPECT_EQ(r.parts.at(1), ""); }},
        {"Drevik", [](auto& l) { l[32] = "DREVIK"; },
         [](const FakeOemRecord& r) {
             // Module names are matched without regard to case.
             EXPECT_EQ(CurrentModul, t_Modul::Drevik);
             EXPECT_EQ(r.pictures[0]->Pixel(0, 0), 0xFF000000u | kYellow);
             EXPECT_EQ(r.currentProductName, "TORVIK ULTIMATE EDITION WITH A VERY LONG NAME");
         }},
        {"not the JPEG brand", [](auto& l) { l[0] = "A;Other;C;D;E;"; },
         [](const FakeOemRecord& r) { EXPECT_TRUE(r.pictures[1]->Empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise a case would start with the module that the one before it selected.
        CurrentModul = t_Modul::KRONWALD;
        std::vector<std::string> lines = FullLines();
        c.edit(lines);
        // The JPEG is present in each case, so an empty picture 1 can only come from the brand
        // name.
        WriteNuvak(Join(lines), [](ResourceWriter& w) { w.Add(uint16_t{300}, uint16_t{32008}, 0, kwtest::MakeJpeg(4, 4, 0)); });
        const auto record = Load();
        c.check(*record);
    }
}

TEST_F(OemRecordHandlerTest, TextEncodingsAndLineBreaks)
{
    std::vector<std::string> lines = FullLines();
    lines.resize(35);
    // A lone FC byte is not valid UTF-8, so the text has to be read as CP1252, where it is the
    // letter ü.
    lines[2] = "M\xFCller";  // CP1252
    WriteNuvak(Join(lines, "\n") + "\n");  // the final break adds no line 35
    auto record = Load();
    EXPECT_EQ(record->lines.at(2), "M\u00fcller");
    EXPECT_EQ(record->lines.count(35), 0u);

    lines[2] = "Gr\u00fc\u00dfe \u20ac";
    WriteNuvak("\xEF\xBB\xBF" + Join(lines, "\r"));
    record = Load();
    EXPECT_EQ(record->lines.at(2), "Gr\u00fc\u00dfe \u20ac");
    EXPECT_EQ(record->lines.count(0), 0u);  // line 0 goes in parts only
    EXPECT_EQ(record->parts.at(2), "Castora Bau");

    const std::u16string utf16 = u"\uFEFF" + Utf8ToUtf16(Join(lines));
    std::string bytes;
    for (char16_t u : utf16) {
        // Low byte first: the mark U+FEFF becomes FF FE and the euro sign U+20AC becomes AC 20.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    WriteNuvak(bytes);
    record = Load();
    EXPECT_EQ(record->lines.at(2), "Gr\u00fc\u00dfe \u20ac");
}

TEST_F(OemRecordHandlerTest, FailuresCarryTheirTexts)
{
    const std::string nuvak = dir.file("Nuvak.DLL");
    // Only constructs the handler, so the errors collected here arise before any Load call.
    auto createError = [&]() -> std::string {
        try {
            TOemRecordHandler handler;
            handler.AddRef();
            return "";
        } catch (const ENUVAKException& e) {
            return e.Message();
        }
    };
    EXPECT_EQ(createError(), "Cannot open file " + nuvak);
    SetOwnModulePath("libNorvane_X.so");  // no folder known: nothing is searched elsewhere
    EXPECT_EQ(createError(), "Cannot open file Nuvak.DLL");
    SetOwnModulePath(dir.file("libNorvane_X.so"));

    ResourceWriter old;
    // The text resource is in place, so only the version can be the reason for the refusal.
    old.SetVersion(2699, 0, 0, 0);
    old.Add(uint16_t{302}, uint16_t{32001}, 0, Join(FullLines()));
    old.WriteTo(nuvak);
    EXPECT_EQ(createError(), "Invalid file version: " + nuvak);

    // A file that is no container has no readable version and is reported in the same way as one
    // that is too old.
    kwtest::WriteFileBytes(nuvak, "MZ not a container");
    EXPECT_EQ(createError(), "Invalid file version: " + nuvak);

    // The version passes here, and the handler then fails because the container holds no
    // resources.
    ResourceWriter().WriteTo(nuvak);
    EXPECT_EQ(createError(), "Resource " + nuvak + " not found");

    std::string error;
    std::vector<std::string> lines = FullLines();
    lines.resize(34);
    WriteNuvak(Join(lines));
    Load(&error);
    EXPECT_EQ(error, "Invalid stream format");

    ResourceWriter picturesOnly;
    picturesOnly.Add(uint16_t{300}, uint16_t{32006}, 0, Solid(kRed));
    // Language 1033 is not accepted for the text, whereas 1031 and 0 are. The picture lets the
    // constructor succeed, so the error comes from the load.
    picturesOnly.Add(uint16_t{302}, uint16_t{32001}, 1033, "English only");
    picturesOnly.WriteTo(nuvak);
    Load(&error);
    EXPECT_EQ(error, "Resource 32001 not found");
    TOemRecordHandler handler;
    handler.AddRef();
    TStrings strings{"kept"};
    EXPECT_THROW(handler.LoadAsStrings(&strings), ENUVAKException);
    // The exception must come before the caller's list is touched.
    EXPECT_EQ(strings, TStrings{"kept"});
    try {
        // The missing resource is reported even with a null list, so the lookup happens first.
        handler.LoadAsStrings(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ENUVAKException& e) {
        EXPECT_EQ(e.Message(), "Resource 32001 not found");
    }
    // A null record gives false instead of an exception, although the text is missing here as
    // well.
    EXPECT_FALSE(handler.Load(nullptr));
}

TEST_F(OemRecordHandlerTest, UndecodablePicturesFailWithTheirNameAndTheProcessGoesOn)
{
    std::string jpeg = kwtest::MakeJpeg(16, 16, 0x336699);
    std::string bmp = Solid(kRed);
    // Takes the string by value, so the good picture stays intact for the next entry.
    auto patched = [](std::string s, std::size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
    // FF C0 marks the baseline frame header. Two marker bytes, two length bytes and one precision
    // byte precede the height, so height and width start at offset 5; the patch below sets both to
    // 32767.
    const std::size_t sof = jpeg.find("\xFF\xC0", 0, 2);
    ASSERT_NE(sof, std::string::npos);
    std::string corrupt = jpeg;
    // Spoils the second half but leaves the last two bytes, so the data still ends with its end
    // marker.
    for (std::size_t i = corrupt.size() / 2; i < corrupt.size() - 2; ++i) corrupt[i] = static_cast<char>(0xA5);
    const std::pair<std::string, std::string> badJpegs[] = {
        {"truncated", jpeg.substr(0, jpeg.size() / 2)},
        {"corrupt", corrupt},
        {"oversized", patched(jpeg, sof + 5, "\x7F\xFF\x7F\xFF")},
        {"not a JPEG", "hello"},
    };
    // The data starts directly with the 40-byte bitmap header: size at offset 0, width at 4,
    // height at 8, bit count at 14 and compression at 16. The oversized entry sets width and
    // height to 16384. Explicit lengths keep the zero bytes in the strings.
    const std::pair<std::string, std::string> badBitmaps[] = {
        {"header size", patched(bmp, 0, std::string("\x29", 1))},
        {"zero width", patched(bmp, 4, std::string(4, '\0'))},
        {"negative height", patched(bmp, 8, "\xFE\xFF\xFF\xFF")},
        {"bit count", patched(bmp, 14, std::string("\x07", 1))},
        {"rows cut", bmp.substr(0, bmp.size() - 1)},
        {"oversized", patched(bmp, 4, std::string("\x00\x40\x00\x00\x00\x40\x00\x00", 8))},
        {"compressed", patched(bmp, 16, std::string("\x01", 1))},
    };
    std::vector<std::string> lines = FullLines();
    lines[32] = "Torvik";
    for (const auto& [what, bytes] : badJpegs) {
        SCOPED_TRACE(what);
        // A structured binding cannot be captured by a lambda in C++17, hence the named reference.
        const std::string& jpegBytes = bytes;
        WriteNuvak(Join(lines), [&jpegBytes](ResourceWriter& w) { w.Add(uint16_t{300}, uint16_t{32008}, 0, jpegBytes); });
        std::string error;
        const auto record = Load(&error);
        EXPECT_EQ(error, "Invalid picture resource 32008");
        // The picture stays empty, so no half-decoded image reaches the record.
        EXPECT_TRUE(record->pictures[1]->Empty());
    }
    for (const auto& [what, bytes] : badBitmaps) {
        SCOPED_TRACE(what);
        // WriteNuvak would already add a valid 32006, so the library is put together by hand.
        ResourceWriter w;
        w.Add(uint16_t{302}, uint16_t{32001}, 0, Join(lines));
        w.Add(uint16_t{300}, uint16_t{32006}, 0, bytes);
        w.WriteTo(dir.file("Nuvak.DLL"));
        std::string error;
        const auto record = Load(&error);
        EXPECT_EQ(error, "Invalid picture resource 32006");
        EXPECT_EQ(record->mainPicture, nullptr);
    }
    // Progressive images load as well.
    WriteNuvak(Join(lines), [](ResourceWriter& w) { w.Add(uint16_t{300}, uint16_t{32008}, 0, kwtest::MakeJpeg(24, 9, 0xFFFFFF, true)); });
    EXPECT_EQ(Load()->pictures[1]->Height(), 9);
}

TEST_F(OemRecordHandlerTest, ResourcesAreDescrambledOnceAndReadAfresh)
{
    WriteNuvak(Join(FullLines()), nullptr, "nuvak.dll");  // found whatever its case
    TOemRecordHandler handler;
    handler.AddRef();
    // The handler reports the name as it is on disk, not the spelling it searched for.
    EXPECT_EQ(handler.NuvakName(), dir.file("nuvak.dll"));
    TResourceItem* first = handler.GetResource(302, 32001);
    ASSERT_NE(first, nullptr);
    // A copy, to compare with what later calls return.
    const std::vector<uint8_t> clear = first->ResourceData()->Content();
    EXPECT_EQ(std::string(clear.begin(), clear.begin() + 6), "TORVIK");
    // Scrambling twice restores the input, so descrambling the same bytes a second time would turn
    // them back into unreadable data.
    EXPECT_EQ(handler.GetResource(302, 32001)->ResourceData()->Content(), clear);
    // The stream must be at its start again for the next reader.
    EXPECT_EQ(handler.GetResource(302, 32001)->ResourceData()->Position(), 0u);
    EXPECT_EQ(handler.GetResource(300, 32999), nullptr);

    TStrings strings{"old"};
    // The old entry is replaced, not added to.
    EXPECT_TRUE(handler.LoadAsStrings(&strings));
    EXPECT_EQ(strings, FullLines());
    EXPECT_TRUE(handler.LoadAsStrings(&strings));  // bytes were released: read and descrambled again
    EXPECT_EQ(strings, FullLines());
    auto record = std::make_unique<FakeOemRecord>(1);
    record->AddRef();
    EXPECT_TRUE(handler.Load(record.get()));
    EXPECT_TRUE(handler.Load(record.get()));
    EXPECT_EQ(record->lines.at(3), "Line 3");
}

TEST(Crypt, KnownAnswerAndInvolution)
{
    // With zero bytes as input the output shows the low byte of each generated value, for example
    // 0xAC from 0x68AC.
    uint8_t zeros[6] = {};
    CryptBuffer(zeros, sizeof zeros);
    // s = (0x1234, 0x5678, 0x9ABC): 0x68AC, 0xF134, 0x0377 (66408 - 65521), 0x59EF, ...
    EXPECT_EQ(zeros[0], 0xAC);
    EXPECT_EQ(zeros[1], 0x34);
    EXPECT_EQ(zeros[2], 0x77);
    EXPECT_EQ(zeros[3], 0xEF);
    TCryptGenerator g;
    // Two values below the modulus add up to less than twice the modulus, so one subtraction is
    // enough to bring the sum back into range.
    for (int i = 0; i < 100000; ++i) ASSERT_LT(g.Next(), kCryptModulus);

    std::vector<uint8_t> data(4099);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::vector<uint8_t> original = data;
    CryptBuffer(data.data(), data.size());
    EXPECT_NE(data, original);
    // The same call scrambles and descrambles; there is no separate inverse.
    CryptBuffer(data.data(), data.size());
    EXPECT_EQ(data, original);
    // An empty buffer may come with a null pointer.
    CryptBuffer(nullptr, 0);
}

TEST(FileVersion, ContainersGiveTheirVersionRecord)
{
    kwtest::TempDir dir;
    ResourceWriter w;
    w.SetVersion(2700, 3, 2018, 928, " 2700.3 ");
    w.WriteTo(dir.file("Nuvak.DLL"));
    t_Version v{};
    GetFileVersion(v, dir.file("Nuvak.DLL"));
    EXPECT_EQ(v.MainVersion, 2700);
    EXPECT_EQ(v.Build, 928);
    // The second number is padded to two digits here, so 3 becomes 03.
    EXPECT_EQ(v.Text.str(), "2700.03.2018.928");
    // The product version is the given text without its outer blanks.
    EXPECT_EQ(v.sProduktVersion.str(), "2700.3");
    w.SetVersion(2700, 0, 0, 0, "");
    w.WriteTo(dir.file("Nuvak.DLL"));
    GetFileVersion(v, dir.file("Nuvak.DLL"));
    // An empty product text is replaced by the first two numbers, this time without padding.
    EXPECT_EQ(v.sProduktVersion.str(), "2700.0");
    kwtest::WriteFileBytes(dir.file("Nuvak.DLL"), "KWRS broken");
    GetFileVersion(v, dir.file("Nuvak.DLL"));
    // The record still holds 2700 from the call before, so a broken file has to reset it to 0.
    EXPECT_EQ(v.MainVersion, 0);
}

}  // namespace
}  // namespace kw
