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
#include "c_StdTbAdapterImpl.h"
#include "c_StdTbProxyImpl.h"

namespace kw {
namespace {

using kwtest::kProbeIdWidth;
using kwtest::kProbeRecLen;
using kwtest::TTbProbe;

// This GUID links a record object to its table in the factory test: the object answers it in
// QueryInterface, and the table entry registered there names it as its RecordGUID.
constexpr GUID kProbeRecordGuid = MakeGuid("{6A0D51E2-3C1B-4F57-9E0A-2B7C4D8E1F30}");

// A record object over a probe record of its own; with AsLv it also answers IAvaLvRecord (the
// modifier hands its record buffer to the table), else it answers kProbeRecordGuid.
class TProbeRecordObject final : public TInterfacedObject, public IAvaLvRecord {
public:
    // The buffer has the full kLvRecordSize in both modes, because RecordByRef exposes it as a
    // whole t_Lv_DB_VERSION_201601, although RecordSize reports only kProbeRecLen.
    explicit TProbeRecordObject(bool AsLv) : lv_(AsLv), bytes_(kLvRecordSize) {}
    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        if (lv_) return QueryInterfaceOver<IAvaLvRecord, IAvaRecord>(this, riid, obj);
        // The probe GUID has no interface type of its own, so the query is passed on as one for
        // IAvaRecord. An object made with AsLv never gets here and so does not claim the probe
        // GUID.
        if (SameGuid(riid, kProbeRecordGuid)) return QueryInterfaceOver<IAvaRecord>(this, IAvaRecord::iid, obj);
        return QueryInterfaceOver<IAvaRecord>(this, riid, obj);
    }
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override { return CountDown(); }
    void* RecordPointer() override { return bytes_.data(); }
    std::int32_t RecordSize() override { return kProbeRecLen; }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}
    t_Lv_DB_VERSION_201601* RecordByRef() override
    {
        return reinterpret_cast<t_Lv_DB_VERSION_201601*>(bytes_.data());
    }

    // Fills the probe fields from a table's buffer.
    void Fill(TTbProbe* aScratch, std::int32_t aId, const std::string& aName)
    {
        // The fields pass through the scratch table's own record buffer, so whatever that table
        // held before is overwritten. The payload is ten times the Id, so Id 7 gives the 70 the
        // tests look for.
        aScratch->SetFields(aId, 1, aName, aId * 10);
        std::memcpy(bytes_.data(), aScratch->GetDbRecord(), kProbeRecLen);
    }

private:
    bool lv_;
    std::vector<std::uint8_t> bytes_;
};

// The class is reached through IAvaLvRecord here, and Object takes the same way back with static
// casts. Object may therefore be used only on pointers that Record made.
ComPtr<IAvaRecord> Record(bool AsLv) { return ComPtr<IAvaRecord>(static_cast<IAvaLvRecord*>(new TProbeRecordObject(AsLv))); }
TProbeRecordObject* Object(const ComPtr<IAvaRecord>& r)
{
    return static_cast<TProbeRecordObject*>(static_cast<IAvaLvRecord*>(r.get()));
}

std::string Key(std::int32_t id) { return IntToKey(kProbeIdWidth, id).bytes(); }

// Shared ground of the adapter tests: one database per kind, created when first asked for, and a
// list of the tables the fixture has to free. Tests that create a table with new instead of
// Table() leave its release to an adapter or do it themselves.
class StdTbAdapterTest : public TablesDbTest {
protected:
    // The one database of the kind.
    TStdDb* Db(char aKind)
    {
        // The reference makes the assignment below fill the slot itself. The cast keeps a char
        // above 127 from becoming a negative index on platforms where char is signed.
        TStdDb*& db = byKind_[static_cast<unsigned char>(aKind)];
        if (!db) db = Database(aKind, std::string("DB") + aKind);
        return db;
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
        // A listed table may already be gone, and releasing it again would free it twice, so each
        // one is asked for first. This body runs before the base fixture is torn down.
        for (TStdTB* t : tables_)
            if (Alive(t)) t->ReleaseObject();
    }
    std::vector<TStdTB*> tables_;
    TStdDb* byKind_[256] = {};
};

// Runs the same update and delete through the modifier for four combinations of database kind,
// table letter and record type, and compares the stored records with what each combination
// permits.
TEST_F(StdTbAdapterTest, OnlyTheBillHeaderTableOfABillDatabaseGetsAWritingModifier)
{
    struct Case {
        const char* Name;
        char Kind, Letter;
        bool LvRecord;
        bool Writes;    // UpdateRec stores the record object
        bool Deletes;   // the modifier reaches the table at all
    };
    // The first two rows differ only in the record object: the delete works for both, but the
    // update stores only the bill header record. The last two change the kind or the letter, and
    // then neither call reaches the table.
    const Case cases[] = {
        {"bill database, letter A, bill header record", 'A', 'A', true, true, true},
        {"bill database, letter A, another record", 'A', 'A', false, false, true},
        {"catalogue database, letter A", 'B', 'A', true, false, false},
        {"bill database, another letter", 'A', 'P', true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTbProbe* table = Table(c.Kind, c.Letter);
        ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), false));
        const ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
        ASSERT_TRUE(modifier);
        const ComPtr<IAvaRecord> record = Record(c.LvRecord);
        Object(record)->Fill(table, 7, "Seven");

        const std::string key = modifier->UpdateRec(record.get(), '1', Key(7));
        // An update that stores nothing answers with an empty key, so the returned key and the
        // record count must agree.
        EXPECT_EQ(c.Writes ? Key(7) : "", key);
        EXPECT_EQ(c.Writes ? 1 : 0, Count(table));
        if (c.Writes) {
            std::vector<std::uint8_t> read(kProbeRecLen);
            ASSERT_EQ(0, table->GetRec(read.data(), '1', string255::FromBytes(Key(7))));
            EXPECT_EQ(70, table->Payload());
            EXPECT_EQ("Seven", table->Name());
        } else {
            // Where the update stored nothing, a record is inserted directly; otherwise the count
            // after the delete would be 0 whether or not the modifier did anything.
            table->SetFields(7, 1, "Seven", 70);
            ASSERT_TRUE(table->Db()->InsertRec(table));
        }
        // The result is true in all four cases, even when nothing is deleted, so only the count
        // below tells them apart.
        EXPECT_TRUE(modifier->DeleteRec('1', Key(7)));
        EXPECT_EQ(c.Deletes ? 0 : 1, Count(table));
        // The record that survived is removed through the table itself, which also shows that it
        // was there and could be deleted.
        if (!c.Deletes) {
            EXPECT_TRUE(table->DeleteRec('1', string255::FromBytes(Key(7))));
        }
    }
}

TEST_F(StdTbAdapterTest, TheNullModifierReportsSuccessAndLeavesStoredRecordsAlone)
{
    // Kind 'B' with letter 'A' is a pair for which the adapter hands out the modifier that does
    // nothing.
    TTbProbe* table = Table('B', 'A');
    table->SetFields(3, 1, "Three", 30);
    ASSERT_TRUE(table->Db()->InsertRec(table));
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), false));
    const ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
    std::vector<AnsiString> keys = {AnsiString(Key(3))};
    // The batch offers an all-zero record for key 3. Had it been written, the payload read back
    // below would no longer be 30.
    std::vector<std::vector<std::uint8_t>> input = {std::vector<std::uint8_t>(kProbeRecLen)};

    EXPECT_TRUE(modifier->DeleteRec('1', Key(3)));
    EXPECT_TRUE(modifier->UpdateBatch(&keys, &input));
    EXPECT_EQ(1, Count(table));
    std::vector<std::uint8_t> read(kProbeRecLen);
    ASSERT_EQ(0, table->GetRec(read.data(), '1', string255::FromBytes(Key(3))));
    EXPECT_EQ(30, table->Payload());
    // The locker locks nothing.
    EXPECT_EQ(0, adapter.As<IStdTbLocking>()->LockRec(Key(3)));
}

TEST_F(StdTbAdapterTest, AViewKeepsItsAdapterAndAnOwnedTableAliveUntilTheLastHolderGoes)
{
    // The table is not entered in the fixture's list, since the adapter is created with ownership
    // (true) and has to free it.
    TTbProbe* table = new TTbProbe(Db('A'), kProbeRecLen, kProbeRecLen, 'A');
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), true));
    ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
    EXPECT_EQ(modifier, adapter.As<IStdTbModifying>()) << "one modifier while it is held";
    // The raw pointer holds no reference. It stays usable after the adapter variable is cleared
    // only because the modifier still keeps the adapter alive.
    IStdTbAdapter* raw = adapter.get();

    adapter = nullptr;
    ASSERT_TRUE(Alive(table));
    const ComPtr<IAvaRecord> record = Record(true);
    Object(record)->Fill(table, 5, "Five");
    EXPECT_EQ(Key(5), modifier->UpdateRec(record.get(), '1', Key(5)));
    EXPECT_EQ(1, Count(table));

    // The locker of the same adapter is reached through the held modifier's adapter.
    ComPtr<IStdTbAdapter> again(raw);
    EXPECT_EQ(table, again->GetTB()->TableObject());
    again = nullptr;

    // The second adapter reference was dropped just before, so the modifier is the last holder,
    // and clearing it ends the adapter and the owned table.
    modifier = nullptr;
    EXPECT_FALSE(Alive(table)) << "the adapter went with its last view and freed its table";
}

TEST_F(StdTbAdapterTest, ReplacingTheTableOfAnOwningAdapterFreesTheOldOneAndOwnsNothing)
{
    TStdDb* db = Db('A');
    TTbProbe* old = new TTbProbe(db, kProbeRecLen, kProbeRecLen, 'P');
    TTbProbe* replacement = Table('A', 'Q');
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(old), true));

    // SetTB frees the owned old table and also resets ownership. The replacement belongs to the
    // fixture's list, so an adapter that still counted as owner would free it too early.
    adapter->SetTB(Tb(replacement));
    EXPECT_FALSE(Alive(old));
    EXPECT_FALSE(adapter->GetIsOwner());
    EXPECT_EQ(replacement, adapter->GetTB()->TableObject());
    adapter = nullptr;
    EXPECT_TRUE(Alive(replacement));
}

TEST_F(StdTbAdapterTest, AnAdapterWhoseTableWasFreedElsewhereHasNoTableAndFreesNothing)
{
    TTbProbe* table = new TTbProbe(Db('A'), kProbeRecLen, kProbeRecLen, 'A');
    ComPtr<IStdTbAdapter> adapter(new TStdTbAdapter(Tb(table), true));
    const ComPtr<IStdTbModifying> modifier = adapter.As<IStdTbModifying>();
    // The table is released behind the back of an adapter that owns it. From here on the adapter
    // must report no table, and its destruction must not release the table again.
    table->ReleaseObject();

    EXPECT_FALSE(adapter->GetTB());
    EXPECT_EQ("", modifier->UpdateRec(Record(true).get(), '1', Key(1)));
    // Without a table the delete answers false, unlike the modifier that does nothing for a table
    // it may not write, which answers true.
    EXPECT_FALSE(modifier->DeleteRec('1', Key(1)));
    adapter = nullptr;  // ASan: no second free, no release of the freed table
}

TEST_F(StdTbAdapterTest, TheProxyKeepsOneAdapterPerTable)
{
    TTbProbe* first = Table('A', 'A');
    TTbProbe* second = Table('A', 'P');
    ComPtr<TStdTbProxy> proxy(new TStdTbProxy);

    // Asking twice for the same table yields the same modifier, and asking for its locker adds no
    // adapter either, so the count stays at 1 until a second table is passed in.
    const ComPtr<IStdTbModifying> m1 = proxy->GetModifying(Tb(first));
    const ComPtr<IStdTbModifying> m2 = proxy->GetModifying(Tb(first));
    EXPECT_EQ(m1, m2);
    const ComPtr<IStdTbLocking> l1 = proxy->GetLocking(Tb(first));
    EXPECT_EQ(1u, proxy->AdapterCount());

    const ComPtr<IStdTbModifying> other = proxy->GetModifying(Tb(second));
    EXPECT_FALSE(other == m1);
    EXPECT_EQ(2u, proxy->AdapterCount());
    // The adapter the proxy made does not own its table.
    proxy = nullptr;
    EXPECT_TRUE(Alive(first));
    EXPECT_TRUE(Alive(second));
    // No table gives no modifier, so a caller has to test the result before using it.
    EXPECT_FALSE(TCoFactory::CoCreateStdTbProxy()->GetModifying(nullptr));
}

class StdTbFactoryTest : public StdTbAdapterTest {
protected:
    // Registers letter 'R' for databases of kind 'A' only, under the probe GUID. A record object
    // made without AsLv therefore finds a table there and none in a kind 'B' database.
    StdTbFactoryTest()
    {
        TReferenceTableEntry entry;
        entry.DbKind = 'A';
        entry.TableLetter = 'R';
        entry.RecordLength = kProbeRecLen;
        entry.TableClass = &kwtest::kProbeClass;
        entry.RecordGUID = kProbeRecordGuid;
        install_.Embedding().Tables().Register(entry);
    }
};

TEST_F(StdTbFactoryTest, TheAdapterOwnsATableOnlyWhenTheProviderMadeItForTheCall)
{
    TStdDb* db = Db('A');
    EXPECT_FALSE(TCoFactory::CoCreateStdTbAdapter(nullptr, db));
    EXPECT_FALSE(TCoFactory::CoCreateStdTbAdapter(Record(false).get(), Db('B'))) << "no table holds this record kind";

    ComPtr<IStdTbAdapter> made = TCoFactory::CoCreateStdTbAdapter(Record(false).get(), db);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->GetIsOwner());
    // The pointer is kept only to ask later whether the table still exists; it must not be
    // dereferenced once the adapter is gone.
    TStdTB* table = made->GetTB()->TableObject();
    EXPECT_EQ(table, db->GetTable('R'));
    made = nullptr;
    EXPECT_FALSE(Alive(table));
    // The database must have forgotten the freed table too, or the next request would find a
    // dangling entry under 'R'.
    EXPECT_EQ(nullptr, db->GetTable('R'));

    // With a table already present under 'R' the factory uses that one and leaves ownership with
    // the fixture, so dropping the adapter does not free it.
    TTbProbe* existing = Table('A', 'R');
    ComPtr<IStdTbAdapter> found = TCoFactory::CoCreateStdTbAdapter(Record(false).get(), db);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->GetIsOwner());
    EXPECT_EQ(existing, found->GetTB()->TableObject());
    found = nullptr;
    EXPECT_TRUE(Alive(existing));
}

}  // namespace
}  // namespace kw
