// Named mutexes inside one process: a second holder sees the first, the name is free again
// when both are gone, names stay inside the private folder, and a folder that is not ours
// moves them to the user's home.
#include "NamedMutex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "ForeignUser.h"
#include "TempDir.h"
#include "TestScopes.h"

using namespace kw;
namespace fs = std::filesystem;

namespace {

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override { SetNamedMutexBaseFolder(dir.path().string()); }
    void TearDown() override { SetNamedMutexBaseFolder(""); }
    std::unique_ptr<TNamedMutex> Create(const std::string& name, bool& exists)
    {
        uint32_t error = 99;
        auto m = TNamedMutex::Create(name, exists, error);
        EXPECT_EQ(error, 0u) << name;
        return m;
    }
    // Two holders of name: the first finds the name new, the second finds the first's.
    void HoldTwice(const std::string& name, std::unique_ptr<TNamedMutex>& first, std::unique_ptr<TNamedMutex>& second)
    {
        bool exists = true;
        first = Create(name, exists);
        ASSERT_TRUE(first) << name;
        EXPECT_FALSE(exists) << name;
        second = Create(name, exists);
        EXPECT_TRUE(exists) << name;
    }
    std::string Folder() const
    {
        return (dir.path() / (std::string(kNamedMutexFolderPrefix) + std::to_string(::geteuid()))).string();
    }
    kwtest::TempDir dir;
};

}  // namespace

TEST_F(NamedMutexTest, HoldersOfOneNameSeeEachOther)
{
    std::unique_ptr<TNamedMutex> first, second;
    ASSERT_NO_FATAL_FAILURE(HoldTwice("Fenn", first, second));
    bool exists = true;
    auto other = Create("fenn", exists);
    EXPECT_FALSE(exists) << "names differ in case";
    first.reset();
    auto third = Create("Fenn", exists);
    EXPECT_TRUE(exists) << "the second holder still has it";
    second.reset();
    third.reset();
    EXPECT_TRUE(Create("Fenn", exists));
    EXPECT_FALSE(exists);

    auto unnamed = Create("", exists);
    EXPECT_TRUE(unnamed);
    EXPECT_FALSE(exists);
    auto unnamed2 = Create("", exists);
    EXPECT_FALSE(exists) << "an unnamed mutex shares nothing";

    struct stat st {};
    ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedMutexTest, NamesStayInsideThePrivateFolder)
{
    bool exists = true;
    auto a = Create("../escape", exists);
    ASSERT_TRUE(a);
    EXPECT_FALSE(exists);
    auto gate = Create(".gate", exists);
    ASSERT_TRUE(gate) << "no name reaches the gate file";
    EXPECT_FALSE(exists);
    for (const auto& e : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(e.path().filename().string().rfind(kNamedMutexFolderPrefix, 0), 0u) << e.path();
    }
}

// A folder in the shared base that is not a private folder of ours moves the mutexes to the
// user's home, where every process of the user finds them; with no candidate left the create
// fails with 5.
TEST_F(NamedMutexTest, AnUnusableFolderInTheBaseMovesTheMutexesToTheHome)
{
    kwtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const std::string home = dir.file("home"), elsewhere = dir.file("elsewhere");
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    kwtest::ScopedEnv homeEnv("HOME", home);
    const std::string moved = home + "/." + kNamedMutexFolderPrefix + std::to_string(::geteuid());
    const std::string folder = Folder();
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a file", [&] { kwtest::WriteFileBytes(folder, "not a folder"); }},
        {"a folder open to the group",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0750);
         }},
        {"a link to a private folder",
         [&] {
             fs::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             fs::create_directory_symlink(elsewhere, folder);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        std::unique_ptr<TNamedMutex> first, second;
        ASSERT_NO_FATAL_FAILURE(HoldTwice("Fenn", first, second));
        EXPECT_TRUE(fs::exists(moved + "/m-Fenn"));
        EXPECT_FALSE(fs::exists(elsewhere + "/m-Fenn"));
        struct stat st {};
        ASSERT_EQ(::lstat(moved.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        first.reset();
        second.reset();
        fs::remove_all(folder);
        fs::remove_all(moved);
        fs::remove_all(elsewhere);
    }

    kwtest::WriteFileBytes(folder, "not a folder");
    kwtest::WriteFileBytes(moved, "not a folder either");
    bool exists = true;
    uint32_t error = 0;
    EXPECT_EQ(TNamedMutex::Create("Fenn", exists, error), nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(exists);
}

// Another user who takes the folder's name in a shared base first stops no mutex of ours.
TEST_F(NamedMutexTest, AnotherUsersFolderInASharedBaseStopsNothing)
{
    if (const std::string why = kwtest::ForeignUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string shared = dir.file("shared"), home = dir.file("home");
    fs::create_directory(shared);
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    ASSERT_TRUE(kwtest::ShareWithForeignUser(dir.path().string(), shared));
    SetNamedMutexBaseFolder(shared);
    kwtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    kwtest::ScopedEnv homeEnv("HOME", home);
    const std::string taken = shared + "/" + kNamedMutexFolderPrefix + std::to_string(::geteuid());
    if (!kwtest::AsForeignUser([&] { return ::mkdir(taken.c_str(), 0700) == 0; }))
        GTEST_SKIP() << "the temp folder's parents are closed to other users";

    std::unique_ptr<TNamedMutex> first, second;
    ASSERT_NO_FATAL_FAILURE(HoldTwice("Fenn", first, second));
    struct stat st {};
    ASSERT_EQ(::lstat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kwtest::kForeignUid) << "the other user's folder is left alone";
}
