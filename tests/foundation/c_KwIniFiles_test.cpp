// The two ini classes: memory-ini parsing and saving, write retries and their reports, typed
// values.
#include "c_KwIniFiles.h"

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "Clock.h"
#include "Exception.h"
#include "Files.h"
#include "FormatSettings.h"
#include "KwTextConvert.h"
#include "PrivateProfile.h"
#include "TempDir.h"
#include "TestScopes.h"

namespace kw {
namespace {

// Records every sleep and lets time pass at once.
class SleepRecorder : public ManualClock {
public:
    // The base call is needed as well: it moves the manual clock on, and a wait bounded by time
    // would not end without it.
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        ManualClock::Sleep(ms);
    }
    // One entry per pause, in milliseconds, so a test can check the number of retries and the
    // length of each.
    std::vector<uint32_t> sleeps;
};

// Collects the errors that either ini class would show. It is a template so that the memory ini
// and the profile ini can share it, with their own constructors inherited.
template <class Base>
class Reporting : public Base {
public:
    using Base::Base;
    void ShowError(const std::string& Msg) override { shown.push_back(Msg); }
    std::vector<std::string> shown;
};

// Holds what a parser may stumble over: a comment, an empty line and a key ahead of any section,
// and blanks inside the brackets and around '='.
const char* const kSevenLines =
    ";comment\r\n"
    "\r\n"
    "k0=v\r\n"
    "[A]\r\n"
    "x=1\r\n"
    "[ b ]\r\n"
    "y = 2\r\n";

// Gives the text a save would produce without touching the ini's own file: the lines go into a
// second ini bound to a string stream, and that one is saved.
std::string Saved(TKwCustomMemIniFile& ini) {
    std::stringstream out;
    TKwCustomMemIniFile target(&out, false);
    TStrings lines;
    ini.GetStrings(lines);
    target.SetStrings(lines);
    target.UpdateFile();
    return out.str();
}

TEST(MemIniFile, ParsesWithoutTrimmingAndSavesInOrder) {
    kwtest::TempDir dir;
    const std::string path = dir.file("seven.ini");
    kwtest::WriteFileBytes(path, kSevenLines);
    TKwCustomMemIniFile ini(path);
    TStrings sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (TStrings{"A", " b "}));
    // The line splits at '=' and nothing is trimmed, so "y = 2" has the name "y " and the value "
    // 2". Letter case is ignored in lookups, blanks are not.
    EXPECT_EQ(ini.ReadString(" b ", "y ", "-"), " 2");
    EXPECT_EQ(ini.ReadString("b", "y", "-"), "-");
    EXPECT_EQ(ini.ReadString("a", "X", "-"), "1");
    // k0 stood before the first section header, so it belongs to no section and cannot be read.
    EXPECT_EQ(ini.ReadString("A", "k0", "-"), "-");

    ini.WriteString("C", "z", "3");
    ini.UpdateFile();
    // Saving writes sections only, each followed by an empty line. The comment and k0 from the top
    // of the file are gone.
    const std::string expected = "[A]\r\nx=1\r\n\r\n[ b ]\r\ny = 2\r\n\r\n[C]\r\nz=3\r\n\r\n";
    EXPECT_EQ(kwtest::ReadFileBytes(path), expected);

    // "c" finds "C" and moves it to the front; an unknown section is ignored without an error.
    ini.MoveSection("c", 0);
    ini.MoveSection("missing", 0);
    EXPECT_EQ(Saved(ini), "[C]\r\nz=3\r\n\r\n[A]\r\nx=1\r\n\r\n[ b ]\r\ny = 2\r\n\r\n");
    // Three sections allow the positions 0 to 2, so 3 is refused.
    EXPECT_THROW(ini.MoveSection("A", 3), Exception);

    // Sorting also rearranges the sections already there: " b " comes first because a blank sorts
    // before the letters.
    ini.SetSectionsSorted(true);
    ini.WriteString("B2", "k", "v");  // goes to its sorted place
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (TStrings{" b ", "A", "B2", "C"}));
}

TEST(MemIniFile, EditsLinesAndKeepsRepeatedSections) {
    TKwCustomMemIniFile ini(nullptr, false);
    // One section holds two lines whose names differ in letter case only, plus a line without '=';
    // the same section then comes a second time, also in another case.
    ini.SetStrings({"[S]", "a=1", "novalue", "A=2", "[s]", "a=shadow"});
    EXPECT_EQ(ini.ReadString("S", "a", "-"), "1");
    EXPECT_EQ(ini.ReadString("S", "novalue", "-"), "-");  // no '=' : no name
    TStrings names;
    ini.ReadSection("S", names);
    // One entry for each line, so the line without '=' appears as an empty name and the repeated
    // name is not merged.
    EXPECT_EQ(names, (TStrings{"a", "", "A"}));
    ini.WriteString("s", "A", "one");  // replaces the first line of that name
    // Removes just the first matching line, the one that WriteString has changed. "A=2" stays,
    // which is why ValueExists still finds "a" below.
    ini.DeleteKey("S", "a");
    TStrings values;
    ini.ReadSectionValues("S", values);
    EXPECT_EQ(values, (TStrings{"novalue", "A=2"}));
    EXPECT_TRUE(ini.SectionExists("S"));
    EXPECT_TRUE(ini.ValueExists("S", "a"));
    // Erases the first section of that name only.
    ini.EraseSection("S");
    EXPECT_EQ(ini.ReadString("S", "a", "-"), "shadow");  // the repeated section comes forward
    ini.WriteSectionValues("T", {"p=q"});
    EXPECT_EQ(ini.ReadString("T", "P", "-"), "q");
}

TEST(MemIniFile, StreamIsReadFromAndWrittenAtItsPosition) {
    std::stringstream s;
    s << "HEAD[S]\r\nk=v\r\n";
    // Skips the four bytes of "HEAD", which are not ini text and must survive the save.
    s.seekg(4);
    TKwCustomMemIniFile ini(&s, false);
    EXPECT_EQ(s.tellg(), 4);  // put back after loading
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "v");

    std::stringstream atEnd("[X]\r\nq=1\r\n");
    atEnd.seekg(0, std::ios::end);
    ini.LoadFromStream(&atEnd);  // nothing left: content unchanged
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "v");

    ini.WriteString("S", "k", "w");
    ini.UpdateFile();
    // The saved text is two bytes longer than the old one, because of the empty line after the
    // section, so nothing of the old text is left behind it.
    EXPECT_EQ(s.str(), "HEAD[S]\r\nk=w\r\n\r\n");  // written at position 4, head kept

    // A stream that fails while it is read: the position is put back all the same.
    struct FailingAtEnd : std::stringbuf {
        using std::stringbuf::stringbuf;
        // Called once the buffered characters are used up; it throws where a plain string buffer
        // would report the end.
        int_type underflow() override { throw std::runtime_error("read failed"); }
    } buf("HEAD[S]\r\nk=v\r\n");
    std::iostream failing(&buf);
    failing.seekg(4);
    EXPECT_THROW(TKwCustomMemIniFile broken(&failing, false), std::runtime_error);
    // tellg gives -1 on a stream in a failed state, so the 4 also shows that the stream is left
    // usable.
    EXPECT_EQ(failing.tellg(), 4);
}

TEST(MemIniFile, DestructionDoesNotSave) {
    kwtest::TempDir dir;
    const std::string path = dir.file("keep.ini");
    kwtest::WriteFileBytes(path, "[S]\r\nk=v\r\n");
    {
        TKwCustomMemIniFile ini(path);
        // Changes memory only. The file is written by UpdateFile, so a caller who forgets that
        // call loses the change.
        ini.WriteString("S", "k", "changed");
    }
    EXPECT_EQ(kwtest::ReadFileBytes(path), "[S]\r\nk=v\r\n");
}

TEST(MemIniFile, SaveToHeldFileRetriesThenReports) {
    kwtest::TempDir dir;
    const std::string path = dir.file("held.ini");
    kwtest::WriteFileBytes(path, "[S]\r\nk=v\r\n");
    int32_t holder = -1;
    // Opened without sharing, so each attempt to save fails until FileClose.
    ASSERT_EQ(FileOpen(path, FileAccess::ReadWrite, FileShare::None, FileDisposition::OpenExisting, holder), 0u);

    SleepRecorder clock;
    kwtest::ScopedClock scope(clock);
    Reporting<TKwCustomMemIniFile> ini(nullptr, false);
    ini.SetFileName(path);
    ini.WriteString("S", "k", "new");
    ini.UpdateFile();
    // Four pauses of 100 ms, and only then a single report, not one for each attempt.
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100, 100, 100, 100}));
    ASSERT_EQ(ini.shown.size(), 1u);
    const std::string& msg = ini.shown[0];
    EXPECT_EQ(msg.substr(msg.size() - 8), "Code: 34") << msg;
    EXPECT_NE(msg.find("being used by another process"), std::string::npos) << msg;

    ini.SetRaiseExceptions(true);
    EXPECT_THROW(ini.UpdateFile(), Exception);
    FileClose(holder);
    // The failed saves must not have emptied or cut the file.
    EXPECT_EQ(kwtest::ReadFileBytes(path), "[S]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "new");  // memory survives the failed save
    // The same object can save once the file is free; the change needs no second WriteString.
    ini.UpdateFile();
    EXPECT_EQ(kwtest::ReadFileBytes(path), "[S]\r\nk=new\r\n\r\n");

    Reporting<TKwCustomMemIniFile> lost(nullptr, false);
    // The folder "no" does not exist, so this save fails for another reason and reports another
    // code.
    lost.SetFileName(dir.file("no/folder.ini"));
    lost.UpdateFile();
    ASSERT_EQ(lost.shown.size(), 1u);
    EXPECT_NE(lost.shown[0].find("Code: 65280"), std::string::npos) << lost.shown[0];
}

// A writer that keeps the content lock: loading waits the bounded time, then raises instead of
// handing out an empty or half-written ini.
TEST(MemIniFile, LoadWhileAWriterHoldsTheFileRaises) {
    kwtest::TempDir dir;
    const std::string path = dir.file("busy.ini");
    kwtest::WriteFileBytes(path, "[S]\r\nk=v\r\n");
    ProfileFileWriter writer;
    // From here until Close the writer holds the content lock that loading has to wait for.
    ASSERT_EQ(writer.Open(path, false), 0);

    SleepRecorder clock;
    kwtest::ScopedClock scope(clock);
    EXPECT_THROW(TKwCustomMemIniFile ini(path), Exception);
    // The whole bounded wait has to pass before the exception, but on the manual clock it costs no
    // real time.
    EXPECT_GE(clock.SleptMs(), kProfileReadLockWaitMs);
    writer.Close();
    TKwCustomMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "v");
}

TEST(KwIniFile, HeldFileMakesRetriesAndOneReport) {
    kwtest::TempDir dir;
    const std::string path = dir.file("settings.ini");
    kwtest::WriteFileBytes(path, "[S]\r\nk=v\r\n");
    int32_t holder = -1;
    // Reading access is enough to block the writers, since nothing is shared.
    ASSERT_EQ(FileOpen(path, FileAccess::Read, FileShare::None, FileDisposition::OpenExisting, holder), 0u);

    SleepRecorder clock;
    kwtest::ScopedClock scope(clock);
    Reporting<TKwCustomIniFile> ini(path);
    ini.WriteString("S", "k", "w");
    // This class writes through to the file in each call, so WriteString itself retries, with
    // pauses of 500 ms instead of the memory ini's 100.
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{500, 500, 500, 500}));
    ASSERT_EQ(ini.shown.size(), 1u);
    EXPECT_EQ(ini.shown[0],
              "*62918*\r\nThe process cannot access the file because it is being used by another process.");

    clock.sleeps.clear();
    // No retries still means one attempt: nothing sleeps, but the failure is reported.
    ini.SetRetryCount(0);
    ini.DeleteKey("S", "k");
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(ini.shown.size(), 2u);

    // With exceptions on, the failure is thrown instead of shown, so the list stays at two.
    ini.SetRaiseExceptions(true);
    EXPECT_THROW(ini.EraseSection("S"), Exception);
    EXPECT_EQ(ini.shown.size(), 2u);
    FileClose(holder);

    ini.WriteString("S", "k", "w");
    EXPECT_EQ(ini.ReadString("s", "K", "-"), "w");
    EXPECT_EQ(ini.ReadString("S", "missing", "- "), "-") << "a default loses its trailing blanks";
}

TEST(KwIniFile, TypedValues) {
    kwtest::TempDir dir;
    TKwCustomIniFile ini(dir.file("typed.ini"));
    // 7 is the default passed in, so an expected 7 means the text was refused: no digits, a bare
    // "0x", or a number beyond 64 bits. Sixteen F digits do fit and, read as signed, give -1.
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"0x1F", 31}, {"0X", 7}, {"12", 12}, {"abc", 7}, {"", 7}, {" ", 7}, {"-5", -5}, {"0x", 7},
        {"0xFFFFFFFFFFFFFFFF", -1}, {"99999999999999999999", 7},
    };
    for (const Case& c : cases) {
        ini.WriteString("N", "v", c.text);
        EXPECT_EQ(ini.ReadInt64("N", "v", 7), c.expected) << c.text;
    }
    ini.WriteInt64("N", "w", -5);
    EXPECT_EQ(ini.ReadString("N", "w", ""), "-5");
    ini.WriteInteger("N", "i", -42);
    EXPECT_EQ(ini.ReadInteger("N", "i", 0), -42);
    ini.WriteBool("N", "b", true);
    EXPECT_EQ(ini.ReadString("N", "b", ""), "1");
    EXPECT_TRUE(ini.ReadBool("N", "b", false));
    EXPECT_FALSE(ini.ReadBool("N", "missing", false));

    std::stringstream in("\x01\xAB");
    ini.WriteBinaryStream("N", "bin", in);
    // Two upper-case hex digits for each byte; reading them back returns the number of bytes, not
    // of characters.
    EXPECT_EQ(ini.ReadString("N", "bin", ""), "01AB");
    std::stringstream out;
    EXPECT_EQ(ini.ReadBinaryStream("N", "bin", out), 2);
    EXPECT_EQ(out.str(), "\x01\xAB");
}

// Floats and dates follow the process format settings (German here: ',' and "dd.MM.yyyy").
TEST(KwIniFile, FloatsAndDatesUseTheFormatSettings) {
    // These settings belong to the process, so the test puts them back with ResetFormatSettings at
    // its end.
    SetDecimalSeparator(u',');
    SetDateSeparator(u'.');
    SetShortDateFormat("dd.MM.yyyy");
    // The year is fixed because reading depends on it: "1.2" takes 2024 from the clock, and
    // two-digit years are placed relative to it.
    ManualClock clock({2024, 6, 1, 0, 0, 0, 0});
    kwtest::ScopedClock scope(clock);
    TKwCustomMemIniFile ini(nullptr, false);

    // Numbers are written with 15 significant digits, so 123456789012345678 is rounded to
    // 1,23456789012346E17. Small values change to the exponent form between 0.0001 and 0.00001.
    struct FloatCase {
        double value;
        const char* text;
    } floats[] = {{1.5, "1,5"}, {-0.0001, "-0,0001"}, {1e-5, "1E-5"}, {1e20, "1E20"},
                  {123456789012345678.0, "1,23456789012346E17"}, {0, "0"}};
    for (const FloatCase& c : floats) {
        ini.WriteFloat("F", "v", c.value);
        EXPECT_EQ(ini.ReadString("F", "v", ""), c.text);
        // The tolerance grows with the value to allow for that rounding; for 0 it is 0, so zero
        // has to come back exactly.
        EXPECT_NEAR(ini.ReadFloat("F", "v", 99), c.value, std::abs(c.value) * 1e-14) << c.text;
    }
    // "2.25" is refused because the separator is a comma now. Text left over after a number, as in
    // "1,5x", also leads to the default.
    for (const char* bad : {"2.25", "1,2,3", "", "1E", "inf", "1,5x"}) {
        ini.WriteString("F", "v", bad);
        EXPECT_EQ(ini.ReadFloat("F", "v", 99), 99) << bad;
    }

    TDateTime d = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 7, 0, 0, 0, 0}, d));
    ini.WriteDate("D", "d", d);
    EXPECT_EQ(ini.ReadString("D", "d", ""), "07.03.2024");
    // Two-digit years fall into the hundred years that begin 50 before the current one: with 2024
    // that is 1974 to 2073, so 74 gives 1974 and 73 gives 2073.
    struct DateCase {
        const char* text;
        int y, m, day;
    } dates[] = {{"7.3.2024", 2024, 3, 7}, {"07.03.24", 2024, 3, 7}, {"1.2", 2024, 2, 1},
                 {" 31.12.1999 ", 1999, 12, 31}, {"1.1.80", 1980, 1, 1}, {"1.1.73", 2073, 1, 1},
                 {"1.1.74", 1974, 1, 1}};
    for (const DateCase& c : dates) {
        ini.WriteString("D", "d", c.text);
        TDateTimeParts p = DecodeDateTime(ini.ReadDate("D", "d", -1));
        EXPECT_EQ(std::vector<int>({p.Year, p.Month, p.Day}), std::vector<int>({c.y, c.m, c.day})) << c.text;
    }
    // A day the month does not have, too few parts and too many parts all give the default.
    for (const char* bad : {"31.2.2024", "x", "", "1", "1.2.3.4"}) {
        ini.WriteString("D", "d", bad);
        EXPECT_EQ(ini.ReadDate("D", "d", -1), -1) << bad;
    }
    TDateTime dt = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 7, 13, 5, 9, 0}, dt));
    ini.WriteDateTime("D", "dt", dt);
    EXPECT_EQ(ini.ReadString("D", "dt", ""), "07.03.2024 13:05:09");
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("D", "dt", -1), dt);
    ini.WriteTime("D", "t", dt);
    EXPECT_EQ(ini.ReadString("D", "t", ""), "13:05:09");
    // Only the time of day is stored, so what comes back is the fraction of a day, dt - d, without
    // the date.
    EXPECT_NEAR(ini.ReadTime("D", "t", -1), dt - d, 1e-9);
    ini.WriteString("D", "t", "1:05 PM");
    // 1:05 PM is 13 * 60 + 5 = 785 minutes out of the day's 1440, about 0.545.
    EXPECT_NEAR(ini.ReadTime("D", "t", -1), (13 * 60 + 5) / 1440.0, 1e-9);
    ini.WriteString("D", "t", "25:00");
    EXPECT_EQ(ini.ReadTime("D", "t", -1), -1);
    // The time separator now equals the date separator, and "13.05.09" must still be read as a
    // time.
    SetTimeSeparator(u'.');
    ini.WriteTime("D", "t", dt);
    EXPECT_EQ(ini.ReadString("D", "t", ""), "13.05.09");
    EXPECT_NEAR(ini.ReadTime("D", "t", -1), dt - d, 1e-9);
    ResetFormatSettings();
    EXPECT_EQ(DateToStr(d, CurrentTextFormat()), "3/7/2024");
}

TEST(KwIniFile, SubSections) {
    TKwCustomMemIniFile ini(nullptr, false);
    ini.SetStrings({"[Main]", "a=1", "[Main\\One]", "a=1", "[Main\\One\\Deep]", "a=1", "[Main\\Two]", "a=1",
                    "[Other]", "a=1"});
    TStrings list;
    ini.ReadSections("main", list);
    // Lists everything below the section at any depth under its full name, but not "Main" itself
    // or the unrelated "Other".
    EXPECT_EQ(list, (TStrings{"Main\\One", "Main\\One\\Deep", "Main\\Two"}));
    ini.ReadSubSections("Main", list);
    // Names are relative to the parent here, and "One\\Deep" is left out because it is not a
    // direct child; the extra argument below brings it in.
    EXPECT_EQ(list, (TStrings{"One", "Two"}));
    ini.ReadSubSections("Main", list, true);
    EXPECT_EQ(list, (TStrings{"One", "One\\Deep", "Two"}));
}

}  // namespace
}  // namespace kw
