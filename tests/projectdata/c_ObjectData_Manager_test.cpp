// The opened projects: roles, lookups, single values, the counter and the registration.
#include <gtest/gtest.h>

#include <filesystem>

#include "BuildProfile.h"
#include "KWdebug.h"
#include "ObjectDataFixture.h"
#include "QUtils_Process.h"
#include "c_ObjectData.h"
#include "c_Projekt.h"

using namespace kw;

namespace kwtest {
namespace {

using ProjectManagerTest = ObjectDataTest;

TEST_F(ProjectManagerTest, Roles)
{
    TProjectManagerImpl m;
    // One entry for one folder, whatever the spelling of the path.
    EXPECT_TRUE(m.OpenActiveProject(root + "P1"));
    EXPECT_TRUE(m.OpenActiveCatalog("P1/"));
    ASSERT_EQ(m.Projects().size(), 1u);
    EXPECT_EQ(m.ActiveProject(), m.ActiveCatalog());
    m.CloseActiveCatalog();
    EXPECT_EQ(m.Projects().size(), 1u);
    EXPECT_NE(m.ActiveProject(), nullptr);
    // A role's entry is not closed by CloseProject.
    m.CloseProject(folder);
    EXPECT_EQ(m.Projects().size(), 1u);
    // GetProject reuses it; a missing folder gives nothing and lists nothing.
    EXPECT_EQ(m.GetProject(folder), m.ActiveProject());
    EXPECT_EQ(m.GetProject(root + "missing"), nullptr);
    EXPECT_EQ(m.Projects().size(), 1u);
    // Folders that differ in case are two projects.
    std::filesystem::create_directories(root + "p1");
    EXPECT_NE(m.GetProject(root + "p1"), m.ActiveProject());
    EXPECT_EQ(m.Projects().size(), 2u);
    m.CloseProject(root + "p1");
    EXPECT_EQ(m.Projects().size(), 1u);
    // Transfer objects are never listed; opening again replaces.
    EXPECT_TRUE(m.OpenTransferProject(folder));
    TProjectInfoImpl* first = m.TransferProject();
    EXPECT_TRUE(m.OpenTransferProject(folder));
    EXPECT_NE(m.TransferProject(), nullptr);
    (void)first;
    EXPECT_EQ(m.Projects().size(), 1u);
    // A missing folder still gets an entry when opened as a role, with LastResult false.
    EXPECT_FALSE(m.OpenActiveProject(root + "gone"));
    EXPECT_EQ(m.Projects().size(), 1u);  // the previous active project was freed
    m.CloseActiveProject();
    EXPECT_TRUE(m.Projects().empty());
}

TEST_F(ProjectManagerTest, RelativeProjectPathsAssertUnderNorvaneAndStillOpen)
{
    for (const BuildProfile* profile : {&kProfileNorvaneX, &kProfileNorvane}) {
        SCOPED_TRACE(profile->Name);
        ScopedBuildProfile scoped(*profile);
        KWdebug_ResetForTests();
        GetDbg().SetVerbose(false);
        std::vector<std::string> logged;
        GetDbg().SetSendMsg([&](const std::string& line) { logged.push_back(line); });
        TProjectManagerImpl m;
        // Absolute and empty paths never assert.
        EXPECT_TRUE(m.OpenActiveProject(folder));
        m.CloseProject("");
        m.CloseActiveProject();
        EXPECT_EQ(KWdebug_AssertionCount(), 0);
        // Every entry that takes a path, given a relative one.
        EXPECT_TRUE(m.OpenActiveProject("P1/"));
        EXPECT_TRUE(m.OpenActiveCatalog("P1"));
        EXPECT_NE(m.GetProject("P1"), nullptr);
        EXPECT_TRUE(m.OpenTransferProject("P1"));
        EXPECT_TRUE(m.OpenTransferCatalog("P1"));
        m.CloseProject("P1");
        GetDbg().SetSendMsg(nullptr);
        const int expected = profile->assertAbsoluteProjectPath ? 6 : 0;
        EXPECT_EQ(KWdebug_AssertionCount(), expected);
        int named = 0;
        for (const std::string& line : logged) named += line.find("APath has to be an absolute path") != std::string::npos;
        EXPECT_EQ(named, expected);
        EXPECT_EQ(m.ActiveProject(), m.ActiveCatalog()) << "the relative path was expanded as before";
        KWdebug_ResetForTests();
    }
}

TEST_F(ProjectManagerTest, ClosingAnEntryFreesItWithItsExclusiveUseMarker)
{
    for (const BuildProfile* profile : {&kProfileNorvaneX, &kProfileNorvane}) {
        SCOPED_TRACE(profile->Name);
        ScopedBuildProfile scoped(*profile);
        TProjectManagerImpl m;
        TProjectInfoImpl* p = m.GetProject(folder);
        ASSERT_NE(p, nullptr);
        p->CreateAndOpenExclusiveFile();
        ASSERT_TRUE(std::filesystem::exists(folder + kExclusiveFileName));
        m.CloseProject(folder);
        EXPECT_TRUE(m.Projects().empty());
        EXPECT_FALSE(std::filesystem::exists(folder + kExclusiveFileName)) << "the entry was destroyed, not just released";
    }
}

TEST_F(ProjectManagerTest, SynchronizeCopiesIntoTheActiveProjectAndItsTransfer)
{
    TProjectManagerImpl m;
    m.OpenActiveProject(folder);
    m.OpenTransferProject(folder);
    TProjectInfoImpl other;
    other.SetDirectory(folder);
    other.ProjectData().FIdentifier = "Neu";
    m.Synchronize(other);
    EXPECT_EQ(m.ActiveProject()->ProjectData().FIdentifier, "Neu");
    EXPECT_EQ(m.TransferProject()->ProjectData().FIdentifier, "Neu");
    other.SetDirectory(root + "elsewhere");
    other.ProjectData().FIdentifier = "X";
    m.Synchronize(other);
    EXPECT_EQ(m.ActiveProject()->ProjectData().FIdentifier, "Neu");
}

TEST_F(ProjectManagerTest, ValuesAndCounter)
{
    TProjectInfoImpl p;
    p.SetDirectory(folder);
    p.Load();
    TProjectValue v;
    v.VType = TProjectValue::Boolean;
    v.Bool = true;
    p.SetValue("S", "B", v);
    EXPECT_NE(ReadFileBytes(Ini()).find("B=-1"), std::string::npos);
    v.Bool = false;
    p.GetValue("S", "B", v);
    EXPECT_TRUE(v.Bool);
    v.VType = TProjectValue::AnsiText;
    v.Text = AnsiString::FromUtf8("Stra\xC3\x9F" "e");
    p.SetValue("S", "T", v);
    TProjectValue t;
    t.VType = TProjectValue::AnsiText;
    p.GetValue("S", "T", t);
    EXPECT_EQ(t.Text.ToUtf8(), "Stra\xC3\x9F" "e");
    TProjectValue other;  // other types are left alone
    other.Int = 5;
    p.GetValue("S", "B", other);
    EXPECT_EQ(other.Int, 5);

    EXPECT_EQ(p.NextCounter('A'), 1);
    EXPECT_EQ(p.NextCounter('A'), 2);
    EXPECT_EQ(p.NextCounter('B'), 1);
    const std::string text = ReadFileBytes(Ini());
    EXPECT_NE(text.find("[Counter]\r\nA=2\r\nB=1\r\n"), std::string::npos);
    // The values written by SetValue in the meantime survive the counter's rewrite.
    EXPECT_NE(text.find("B=-1"), std::string::npos);
    EXPECT_EQ(text.rfind("[Globals]", 0), 0u);
    EXPECT_EQ(p.ProjectData().LockCount(), 0);
}

TEST_F(ProjectManagerTest, SaveFailureIsShownOnce)
{
    TProjectInfoImpl p;
    p.SetDirectory(folder);
    p.Load();
    // A folder in the file's place cannot be written.
    std::filesystem::remove(Ini());
    std::filesystem::create_directories(Ini());
    p.Save();
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("The project data could not be saved to " + folder + "ObjectData.Ini\r\n", 0), 0u);
}

TEST_F(ProjectManagerTest, RegistrationReachesTheRealManager)
{
    ASSERT_TRUE(ObjectDataInitialization());
    auto& m = dynamic_cast<TProjectManagerImpl&>(ProjectManager());
    m.OpenActiveProject(folder);
    m.ActiveProject()->ProjectData().SetIdWaehrung(12);
    config.objekt = folder;
    EXPECT_EQ(GetIdWaehrungForPath(folder), 12);
    // The engine's closing of a folder's databases closes no project in a role.
    m.CloseProject(folder);
    EXPECT_EQ(m.Projects().size(), 1u);
    ObjectDataFinalization();
    config.idBasisWae = 3;
    EXPECT_EQ(GetIdWaehrungForPath(folder), 3);
    EXPECT_EQ(dynamic_cast<TProjectManagerImpl*>(&ProjectManager()), nullptr);
}

}  // namespace
}  // namespace kwtest
