// Named mutexes inside one process: a second holder sees the first, the name is free again
// when both are gone, names stay inside the private folder, and a folder that is not ours is
// refused.
#include "NamedMutex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "TempDir.h"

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
    std::string Folder() const
    {
        return (dir.path() / (std::string(kNamedMutexFolderPrefix) + std::to_string(::geteuid()))).string();
    }
    kwtest::TempDir dir;
};

}  // namespace

TEST_F(NamedMutexTest, HoldersOfOneNameSeeEachOther)
{
    bool exists = true;
    auto first = Create("Fenn", exists);
    ASSERT_TRUE(first);
    EXPECT_FALSE(exists);
    auto second = Create("Fenn", exists);
    EXPECT_TRUE(exists);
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

TEST_F(NamedMutexTest, AFolderThatIsNotAFolderIsRefused)
{
    kwtest::WriteFileBytes(Folder(), "not a folder");
    bool exists = true;
    uint32_t error = 0;
    EXPECT_EQ(TNamedMutex::Create("Fenn", exists, error), nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(exists);
}
