// The load of the readers-during-writes tests: this process stores records of the probe database
// that reader workers look up and walk while writer workers insert and delete records of their
// own, some of them killed; afterwards a fresh opener finds every acknowledged record. The data
// folder may lie on a file system that several machines share, with the readers' and the writers'
// workers each opening it by another path (another mount of it).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MultiProcProbeDb.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "QVars.h"
#include "ReadWriteLoad.h"
#include "TempInstallation.h"
#include "WorkerClient.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
#include "std_db.h"

namespace kw {
namespace {

using kwtest::Worker;

constexpr std::int32_t kFirstStored = 1;
constexpr std::int32_t kStored = 2000;
// Each writer works on a range of ids of its own after the stored ones; a replaced writer on a
// new one.
constexpr std::int32_t kWriterIds = 2000;
// Writers that run all the time: one. More of them write less in all, each spinning for the write
// lock while another holds it, and a reader has fewer node splits and merges to run into.
constexpr int kWriters = 1;
constexpr int kReaders = 4;
// How long writers and readers work, by the workers' clock.
constexpr int kRunMs = 3000;
// Nodes a reader's cache keeps of the key file: few, so that it reads nodes from the disk all the time.
constexpr int kReaderKeyCache = 16;

std::int32_t WriterFirstId(int range) { return kFirstStored + kStored + range * kWriterIds; }

std::string StatusText(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status)) +
               (WEXITSTATUS(status) == kFatalErrorExitCode ? " (the key engine's fatal stop)" : "");
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// What the readers of a run answered.
struct ReadTally {
    long long reads = 0, misses = 0, wrong = 0;
    long long refused = 0;    // reads answered 4319
    long long longestMs = 0;  // the longest call of the engine among the reads
    int gone = 0;
    std::string failures;   // one line per reader that failed

    // Adds the reply "ok <reads> <misses> <wrong> <refused> <longest ms> [<first failure>]"; "" for
    // a reader that ended.
    void Add(Worker& reader, const std::string& reply, const std::string& label)
    {
        if (reply.empty()) {
            ++gone;
            failures += label + " ended without a reply: " + StatusText(reader.Wait()) + "\n";
            return;
        }
        std::istringstream in(reply);
        std::string ok;
        long long r = 0, m = 0, w = 0, refusedHere = 0, longestHere = 0;
        if (!(in >> ok >> r >> m >> w >> refusedHere >> longestHere) || ok != "ok") {
            ADD_FAILURE() << label << " replied: " << reply;
            return;
        }
        reads += r;
        misses += m;
        wrong += w;
        refused += refusedHere;
        longestMs = std::max(longestMs, longestHere);
        if (m + w > 0) {
            std::string first;
            std::getline(in, first);
            failures += label + ": " + std::to_string(m) + " misses, " + std::to_string(w) + " wrong in " +
                        std::to_string(r) + " reads; first:" + first + "\n";
        }
    }

    void ExpectSound(const std::string& label) const
    {
        EXPECT_GT(reads, 0) << label << ": nothing read";
        EXPECT_EQ(gone, 0) << label << ": readers ended\n" << failures;
        EXPECT_EQ(misses, 0) << label << ": misses in " << reads << " reads\n" << failures;
        EXPECT_EQ(wrong, 0) << label << ": wrong records in " << reads << " reads\n" << failures;
    }
};

// The replies of readers that were each sent a read command, in one tally.
ReadTally TallyOf(std::vector<std::unique_ptr<Worker>>& readers)
{
    ReadTally tally;
    for (std::size_t i = 0; i < readers.size(); ++i)
        tally.Add(*readers[i], readers[i]->ReadLine(), "reader " + std::to_string(i));
    return tally;
}

// The acknowledged writes of a writer ("ok <inserts> <deletes> <failures>"); -1 for a writer that
// ended without a reply.
long long AcknowledgedWrites(Worker& writer, const std::string& reply, const std::string& label)
{
    std::istringstream in(reply);
    std::string ok;
    long long inserts = 0, deletes = 0;
    if (reply.empty()) {
        ADD_FAILURE() << label << " ended without a reply: " << StatusText(writer.Wait());
        return -1;
    }
    if (!(in >> ok >> inserts >> deletes) || ok != "ok") ADD_FAILURE() << label << " replied: " << reply;
    return inserts + deletes;
}

// The contents a writer's log allows per id: "" for no record. An acknowledged write decides the
// record; a write that failed or was in flight when the writer died leaves the old and the new
// content possible.
using AllowedContents = std::map<std::int32_t, std::set<std::string>>;

void ReplayWriterLog(const std::string& path, AllowedContents& allowed)
{
    std::ifstream log(path);
    ASSERT_TRUE(log) << path;
    const auto contentOf = [](char op, std::int32_t id, std::int32_t grp, std::int32_t payload) {
        return op == 'i' ? kwtest::LoadFields(id, grp, kwtest::LoadName(id), payload) : std::string();
    };
    std::int32_t pendingId = 0;
    std::string pendingContent;
    bool pending = false;
    const auto undecided = [&] {
        if (!pending) return;
        std::set<std::string>& now = allowed.try_emplace(pendingId, std::set<std::string>{""}).first->second;
        now.insert(pendingContent);
        pending = false;
    };
    for (std::string line; std::getline(log, line);) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "x") {
            undecided();
            continue;
        }
        const bool intent = word == "?";
        if (intent) in >> word;
        std::int32_t id = 0, grp = 0, payload = 0;
        in >> id;
        if (word == "i") in >> grp >> payload;
        ASSERT_TRUE((word == "i" || word == "d") && in) << path << ": " << line;
        const std::string content = contentOf(word[0], id, grp, payload);
        if (intent) {
            undecided();
            pending = true;
            pendingId = id;
            pendingContent = content;
        } else {
            ASSERT_TRUE(pending && pendingId == id) << path << ": acknowledged without its intent: " << line;
            pending = false;
            allowed[id] = {content};
        }
    }
    undecided();   // in flight when the writer died
}

// This process stores the records the readers look for; workers open the same database.
class StdDbReadersMultiProcTest : public MultiProcProbeDbTest {
protected:
    explicit StdDbReadersMultiProcTest(const std::string& folder = {}) : MultiProcProbeDbTest(folder) {}

    void Store()
    {
        ASSERT_TRUE(db_->DbOpen(probe_)) << db_->GetError();
        ASSERT_EQ(db_->LockDb(false), 0);
        for (std::int32_t id = kFirstStored; id < kFirstStored + kStored; ++id) {
            probe_->SetFields(id, kwtest::StoredGrp(id), kwtest::LoadName(id), kwtest::StoredPayload(id));
            ASSERT_TRUE(db_->InsertRec(probe_)) << id << ": " << db_->GetError();
        }
        ASSERT_EQ(db_->UnLockDb(), 0);
    }

    // A started worker with the database of the folder open as a user of its own; keyCache: the
    // nodes its cache keeps of the key file, 0 for the embedding's size.
    std::unique_ptr<Worker> Joined(const std::string& folder, int keyCache = 0)
    {
        auto w = std::make_unique<Worker>();
        const std::string user = std::to_string(100 + ++users_);
        if (keyCache > 0) {
            EXPECT_EQ("ok", w->Send("sdbattach " + folder + " " + user));
            EXPECT_EQ("ok", w->Send("rwkeycache " + std::to_string(keyCache)));
        }
        const std::string reply = w->Send("sdbopen " + folder + " " + user);
        EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
        return w;
    }

    std::string WriteCommand(int range, int ms)
    {
        const std::string log = LogFile(range);
        logs_.push_back(log);
        return "rwwrite " + std::to_string(WriterFirstId(range)) + " " + std::to_string(kWriterIds) + " " +
               std::to_string(ms) + " " + log + " " + std::to_string(range + 1);
    }
    std::string LogFile(int range) const
    {
        return install_.Root().path().string() + "/writer" + std::to_string(range) + ".log";
    }
    static std::string ReadCommand(int reader, int ms)
    {
        return "rwread " + std::to_string(kFirstStored) + " " + std::to_string(kStored) + " " + std::to_string(ms) +
               " " + std::to_string(1000 + reader);
    }
    static std::string CheckCommand()
    {
        return "rwcheck " + std::to_string(kFirstStored) + " " + std::to_string(kStored);
    }

    // Every record of the probe by a walk of index '1': id -> fields.
    std::map<std::int32_t, std::string> Records()
    {
        std::map<std::int32_t, std::string> records;
        probe_->SetFilterIndex('1');
        probe_->SetFields(DK_L_NULL, 0, "", 0);
        std::memcpy(probe_->DbLastRecordBuffer(), probe_->GetDbRecord(), sizeof(kwtest::TProbeRecord));
        for (bool ok = db_->GetFirstRec(probe_); ok; ok = db_->GetNextRec(probe_))
            EXPECT_TRUE(records.emplace(probe_->Id(), kwtest::ProbeFields(*probe_)).second) << probe_->Id();
        EXPECT_EQ(db_->GetError(), DKE_NoRecordFound);
        return records;
    }
    std::int32_t KeyCount(char index)
    {
        DbTachKey prefix{};
        prefix[0] = static_cast<std::uint8_t>(kwtest::kProbeLetter);
        prefix[1] = static_cast<std::uint8_t>(index);
        std::int32_t count = 0;
        EXPECT_EQ(iDK_KeyMatchCount(db_->GetDbHandle(), prefix, 2, count, false), 0);
        return count;
    }
    // The probe's records in the data file, keys aside.
    std::int32_t StoredRecordCount()
    {
        std::int32_t count = 0;
        std::uint8_t* record = nullptr;
        std::int32_t size = 0;
        const std::int32_t handle = db_->GetDbHandle();
        for (std::int32_t rc = db_->GetFirstRecord(handle, record, size); rc == 0;
             rc = db_->GetNextRecord(handle, record, size))
            count += record[DK_REC_TYPE] == kwtest::kProbeLetter;
        FreeRecordBuffer(record);
        return count;
    }

    // Opened afresh by this process alone: every stored record, every record the writers' logs
    // decide and nothing else, with keys of both indexes for exactly the records there are.
    void ExpectEveryAcknowledgedRecord()
    {
        ASSERT_TRUE(db_->DbOpen(probe_)) << db_->GetError();
        const std::map<std::int32_t, std::string> records = Records();
        for (std::int32_t id = kFirstStored; id < kFirstStored + kStored; ++id) {
            const auto found = records.find(id);
            ASSERT_NE(found, records.end()) << "stored record " << id << " lost";
            EXPECT_EQ(found->second, kwtest::StoredFields(id)) << "stored record " << id;
        }
        AllowedContents allowed;
        for (const std::string& log : logs_) ReplayWriterLog(log, allowed);
        for (const auto& [id, contents] : allowed) {
            const auto found = records.find(id);
            const std::string content = found == records.end() ? std::string() : found->second;
            EXPECT_TRUE(contents.count(content))
                << "writer's record " << id << (content.empty() ? " missing" : " with other bytes");
        }
        for (const auto& [id, content] : records) {
            EXPECT_TRUE(id < kFirstStored + kStored || allowed.count(id)) << "record " << id << " nobody wrote";
        }
        EXPECT_EQ(KeyCount('1'), std::int32_t(records.size()));
        EXPECT_EQ(KeyCount('2'), std::int32_t(records.size()));
        EXPECT_EQ(StoredRecordCount(), std::int32_t(records.size()));
    }

    // Writers that run all the time, one through each of steadyFolders, and besides them writers
    // through killedFolder that die (SIGKILL) after a number of acknowledged writes, or between a
    // write's success and its acknowledgement, and are replaced; readers through readerFolder go on
    // meanwhile and miss nothing. Afterwards this process finds every acknowledged record.
    void RunWithKilledWriters(const std::vector<std::string>& steadyFolders, const std::string& killedFolder,
                              const std::string& readerFolder)
    {
        constexpr int kKilledWriters = 2;
        constexpr int kRounds = 2;
        // Writes of a replaced writer before its death: about a second's worth among the others.
        constexpr int kWritesBeforeKill = 15;
        const char* const killPoints[] = {"ReadWriteLoad.Logged", "ReadWriteLoad.Written"};

        Store();
        std::vector<std::unique_ptr<Worker>> steady, readers;
        for (const std::string& folder : steadyFolders) steady.push_back(Joined(folder));
        for (int i = 0; i < kReaders; ++i) readers.push_back(Joined(readerFolder, kReaderKeyCache));
        for (std::size_t i = 0; i < steady.size(); ++i) steady[i]->Post(WriteCommand(int(i), kRunMs));
        for (int i = 0; i < kReaders; ++i) readers[std::size_t(i)]->Post(ReadCommand(i, kRunMs));

        int range = int(steady.size());
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::unique_ptr<Worker>> killed;
            for (int k = 0; k < kKilledWriters; ++k) {
                killed.push_back(Joined(killedFolder));
                const std::string point = killPoints[(round + k) % 2];
                ASSERT_EQ("ok", killed.back()->Send("testpoint " + point + " kill " + std::to_string(kWritesBeforeKill)));
                // Long enough that only the kill ends it.
                killed.back()->Post(WriteCommand(range++, 10 * kRunMs));
            }
            for (std::unique_ptr<Worker>& w : killed) {
                EXPECT_EQ("", w->ReadLine()) << "a writer ended before its kill";
                const int status = w->Wait();
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << StatusText(status);
            }
        }

        const ReadTally tally = TallyOf(readers);
        for (std::size_t i = 0; i < steady.size(); ++i) {
            Worker& w = *steady[i];
            EXPECT_NE(AcknowledgedWrites(w, w.ReadLine(), "writer " + std::to_string(i)), 0)
                << "writer " << i << " wrote nothing";
        }
        tally.ExpectSound("writers " + std::to_string(steadyFolders.size()) + " and " + std::to_string(kKilledWriters) +
                          " killed and replaced, readers " + std::to_string(kReaders));

        ASSERT_EQ(db_->DbClose(false), 0);
        steady.clear();
        readers.clear();
        ExpectEveryAcknowledgedRecord();
    }

    // Writers through writerFolders (one each) that never pause and readers through readerFolder
    // for ms: no reader is refused (4319: kept out for longer than a read waits) and no call of a
    // reader takes longer than a read may wait for the writers; nothing missed or wrong, and
    // afterwards every acknowledged record there.
    void RunWithSteadyWriters(const std::vector<std::string>& writerFolders, const std::string& readerFolder, int ms)
    {
        Store();
        std::vector<std::unique_ptr<Worker>> writers, readers;
        for (const std::string& folder : writerFolders) writers.push_back(Joined(folder));
        for (int i = 0; i < kReaders; ++i) readers.push_back(Joined(readerFolder, kReaderKeyCache));
        for (std::size_t i = 0; i < writers.size(); ++i) writers[i]->Post(WriteCommand(int(i), ms));
        for (int i = 0; i < kReaders; ++i) readers[std::size_t(i)]->Post(ReadCommand(i, ms) + " locks");
        const ReadTally tally = TallyOf(readers);
        std::string written;
        for (std::size_t i = 0; i < writers.size(); ++i) {
            Worker& w = *writers[i];
            const long long acknowledged = AcknowledgedWrites(w, w.ReadLine(), "writer " + std::to_string(i));
            EXPECT_NE(acknowledged, 0) << "writer " << i << " wrote nothing";
            written += (i == 0 ? "" : " / ") + std::to_string(acknowledged);
        }
        const std::string label = "writers " + std::to_string(writerFolders.size()) + ", readers " +
                                  std::to_string(kReaders) + ", " + std::to_string(ms) + " ms";
        std::cout << "[ readers  ] " << label << ": " << tally.reads << " reads, " << tally.refused
                  << " refused, longest call " << tally.longestMs << " ms; writes acknowledged " << written
                  << std::endl;
        tally.ExpectSound(label);
        EXPECT_EQ(tally.refused, 0) << label << ": reads kept out by the writers";
        EXPECT_LT(tally.longestMs, static_cast<long long>(kStdDbReadGateWaitMs)) << label;

        ASSERT_EQ(db_->DbClose(false), 0);
        writers.clear();
        readers.clear();
        ExpectEveryAcknowledgedRecord();
    }

    int users_ = 0;
    std::vector<std::string> logs_;
};

}  // namespace
}  // namespace kw
