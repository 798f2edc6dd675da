// The exclusive-use marker DATA.EXC within one process (every holder counts, this process's
// own too) and the user and data-state queries over the folder kinds' databases.
#include "c_Projekt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeProjectData.h"
#include "FolderDb.h"
#include "TempInstallation.h"
#include "c_ControlStream.h"
#include "FixedNames.h"
#include "c_StdDBProvider.h"
#include "std_db.h"
#include "tb_Info.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class ProjektTest : public ::testing::Test {
protected:
    // The folder exists but holds no marker yet. IsExclusive takes its folder from config_.objekt
    // at the call, so a test can point it elsewhere at any time.
    ProjektTest()
    {
        fs::create_directories(folder_);
        config_.objekt = folder_;
        config_.currentUser = "tester";
    }
    // The name is appended as it is, so the folder must end with a slash.
    bool MarkerExists(const std::string& folder) const { return fs::exists(folder + kExclusiveFileName); }

    // Declared before folder_, whose initial value reads it; members are initialised in this
    // order.
    kwtest::TempInstallation install_;
    std::string folder_ = install_.Root().path().string() + "/Proj/";
    kwtest::TFakeConfigValues config_;
};

TEST_F(ProjektTest, PathExclusivTestsAFolderAndLeavesNoMarker)
{
    const std::string used = install_.Root().path().string() + "/Used/";
    fs::create_directories(used);
    TExclusive holder;
    config_.objekt = used;
    // Holds the marker of the used folder through the whole loop, which makes that folder the case
    // that is not exclusive.
    ASSERT_TRUE(holder.IsExclusive());

    struct Case {
        std::string folder;
        bool exclusive;
        bool markerAfter;
    };
    const Case cases[] = {
        {folder_, true, false},
        {install_.Root().path().string() + "/Missing/", false, false},
        {used, false, true},  // the holder's marker stays
    };
    TExclusive marker;
    // PathExclusiv is a test only: the object's own path must stay and no marker may be held
    // afterwards, whatever the answer.
    marker.SetFilePath("/remembered/");
    for (const Case& c : cases) {
        EXPECT_EQ(marker.PathExclusiv(c.folder), c.exclusive) << c.folder;
        EXPECT_EQ(MarkerExists(c.folder), c.markerAfter) << c.folder;
        EXPECT_FALSE(marker.HoldsMarker());
        EXPECT_EQ(marker.FilePath(), "/remembered/");
    }
    // Testing the used folder from a second object must not have cost the holder its marker.
    EXPECT_TRUE(holder.HoldsMarker());
}

TEST_F(ProjektTest, IsExclusiveRetestsTheObjectFolderEveryTime)
{
    TExclusive first;
    TExclusive second;
    EXPECT_TRUE(first.Exclusive());  // before any test
    EXPECT_TRUE(first.IsExclusive());
    EXPECT_EQ(first.FilePath(), folder_);
    // The loser of the test still opens the marker and counts as a user, which is why the first
    // one's next test fails.
    EXPECT_FALSE(second.IsExclusive());
    EXPECT_TRUE(first.HoldsMarker());
    EXPECT_TRUE(second.HoldsMarker());
    EXPECT_FALSE(first.IsExclusive());  // a fresh test, not the last result

    first.Close();
    EXPECT_TRUE(MarkerExists(folder_));  // the second still holds it
    // The second's own earlier hold does not count against it: with the first gone, its new test
    // succeeds.
    EXPECT_TRUE(second.IsExclusive());
    second.Close();
    EXPECT_FALSE(MarkerExists(folder_));
}

TEST_F(ProjektTest, WithoutObjectFolderNothingIsExclusive)
{
    // An empty folder name gives false and opens no marker, although a fresh object answers true
    // to Exclusive() before its first test.
    config_.objekt.clear();
    TExclusive marker;
    EXPECT_FALSE(marker.IsExclusive());
    EXPECT_FALSE(marker.HoldsMarker());
}

TEST_F(ProjektTest, TheUnitsMarkerObjectStartsEmptyAndGoesWithTheUnit)
{
    EXPECT_EQ(Exclusive, nullptr);
    Exclusive = new TExclusive;
    ASSERT_TRUE(Exclusive->IsExclusive());
    // The finalization takes over the object made above: it must close the marker and reset the
    // pointer, so the test deletes nothing itself.
    ProjektFinalization();
    EXPECT_EQ(Exclusive, nullptr);
    EXPECT_FALSE(MarkerExists(folder_));
}

constexpr char kStandardUser[] = "Standard User";

class ProjektUsersTest : public ProjektTest {
protected:
    ProjektUsersTest()
    {
        // The user the opening enters in the control file.
        config_.currentUser = kStandardUser;
        StdDBProviderInitialization();
        provider_ = StdDbProvider();
        templ_ = new kwtest::TFolderDb("PROJ", nullptr, 'A', '3', 89);
        templ_->SetFolder(folder_);
        // Registers the template as the object folder's database; the tests reach it through the
        // kind letter 'O'.
        SetTemplateDataBase(TTemplateDataBase::Objekt, templ_);
    }
    // The registration goes before the template's reference is released, so that it is never left
    // pointing to a freed object. provider_ is emptied by hand because members are destroyed only
    // after this body, when the provider is already finalized.
    ~ProjektUsersTest() override
    {
        templ_->DbClose(true);
        SetTemplateDataBase(TTemplateDataBase::Objekt, nullptr);
        templ_->ReleaseObject();
        provider_ = nullptr;
        StdDBProviderFinalization();
        StdDbFinalization();
        ControlStreamsResetForTests();
    }
    // Another user's line in the folder's control file, which this process holds open.
    void AddUserLine(const std::string& line)
    {
        // Call this with the database open, or there may be no stream. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        TControlStream* stream = ControlStreams().GetStream(ResolveFixedName(folder_, kControlFileName));
        ASSERT_NE(stream, nullptr);
        ASSERT_GE(stream->AddUser(line), 0);
    }

    ComPtr<IStdDBProvider> provider_;
    kwtest::TFolderDb* templ_ = nullptr;
};

TEST_F(ProjektUsersTest, ExistsOtherUserIgnoresTheCurrentUsersLine)
{
    TExclusive marker;
    // Not open in this process: no user list.
    EXPECT_FALSE(marker.ExistsOtherUser('O'));
    // Opening enters the current user's line in the control file, the one line expected below.
    ASSERT_TRUE(templ_->DbOpen(templ_->InfoTable()));
    std::vector<std::string> users;
    marker.GetLockUser('O', &users);
    ASSERT_EQ(users.size(), 1u);
    // The separator is part of the search, so a longer name that merely begins like this one does
    // not match.
    EXPECT_NE(users[0].find(std::string(kStandardUser) + "|"), std::string::npos) << users[0];
    EXPECT_FALSE(marker.ExistsOtherUser('O'));
    // Its name differs from the current user's, so the answer changes from false to true.
    AddUserLine("2|other|WS2|");
    EXPECT_TRUE(marker.ExistsOtherUser('O'));
    // Every lookup gave its reference back: the template alone holds its count.
    EXPECT_EQ(templ_->GetReferenceCount(), 1);
}

TEST_F(ProjektUsersTest, FolderKindsWithoutDatabaseGiveNothing)
{
    TExclusive marker;
    // The entry shows that the list is left as it was, neither cleared nor added to.
    std::vector<std::string> users{"kept"};
    for (const char kind : {'X', 'K', 'U', '\0'}) {
        marker.GetLockUser(kind, &users);
        EXPECT_EQ(users, std::vector<std::string>{"kept"}) << kind;
        EXPECT_FALSE(marker.ExistsOtherUser(kind)) << kind;
        EXPECT_EQ(marker.GetDataStates(kind), TDataStates{}) << kind;
        // There is nothing to check after it: without a database the call must simply return.
        marker.SetDataStates(kind, TDataStates{TDataState::dsActiveBackup});
    }
    // A null list must be accepted even for the kind that does have a database registered.
    marker.GetLockUser('O', nullptr);
}

TEST_F(ProjektUsersTest, DataStatesGoToTheFoldersControlFile)
{
    ASSERT_TRUE(templ_->DbOpen(templ_->InfoTable()));
    TExclusive marker;
    // Not the empty set, since that is also the answer for a kind without database and a lost
    // write would go unnoticed.
    const TDataStates states{TDataState::dsActiveBackup};
    marker.SetDataStates('O', states);
    EXPECT_EQ(marker.GetDataStates('O'), states);
    // Setting and getting each gave back the reference they took on the template.
    EXPECT_EQ(templ_->GetReferenceCount(), 1);
}

}  // namespace
}  // namespace kw
