// Readers in worker processes look up and walk the stored records of one probe database while
// writers in others insert and delete records of their own, also while writers are killed and
// replaced, and while a writer stands between two node writes of one flush. No reader may miss
// a stored record, get other bytes than stored, or be ended; a fresh opener afterwards finds
// every acknowledged record.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "ReadersDuringWrites.h"

namespace kw {
namespace {

TEST_F(StdDbReadersMultiProcTest, ReadersFindEveryStoredRecordWhileOtherProcessesWrite)
{
    Store();
    std::vector<std::unique_ptr<Worker>> writers, readers;
    for (int i = 0; i < kWriters; ++i) writers.push_back(Joined(folder_));
    for (int i = 0; i < kReaders; ++i) readers.push_back(Joined(folder_, kReaderKeyCache));
    for (int i = 0; i < kWriters; ++i) writers[std::size_t(i)]->Post(WriteCommand(i, kRunMs));
    for (int i = 0; i < kReaders; ++i) readers[std::size_t(i)]->Post(ReadCommand(i, kRunMs));

    const ReadTally tally = TallyOf(readers);
    for (int i = 0; i < kWriters; ++i) {
        Worker& w = *writers[std::size_t(i)];
        EXPECT_NE(AcknowledgedWrites(w, w.ReadLine(), "writer " + std::to_string(i)), 0)
            << "writer " << i << " wrote nothing";
    }
    tally.ExpectSound("writers " + std::to_string(kWriters) + ", readers " + std::to_string(kReaders));
}

// Another process inserts many records in one database lock, its key nodes kept in its cache until
// the unlock: a reader that looks up and walks meanwhile gets whole stored records or the lock
// code, never a wrong record, a miss or its end; afterwards it and a fresh opener find everything.
TEST_F(StdDbReadersMultiProcTest, AReaderDuringALongBracketOfAnotherProcessGetsWholeRecordsOrTheLockCode)
{
    constexpr int kBracket = 10000;
    Store();
    std::unique_ptr<Worker> writer = Joined(folder_);
    std::unique_ptr<Worker> reader = Joined(folder_, kReaderKeyCache);
    reader->Post(ReadCommand(0, kRunMs) + " locks");
    ASSERT_EQ("ok", writer->Send("sdblockdb"));
    ASSERT_EQ("ok", writer->Send("sdbinsertmany " + std::to_string(WriterFirstId(0)) + " " + std::to_string(kBracket)));
    ASSERT_EQ("ok", writer->Send("sdbunlockdb"));
    ReadTally during;
    during.Add(*reader, reader->ReadLine(), "reader during the bracket");
    during.ExpectSound("during a bracket of " + std::to_string(kBracket) + " inserts");
    if (during.gone == 0) {
        ReadTally after;
        after.Add(*reader, reader->Send(CheckCommand()), "reader after the bracket");
        after.ExpectSound("after the bracket");
    }

    const std::map<std::int32_t, std::string> records = Records();
    EXPECT_EQ(std::int32_t(records.size()), kStored + kBracket);
    for (std::int32_t id = WriterFirstId(0); id < WriterFirstId(0) + kBracket; id += 997) {
        const auto found = records.find(id);
        ASSERT_NE(found, records.end()) << id;
        EXPECT_EQ(found->second, kwtest::LoadFields(id, id % 7, "n" + std::to_string(id), id)) << id;
    }
    EXPECT_EQ(KeyCount('1'), kStored + kBracket);
    EXPECT_EQ(KeyCount('2'), kStored + kBracket);
}

// Besides the writers that run all the time, two more die (SIGKILL) after a number of acknowledged
// writes, or between a write's success and its acknowledgement, and are replaced; readers go on
// meanwhile.
TEST_F(StdDbReadersMultiProcTest, ReadersMissNothingWhileWritersAreKilledAndAFreshOpenerFindsEveryAcknowledgedRecord)
{
    RunWithKilledWriters(std::vector<std::string>(kWriters, folder_), folder_, folder_);
}

// A writer stops between two node writes of the flush of an insert that splits a node; a reader
// in another process meanwhile looks up and walks every stored record. It may have to wait for
// the writer: once it has not answered for a while, the writer goes on.
TEST_F(StdDbReadersMultiProcTest, AReaderBetweenTwoNodeWritesOfAFlushSeesTheIndexBeforeOrAfterIt)
{
    constexpr int kReaderWindowMs = 1000;
    constexpr int kMostInserts = 500;
    constexpr std::int32_t kSplitGrp = 40;
    Store();
    ASSERT_EQ(db_->DbClose(false), 0);
    const std::string live = install_.Root().path().string() + "/live/";
    std::filesystem::copy(folder_, live, std::filesystem::copy_options::recursive);

    // The same inserts in the copy this process keeps: the first that grows the key file splits.
    const auto insertCommand = [](int i) {
        const std::int32_t id = WriterFirstId(0) + i;
        return "sdbinsert " + std::to_string(id) + " " + std::to_string(kSplitGrp) + " " + kwtest::LoadName(id) +
               " " + std::to_string(kwtest::StoredPayload(id));
    };
    const std::string keyFile = folder_ + "PROBE.QA1";
    ASSERT_TRUE(db_->DbOpen(probe_)) << db_->GetError();
    int splitting = 0;
    for (const auto start = std::filesystem::file_size(keyFile); splitting < kMostInserts; ++splitting) {
        const std::int32_t id = WriterFirstId(0) + splitting;
        probe_->SetFields(id, kSplitGrp, kwtest::LoadName(id), kwtest::StoredPayload(id));
        ASSERT_TRUE(db_->InsertRec(probe_)) << db_->GetError();
        if (std::filesystem::file_size(keyFile) != start) break;
    }
    ASSERT_LT(splitting, kMostInserts) << "no insert split a node";

    std::unique_ptr<Worker> writer = Joined(live);
    std::unique_ptr<Worker> reader = Joined(live);
    for (int i = 0; i < splitting; ++i) ASSERT_EQ("ok", writer->Send(insertCommand(i)));
    ReadTally before;
    before.Add(*reader, reader->Send(CheckCommand()), "reader before the insert");
    before.ExpectSound("before the insert");

    const std::string liveKeyFile = live + "PROBE.QA1";
    const auto sizeBefore = std::filesystem::file_size(liveKeyFile);
    ASSERT_EQ("ok", writer->Send("testpoint NodeCacheFlush.Partial pause"));
    writer->Post(insertCommand(splitting));
    ReadTally between;
    int pauses = 0;
    bool checking = false;
    int window = kReaderWindowMs;
    std::string line = writer->ReadLine();
    for (; line == "paused NodeCacheFlush.Partial"; line = writer->ReadLine()) {
        ++pauses;
        if (!checking && between.gone == 0) {
            reader->Post(CheckCommand());
            checking = true;
        }
        if (checking && reader->HasReplyWithin(window)) {
            between.Add(*reader, reader->ReadLine(), "reader at pause " + std::to_string(pauses));
            checking = false;
        } else {
            window = 0;   // the reader waits for the writer: it finishes its flush at once
        }
        writer->Post("continue");
    }
    if (checking) between.Add(*reader, reader->ReadLine(), "reader that waited for the flush");
    EXPECT_EQ("ok", line);
    EXPECT_GT(pauses, 0);
    EXPECT_GT(std::filesystem::file_size(liveKeyFile), sizeBefore) << "the paused flush split no node";
    between.ExpectSound("between two node writes");
    if (between.gone == 0) {
        ReadTally after;
        after.Add(*reader, reader->Send(CheckCommand()), "reader after the insert");
        after.ExpectSound("after the insert");
    }
}

}  // namespace
}  // namespace kw
