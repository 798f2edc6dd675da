// The installed-versions reader: where ava.ini is found, how its sections become versions,
// and the version number read with "." whatever the process separator is.
#include <gtest/gtest.h>

#include <filesystem>

#include "FormatSettings.h"
#include "Folders.h"
#include "TempDir.h"
#include "TorvikVersionInformation.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Checks how installed versions are read from an ava.ini below the common application data folder,
// which SetUp redirects to a temporary directory. The path runs from FindTorvikIni, which picks
// the file and the OEM name, through SplitTorvikSection, which cuts a section name into name and
// version, to InstalledTorvikVersions, which turns sections into entries. The redirected folder
// and the decimal separator are process-wide, so each is put back after use.
class TorvikVersionsTest : public ::testing::Test {
protected:
    void SetUp() override { SetKnownFolder(TKnownFolder::CommonAppData, dir.path().string()); }
    void TearDown() override { SetKnownFolder(TKnownFolder::CommonAppData, ""); }

    // Writes an ini below the common folder; returns its path.
    std::string WriteIni(const std::string& relative, const std::string& text) {
        const fs::path p = dir.path() / relative;
        fs::create_directories(p.parent_path());
        kwtest::WriteFileBytes(p.string(), text);
        return p.string();
    }
    // An empty file is enough: the reader needs the path in ExeName to exist and does not look
    // inside.
    std::string Program(const std::string& name) {
        const std::string p = dir.file(name);
        fs::create_directories(fs::path(p).parent_path());
        kwtest::WriteFileBytes(p, "");
        return p;
    }

    kwtest::TempDir dir;
};

// The second case writes the winning file last and expects index 2, so the order of places
// decides, not the order of creation. With no file at all the name is empty, yet the OEM name is
// still "Dunmar".
TEST_F(TorvikVersionsTest, FirstExistingPlaceWinsWithItsOEMName) {
    struct Case {
        std::vector<std::string> Files;
        int Expected;  // index into Files, -1 = none
        const char* OEM;
    } cases[] = {
        {{"pavlin/ava.ini"}, 0, "Pavlin"},
        {{"Dunmar/RUR/ava.ini", "pavlin/ava.ini", "kronwald/torvik/ava.ini"}, 2, "Torvik"},
        {{"Dunmar/RUR/ava.ini"}, 0, "Dunmar"},
        {{"KRONWALD/Torvik/AVA.INI"}, 0, "Torvik"},
        {{}, -1, "Dunmar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.OEM);
        std::vector<std::string> written;
        for (const std::string& f : c.Files) written.push_back(WriteIni(f, "[x]\r\n"));
        const TTorvikIni ini = FindTorvikIni();
        // Compared with the path as written, so the upper-case KRONWALD case must return the
        // spelling on disk.
        EXPECT_EQ(ini.FileName, c.Expected < 0 ? std::string() : written[static_cast<size_t>(c.Expected)]);
        EXPECT_EQ(ini.OEMName, c.OEM);
        // Without this, the kronwald file of the second case would still win in the third, which
        // expects Dunmar.
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    }
}

TEST_F(TorvikVersionsTest, SectionNameSplit) {
    // The expectations fit a cut four characters before the first dot: "Torvik2700.0" gives
    // "Torvik" and "2700.0", while "27.0" has too few characters there and gives two empty
    // strings. The literal with the umlaut is split so that the hex escape does not take in the
    // "f".
    struct Case {
        const char* Section;
        const char* Name;
        const char* Version;
    } cases[] = {
        {"2700.0", "OEM", "2700.0"},      {"X2700.0", "X", "2700.0"}, {"Torvik2700.0", "Torvik", "2700.0"},
        {"27.0", "", ""},                 {"NoDot", "", ""},          {".5", "", ""},
        {"Pr\xC3\xBC""f2700.1.2", "Pr\xC3\xBC""f", "2700.1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Section);
        // The second argument stands in when nothing precedes the version, as in "2700.0".
        const auto [name, version] = SplitTorvikSection(c.Section, "OEM");
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(version, c.Version);
    }
}

TEST_F(TorvikVersionsTest, SectionsBecomeVersions) {
    const std::string exe = Program("prod/bin/Torvik.exe");
    const std::string other = Program("other/TORVIK2.EXE");
    WriteIni("pavlin/ava.ini",
             "[LastUsed]\r\nExeName=" + exe + "\r\n"
             "[GaebToolbox]\r\nExeName=" + exe + "\r\n"
             "[Torvik2700.0]\r\nExeName=" + exe + "\r\nSystemPath=/sys/a\r\n"
             "[Gone2700.0]\r\nExeName=" + dir.file("missing.exe") + "\r\n"
             "[Empty2700.0]\r\nExeName=\r\n"
             "[2800.5]\r\nExeName = \"" + other + "\"\r\nVersionName=\r\n");
    const ComPtr<ITorvikVersions> versions = InstalledTorvikVersions();
    // Six sections, two entries: LastUsed and GaebToolbox are skipped by name although their
    // program exists, Gone because its program is missing, Empty because it names none.
    ASSERT_EQ(versions->GetCount(), 2);
    // An index out of range yields a null pointer, not an exception.
    EXPECT_FALSE(versions->GetTorvikInformation(-1));
    EXPECT_FALSE(versions->GetTorvikInformation(2));

    const ComPtr<ITorvikInformation> t = versions->GetTorvikInformation(0);
    EXPECT_EQ(t->GetExeName(), exe);
    EXPECT_EQ(t->GetSystemPath(), "/sys/a");
    EXPECT_EQ(t->GetName(), "Torvik");
    EXPECT_EQ(t->GetVersion(), "2700.0");
    EXPECT_EQ(t->GetVersionName(), "2700.0");  // key absent: the version
    EXPECT_EQ(t->GetOEMName(), "Pavlin");

    const ComPtr<ITorvikInformation> plain = versions->GetTorvikInformation(1);
    // The section is just "2800.5", so the name comes from the OEM name of the pavlin folder.
    EXPECT_EQ(plain->GetName(), "Pavlin");
    EXPECT_EQ(plain->GetVersion(), "2800.5");
    EXPECT_EQ(plain->GetVersionName(), "");  // key present, empty
    EXPECT_EQ(plain->GetSystemPath(), "");

    // The finders hand out copies and ignore case.
    const ComPtr<ITorvikInformation> found = versions->FindSection("TORVIK2700.0");
    ASSERT_TRUE(found);
    EXPECT_NE(found.get(), t.get());
    // Changing the copy must not reach the entry held by the list, which the next check reads.
    found->SetExeName("changed");
    EXPECT_EQ(t->GetExeName(), exe);
    EXPECT_FALSE(versions->FindSection("Torvik2700"));
    // Matches on the bare file name, even though the ini has the path in quotes with blanks around
    // the equals sign. A name with a folder part, as below, finds nothing.
    const ComPtr<ITorvikInformation> byExe = versions->FindInstallation("torvik2.exe");
    ASSERT_TRUE(byExe);
    EXPECT_EQ(byExe->GetSection(), "2800.5");
    EXPECT_FALSE(versions->FindInstallation("bin/Torvik.exe"));

    // Only the exact spelling of the two names is skipped.
    WriteIni("pavlin/ava.ini", "[lastused]\r\nExeName=" + exe + "\r\n[gaebtoolbox]\r\nExeName=" + exe + "\r\n");
    // The ini is read anew by this call. Neither section name holds a version, so a section
    // without one is still listed.
    EXPECT_EQ(InstalledTorvikVersions()->GetCount(), 2);
}

TEST_F(TorvikVersionsTest, VersionNumberReadWithADotAndSeparatorRestored) {
    const char16_t saved = GetDecimalSeparator();
    // A comma as separator shows that parsing does not follow the process setting: "2700.25" must
    // still be read, and "2700,5" must give 0.
    SetDecimalSeparator(u',');
    struct Case {
        const char* Version;
        double Number;
    } cases[] = {{"2700.0", 2700.0}, {"2700.25", 2700.25}, {" -1.5 ", -1.5}, {"2700,5", 0.0},
                 {"abc", 0.0},       {"", 0.0},            {"1e3", 1000.0}, {"1.2.3", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        TTorvikInformation info;
        info.SetVersion(c.Version);
        // Text that is not a number as a whole gives 0, not its leading part: "1.2.3" is not read
        // as 1.2.
        EXPECT_DOUBLE_EQ(info.GetVersionNo(), c.Number);
        // Checked after every case, so the separator must also be restored when the text cannot be
        // read.
        EXPECT_EQ(GetDecimalSeparator(), u',');
    }
    // The loop uses EXPECT, which does not leave the test, so a failed comparison still gets here.
    SetDecimalSeparator(saved);
}

}  // namespace
}  // namespace kw
