// The path-bound table wrapper: opening, reopening, sharing of databases, the error without a
// table, and the forwarding of every operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ProbeTable.h"
#include "QUtils.h"
#include "RecordingTable.h"
#include "TablesDbTest.h"
#include "core/c_StdTbWrapperImpl.h"

namespace kw {
namespace {

using kwtest::kProbeIdWidth;
using kwtest::kProbeRecLen;
using kwtest::TProbeRecord;
using kwtest::TRecordingTable;

// Drives wrappers made from a folder, a template database and a table letter, and watches the
// database and table behind them. Opening is lazy: a call such as Count makes the wrapper open its
// database and table, so the lifetime tests make one before they look at DbOf. Those tests use the
// probe table and compare reference counts and live objects, while the forwarding test uses the
// recording table, which logs its calls as text lines. The fixture registers both table classes
// before a wrapper is made.
string255 ProbeKey(std::int32_t id) { return string255::From(IntToKey(kProbeIdWidth, id)); }

class StdTbWrapperTest : public TablesDbTest {
protected:
    StdTbWrapperTest()
    {
        kwtest::RegisterProbeTable(install_.Embedding(), 'A');
        kwtest::RegisterRecordingTable(install_.Embedding(), 'A');
        // The template is never opened; the wrapper's databases are made from it.
        template_ = Database('A');
    }

    ComPtr<IStdTbWrapper> Wrapper(char aLetter) { return CoStdTbWrapper::Create(folder_, template_, aLetter); }

    // A probe record with the Id, initialised through the wrapper.
    std::vector<std::uint8_t> Record(IStdTbWrapper& w, std::int32_t aId)
    {
        // The record travels through memcpy in both directions, because a byte vector holds no
        // TProbeRecord object and must not be accessed through a cast pointer.
        std::vector<std::uint8_t> rec(kProbeRecLen);
        w.InitRec(rec.data());
        TProbeRecord r;
        std::memcpy(&r, rec.data(), sizeof r);
        r.Id = aId;
        r.Payload = aId * 10;
        std::memcpy(rec.data(), &r, sizeof r);
        return rec;
    }

    // The empty key counts the whole table. The tests also use this call for its side effect, as
    // it makes the wrapper open its table or open it again.
    static std::int32_t Count(IStdTbWrapper& w)
    {
        std::vector<std::uint8_t> rec(kProbeRecLen);
        return w.GetRecCount(rec.data(), '1', {});
    }

    // Returns a bare pointer that holds no reference, so GetReferenceCount equals the number of
    // wrappers on the database. The pointer dangles once the last of them is gone.
    static TStdDb* DbOf(IStdTbWrapper& w) { return w.Db()->GetAsObject(); }

    TStdDb* template_ = nullptr;
};

// The record written before the release is still counted afterwards, which shows that it lives in
// the database and not in the table object.
TEST_F(StdTbWrapperTest, ATableDestroyedElsewhereIsOpenedAgainOnTheNextCall)
{
    ComPtr<IStdTbWrapper> w = Wrapper(kwtest::kProbeLetter);
    std::vector<std::uint8_t> rec = Record(*w, 1);
    EXPECT_EQ(ProbeKey(1), w->UpDateRec(rec.data(), '1', ProbeKey(1)));
    TStdTB* first = DbOf(*w)->GetTable(kwtest::kProbeLetter);
    ASSERT_TRUE(Alive(first));

    // From here on first dangles. The new table may be given the same address, so second is tested
    // with Alive and not compared with first.
    first->ReleaseObject();
    EXPECT_EQ(1, Count(*w));
    TStdTB* second = DbOf(*w)->GetTable(kwtest::kProbeLetter);
    EXPECT_TRUE(Alive(second));
    w = nullptr;  // frees the table it made, once (ASan)
    EXPECT_FALSE(Alive(second));
}

TEST_F(StdTbWrapperTest, TwoWrappersShareOneDatabaseWhileEitherHoldsIt)
{
    ComPtr<IStdTbWrapper> w1 = Wrapper(kwtest::kProbeLetter);
    EXPECT_EQ(0, Count(*w1));  // opens the database, which the provider lists from then on
    TStdDb* db = DbOf(*w1);
    EXPECT_EQ(1, db->GetReferenceCount());

    ComPtr<IStdTbWrapper> w2 = Wrapper(kwtest::kProbeLetter);
    EXPECT_EQ(0, Count(*w2));
    EXPECT_EQ(db, DbOf(*w2));
    EXPECT_EQ(2, db->GetReferenceCount());

    w2 = nullptr;
    EXPECT_EQ(1, db->GetReferenceCount());
    // With the last holder gone db names no live database any more; it may be asked about but not
    // followed.
    w1 = nullptr;
    EXPECT_FALSE(IsValidObjectOf(db, TValidObjectKind::Database));

    // The wrapper that made the table frees it when it goes first; the other one opens again.
    w1 = Wrapper(kwtest::kProbeLetter);
    w2 = Wrapper(kwtest::kProbeLetter);
    // The order of these two calls decides who makes the table: w1 counts first and makes it, w2
    // finds it already there.
    EXPECT_EQ(0, Count(*w1));
    EXPECT_EQ(0, Count(*w2));
    w1 = nullptr;
    EXPECT_EQ(0, Count(*w2));
    EXPECT_EQ(1, DbOf(*w2)->GetReferenceCount());
}

// The fixture registers no table under 'X'. Db() then answers with null and InitRec does nothing,
// while an operation that needs the table raises.
TEST_F(StdTbWrapperTest, WithoutATableOnlyDbAndInitRecAnswer)
{
    ComPtr<IStdTbWrapper> w = Wrapper('X');
    // Zeroing or initialising would change the 0xA5 pattern, so the comparison below proves that
    // InitRec left the buffer alone.
    std::vector<std::uint8_t> rec(kProbeRecLen, 0xA5);

    EXPECT_FALSE(w->Db());
    w->InitRec(rec.data());
    EXPECT_EQ(std::vector<std::uint8_t>(kProbeRecLen, 0xA5), rec);
    // Written out instead of EXPECT_THROW because the text matters too: it names the wanted
    // letter, the folder and the database letter 'A'.
    try {
        w->GetRec(rec.data(), '1', ProbeKey(1));
        ADD_FAILURE() << "no exception";
    } catch (const EStdTbWrapper& e) {
        EXPECT_EQ("No Access to Table \"X\" in DB: " + folder_ + " - A", e.Message());
    }
    EXPECT_THROW(w->LockRec(ProbeKey(1)), EStdTbWrapper);
}

// Each case compares two texts, the line the table logged with its arguments and the result as the
// caller sees it. Swapped indexes, a lost flag or a call to the wrong method shows in one of them.
TEST_F(StdTbWrapperTest, EveryOperationReachesTheTableWithItsArgumentsAndResults)
{
    ComPtr<IStdTbWrapper> w = Wrapper(kwtest::kRecordingLetter);
    ASSERT_TRUE(w->Db());
    auto* table = dynamic_cast<TRecordingTable*>(DbOf(*w)->GetTable(kwtest::kRecordingLetter));
    ASSERT_TRUE(table);
    std::vector<std::uint8_t> rec(kProbeRecLen);
    std::vector<std::uint8_t*> pointers;
    std::vector<AnsiString> keys;
    std::vector<std::vector<std::uint8_t>> records;
    // The log prints these two addresses as R and L, and the other list pointers as "-".
    table->Record = rec.data();
    table->List = &pointers;
    void* const R = rec.data();
    // The control byte and the byte above 0x7F show that keys pass through unchanged.
    const string255 k = string255::FromBytes("k\x04\xE4");
    const std::string kq = "'k\x04\xE4'";
    const auto str = [](const string255& s) { return s.str(); };
    // "buf" means that the wrapper handed back the table's own buffer pointer and not a copy.
    const auto batch = [&](bool ok, std::uint8_t* buffer, std::int32_t count) {
        return std::string(ok ? "T" : "F") + (buffer == table->BatchBytes ? " buf " : " - ") + std::to_string(count);
    };

    struct Case {
        std::function<std::string()> Call;
        std::string Line, Result;
    };
    // Keys passed by reference start as k and come back as "out". The lambdas store the call's
    // result before reading f, since the operands of + may be evaluated in either order.
    const Case cases[] = {
        {[&] { return w->GetBatchBuffer() == table->BatchBytes ? "buf" : "-"; }, "GetBatchBuffer", "buf"},
        {[&] { w->SetBatchBuffer(rec.data()); return ""; }, "SetBatchBuffer R", ""},
        {[&] { w->InitRec(R); return ""; }, "InitRec R", ""},
        {[&] { string255 f = k; const std::string r = str(w->GetFirstKey(R, '1', '2', f, true)); return r + " " + str(f); },
         "GetFirstKey R 1 2 " + kq + " T", "r:GetFirstKey out"},
        {[&] { return str(w->GetNextKey(R, '1', '2', k, false)); }, "GetNextKey R 1 2 " + kq + " F", "r:GetNextKey"},
        {[&] { return str(w->GetLastKey(R, '2', '1', k, true)); }, "GetLastKey R 2 1 " + kq + " T", "r:GetLastKey"},
        {[&] { return str(w->GetPreviousKey(R, '1', '1', k, false)); }, "GetPreviousKey R 1 1 " + kq + " F",
         "r:GetPreviousKey"},
        {[&] { string255 f = k; const std::string r = str(w->GetFirstKeyEx(R, '1', '2', f)); return r + " " + str(f); },
         "GetFirstKeyEx R 1 2 " + kq, "r:GetFirstKeyEx out"},
        {[&] { return str(w->GetNextKeyEx(R, '1', '2', k)); }, "GetNextKeyEx R 1 2 " + kq, "r:GetNextKeyEx"},
        {[&] { return str(w->GetLastKeyEx(R, '2', '1', k)); }, "GetLastKeyEx R 2 1 " + kq, "r:GetLastKeyEx"},
        {[&] { return str(w->GetPreviousKeyEx(R, '1', '1', k)); }, "GetPreviousKeyEx R 1 1 " + kq,
         "r:GetPreviousKeyEx"},
        {[&] { string255 f = k; const bool ok = w->GetBatch(R, '1', '2', f, &pointers); return (ok ? "T " : "F ") + str(f); },
         "GetBatch R 1 2 " + kq + " L", "T out"},
        {[&] {
             // The outputs start as null and 0, so "buf 7" can come from the table alone.
             string255 f = k;
             std::uint8_t* b = nullptr;
             std::int32_t n = 0;
             const bool ok = w->GetBatchEx(R, '1', '2', f, b, n);
             return batch(ok, b, n) + " " + str(f);
         },
         "GetBatchEx R 1 2 " + kq, "T buf 7 out"},
        {[&] { return w->GetBatchMulti('1', &records, &records) ? "T" : "F"; }, "GetBatchMulti 1 - -", "T"},
        {[&] { return w->GetBatchFromKeys('2', &keys, &records) ? "T" : "F"; }, "GetBatchFromKeys 2 - -", "T"},
        {[&] { string255 f = k; const bool ok = w->GetKeyBatch(R, '2', f, &keys); return (ok ? "T " : "F ") + str(f); },
         "GetKeyBatch R 2 " + kq + " -", "T out"},
        {[&] {
             string255 f = k;
             std::uint8_t* b = nullptr;
             std::int32_t n = 0;
             const bool ok = w->GetKeyBatchEx(R, '2', f, b, n);
             return batch(ok, b, n) + " " + str(f);
         },
         "GetKeyBatchEx R 2 " + kq, "T buf 7 out"},
        {[&] { return std::to_string(w->GetRecCount(R, '2', k)); }, "GetRecCount R 2 " + kq, "42"},
        {[&] { return std::to_string(w->GetRec(R, '1', k)); }, "GetRec R 1 " + kq, "1"},
        {[&] { return w->UpdateBatch(&keys, &records) ? "T" : "F"; }, "UpdateBatch - -", "T"},
        {[&] { return str(w->UpDateRec(R, '1', k)); }, "UpDateRec R 1 " + kq, "r:UpDateRec"},
        {[&] { return w->DeleteRec('3', k) ? "T" : "F"; }, "DeleteRec 3 " + kq, "T"},
        {[&] { return std::to_string(w->LockRec(k)); }, "LockRec " + kq, "4625"},
        {[&] { return std::to_string(w->UnLockRec(k)); }, "UnLockRec " + kq, "4626"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        // Cleared for each case, so the comparison with a one-element vector also proves that the
        // wrapper made exactly one call.
        table->Calls.clear();
        EXPECT_EQ(c.Result, c.Call());
        EXPECT_EQ(std::vector<std::string>{c.Line}, table->Calls);
    }
}

}  // namespace
}  // namespace kw
