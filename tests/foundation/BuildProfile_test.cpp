// The two build profiles through real files: which settings each one reads and writes and in
// which section, the offline password's stored form and secrecy, [SQL] for a non-administrator,
// the 523-byte user record, the user folder, the object-folder trace and the project counter;
// the current-user record and the 8-bit texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "BuildProfile.h"
#include "ConfigLegacyRecords.h"
#include "ConfigTestSupport.h"
#include "FixedNames.h"
#include "KWAvaUser.h"
#include "KWdebug.h"
#include "SystemNames.h"

using namespace kw;
using namespace kwtest;
namespace fs = std::filesystem;

namespace {

// The section of the first line "Key=..." of an ini text; nullopt when no line has the key.
std::optional<std::string> SectionOf(const std::string& text, const std::string& key) {
    // The search gives the section last seen when the key turns up. A key above the first section
    // header gives an empty string, which differs from nullopt.
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        // The files end their lines in CR LF and getline removes only the LF; a CR left behind
        // would hide the closing bracket from the test below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (line.rfind(key + "=", 0) == 0) {
            return section;
        }
    }
    return std::nullopt;
}

// The user and machine file names are asked from the settings objects at each call, so they belong
// to the state in force at that moment. Tests choose the profile first and call Restart after it,
// so that the objects are made anew under that profile.
class ProfileConfig : public ConfigTest {
protected:
    std::string SysIni() { return ResolveFixedName(inst.Path("SYS"), "Q_System.ini"); }
    std::string UserIni() { return User().ConfigFileName(); }
    std::string MachineIni() { return Machine().ConfigFileName(); }
    // The settings objects as a process of this profile makes them.
    void Restart() { ResetProcessState(); }
};

struct ProfileCase {
    const BuildProfile* profile;
    bool norvane;
};
// The order matters to the first test: the second pass finds the system file of the first, with
// QOfficeGUIDConvert under Flags, and has to move it to RunOnce.
const ProfileCase kBothProfiles[] = {{&kProfileNorvaneX, false}, {&kProfileNorvane, true}};

TEST_F(ProfileConfig, EachProfileReadsAndWritesItsKeysInTheirSections) {
    // "0ffl" is the part the later searches look for in the user file, the messages and the debug
    // lines; the two-byte character and the control byte after it must survive storing and
    // loading.
    const std::string secret = "0ffl\xC3\xAEne\x01pw";
    for (const ProfileCase& c : kBothProfiles) {
        SCOPED_TRACE(c.profile->Name);
        ScopedBuildProfile scoped(*c.profile);
        Restart();
        // The system file stays from the profile before: a key that moved leaves its old section.
        fs::remove(MachineIni());
        std::string debug;
        // The callback holds a reference to debug, which lives for one pass only, so it is taken
        // out again before the pass ends.
        GetDbg().SetSendMsg([&](const std::string& line) { debug += line + "\n"; });
        ui.Clear();

        Sys().UseDBDOffline = true;
        Sys().QOfficeGUIDConvert = true;
        Sys().Save(TDirectoryKind::dkSys);
        User().DBDSBOClientUser = "online";
        User().DBDSBOOfflineClientUser = "offline";
        User().DBDSBOfflineOClientPassword = secret;
        User().Save(TDirectoryKind::dkUser);
        Machine().ChromiumUse = true;
        Machine().ChromiumEnableGPU = true;
        Machine().Save(TDirectoryKind::dkMachine);

        const std::string sys = ReadIni(SysIni());
        const std::string user = ReadIni(UserIni());
        const std::string machine = ReadIni(MachineIni());
        const std::optional<std::string> absent;
        // An expected section of nullopt means that the key must be missing from the file. Norvane
        // writes more of these keys than NorvaneX, but neither writes LoginPrompt here or the two
        // Chromium settings.
        const struct {
            const std::string& text;
            const char* key;
            std::optional<std::string> section;
        } keys[] = {
            {sys, "UseDBDOffline", c.norvane ? std::optional<std::string>("Flags") : absent},
            {sys, "QOfficeGUIDConvert", std::string(c.norvane ? "RunOnce" : "Flags")},
            {sys, "LoginPrompt", absent},  // not an administrator
            {user, "DBDSBOClientUser", std::string("GUI")},
            {user, "DBDSBOOfflineClientUser", c.norvane ? std::optional<std::string>("GUI") : absent},
            {user, "DBDSBOfflineOClientPassword", c.norvane ? std::optional<std::string>("GUI") : absent},
            {machine, "ChromiumUse", absent},
            {machine, "ChromiumEnableGPU", absent},
        };
        for (const auto& k : keys) EXPECT_EQ(SectionOf(k.text, k.key), k.section) << k.key;
        // QOfficeGUIDConvert moves: it is never in both sections, whichever profile wrote before.
        EXPECT_EQ(sys.find("QOfficeGUIDConvert"), sys.rfind("QOfficeGUIDConvert"));
        EXPECT_EQ(user.find("0ffl"), std::string::npos) << "the password is stored protected";

        // The stream text follows the same rows.
        std::ostringstream stream;
        Sys().SaveToStream(stream, "Sys");
        EXPECT_EQ(SectionOf(stream.str(), "QOfficeGUIDConvert"), std::string(c.norvane ? "RunOnce" : "Flags"));
        // The header itself must be missing under NorvaneX, not just the key below it.
        EXPECT_EQ(stream.str().find("[RunOnce]") != std::string::npos, c.norvane);

        // Neither profile has written the two Chromium keys, so the file is made by hand to test
        // reading alone; the next pass removes it again before it saves.
        WriteIni(MachineIni(), "[Globals]\r\nConfigTyp=Machine\r\n[Directories]\r\nChromiumUse=1\r\nChromiumEnableGPU=1\r\n");
        // Drops the values set above, so that what is compared next can only come from the files.
        Restart();
        Sys().Load(TDirectoryKind::dkSys);
        User().Load(TDirectoryKind::dkUser);
        Machine().Load(TDirectoryKind::dkMachine);
        // The setting was true before Save in both passes. NorvaneX wrote no such key, so after
        // the restart it comes back false.
        EXPECT_EQ(Sys().UseDBDOffline, c.norvane);
        EXPECT_TRUE(Sys().QOfficeGUIDConvert);
        EXPECT_EQ(User().DBDSBOClientUser, "online");
        EXPECT_EQ(User().DBDSBOOfflineClientUser, c.norvane ? "offline" : "");
        EXPECT_EQ(User().DBDSBOfflineOClientPassword, c.norvane ? secret : "");
        EXPECT_EQ(Machine().ChromiumUse, c.norvane);
        EXPECT_EQ(Machine().ChromiumEnableGPU, c.norvane);

        GetDbg().SetSendMsg(nullptr);
        for (const std::string& shown : ui.Texts()) EXPECT_EQ(shown.find("0ffl"), std::string::npos) << shown;
        EXPECT_EQ(debug.find("0ffl"), std::string::npos);
    }
}

TEST_F(ProfileConfig, SqlSectionOfANonAdministratorIsSkippedOnlyUnderNorvane) {
    const struct {
        const BuildProfile* profile;
        bool admin;
        const char* host;
    } cases[] = {
        {&kProfileNorvaneX, false, "dbhost"},
        {&kProfileNorvane, false, ""},
        {&kProfileNorvane, true, "dbhost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile->Name) + (c.admin ? " admin" : ""));
        ScopedBuildProfile scoped(*c.profile);
        Restart();
        WriteIni(SysIni(), "[Globals]\r\nConfigTyp=Sys\r\n[SQL]\r\nHostName=dbhost\r\nPort=77\r\n[Flags]\r\nRoundInput=1\r\n");
        // Must stand between Restart, which resets the administrator flag, and Load, which decides
        // by it whether to take [SQL].
        Info()->SetIsUserAdmin(c.admin);
        Sys().Load(TDirectoryKind::dkSys);
        EXPECT_EQ(Sys().HostName, c.host);
        // An empty expected host means that [SQL] was skipped, so the port must be 0 as well; with
        // "dbhost" it is the 77 from the file.
        EXPECT_EQ(Sys().Port, *c.host ? 77 : 0);
        EXPECT_TRUE(Sys().RoundInput) << "the other sections are read";
    }
}

// The length of the stream decides how much is taken. At 524 bytes both profiles take the record
// with cdrDatei; at 523 Norvane takes the flags and leaves cdrDatei at "standard", while NorvaneX
// keeps the defaults.
TEST_F(ProfileConfig, UserRecordOf523BytesGivesItsFlagsUnderNorvaneOnly) {
    // The flags are set against their defaults, since a flag equal to its default could not show
    // whether the record was read.
    t_SyskonUser r{};
    r.cdrDatei = AnsiString("legacy");
    r.HideNav = true;           // default False
    r.DirectEdit = false;       // default True
    r.NoAufmassSperre = true;   // default False, the last flag of the table
    const std::string full(reinterpret_cast<const char*>(&r), sizeof r);
    const struct {
        const BuildProfile* profile;
        size_t size;
        bool flagsTaken;
        const char* cdrDatei;
    } cases[] = {
        {&kProfileNorvaneX, 523, false, "standard"},
        {&kProfileNorvane, 523, true, "standard"},  // only the flags
        {&kProfileNorvane, 524, true, "legacy"},
        {&kProfileNorvaneX, 524, true, "legacy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile->Name) + " " + std::to_string(c.size));
        ScopedBuildProfile scoped(*c.profile);
        Restart();
        std::istringstream stream(full.substr(0, c.size));
        User().LoadFromStream(stream);
        EXPECT_EQ(User().HideNav, c.flagsTaken);
        EXPECT_EQ(User().DirectEdit, !c.flagsTaken);
        EXPECT_EQ(User().NoAufmassSperre, c.flagsTaken);
        EXPECT_EQ(User().cdrDatei, c.cdrDatei);
    }
}

TEST_F(ProfileConfig, UserFolderCarriesTheClientOrRurUnderNorvane) {
    const struct {
        const BuildProfile* profile;
        const char* client;
        const char* folder;
    } cases[] = {
        {&kProfileNorvaneX, "", "Standard User/"},
        {&kProfileNorvaneX, "HOMEPC", "Standard User/"},
        {&kProfileNorvane, "", "Standard User~RUR/"},
        {&kProfileNorvane, "HOMEPC", "Standard User~HOMEPC/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile->Name) + " " + c.client);
        ScopedBuildProfile scoped(*c.profile);
        SetRemoteSessionClientName(c.client);
        Restart();
        Machine().SetDefaults();
        EXPECT_EQ(Machine().UserDirectory(), inst.Path("USER/") + c.folder);
        Info()->SetTivonCurrentUser("Ann");
        // Skips the 13 characters of "Standard User" and keeps the rest: "Standard User~RUR/"
        // leaves "~RUR/", so the path ends in "USER/Ann~RUR/". The folder follows the new user
        // without another SetDefaults.
        EXPECT_EQ(Machine().UserDirectory(), inst.Path("USER/Ann") + (c.folder + std::strlen("Standard User")));
        // The name outlives the settings objects, so it is cleared to keep it from the following
        // cases and tests.
        SetRemoteSessionClientName("");
    }
}

TEST_F(ProfileConfig, ObjectFolderChangeIsTracedUnderNorvaneXOnly) {
    for (const ProfileCase& c : kBothProfiles) {
        SCOPED_TRACE(c.profile->Name);
        ScopedBuildProfile scoped(*c.profile);
        Restart();
        Machine().SetDefaults();
        std::vector<std::string> logged;
        // Connected only after SetDefaults, so that a folder change made there is not counted.
        GetDbg().SetSendMsg([&](const std::string& line) { logged.push_back(line); });
        Machine().SetObjektDirectory("/p/one/");
        Machine().SetObjektDirectory("/p/one/");  // no change, no line
        GetDbg().SetSendMsg(nullptr);
        EXPECT_EQ(logged, c.norvane ? std::vector<std::string>{}
                                    : std::vector<std::string>{"-Change ObjektDirectory : \"/p/one/\""});
    }
}

TEST_F(ProfileConfig, ProjektCounterUnderNorvaneReadsZeroAndTouchesNoFile) {
    for (const ProfileCase& c : kBothProfiles) {
        SCOPED_TRACE(c.profile->Name);
        ScopedBuildProfile scoped(*c.profile);
        Restart();
        const std::string stored = "[Globals]\r\nConfigTyp=Sys\r\n[Numerics]\r\nProjektCounter=7\r\n";
        WriteIni(SysIni(), stored);
        EXPECT_EQ(Sys().ProjektCounter(), c.norvane ? 0 : 7);
        Sys().SetProjektCounter(8);
        if (c.norvane) {
            EXPECT_EQ(ReadIni(SysIni()), stored);
            // Without a file, the setter must not make a new one; the comparison before this could
            // not show that.
            fs::remove(SysIni());
            Sys().SetProjektCounter(9);
            EXPECT_FALSE(fs::exists(SysIni()));
        } else {
            EXPECT_EQ(Sys().ProjektCounter(), 8);
        }
    }
}

TEST_F(ProfileConfig, SystemInformationKeepsTheCurrentUserInOneRecord) {
    // A reference into the system information: values set through Info() below appear here without
    // another call. After Restart it is no longer used and Info() is asked again.
    TSysAvaUser& current = Info()->CurrentUser();
    EXPECT_EQ(Info()->TivonCurrentUser(), kStandardUserName);
    EXPECT_EQ(Info()->IdTivonCurrentUser(), -1);
    EXPECT_TRUE(current.OnChangeA) << "the system information subscribes";
    Info()->SetIdTivonCurrentUser(12);
    Info()->SetIsUserAdmin(true);
    Info()->TivonCurrentGruppe().Version = 3;
    EXPECT_EQ(current.UserId(), 12);
    EXPECT_TRUE(current.IsAdministrator());
    EXPECT_EQ(current.UserGroup().Version, 3);
    current.DoChangeA();
    Info()->SetTivonCurrentUser("Ann");
    EXPECT_EQ(current.UserName(), "Ann");
    Restart();
    EXPECT_FALSE(Info()->isUserAdmin());
    EXPECT_EQ(Info()->TivonCurrentUser(), kStandardUserName);
}

TEST(SysAvaUser, ResetValuesAdministratorFlagsAndEvents) {
    TSysAvaUser user;
    EXPECT_EQ(user.UserName(), "Standard User");
    EXPECT_EQ(user.UserId(), -1);
    EXPECT_EQ(user.GroupId(), -1);
    EXPECT_FALSE(user.IsAdministrator());
    user.DoChangeA();  // no subscriber: nothing
    user.DoChangeB();

    // Either flag alone makes an administrator. The last row leaves both set, so the check after
    // Reset also proves that both are cleared.
    const struct {
        bool admin, userAdmin, expected;
    } flags[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& f : flags) {
        user.SetAdminFlag(f.admin);
        user.SetUserAdminFlag(f.userAdmin);
        EXPECT_EQ(user.IsAdministrator(), f.expected) << f.admin << f.userAdmin;
    }

    std::vector<std::string> fired;
    // Notes the event and whether the sender is this very object: "A:1" when it is.
    user.OnChangeA = [&](TSysAvaUser& sender) { fired.push_back("A:" + std::to_string(&sender == &user)); };
    user.OnChangeB = [&](TSysAvaUser& sender) { fired.push_back("B:" + std::to_string(&sender == &user)); };
    user.SetUserName("Ann");
    user.SetUserId(4);
    user.SetGroupId(5);
    user.UserBlock()[63] = 9;
    user.UserGroup().Version = 2;
    user.Reset();
    EXPECT_EQ(user.UserName(), "Standard User");
    EXPECT_EQ(user.UserId(), -1);
    EXPECT_EQ(user.GroupId(), -1);
    EXPECT_FALSE(user.IsAdministrator());
    EXPECT_EQ(user.UserBlock()[63], 0);
    EXPECT_EQ(user.UserGroup().Version, 0);
    TSysAvaUser& base = user;
    base.DoChangeB();
    base.DoChangeA();
    // Two entries in all: the setters and Reset fire nothing, and the order B, A is that of the
    // calls.
    EXPECT_EQ(fired, (std::vector<std::string>{"B:1", "A:1"})) << "Reset keeps the events; each fires its own";
}

TEST(SysAvaUser, DirectoryFunctionsTakeAn8BitPath) {
    TempDir tmp;
    // The literal is split before the e, as \xDF would otherwise take it as a further hex digit.
    const std::string folder = tmp.file("Gr\xFC\xDF" "e/sub");  // CP1252 "Grüße"
    EXPECT_FALSE(DirectoryExistsA(folder));
    EXPECT_TRUE(ForceDirectoriesA(folder));
    // The same folder under its UTF-8 name, which shows that the 8-bit bytes were converted and
    // not used as they are.
    EXPECT_TRUE(fs::is_directory(tmp.file("Gr\xC3\xBC\xC3\x9F" "e/sub")));
    EXPECT_TRUE(DirectoryExistsA(folder));
}

TEST(ProfileTexts, WideTextsPassTheCodePageUnderNorvaneOnly) {
    // The code page has neither U+0141 nor U+017A, so each becomes one question mark, while the o
    // with acute and the euro sign stay. The literals are split because the d after an escape
    // would count as a hex digit.
    const struct {
        const BuildProfile* profile;
        const char* text;
        const char* expected;
    } cases[] = {
        {&kProfileNorvaneX, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},  // Łódź
        {&kProfileNorvane, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "?\xC3\xB3" "d?"},
        {&kProfileNorvane, "\xE2\x82\xAC \xC3\xA4", "\xE2\x82\xAC \xC3\xA4"},  // all in the page
    };
    for (const auto& c : cases) {
        ScopedBuildProfile scoped(*c.profile);
        EXPECT_EQ(ProfileText(std::string(c.text)), c.expected) << c.profile->Name << " " << c.text;
    }
    ScopedBuildProfile scoped(kProfileNorvane);
    EXPECT_EQ(ProfileText(std::u16string(u"\u0141\u00F3d\u017A")), u"?\u00F3d?");
}

}  // namespace
