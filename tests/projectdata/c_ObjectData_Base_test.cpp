// The settings object base, through the project texts: which file a load reads, reloading only
// on change, conversion of a legacy file, the save with [Globals] first, change detection.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Files.h"
#include "ObjectDataFixture.h"
#include "PathInfo.h"
#include "QUtils.h"
#include "c_ObjectData.h"

using namespace kw;

namespace kwtest {
namespace {

using BaseObjectData = ObjectDataTest;

std::unique_ptr<TProjectTextData> Texts(const std::string& folder, bool readOnly = false)
{
    auto t = TBaseObjectData::New<TProjectTextData>(readOnly);
    t->SetPath(folder);
    return t;
}

TEST_F(BaseObjectData, LoadsOnceAndAgainOnlyWhenTheFileChanged)
{
    WriteFileBytes(Ini(), "[Globals]\r\nFileTyp=ObjectData\r\n[Common]\r\nLeader=Anna\r\n");
    auto t = Texts(folder);
    ASSERT_TRUE(t->LastResult());
    EXPECT_EQ(t->ProjektLeiter, "Anna");

    // Unchanged file: nothing is reread, neither by Load nor by setting the same Path.
    t->ProjektLeiter = "changed";
    EXPECT_TRUE(t->Load());
    t->SetPath(folder);
    EXPECT_EQ(t->ProjektLeiter, "changed");

    // Another file of the same size and write time in its place (a rename within one tick).
    TPathStat before;
    ASSERT_EQ(PathStat(Ini(), before), 0u);
    const std::string other = folder + "new.tmp";
    WriteFileBytes(other, "[Globals]\r\nFileTyp=ObjectData\r\n[Common]\r\nLeader=Bert\r\n");
    std::filesystem::last_write_time(other, std::filesystem::last_write_time(Ini()));
    ASSERT_EQ(FileReplace(other, Ini()), 0u);
    EXPECT_TRUE(t->Load());
    EXPECT_EQ(t->ProjektLeiter, "Bert");
}

TEST_F(BaseObjectData, FreshFolderGetsAnIniUnlessReadOnly)
{
    auto readOnly = Texts(folder, true);
    EXPECT_FALSE(readOnly->LastResult());
    EXPECT_FALSE(std::filesystem::exists(Ini()));

    WriteFileBytes(folder + "ObjectData.bak", "old");
    auto t = Texts(folder);
    EXPECT_TRUE(t->LastResult());
    EXPECT_EQ(ReadFileBytes(Ini()), "[Globals]\r\nFileTyp=ObjectData\r\n\r\n[Common]\r\nLeader=\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "ObjectData.bak"));
    EXPECT_EQ(t->MemoryCopy(), ReadFileBytes(Ini()));
}

TEST_F(BaseObjectData, LegacyTextFileIsConvertedAndKeptAsBackup)
{
    WriteFileBytes(folder + "objekttxt.dat", "Leiter\r\nZeile 1\r\nZeile, 2\r\n");
    auto t = Texts(folder);
    EXPECT_EQ(t->ProjektLeiter, "Leiter");
    EXPECT_EQ(t->Beschreibung, (std::vector<std::string>{"Zeile 1", "Zeile, 2"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "objekttxt.dat"));
    // The backup is named as the system spells it, whatever the spelling of the legacy file.
    EXPECT_TRUE(std::filesystem::exists(folder + "OBJEKTTXT.bak"));
    // The ini reads back the same lines.
    auto again = Texts(folder);
    EXPECT_EQ(again->Beschreibung, t->Beschreibung);
    EXPECT_NE(ReadFileBytes(Ini()).find("Description=\"Zeile 1\",\"Zeile, 2\""), std::string::npos);

    // A folder in the backup's place: the legacy file stays and the failure is only traced.
    auto other = root + "P2/";
    std::filesystem::create_directories(other + "OBJEKTTXT.bak");
    WriteFileBytes(other + "OBJEKTTXT.DAT", "X\r\n");
    debug.Clear();
    Texts(other);
    EXPECT_TRUE(std::filesystem::exists(other + "OBJEKTTXT.DAT"));
    const auto lines = debug.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) {
                               return l.find("Datei : " + other + "OBJEKTTXT.DATkann nicht umbeannt werden.") !=
                                      std::string::npos;
                           }),
              lines.end());
}

TEST_F(BaseObjectData, SaveKeepsOtherSectionsAndPutsGlobalsFirst)
{
    WriteFileBytes(Ini(),
                   "[Foreign]\r\nA=1\r\n[Globals]\r\nFileTyp=Old\r\n[Counter]\r\nA=7\r\n[Globals]\r\nX=2\r\n"
                   "[Common]\r\nLeader=L\r\nDescription=a,b\r\n");
    auto t = Texts(folder);
    t->Beschreibung.clear();
    ASSERT_TRUE(t->Save());
    EXPECT_EQ(ReadFileBytes(Ini()),
              "[Globals]\r\nFileTyp=ObjectData\r\n\r\n[Foreign]\r\nA=1\r\n\r\n[Counter]\r\nA=7\r\n\r\n"
              "[Common]\r\nLeader=L\r\n\r\n");
}

TEST_F(BaseObjectData, UpdatedComparesTheFileWithTheLastReadOrWrite)
{
    auto t = Texts(folder);
    ASSERT_TRUE(t->Save());
    EXPECT_FALSE(t->Updated(nullptr));
    {
        TKwFileStream s(Ini(), FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting);
        EXPECT_FALSE(t->Updated(&s));
    }
    WriteFileBytes(Ini(), ReadFileBytes(Ini()) + "[More]\r\n");
    EXPECT_TRUE(t->Updated(nullptr));
    std::filesystem::remove(Ini());
    ShowExceptions = true;
    EXPECT_FALSE(t->Updated(nullptr));
    ShowExceptions = false;
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().back().rfind(kObjectDataUpdatedTag, 0), 0u);
}

}  // namespace
}  // namespace kwtest
