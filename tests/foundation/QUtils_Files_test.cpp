// QUtils' path and file services: delimiters, project paths against the configured root, the
// fixed folders below the user and base folders, files in use, sizes and version records.
#include "QUtils_Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "ElfImage.h"
#include "FakeProjectData.h"
#include "Files.h"
#include "ProcessState.h"
#include "TempDir.h"

using namespace kw;
namespace fs = std::filesystem;

namespace {

// Checks the path and file helpers against temporary folders and faked configuration values. The
// path helpers are given no configuration, yet their results follow the fake, so each test sets
// its values before calling them. Path results are compared as text in a table, while the file
// tests create, open and delete real files and look at the disk afterwards. Version tests build
// small ELF images with a version section, read them back, and then switch on the process-wide
// console flag, under which fixed numbers are reported.
std::string Short(const string255& s) { return s.ansi().ToUtf8(); }

// Builds 24 bytes: an eight-character marker and four 32-bit numbers, each written lowest byte
// first whatever the host's byte order. 0x0A8C0003, for example, becomes 03 00 8C 0A.
std::string VersionRecord(uint32_t ms, uint32_t ls)
{
    std::string rec = "KWVERS01";
    for (uint32_t v : {ms, ls, 0x3Fu, 0u}) {
        for (int i = 0; i < 4; ++i) rec += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return rec;
}

// Holds the process-wide flag for one scope, so it is also reset when a failed ASSERT leaves the
// test early. The destructor sets false and does not restore an earlier value, so two of these
// must not be nested.
class ConsoleProcess {
public:
    ConsoleProcess() { SetConsoleProcess(true); }
    ~ConsoleProcess() { SetConsoleProcess(false); }
};

}  // namespace

TEST(QUtilsFiles, DelimitersAndProjectPaths)
{
    kwtest::TFakeConfigValues config;
    config.objektstamm = "/data/proj/";
    struct Case {
        const char* what;
        std::string got, want;
    };
    // Dots are resolved only in relative paths: "./a/../p2" becomes "/data/proj/p2/", while the
    // absolute "/other/../p1/" stays as written. Climbing stops at "/". ExtractRelativeSubPath
    // returns the path unchanged when the base is empty or does not lead it. ShortenObjektPath
    // puts "/..." in place of the root, so a folder beside the root needs a ".." after it, and a
    // share path is left alone.
    const Case cases[] = {
        {"add to folder", AddBackslash("/a/b"), "/a/b/"},
        {"already there", AddBackslash("/a/b/"), "/a/b/"},
        {"empty stays empty", AddBackslash(""), ""},
        {"root", AddBackslash("/"), "/"},
        {"strip leading", StripLeadingDelimiters("//a/b"), "a/b"},
        {"strip all", StripLeadingDelimiters("///"), ""},
        {"strip nothing", StripLeadingDelimiters("a/"), "a/"},
        {"empty is the root", ExpandObjektPath(""), "/data/proj/"},
        {"absolute gets a delimiter", ExpandObjektPath("/other/p1"), "/other/p1/"},
        {"absolute kept as written", ExpandObjektPath("/other/../p1/"), "/other/../p1/"},
        {"share path", ExpandObjektPath("//srv/share/p"), "//srv/share/p/"},
        {"relative below the root", ExpandObjektPath("p1"), "/data/proj/p1/"},
        {"relative with dots", ExpandObjektPath("./a/../p2"), "/data/proj/p2/"},
        {"relative climbing", ExpandObjektPath("../x"), "/data/x/"},
        {"relative never above /", ExpandObjektPath("../../../../x"), "/x/"},
        {"sub path", ExtractRelativeSubPath("/data/proj", "/data/proj/p1/sub"), "p1/sub/"},
        {"sub path of itself", ExtractRelativeSubPath("/data/proj/", "/data/proj/"), ""},
        {"base not in path", ExtractRelativeSubPath("/other", "/data/proj/p1"), "/data/proj/p1"},
        {"empty base", ExtractRelativeSubPath("", "/data/p"), "/data/p"},
        {"empty path", ExtractRelativeSubPath("/data", ""), ""},
        {"short project path", Short(ShortenObjektPath(string255::FromBytes("/data/proj/p1/"))), "/.../p1/"},
        {"short path beside the root", Short(ShortenObjektPath(string255::FromBytes("/data/other/"))),
         "/.../../other/"},
        {"short path of a share", Short(ShortenObjektPath(string255::FromBytes("//srv/s/p/"))), "//srv/s/p/"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // The current folder is neither used nor changed.
    const fs::path cwd = fs::current_path();
    ExpandObjektPath("rel");
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST(QUtilsFiles, UserTempIsMadeInTheSpellingOnDiskAndBlockDataIsNot)
{
    kwtest::TempDir dir;
    kwtest::TFakeConfigValues config;
    // Neither folder exists yet. Asking for the user's Temp has to create both levels, asking for
    // the block data must create nothing.
    config.user = dir.file("user") + "/";
    config.basis = dir.file("base") + "/";

    EXPECT_EQ(Short(UserTempDirectory()), dir.file("user/Temp"));
    EXPECT_TRUE(fs::is_directory(dir.file("user/Temp")));
    EXPECT_EQ(Short(BlockDataDirectory()), dir.file("base/Blockdaten"));
    EXPECT_FALSE(fs::exists(dir.file("base")));

    // An existing variant that differs in case is reused, not doubled.
    fs::remove(dir.file("user/Temp"));
    // Made only after Temp has been removed, so TEMP is the one variant on disk and the lookup has
    // no exact match to prefer.
    fs::create_directories(dir.file("user/TEMP"));
    fs::create_directories(dir.file("base/BLOCKDATEN"));
    EXPECT_EQ(Short(UserTempDirectory()), dir.file("user/TEMP"));
    // Holds only on a file system that tells upper and lower case apart.
    EXPECT_FALSE(fs::exists(dir.file("user/Temp")));
    EXPECT_EQ(Short(BlockDataDirectory()), dir.file("base/BLOCKDATEN"));

    // Without configured folders nothing is made in the current folder.
    config.user.clear();
    config.basis.clear();
    EXPECT_EQ(Short(UserTempDirectory()), "");
    EXPECT_EQ(Short(BlockDataDirectory()), "");
}

TEST(QUtilsFiles, InUseDeleteAndSize)
{
    kwtest::TempDir dir;
    const std::string file = dir.file("f.dat");
    // The results are 0 for a file nobody has open, 1 for one in use and 2 for a missing file or
    // an empty name.
    EXPECT_EQ(FileInUse(file), 2);
    EXPECT_EQ(FileInUse(""), 2);
    EXPECT_TRUE(DeleteFileIfUnused(""));
    EXPECT_TRUE(DeleteFileIfUnused(file));
    // A missing file gives size 0 and no error, so the size alone does not tell it from an empty
    // file.
    EXPECT_EQ(GetFileSize64(file), 0);

    kwtest::WriteFileBytes(file, "12345");
    EXPECT_EQ(FileInUse(file), 0);
    EXPECT_EQ(GetFileSize64(file), 5);
    int32_t fd = -1;
    // Even a read-only handle that shares reading and writing, held by this same process, makes
    // the file count as in use.
    ASSERT_EQ(FileOpen(file, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, fd), 0u);
    EXPECT_EQ(FileInUse(file), 1);
    // The result is true here as well although the file stays, so true does not mean that the file
    // is gone.
    EXPECT_TRUE(DeleteFileIfUnused(file));
    EXPECT_TRUE(fs::exists(file)) << "a file in use is not deleted";
    FileClose(fd);
    EXPECT_TRUE(DeleteFileIfUnused(file));
    EXPECT_FALSE(fs::exists(file));

    // 5 GiB, sparse: the size is not cut at 32 bits.
    const std::string big = dir.file("big.dat");
    const int f = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(f, 0);
    // Sets the length without writing data. 5 GiB is 5368709120; cut to 32 bits it would read as
    // 1073741824. INT64_C is needed because 5 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::ftruncate(f, INT64_C(5) << 30), 0);
    ::close(f);
    EXPECT_EQ(GetFileSize64(big), INT64_C(5) << 30);
}

TEST(QUtilsFiles, FileVersionFromTheRecordOrFixedInAConsoleProcess)
{
    kwtest::TempDir dir;
    struct Case {
        const char* what;
        std::string file;
        int32_t main, minor, release, build;
        const char* text;
        const char* minorText;
    };
    const std::string v1 = dir.file("v1.so"), v2 = dir.file("v2.so"), v3 = dir.file("v3.so"), none = dir.file("none.so");
    // Each number packs two 16-bit parts, high half first: 0x0A8C is 2700, 0x0003 is 3, 0x07E2 is
    // 2018 and 0x039F is 927.
    kwtest::WriteFileBytes(v1, kwtest::BuildElf({{".kw_version", VersionRecord(0x0A8C0003, 0x07E2039F)}}).bytes);
    kwtest::WriteFileBytes(v2, kwtest::BuildElf({{".kw_version", VersionRecord(0xFFFFFFFF, 0xFFFF0000)}}).bytes);
    // The joined text would have 23 characters and the field keeps 20, so the last part shrinks
    // from 65535 to 65. Only the text is cut; the Build number stays whole.
    kwtest::WriteFileBytes(v3, kwtest::BuildElf({{".kw_version", VersionRecord(0xFFFFFFFF, 0xFFFFFFFF)}}).bytes);
    kwtest::WriteFileBytes(none, kwtest::BuildElf({{".text", "code"}}).bytes);
    const Case cases[] = {
        {"minor below 10", v1, 2700, 3, 2018, 927, "2700.03.2018.927", "03"},
        {"cut to 20", v2, 65535, 65535, 65535, 0, "65535.65535.65535.0", "65535"},
        {"whole text of 23 cut", v3, 65535, 65535, 65535, 65535, "65535.65535.65535.65", "65535"},
    };
    for (const Case& c : cases) {
        t_Version v{};
        GetFileVersion(v, c.file);
        EXPECT_EQ(v.MainVersion.get(), c.main) << c.what;
        EXPECT_EQ(v.MinorVersion.get(), c.minor) << c.what;
        EXPECT_EQ(v.Release.get(), c.release) << c.what;
        EXPECT_EQ(v.Build.get(), c.build) << c.what;
        EXPECT_EQ(v.sMinorVersion.str(), c.minorText) << c.what;
        EXPECT_EQ(v.Text.str(), c.text) << c.what;
        // The same for all three files, even those whose main version is 65535, so this text does
        // not come from the record.
        EXPECT_EQ(v.sProduktVersion.str(), "2700.0") << c.what;
    }

    t_Version cleared{};
    t_Version v{};
    // Old contents are put in first, so the comparison shows that a file without a record clears
    // the whole structure and does not leave it as it was.
    v.MainVersion = 5;
    v.Text = AnsiString("old");
    GetFileVersion(v, none);
    EXPECT_EQ(std::memcmp(&v, &cleared, sizeof v), 0) << "no record: cleared";
    GetFileVersion(v, dir.file("missing.so"));
    EXPECT_EQ(std::memcmp(&v, &cleared, sizeof v), 0);

    // Stays in force to the end of the test, so it must come after the checks that expect cleared
    // results. The same file without a record now yields the fixed version.
    ConsoleProcess console;
    GetFileVersion(v, none);
    EXPECT_EQ(v.MainVersion.get(), 2700);
    EXPECT_EQ(v.MinorVersion.get(), 0);
    EXPECT_EQ(v.Release.get(), 2018);
    EXPECT_EQ(v.Build.get(), 928);
    EXPECT_EQ(v.sMainVersion.str(), "2700");
    // The minor part is padded to two digits in its own text and in the joined one, while the
    // number stays 0.
    EXPECT_EQ(v.sMinorVersion.str(), "00");
    EXPECT_EQ(v.sRelease.str(), "2018");
    EXPECT_EQ(v.sBuild.str(), "928");
    EXPECT_EQ(v.Text.str(), "2700.00.2018.928");
    EXPECT_EQ(v.sProduktVersion.str(), "2700.0");
}
