// The control file in one process: creation and reset, counter offsets, counted and published
// table changes, the user list, data states, sharing of one stream by the databases of a
// folder, and the lock-user reader of stream locking.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ControlTestTable.h"
#include "DiskFull.h"
#include "KWdebug.h"
#include "QUtils_Locking.h"
#include "TempInstallation.h"
#include "c_ControlStream.h"
#include "kernel/DbKeyFile.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

using FakeTable = kwtest::ControlTestTable;

// Set only by the test that needs table stamps; the fixture leaves the provider unset and clears
// it afterwards.
bool StampsOn() { return true; }

class ControlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControlStreamsResetForTests();
        file = dir.file(kControlFileName);
    }
    void TearDown() override {
        ControlStreamsResetForTests();
        SetTableStampListQuery(nullptr);
    }
    // Reads the file from the disk and not through the stream, so the tests see what another
    // opener would see.
    std::string Bytes() const { return kwtest::ReadFileBytes(file); }
    // Takes capital letters only and needs a file that reaches the counter. B/C, for example, lies
    // at (1 * 26 + 2) * 4 = 112, four bytes with the lowest first.
    int32_t Counter(char db, char tb) const {
        const std::string b = Bytes();
        return static_cast<int32_t>(LoadU32(reinterpret_cast<const uint8_t*>(b.data()) + ((db - 'A') * 26 + (tb - 'A')) * 4));
    }
    // Everything behind the fixed part of the file. substr throws if the file is shorter than
    // that, so this serves only an initialised file.
    std::string UserText() const { return Bytes().substr(kCtlUserListOffset); }
    // Goes through the registry by file name, so two lists on one file get the same stream. The
    // list must be open, as the result is dereferenced unchecked.
    TControlStream& StreamOf(const TControlList& list) const { return *ControlStreams().GetStream(list.FileName()); }

    kwtest::TempInstallation inst;  // the embedding's user records, the current user
    kwtest::TempDir dir;
    std::string file;
};

TEST_F(ControlFileTest, ShortFilesAreResetAndLongOnesKeepTheirCounters) {
    struct Case {
        std::string before;  // "" = no file
        bool keeps;
    };
    // A complete fixed part with one counter, one data state and one user line, so that each
    // section of the file shows whether opening left it alone.
    std::string kept(kCtlUserListOffset, '\0');
    // (1 * 26 + 0) * 4 = 104; the counter's lowest byte comes first, so this one byte makes the
    // value 7.
    kept[104] = 7;                           // kind B, table A
    kept[kCtlDataStatesOffset] = 2;          // backup
    kept += "x|Bert||2|WS2\r\n";
    for (const Case& c : {Case{"", false}, Case{std::string(100, 'j'), false}, Case{kept, true}}) {
        SCOPED_TRACE(c.before.size());
        fs::remove(file);
        if (!c.before.empty()) kwtest::WriteFileBytes(file, c.before);
        TControlList list(file);
        ASSERT_TRUE(list.Open());
        if (c.keeps) {
            EXPECT_EQ(kept, Bytes());
            // Asked before GetRevision, so the answer rests on what opening alone has read.
            EXPECT_FALSE(StreamOf(list).HasRevisionChanged('B', 'A')) << "the counters read at opening are known";
            EXPECT_EQ(7, StreamOf(list).GetRevision('B', 'A'));
            EXPECT_TRUE(list.GetDataStates().Contains(TDataState::dsActiveBackup));
            std::vector<std::string> users;
            StreamOf(list).GetUserList(&users);
            EXPECT_EQ(std::vector<std::string>{"x|Bert||2|WS2"}, users);
        } else {
            // The 100 old bytes must be gone as well: the file is compared whole with zeros, not
            // just by its length.
            EXPECT_EQ(std::string(kCtlUserListOffset, '\0'), Bytes());
        }
        list.Close();
        // This holds for the kept file too, although it was there before the opening and still has
        // a user line this process did not add.
        EXPECT_FALSE(fs::exists(file)) << "the last stream deletes the file";
    }
}

TEST_F(ControlFileTest, CountersLieAtTheirOffsetsAndPublishOncePerLock) {
    TControlList list(file);
    list.Open();
    list.SetDBTyp('B');
    TControlStream& s = StreamOf(list);
    // With no lock held, marking a table as modified publishes it at once. The three tables test
    // the ends of the block: A/Z is 25 * 4 = 100, B/A follows at 104, and Z/Z is (25 * 26 + 25) *
    // 4 = 2700.
    s.SetModified('B', 'A', true);
    s.SetModified('A', 'Z', true);
    s.SetModified('Z', 'Z', true);
    const std::string b = Bytes();
    EXPECT_EQ(1, b[104]);
    EXPECT_EQ(1, b[100]);
    EXPECT_EQ(1, b[2700]);
    // Three non-zero bytes in the entire file prove that no neighbouring counter or data state was
    // touched.
    EXPECT_EQ(3, std::count_if(b.begin(), b.end(), [](char c) { return c != 0; }));

    FakeTable table('B', 'C');
    list.TableModify(&table);
    EXPECT_EQ(1, Counter('B', 'C')) << "without a lock every change is published at once";
    list.Lock();
    for (int i = 0; i < 3; ++i) list.TableModify(&table);
    EXPECT_EQ(1, Counter('B', 'C'));
    // Under the lock a change is only a mark in the stream; Unlock turns the mark into an
    // increment and clears it.
    EXPECT_TRUE(s.GetModified('B', 'C'));
    list.Unlock();
    EXPECT_EQ(2, Counter('B', 'C')) << "three changes under the lock: one increment";
    EXPECT_FALSE(s.GetModified('B', 'C'));
    EXPECT_FALSE(s.HasRevisionChanged('B', 'C')) << "its own change is not news";

    list.Lock();
    list.TableModify(&table);
    // Clearing the mark before Unlock withdraws the change, so Unlock finds nothing to publish for
    // B/C.
    s.SetModified('B', 'C', false);
    list.Unlock();
    EXPECT_EQ(2, Counter('B', 'C')) << "a forgotten change is not published";

    // Kinds and tables are capital letters. Others get -1 or "not changed" instead of an offset
    // computed outside the block.
    EXPECT_EQ(-1, s.GetRevision('a', 'A'));
    EXPECT_FALSE(s.HasRevisionChanged('A', '#'));
}

// Counters another opener writes into the file (its own descriptor, as another process writes
// them) are what the open stream reads at once, at every place of the counter block.
TEST_F(ControlFileTest, CountersAnotherOpenerWritesAreReadAtOnce) {
    TControlList list(file);
    list.Open();
    TControlStream& s = StreamOf(list);
    struct Case {
        char db, tb;
        uint32_t value;
    };
    // The values are chosen for their bytes: 0x01020304 shows a wrong byte order, and 0xFFFFFFFF
    // reads as -1 and wraps to 0 when it is counted up. A/Z and B/A are neighbours across the
    // border between two kinds.
    const Case cases[] = {{'A', 'A', 1}, {'A', 'Z', 0x01020304}, {'B', 'A', 0xFFFFFFFF}, {'M', 'N', 77}, {'Z', 'Z', 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE((std::string{c.db, c.tb}));
        // Opening for reading and writing together keeps the content; writing alone would truncate
        // the file.
        std::fstream other(file, std::ios::in | std::ios::out | std::ios::binary);
        other.seekp(((c.db - 'A') * 26 + (c.tb - 'A')) * 4);
        uint8_t bytes[4];
        StoreU32(bytes, c.value);
        other.write(reinterpret_cast<const char*>(bytes), 4);
        // Closing flushes the four bytes; until then they may sit in the fstream's buffer, where
        // the stream cannot see them.
        other.close();

        EXPECT_EQ(static_cast<int32_t>(c.value), s.GetRevision(c.db, c.tb));
        EXPECT_TRUE(s.HasRevisionChanged(c.db, c.tb));
        EXPECT_FALSE(s.HasRevisionChanged(c.db, c.tb)) << "news once";
        TKindRevisions kind{};
        // One read fetches the counters of a whole kind, with table A at byte 0 and each further
        // table four bytes on.
        ASSERT_TRUE(s.ReadKindRevisions(c.db, kind));
        EXPECT_EQ(c.value, LoadU32(kind.data() + (c.tb - 'A') * 4));
        // The kind's counters read in one piece give the table's news as the file would.
        StoreU32(kind.data() + (c.tb - 'A') * 4, c.value + 1);
        // Only the buffer was raised, not the file. For Z/Z the file holds 9 and the buffer 10:
        // the buffer's 10 is news and becomes the value seen last, so the file's 9 is news again
        // below. The test is for a different value, not a greater one.
        EXPECT_TRUE(s.HasRevisionChanged(c.db, c.tb, &kind));
        EXPECT_FALSE(s.HasRevisionChanged(c.db, c.tb, &kind)) << "news once";
        EXPECT_TRUE(s.HasRevisionChanged(c.db, c.tb)) << "the file's counter differs from the one seen last";
        // A publication moves on what the other opener left, and the file holds it at once.
        s.SetModified(c.db, c.tb, true);
        // The increment starts from the file's value, not from the buffer's: for Z/Z 9 becomes 10.
        EXPECT_EQ(static_cast<int32_t>(c.value + 1), Counter(c.db, c.tb));
        EXPECT_FALSE(s.HasRevisionChanged(c.db, c.tb)) << "its own publication is not news";
    }
}

TEST_F(ControlFileTest, TwoDatabasesOfOneFolderShareAStreamAndBothPublish) {
    for (const bool firstUnlocksFirst : {true, false}) {
        SCOPED_TRACE(firstUnlocksFirst);
        TControlList a(file), b(file);
        a.Open();
        b.Open();
        a.SetDBTyp('A');
        b.SetDBTyp('B');
        // The registry keeps one stream per file and counts its users, so the marks of both
        // databases lie in the same stream.
        EXPECT_EQ(1u, ControlStreams().Count());
        EXPECT_EQ(2, StreamOf(a).Reference());
        FakeTable tableA('A', 'T'), tableB('B', 'T');
        // The later checks are differences from these values, so they do not depend on what a
        // round starts with.
        const int32_t beforeA = Counter('A', 'T'), beforeB = Counter('B', 'T');
        a.Lock();
        b.Lock();
        a.TableModify(&tableA);
        b.TableModify(&tableB);
        // Both orders are tried because one database's Unlock must not lose the mark of the other,
        // which shares the stream and still holds its own lock.
        if (firstUnlocksFirst) {
            a.Unlock();
            b.Unlock();
        } else {
            b.Unlock();
            a.Unlock();
        }
        EXPECT_EQ(beforeA + 1, Counter('A', 'T'));
        EXPECT_EQ(beforeB + 1, Counter('B', 'T'));

        a.Close();
        EXPECT_TRUE(fs::exists(file)) << "the second database keeps the stream";
        EXPECT_EQ(1, StreamOf(b).Reference());
        b.Close();
        EXPECT_EQ(0u, ControlStreams().Count());
    }
}

TEST_F(ControlFileTest, TableStampsAreAskedOfTheProvider) {
    TControlList list(file);
    list.Open();
    list.SetDBTyp('A');
    FakeTable table('A', 'K');
    StreamOf(list).SetModified('A', 'K', true);
    // Another process's change: the counter moves behind the stream's back.
    {
        // Built directly and not through the registry, so the list's stream is not told of the
        // write.
        TControlStream other(file);
        // A/K is the eleventh counter, at (0 * 26 + 10) * 4 = 40.
        other.SetPosition(((0 * 26) + ('K' - 'A')) * 4);
        const uint8_t five[4] = {5, 0, 0, 0};
        other.Write(five, 4);
    }
    // The refusal must not use up the news: the same change is still reported once the provider is
    // set.
    EXPECT_FALSE(list.IsTableChanged(&table)) << "table stamps are off without a provider";
    SetTableStampListQuery(StampsOn);
    EXPECT_TRUE(list.IsTableChanged(&table));
    EXPECT_TRUE(table.refValueChanged);
    // Cleared by hand to show that a call which finds no news leaves the table's flag alone.
    table.refValueChanged = false;
    EXPECT_FALSE(list.IsTableChanged(&table)) << "once";
    EXPECT_FALSE(table.refValueChanged);

    const int assertions = KWdebug_AssertionCount();
    EXPECT_FALSE(list.IsTableChanged(nullptr));
    EXPECT_EQ(assertions + 1, KWdebug_AssertionCount());

    // The list's own type is A, yet the counter that moves is under D: the table decides the kind.
    FakeTable inOtherDb('D', 'Q');
    list.TableModify(&inOtherDb);
    EXPECT_EQ(1, Counter('D', 'Q')) << "the kind of the table's own database";
    // The file's stream is open through the other list, but this list has not opened it itself, so
    // the change is refused and an assertion counted.
    TControlList closed(file);
    EXPECT_FALSE(closed.TableModify(&table));
    EXPECT_EQ(assertions + 2, KWdebug_AssertionCount()) << "Need to open ControlStream first.";
}

TEST_F(ControlFileTest, UsersAreAddedOnceAndRemovedOnlyByTheirProcess) {
    TControlList list(file);
    list.Open();
    TControlStream& s = StreamOf(list);
    EXPECT_EQ(-1, s.AddUser(""));
    // The answer is the line's place in the list. A user already present gets the place of the
    // existing line, and nothing is written.
    EXPECT_EQ(0, s.AddUser("Anna|Anna||1|WS1"));
    EXPECT_EQ(0, s.AddUser("anna|ANNA||1|ws1")) << "same user by fields 2 and 5, any case";
    // Only the fifth field differs from the first line, which is enough to make another user.
    EXPECT_EQ(1, s.AddUser("Anna|Anna||1|WS2"));
    EXPECT_EQ("Anna|Anna||1|WS1\r\nAnna|Anna||1|WS2\r\n", UserText());

    // A line of another process, written behind our back.
    std::string bytes = Bytes() + "Bert|Bert||2|WS9\r\n";
    kwtest::WriteFileBytes(file, bytes);
    EXPECT_EQ(-1, s.DeleteUser("Bert|Bert||2|WS9"));
    EXPECT_EQ(bytes, Bytes()) << "not ours: unchanged";
    // The line lies between two others, so its removal has to move Bert's line up without changing
    // it.
    EXPECT_EQ(1, s.DeleteUser("ANNA|Anna||1|WS2"));
    EXPECT_EQ("Anna|Anna||1|WS1\r\nBert|Bert||2|WS9\r\n", UserText());
    EXPECT_EQ(-1, s.DeleteUser("Anna|Anna||1|WS2")) << "once";

    // The lock users through the embedding's records; the lock-user reader gives their names.
    EXPECT_TRUE(list.AddLockUser("Carl"));
    EXPECT_FALSE(list.AddLockUser(""));
    std::vector<std::string> locked;
    list.GetLockUser(&locked);
    EXPECT_EQ(3u, locked.size());
    // The reader takes the folder, not the file, and gives the second field of each line.
    EXPECT_EQ((std::vector<std::string>{"Anna", "Bert", "Carl"}), ControlFileLockUsers(dir.path().string()));
    // Takes away Carl's line, the one added through AddLockUser. Anna's was added through the
    // stream itself and stays, so the second call finds nothing to remove.
    EXPECT_TRUE(list.DeleteLockUser(""));
    EXPECT_FALSE(list.DeleteLockUser("")) << "the last user was removed";
    EXPECT_EQ("Anna|Anna||1|WS1\r\nBert|Bert||2|WS9\r\n", UserText());
    // A folder without a control file has no lock users; that is an empty list, not an error.
    EXPECT_TRUE(ControlFileLockUsers(dir.file("elsewhere")).empty());

    list.Close();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ControlFileTest, TheLockUserFilterKeepsUserLines) {
    // The old entry shows that the output list is replaced, not extended.
    std::vector<std::string> out{"old"};
    const std::vector<std::string> in{"one|field", "a|b|c|d|e"};
    TControlList::GetLockUser(&in, &out);
    EXPECT_EQ(std::vector<std::string>{"a|b|c|d|e"}, out);
    // Neither line has the shape of a user record, so the filter leaves nothing over and the
    // current user's record takes their place.
    const std::vector<std::string> none{"plain", "x|y"};
    TControlList::GetLockUser(&none, &out);
    ASSERT_EQ(1u, out.size());
    // rfind from position 0 tests for a prefix; the remaining fields are not compared.
    EXPECT_EQ(0u, out[0].rfind("Standard User|Standard User||", 0)) << "the current user's record: " << out[0];
    TControlList::GetLockUser(nullptr, &out);
    // With a list missing the call does nothing, so the record from the call before is still
    // there.
    EXPECT_EQ(1u, out.size()) << "both lists must be given";
}

TEST_F(ControlFileTest, DataStatesAreWrittenOnlyWhenTheyChange) {
    TControlList list(file);
    EXPECT_TRUE(list.GetDataStates().Empty()) << "read through a stream opened for the moment";
    EXPECT_FALSE(fs::exists(file));
    list.SetActivBackup(true);  // no stream: nothing
    list.Open();
    EXPECT_TRUE(list.GetDataStates().Empty());
    list.SetActivBackup(true);
    list.SetActivDataRebuild(true);
    // Each setter changes its own bit and keeps the others: 2 for the backup and 8 for the rebuild
    // make 10, and clearing the backup leaves 8.
    EXPECT_EQ(2 | 8, Bytes()[kCtlDataStatesOffset]);
    list.SetActivBackup(false);
    EXPECT_EQ(8, Bytes()[kCtlDataStatesOffset]);

    // Written behind the stream's back: an equal write is skipped, a read sees the file.
    std::string bytes = Bytes();
    bytes[kCtlDataStatesOffset] = 4;
    kwtest::WriteFileBytes(file, bytes);
    // The stream compares with the 8 it wrote last, not with the 4 now in the file, so it skips
    // the write. Reading goes to the file and gives the 4.
    list.SetDataStates(TDataStates{TDataState::dsActiveDataRebuild});
    EXPECT_EQ(4, Bytes()[kCtlDataStatesOffset]) << "equal to the value last written: nothing written";
    EXPECT_TRUE(list.GetDataStates().Contains(TDataState::dsActiveDataConvert));
}

// A write the disk refuses raises, and what it should have recorded is not taken as done:
// the counter stays uncounted, so the next change of another process is still news. A counter
// stored through the file's page needs no room the file does not have already; a stream opened
// while no room could be reserved has no such page and writes its counters through the file.
TEST_F(ControlFileTest, WritesTheDiskRefusesRaiseAndCountNothing) {
    {
        // Declared before the list, so the disk is still full when the list is destroyed after the
        // exception.
        kwtest::DiskFull full;
        TControlList list(file);
        EXPECT_THROW(list.Open(), EStreamError) << "the initialisation of a new file";
    }
    // The stream of each case publishes B/C once while the disk is full.
    struct Case {
        const char* name;
        bool mapped;
    };
    for (const Case& c : {Case{"counters mapped", true}, Case{"counters written through the file", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        TControlList list(file);
        {
            // Lives only while the list opens: that is when the stream gets its page or has to do
            // without. The later refusals come from DiskFull alone.
            std::optional<kwtest::NoRoomToReserve> noRoom;
            if (!c.mapped) noRoom.emplace();
            ASSERT_TRUE(list.Open());
        }
        TControlStream& s = StreamOf(list);
        {
            kwtest::DiskFull full;
            if (c.mapped)
                s.SetModified('B', 'C', true);
            else
                EXPECT_THROW(s.SetModified('B', 'C', true), EStreamError);
            EXPECT_THROW(s.SetDataStates(TDataStates{TDataState::dsActiveBackup}), EStreamError);
            // With the page only the data states ask the disk and are refused; without it the
            // counter's write is refused too, which makes two.
            EXPECT_EQ(c.mapped ? 1 : 2, full.Refused());
        }
        EXPECT_EQ(c.mapped ? 1 : 0, Counter('B', 'C'));
        EXPECT_EQ(0, Bytes()[kCtlDataStatesOffset]);
        // The same value again: had the refused one been remembered as written, this call would be
        // skipped as equal.
        s.SetDataStates(TDataStates{TDataState::dsActiveBackup});
        EXPECT_EQ(2, Bytes()[kCtlDataStatesOffset]) << "the refused value was not taken as written";

        std::string bytes = Bytes();
        bytes[(1 * 26 + 2) * 4] = 7;  // another process publishes its change of B/C
        kwtest::WriteFileBytes(file, bytes);
        EXPECT_TRUE(s.HasRevisionChanged('B', 'C')) << "the other's change is news: a refused one was not counted as ours";
        s.SetModified('B', 'C', true);
        // The next publication counts on from the other process's 7, whichever way the counter is
        // stored.
        EXPECT_EQ(8, Counter('B', 'C'));
        list.Close();
    }
}

TEST_F(ControlFileTest, DataModifiedLooksForAnyCounter) {
    TControlList list(file);
    EXPECT_FALSE(list.DataModified()) << "no file";
    // Non-zero bytes in a file too short for the 26 * 26 * 4 = 2704 bytes of counters do not count
    // as modified data.
    kwtest::WriteFileBytes(file, std::string(100, '\1'));
    EXPECT_FALSE(list.DataModified()) << "fewer than 2704 bytes";
    std::string counters(kCtlUserListOffset, '\0');
    kwtest::WriteFileBytes(file, counters);
    EXPECT_FALSE(list.DataModified());
    // Byte 2000 is counter 500, which is 19 * 26 + 6, or T/G: the search must go beyond the first
    // kinds.
    counters[2000] = 1;
    kwtest::WriteFileBytes(file, counters);
    EXPECT_TRUE(list.DataModified());
    list.Open();
    EXPECT_TRUE(list.DataModified()) << "through the open stream";
    StreamOf(list).SetModified('A', 'A', true);
    EXPECT_TRUE(list.DataModified());
}

TEST_F(ControlFileTest, StreamLockingRefusesTheControlStream) {
    // A control stream does its own locking, so the general stream locking answers 0 for it and
    // counts an assertion.
    TControlStream s(file);
    const int assertions = KWdebug_AssertionCount();
    EXPECT_EQ(0, DoLockingStream(s, file, 0, 4, true));
    EXPECT_EQ(assertions + 1, KWdebug_AssertionCount());
}

}  // namespace
}  // namespace kw
