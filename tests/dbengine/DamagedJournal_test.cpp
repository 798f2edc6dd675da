// A database whose write journal was damaged (a stray program, a disk that returns garbage) is
// opened and written: a journal that does not fit the files is refused and left as it is, with
// the files untouched and nothing grown; one that holds nothing whole is set aside; the whole
// entries of a torn one are played back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FsOpLog.h"
#include "JournalBytes.h"
#include "KernelDbFixture.h"
#include "NewSystemStart.h"
#include "RecordingFileSystem.h"
#include "TempDir.h"
#include "TestPoint.h"
#include "TestScopes.h"
#include "kernel/DbJournalFormat.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbWriteJournal.h"
#include "Files.h"

namespace kw {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kNonce = 0x5eed5eed5eed5eedu;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void AddEntry(Bytes& j, std::uint32_t number, std::uint32_t file, std::int64_t offset, const Bytes& bytes)
{
    const std::size_t at = j.size();
    j.resize(at + DK_JOURNAL_ENTRY_BYTES);
    j.insert(j.end(), bytes.begin(), bytes.end());
    DK_JournalStoreEntryHead(j.data() + at, kNonce, number, file, offset, j.data() + at + DK_JOURNAL_ENTRY_BYTES,
                             static_cast<std::uint32_t>(bytes.size()));
}

Bytes Header(std::int64_t dataLength, std::int64_t keyLength)
{
    Bytes j(DK_JOURNAL_HEADER_BYTES);
    DK_JournalStoreHeader(j.data(), dataLength, keyLength, kNonce);
    return j;
}

// The files as the journal is made for them.
struct TFiles {
    Bytes Data;
    Bytes Keys;
};

enum class TOutcome {
    Refused,    // 4320; the journal and the files stay as they are
    SetAside,   // the write goes ahead; the files are as before
};

struct TCase {
    const char* Name;
    std::function<Bytes(const TFiles&)> Make;
    TOutcome Outcome;
};

// A journal as a write would leave it: the first 64 bytes of the data file and node 1 of the key
// file kept as they are now (putting them back changes nothing).
Bytes Genuine(const TFiles& f)
{
    Bytes j = Header(static_cast<std::int64_t>(f.Data.size()), static_cast<std::int64_t>(f.Keys.size()));
    AddEntry(j, 0, DK_JOURNAL_DATA_FILE, 0, Bytes(f.Data.begin(), f.Data.begin() + 64));
    AddEntry(j, 1, DK_JOURNAL_KEY_FILE, kKeyNodeSize,
             Bytes(f.Keys.begin() + kKeyNodeSize, f.Keys.begin() + 2 * kKeyNodeSize));
    return j;
}

class DamagedJournal : public kwtest::KernelDbTest {
protected:
    void SetUp() override
    {
        KernelDbTest::SetUp();
        base = Base("J");
        ASSERT_EQ(0, iDK_DbCreate('A', base.c_str(), 40, 0, h));
        for (int i = 0; i < 300; ++i) ASSERT_NO_FATAL_FAILURE(InsertKeyed('r', "K" + std::to_string(10000 + i)));
        ASSERT_EQ(0, iDK_DbFlush(h));
        ASSERT_EQ(0, iDK_DbClose(h));
        h = 0;
        files.Data = ToBytes(kwtest::ReadFileBytes(base + "0"));
        files.Keys = ToBytes(kwtest::ReadFileBytes(base + "1"));
        ASSERT_GE(files.Keys.size(), std::size_t(2 * kKeyNodeSize));
    }

    // Inserts an 80-byte record of the fill's bytes and a key of the text for it.
    void InsertKeyed(std::uint8_t fill, const std::string& text)
    {
        std::vector<std::uint8_t> record(80, fill);
        StoreU32(record.data(), static_cast<std::uint32_t>(record.size()));
        record[4] = 'A';
        Dbt_Key k{};
        ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), 80, 80, true, k));
        DbTachKey key{};
        std::memcpy(key, text.data(), text.size());
        ASSERT_EQ(0, iDK_KeyInsert(h, key, k.lRecPos));
    }

    std::string base;
    std::int32_t h = 0;
    TFiles files;
};

TEST_F(DamagedJournal, ARefusedJournalChangesNothingAndOneWithNothingWholeIsSetAside)
{
    const TCase cases[] = {
        {"a data length no data file can have",
         [](const TFiles& f) { return Header(std::int64_t(1) << 40, static_cast<std::int64_t>(f.Keys.size())); },
         TOutcome::Refused},
        {"a negative key length",
         [](const TFiles& f) { return Header(static_cast<std::int64_t>(f.Data.size()), -1); }, TOutcome::Refused},
        {"an entry at an offset past the format's limit",
         [](const TFiles& f) {
             Bytes j = Header(static_cast<std::int64_t>(f.Data.size()), static_cast<std::int64_t>(f.Keys.size()));
             AddEntry(j, 0, DK_JOURNAL_DATA_FILE, std::int64_t(1) << 62, Bytes(16, 'x'));
             return j;
         },
         TOutcome::Refused},
        {"an entry of a file the journal does not know",
         [](const TFiles& f) {
             Bytes j = Header(static_cast<std::int64_t>(f.Data.size()), static_cast<std::int64_t>(f.Keys.size()));
             AddEntry(j, 0, 7, 0, Bytes(16, 'x'));
             return j;
         },
         TOutcome::Refused},
        {"a data length beyond the file and all the entries put back",
         [](const TFiles& f) {
             return Header(static_cast<std::int64_t>(f.Data.size()) + (std::int64_t(1) << 30),
                           static_cast<std::int64_t>(f.Keys.size()));
         },
         TOutcome::Refused},
        {"an entry that claims more bytes than any entry holds",
         [](const TFiles& f) {
             Bytes j = Genuine(f);
             // The first entry's count: 2 GiB.
             StoreU32(j.data() + DK_JOURNAL_HEADER_BYTES + 4, 0x80000000u);
             return j;
         },
         TOutcome::SetAside},
        {"a torn last entry", [](const TFiles& f) { Bytes j = Genuine(f); j.back() ^= 0x40; return j; },
         TOutcome::SetAside},
        {"a header cut short", [](const TFiles& f) { Bytes j = Genuine(f); j.resize(20); return j; },
         TOutcome::SetAside},
        {"garbage behind the magic",
         [](const TFiles& f) {
             Bytes j = Genuine(f);
             for (std::size_t i = 4; i < j.size(); ++i) j[i] = static_cast<std::uint8_t>(i * 131 + 7);
             return j;
         },
         TOutcome::SetAside},
        {"garbage",
         [](const TFiles&) {
             Bytes j(5000);
             for (std::size_t i = 0; i < j.size(); ++i) j[i] = static_cast<std::uint8_t>(i * 37 + 11);
             return j;
         },
         TOutcome::SetAside},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes journal = c.Make(files);
        WriteFile(base + "3", journal);
        ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
        std::uint16_t id = 0;
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
        const std::int32_t entered = iDK_WriteGateEnter(h);
        if (c.Outcome == TOutcome::Refused) {
            EXPECT_EQ(static_cast<std::int32_t>(DKE_FileIoError), entered);
            EXPECT_FALSE(DK_WriteGateHeld(h));
            EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "3")) == journal) << "the journal was changed";
        } else {
            EXPECT_EQ(0, entered);
            EXPECT_EQ(0, iDK_WriteGateLeave(h));
        }
        EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "0")) == files.Data) << "the data file was changed";
        EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "1")) == files.Keys) << "the key file was changed";
        iDK_LockLeave(h, id);
        ASSERT_EQ(0, iDK_DbClose(h));
        h = 0;
    }
}

// A journal an older build left that says what its write leaves (both files' lengths after it and a
// checksum per range it writes) belongs to a write that finished where the files hold all of that:
// only its emptying, which is not synced, was lost, and the opener keeps the files. Anything else
// is played back.
TEST_F(DamagedJournal, AJournalThatSaysWhatItsWriteLeavesIsKeptOnlyWhereTheFilesHoldIt)
{
    const Bytes overwritten(64, 'Z');  // what the journal says the write overwrote at 100
    const auto crcOf = [](const Bytes& b, std::size_t from, std::size_t count) {
        return DK_Crc32c(0, b.data() + from, count);
    };
    const auto dataLength = static_cast<std::int64_t>(files.Data.size());
    const auto keyLength = static_cast<std::int64_t>(files.Keys.size());
    struct TLeaves {
        const char* Name;
        bool Undoing;
        std::uint32_t Flip;       // into the data range's checksum
        std::int64_t DataExtra;   // onto the data file's length after the write
        bool Kept;
    };
    const TLeaves cases[] = {
        {"the files hold all it leaves", false, 0, 0, true},
        {"a range holds other bytes", false, 1, 0, false},
        {"the data file has another length", false, 0, 1, false},
        {"its header says it is being undone", true, 0, 0, false},
    };
    for (const TLeaves& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes j(DK_JOURNAL_HEADER3_BYTES);
        DK_JournalStoreHeader3(j.data(), dataLength, keyLength, kNonce, DK_JOURNAL_HEADER3_BYTES, c.Undoing);
        AddEntry(j, 0, DK_JOURNAL_DATA_FILE, 100, overwritten);
        Bytes after;
        DK_JournalStoreAfter(after, dataLength + c.DataExtra, keyLength,
                             {{DK_JOURNAL_DATA_FILE, 64, 100, crcOf(files.Data, 100, 64) ^ c.Flip},
                              {DK_JOURNAL_KEY_FILE, static_cast<std::uint32_t>(kKeyNodeSize), kKeyNodeSize,
                               crcOf(files.Keys, kKeyNodeSize, kKeyNodeSize)}});
        AddEntry(j, 1, DK_JOURNAL_AFTER, 0, after);
        WriteFile(base + "3", j);
        WriteFile(base + "0", files.Data);
        ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
        std::uint16_t id = 0;
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        EXPECT_EQ(0, iDK_WriteGateLeave(h));
        Bytes expected = files.Data;
        if (!c.Kept) std::copy(overwritten.begin(), overwritten.end(), expected.begin() + 100);
        EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "0")) == expected) << "the data file";
        EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "1")) == files.Keys) << "the key file";
        const Bytes header = ToBytes(kwtest::ReadFileBytes(base + "3"));
        EXPECT_FALSE(DK_JournalMarked(header.data(), header.size())) << "the journal was emptied";
        iDK_LockLeave(h, id);
        ASSERT_EQ(0, iDK_DbClose(h));
        h = 0;
    }
}

// On the local disk a write whose journal holds what it leaves is not waited for once more: the
// emptied header, not synced, names its journal, which stays whole behind it, as the first of
// linked ones; each next write keeps its journal behind the last one's end, naming it, and leaves
// the header as it is.
TEST_F(DamagedJournal, ACommitOnTheLocalDiskLeavesItsJournalWholeBehindAnUnsyncedEmptiedHeader)
{
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
    std::uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    Bytes firstHeader;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        ASSERT_NO_FATAL_FAILURE(InsertKeyed('w', "W" + std::to_string(i)));
        ASSERT_EQ(0, iDK_DbFlush(h));
        ASSERT_EQ(0, iDK_WriteGateLeave(h));
        const Bytes journal = ToBytes(kwtest::ReadFileBytes(base + "3"));
        ASSERT_FALSE(DK_JournalMarked(journal.data(), journal.size()));
        const Bytes header(journal.begin(), journal.begin() + DK_JOURNAL_LINKED_BYTES);
        if (i == 0) firstHeader = header;
        EXPECT_TRUE(header == firstHeader) << "the header is written once";
        const auto [head, linked] = kwtest::LinkedJournalsOf(base + "3");
        ASSERT_NE(head, 0u);
        EXPECT_EQ(DK_JournalEmptiedBoot(journal.data(), journal.size()), FileBootId());
        ASSERT_FALSE(linked.ReadFailed);
        EXPECT_FALSE(linked.Broken);
        EXPECT_EQ(linked.Last.Found, TJournalFound::Nothing);
        ASSERT_EQ(linked.Journals.size(), static_cast<std::size_t>(i + 1)) << "each journal lies behind the one before";
        EXPECT_EQ(linked.Journals.front().Nonce, head);
        for (std::size_t k = 1; k < linked.Journals.size(); ++k)
            EXPECT_EQ(linked.Journals[k].Prev, linked.Journals[k - 1].Nonce);
    }
    iDK_LockLeave(h, id);
    ASSERT_EQ(0, iDK_DbClose(h));
    h = 0;
}

// A commit on the local disk leaves its files unsynced: the journals of such writes, behind the
// emptied header, are their only copy on the disk until the files are synced. After a new start of
// the system the opener applies them again, whatever of the files reached the disk, and with them
// a write that stopped after its journal held all it leaves; within the same start, where the
// files hold them, only the last one is applied again (it may be a writer's that died), or undone
// where its write did not finish; a damaged one among them is refused.
TEST_F(DamagedJournal, TheJournalsOfWritesWhoseFilesWereNotSyncedAreAppliedAgainAfterANewStart)
{
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
    std::uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    Bytes journal;
    TFiles written;
    Bytes stoppedJournal;  // as a writer killed inside the fourth write leaves it
    TFiles stopped;
    Bytes wentOnJournal;  // the same after the fourth write went on to change more
    TFiles wentOn;
    for (int i = 0; i < 4; ++i) {
        if (i == 3) {
            journal = ToBytes(kwtest::ReadFileBytes(base + "3"));
            written = {ToBytes(kwtest::ReadFileBytes(base + "0")), ToBytes(kwtest::ReadFileBytes(base + "1"))};
        }
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        const auto fill = static_cast<std::uint8_t>('a' + i);
        ASSERT_NO_FATAL_FAILURE(InsertKeyed(fill, "N" + std::to_string(i)));
        ASSERT_EQ(0, iDK_DbFlush(h));
        if (i == 3) {
            stoppedJournal = ToBytes(kwtest::ReadFileBytes(base + "3"));
            stopped = {ToBytes(kwtest::ReadFileBytes(base + "0")), ToBytes(kwtest::ReadFileBytes(base + "1"))};
            for (int more = 0; more < 40; ++more)
                ASSERT_NO_FATAL_FAILURE(InsertKeyed(fill, "M" + std::to_string(100 + more)));
            ASSERT_EQ(0, iDK_DbFlush(h));
            wentOnJournal = ToBytes(kwtest::ReadFileBytes(base + "3"));
            wentOn = {ToBytes(kwtest::ReadFileBytes(base + "0")), ToBytes(kwtest::ReadFileBytes(base + "1"))};
        }
        ASSERT_EQ(0, iDK_WriteGateLeave(h));
    }
    ASSERT_FALSE(DK_JournalMarked(journal.data(), journal.size()));
    ASSERT_GT(DK_JournalEmptiedUnsyncedEnd(journal.data(), journal.size()), DK_JOURNAL_FRONT);
    ASSERT_EQ(DK_JournalEmptiedBoot(journal.data(), journal.size()), FileBootId());
    // The fourth write follows the linked journals: the header does not tell that it runs.
    ASSERT_FALSE(DK_JournalMarked(stoppedJournal.data(), stoppedJournal.size()));
    ASSERT_NE(DK_JournalEmptiedHead(stoppedJournal.data(), stoppedJournal.size()), 0u);
    ASSERT_NE(written.Data, files.Data);
    ASSERT_NE(stopped.Data, written.Data);
    iDK_LockLeave(h, id);
    ASSERT_EQ(0, iDK_DbClose(h));
    h = 0;

    struct TStart {
        const char* Name;
        bool New;
        const Bytes& Journal;
        const Bytes& Data;  // what of the files reached the disk
        const Bytes& Keys;
        std::size_t Flip;   // a byte of the journal damaged, 0 for none
        std::int32_t Entered;
        const Bytes& DataAfter;
        const Bytes& KeysAfter;
    };
    const TStart cases[] = {
        {"the same start: the files hold them", false, journal, written.Data, written.Keys, 0, 0, written.Data,
         written.Keys},
        {"a new start, nothing of the writes on the disk", true, journal, files.Data, files.Keys, 0, 0, written.Data,
         written.Keys},
        {"a new start, the data file on the disk, the key file not", true, journal, written.Data, files.Keys, 0, 0,
         written.Data, written.Keys},
        {"a new start, the first journal damaged", true, journal, files.Data, files.Keys, DK_JOURNAL_FRONT + 300,
         static_cast<std::int32_t>(DKE_FileIoError), files.Data, files.Keys},
        {"the same start, a writer killed inside the fourth write", false, stoppedJournal, written.Data,
         written.Keys, 0, 0, stopped.Data, stopped.Keys},
        {"a new start, the fourth write stopped, nothing on the disk", true, stoppedJournal, files.Data, files.Keys,
         0, 0, stopped.Data, stopped.Keys},
        {"the same start, a writer killed after changing more than it said it leaves", false, wentOnJournal,
         wentOn.Data, wentOn.Keys, 0, 0, written.Data, written.Keys},
    };
    for (const TStart& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes damaged = c.Journal;
        if (c.Flip != 0) damaged[c.Flip] ^= 0x10;
        WriteFile(base + "0", c.Data);
        WriteFile(base + "1", c.Keys);
        WriteFile(base + "3", damaged);
        std::optional<kwtest::NewSystemStart> newStart;
        if (c.New) newStart.emplace();
        ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
        ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
        const std::int32_t entered = iDK_WriteGateEnter(h);
        EXPECT_EQ(c.Entered, entered);
        if (entered == 0) {
            EXPECT_EQ(0, iDK_WriteGateLeave(h));
        }
        EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "0")) == c.DataAfter) << "the data file";
        EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "1")) == c.KeysAfter) << "the key file";
        const Bytes now = ToBytes(kwtest::ReadFileBytes(base + "3"));
        if (c.Entered != 0) {
            EXPECT_TRUE(now == damaged) << "a refused journal stays as it is";
        } else if (c.New) {
            EXPECT_EQ(DK_JournalEmptiedUnsyncedEnd(now.data(), now.size()), 0) << "applied, the journals go";
        }
        iDK_LockLeave(h, id);
        ASSERT_EQ(0, iDK_DbClose(h));
        h = 0;
    }
}

// A writer that cuts the data file's tail is killed once its journal held all it leaves, before it
// kept what it cuts; the recovery that applies the journal (the data file cut with it) is killed
// before it empties the header. The next one applies it again: the data file's length is the one
// the journal gives it, not shorter than it should be.
namespace {
struct TSnapshot {
    std::string Base;
    bool Taken = false;
    std::string Journal, Data, Keys;
};
TSnapshot& Snapshot()
{
    static TSnapshot snapshot;
    return snapshot;
}
void TakeSnapshotAtFirstRun(const char* name)
{
    TSnapshot& s = Snapshot();
    if (s.Taken || std::string(name) != "DataPages.RunWritten") return;
    s.Taken = true;
    s.Journal = kwtest::ReadFileBytes(s.Base + "3");
    s.Data = kwtest::ReadFileBytes(s.Base + "0");
    s.Keys = kwtest::ReadFileBytes(s.Base + "1");
}
}  // namespace
TEST_F(DamagedJournal, ARecoveryKilledAfterApplyingAWriteThatCutTheDataFileIsFinishedByTheNext)
{
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
    std::uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    // Two records at the end of the data file; then the first changed and the last deleted, which
    // cuts the tail.
    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    std::vector<std::uint8_t> record(400, 't');
    StoreU32(record.data(), static_cast<std::uint32_t>(record.size()));
    record[4] = 'A';
    Dbt_Key first{};
    ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), 400, 400, true, first));
    Dbt_Key k{};
    ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), 400, 400, true, k));
    DbTachKey key{};
    std::memcpy(key, "TAIL", 4);
    ASSERT_EQ(0, iDK_KeyInsert(h, key, k.lRecPos));
    ASSERT_EQ(0, iDK_DbFlush(h));
    ASSERT_EQ(0, iDK_WriteGateLeave(h));
    const std::int64_t longer = static_cast<std::int64_t>(kwtest::ReadFileBytes(base + "0").size());

    Snapshot() = TSnapshot{};
    Snapshot().Base = base;
    const TTestPointHook before = SetTestPointHook(TakeSnapshotAtFirstRun);
    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    record[399] = 'u';
    ASSERT_EQ(0, iDK_RecordUpdate(h, record.data(), 400, 400, first.lRecPos));
    std::vector<std::uint8_t> header(DK_REC_HEADER_SIZE);
    std::size_t done = 0;
    ASSERT_EQ(0u, FileReadAt(DK_Slot(h).DataFile, header.data(), header.size(), k.lRecPos, done));
    ASSERT_EQ(0, iDK_RecordDelete(h, header.data(), k.lRecPos));
    ASSERT_EQ(0, iDK_KeyDelete(h, key, k.lRecPos));
    ASSERT_EQ(0, iDK_DbFlush(h));
    ASSERT_EQ(0, iDK_WriteGateLeave(h));
    SetTestPointHook(before);
    const Bytes data = ToBytes(kwtest::ReadFileBytes(base + "0"));
    const Bytes keys = ToBytes(kwtest::ReadFileBytes(base + "1"));
    ASSERT_LT(static_cast<std::int64_t>(data.size()), longer) << "the delete cuts the data file";
    ASSERT_TRUE(Snapshot().Taken);
    const Bytes journal = ToBytes(Snapshot().Journal);
    ASSERT_TRUE(DK_JournalMarked(journal.data(), journal.size()) ||
                DK_JournalEmptiedHead(journal.data(), journal.size()) != 0)
        << "the journal holds the write";
    ASSERT_EQ(longer, static_cast<std::int64_t>(Snapshot().Data.size())) << "killed before the cut";
    iDK_LockLeave(h, id);
    ASSERT_EQ(0, iDK_DbClose(h));
    h = 0;

    // The writer's journal with the files as the recovery's redo left them.
    WriteFile(base + "0", data);
    WriteFile(base + "1", keys);
    WriteFile(base + "3", journal);
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    EXPECT_EQ(0, iDK_WriteGateLeave(h));
    EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "0")) == data) << "the data file";
    EXPECT_TRUE(ToBytes(kwtest::ReadFileBytes(base + "1")) == keys) << "the key file";
    const Bytes now = ToBytes(kwtest::ReadFileBytes(base + "3"));
    EXPECT_FALSE(DK_JournalMarked(now.data(), now.size()));
    iDK_LockLeave(h, id);
    ASSERT_EQ(0, iDK_DbClose(h));
    h = 0;
}

// A writer killed after its header reached the journal but not its journal, behind the journals of
// finished writes whose files were not synced: the recovery within the same start applies
// nothing, and its emptied header drops those journals, so the files reach the disk before it.
TEST_F(DamagedJournal, ARecoveryThatDropsTheJournalsOfFinishedWritesSyncsTheFilesFirst)
{
    kwtest::RecordingFileSystem recorder(dir.path().string());
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
    std::uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    const auto write = [&](int i) {
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        ASSERT_NO_FATAL_FAILURE(InsertKeyed('s', "S" + std::to_string(i)));
        ASSERT_EQ(0, iDK_DbFlush(h));
        ASSERT_EQ(0, iDK_WriteGateLeave(h));
    };
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(write(i));
    const Bytes journal = ToBytes(kwtest::ReadFileBytes(base + "3"));
    const std::int64_t end = DK_JournalEmptiedUnsyncedEnd(journal.data(), journal.size());
    ASSERT_GT(end, 0);
    std::uint8_t header[DK_JOURNAL_HEADER4_BYTES];
    DK_JournalStoreHeader4(header, static_cast<std::int64_t>(kwtest::ReadFileBytes(base + "0").size()),
                           static_cast<std::int64_t>(kwtest::ReadFileBytes(base + "1").size()), kNonce,
                           DK_JournalAligned(end), FileBootId());
    std::int32_t fd = -1;
    ASSERT_EQ(0u, FileOpen(base + "3", FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting, fd));
    std::size_t done = 0;
    ASSERT_EQ(0u, FileWriteAt(fd, header, sizeof header, 0, done));
    FileClose(fd);
    // A writer killed inside its write leaves the files' change generation odd.
    ASSERT_NE(nullptr, DK_Slot(h).KeyGeneration);
    std::atomic_ref<std::uint64_t>(*DK_Slot(h).KeyGeneration).fetch_add(1);

    ASSERT_EQ(0, iDK_WriteGateEnter(h));
    ASSERT_EQ(0, iDK_WriteGateLeave(h));
    const kwtest::FsLog log = recorder.Log();
    const auto digitOf = [](const kwtest::FsOp& op) { return op.Path.empty() ? ' ' : op.Path.back(); };
    // The recovery's emptied header: the last write at the front of the journal naming no journals.
    std::size_t emptied = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        const kwtest::FsOp& op = log[i];
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(op.Bytes.data());
        if (op.Kind == kwtest::FsOpKind::Write && digitOf(op) == '3' && op.Offset == 0 &&
            !DK_JournalMarked(bytes, op.Bytes.size()) && DK_JournalEmptiedUnsyncedEnd(bytes, op.Bytes.size()) == 0)
            emptied = i;
    }
    ASSERT_LT(emptied, log.size());
    for (const char digit : {'0', '1'}) {
        SCOPED_TRACE(digit == '0' ? "the data file" : "the key file");
        std::size_t lastWrite = 0, syncedAt = 0;
        for (std::size_t i = 0; i < emptied; ++i) {
            if (digitOf(log[i]) != digit) continue;
            if (log[i].Kind == kwtest::FsOpKind::Write || log[i].Kind == kwtest::FsOpKind::Truncate) lastWrite = i;
            if (log[i].Kind == kwtest::FsOpKind::SyncData) syncedAt = i;
        }
        EXPECT_GT(syncedAt, lastWrite) << "written since its last sync when the journals went";
    }
    iDK_LockLeave(h, id);
    ASSERT_EQ(0, iDK_DbClose(h));
    h = 0;
}

// On a folder that machines share the journal's emptied header carries the files' change
// generation: a write running reads as odd, and every commit and every undone write leaves a new
// even one there, which the process that wrote it knows without asking again.
TEST_F(DamagedJournal, OnASharedFolderEveryCommitAndEveryUndoneWriteLeavesANewGeneration)
{
    const kwtest::ScopedFolderSharing network(dir.path().string(), true);
    ASSERT_EQ(0, iDK_DbOpen('A', base.c_str(), h, true));
    std::uint16_t id = 0;
    ASSERT_EQ(0, iDK_LockEnter(h, 1000, id, false));
    ASSERT_TRUE(DK_KeyGenerationCosts(h)) << "the shared folder's generation is the journal's";
    std::vector<std::uint64_t> seen;
    for (const bool fails : {false, false, true, false}) {
        SCOPED_TRACE(fails ? "an undone write" : "a committed write");
        ASSERT_EQ(0, iDK_WriteGateEnter(h));
        std::uint64_t inside = 0;
        ASSERT_TRUE(DK_KeyGeneration(h, inside));
        EXPECT_EQ(1u, inside & 1) << "a write running reads as odd";
        std::vector<std::uint8_t> record(80, 'n');
        StoreU32(record.data(), static_cast<std::uint32_t>(record.size()));
        record[4] = 'A';
        Dbt_Key k{};
        ASSERT_EQ(0, iDK_RecordInsert(h, record.data(), 80, 80, true, k));
        ASSERT_EQ(0, iDK_DbWriteOut(h));
        if (fails) DK_JournalFail(h, DKE_FileIoError);
        EXPECT_EQ(fails ? static_cast<std::int32_t>(DKE_FileIoError) : 0, iDK_WriteGateLeave(h));
        std::uint64_t now = 0;
        ASSERT_TRUE(DK_KeyGeneration(h, now));
        EXPECT_EQ(0u, now & 1);
        for (const std::uint64_t before : seen) EXPECT_NE(before, now) << "a generation came back";
        seen.push_back(now);
        std::uint64_t left = 0;
        EXPECT_EQ(!fails, DK_KeyGenerationLeft(h, left));
        if (!fails) {
            EXPECT_EQ(now, left);
        }
        const Bytes header = ToBytes(kwtest::ReadFileBytes(base + "3"));
        ASSERT_GE(header.size(), DK_JOURNAL_HEADER_BYTES);
        EXPECT_FALSE(DK_JournalMarked(header.data(), header.size()));
        EXPECT_EQ(now, DK_JournalEmptiedGeneration(header.data(), header.size()));
    }
    iDK_LockLeave(h, id);
    ASSERT_EQ(0, iDK_DbClose(h));
    h = 0;
}

}  // namespace
}  // namespace kw
