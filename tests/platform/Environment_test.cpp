/*
 * Tests where the platform layer gets folders, machine and user names, the command line and file
 * spellings from, and the form of new GUIDs. Most lookups follow one order: a value set by the
 * program, then the environment, then a default or the system's answer. Set values and environment
 * variables are shared by the whole process, so each test undoes its own: ScopedEnv covers the
 * variables, and passing an empty value to a setter withdraws the override.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <uuid/uuid.h>

#include "CommandLine.h"
#include "FixedNames.h"
#include "Folders.h"
#include "Interfaces.h"
#include "NewGuid.h"
#include "PathText.h"
#include "SystemNames.h"
#include "TempDir.h"
#include "TestScopes.h"

namespace kw {
namespace {

using kwtest::ScopedEnv;

TEST(Folders, SetterThenEnvironmentThenDefault)
{
    struct Case {
        TKnownFolder folder;
        const char* env;
        std::string fallback;
    } cases[] = {
        {TKnownFolder::Temp, "TMPDIR", kDefaultTempFolder},
        {TKnownFolder::CommonAppData, "KW_COMMON_APPDATA", kDefaultCommonAppDataFolder},
        {TKnownFolder::Windows, "KW_WINDOWS_DIR", kDefaultWindowsFolder},
    };
    for (const auto& c : cases) {
        {
            // The inner scopes end each variable setting before the next one starts, so the cases
            // do not build on each other.
            ScopedEnv unset(c.env, nullptr);
            EXPECT_EQ(GetKnownFolder(c.folder), c.fallback) << c.env;
        }
        {
            // A relative path counts as no setting, and the default applies.
            ScopedEnv relative(c.env, "relative/dir");
            EXPECT_EQ(GetKnownFolder(c.folder), c.fallback) << c.env;
        }
        ScopedEnv set(c.env, "/srv/from-env//");
        EXPECT_EQ(GetKnownFolder(c.folder), "/srv/from-env") << c.env;
        SetKnownFolder(c.folder, "/srv/set/");
        EXPECT_EQ(GetKnownFolder(c.folder), "/srv/set") << c.env;
        // The empty text brings the environment's folder back; without this the override would
        // reach later tests.
        SetKnownFolder(c.folder, "");
        EXPECT_EQ(GetKnownFolder(c.folder), "/srv/from-env") << c.env;
    }
}

TEST(Folders, UserDataFollowsXdgThenHome)
{
    ScopedEnv home("HOME", "/home/anna");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data/anna");
        EXPECT_EQ(GetUserDataFolder(), "/data/anna");
    }
    // With XDG_DATA_HOME unset, the folder is built from HOME.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetUserDataFolder(), "/home/anna/.local/share");
}

TEST(SystemNames, SetterThenEnvironmentThenSystemAndAlwaysSafeAsPathPart)
{
    {
        ScopedEnv env("KW_MACHINE_NAME", nullptr);
        ASSERT_TRUE(GetComputerName().has_value());
        EXPECT_EQ(GetComputerName()->find('.'), std::string::npos);
        EXPECT_LE(GetComputerName()->size(), kComputerNameMaxLength);
    }
    // Separators turn into underscores while the dots may stay: ".._WS_07" is an ordinary name and
    // no longer leads to a parent folder.
    ScopedEnv machine("KW_MACHINE_NAME", "../WS/07");
    EXPECT_EQ(GetComputerName(), ".._WS_07");
    SetComputerName("PC-KASSE");
    EXPECT_EQ(GetComputerName(), "PC-KASSE");
    SetComputerName("");

    // Here the whole name is "..", which would still mean the parent folder, so it is replaced
    // entirely.
    ScopedEnv user("KW_USER_NAME", "..");
    EXPECT_EQ(GetUserName(), "_");
    SetUserName("müller");
    EXPECT_EQ(GetUserName(), "müller");
    SetUserName("");

    {
        ScopedEnv remote("KW_REMOTE_CLIENT", nullptr);
        EXPECT_FALSE(IsRemoteSession());
    }
    ScopedEnv remote("KW_REMOTE_CLIENT", "CLIENT7");
    EXPECT_EQ(GetRemoteSessionClientName(), "CLIENT7");
    SetRemoteSessionClientName("C/8");
    EXPECT_EQ(GetRemoteSessionClientName(), "C_8");
    SetRemoteSessionClientName("");
}

TEST(PathText, SanitizeAndJoin)
{
    // Backslash, slash and line feed each become one underscore, so the length stays the same.
    EXPECT_EQ(SanitizePathComponent("a\\b/c\nd"), "a_b_c_d");
    EXPECT_EQ(SanitizePathComponent(""), "_");
    EXPECT_EQ(SanitizePathComponent("."), "_");
    EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
    // An empty folder adds no slash, which would turn the relative name into an absolute path.
    EXPECT_EQ(JoinPath("", "b"), "b");
    // The root keeps one slash, as stripping them all would leave an empty path.
    EXPECT_EQ(StripTrailingSlashes("///"), "/");
}

TEST(CommandLine, RegisteredLineWinsOverTheProcessLine)
{
    // Kept so that the end of the test can show the process line is back.
    const auto own = GetCommandLine();
    ASSERT_FALSE(own.empty());
    SetCommandLine({"/opt/app/run", "PROZENT", "x y"});
    // The program name is parameter 0 and is not counted: three entries give 2. Indexes outside
    // the line give empty text.
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), "/opt/app/run");
    EXPECT_EQ(ParamStr(2), "x y");
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(-1), "");
    SetCommandLine({});
    EXPECT_EQ(GetCommandLine(), own);
}

TEST(FixedNames, ExactSpellingFirstThenAnyCase)
{
    kwtest::TempDir dir;
    const auto root = dir.path().string();
    std::filesystem::create_directories(dir.path() / "Kronwald" / "TORVIK");
    // DATA.QDC and data.qdc must be two separate files, so the temporary folder has to be on a
    // case-sensitive file system.
    kwtest::WriteFileBytes(dir.file("Kronwald/TORVIK/Ava.INI"), "x");
    kwtest::WriteFileBytes(dir.file("DATA.QDC"), "upper");
    kwtest::WriteFileBytes(dir.file("data.qdc"), "lower");
    kwtest::WriteFileBytes(dir.file("Jandor.dll"), "j");

    // For "Data.Qdc" neither file matches exactly; DATA.QDC wins because 'A' (0x41) sorts before
    // 'a' (0x61) at the second letter.
    struct Case {
        std::string name;
        std::string resolved;
        bool exists;
    } cases[] = {
        {"kronwald/torvik/ava.ini", "Kronwald/TORVIK/Ava.INI", true},
        {"data.qdc", "data.qdc", true},        // the exact spelling wins over another match
        {"Data.Qdc", "DATA.QDC", true},        // several matches: the lowest in byte order
        {"Jandor.DLL", "Jandor.dll", true},
        {"kronwald/Other/ava.ini", "Kronwald/Other/ava.ini", false},  // the rest keeps its spelling
        {"Lodmar.DLL", "Lodmar.DLL", false},
    };
    for (const auto& c : cases) {
        // Resolving gives a path even for a missing file, which a caller can use to create it;
        // finding gives a value only if the file exists.
        EXPECT_EQ(ResolveFixedName(root, c.name), root + "/" + c.resolved) << c.name;
        EXPECT_EQ(FindFixedName(root, c.name).has_value(), c.exists) << c.name;
    }
    // Extra slashes at the joint and inside the name collapse to one.
    EXPECT_EQ(ResolveFixedName(root + "/", "/kronwald//torvik/ava.ini"), root + "/Kronwald/TORVIK/Ava.INI");
}

TEST(NewGuid, RandomVersion4InTheUuidTextForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const GUID g = NewGuid();
        const std::string text = GuidToString(g);
        // Index 0 is the brace and the dashes are at 9, 14 and 19, so the third group starts at 15
        // and the fourth at 20.
        EXPECT_EQ(text[15], '4') << text;  // version nibble
        // The variant's top two bits are 1 and 0, which leaves the digits 8, 9, A and B.
        EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos) << text;  // variant
        uuid_t parsed;
        // The library takes the 36 characters without braces; the buffer below has 37 for the
        // terminator.
        ASSERT_EQ(uuid_parse(text.substr(1, 36).c_str(), parsed), 0);
        char back[37];
        uuid_unparse_upper(parsed, back);
        EXPECT_EQ(text.substr(1, 36), back);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace kw
