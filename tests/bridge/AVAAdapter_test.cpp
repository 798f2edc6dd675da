// The capability answer: declaration line, element order, captions, files and versions.
#include <gtest/gtest.h>

#include <filesystem>

#include <pugixml.hpp>

#include "BridgeTestSupport.h"
#include "Folders.h"
#include "Modules.h"
#include "TextCodec.h"
#include "c_AVAAdapter.h"
#include "c_AVAProcessor.h"
#include "c_Norvane_Utils.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// One product element of the answer. File is the bare library name, and Functions holds element
// names with their UTF-8 captions.
struct ExpectedProduct {
    const char* Element;
    const char* File;
    std::vector<std::pair<const char*, const char*>> Functions;
};

// CheckAnswer walks this list and the answer in step, so order matters. The products have 3, 3, 2,
// 3, 3, 4 and 1 functions, which makes the 19 checked there.
const std::vector<ExpectedProduct>& Expected() {
    // Some captions are split into adjacent literals because a hex escape swallows all hex digits
    // behind it, such as the b of "bernahme". Before the h of "hlen" no split is needed.
    static const std::vector<ExpectedProduct> products = {
        {"Fennick", "Fennick.DLL",
         {{"rfPositionen", "LV-Positionen"}, {"rfKataloge", "Kataloge"}, {"rfKatAktualisieren", "Kataloge aktualisieren"}}},
        {"STLK-Auswahl", "Jandor.DLL",
         {{"rfSTLKTree", "STLK Position ausw\xC3\xA4hlen"},
          {"rfSTLKImport", "STLK Kataloge importieren"},
          {"rfSTLKUpdate", "STLK Katalogliste updaten"}}},
        {"Garrow-budget", "Garrow.DLL",
         {{"rfGarrowKatalogdaten", "Katalogdaten"}, {"rfGarrowTree", "Nabrel \xC3\x9C" "bernahme"}}},
        {"Mornik", "Mornik.DLL",
         {{"rfSQLHalderData", "Datenansicht nach \xC3\x9C" "bernahme"},
          {"rfSQLHalderReport", "Reportdialog nach Daten\xC3\xBC" "bernahme"},
          {"rfSQLHalderCom", "Reportdialog nach Daten\xC3\xBC" "bernahme \xC3\xBC" "ber Com"}}},
        {"KelbrinFDB", "Kelbrin.DLL",
         {{"rfExportLv", "Daten\xC3\xBC" "bernahme eines angegebenen LVs"},
          {"rfExportProject", "Daten\xC3\xBC" "bernahme eines komletten Projekts"},
          {"rfExportStamm", "Stammdaten\xC3\xBC" "bernahme"}}},
        {"Holbeck", "Holbeck.DLL",
         {{"rfSQLExportCreate", "Daten\xC3\xBC" "bernahme eines angegebenen LVs"},
          {"rfSQLExportProject", "Daten\xC3\xBC" "bernahme eines komletten Projekts"},
          {"rfSQLExportStamm", "Stammdaten\xC3\xBC" "bernahme"},
          {"rfSQLExportSettings", "Settings der IniDatei"}}},
        {"Lodmar", "Lodmar.DLL", {{"rfExportResourcen", "Daten\xC3\xBC" "bernahme aller String-Resourcen"}}},
    };
    return products;
}

class AVAAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetKnownFolder(TKnownFolder::CommonAppData, dir.path().string());
        // The own module is a copy of the fake with a version record, saved under the library's
        // name, so its path and version text are both known.
        own = kwtest::CopyFake("version", "Garrow.DLL", dir.file("own"), "libNorvane_X.so");
        SetOwnModulePath(own);
        installed = dir.file("prod/bin") + "/";
        kwtest::CopyFake("std", "Fennick.DLL", installed);
        kwtest::WriteFileBytes(installed + "Torvik.exe", "");
        fs::create_directories(dir.file("pavlin"));
        kwtest::WriteFileBytes(dir.file("pavlin/ava.ini"), "[Torvik2700.0]\r\nExeName=" + installed + "Torvik.exe\r\n");
    }
    // Both settings live outside the fixture, so they are reset here rather than left pointing
    // into this test's folder.
    void TearDown() override {
        SetOwnModulePath("");
        SetKnownFolder(TKnownFolder::CommonAppData, "");
    }

    // Checks the answer's tree against the products; folder = the APath folder with '/'.
    void CheckAnswer(const std::string& answer, const std::string& fennickFile, const std::string& fennickVersion,
                     const std::string& folder) {
        // rfind from position 0 can match at the start alone, which makes this a prefix test. It
        // also ends the check before back() meets an empty answer.
        ASSERT_EQ(answer.rfind("<?xml version=\"1.0\"?>\r\n<Norvane>\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.back(), '\n');
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(answer.c_str()));
        const pugi::xml_node root = doc.document_element();
        EXPECT_STREQ(root.name(), "Norvane");
        EXPECT_EQ(std::string(root.child_value("Filename")), own);
        EXPECT_EQ(std::string(root.child_value("Version")), "2.7.0.12 debug private");

        pugi::xml_node product = root.child("Products").first_child();
        int functions = 0;
        for (const ExpectedProduct& e : Expected()) {
            SCOPED_TRACE(e.Element);
            ASSERT_TRUE(product);
            EXPECT_STREQ(product.name(), e.Element);
            // Fennick's file depends on the installed version, so the caller passes it in. The
            // others are expected under the request's folder, where the tests put no such files,
            // hence NoVersionInfo.
            const bool isFennick = std::string(e.Element) == "Fennick";
            EXPECT_EQ(std::string(product.child_value("Filename")), isFennick ? fennickFile : folder + e.File);
            EXPECT_EQ(std::string(product.child_value("Version")), isFennick ? fennickVersion : "NoVersionInfo");
            pugi::xml_node f = product.child("Functions").first_child();
            for (const auto& [name, caption] : e.Functions) {
                ASSERT_TRUE(f);
                EXPECT_STREQ(f.name(), name);
                EXPECT_STREQ(f.child_value(), caption);
                f = f.next_sibling();
                ++functions;
            }
            EXPECT_FALSE(f);
            product = product.next_sibling();
        }
        EXPECT_FALSE(product);
        EXPECT_EQ(functions, 19);
    }

    kwtest::TempDir dir;
    std::string own;
    std::string installed;
};

// The raw text must hold the escaped folder name, while CheckAnswer compares the parsed one. Both
// spellings of the folder must give the same paths, and the lower-case version must still find its
// ava.ini section.
TEST_F(AVAAdapterTest, AnswerForAFolderWithAnAmpersand) {
    const std::string folder = dir.file("a & <b>");
    fs::create_directories(folder);
    TAVAAdapter adapter(nullptr);
    for (const std::string& form : {folder, folder + "/"}) {
        SCOPED_TRACE(form);
        const std::string answer = adapter.DLLInformation(form, "torvik2700.0");
        EXPECT_NE(answer.find("a &amp; &lt;b&gt;"), std::string::npos);
        CheckAnswer(answer, installed + "Fennick.DLL", "2.7.0.12 debug private", folder + "/");
    }
}

// With no folder given, the own module's folder takes its place. A version that ava.ini does not
// list leaves Fennick without a folder, so its path shrinks to /Fennick.DLL.
TEST_F(AVAAdapterTest, EmptyFolderAndUnknownVersion) {
    TAVAAdapter adapter(nullptr);
    CheckAnswer(adapter.DLLInformation("", "Torvik9999.0"), "/Fennick.DLL", "NoVersionInfo", dir.file("own") + "/");
}

// XML 1.0 cannot express the character 0x01, so building the answer fails, yet the call returns 1.
// The literal is split because the f of "folder" is a hex digit.
TEST_F(AVAAdapterTest, UnwritableTextGivesXmlErrorWhichStillCounts) {
    TAVAProcessor processor;
    kwtest::Var response;
    EXPECT_EQ(processor.ProcessInformation(response.v, "bad\x01" "folder", ""), 1);
    EXPECT_EQ(VariantAsText(response.v), u"XML error");
}

TEST(FileVersionText, FlagsAndMissingRecords) {
    kwtest::TempDir dir;
    const std::string withRecord = kwtest::CopyFake("version", "Garrow.DLL", dir.path().string());
    const std::string without = kwtest::CopyFake("std", "Garrow.DLL", dir.file("plain"));
    EXPECT_EQ(FileVersionText(withRecord), "2.7.0.12 debug private");
    EXPECT_EQ(FileVersionText(without), "NoVersionInfo");
    EXPECT_EQ(FileVersionText(dir.file("missing.DLL")), "NoVersionInfo");

    // Flags are reported as set, even where the record's mask leaves them out.
    std::string bytes = kwtest::ReadFileBytes(withRecord);
    const size_t at = bytes.find("KWVERS01");
    ASSERT_NE(at, std::string::npos);
    const std::string masked = dir.file("masked.DLL");
    // The patch swaps eight bytes for eight, so nothing behind them moves, and the explicit length
    // keeps the leading zero bytes. 0x2B is 0x01 + 0x02 + 0x08 + 0x20, one bit for each of the
    // four words expected below.
    bytes.replace(at + 16, 8, std::string("\0\0\0\0\x2B\0\0\0", 8));  // mask 0, flags 0x2B
    kwtest::WriteFileBytes(masked, bytes);
    EXPECT_EQ(FileVersionText(masked), "2.7.0.12 debug beta private special");
}

}  // namespace
}  // namespace kw
