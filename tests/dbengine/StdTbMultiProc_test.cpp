/*
 * Runs a worker process as a second user against the database folder of the test, and checks how
 * the table's writes react to it. The fixture stores record 1 and opens the worker. The tests then
 * interleave their own calls with commands sent to the worker, whose answers come back as text.
 * Both use the same record, so the order of read, foreign change and own write decides the
 * outcome.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"
#include "ProbeDbTest.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "TestScopes.h"
#include "UiRecorder.h"
#include "WorkerClient.h"
#include "QVars.h"
#include "c_SystemInfo.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::kProbeIdWidth;
using kwtest::kProbeRecLen;
using kwtest::TTbProbe;
using kwtest::Worker;

using Image = std::vector<std::uint8_t>;

constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

string255 Key(std::int32_t id) { return string255::From(IntToKey(kProbeIdWidth, id)); }


// This process writes through the probe table while a worker (user 101) works on the same
// database.
class StdTbMultiProcTest : public ProbeDbTest {
protected:
    StdTbMultiProcTest()
    {
        // The end of an update switches the control file's table stamps on: each side sees the
        // other's writes.
        StdDbProvider()->BeginUpdate();
        StdDbProvider()->EndUpdate();
        SystemInfo()->SetIdTivonCurrentUser(1);
        scratch_ = new TTbProbe(db_);
        Put({{1, 1, "one", 10}});
        // The worker must open the folder after record 1 is stored. Its user 101 is 0x65, which
        // the overwrite question later shows as 00000065.
        EXPECT_EQ(worker_.Send("sdbopen " + folder_ + " 101").rfind("ok ", 0), 0u);
    }
    ~StdTbMultiProcTest() override { scratch_->ReleaseObject(); }

    // Record 1 as stored now, read by the table.
    Image Read()
    {
        Image rec(kProbeRecLen);
        EXPECT_EQ(probe_->GetRec(rec.data(), '1', Key(1)), 0);
        return rec;
    }
    // The record with another payload, its header as read.
    Image WithPayload(const Image& rec, std::int32_t payload)
    {
        // The image passes through the scratch table, so probe_ gets no extra calls between the
        // read and the write. The result is a copy.
        scratch_->SetTbRecord(rec.data());
        scratch_->SetFields(scratch_->Id(), scratch_->Grp(), scratch_->Name(), payload);
        return Image(scratch_->GetDbRecord(), scratch_->GetDbRecord() + kProbeRecLen);
    }

    TTbProbe* scratch_ = nullptr;
    Worker worker_;
};

TEST_F(StdTbMultiProcTest, AChangeByAnotherUserAfterTheReadIsOverwrittenOnlyWhenTheUserSaysYes)
{
    struct Case {
        int answer;
        std::int32_t workerPayload, ourPayload, stored;
    };
    // The rows build on one record. The worker stores 20 and yes replaces it with 30; then the
    // worker stores 40 and no keeps it, so 50 is never stored.
    for (const Case& c : {Case{kAnswerYes, 20, 30, 30}, Case{kAnswerNo, 40, 50, 40}}) {
        SCOPED_TRACE(c.answer);
        const Image read = Read();
        ASSERT_EQ(worker_.Send("sdbread 1").rfind("ok ", 0), 0u);
        ASSERT_EQ(worker_.Send("sdbupdate " + std::to_string(c.workerPayload)), "ok");

        kwtest::UiRecorder ui;
        ui.Script({c.answer});
        // Made from the image read before the worker's update, so the write starts from an
        // outdated state.
        Image changed = WithPayload(read, c.ourPayload);
        EXPECT_EQ(probe_->UpDateRec(changed.data(), '1', Key(1)).bytes(), Key(1).bytes());
        EXPECT_EQ(probe_->LastError(), 0);
        EXPECT_FALSE(probe_->ForceUpdate());
        const auto calls = ui.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].type, TMsgDlgType::mtConfirmation);
        const std::string& text = calls[0].text;
        EXPECT_EQ(text.rfind("DB: ", 0), 0u) << text;
        EXPECT_NE(text.find("\r\nDer Datensatz \"TTbProbe\" wurde bereits am "), std::string::npos) << text;
        EXPECT_NE(text.find(" von \"00000065\" geändert.\r\nSoll der Datensatz überschrieben werden?"),
                  std::string::npos)
            << text;
        // The worker reads the value back, so the result is judged from the other process.
        EXPECT_EQ(worker_.Send("sdbread 1"), "ok " + std::to_string(c.stored));
    }
}

TEST_F(StdTbMultiProcTest, AWriteLockHeldElsewhereWritesAndDeletesNothingAndLeavesItsCode)
{
    // Read before the worker takes the lock, so that only the write and the delete meet it.
    const Image changed = WithPayload(Read(), 77);
    ASSERT_EQ(worker_.Send("sdblockdb"), "ok");
    {
        kwtest::TickingClock clock;
        kwtest::ScopedClock ticking(clock);
        // The user gives up waiting for the other process.
        SetLockWaitingCanceled(true);
        kwtest::UiRecorder ui;
        Image rec = changed;
        EXPECT_EQ(probe_->UpDateRec(rec.data(), '1', Key(1)).bytes(), Key(1).bytes()) << "the key given back";
        const std::int32_t code = probe_->LastError();
        EXPECT_NE(code, 0);
        EXPECT_FALSE(probe_->DeleteRec('1', Key(1)));
        EXPECT_EQ(probe_->LastError(), code);
        // Reset before the unlock, so that the cancelled state does not reach later calls.
        SetLockWaitingCanceled(false);
    }
    ASSERT_EQ(worker_.Send("sdbunlockdb"), "ok");
    // Payload 10 is the one the fixture stored, so neither 77 nor the delete got through.
    EXPECT_EQ(worker_.Send("sdbread 1"), "ok 10");
}

}  // namespace
}  // namespace kw
