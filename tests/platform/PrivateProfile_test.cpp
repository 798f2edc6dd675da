// The profile service: lookup semantics, line edits of writes, encodings, file errors and the
// content lock.
#include "PrivateProfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "Files.h"
#include "TempDir.h"
#include "TestScopes.h"

namespace kw {
namespace {

// A literal with embedded NULs as bytes.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
    // N counts the terminator the compiler appends, so N - 1 drops just that one and keeps every
    // NUL written in the literal. Building the string from the bare pointer would stop at the
    // first NUL.
    return std::string(s, N - 1);
}

// The sample mixes CR LF and LF lines and repeats both a key and a section in other letter case,
// so the lookups below show which of the duplicates counts.
const char* const kSample =
    "; leading comment\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "  Name  =  Torvik  \r\n"
    "Quoted=\" padded \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    ";Name=commented\r\n"
    "Flag\r\n"
    "name=second\r\n"
    "\r\n"
    "[ Paths ]\n"
    "Data = /var/data\n"
    "[general]\r\n"
    "Name=shadowed\r\n";

TEST(ProfileDocument, ReadsWithProfileSemantics) {
    ProfileDocument doc = ProfileDocument::Parse(kSample);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"General", "Name", "Torvik"},       // blanks around names and value ignored
        {"GENERAL", "name", "Torvik"},       // case-insensitive, first key wins
        {"general", "Quoted", " padded "},   // one pair of quotes removed, inside kept
        {"General", "Single", "x"},
        {"General", "Half", "\"open"},       // unmatched quote stays
        {"General", "Flag", ""},             // line without '=' is a key without value
        {"General", ";Name", std::nullopt},  // comments are not keys
        {"Paths", "data", "/var/data"},      // LF-only lines, blanks inside the brackets
        {"General", "orphan", std::nullopt}, // lines before the first section belong to none
        {"Missing", "Name", std::nullopt},
        {"General", "Missing", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.ReadString(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    // A repeated section is listed once, under its first spelling.
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"General", "Paths"}));
    // Keys come from the first matching section only, in file order. A key repeated within that
    // section is listed again, and a line without an equals sign counts as a key.
    EXPECT_EQ(doc.SectionKeys("general"),
              (std::vector<std::string>{"Name", "Quoted", "Single", "Half", "Flag", "name"}));
    // The entry is put together anew from key and value, so the blanks around the equals sign are
    // gone.
    EXPECT_EQ(doc.SectionValues("paths"), (std::vector<std::string>{"Data=/var/data"}));
    EXPECT_TRUE(doc.SectionKeys("Missing").empty());
}

TEST(ProfileDocument, WritesEditOnlyTheirLines) {
    ProfileDocument doc = ProfileDocument::Parse(
        "; keep me\r\n[A]\r\nx=1\r\nX=dup\r\n\r\n[B]\r\ny=2\r\n[a]\r\nz=shadow\r\n");
    // The result says whether the document changed. The first matching line, x=1, becomes X=10 in
    // the caller's spelling, and the later X=dup stays although it is the same key.
    EXPECT_TRUE(doc.Write("a", std::string("X"), std::string("10")));  // first line of the key
    EXPECT_TRUE(doc.Write("A", std::string("w"), std::string("new")));  // before the blank separator
    EXPECT_TRUE(doc.Write("C", std::string("k"), std::string("v")));    // new section at the end
    EXPECT_TRUE(doc.Write("B", std::string("y"), std::nullopt));        // delete key
    // Deleting a key that is not there, or writing the value already present, changes nothing and
    // gives false.
    EXPECT_FALSE(doc.Write("B", std::string("nokey"), std::nullopt));
    EXPECT_FALSE(doc.Write("A", std::string("X"), std::string("10")));  // unchanged value
    EXPECT_EQ(doc.Serialize(),
              "; keep me\r\n[A]\r\nX=10\r\nX=dup\r\nw=new\r\n\r\n[B]\r\n[a]\r\nz=shadow\r\n"
              "[C]\r\nk=v\r\n");
    // Without a key the whole section goes and the value is not looked at. The blank line that
    // closed the section goes with it, while the later [a] stays.
    EXPECT_TRUE(doc.Write(" A ", std::nullopt, std::string("ignored")));  // erase first section only
    EXPECT_FALSE(doc.Write("Nope", std::nullopt, std::nullopt));
    EXPECT_EQ(doc.Serialize(), "; keep me\r\n[B]\r\n[a]\r\nz=shadow\r\n[C]\r\nk=v\r\n");
    // With the first section erased, [a] is now the first match, so its formerly shadowed key
    // becomes readable.
    EXPECT_EQ(doc.ReadString("A", "z"), "shadow");
}

TEST(ProfileDocument, KeepsEncodingOnRewrite) {
    struct Case {
        std::string bytes;
        ProfileEncoding encoding;
        std::string rewritten;
    } cases[] = {
        // CP1252: 0xE4 is a-umlaut, 0x80 the euro sign.
        {"[S\xE4]\r\nk=\x80\r\n", ProfileEncoding::Ansi, "[S\xE4]\r\nk=\x80\r\nn=\xE4\r\n"},
        {"\xEF\xBB\xBF[S\xC3\xA4]\r\nk=\xE2\x82\xAC\r\n", ProfileEncoding::Utf8Bom,
         "\xEF\xBB\xBF[S\xC3\xA4]\r\nk=\xE2\x82\xAC\r\nn=\xC3\xA4\r\n"},
        {Bytes("\xFF\xFE[\0S\0\xE4\0]\0\r\0\n\0k\0=\0\xAC\x20"), ProfileEncoding::Utf16LeBom,
         Bytes("\xFF\xFE[\0S\0\xE4\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0n\0=\0\xE4\0\r\0\n\0")},
    };
    for (const Case& c : cases) {
        ProfileDocument doc = ProfileDocument::Parse(c.bytes);
        EXPECT_EQ(doc.Encoding(), c.encoding);
        // Callers pass and receive UTF-8 whatever the file's encoding. The section is found with a
        // lower-case umlaut here and an upper-case one below, so case is ignored beyond ASCII.
        EXPECT_EQ(doc.ReadString("s\xC3\xA4", "K"), "\xE2\x82\xAC");
        // The same value becomes one byte E4 in the ANSI file, C3 A4 in UTF-8 and E4 00 in UTF-16.
        // The UTF-16 text has no line break at its end, so one must be added before the new key.
        doc.Write("S\xC3\x84", std::string("n"), std::string("\xC3\xA4"));
        EXPECT_EQ(doc.Serialize(), c.rewritten);
    }
}

TEST(ProfileFile, ReadWriteAndErrors) {
    kwtest::TempDir dir;
    const std::string path = dir.file("app.ini");
    // The readers treat a missing file as an empty one; only ProfileLoad reports the reason.
    EXPECT_TRUE(ProfileSectionNames(path).empty());
    EXPECT_EQ(ProfileReadString(path, "S", "k"), std::nullopt);
    int err = 0;
    EXPECT_FALSE(ProfileLoad(path, &err));
    EXPECT_EQ(err, kProfileErrFileNotFound);

    EXPECT_EQ(ProfileWriteString(path, std::string("S"), std::string("k"), std::nullopt), 0);
    EXPECT_FALSE(ProfileLoad(path, &err));  // deleting from a missing file creates none
    EXPECT_EQ(ProfileWriteString(path, std::string("S"), std::string("k"), std::string("v")), 0);
    EXPECT_EQ(ProfileWriteString(path, std::string("S"), std::string("k2"), std::string("v2")), 0);
    EXPECT_EQ(kwtest::ReadFileBytes(path), "[S]\r\nk=v\r\nk2=v2\r\n");
    EXPECT_EQ(ProfileReadString(path, "s", "K2"), "v2");
    EXPECT_EQ(ProfileSectionKeys(path, "S"), (std::vector<std::string>{"k", "k2"}));
    EXPECT_EQ(ProfileSectionValues(path, "S"), (std::vector<std::string>{"k=v", "k2=v2"}));
    // With section, key and value all absent the call is a flush, which succeeds and leaves the
    // file as it is.
    EXPECT_EQ(ProfileWriteString(path, std::nullopt, std::nullopt, std::nullopt), 0);  // flush
    // Erasing the only section leaves an existing file of zero bytes, not a missing file.
    EXPECT_EQ(ProfileWriteString(path, std::string("S"), std::nullopt, std::nullopt), 0);
    EXPECT_EQ(kwtest::ReadFileBytes(path), "");  // shorter rewrite truncates

    // A missing folder is told apart from a missing file and is not created by the write.
    EXPECT_EQ(ProfileWriteString(dir.file("no/such/dir.ini"), std::string("S"), std::string("k"),
                                 std::string("v")),
              kProfileErrPathNotFound);
    EXPECT_FALSE(ProfileLoad(dir.file("no/such.ini"), &err));
    EXPECT_EQ(err, kProfileErrPathNotFound);
}

// A line break in any part of a write would add lines of its own to the file.
TEST(ProfileFile, LineBreaksInSectionKeyOrValueAreRefused) {
    kwtest::TempDir dir;
    const std::string path = dir.file("app.ini");
    kwtest::WriteFileBytes(path, "[S]\r\nk=v\r\n");
    const std::optional<std::string> ok("S");
    for (const char* brk : {"\r", "\n", "\r\n"}) {
        // Written unchecked, such a text would end its line early and start a section [T] of its
        // own.
        const std::string bad = std::string("a") + brk + "[T]";
        // The break is tried in each part in turn, also in calls that only delete: a section or
        // key with a break is refused there as well, not merely reported as not found.
        const struct {
            std::optional<std::string> section, key, value;
        } writes[] = {{bad, "k", "v"}, {ok, bad, "v"}, {ok, "k", bad}, {bad, "k", std::nullopt}, {ok, bad, std::nullopt},
                      {bad, std::nullopt, std::nullopt}};
        for (const auto& w : writes) {
            EXPECT_EQ(ProfileWriteString(path, w.section, w.key, w.value), kProfileErrInvalidParameter)
                << w.section.value_or("-") << " / " << w.key.value_or("-") << " / " << w.value.value_or("-");
        }
    }
    EXPECT_EQ(kwtest::ReadFileBytes(path), "[S]\r\nk=v\r\n");
}

// Where the host's own profile functions are the reference: a file's text, one call, and what
// the host gives for it (the call's result and the file afterwards).
TEST(ProfileFile, AnswersAsTheHostsProfileFunctions) {
    using Opt = std::optional<std::string>;
    // The default passes through ProfileDefault only when the key is missing. A key found with an
    // empty value has a value, so it yields an empty text and not the default.
    const auto read = [](std::string section, std::string key, std::string dflt) {
        return [=](const std::string& path) { return ProfileReadString(path, section, key).value_or(ProfileDefault(dflt)); };
    };
    const auto write = [](Opt section, Opt key, Opt value) {
        // The numeric result is turned into text so that reads, writes and listings fit one table
        // with one result type.
        return [=](const std::string& path) { return std::to_string(ProfileWriteString(path, section, key, value)); };
    };
    // The brackets keep entries apart and make an empty one visible: a and b give <a><b>.
    const auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const std::string& s : v) out += "<" + s + ">";
        return out;
    };
    // A NUL acts differently by place: after the first section header it ends the text, before it
    // the bytes are kept and hide nothing. Writes end the section lines with CR LF, so a file with
    // CR alone changes from "[S]\rk=v\r" to "[S]\r\nk=w\r\n".
    const struct {
        const char* what;
        Opt before;  // file bytes; nullopt: no file
        std::function<std::string(const std::string& path)> call;
        std::string result;
        Opt after;  // file bytes; nullopt: as before
    } cases[] = {
        {"CR alone ends a line", "[S]\rk=v\r[T]\rx=y", read("T", "x", "-"), "y", {}},
        {"LF alone ends a line", "[S]\nk=v\n", read("S", "k", "-"), "v", {}},
        {"a write into CR lines replaces the key", "[S]\rk=v\r", write("S", "k", "w"), "0", "[S]\r\nk=w\r\n"},
        {"the default loses its trailing blanks", "[S]\r\n", read("S", "k", " default  \t "), " default", {}},
        {"a found value is not the default", "[S]\r\nk=\r\n", read("S", "k", "default"), "", {}},
        {"the text ends at a NUL: no entry after it",
         Bytes("[S]\r\nk=v\r\n\0"), [&](const std::string& p) { return join(ProfileSectionKeys(p, "S")); }, "<k>", {}},
        {"the text ends at a NUL: no section after it", Bytes("[S]\r\nk=v\0\r\n[T]\r\n"),
         [&](const std::string& p) { return join(ProfileSectionNames(p)); }, "<S>", {}},
        {"a write keeps every byte before the first section, NULs included",
         Bytes("\0;a\0b\r\nfree\n\r[S]\r\nk=v\r\n"), write("S", "k", "w"), "0",
         Bytes("\0;a\0b\r\nfree\n\r[S]\r\nk=w\r\n")},
        {"a NUL before the first section hides no section", Bytes("pre\0\r\n[S]\r\nk=v\r\n"), read("S", "k", "-"), "v",
         {}},
        {"a section added to a file without one starts a line after the bytes there", Bytes("a\0b"),
         write("T", "x", "y"), "0", Bytes("a\0b\r\n[T]\r\nx=y\r\n")},
        {"a NUL in UTF-16 ends the text too", Bytes("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0\0\0x\0"), read("S", "k", "-"), "v", {}},
        {"a key without section fails with 2", "[S]\r\nk=v\r\n", write({}, "k", "w"), "2", {}},
        {"a value without section or key fails with 2", "[S]\r\n", write({}, {}, "w"), "2", {}},
        {"a key without section creates no file", {}, write({}, "k", "w"), "2", {}},
        {"only the call without anything is the flush", "[S]\r\n", write({}, {}, {}), "0", {}},
        {"an empty file name fails with 5", {},
         [](const std::string&) { return std::to_string(ProfileWriteString("", Opt("S"), Opt("k"), Opt("v"))); }, "5", {}},
    };
    for (const auto& c : cases) {
        kwtest::TempDir dir;
        const std::string path = dir.file("app.ini");
        if (c.before) kwtest::WriteFileBytes(path, *c.before);
        EXPECT_EQ(c.call(path), c.result) << c.what;
        // If neither state is given, there was no file before and the call must not have created
        // one.
        const Opt want = c.after ? c.after : c.before;
        if (want) {
            EXPECT_EQ(kwtest::ReadFileBytes(path), *want) << c.what;
        } else {
            // FileSearch returns zero for a file it finds, so a nonzero result stands for no file.
            EXPECT_NE(FileSearch(path), 0u) << c.what << ": no file";
        }
    }
}

TEST(ProfileFile, WriterHeldContentLockRefusesAndDelaysReaders) {
    kwtest::TempDir dir;
    const std::string path = dir.file("held.ini");
    kwtest::WriteFileBytes(path, "[S]\r\nk=v\r\n");
    // The lock taken below belongs to this open file, not to the process. It therefore conflicts
    // with the descriptors the profile functions open in the same process, which an ordinary
    // F_SETLK lock would not do.
    int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // Zeroing the structure also clears l_pid, which the F_OFD commands require to be 0.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kProfileContentLockOffset;
    fl.l_len = 1;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);

    EXPECT_EQ(ProfileWriteString(path, std::string("S"), std::string("k"), std::string("w")),
              kProfileErrSharingViolation);
    // Waiting readers sleep on the installed clock, so the full lock wait passes without real
    // delay and SleptMs shows how long they tried.
    ManualClock clock;
    kwtest::ScopedClock clockScope(clock);
    int err = 0;
    EXPECT_FALSE(ProfileLoad(path, &err));
    EXPECT_EQ(err, kProfileErrSharingViolation);
    EXPECT_GE(clock.SleptMs(), kProfileReadLockWaitMs);
    ::close(holder);
    // Closing the holder's only descriptor released the lock, so the read succeeds again and finds
    // the old value: the refused write left nothing behind.
    EXPECT_EQ(ProfileReadString(path, "S", "k"), "v");

    // An opener that denies writing keeps writers out but lets readers in.
    int32_t fd = -1;
    ASSERT_EQ(FileOpen(path, FileAccess::Read, FileShare::Read, FileDisposition::OpenExisting, fd), 0u);
    EXPECT_EQ(ProfileWriteString(path, std::string("S"), std::string("k"), std::string("w")),
              kProfileErrSharingViolation);
    EXPECT_EQ(ProfileReadString(path, "S", "k"), "v");
    // The write below succeeds only once this descriptor is closed, because its share mode denies
    // writing for as long as it is open.
    FileClose(fd);
    EXPECT_EQ(ProfileWriteString(path, std::string("S"), std::string("k"), std::string("w")), 0);
    EXPECT_EQ(ProfileReadString(path, "S", "k"), "w");
}

// A delete on a missing file must not leave a window in which another writer's key goes into a
// file that is then removed: the other writer here writes as soon as the deleting one closes
// anything it opened.
TEST(ProfileFile, DeleteOnMissingFileLosesNoConcurrentWrite) {
    kwtest::TempDir dir;
    const std::string path = dir.file("race.ini");
    // Stands in for a second writer that strikes at the earliest moment: the first Close made by
    // the delete triggers a complete write of its own. The real close runs first, so anything held
    // through that descriptor is already free.
    struct WriterOnClose : TFileSystem {
        std::string path;
        bool armed = true, wrote = false;
        uint32_t Close(int32_t fd) override {
            uint32_t c = TFileSystem::Close(fd);
            if (armed) {
                // Must be cleared before the write, which closes files through this same method
                // and would otherwise call itself without end.
                armed = false;
                wrote = ProfileWriteString(path, std::string("S"), std::string("k"), std::string("v")) == 0;
            }
            return c;
        }
    } files;
    files.path = path;
    SetFileSystem(&files);
    const int deleteKey = ProfileWriteString(path, std::string("S"), std::string("gone"), std::nullopt);
    // The second call runs against whatever the first left behind. It erases another section, so a
    // key the writer put into S must survive this as well.
    const int eraseSection = ProfileWriteString(path, std::string("T"), std::nullopt, std::nullopt);
    // Restored before the checks, so the reads below use the normal file system and the local
    // object is no longer referenced when the test ends.
    SetFileSystem(nullptr);
    EXPECT_EQ(deleteKey, 0);
    EXPECT_EQ(eraseSection, 0);
    // Both outcomes are valid. If the delete closed a file, the other writer ran and its key must
    // still be there; if it closed none, no write happened and no file may exist.
    if (files.wrote) {
        EXPECT_EQ(ProfileReadString(path, "S", "k"), "v");
    } else {
        EXPECT_FALSE(ProfileLoad(path));  // and the delete created no file
    }
}

}  // namespace
}  // namespace kw
