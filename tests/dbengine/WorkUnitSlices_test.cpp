// The points between two records of a unit of work: what the unit wrote goes out only as often
// as readers of other processes need it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "DbWorkUnit.h"
#include "ProbeDbTest.h"
#include "TestPoint.h"
#include "kernel/DbKernelGate.h"

namespace kw {
namespace {

int g_published = 0;

void CountPublications(const char* aName)
{
    if (std::strcmp(aName, "WorkUnit.Published") == 0) ++g_published;
}

class WorkUnitSliceTest : public ProbeDbTest {
protected:
    WorkUnitSliceTest() { previous_ = SetTestPointHook(CountPublications); }
    ~WorkUnitSliceTest() override { SetTestPointHook(previous_); }

    TTestPointHook previous_ = nullptr;
};

// With nobody waiting for the gate, a point publishes once the quiet interval has passed since the
// unit began or last published, not at every slice; a point with nothing written since publishes
// nothing.
TEST_F(WorkUnitSliceTest, NobodyWaitingPublishesOnlyAfterTheQuietInterval)
{
    Put({{1, 1, "a", 1}});
    ASSERT_FALSE(DK_GateWaited(db_->GetDbHandle())) << "this process alone: nobody waits, and the page tells";
    g_published = 0;
    struct TStep {
        std::int64_t Advance;  // ms before the point
        bool Write;            // a record written before it
        int Published;         // publications so far
    };
    const TStep steps[] = {
        {0, true, 0},
        {kDbWorkUnitSliceMs, true, 0},
        {kDbWorkUnitQuietSliceMs - kDbWorkUnitSliceMs - 1, true, 0},
        {1, true, 1},
        {kDbWorkUnitQuietSliceMs, false, 1},
        {0, true, 2},
    };
    {
        TDbWorkUnit unit(db_);
        std::int32_t id = 100;
        for (const TStep& s : steps) {
            if (s.Write) Put({{++id, 1, "b", id}});
            install_.Clock().Advance(static_cast<std::uint32_t>(s.Advance));
            TDbWorkUnit::Slice();
            EXPECT_EQ(s.Published, g_published) << "after " << s.Advance << " ms, record " << id;
        }
        EXPECT_TRUE(unit.End(true));
    }
    EXPECT_EQ(2, g_published) << "the end flushes, it does not publish";
}

}  // namespace
}  // namespace kw
