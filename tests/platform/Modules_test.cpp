#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "Modules.h"
#include "TempDir.h"
#include "TestScopes.h"

#ifndef KW_TEST_MODULE_PATH
#error KW_TEST_MODULE_PATH must name the built test module
#endif

namespace kw {
namespace {

// Each test works on its own copy, so a probe never sees a load of another test.
class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        copy_ = dir_.file("Garrow.DLL");
        std::filesystem::copy_file(KW_TEST_MODULE_PATH, copy_);
    }
    kwtest::TempDir dir_;
    std::string copy_;
};

TEST_F(ModulesTest, LoadBindReleaseAndProbe)
{
    EXPECT_FALSE(IsModuleLoaded(copy_));
    HMODULE m = LoadModule(copy_);
    ASSERT_NE(m, nullptr) << LastModuleError();
    EXPECT_TRUE(IsModuleLoaded(copy_));
    // Cut at the NUL the path would name the loaded module: a path holding one is refused.
    EXPECT_FALSE(IsModuleLoaded(copy_ + std::string("\0/other.so", 10)));
    EXPECT_EQ(LoadModule(copy_ + std::string("\0/other.so", 10)), nullptr);
    EXPECT_NE(LastModuleError().find("NUL"), std::string::npos) << LastModuleError();
    auto answer = reinterpret_cast<int (*)()>(BindFunction(m, "KwTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(BindFunction(m, "dxInitializeGDIPlus"), nullptr);
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(answer)), std::filesystem::canonical(copy_).string());

    // A second load is the same module with its state; the probe adds no reference.
    HMODULE again = LoadModule(copy_);
    EXPECT_EQ(again, m);
    EXPECT_EQ(answer(), 43);
    EXPECT_TRUE(ReleaseModule(again));
    EXPECT_TRUE(IsModuleLoaded(copy_));
    EXPECT_TRUE(ReleaseModule(m));
    EXPECT_FALSE(IsModuleLoaded(copy_));
    EXPECT_TRUE(ReleaseModule(nullptr));
}

TEST_F(ModulesTest, RefusesSearchNamesAndReportsLoaderText)
{
    struct Case {
        std::string path;
        std::string errorPart;
    } cases[] = {
        {"Garrow.DLL", "without folder"},
        {"libc.so.6", "without folder"},
        {"", "without folder"},
        {dir_.file("missing.DLL"), "missing.DLL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadModule(c.path), nullptr) << c.path;
        EXPECT_NE(LastModuleError().find(c.errorPart), std::string::npos) << LastModuleError();
        EXPECT_FALSE(IsModuleLoaded(c.path));
    }
    // A relative path is refused even where it names a module from the working folder.
    {
        kwtest::ScopedCurrentFolder here(dir_.path().parent_path());
        const std::string relative = dir_.path().filename().string() + "/Garrow.DLL";
        for (const std::string& path : {relative, "./" + relative}) {
            EXPECT_EQ(LoadModule(path), nullptr) << path;
            EXPECT_NE(LastModuleError().find("not absolute"), std::string::npos) << LastModuleError();
        }
    }
    EXPECT_FALSE(IsModuleLoaded(copy_)) << "nothing was loaded";
    kwtest::WriteFileBytes(dir_.file("Broken.DLL"), "not a module");
    EXPECT_EQ(LoadModule(dir_.file("Broken.DLL")), nullptr);
    EXPECT_FALSE(LastModuleError().empty());
}

// A load through a checked descriptor: the file checked is the module loaded, a second load
// of the file is the same module, and the name the loader keeps for a module that stays
// loaded never gives that module back for a later load of another file.
TEST_F(ModulesTest, TrustedLoadsGoThroughTheCheckedDescriptor)
{
    const std::string folder = dir_.path().string(), other = dir_.file("Other.DLL");
    std::filesystem::copy_file(KW_TEST_MODULE_PATH, other);
    HMODULE m = LoadTrustedModule(folder, "Garrow.DLL");
    ASSERT_NE(m, nullptr) << LastModuleError();
    EXPECT_TRUE(IsModuleLoaded(copy_));
    const void* answer = BindFunction(m, "KwTestModuleAnswer");
    EXPECT_EQ(ModulePathOf(answer), std::filesystem::canonical(copy_).string());
    HMODULE again = LoadTrustedModule(folder, "Garrow.DLL");
    EXPECT_EQ(again, m);
    EXPECT_TRUE(ReleaseModule(again));
    EXPECT_TRUE(IsModuleLoaded(copy_));

    HMODULE byPath = LoadModule(copy_);  // the module outlives its checked load
    EXPECT_EQ(byPath, m);
    EXPECT_TRUE(ReleaseModule(m));
    EXPECT_TRUE(IsModuleLoaded(copy_));
    HMODULE second = LoadTrustedModule(folder, "Other.DLL");
    ASSERT_NE(second, nullptr) << LastModuleError();
    EXPECT_NE(second, byPath);
    EXPECT_EQ(ModulePathOf(BindFunction(second, "KwTestModuleAnswer")), std::filesystem::canonical(other).string());
    EXPECT_TRUE(ReleaseModule(second));
    EXPECT_TRUE(ReleaseModule(byPath));
    EXPECT_FALSE(IsModuleLoaded(copy_));
    EXPECT_FALSE(IsModuleLoaded(other));
}

// What someone else may have put there, or what is no file, is not loaded, and the pipe does
// not hold the load.
TEST_F(ModulesTest, TrustedLoadsRefuseWhatOthersControl)
{
    const std::string folder = dir_.path().string();
    const std::string shared = dir_.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::mkfifo(dir_.file("Pipe.DLL").c_str(), 0600), 0);
    std::filesystem::create_symlink(copy_, dir_.file("Link.DLL"));
    std::filesystem::copy_file(KW_TEST_MODULE_PATH, dir_.file("Open.DLL"));
    ::chmod(dir_.file("Open.DLL").c_str(), 0664);
    std::filesystem::copy_file(KW_TEST_MODULE_PATH, shared + "/Garrow.DLL");
    ::chmod(shared.c_str(), 0777);
    const struct {
        std::string folder, name, reason;
    } cases[] = {
        {folder, "Link.DLL", "link"},
        {folder, "Pipe.DLL", "regular file"},
        {folder, "Open.DLL", "writable by others"},
        {shared, "Garrow.DLL", "module folder"},
        {folder, "Missing.DLL", "cannot be opened"},
        {"relative", "Garrow.DLL", "refused"},
        {folder, "../Garrow.DLL", "refused"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadTrustedModule(c.folder, c.name), nullptr) << c.name;
        EXPECT_NE(LastModuleError().find(c.reason), std::string::npos) << c.name << ": " << LastModuleError();
    }
    EXPECT_FALSE(IsModuleLoaded(copy_));
}

// The loader opens the file before it can tell it is no module: a pipe under a sibling's
// name would hold the load (and the probe) until a writer came. The alarm only ends a stuck
// child so that the fault shows as a failure, not a hang.
TEST(ModulesDeathTest, PipeUnderAModuleNameIsRefusedAtOnce)
{
    kwtest::TempDir dir;
    const std::string fifo = dir.file("Garrow.DLL");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(10);
            const bool refused = LoadModule(fifo) == nullptr && !LastModuleError().empty();
            ::_exit(refused && !IsModuleLoaded(fifo) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OwnModule, PathOfThisProgramUnlessSet)
{
    char exe[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
    EXPECT_EQ(OwnModulePath(), exe);
    SetOwnModulePath("/opt/x/libNorvane_X.so");
    EXPECT_EQ(OwnModulePath(), "/opt/x/libNorvane_X.so");
    SetOwnModulePath("");
    EXPECT_EQ(OwnModulePath(), exe);
}

}  // namespace
}  // namespace kw
