// The table's companions: the type descriptor, the weak link, the enumerators and the two
// enumerations a table hands out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ProbeDbTest.h"
#include "ProbeTable.h"
#include "c_AvaDBType.h"
#include "c_EnumByRecord.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::kProbeRecLen;
using kwtest::TTbProbe;

// A record object whose identity is its number.
class TNumbered final : public TInterfacedImpl<IAvaRecord> {
public:
    explicit TNumbered(int n) : n_(n) {}
    void* RecordPointer() override { return &n_; }
    std::int32_t RecordSize() override { return sizeof n_; }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}

private:
    int n_;
};

int NumberOf(const ComPtr<IAvaRecord>& r) { return r ? *static_cast<int*>(r->RecordPointer()) : 0; }

TEST(EnumByRecord, WalksInInsertionOrderStaysAtTheEndAndReachesLaterItems)
{
    struct Case {
        const char* Name;
        int Added;          // items added first
        int Nexts;          // NextRecord calls
        int AddedLater;     // items added after those calls
        std::vector<int> Seen;  // numbers returned by the calls and then by two more (0 = nil)
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, {0, 0}},
        {"three items, four nexts", 3, 4, 0, {1, 2, 3, 0, 0, 0}},
        {"an item added after the end", 2, 3, 1, {1, 2, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ComPtr<IEnumByRecord> e(new TEnumByRecord);
        int next = 1;
        for (int i = 0; i < c.Added; ++i) e->AddRecord(ComPtr<IAvaRecord>(new TNumbered(next++)));
        std::vector<int> seen;
        for (int i = 0; i < c.Nexts; ++i) seen.push_back(NumberOf(e->GetNextRecord()));
        for (int i = 0; i < c.AddedLater; ++i) e->AddRecord(ComPtr<IAvaRecord>(new TNumbered(next++)));
        seen.push_back(NumberOf(e->GetNextRecord()));
        seen.push_back(NumberOf(e->GetNextRecord()));
        EXPECT_EQ(c.Seen, seen);
        EXPECT_EQ(c.Added + c.AddedLater, e->Count());
        // Handed out directly: only IInterface is answered.
        EXPECT_FALSE(ComPtr<IInterface>(e.get()).As<IAvaRecord>());
    }
}

class StdTbCompanionsTest : public ProbeDbTest {};

TEST_F(StdTbCompanionsTest, TheTypeNamesTheRegisteredTableClass)
{
    kwtest::RegisterProbeTable(install_.Embedding(), 'A');
    const ComPtr<IAvaTBType> known = CoAvaTBType::Create(CoAvaDBType::Create('A'), kwtest::kProbeLetter);
    EXPECT_EQ(kwtest::kProbeLetter, known->Key());
    EXPECT_EQ("TTbProbe", known->TBName());
    EXPECT_EQ("", known->Description());
    EXPECT_EQ("", CoAvaTBType::Create(CoAvaDBType::Create('A'), 'Q')->TBName()) << "letter unknown";
    EXPECT_EQ("", CoAvaTBType::Create(CoAvaDBType::Create('B'), kwtest::kProbeLetter)->TBName()) << "kind unknown";
}

TEST_F(StdTbCompanionsTest, TableAndDatabaseTypesAnswerTheSharedIdentifierWithTheirOwnInterface)
{
    static_assert(SameGuid(IAvaTBType::iid, IAvaDBType::iid));
    const ComPtr<IAvaTBType> tb = CoAvaTBType::Create(CoAvaDBType::Create('A'), 'Z');
    const ComPtr<IAvaDBType> db = CoAvaDBType::Create(TAvaDBFileTyp::dfKat);

    void* raw = nullptr;
    ASSERT_EQ(S_OK, tb->QueryInterface(IAvaDBType::iid, &raw));
    ComPtr<IAvaTBType> asTb;
    asTb.Attach(static_cast<IAvaTBType*>(raw));
    EXPECT_EQ('Z', asTb->Key());

    ASSERT_EQ(S_OK, db->QueryInterface(IAvaTBType::iid, &raw));
    ComPtr<IAvaDBType> asDb;
    asDb.Attach(static_cast<IAvaDBType*>(raw));
    EXPECT_EQ(TAvaDBFileTyp::dfKat, asDb->DBFileTyp());
}

TEST_F(StdTbCompanionsTest, AConnectorOutlivesItsTableAndThenReportsItGone)
{
    auto* table = new TTbProbe(db_);
    const ComPtr<IStdTBConnector> connector = static_cast<IStdTB*>(table)->Connector();
    EXPECT_EQ(connector, static_cast<IStdTB*>(table)->Connector()) << "one per table";
    EXPECT_TRUE(connector->IsConnected());
    EXPECT_EQ(table, connector->GetTable());

    table->ReleaseObject();
    EXPECT_FALSE(connector->IsConnected());
    EXPECT_EQ(nullptr, connector->GetTable());
    EXPECT_FALSE(ComPtr<IInterface>(connector.get()).As<IStdTB>());
}

}  // namespace
}  // namespace kw
