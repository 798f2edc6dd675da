// Path kinds read from the machine configuration of a temporary installation.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "ConfigLegacyRecords.h"
#include "Exception.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "c_AvaDBType.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// An empty folder stays empty, since adding a slash would turn it into the root folder.
std::string WithDelimiter(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

TEST(PathKinds, FoldersAndDescriptionsOfTheMachineConfiguration) {
    kwtest::TempInstallation inst;
    TMachineConfig& m = *SystemInfo()->FSyskonMachine();
    struct Case {
        char key;
        std::string folder;
        const char* description;
    };
    // The two subfolders, 'B' and 'C', are expected without a closing slash, the other kinds with
    // one.
    const Case cases[] = {
        {'B', WithDelimiter(m.BasisDirectory()) + "Blockdaten", "GetClipBlockDirectory"},
        {'C', WithDelimiter(m.UserDirectory()) + "Temp", "GetClipDirectory"},
        {'F', WithDelimiter(m.FormularDirectory()), "Formulardirectory"},
        {'K', WithDelimiter(m.KatalogDirectory()), "KatalogDirectory"},
        {'O', WithDelimiter(m.ObjektDirectory()), "ObjektDirectory"},
        {'S', inst.SystemFolder(), "SystemDirectory"},
        {'U', WithDelimiter(m.StammDatenDirectory()), "StammdatenDirectory"},
        {'Y', inst.SystemFolder() + "SYS/", "SystemDirectory plus SYS"},
    };
    // Must hold before the removal below: with an empty user folder, temp would be the relative
    // name "Temp" and remove_all would clear that in the current folder.
    ASSERT_FALSE(m.UserDirectory().empty());
    const std::string temp = WithDelimiter(m.UserDirectory()) + "Temp";
    // Removed first so that the check after the loop proves the calls for 'C' made it.
    fs::remove_all(temp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const ComPtr<IAvaPathType> p = CoAvaPathType::Create(c.key);
        EXPECT_EQ(c.key, p->Key());
        EXPECT_EQ(c.folder, p->Path());
        EXPECT_EQ(c.description, p->Description());
    }
    EXPECT_TRUE(fs::is_directory(temp)) << "the clip folder is made when it is asked for";

    // Read at every call: a changed project folder is seen at once.
    const ComPtr<IAvaPathType> o = CoAvaPathType::Create('O');
    m.SetObjektDirectory(inst.Root().file("elsewhere") + "/");
    EXPECT_EQ(inst.Root().file("elsewhere") + "/", o->Path());

    // Assign takes the other's letter.
    const ComPtr<IAvaPathType> y = CoAvaPathType::Create('P');
    y->Assign(CoAvaPathType::Create('Y'));
    EXPECT_EQ('Y', y->Key());
    EXPECT_EQ(inst.SystemFolder() + "SYS/", y->Path());
}

// The machine configuration loaded from a legacy record of this program with the given system
// folder.
void LoadSystemFolder(TMachineConfig& m, const std::string& systemFolder) {
    t_SyskonMachine record{};
    // Read from m before the load overwrites it, so that the record names the same program as the
    // configuration it goes into.
    record.Programmdirectory = AnsiString::FromUtf8(m.ProgrammDirectory());
    record.SystemDirectory = AnsiString::FromUtf8(systemFolder);
    std::string bytes(sizeof record, '\0');
    // The record's memory layout is the stream format, so it is copied byte for byte; fields not
    // set above stay zero.
    std::memcpy(bytes.data(), &record, sizeof record);
    std::istringstream stream(bytes);
    m.LoadFromStream(stream);
}

TEST(PathKinds, SysFolderOfTheSystemFolder) {
    kwtest::TempInstallation inst;
    TMachineConfig& m = *SystemInfo()->FSyskonMachine();
    // Given without a closing slash, which both kinds have to add themselves. With the empty
    // folder further down no slash is added, so 'Y' gives the relative "SYS/" and not "/SYS/".
    LoadSystemFolder(m, "/elsewhere/sys");
    ASSERT_EQ("/elsewhere/sys", m.SystemDirectory());
    EXPECT_EQ("/elsewhere/sys/SYS/", CoAvaPathType::Create('Y')->Path());
    EXPECT_EQ("/elsewhere/sys/", CoAvaPathType::Create('S')->Path());
    LoadSystemFolder(m, "");
    ASSERT_EQ("", m.SystemDirectory());
    EXPECT_EQ("SYS/", CoAvaPathType::Create('Y')->Path());
    EXPECT_EQ("", CoAvaPathType::Create('S')->Path());
}

TEST(PathKinds, UnknownLettersRaise) {
    // 'b' is here because letter case counts: 'B' is a valid kind. An unknown letter is accepted
    // and returned by Key; the error comes only when Path or Description is asked for, which the
    // inner loop tries one by one.
    for (const char key : {'P', 'b', 'G', '\0'}) {
        const ComPtr<IAvaPathType> p = CoAvaPathType::Create(key);
        EXPECT_EQ(key, p->Key());
        for (int what = 0; what < 2; ++what) {
            try {
                what == 0 ? p->Path() : p->Description();
                ADD_FAILURE() << key << " must raise";
            } catch (const Exception& e) {
                EXPECT_STREQ(kIllegalPathTypeKeyText, e.what());
            }
        }
    }
}

}  // namespace
}  // namespace kw
