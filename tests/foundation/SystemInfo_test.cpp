// The process-wide state: its life cycle, the maintenance stop, the system folder and the
// current user that moves the user's settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandLine.h"
#include "ConfigTestSupport.h"
#include "ConfigValues.h"
#include "KWdebug.h"
#include "KwPtrns.h"
#include "DriveProvider.h"
#include "QUtils_Guid.h"
#include "c_syskon.h"

using namespace kw;
using namespace kwtest;
namespace fs = std::filesystem;

namespace {

// Tests on this fixture start from a ready installation. Those named SystemInfoLife build their
// own, because they have to shape it before the first SystemInfo call.
class SystemInfoTest : public ConfigTest {};

TEST(SystemInfoLife, MissingFolderFailsExactlyAndALaterCallTriesAgain) {
    UiRecorder ui;
    TempInstallationOptions options;
    // Without the system folder the first SystemInfo call has to throw.
    options.CreateSystemFolder = false;
    TempInstallation inst(options);
    try {
        SystemInfo();
        ADD_FAILURE() << "no exception";
    } catch (const EAvaConfigError& e) {
        EXPECT_EQ(e.Message(), "No RUR system environment found!\r\nProgram will be terminated.");
    }
    // A failed start must leave neither object registered; otherwise the next call would hand out
    // a half-made instance instead of trying again.
    EXPECT_FALSE(KwSingletonRegistered("TSystemInfo"));
    EXPECT_FALSE(KwSingletonRegistered("TSysConfig"));

    // The switch names a folder that exists now.
    fs::create_directories(inst.SystemFolder() + "SYS");
    // The odd spelling of the switch shows that its name is matched without regard to letter case.
    // The first entry stands in the program name's place.
    SetCommandLine({"kwtest", "sYsKonPfad=" + inst.SystemFolder()});
    TSystemInfo* info = SystemInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->IniSyskonPfad(), inst.SystemFolder());
    EXPECT_EQ(info->FSyskonSystem()->SysDir(), inst.SystemFolder() + "SYS/");
    EXPECT_EQ(info->TivonCurrentUser(), "Standard User");
    EXPECT_EQ(info->IdTivonCurrentUser(), -1);
    EXPECT_EQ(info->LOWin().NextUI, static_cast<TdefOpenUI>(3));
}

TEST_F(SystemInfoTest, ASecondCallReturnsTheSameInstanceWithoutInitAgain) {
    TSystemInfo* first = SystemInfo();
    EXPECT_EQ(first->DruckOptionen.SeiteBis, 9999);
    EXPECT_EQ(first->DruckOptionen.Delimiter, ';');
    // Marks on the instance and on its settings object; a second initialisation would replace them
    // with the start values.
    first->Sprache = 12345;
    first->FSyskonSystem()->Language = 7;
    EXPECT_EQ(SystemInfo(), first);
    EXPECT_EQ(first->Sprache, 12345);
    EXPECT_EQ(first->FSyskonSystem()->Language, 7);
    // The configuration accessor of the foundation's services reads the same state.
    EXPECT_EQ(ConfigValues().ObjektstammDirectory(), Machine().ObjektstammDirectory());
    EXPECT_EQ(ConfigValues().CurrentUserName(), "Standard User");
}

TEST_F(SystemInfoTest, AfterShutDownALateCallFailsTheAssertionAndMakesANewInstance) {
    TSystemInfo* first = SystemInfo();
    ASSERT_NE(first, nullptr);
    QVarsFinalization();
    // The embedding program still holds its hooks.
    ModulDependentFunctions = &inst.Embedding().Functions();
    ModulInformation = &inst.Embedding().Information();
    EXPECT_FALSE(KwSingletonRegistered("TSystemInfo"));
    const int before = KWdebug_AssertionCount();
    std::string logged;
    // The callback writes into a local string, so it has to be removed again before logged goes
    // out of scope.
    GetDbg().SetSendMsg([&](const std::string& line) { logged += line; });
    TSystemInfo* late = nullptr;
    try {
        // Two outcomes are accepted: the failed assertion throws and late stays null, or the call
        // returns a new instance, which then has to be registered.
        late = SystemInfo();
    } catch (const EAssertionFailed&) {
    }
    GetDbg().SetSendMsg(nullptr);
    EXPECT_GT(KWdebug_AssertionCount(), before);  // nested calls while it is made assert too
    EXPECT_NE(logged.find("Assume QVars is not finalized"), std::string::npos);
    EXPECT_NE(logged.find("QVars"), std::string::npos);
    EXPECT_NE(logged.find("1764"), std::string::npos);
    if (late) {
        EXPECT_TRUE(KwSingletonRegistered("TSystemInfo"));
    }
}

// An empty file or a folder of that name lets the start go on. Text stops it and becomes the
// message, with line ends made CRLF and the last one dropped: "Ende\nheute" arrives as
// "Ende\r\nheute".
TEST(SystemInfoLife, MaintenanceFileStopsTheStartOnlyWithText) {
    struct Case {
        const char* name;
        std::string bytes;  // empty with folder: a folder of that name
        bool folder;
        const char* message;  // null: the start goes on
    };
    // The literals are split before the "e" because a hex escape takes in every hex digit that
    // follows; unsplit, the letter would become part of the escape.
    const Case cases[] = {
        {"maintenance.lck", "", false, nullptr},
        {"maintenance.lck", "", true, nullptr},
        {"maintenance.lck", "Wartung\r\nbis 12 Uhr\r\n", false, "Wartung\r\nbis 12 Uhr"},
        {"Maintenance.LCK", "Ende\nheute", false, "Ende\r\nheute"},
        {"maintenance.lck", "Gr\xFC\xDF" "e", false, "Gr\xC3\xBC\xC3\x9F" "e"},  // CP1252 text
        {"maintenance.lck", "\xEF\xBB\xBF\xC3\xA4", false, "\xC3\xA4"},           // UTF-8 with BOM
    };
    for (const Case& c : cases) {
        UiRecorder ui;
        // A new installation for each case, so that one case's maintenance file cannot stop the
        // next.
        TempInstallation inst;
        // The case spelled "Maintenance.LCK" must stop the start too, so the name has to be found
        // without regard to letter case even where the file system tells the two apart.
        const std::string path = inst.Path("SYS/") + c.name;
        if (c.folder) {
            fs::create_directories(path);
        } else {
            WriteFileBytes(path, c.bytes);
        }
        if (!c.message) {
            EXPECT_NO_THROW(SystemInfo()) << c.name;
            continue;
        }
        try {
            SystemInfo();
            ADD_FAILURE() << "no stop for " << c.bytes;
        } catch (const EAvaConfigError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_FALSE(KwSingletonRegistered("TSystemInfo"));
    }
}

TEST_F(SystemInfoTest, SystemFolderSetterIgnoresTheSameFolderAndRefusesAMissingOne) {
    TSystemInfo* info = SystemInfo();
    const std::string folder = info->IniSyskonPfad();
    info->SetIniSyskonPfad(folder.substr(0, folder.size() - 1));  // without the delimiter: the same
    EXPECT_EQ(info->IniSyskonPfad(), folder);
    // Only a name so far: the folder is not created, so the setter has to refuse it.
    const std::string other = inst.Root().file("elsewhere");
    try {
        info->SetIniSyskonPfad(other);
        ADD_FAILURE() << "no exception";
    } catch (const EAvaConfigError& e) {
        EXPECT_EQ(e.Message(), kNoSystemEnvironmentText);
    }
    // The value is stored before the check refuses it; the settings keep their folder.
    EXPECT_EQ(info->IniSyskonPfad(), other + "/");
    EXPECT_EQ(Sys().SyskonPath(), folder);

    // Setting that value again is "the same folder" now.
    fs::create_directories(other + "/SYS");
    info->SetIniSyskonPfad(other);
    EXPECT_EQ(Sys().SyskonPath(), folder);

    // Only the folder itself exists beforehand. The move creates SYS and MACHINE/WS1 below it and
    // takes the system, user and machine settings along.
    const std::string moved = inst.Root().file("moved");
    fs::create_directories(moved);
    info->SetIniSyskonPfad(moved);
    EXPECT_EQ(Sys().SyskonPath(), moved + "/");
    EXPECT_EQ(User().SyskonPath(), moved + "/");
    EXPECT_EQ(Machine().MachineDirectory(), moved + "/MACHINE/WS1/");
    EXPECT_TRUE(fs::is_directory(moved + "/MACHINE/WS1"));
    EXPECT_TRUE(fs::is_directory(moved + "/SYS"));
}

// One network drive: the root maps the share //server/share/.
class OneShare : public IDriveProvider {
public:
    // The root has to end in a slash, because UniversalName joins whatever follows it directly to
    // the share name.
    explicit OneShare(std::string root) : root_(std::move(root)) {}
    std::vector<std::string> LogicalDriveRoots() override { return {"/", root_}; }
    // rfind with position 0 tests for a prefix: a path that begins with "//" counts as remote just
    // like the mapped root.
    bool IsRemoteDrive(const std::string& root) override { return root == root_ || root.rfind("//", 0) == 0; }
    std::optional<std::string> UniversalName(const std::string& path) override {
        // With the root "/t/mnt/", the path "/t/mnt/sys2" becomes "//server/share/sys2".
        if (path.rfind(root_, 0) == 0) return "//server/share/" + path.substr(root_.size());
        return std::nullopt;
    }

private:
    std::string root_;
};

TEST_F(SystemInfoTest, AShareThatADriveMapsReachesTheSettingsInItsDriveForm) {
    TSystemInfo* info = SystemInfo();
    const std::string root = inst.Root().file("mnt") + "/";
    fs::create_directories(root + "sys2/SYS");
    OneShare drives(root);
    // Sets the provider before the initialisation runs, so that the fake drive is in place by
    // then, and undoes both even when the test ends early. It is declared after drives and so is
    // destroyed before it.
    struct Installed {
        explicit Installed(IDriveProvider& d) {
            SetDriveProvider(&d);
            QUtilsGuidInitialization();
        }
        ~Installed() {
            SetDriveProvider(nullptr);
            QUtilsGuidFinalization();
        }
    } installed(drives);
    info->SetIniSyskonPfad("//server/share/sys2");
    // The setter keeps the share form it was given, plus the delimiter, while the settings work
    // with the drive form: "//server/share/" gives way to the root, leaving root + "sys2/".
    EXPECT_EQ(info->IniSyskonPfad(), "//server/share/sys2/");
    EXPECT_EQ(Sys().SyskonPath(), root + "sys2/");
    EXPECT_EQ(Machine().SyskonPath(), root + "sys2/");
    EXPECT_TRUE(fs::is_directory(root + "sys2/MACHINE/WS1"));
}

TEST_F(SystemInfoTest, ANewCurrentUserLoadsTheUsersSettingsOnceAndSameNameDoesNothing) {
    TSystemInfo* info = SystemInfo();
    const std::string annaIni = inst.Path("USER/anna/Q_User.ini");
    // Written before the user is set, since that is when the file is read. LastProjekt1 comes back
    // as GetLastProjekt(0): the keys count from one, the index from zero.
    WriteIni(annaIni,
             "[Globals]\r\nConfigTyp=User\r\n[GUI]\r\nFavorites=Annas\r\n[Directories]\r\nLastProjekt1=" +
                 inst.Root().file("p1") + "\r\n");
    info->SetTivonCurrentUser("anna");
    EXPECT_EQ(User().Favorites, "Annas");
    EXPECT_EQ(Machine().GetLastProjekt(0), inst.Root().file("p1"));
    EXPECT_EQ(Machine().UserDirectory(), inst.Path("USER/anna/"));
    EXPECT_EQ(User().GetUserIniFileName(), annaIni);

    // The new content must not show up: setting the name already in force returns without reading
    // the file, so Favorites stays "Annas".
    WriteIni(annaIni, "[Globals]\r\nConfigTyp=User\r\n[GUI]\r\nFavorites=Changed\r\n");
    info->SetTivonCurrentUser("anna");
    EXPECT_EQ(User().Favorites, "Annas");
    // Letter case counts: another user.
    info->SetTivonCurrentUser("Anna");
    EXPECT_EQ(User().Favorites, "");
}

}  // namespace
