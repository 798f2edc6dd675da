// The control file shared by processes: revisions published by one are news to the other
// exactly once, users are removed only by the process that added them, the last process out
// deletes the file, and a second opener that starts initialising late keeps the first one's
// work.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ControlTestTable.h"
#include "TempDir.h"
#include "WorkerClient.h"
#include "c_ControlStream.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

using Table = kwtest::ControlTestTable;

// Handed to SetTableStampListQuery as the provider; IsTableChanged reports no change while none is
// set.
bool StampsOn() { return true; }

// The worker is a second process with a stream registry of its own. This process's registry is
// reset before and after each test, so a stream left open by a failed test does not reach the next
// one.
class ControlFileMultiProc : public ::testing::Test {
protected:
    void SetUp() override {
        ControlStreamsResetForTests();
        SetTableStampListQuery(StampsOn);
        file = dir.file(kControlFileName);
    }
    void TearDown() override {
        ControlStreamsResetForTests();
        SetTableStampListQuery(nullptr);
    }
    // The result is dereferenced unchecked, so a list on the file must be open.
    TControlStream& StreamOf(const TControlList& list) const { return *ControlStreams().GetStream(list.FileName()); }

    kwtest::TempDir dir;
    std::string file;
};

TEST_F(ControlFileMultiProc, AnotherProcesssChangeIsNewsOnce) {
    TControlList mine(file);
    mine.Open();
    kwtest::Worker other;
    // The worker opens before the change is made: counters read at opening count as known, so a
    // later opening would find no news.
    ASSERT_EQ("ok 1", other.Send("ctlopen " + file));

    Table table('A', 'K');
    ASSERT_TRUE(mine.TableModify(&table));
    EXPECT_FALSE(mine.IsTableChanged(&table)) << "its own change";
    EXPECT_EQ("ok 1", other.Send("ctlchanged 1 A K"));
    EXPECT_EQ("ok 0", other.Send("ctlchanged 1 A K"));

    // Changes counted under the other's lock arrive as one increment at its unlock.
    ASSERT_EQ("ok", other.Send("ctllock 1"));
    for (int i = 0; i < 3; ++i) ASSERT_EQ("ok", other.Send("ctlmodify 1 A K"));
    EXPECT_FALSE(mine.IsTableChanged(&table)) << "nothing published while locked";
    ASSERT_EQ("ok", other.Send("ctlunlock 1"));
    EXPECT_TRUE(mine.IsTableChanged(&table));
    // Traced: our change outside a lock took the counter from 0 to 1, and the worker's unlock took
    // it to 2.
    EXPECT_EQ(2, StreamOf(mine).GetRevision('A', 'K')) << "one of ours, one for the three of the other";
}

TEST_F(ControlFileMultiProc, UsersAreRemovedOnlyByTheProcessThatAddedThem) {
    TControlList mine(file);
    mine.Open();
    kwtest::Worker other;
    ASSERT_EQ("ok 1", other.Send("ctlopen " + file));
    ASSERT_EQ("ok 0", other.Send("ctladduser 1 Bert|Bert||2|WS9"));
    // AddUser answers the line's place in the shared file, and Bert's line already holds place 0.
    ASSERT_EQ(1, StreamOf(mine).AddUser("Anna|Anna||1|WS1"));
    // Taken after both lines are in, so each refused removal below is compared with the complete
    // file.
    const std::string before = kwtest::ReadFileBytes(file);

    EXPECT_EQ(-1, StreamOf(mine).DeleteUser("Bert|Bert||2|WS9"));
    EXPECT_EQ(before, kwtest::ReadFileBytes(file));
    EXPECT_EQ("ok -1", other.Send("ctldeluser 1 Anna|Anna||1|WS1"));
    EXPECT_EQ(before, kwtest::ReadFileBytes(file));

    // Closing removes a process's own lines.
    ASSERT_EQ("ok", other.Send("ctlclose 1"));
    std::vector<std::string> users;
    StreamOf(mine).GetUserList(&users);
    EXPECT_EQ(std::vector<std::string>{"Anna|Anna||1|WS1"}, users);
}

TEST_F(ControlFileMultiProc, TheLastProcessOutDeletesTheFile) {
    // Both orders are run because neither the creator nor the second opener has a special part in
    // the deletion.
    for (const bool workerFirst : {true, false}) {
        SCOPED_TRACE(workerFirst);
        TControlList mine(file);
        mine.Open();
        kwtest::Worker other;
        ASSERT_EQ("ok 1", other.Send("ctlopen " + file));
        if (workerFirst) {
            ASSERT_EQ("ok", other.Send("ctlclose 1"));
            EXPECT_TRUE(fs::exists(file));
            mine.Close();
        } else {
            mine.Close();
            EXPECT_TRUE(fs::exists(file));
            ASSERT_EQ("ok", other.Send("ctlclose 1"));
        }
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(ControlFileMultiProc, ALateInitialiserKeepsTheFirstOpenersWork) {
    kwtest::Worker other;
    ASSERT_EQ("ok", other.Send("testpoint ControlStream.BeforeInitLock pauseonce"));
    // Post does not wait for the reply, which comes only after "continue"; the next line read is
    // the notice of the pause.
    other.Post("ctlopen " + file);
    ASSERT_EQ("paused ControlStream.BeforeInitLock", other.ReadLine()) << "opened the new file, not yet locked";

    // This list finds the file created but not initialised, does that work itself and then adds a
    // user and a change, which the worker's late initialisation could wipe.
    TControlList mine(file);
    mine.Open();
    ASSERT_EQ(0, StreamOf(mine).AddUser("Anna|Anna||1|WS1"));
    Table table('C', 'D');
    ASSERT_TRUE(mine.TableModify(&table));

    other.Post("continue");
    EXPECT_EQ("ok 1", other.ReadLine());
    // Read only after the worker's reply, when its initialisation is over.
    const std::string bytes = kwtest::ReadFileBytes(file);
    EXPECT_EQ(std::string("Anna|Anna||1|WS1\r\n"), bytes.substr(kCtlUserListOffset)) << "the user line survives";
    EXPECT_EQ(1, StreamOf(mine).GetRevision('C', 'D')) << "the counter survives";
    // The worker read the counter as 1 while opening, so that value is already known to it.
    EXPECT_EQ("ok 0", other.Send("ctlchanged 1 C D")) << "read at opening";
}

}  // namespace
}  // namespace kw
