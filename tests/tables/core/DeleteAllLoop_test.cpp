// The delete-all loop on the probe table inside the table world: what a filter selects goes,
// last key first, with the extra step before each delete; keys that select everything delete
// nothing; a failing or a non-progressing delete stops the loop with false; the batch form holds
// one write lock over a long run.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/DeleteAllLoop.h"
#include "core/LayoutTable.h"
#include "io_Q32.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "TableWorld.h"
#include "bill/tb_Aufmass.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::TTbProbe;

constexpr TGlobalDbSlot kSlot = TGlobalDbSlot::GlobalDbQProjekt;
const TDeleteAllTable kProbeTable{&kwtest::kProbeClass, kwtest::kProbeLetter, 756, kwtest::kProbeRecLen};

string255 GroupKey(std::int32_t grp) { return string255::From(IntToKey(11, grp)); }
std::string IdKey(std::int32_t id) { return std::string(IntToKey(11, id).bytes()); }

class DeleteAllLoopTest : public ::testing::Test {
protected:
    DeleteAllLoopTest()
    {
        TReferenceTableEntry probe;
        probe.DbKind = world_.Kind(kSlot);
        probe.TableLetter = kwtest::kProbeLetter;
        probe.RecordLength = kwtest::kProbeRecLen;
        probe.TableClass = &kwtest::kProbeClass;
        world_.Register(probe);
    }
    // Ids first..last in group grp.
    void Put(std::int32_t first, std::int32_t last, std::int32_t grp)
    {
        TOwnedTable t(kwtest::kProbeClass.Create(world_.Db(kSlot), 'P', 756, kwtest::kProbeRecLen));
        auto* probe = static_cast<TTbProbe*>(t.get());
        std::vector<std::uint8_t> r(kwtest::kProbeRecLen);
        for (std::int32_t id = first; id <= last; ++id) {
            probe->InitRec(r.data());
            probe->SetTbRecord(r.data());
            probe->SetFields(id, grp, "n" + std::to_string(id), 0);
            std::memcpy(r.data(), probe->GetDbRecord(), r.size());
            ASSERT_FALSE(probe->UpDateRec(r.data(), static_cast<char>('1' | kStdTbFromRecord), {}).empty());
        }
    }
    std::vector<std::string> Keys() { return world_.Snapshot()[{kSlot, kwtest::kProbeLetter}]; }

    kwtest::TTableWorld world_;
};

TEST_F(DeleteAllLoopTest, TheFilterSelectsWhatGoesLastKeyFirstWithTheExtraStepBeforeEachDelete)
{
    Put(1, 3, 7);
    Put(4, 5, 8);
    std::vector<std::string> stepped;
    const bool ok = TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable)
                        .DeleteOn('1')
                        .ExtraStep([&](TTbProbe&, const string255& key) {
                            stepped.emplace_back(key.bytes());
                            EXPECT_EQ(world_.Deletes().size(), stepped.size() - 1) << "the step runs before the delete";
                        })
                        .Run('2', GroupKey(7));
    EXPECT_TRUE(ok);
    EXPECT_EQ(stepped, (std::vector<std::string>{IdKey(3), IdKey(2), IdKey(1)}));
    const std::vector<kwtest::TWorldKey> deleted = world_.DeletedKeys();
    ASSERT_EQ(deleted.size(), 3u);
    EXPECT_EQ(deleted[0], (kwtest::TWorldKey{kSlot, 'P', IdKey(3)}));
    EXPECT_EQ(world_.Deletes()[0].Index, '1');
    EXPECT_EQ(Keys(), (std::vector<std::string>{IdKey(4), IdKey(5)})) << "the other group stays";
    EXPECT_TRUE(TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable).Run('2', GroupKey(7))) << "nothing left: true";
}

TEST_F(DeleteAllLoopTest, KeysThatSelectEverythingDeleteNothing)
{
    Put(1, 3, 7);
    const std::vector<string255> keys = {string255{}, string255::FromBytes(std::string(11, DK_FILL_CHAR)),
                                         string255::FromBytes(std::string(1, DK_FILL_CHAR) + "0000000007")};
    for (const string255& key : keys) {
        EXPECT_TRUE(TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable).DeleteOn('1').Run('2', key));
        EXPECT_TRUE(TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable).Run('1', key));
    }
    EXPECT_EQ(Keys().size(), 3u);
    EXPECT_TRUE(world_.Deletes().empty());
}

TEST_F(DeleteAllLoopTest, AFailingOrANonProgressingDeleteStopsWithFalse)
{
    Put(1, 3, 7);
    int calls = 0;
    EXPECT_FALSE(TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable)
                     .DeleteOn('1')
                     .DeleteCall([&](TTbProbe& t, char index, const string255& key) {
                         return ++calls == 1 ? t.DeleteRec(index, key) : false;
                     })
                     .Run('2', GroupKey(7)));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Keys().size(), 2u);

    calls = 0;
    EXPECT_FALSE(TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable)
                     .DeleteCall([&](TTbProbe&, char, const string255&) { return ++calls < 100; })
                     .Run('2', GroupKey(7)))
        << "a delete that reports success but leaves the record ends the loop";
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(TDeleteAllLoop<TTbProbe>(static_cast<IStdDB*>(nullptr), kProbeTable).Run('2', GroupKey(7)))
        << "no database";
}

TEST_F(DeleteAllLoopTest, TheBatchFormHoldsOneWriteLockOverARunOfMoreThanAHundred)
{
    Put(1, kDeleteAllBatchThreshold + 1, 7);
    Put(500, 500 + kDeleteAllBatchThreshold - 1, 8);
    IStdDBData* data = world_.Db(kSlot)->GetDbData();
    ASSERT_NE(data, nullptr);
    // The lock count the extra step sees before each delete: the run's unit of work holds one
    // (DbWorkUnit.h), the batch its own beside it.
    const auto run = [&](std::int32_t grp) {
        std::vector<std::int32_t> counts;
        EXPECT_TRUE(TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable)
                        .Batch()
                        .DeleteOn('1')
                        .ExtraStep([&](TTbProbe&, const string255&) { counts.push_back(data->GetnDbLockCount()); })
                        .Run('2', GroupKey(grp)));
        return counts;
    };
    EXPECT_EQ(run(7), std::vector<std::int32_t>(kDeleteAllBatchThreshold + 1, 2));
    EXPECT_EQ(data->GetnDbLockCount(), 0) << "released at the end";
    EXPECT_EQ(run(8), std::vector<std::int32_t>(kDeleteAllBatchThreshold, 1)) << "a hundred: the unit's lock only";
    EXPECT_EQ(data->GetnDbLockCount(), 0) << "released at the end";
    EXPECT_TRUE(Keys().empty());
}

// A cascade runs a loop over a dependent table for every record it deletes: the loops inside an
// outer one share an idle table of their kind, never the one a loop further out is using, and
// every table is freed when the outermost loop ends.
TEST_F(DeleteAllLoopTest, InnerLoopsShareAnIdleTableNeverTheOuterOnesAndAllGoWhenTheOutermostEnds)
{
    Put(1, 2, 7);
    Put(10, 12, 8);
    Put(20, 21, 9);
    TTbProbe* outer = nullptr;
    std::vector<TTbProbe*> inner;
    const auto innerRun = [&](std::int32_t grp) {
        return TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable)
            .DeleteOn('1')
            .ExtraStep([&](TTbProbe& t, const string255&) { inner.push_back(&t); })
            .Run('2', GroupKey(grp));
    };
    const bool ok = TDeleteAllLoop<TTbProbe>(kSlot, kProbeTable)
                        .DeleteOn('1')
                        .ExtraStep([&](TTbProbe& t, const string255&) {
                            outer = &t;
                            // The first outer record's inner runs delete groups 8 and 9, the
                            // second's find them empty.
                            EXPECT_TRUE(innerRun(8));
                            EXPECT_TRUE(innerRun(9));
                        })
                        .Run('2', GroupKey(7));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Keys().empty());
    ASSERT_EQ(inner.size(), 5u);
    for (TTbProbe* t : inner) {
        EXPECT_NE(t, outer) << "a loop further out keeps its table";
        EXPECT_EQ(t, inner.front()) << "the inner loops one after another take the idle one";
    }
    EXPECT_FALSE(IsValidObject(static_cast<const TStdTB*>(outer))) << "freed when the outermost loop ended";
    EXPECT_FALSE(IsValidObject(static_cast<const TStdTB*>(inner.front())));
}

// The keys a cascade step selects children by, judged over the child index's parts: only a key
// whose owner part is there whole, written as the key writes it and not null, selects anything.
TEST(DeleteAllKeyRule, AChildKeySelectsOneOwnerOnlyWithAWholeWrittenOwnerPart)
{
    const std::string fill(11, DK_FILL_CHAR);
    const std::span<const TKeyPart> texts = kTexteKeys.PartsOf('1');      // IdBezug, KzBezug, ...
    const std::span<const TKeyPart> deductions = kAbzugKeys.PartsOf('2');  // KzBezug, IdBezug, ...
    struct TCase {
        const char* Name;
        std::span<const TKeyPart> Parts;
        std::string Key;
        bool Selects;
    };
    const TCase cases[] = {
        {"owner's Id and kind", texts, IdKey(100) + "V", true},
        {"owner's Id, then fill characters only", texts, IdKey(100) + fill, true},
        {"kind, then the owner's Id", deductions, "R" + IdKey(100), true},
        {"empty", texts, "", false},
        {"a fill character first", texts, fill + "V", false},
        {"ten digits and a kind: no number", texts, IdKey(100).substr(0, 10) + "O", false},
        {"a partial Id", texts, IdKey(100).substr(0, 9), false},
        {"a null owner behind the kind", deductions, "R" + fill, false},
        {"the kind alone", deductions, "R", false},
        {"a fill character inside", texts, IdKey(100) + fill + "V", false},
        {"a number not written as keys write it", texts, " 0000000100V", false},
        {"the highest Id", texts, IdKey(DK_L_NULL - 1) + "V", true},
        {"the null Id's digits", texts, "02147483647V", false},
        {"digits past the Id's range", texts, "99999999999V", false},
        {"a negative Id as keys write it", texts, IdKey(-5) + "V", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(KeySelectsOneOwner(c.Parts, string255::FromBytes(c.Key)), c.Selects) << c.Name;
    // Without the layout only the fill rules hold.
    EXPECT_TRUE(KeySelectsOneOwner({}, string255::FromBytes("0000000010O")));
    EXPECT_FALSE(KeySelectsOneOwner({}, string255::FromBytes("R" + fill + "1")));
}

// The key parts the cascades build their filter keys from, written in place: the same bytes as
// the text routines write, cut at the key's capacity.
TEST(DeleteAllKeyParts, IdKeysAndJoinedKeysAreTheBytesTheTextRoutinesWrite)
{
    for (const std::int32_t id : {0, 1, 42, 1000000000, DK_L_NULL - 1, DK_L_NULL, -1, -5, -2147483647})
        EXPECT_EQ(kw::IdKey(id).bytes(), IntToKey(11, id).bytes()) << id;
    EXPECT_EQ(KeyWith(kw::IdKey(7), "LT").bytes(), IdKey(7) + "LT");
    EXPECT_EQ(KeyWith(string255{}, "V").bytes(), "V");
    const std::string long250(250, 'x');
    const string255 joined = KeyWith(string255::FromBytes(long250), "abcdefgh");
    EXPECT_EQ(joined.bytes(), long250 + "abcde") << "cut at the capacity";
    EXPECT_EQ(joined, string255::FromBytes(long250 + "abcdefgh"));
}

}  // namespace
}  // namespace kw
