// The data file header: fill/read round trip, both layouts, identification of crafted
// files, banner restore, version and creation time through the slot table.
#include <cstring>

#include <gtest/gtest.h>

#include "Clock.h"
#include "DateTime.h"
#include "Folders.h"
#include "KWdebug.h"
#include "TempDir.h"
#include "UiRecorder.h"
#include "kernel/DbBanners.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"

namespace {

using namespace kw;

// Builds data file headers byte by byte and checks that the kernel writes, reads, identifies and
// repairs them as expected. The small helpers assemble the expected bytes independently of the
// header struct, and the fixture writes them to temporary files and opens these. Some tests pass
// the descriptor straight to the kernel; others enter it in a slot first, because version,
// creation time and identification can also be asked for by handle. Kernel settings and slot table
// are shared state and are reset around each test.
std::string Bytes(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Shifts instead of copying memory, so the result is little-endian on any host: 807 is 0x327 and
// becomes 27 03 00 00.
std::string Le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

std::string LeDouble(double d)
{
    // The double's bits are copied into an integer of the same size, which allows the same
    // shifting as in Le32.
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return s;
}

// The current layout has 80 bytes: a banner of 40, the version in 4, the creation time in 8 and 28
// zero bytes.
std::string CurrentHeader(int32_t version, double created)
{
    return Bytes(kCurrentBanner.data(), kCurrentBannerSize) + Le32(version) + LeDouble(created) + std::string(28, '\0');
}

std::string OldBannerBytes(int32_t code)
{
    for (const TOldBanner& b : kOldBanners)
        if (b.Code == code) return Bytes(b.Bytes.data(), kOldBannerSize);
    // An unknown code yields an empty string, so a mistyped code fails the comparison instead of
    // passing unnoticed.
    return {};
}

class DbHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        DK_ResetForTests();
        SetKnownFolder(TKnownFolder::Temp, dir.path().string());  // the debug log of assertions
    }
    void TearDown() override
    {
        DK_ResetForTests();
        SetKnownFolder(TKnownFolder::Temp, "");
    }

    int32_t OpenFile(const std::string& name, const std::string& bytes, uint16_t mode = 0x42)
    {
        kwtest::WriteFileBytes(dir.file(name), bytes);
        uint16_t err = 0;
        const int32_t h = iOS_FileOpen(dir.file(name).c_str(), err, mode);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns the handle.
        EXPECT_GT(h, 0) << err;
        opened.push_back(h);
        return h;
    }

    // A slot as the kernel's open would leave it, over an already open data file.
    void FillSlot(int32_t handle, const std::string& base, int32_t dataFile, char kind = 'B')
    {
        TDbSlot& s = DK_Slot(handle);
        std::snprintf(s.Name, sizeof s.Name, "%s", base.c_str());
        s.Kind = kind;
        s.DataFile = dataFile;
        s.KeyFileType = 3;
        s.LockFile = -1;
        s.LockId = DK_NO_LOCK_ID;
        s.OpenMode = 0x42;
    }

    // Runs after TearDown but before the members are destroyed, so the files are closed while the
    // list and the directory still exist.
    ~DbHeader() override
    {
        for (int32_t h : opened) iOS_FileClose(h);
    }

    kwtest::TempDir dir;
    std::vector<int32_t> opened;
};

TEST_F(DbHeader, BannersAreTheAgreedBytes)
{
    const uint8_t head[] = {0x33, 0x44, 0x42, 0x20, 0xA9};
    EXPECT_EQ(0, std::memcmp(head, kCurrentBanner.data(), 5));
    EXPECT_EQ(0x1A, kCurrentBanner[39]);
    EXPECT_EQ(' ', kCurrentBanner[38]);
    const std::string b2016 = OldBannerBytes(4343);
    // 15 characters, 36 blanks and the end mark 0x1A make the 52 bytes of an old banner.
    EXPECT_EQ("3ALTFORMAT 2016" + std::string(36, ' ') + "\x1A", b2016);
    EXPECT_EQ("IODATEI01" + std::string(51, ' '), Bytes(kKindGSignature.data(), kKindGSignatureSize));
}

TEST_F(DbHeader, FillThenReadRoundTrip)
{
    ManualClock clock({2025, 3, 4, 5, 6, 7, 0});
    SetClock(&clock);
    DK_Settings.NewDbVersion = 807;
    DbFileHeader header;
    DK_FillHeader(header);
    // The clock is local to this test, so it is taken out as soon as the header is filled.
    SetClock(nullptr);
    EXPECT_EQ(807, header.Version.get());
    TDateTime expected = 0;
    ASSERT_TRUE(TryEncodeDateTime({2025, 3, 4, 5, 6, 7, 0}, expected));
    EXPECT_DOUBLE_EQ(expected, header.CreationDate.get()) << "creation time 0 means now";
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    // Compares the whole struct, which also proves that it has no padding and that its last 28
    // bytes are zero.
    EXPECT_EQ(CurrentHeader(807, expected), bytes);

    // A creation time other than 0 is taken over as it is, without asking the clock.
    DK_Settings.NewCreationDate = 40000.25;
    DK_FillHeader(header);
    EXPECT_DOUBLE_EQ(40000.25, header.CreationDate.get());

    // A data file of exactly 80 bytes is a database without records.
    const int32_t h = OpenFile("LV.QB0", std::string(reinterpret_cast<const char*>(&header), sizeof header));
    int32_t version = 0;
    double created = 0;
    EXPECT_EQ(0, iDK_ReadHeader(h, version, created));
    EXPECT_EQ(807, version);
    EXPECT_DOUBLE_EQ(40000.25, created);
}

TEST_F(DbHeader, FillWithoutVersionFailsTheAssertion)
{
    KWdebug_ResetForTests();
    GetDbg().SetVerbose(false);
    const int before = KWdebug_AssertionCount();
    DbFileHeader header;
    try {
        DK_FillHeader(header);
    } catch (const Exception&) {
        // The assertion may also raise; either way it was reported.
    }
    // Counts the report instead of looking at the header, since the call may have ended with an
    // exception.
    EXPECT_EQ(before + 1, KWdebug_AssertionCount());
    KWdebug_ResetForTests();
}

TEST_F(DbHeader, ReadHeaderLayoutsAndLengths)
{
    const std::string current = CurrentHeader(812, 45000.5);
    // The old layout in offsets: '3' at 0, the marker 17 at 80, 'V' at 84, the version at 85 and
    // the creation time at 89, which ends at 97.
    const std::string old = "3" + std::string(79, 'x') + Le32(17) + "V" + Le32(4711) + LeDouble(36000.75);
    ASSERT_EQ(97u, old.size());
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result, version;
        double created;
    };
    // With the current banner, 80 and 97 bytes are accepted while 79, 81 and 96 are refused. At 97
    // bytes both layouts are possible, so the content has to decide between them.
    const Case cases[] = {
        {"80 bytes, current", current, 0, 812, 45000.5},
        {"97 bytes, current", current + std::string(17, 'r'), 0, 812, 45000.5},
        {"97 bytes, old layout", old, 0, 4711, 36000.75},
        {"old layout, marker not 17", "3" + std::string(79, 'x') + Le32(18) + "V" + std::string(12, 'z'), -1, -5, -5},
        {"old layout without 'V'", "3" + std::string(79, 'x') + Le32(17) + "W" + std::string(12, 'z'), -1, -5, -5},
        {"81 bytes, current", current + "r", -1, -5, -5},
        {"96 bytes, current", current + std::string(16, 'r'), -1, -5, -5},
        {"79 bytes", current.substr(0, 79), -1, -5, -5},
        {"80 bytes, no banner", std::string(80, 'q'), -1, -5, -5},
        {"empty", "", -1, -5, -5},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a new file name because the files of earlier cases stay open until the
        // fixture goes.
        const int32_t h = OpenFile("F" + std::to_string(n++), c.bytes);
        // -5 is neither a result nor a value in any file. Where it is expected again, a failed
        // read must have left both outputs untouched.
        int32_t version = -5;
        double created = -5;
        EXPECT_EQ(c.result, iDK_ReadHeader(h, version, created)) << c.what;
        EXPECT_EQ(c.version, version) << c.what;
        EXPECT_DOUBLE_EQ(c.created, created) << c.what;
    }
    int32_t v = -5;
    double d = -5;
    EXPECT_EQ(-1, iDK_ReadHeader(0, v, d));
    EXPECT_EQ(-1, iDK_ReadHeader(-1, v, d));
}

TEST_F(DbHeader, IdentifyCraftedFiles)
{
    const std::string sig = Bytes(kKindGSignature.data(), kKindGSignatureSize);
    std::string otherFirm = CurrentHeader(1, 0);
    // Replaces 17 bytes of the banner from offset 5 on, yet the file must still count as current,
    // so identification may not depend on that text.
    std::memcpy(&otherFirm[5], "ANDERE FIRMA 1999", 17);
    std::string no1A = OldBannerBytes(4343) + std::string(28, '\0');
    // Offset 51 is the last byte of the 52-byte banner. Without the end mark there, the otherwise
    // correct banner is no longer recognised.
    no1A[51] = ' ';
    struct Case {
        char kind;
        std::string bytes;
        int32_t code;
    };
    // Kind 'B' needs 80 bytes and answers 4320 for less. Kind 'G' needs 60 bytes, of which only
    // the first nine are compared: '#' in place of the blanks is accepted, "IODATEI02" is not.
    std::vector<Case> cases = {
        {'B', CurrentHeader(807, 1), 4344},
        {'B', otherFirm, 4344},
        {'B', no1A, 4310},
        {'B', std::string(80, '\0'), 4310},
        {'B', CurrentHeader(807, 1).substr(0, 79), 4320},
        {'B', "", 4320},
        {'G', sig, 0},
        {'G', "IODATEI01" + std::string(51, '#'), 0},
        {'G', sig.substr(0, 59), 4309},
        {'G', "IODATEI02" + std::string(51, ' '), 4309},
        {'G', CurrentHeader(807, 1), 4309},
    };
    // Adds one case per known old banner, filled up to 80 bytes, so a new table entry is tested
    // without a change here.
    for (const TOldBanner& b : kOldBanners)
        cases.push_back({'B', Bytes(b.Bytes.data(), kOldBannerSize) + std::string(28, '\0'), b.Code});
    int n = 0;
    for (const Case& c : cases) {
        const int32_t h = OpenFile("I" + std::to_string(n++), c.bytes, 0x40);
        // n was already raised when the file was named, hence n - 1 for the case number.
        EXPECT_EQ(c.code, iDK_IdentifyHandle(c.kind, h)) << "case " << n - 1;
    }
    EXPECT_EQ(4320, iDK_IdentifyHandle('B', -1));
}

TEST_F(DbHeader, IdentifyFileAndDb)
{
    kwtest::WriteFileBytes(dir.file("LV.QB0"), CurrentHeader(807, 1));
    const std::string base = dir.file("LV.QB");
    // The base name goes in without its digit; the kernel adds the '0' of the data file.
    EXPECT_EQ(4344, iDK_IdentifyFile('B', base.c_str()));
    EXPECT_EQ(4307, iDK_IdentifyFile('B', dir.file("NONE.QB").c_str()));
    EXPECT_EQ(4307, iDK_IdentifyFile('B', dir.file("nodir/LV.QB").c_str()));

    uint16_t err = 0;
    // While this descriptor holds the file exclusively, identifying by name has to open it a
    // second time and gets 4319. Identifying by handle uses the descriptor in the slot and
    // succeeds.
    const int32_t excl = iOS_FileOpen(dir.file("LV.QB0").c_str(), err, 0x12);
    ASSERT_GT(excl, 0);
    EXPECT_EQ(4319, iDK_IdentifyFile('B', base.c_str()));
    FillSlot(5, base, excl);
    EXPECT_EQ(4344, iDK_IdentifyDb(5));
    // A free slot and a handle beyond the table give the same code.
    EXPECT_EQ(4288, iDK_IdentifyDb(6));
    EXPECT_EQ(4288, iDK_IdentifyDb(41));
    // The slot is still in use but has no data file, which is reported as 4320 and not as an
    // invalid handle.
    DK_Slot(5).DataFile = 0;
    EXPECT_EQ(4320, iDK_IdentifyDb(5));
    iOS_FileClose(excl);
}

TEST_F(DbHeader, RestoreBannerWritesOnlyMappedBanners)
{
    // The tail begins right behind the 52 banner bytes, so comparing the whole file shows a write
    // that runs too far.
    const std::string tail = "\x01\x02\x03" + std::string(25, 'T') + "record";
    const std::string start = std::string(52, 'N') + tail;
    struct Case {
        int32_t code;
        int32_t written;  // banner expected at the start; 0 = file unchanged
    };
    // Most codes bring back their own banner, but 4338 is restored with the banner of 4340. Codes
    // without an old banner leave the file as it was.
    const Case cases[] = {
        {4303, 4303}, {4311, 4311}, {4312, 4312}, {4331, 4331}, {4338, 4340}, {4340, 4340},
        {4341, 4341}, {4342, 4342}, {4343, 4343}, {4344, 0},    {4310, 0},    {0, 0},
    };
    for (const Case& c : cases) {
        // Written anew for each row, so a banner from the row before cannot pass for the result of
        // this one.
        kwtest::WriteFileBytes(dir.file("R.QB0"), start);
        DK_RestoreBanner('B', dir.file("R.QB").c_str(), c.code);
        const std::string expected = c.written ? OldBannerBytes(c.written) + tail : start;
        EXPECT_EQ(expected, kwtest::ReadFileBytes(dir.file("R.QB0"))) << c.code;
    }
    DK_RestoreBanner('B', dir.file("missing.QB").c_str(), 4303);  // nothing to open: nothing happens
    uint16_t err = 0;
    EXPECT_EQ(-1, iOS_FileOpen(dir.file("missing.QB0").c_str(), err, OS_SEARCH));
}

TEST_F(DbHeader, ABaseNameTooLongForItsDigitNamesNoOtherFile)
{
    // base + '0' would have 256 characters; cut to fit, it would name this neighbour.
    const std::string base = dir.file(std::string(255 - dir.path().string().size() - 1, 'b'));
    ASSERT_EQ(255u, base.size());
    const std::string neighbour = base.substr(0, 254) + "0";
    const std::string bytes = OldBannerBytes(4343) + std::string(28, '\0');
    kwtest::WriteFileBytes(neighbour, bytes);
    EXPECT_EQ(4307, iDK_IdentifyFile('B', base.c_str()));
    // The neighbour carries the banner of 4343, so restoring 4303 into it by mistake would change
    // its bytes.
    DK_RestoreBanner('B', base.c_str(), 4303);
    EXPECT_EQ(bytes, kwtest::ReadFileBytes(neighbour));
}

TEST_F(DbHeader, VersionAndCreationDateThroughTheSlot)
{
    const int32_t h = OpenFile("V.QB0", CurrentHeader(805, 44000.5));
    EXPECT_EQ(-1, iDK_GetDbVersion(0));
    EXPECT_EQ(-1, iDK_GetDbVersion(41));
    EXPECT_EQ(-1, iDK_GetDbVersion(2)) << "free slot: no data file";
    EXPECT_EQ(0.0, DK_GetCreationDate(2));
    FillSlot(2, dir.file("V.QB"), h);
    // The slot has no version of its own yet, so 805 has to come from the file's header.
    EXPECT_EQ(805, iDK_GetDbVersion(2));
    EXPECT_DOUBLE_EQ(44000.5, DK_GetCreationDate(2));
    // Both values differ from the header's 805 and 44000.5, so the answers show which source was
    // used.
    DK_Slot(2).Version = 900;
    DK_Slot(2).CreationDate = 1.5;
    EXPECT_EQ(900, iDK_GetDbVersion(2)) << "the cached value wins";
    EXPECT_DOUBLE_EQ(1.5, DK_GetCreationDate(2));
}

TEST_F(DbHeader, SetCreationDate)
{
    // Handle 0: only the time for new databases changes.
    EXPECT_EQ(0, iDK_SetCreationDate(0, 42000.0));
    EXPECT_DOUBLE_EQ(42000.0, DK_Settings.NewCreationDate);

    const std::string file = dir.file("C.QB0");
    const int32_t h = OpenFile("C.QB0", CurrentHeader(805, 44000.5) + "records");
    FillSlot(4, dir.file("C.QB"), h);
    // The slot starts with the time that is in the header, so the new time counts as a change and
    // is written.
    DK_Slot(4).CreationDate = 44000.5;
    EXPECT_EQ(0, iDK_SetCreationDate(4, 43000.25));
    EXPECT_DOUBLE_EQ(43000.25, DK_Slot(4).CreationDate);
    EXPECT_DOUBLE_EQ(43000.25, DK_Settings.NewCreationDate);
    // Only the creation time may differ: version, banner and the bytes behind the header stay as
    // they were.
    EXPECT_EQ(CurrentHeader(805, 43000.25) + "records", kwtest::ReadFileBytes(file));

    // The same time to the millisecond: the header is left as it is.
    kwtest::WriteFileBytes(file, CurrentHeader(805, 1.0) + "records");
    EXPECT_EQ(0, iDK_SetCreationDate(4, 43000.25 + 0.0001 / 86400000.0));
    // The 1.0 was put into the file without the kernel knowing, so a header write would have
    // replaced it with 43000.25.
    EXPECT_EQ(CurrentHeader(805, 1.0) + "records", kwtest::ReadFileBytes(file));

    // A read-only data file: the write fails silently, the slot still takes the time.
    const int32_t ro = OpenFile("D.QB0", CurrentHeader(805, 2.0), 0x40);
    FillSlot(6, dir.file("D.QB"), ro);
    EXPECT_EQ(0, iDK_SetCreationDate(6, 3.0));
    EXPECT_DOUBLE_EQ(3.0, DK_Slot(6).CreationDate);
    EXPECT_EQ(CurrentHeader(805, 2.0), kwtest::ReadFileBytes(dir.file("D.QB0")));
}

}  // namespace
