/*
 * Checks how libraries are found, loaded and bound, using temp folders and fake libraries. A name
 * is resolved to a path, the file is loaded or gives an error number, and functions are looked up
 * in the module. Two classes build on this: TDllCase binds its functions during Open and reports
 * failures in message boxes, while TDllWrapper looks them up on demand, keeps its state in flags
 * and reports by return value or exception. The tests set the program folder and search path
 * before loading, because the search depends on them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "DebugOutputRecorder.h"
#include "DllCase.h"
#include "ErrorClasses.h"
#include "ForeignUser.h"
#include "HelvikTestSupport.h"
#include "UiRecorder.h"

namespace kw {
namespace {

using kwtest::FakeFolder;
using kwtest::ScopedProgramFolder;

// Open reaches BindProcs through the base class. An export that is missing leaves its pointer
// null, and the message boxes follow the order of the Bind calls.
class TTamblinCase : public TDllCase {
public:
    using TDllCase::TDllCase;
    void* Init = nullptr;
    void* Finalize = nullptr;
    void* Convert = nullptr;

protected:
    void BindProcs() override
    {
        Bind(Init, "InitDll");
        Bind(Finalize, "FinalizeDll");
        Bind(Convert, "ConvertTextFileToSwp");
    }
};

TEST(HelvikDllCase, LibrarySearchRule)
{
    kwtest::TempDir dir;
    std::filesystem::create_directory(dir.file("prog"));
    std::filesystem::create_directory(dir.file("extra"));
    kwtest::WriteFileBytes(dir.file("prog/Lower.DLL"), "x");
    kwtest::WriteFileBytes(dir.file("extra/Other.dll"), "x");
    ScopedProgramFolder program(dir.file("prog"));
    // Colons separate the entries. The first one is relative, and the search has to get past it to
    // find Other.dll in the absolute folder.
    kwtest::ScopedEnv path("KW_DLL_PATH", "relative/dir:" + dir.file("extra"));

    EXPECT_EQ(ResolveLibraryPath("lower.dll"), dir.file("prog/Lower.DLL"));  // any letter case
    EXPECT_EQ(ResolveLibraryPath("Other.dll"), dir.file("extra/Other.dll"));
    // An absolute path comes back unchanged without a search, though the test creates no such
    // file. A missing file shows up at loading, as with nothere.dll below.
    EXPECT_EQ(ResolveLibraryPath("/abs/Any.dll"), "/abs/Any.dll");
    EXPECT_EQ(ResolveLibraryPath("prog/Lower.DLL"), "");  // relative with a folder
    EXPECT_EQ(ResolveLibraryPath("Missing.dll"), "");
    EXPECT_EQ(ResolveLibraryPath(""), "");

    // Load errors: no file 126, a file the loader refuses 193.
    uint32_t error = 0;
    EXPECT_EQ(LoadLibraryByName("Missing.dll", error), nullptr);
    EXPECT_EQ(error, ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryByName(dir.file("nothere.dll"), error), nullptr);
    EXPECT_EQ(error, ERROR_MOD_NOT_FOUND);
    // The file is found despite the different letter case, but it holds only the byte x, so the
    // error is 193 and not 126.
    EXPECT_EQ(LoadLibraryByName("Lower.dll", error), nullptr);
    EXPECT_EQ(error, ERROR_BAD_EXE_FORMAT);
}

// A library found by search loads only when no one else can have put it there: the file and
// its folder ours (or root's) and closed to writes of others, the file no link. A refusal is
// the load error 193 with the reason in the debug output.
TEST(HelvikDllCase, ASearchedLibraryLoadsOnlyWhenNoOneElseCouldHavePutItThere)
{
    kwtest::TempDir dir;
    const std::string prog = dir.file("prog"), lib = prog + "/Tamblin.dll", moved = dir.file("moved.dll");
    const std::string drop = dir.file("drop");
    std::filesystem::create_directory(prog);
    std::filesystem::create_directory(drop);
    ScopedProgramFolder program(prog);
    const std::string foreignWhy = kwtest::ForeignUserUnavailable();
    // Each change spoils one condition of a good copy: 0775 lets the group write to the file, 0757
    // lets others write to the folder.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* reason;  // nullptr: loads
    } cases[] = {
        {"a file of ours in a folder of ours", [] {}, nullptr},
        {"a group-writable file", [&] { ::chmod(lib.c_str(), 0775); }, "module file"},
        {"a folder writable by others", [&] { ::chmod(prog.c_str(), 0757); }, "module folder"},
        {"a link to a library of ours",
         [&] {
             // The target is still our own file with mode 0755, so only the link can be the cause
             // of the refusal.
             std::filesystem::rename(lib, moved);
             std::filesystem::create_symlink(moved, lib);
         },
         "link"},
        {"another user's file",
         [&] {
             if (!foreignWhy.empty()) GTEST_SKIP() << foreignWhy;
             ASSERT_TRUE(kwtest::ShareWithForeignUser(dir.path().string(), drop));
             if (!kwtest::AsForeignUser([&] {
                     const int fd = ::open((drop + "/Tamblin.dll").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
                     return fd >= 0 && ::close(fd) == 0;
                 }))
                 GTEST_SKIP() << "the temp folder's parents are closed to other users";
             // A rename keeps the other user as owner; a copy would belong to the user running the
             // test.
             std::filesystem::rename(drop + "/Tamblin.dll", lib);
         },
         "module file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from a fresh copy, since the previous change may have left a link or
        // open modes. Removing a link leaves its target, so moved.dll is removed too.
        std::filesystem::remove(lib);
        std::filesystem::remove(moved);
        std::filesystem::copy_file(FakeFolder("tamblin") + "/Tamblin.dll", lib);
        ::chmod(lib.c_str(), 0755);
        ::chmod(prog.c_str(), 0755);
        c.change();
        // GTEST_SKIP in the lambda returns from the lambda only, so the test itself has to leave
        // here.
        if (::testing::Test::IsSkipped()) return;
        kwtest::DebugOutputRecorder debug;
        uint32_t error = 0;
        HMODULE module = LoadLibraryByName("Tamblin.dll", error);
        if (c.reason == nullptr) {
            ASSERT_NE(module, nullptr);
            EXPECT_NE(BindFunction(module, "InitDll"), nullptr);
            EXPECT_TRUE(IsModuleLoaded(lib));
            EXPECT_TRUE(ReleaseModule(module));
            EXPECT_FALSE(IsModuleLoaded(lib));
            continue;
        }
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(error, ERROR_BAD_EXE_FORMAT);
        std::string lines;
        for (const std::string& line : debug.Lines()) lines += line;
        // An unreadable file also gives 193, and the other user's file is empty, so only the debug
        // text shows that the intended check refused it.
        EXPECT_NE(lines.find(c.reason), std::string::npos) << lines;
        EXPECT_FALSE(IsModuleLoaded(moved));
    }
}

TEST(HelvikDllCase, OpenShowsOneBoxPerMissingExportAndSucceeds)
{
    kwtest::UiRecorder ui;
    ScopedProgramFolder program(FakeFolder("lacking"));
    TTamblinCase dll("Tamblin.dll");
    EXPECT_TRUE(dll.Close());  // never opened
    ASSERT_TRUE(dll.Open());
    EXPECT_NE(dll.Init, nullptr);
    EXPECT_EQ(dll.Finalize, nullptr);
    EXPECT_EQ(dll.Convert, nullptr);
    const auto calls = ui.Calls();
    // InitDll exists, so three Bind calls give two boxes. Open still returns true, and a caller
    // has to test the pointers before use.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Function \"\"FinalizeDll\"\" not found in \"\"Tamblin.dll\"\".");
    EXPECT_EQ(calls[1].text, "Function \"\"ConvertTextFileToSwp\"\" not found in \"\"Tamblin.dll\"\".");
    for (const auto& c : calls) {
        EXPECT_EQ(c.owner, 0u);
        EXPECT_EQ(c.caption, "");
        EXPECT_EQ(c.flags, MB_ICONERROR);
    }
    // A second Open loads again and keeps one reference: one Close unloads it.
    ASSERT_TRUE(dll.Open());
    const std::string path = FakeFolder("lacking") + "/Tamblin.dll";
    EXPECT_TRUE(IsModuleLoaded(path));
    EXPECT_TRUE(dll.Close());
    EXPECT_FALSE(IsModuleLoaded(path));
    EXPECT_TRUE(dll.Close());
}

TEST(HelvikDllCase, OpenOfAMissingFileShowsTheLoadBox)
{
    kwtest::UiRecorder ui;
    ScopedProgramFolder program(FakeFolder("lacking"));
    TTamblinCase dll("Nowhere.dll");
    EXPECT_FALSE(dll.Open());
    // The whole list is compared: after a failed load no boxes for the three exports may follow.
    ASSERT_EQ(ui.Texts(), std::vector<std::string>{"File \"\"Nowhere.dll\"\" not found or not loadable. Error: 126"});
}

TEST(HelvikDllWrapper, StateTable)
{
    kwtest::UiRecorder ui;
    kwtest::TempDir dir;
    ScopedProgramFolder program(dir.path().string());
    const std::string fake = FakeFolder("tamblin") + "/Tamblin.dll";

    {  // open twice, close, open again: first open only once
        std::filesystem::copy_file(fake, dir.file("Tamblin.dll"));
        TDllWrapper w = TDllWrapper::Create("Tamblin.dll", 0);
        EXPECT_FALSE(w.GetIsFirstOpen());
        EXPECT_EQ(w.GetProcAddr("InitDll"), nullptr);  // closed: nothing
        ASSERT_TRUE(w.Open());
        EXPECT_TRUE(w.GetIsFirstOpen());
        EXPECT_NE(w.GetProcAddr("InitDll"), nullptr);
        EXPECT_EQ(w.GetProcAddr("NoSuchExport"), nullptr);
        ASSERT_TRUE(w.Open());
        EXPECT_FALSE(w.GetIsFirstOpen());
        TDllWrapper copy = w;  // copies share the wrapper
        copy.Close();
        EXPECT_FALSE(w.GetIsOpen());
        // Setting the property opens the library as Open does, and this reopening does not count
        // as the first either.
        w.SetIsOpen(true);
        EXPECT_TRUE(w.GetIsOpen());
        EXPECT_FALSE(w.GetIsFirstOpen());
        EXPECT_EQ(w.GetWrapper()->GetDllLoadErrorCode(), 0);
        w.Close();
        std::filesystem::remove(dir.file("Tamblin.dll"));
    }
    {  // a failed load sticks, even after the file appears
        // Error 126 and the flag dwfLoadError stay with this wrapper, so its second Open fails
        // although the file now exists. A new wrapper starts without them, as the last block shows
        // by loading the same name.
        TDllWrapper w = TDllWrapper::Create("Tamblin.dll", 0);
        EXPECT_FALSE(w.Open());
        EXPECT_EQ(w.GetWrapper()->GetDllLoadErrorCode(), 126);
        EXPECT_TRUE(w.GetWrapper()->GetState() & DllFlag(dwfLoadError));
        std::filesystem::copy_file(fake, dir.file("Tamblin.dll"));
        EXPECT_FALSE(w.Open());
        std::filesystem::remove(dir.file("Tamblin.dll"));
    }
    {  // exception mode: texts; a closed wrapper's GetProcAddr never raises
        TDllWrapper w = TDllWrapper::Create("Tamblin.dll", DllFlag(dwfExceptionOnErrorWhenDebbuging));
        // In the build under test the debugging flag switches on dwfExceptionOnError, which makes
        // the failed Open below raise.
        EXPECT_TRUE(w.GetWrapper()->GetState() & DllFlag(dwfExceptionOnError));
        EXPECT_EQ(w.GetProcAddr("InitDll"), nullptr);
        try {
            w.Open();
            ADD_FAILURE() << "no exception";
        } catch (const EDllCase& e) {
            EXPECT_EQ(e.Message(), "File \"\"Tamblin.dll\"\" not found or not loadable. Error: 126");
        }
        EXPECT_EQ(w.GetProcAddr("InitDll"), nullptr);
    }
    {
        std::filesystem::copy_file(FakeFolder("lacking") + "/Tamblin.dll", dir.file("Tamblin.dll"));
        // This library loads but lacks FinalizeDll, so the exception comes from the lookup and not
        // from Open. Without the flag a missing export gave null in the first block.
        TDllWrapper w = TDllWrapper::Create("Tamblin.dll", DllFlag(dwfExceptionOnError));
        ASSERT_TRUE(w.Open());
        try {
            w.GetProcAddr("FinalizeDll");
            ADD_FAILURE() << "no exception";
        } catch (const EDllCase& e) {
            EXPECT_EQ(e.Message(), "Function \"\"FinalizeDll\"\" not found in \"\"Tamblin.dll\"\".");
        }
        // Initialised again only with the same name; other mode flags are refused.
        EXPECT_NO_THROW(w.Init("Tamblin.dll", 0));
        try {
            w.Init("Other.dll", 0);
            ADD_FAILURE() << "no exception";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), "Assertion failure");
        }
        try {
            TDllWrapper::Create("X.dll", DllFlag(dwfLoaded));
            ADD_FAILURE() << "no exception";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), "TDllWrapperImp.Create: Mode flag not allowed");
        }
    }
    // One recorder spans all the blocks, so failures reported by return value and by exception are
    // both covered.
    EXPECT_TRUE(ui.Calls().empty());  // the wrapper shows nothing
}

}  // namespace
}  // namespace kw
