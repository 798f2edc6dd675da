/*
 * Checks that a module's version numbers are read from the bytes of its ELF file.
 * ReadModuleVersion is given paths, among them a folder and a pipe, while ParseModuleVersion gets
 * images built in memory. The damaged images are mainly copies of one good image with a single
 * change, so a rejection can be traced to that change.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ElfImage.h"
#include "TempDir.h"
#include "VersionRecord.h"
#include "kw_version.h"

namespace kw {
namespace {

// The size comes from the string, so an image shortened with resize is also shorter for the
// parser.
std::optional<TModuleVersion> Parse(const std::string& b)
{
    return ParseModuleVersion(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

TEST(VersionRecord, ReadFromBuiltModulesWithoutLoadingThem)
{
    // The project's numbers, from the build, in this very program.
    const auto own = ReadModuleVersion("/proc/self/exe");
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->fileVersionMS, KW_VERSION_MS(KW_VERSION_MAJOR, KW_VERSION_MINOR));
    EXPECT_EQ(own->fileVersionLS, KW_VERSION_LS(KW_VERSION_PATCH, KW_VERSION_TWEAK));
    EXPECT_EQ(own->flagsMask, KW_VERSION_FLAGS_MASK);
    EXPECT_EQ(own->flags, 0u);

    // A module with numbers of its own.
    const auto mod = ReadModuleVersion(KW_TEST_MODULE_PATH);
    ASSERT_TRUE(mod.has_value());
    // Each word packs two 16-bit numbers: 0x00020005 is 2 and 5, and 0x000704D2 is 7 and 1234.
    EXPECT_EQ(*mod, (TModuleVersion{0x00020005u, 0x000704D2u, 0x3Fu, 0x2Bu}));

    kwtest::TempDir dir;
    EXPECT_FALSE(ReadModuleVersion(dir.file("none.DLL")).has_value());
    EXPECT_FALSE(ReadModuleVersion(dir.path().string()).has_value());  // a folder
}

// A name from a request may be a pipe that no one writes to: the reader must not wait on
// it. The alarm only ends a stuck child so that the fault shows as a failure, not a hang.
TEST(VersionRecordDeathTest, PipeUnderAModuleNameGivesNothingAtOnce)
{
    kwtest::TempDir dir;
    const std::string fifo = dir.file("Jandor.DLL");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The statement runs in a child process. Exit code 0 means no version was found; a child ended
    // by the alarm dies from a signal, which ExitedWithCode(0) does not accept.
    EXPECT_EXIT(
        {
            ::alarm(10);
            ::_exit(ReadModuleVersion(fifo).has_value() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VersionRecord, EveryClassAndByteOrder)
{
    // The same record bytes go into all four images, so the reading of the record must not depend
    // on the image's byte order. The section placed before it makes the parser search by name.
    const std::string rec = kwtest::VersionRecordBytes(0x00030001, 0x00000009, 0x3F, 0x21);
    for (bool is64 : {true, false}) {
        for (bool little : {true, false}) {
            const auto img = kwtest::BuildElf({{".text", "code"}, {".kw_version", rec}}, {is64, little});
            const auto v = Parse(img.bytes);
            ASSERT_TRUE(v.has_value()) << is64 << little;
            EXPECT_EQ(*v, (TModuleVersion{0x00030001, 9, 0x3F, 0x21}));
        }
    }
}

TEST(VersionRecord, DamagedImagesGiveNothing)
{
    const std::string rec = kwtest::VersionRecordBytes(1, 2, 3, 4);
    const auto good = kwtest::BuildElf({{".kw_version", rec}});
    // The unchanged image must parse, or the rejections below would prove nothing.
    ASSERT_TRUE(Parse(good.bytes).has_value());
    using kwtest::PutInt;

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Each change works on a fresh copy, so damage does not add up from case to case.
    auto damaged = [&](const char* what, auto change) {
        std::string b = good.bytes;
        change(b);
        cases.push_back({what, b});
    };
    damaged("not ELF", [](std::string& b) { b[1] = 'X'; });
    // Byte 4 holds the ELF class and byte 5 the byte order; both know just the values 1 and 2.
    damaged("unknown class", [](std::string& b) { b[4] = 7; });
    damaged("unknown byte order", [](std::string& b) { b[5] = 0; });
    damaged("header cut", [](std::string& b) { b.resize(40); });
    damaged("table cut", [](std::string& b) { b.resize(b.size() - 1); });
    damaged("table beyond the end", [&](std::string& b) { PutInt(b, good.shoffAt, b.size(), 8, true); });
    // The offset is 2^64 - 9, so adding one 64-byte entry wraps round to 55, which would pass a
    // plain "end within file" check.
    damaged("table offset wraps", [&](std::string& b) { PutInt(b, good.shoffAt, ~uint64_t{0} - 8, 8, true); });
    damaged("no table", [&](std::string& b) { PutInt(b, good.shoffAt, 0, 8, true); });
    damaged("entries too small", [&](std::string& b) { PutInt(b, 58, 16, 2, true); });
    damaged("name table index out of range", [&](std::string& b) { PutInt(b, good.shstrndxAt, 9, 2, true); });
    damaged("name table beyond the end", [&](std::string& b) {
        // Section entry 2 is the name table and entry 1 the record. Within a 64-bit entry the name
        // is at 0, the type at 4, the file offset at 24 and the size at 32.
        PutInt(b, good.shoff + 2 * good.shentsize + 24, b.size() - 4, 8, true);
    });
    damaged("name offset beyond the name table", [&](std::string& b) {
        PutInt(b, good.shoff + 1 * good.shentsize, 0x7FFFFFF0, 4, true);
    });
    damaged("record beyond the end", [&](std::string& b) {
        PutInt(b, good.shoff + 1 * good.shentsize + 24, b.size() - 10, 8, true);
    });
    damaged("record size huge", [&](std::string& b) {
        PutInt(b, good.shoff + 1 * good.shentsize + 32, ~uint64_t{0}, 8, true);
    });
    damaged("record too short", [&](std::string& b) { PutInt(b, good.shoff + 1 * good.shentsize + 32, 23, 8, true); });
    // Type 8 is SHT_NOBITS, a section that takes up no bytes in the file.
    damaged("record without contents", [&](std::string& b) { PutInt(b, good.shoff + 1 * good.shentsize + 4, 8, 4, true); });
    damaged("wrong record magic", [&](std::string& b) { b[64 + 7] = '2'; });
    // One name is a character short and the other a character long, so a prefix match would
    // wrongly find a record.
    cases.push_back({"no record section", kwtest::BuildElf({{".kw_versio", rec}, {".kw_version2", rec}}).bytes});
    cases.push_back({"empty", ""});

    for (const auto& c : cases) {
        EXPECT_FALSE(Parse(c.bytes).has_value()) << c.what;
    }
    EXPECT_FALSE(ParseModuleVersion(nullptr, 0).has_value());
}

}  // namespace
}  // namespace kw
