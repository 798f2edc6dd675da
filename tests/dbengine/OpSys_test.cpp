// OpSys: the DOS-like conventions the kernel relies on (mode word, -1 results, 0-byte
// write = truncate), the byte helpers, and the process services.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "Clock.h"
#include "CommandLine.h"
#include "Files.h"
#include "Folders.h"
#include "TempDir.h"
#include "UiRecorder.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"

namespace {

using namespace kw;

// The error word starts at 0 and is copied out on success too, so err describes the latest Open it
// was passed to. Leave the pointer off where the return value alone is checked.
int32_t Open(const std::string& path, uint16_t mode, uint16_t* err = nullptr)
{
    uint16_t e = 0;
    const int32_t h = iOS_FileOpen(path.c_str(), e, mode);
    if (err) *err = e;
    return h;
}

TEST(OpSys, ModeWordAccessAndShareBits)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("LV.QA0");
    kwtest::WriteFileBytes(path, "abc");

    // 0x01 opens for reading and writing.
    const int32_t w = Open(path, OS_WRITE | OS_DENYNONE);
    ASSERT_GT(w, 0);
    EXPECT_EQ(1, iOS_FileWrite(w, "X", 1));
    // The write left the position at 1; without the seek back the read would fetch the 'b' of
    // "Xbc" instead of the byte just written.
    EXPECT_EQ(0, iOS_FileSeek(w, 0, 0));
    char c = 0;
    EXPECT_EQ(1, iOS_FileRead(w, &c, 1));
    EXPECT_EQ('X', c);
    // Closed first so that the deny-all open below meets no other handle on the file.
    iOS_FileClose(w);

    // 0x30: deny-all wins over deny-write, so even a reader is refused.
    const int32_t excl = Open(path, 0x30);
    ASSERT_GT(excl, 0);
    uint16_t err = 0;
    EXPECT_EQ(-1, Open(path, OS_READ | OS_DENYNONE, &err));
    // 32 is the Windows number for a sharing violation; 2 and 3 further down mean file not found
    // and path not found. The folder of "missing" exists while "nodir" does not, hence the two
    // numbers.
    EXPECT_EQ(32, err);
    iOS_FileClose(excl);

    // A read-only open cannot write.
    const int32_t r = Open(path, OS_READ | OS_DENYNONE);
    EXPECT_EQ(-1, iOS_FileWrite(r, "Y", 1));
    iOS_FileClose(r);

    EXPECT_EQ(-1, Open(dir.file("missing"), 0x42, &err));
    EXPECT_EQ(2, err);
    EXPECT_EQ(-1, Open(dir.file("nodir/x"), 0x42, &err));
    EXPECT_EQ(3, err);

    // A name beyond 255 characters is refused, never cut to the name of another file.
    const std::string longName = dir.file(std::string(255 - dir.path().string().size(), 'n'));
    ASSERT_EQ(256u, longName.size());
    // A file with the first 255 characters as its name exists, so a cut name would be found and
    // give 0 instead of -1.
    kwtest::WriteFileBytes(longName.substr(0, 255), "x");
    EXPECT_EQ(-1, Open(longName, OS_SEARCH, &err));
    EXPECT_EQ(3, err);
}

TEST(OpSys, SpecialModesCreateDeleteSearch)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("LV.QA1");
    kwtest::WriteFileBytes(path, "old contents");
    // Creating over an existing file empties it: had the old bytes stayed, the 2-byte write would
    // leave "ned contents" rather than "ne".
    const int32_t h = Open(path, OS_CREATE);
    ASSERT_GT(h, 0);
    EXPECT_EQ(2, iOS_FileWrite(h, "ne", 2));
    iOS_FileClose(h);
    EXPECT_EQ("ne", kwtest::ReadFileBytes(path));

    // Search and delete report 0 instead of a handle, so there is nothing to close. The search
    // must come first, as after the delete both modes fail with 2.
    EXPECT_EQ(0, Open(path, OS_SEARCH));
    EXPECT_EQ(0, Open(path, OS_DELETE));
    uint16_t err = 0;
    EXPECT_EQ(-1, Open(path, OS_SEARCH, &err));
    EXPECT_EQ(2, err);
    EXPECT_EQ(-1, Open(path, OS_DELETE, &err));
    EXPECT_EQ(2, err);
}

TEST(OpSys, SearchWithoutFolderLooksInTheCurrentFolderOnly)
{
    kwtest::TempDir dir, other;
    kwtest::WriteFileBytes(dir.file("ONLYHERE.TXT"), "x");
    const auto saved = std::filesystem::current_path();
    // The current folder belongs to the whole process, so both results are kept in variables and
    // judged only after the saved folder is set again.
    std::filesystem::current_path(dir.path());
    const int32_t here = Open("ONLYHERE.TXT", OS_SEARCH);
    std::filesystem::current_path(other.path());
    uint16_t err = 0;
    const int32_t there = Open("ONLYHERE.TXT", OS_SEARCH, &err);
    std::filesystem::current_path(saved);
    EXPECT_EQ(0, here);
    EXPECT_EQ(-1, there);
    EXPECT_EQ(2, err);
}

TEST(OpSys, ReadWriteSeekConventions)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("F");
    kwtest::WriteFileBytes(path, std::string(2048, 'a'));
    const int32_t h = Open(path, 0x42);
    ASSERT_GT(h, 0);

    // A 0-byte write sets the end of the file at the position.
    EXPECT_EQ(80, iOS_FileSeek(h, 80, 0));
    EXPECT_EQ(0, iOS_FileWrite(h, "", 0));
    EXPECT_EQ(80u, kwtest::ReadFileBytes(path).size());

    // Origins: 1 from the current position, anything else from the end.
    EXPECT_EQ(70, iOS_FileSeek(h, -10, 1));
    EXPECT_EQ(75, iOS_FileSeek(h, -5, 2));
    EXPECT_EQ(76, iOS_FileSeek(h, -4, 7));
    EXPECT_EQ(-1, iOS_FileSeek(h, -100, 0));

    // Reading at the end gives -1, not 0; 16-bit reads see 65535.
    char buf[16];
    EXPECT_EQ(80, iOS_FileSeek(h, 0, 2));
    EXPECT_EQ(-1, iOS_FileRead(h, buf, sizeof buf));
    // 65535 is the same -1 in an unsigned 16-bit result. A short read is no failure: from 76, a
    // request for 16 bytes returns the 4 that are left.
    EXPECT_EQ(65535, iOS_FileRead16(h, buf, sizeof buf));
    EXPECT_EQ(76, iOS_FileSeek(h, 76, 0));
    EXPECT_EQ(4, iOS_FileRead16(h, buf, sizeof buf));

    EXPECT_EQ(0, iOS_FileFlush(h));
    EXPECT_EQ(0, iOS_FileClose(h));
    EXPECT_EQ(-1, iOS_FileRead(h, buf, 1));
    EXPECT_NE(0, iOS_FileClose(-1));
}

TEST(OpSys, HeadLockBetweenTwoHandles)
{
    kwtest::TempDir dir;
    const std::string path = dir.file("LV.QA2");
    kwtest::WriteFileBytes(path, "x");
    const int32_t a = Open(path, 0x42), b = Open(path, 0x42);
    // The head lock covers bytes 0 to 2047: b is refused at 2047 (33 is the Windows number for a
    // lock violation) but gets 10 bytes from 2048. Both handles live in one process, so the lock
    // belongs to the handle and not to the process.
    EXPECT_EQ(0, iOS_HeadLock(a, 2048));
    EXPECT_EQ(33, iOS_HeadLock(b, 2048));
    EXPECT_EQ(33, iOS_FileLock(b, 2047, 1));
    EXPECT_EQ(0, iOS_FileLock(b, 2048, 10));
    EXPECT_EQ(0, iOS_HeadUnlock(a, 2048));
    EXPECT_EQ(0, iOS_HeadLock(b, 2048));
    // a gave its range back above and b holds it now, so these 4 bytes are not a's to unlock.
    EXPECT_EQ(158, iOS_FileUnlock(a, 0, 4)) << "unlocking what one does not hold";
    iOS_FileClose(a);
    iOS_FileClose(b);
}

TEST(OpSys, FileSplit)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    // The folder runs to the last slash, and a dot inside it starts no extension. The extension is
    // cut to 4 characters with its dot, and the name loses just as many from its end: "LV.LONGEXT"
    // has 10 characters, drops 4 and becomes "LV.LON", while ".profile" becomes ".pro".
    const Case cases[] = {
        {"/DATA/LV.QA0", "/DATA/", "LV", ".QA0"},
        {"/DATA/LV.LONGEXT", "/DATA/", "LV.LON", ".LON"},
        {"LV", "", "LV", ""},
        {"/a.b/c", "/a.b/", "c", ""},
        {"/x/.profile", "/x/", ".pro", ".pro"},
        {"/x/", "/x/", "", ""},
    };
    for (const Case& c : cases) {
        char path[256], folder[256], name[256], ext[256];
        std::strcpy(path, c.path);
        EXPECT_EQ(0, iOS_FileSplit(path, folder, name, ext));
        EXPECT_STREQ(c.path, path);
        EXPECT_STREQ(c.folder, folder) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }
}

TEST(OpSys, ByteHelpers)
{
    // The second byte decides, 0x80 against 0x7F; compared as signed chars it would be -128
    // against 127 and the order would turn round. The third bytes differ the other way, which
    // shows that the first difference wins.
    const unsigned char a[] = {1, 0x80, 3}, b[] = {1, 0x7F, 9};
    EXPECT_EQ(1, iOS_CompareBytes(a, b, 3));
    EXPECT_EQ(-1, iOS_CompareBytes(b, a, 3));
    EXPECT_EQ(0, iOS_CompareBytes(a, b, 1));
    EXPECT_EQ(0, iOS_CompareBytes(a, b, 0));

    char s[] = "abcdefgh";
    // The arguments are target, count, source. A plain front-to-back copy would read bytes it had
    // already overwritten and give "abababgh".
    OS_MoveBytes(s + 2, 4, s);  // forward overlap
    EXPECT_STREQ("ababcdgh", s);
    // Here a back-to-front copy would go wrong, giving "cdcdcdgh", so the direction has to follow
    // the overlap.
    OS_MoveBytes(s, 4, s + 2);  // backward overlap
    EXPECT_STREQ("abcdcdgh", s);

    struct MulDivCase {
        uint16_t n, num, den, expected;
    };
    // 0xFFFF doubles as the answer for an overflow and for a zero divisor, yet the fourth row
    // reaches 65535 as a true result, so a caller cannot tell these apart by the value alone. The
    // product in that row, 4294836225, needs all 32 bits unsigned.
    const MulDivCase md[] = {
        {100, 3, 7, 43},        // 42.86
        {1, 1, 2, 1},           // halves round up
        {1, 1, 3, 0},
        {65535, 65535, 65535, 65535},  // no overflow inside
        {60000, 60000, 1, 0xFFFF},     // result beyond 16 bits
        {5, 5, 0, 0xFFFF},             // division by 0
    };
    for (const MulDivCase& c : md)
        EXPECT_EQ(c.expected, iOS_MulDiv(c.n, c.num, c.den)) << c.n << "*" << c.num << "/" << c.den;
}

TEST(OpSys, FindSwitch)
{
    // A match has exactly one character before the searched text: "-type=" fits "--TYPE=gpu" but
    // not "-type=plain", which lacks the second dash, nor "--type", which has no '='. Letter case
    // does not count, and the first match wins, so the result is "gpu" and not "second".
    SetCommandLine({"prog", "--typex=cpu", "-type=plain", "--type", "--TYPE=gpu", "--type=second", "/mode=fast",
                    "x-mode=no"});
    std::string value = "unchanged";
    EXPECT_TRUE(FindSwitch("-type=", value));
    EXPECT_EQ("gpu", value);
    EXPECT_TRUE(FindSwitch("mode=", value));
    EXPECT_EQ("fast", value);
    // Reset so that the two failed searches below can show they leave the caller's string as it
    // was.
    value = "unchanged";
    EXPECT_FALSE(FindSwitch("typex=", value)) << "'--typex=' has p = 8, beyond the 6 of the switch";
    EXPECT_FALSE(FindSwitch("-size=", value));
    EXPECT_EQ("unchanged", value);
    SetCommandLine({});
}

// Gives each test a Windows folder of its own, where the ini files are looked up. The folder is a
// member, so it exists before SetUp names it and until TearDown has withdrawn its name.
class OpSysIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        DK_ResetForTests();
        SetKnownFolder(TKnownFolder::Windows, windows.path().string());
    }
    void TearDown() override
    {
        SetKnownFolder(TKnownFolder::Windows, "");
        DK_ResetForTests();
    }
    kwtest::TempDir windows;
};

TEST_F(OpSysIni, StartFolderFromTheProductIni)
{
    char buf[256];
    OS_GetStartFolder(buf);
    EXPECT_STREQ("ERROR/", buf) << "no ini: the default with its delimiter";

    kwtest::WriteFileBytes(windows.file("ostrel.ini"), "[DefaultInfo]\r\ncwd=/srv/daten\r\n");
    OS_GetStartFolder(buf);
    EXPECT_STREQ("/srv/daten/", buf) << "found whatever the case of the file name";

    // The value already ends with a slash, so none is added. Each call also sees the file as just
    // rewritten, so nothing is kept from the call before.
    kwtest::WriteFileBytes(windows.file("ostrel.ini"), "[DEFAULTINFO]\r\nCWD=/srv/\r\n");
    OS_GetStartFolder(buf);
    EXPECT_STREQ("/srv/", buf);

    // The value has 255 characters, which with a delimiter and the terminator would need 257
    // bytes. The last 'd' gives way instead: 254 characters, the slash at index 254 and the
    // terminator fill the 256 bytes exactly.
    kwtest::WriteFileBytes(windows.file("ostrel.ini"), "[DEFAULTINFO]\r\nCWD=/" + std::string(254, 'd') + "\r\n");
    OS_GetStartFolder(buf);
    EXPECT_EQ(255u, std::strlen(buf)) << "a full-length value keeps room for its delimiter";
    EXPECT_EQ('/', buf[254]);
}

TEST_F(OpSysIni, ProfileStringCutsToTheBuffer)
{
    kwtest::WriteFileBytes(windows.file("OSTREL.INI"), "[S]\r\nK=\xC4nderung\r\n");
    // Six bytes hold five characters and the terminator, and the returned count leaves the
    // terminator out.
    char buf[6];
    EXPECT_EQ(5, iOS_ProfileString("S", "K", "dflt", "OSTREL.INI", sizeof buf, buf));
    EXPECT_STREQ("\xC4nder", buf) << "values come back as CP1252 bytes";
    EXPECT_EQ(4, iOS_ProfileString("S", "missing", "dflt  ", "OSTREL.INI", sizeof buf, buf));
    EXPECT_STREQ("dflt", buf) << "a default loses its trailing blanks";
    EXPECT_EQ(0, iOS_ProfileString("S", "K", "dflt", "OSTREL.INI", 0, buf));
}

TEST(OpSysServices, TempFolderTickAndMessageBox)
{
    AnsiString temp;
    SetKnownFolder(TKnownFolder::Temp, "/var/tmp/kw");
    GetTempFolder(temp);
    EXPECT_EQ("/var/tmp/kw/", temp.bytes());
    // A folder name that is too long gives an empty result, not a cut one that would name some
    // other folder.
    SetKnownFolder(TKnownFolder::Temp, "/" + std::string(300, 't'));
    GetTempFolder(temp);
    EXPECT_EQ("", temp.bytes());
    std::string umlauts;
    // Each letter takes 2 bytes in UTF-8 but 1 in CP1252: 400 bytes here count as 200 characters
    // and stay within the limit.
    for (int i = 0; i < 200; ++i) umlauts += "\u00e4";
    SetKnownFolder(TKnownFolder::Temp, "/" + umlauts);
    GetTempFolder(temp);
    EXPECT_EQ("/" + std::string(200, '\xE4') + "/", temp.bytes()) << "the limit counts CP1252 characters";
    SetKnownFolder(TKnownFolder::Temp, "");

    // The counter starts 0x10 short of the 32-bit wrap, so adding 0x20 leaves it at 0x10; the
    // unsigned difference is still 0x20.
    ManualClock clock({2024, 1, 1, 0, 0, 0, 0}, 0xFFFFFFF0u);
    SetClock(&clock);
    const uint32_t start = iOS_TickCount();
    clock.Advance(0x20);
    EXPECT_EQ(0x20u, iOS_TickCount() - start) << "elapsed time survives the wrap";
    // SetClock was given the address of a local, which must not stay installed once the test ends.
    SetClock(nullptr);

    kwtest::UiRecorder ui;
    ui.Script({IDRETRY});
    // The text goes in as CP1252 and is recorded as UTF-8, and MB_TASKMODAL is added to the
    // caller's flags.
    EXPECT_EQ(IDRETRY, iOS_MessageBox(0, "Schl\xFCssel", "FatalError", MB_RETRYCANCEL));
    ASSERT_EQ(1u, ui.Calls().size());
    EXPECT_EQ("Schlüssel", ui.Calls()[0].text);
    EXPECT_EQ(MB_RETRYCANCEL | MB_TASKMODAL, ui.Calls()[0].flags);
}

// Writes and flushes fail as on a full disk; the rest is the real file system.
class FullDisk : public TFileSystem {
public:
    uint32_t Write(int32_t, const void*, size_t, size_t& done) override
    {
        done = 0;
        return ERROR_DISK_FULL;
    }
    uint32_t SyncData(int32_t) override { return ERROR_DISK_FULL; }
};

TEST(OpSys, FailuresBecomeMinusOneOrTheErrorNumber)
{
    kwtest::TempDir dir;
    // Opened before the failing file system is installed, so the handle is a real one.
    const int32_t h = Open(dir.file("F"), OS_CREATE);
    ASSERT_GT(h, 0);
    FullDisk full;
    TFileSystem* previous = SetFileSystem(&full);
    const int32_t w = iOS_FileWrite(h, "abc", 3);
    const uint16_t w16 = iOS_FileWrite16(h, "abc", 3);
    const int32_t flushed = iOS_FileFlush(h);
    // Put back before the checks, so that the close works on the real file system and no pointer
    // to the local stays behind.
    SetFileSystem(previous);
    EXPECT_EQ(-1, w);
    EXPECT_EQ(65535, w16);
    // Flush hands on the error number itself, 112 for a full disk, while the two writes turn it
    // into -1 and its 16-bit form.
    EXPECT_EQ(112, flushed);
    iOS_FileClose(h);
}

TEST(DbKernelStartup, NamesTheProductIniAndFreesEverySlot)
{
    // Everything start-up should set back is first given another value; otherwise the checks below
    // would pass even if it did nothing.
    OS_SetProductIniName("OTHER.INI");
    std::snprintf(DK_Slot(40).Name, sizeof DK_Slot(40).Name, "%s", "/data/X.QB");
    DK_Slot(40).DataFile = 9;
    DK_Settings.LockingKinds['B'] = true;
    DK_Settings.NewDbVersion = 807;
    DK_Startup();
    EXPECT_STREQ("OSTREL.INI", OS_ProductIniName());
    EXPECT_TRUE(DK_Slot(40).IsFree());
    EXPECT_EQ(0, DK_Slot(40).DataFile);
    EXPECT_FALSE(DK_Settings.LockingKinds['B']);
    EXPECT_EQ(807, DK_Settings.NewDbVersion) << "start-up leaves the embedding's other settings alone";
    // The test reset goes further than start-up: it also clears NewDbVersion, which start-up kept
    // at 807.
    DK_ResetForTests();
    EXPECT_EQ(0, DK_Settings.NewDbVersion);
}

}  // namespace
