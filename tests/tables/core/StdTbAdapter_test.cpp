// Table adapters, their views, the proxy and the factory's adapters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ProbeTable.h"
#include "QUtils.h"
#include "StdTbServices.h"
#include "TablesDbTest.h"
#include "bill/tb_Lv.h"
#include "c_AvaLvRecordImpl.h"
#include "core/c_StdTbAdapterImpl.h"
#include "core/c_StdTbProxyImpl.h"

namespace kw {
namespace {

using kwtest::kProbeIdWidth;
using kwtest::kProbeRecLen;
using kwtest::TTbProbe;

// Shared by TPlainRecord and the table entry that StdTbFactoryTest registers. The factory finds
// the table for a plain record through this match, so both must use the same value.
constexpr GUID kProbeRecordGuid = MakeGuid("{6A0D51E2-3C1B-4F57-9E0A-2B7C4D8E1F30}");

// A record object of no bill header: it answers kProbeRecordGuid (the factory's test entry).
class TPlainRecord final : public TInterfacedImpl<IAvaRecord> {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        // A request for kProbeRecordGuid is answered with the IAvaRecord interface. Other GUIDs
        // reach the base unchanged, so asking for a bill header interface gets no special answer
        // here.
        return TInterfacedImpl<IAvaRecord>::QueryInterface(SameGuid(riid, kProbeRecordGuid) ? IAvaRecord::iid : riid,
                                                           obj);
    }
    void* RecordPointer() override { return bytes_.data(); }
    std::int32_t RecordSize() override { return static_cast<std::int32_t>(bytes_.size()); }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}

private:
    // As long as a bill header record, so the size alone cannot tell the two kinds apart.
    std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(kLvRecordSize);
};

ComPtr<IAvaRecord> Plain() { return ComPtr<IAvaRecord>(new TPlainRecord); }

// A bill header record object with the Id and the project number; a bill table, when given,
// initialises the record with its header first.
ComPtr<IAvaRecord> Bill(std::int32_t aId, std::int32_t aSzPrj, TStdTB* aBillTable = nullptr)
{
    const ComPtr<TAvaLvRecord> bill = TAvaLvRecord::Create();
    // Initialising writes into the record object's own bytes, so it comes before the setters; the
    // other way round it could overwrite the Id and the project number.
    if (aBillTable) static_cast<TStdTbCore*>(aBillTable)->InitRec(bill->RecordByRef());
    bill->SetId(aId);
    bill->SetSzPrj(aSzPrj);
    return ComPtr<IAvaRecord>(static_cast<IAvaLvRecord*>(bill.get()));
}

std::string Key(std::int32_t id) { return IntToKey(kProbeIdWidth, id).bytes(); }

class StdTbAdapterTest : public TablesDbTest {
protected:
    // The one database of the kind.
    TStdDb* Db(char aKind)
    {
        // A reference into the array, so the database created below is stored for later calls. The
        // cast keeps a negative char from indexing before the array.
        TStdDb*& db = byKind_[static_cast<unsigned char>(aKind)];
        if (!db) db = Database(aKind, std::string("DB") + aKind);
        return db;
    }
    // The bill header table of the bill database, made through the registry (freed with the
    // fixture unless the test hands it to an owner).
    TStdTB* BillTable(bool aFreedByFixture = true)
    {
        TStdTB* t = TStdTbCore::CreateNew(Db('A'), &kTTbLVClass);
        if (aFreedByFixture) tables_.push_back(t);
        return t;
    }
    static std::int32_t BillCount(TStdTB* aTable)
    {
        std::vector<std::uint8_t> rec(kLvRecordSize);
        return Tb(aTable)->GetRecCount(rec.data(), '1', {});
    }
    // A probe table of the letter on the database of the kind, freed with the fixture.
    TTbProbe* Table(char aKind, char aLetter)
    {
        auto* t = new TTbProbe(Db(aKind), kProbeRecLen, kProbeRecLen, aLetter);
        tables_.push_back(t);
        return t;
    }
    ~StdTbAdapterTest() override
    {
        // Some tests let an adapter free a table listed here or free it themselves, so only tables
        // still alive are released. This body runs before the base class destructor.
        for (TStdTB* t : tables_)
            if (Alive(t)) t->ReleaseObject();
    }
    std::vector<TStdTB*> tables_;
    TStdDb* byKind_[256] = {};
};

TEST_F(StdTbAdapterTest, TheBillHeaderTableOfABillDatabaseStoresBillHeaderRecordObjects)
{
    TStdTB* table = BillTable();
    // The second argument says whether the adapter owns the table. Here it does not, because the
    // fixture releases it.
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), false));
    const ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
    ASSERT_TRUE(modifier);

    // On success UpdateRec returns the key of the stored record; an empty string means that
    // nothing was stored.
    EXPECT_EQ(Key(5), modifier->UpdateRec(Bill(5, 77, table).get(), '1', Key(5)));
    std::vector<std::uint8_t> read(kLvRecordSize);
    ASSERT_EQ(0, Tb(table)->GetRec(read.data(), '1', string255::FromBytes(Key(5))));
    // The stored bytes are checked directly, the Id at offset 48 and the project number at 52, so
    // the check does not rely on the record object that wrote them.
    EXPECT_EQ(5, LoadI32(read.data() + 48));
    EXPECT_EQ(77, LoadI32(read.data() + 52)) << "the project number of the record object";

    EXPECT_EQ("", modifier->UpdateRec(Plain().get(), '1', Key(6))) << "no bill header record";
    EXPECT_EQ("", modifier->UpdateRec(nullptr, '1', Key(6)));
    // Still only record 5: neither the plain record nor the null one was stored under key 6.
    EXPECT_EQ(1, BillCount(table));
    EXPECT_TRUE(modifier->DeleteRec('1', Key(5)));
    EXPECT_EQ(0, BillCount(table));
}

TEST_F(StdTbAdapterTest, EveryOtherTableGetsTheModifierThatWritesNothing)
{
    struct Case {
        const char* Name;
        char Kind, Letter;
    };
    // The writing modifier needs both database kind A and table letter A. Each case meets just one
    // of the two conditions.
    const Case cases[] = {
        {"catalogue database, letter A", 'B', 'A'},
        {"bill database, another letter", 'A', 'P'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTbProbe* table = Table(c.Kind, c.Letter);
        ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), false));
        const ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
        // The record is a real bill header, so the refusal comes from the table and not from the
        // record.
        EXPECT_EQ("", modifier->UpdateRec(Bill(7, 1).get(), '1', Key(7)));
        EXPECT_EQ(0, Count(table));

        table->SetFields(3, 1, "Three", 30);
        // Inserted through the database, bypassing the modifier, so that there is a record the
        // modifier could damage.
        ASSERT_TRUE(table->Db()->InsertRec(table));
        std::vector<AnsiString> keys = {AnsiString(Key(3))};
        std::vector<std::vector<std::uint8_t>> input = {std::vector<std::uint8_t>(kProbeRecLen)};
        // DeleteRec and UpdateBatch report true although they do nothing. With this modifier a
        // true result is therefore no proof of a change; the record read back below is.
        EXPECT_TRUE(modifier->DeleteRec('1', Key(3)));
        EXPECT_TRUE(modifier->UpdateBatch(&keys, &input));
        std::vector<std::uint8_t> read(kProbeRecLen);
        ASSERT_EQ(0, table->GetRec(read.data(), '1', string255::FromBytes(Key(3))));
        EXPECT_EQ(30, table->Payload()) << "stored record untouched";
        // The locker locks nothing.
        EXPECT_EQ(0, adapter.As<IStdTbLocking>()->LockRec(Key(3)));
        // The table's own DeleteRec removes the record, which shows that it could be deleted all
        // along and that only the modifier left it alone.
        EXPECT_TRUE(table->DeleteRec('1', string255::FromBytes(Key(3))));
    }
}

TEST_F(StdTbAdapterTest, AViewKeepsItsAdapterAndAnOwnedTableAliveUntilTheLastHolderGoes)
{
    // Not listed for release by the fixture, because the adapter below becomes the owner.
    TStdTB* table = BillTable(false);
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), true));
    ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
    EXPECT_EQ(modifier, adapter.As<IStdTbModifying>()) << "one modifier while it is held";
    // An uncounted pointer. After the adapter variable is cleared it stays valid only because the
    // modifier holds the adapter.
    IStdTbAdapter* raw = adapter.get();

    adapter = nullptr;
    ASSERT_TRUE(Alive(table));
    EXPECT_EQ(Key(5), modifier->UpdateRec(Bill(5, 1, table).get(), '1', Key(5)));
    EXPECT_EQ(1, BillCount(table));

    // The locker of the same adapter is reached through the held modifier's adapter.
    ComPtr<IStdTbAdapter> again(raw);
    EXPECT_EQ(table, again->GetTB()->TableObject());
    // This reference has to go before the modifier does, or it would keep the adapter and its
    // table alive past the check below.
    again = nullptr;

    modifier = nullptr;
    EXPECT_FALSE(Alive(table)) << "the adapter went with its last view and freed its table";
}

TEST_F(StdTbAdapterTest, ReplacingTheTableOfAnOwningAdapterFreesTheOldOneAndOwnsNothing)
{
    TStdDb* db = Db('A');
    // Created directly and not through Table(), since the owning adapter is to free it. The
    // replacement belongs to the fixture.
    TTbProbe* old = new TTbProbe(db, kProbeRecLen, kProbeRecLen, 'P');
    TTbProbe* replacement = Table('A', 'Q');
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(old), true));

    // SetTB frees the owned table and clears the ownership flag. If the flag stayed set, the
    // adapter would also free the replacement, which it was only lent.
    adapter->SetTB(Tb(replacement));
    EXPECT_FALSE(Alive(old));
    EXPECT_FALSE(adapter->GetIsOwner());
    EXPECT_EQ(replacement, adapter->GetTB()->TableObject());
    adapter = nullptr;
    EXPECT_TRUE(Alive(replacement));
}

TEST_F(StdTbAdapterTest, AnAdapterWhoseTableWasFreedElsewhereHasNoTableAndFreesNothing)
{
    TStdTB* table = BillTable(false);
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), true));
    const ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
    // From here on the table pointer dangles, so the test asks only the adapter and its modifier.
    table->ReleaseObject();

    EXPECT_FALSE(adapter->GetTB());
    // Bill() gets no table here, because initialising the record would call into the freed one.
    // The held modifier answers with an empty key, and DeleteRec with false.
    EXPECT_EQ("", modifier->UpdateRec(Bill(1, 1).get(), '1', Key(1)));
    EXPECT_FALSE(modifier->DeleteRec('1', Key(1)));
    adapter = nullptr;  // ASan: no second free, no release of the freed table
}

TEST_F(StdTbAdapterTest, TheProxyKeepsOneAdapterPerTable)
{
    TTbProbe* first = Table('A', 'A');
    TTbProbe* second = Table('A', 'P');
    ComPtr<TStdTbProxy> proxy(new TStdTbProxy);

    const ComPtr<IStdTbModifying> m1 = proxy->GetModifying(Tb(first));
    const ComPtr<IStdTbModifying> m2 = proxy->GetModifying(Tb(first));
    EXPECT_EQ(m1, m2);
    const ComPtr<IStdTbLocking> l1 = proxy->GetLocking(Tb(first));
    // Three requests, two for a modifier and one for a locker, share a single adapter because they
    // name the same table.
    EXPECT_EQ(1u, proxy->AdapterCount());

    const ComPtr<IStdTbModifying> other = proxy->GetModifying(Tb(second));
    EXPECT_FALSE(other == m1);
    EXPECT_EQ(2u, proxy->AdapterCount());
    // The adapter the proxy made does not own its table.
    proxy = nullptr;
    // The views are still held at this point. They are locals and go before the fixture's
    // destructor releases both tables.
    EXPECT_TRUE(Alive(first));
    EXPECT_TRUE(Alive(second));
    // A null table yields an empty modifier.
    EXPECT_FALSE(TCoFactory::CoCreateStdTbProxy()->GetModifying(nullptr));
}

class StdTbFactoryTest : public StdTbAdapterTest {
protected:
    StdTbFactoryTest()
    {
        TReferenceTableEntry entry;
        entry.DbKind = 'A';
        entry.TableLetter = 'R';
        entry.RecordLength = kProbeRecLen;
        entry.TableClass = &kwtest::kProbeClass;
        entry.RecordGUID = kProbeRecordGuid;
        // Ties kProbeRecordGuid on databases of kind A to letter R and the probe class. Without
        // this entry the factory would find no table for a plain record.
        install_.Embedding().Tables().Register(entry);
    }
};

TEST_F(StdTbFactoryTest, TheAdapterOwnsATableOnlyWhenTheProviderMadeItForTheCall)
{
    TStdDb* db = Db('A');
    EXPECT_FALSE(TCoFactory::CoCreateStdTbAdapter(nullptr, db));
    // The entry is registered for kind A only, so the same record finds nothing on a database of
    // kind B.
    EXPECT_FALSE(TCoFactory::CoCreateStdTbAdapter(Plain().get(), Db('B'))) << "no table holds this record kind";

    // No table R exists on this database yet, so one is made for the call and the adapter has to
    // free it.
    ComPtr<IStdTbAdapter> made = TCoFactory::CoCreateStdTbAdapter(Plain().get(), db);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->GetIsOwner());
    TStdTB* table = made->GetTB()->TableObject();
    // The new table is also known to the database under its letter. Releasing the adapter must end
    // both, the object and this registration.
    EXPECT_EQ(table, db->GetTable('R'));
    made = nullptr;
    EXPECT_FALSE(Alive(table));
    EXPECT_EQ(nullptr, db->GetTable('R'));

    // With a table R already present, the same call uses it instead of making one, and the adapter
    // leaves its release to the fixture.
    TTbProbe* existing = Table('A', 'R');
    ComPtr<IStdTbAdapter> found = TCoFactory::CoCreateStdTbAdapter(Plain().get(), db);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->GetIsOwner());
    EXPECT_EQ(existing, found->GetTB()->TableObject());
    found = nullptr;
    EXPECT_TRUE(Alive(existing));
}

}  // namespace
}  // namespace kw
