// The table's companions: the type descriptor, the weak link, the enumerators and the two
// enumerations a table hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ProbeDbTest.h"
#include "KWdebug.h"
#include "ProbeTable.h"
#include "QUtils.h"
#include "c_AvaDBType.h"
#include "c_EnumByIndex.h"
#include "c_EnumByRecord.h"
#include "core/c_RegisterRecordProviderImpl.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::kProbeRecLen;
using kwtest::TTbProbe;

// A record object whose identity is its number.
class TNumbered final : public TInterfacedImpl<IAvaRecord> {
public:
    explicit TNumbered(int n) : n_(n) {}
    // Points straight at the number, which is how NumberOf gets it back.
    void* RecordPointer() override { return &n_; }
    std::int32_t RecordSize() override { return sizeof n_; }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}

private:
    int n_;
};

// Maps nil to 0, which no item uses because numbering starts at 1. The cast holds only for
// TNumbered objects.
int NumberOf(const ComPtr<IAvaRecord>& r) { return r ? *static_cast<int*>(r->RecordPointer()) : 0; }

// Each case takes some items, adds more, then asks twice again, so that both reaching the end and
// going on after it are seen.
TEST(EnumByRecord, WalksInInsertionOrderStaysAtTheEndAndReachesLaterItems)
{
    struct Case {
        const char* Name;
        int Added;          // items added first
        int Nexts;          // NextRecord calls
        int AddedLater;     // items added after those calls
        std::vector<int> Seen;  // numbers returned by the calls and then by two more (0 = nil)
    };
    // In the last case items 1 and 2 are followed by nil. Item 3, added then, is the next one
    // returned, and nil comes again after it: reaching the end does not close the enumeration.
    const Case cases[] = {
        {"empty", 0, 0, 0, {0, 0}},
        {"three items, four nexts", 3, 4, 0, {1, 2, 3, 0, 0, 0}},
        {"an item added after the end", 2, 3, 1, {1, 2, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ComPtr<IEnumByRecord> e(new TEnumByRecord);
        // Runs on through both adding loops, so a later item gets the next free number.
        int next = 1;
        for (int i = 0; i < c.Added; ++i) e->AddRecord(ComPtr<IAvaRecord>(new TNumbered(next++)));
        std::vector<int> seen;
        for (int i = 0; i < c.Nexts; ++i) seen.push_back(NumberOf(e->GetNextRecord()));
        for (int i = 0; i < c.AddedLater; ++i) e->AddRecord(ComPtr<IAvaRecord>(new TNumbered(next++)));
        seen.push_back(NumberOf(e->GetNextRecord()));
        seen.push_back(NumberOf(e->GetNextRecord()));
        EXPECT_EQ(c.Seen, seen);
        // Counts the items added, not those still to come; walking removes nothing.
        EXPECT_EQ(c.Added + c.AddedLater, e->Count());
        // Handed out directly: only IInterface is answered.
        EXPECT_FALSE(ComPtr<IInterface>(e.get()).As<IAvaRecord>());
    }
}

// Adds nothing to ProbeDbTest but a suite name of its own; db_, probe_ and install_ are inherited.
class StdTbCompanionsTest : public ProbeDbTest {};

// The type finds the class name in the registry by database kind and table letter. When either is
// unknown the name is empty, and creating the type still succeeds.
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
    // Both interfaces share one identifier, so a query cannot tell them apart and each object
    // answers with its own.
    static_assert(SameGuid(IAvaTBType::iid, IAvaDBType::iid));
    const ComPtr<IAvaTBType> tb = CoAvaTBType::Create(CoAvaDBType::Create('A'), 'Z');
    const ComPtr<IAvaDBType> db = CoAvaDBType::Create(TAvaDBFileTyp::dfKat);

    void* raw = nullptr;
    ASSERT_EQ(S_OK, tb->QueryInterface(IAvaDBType::iid, &raw));
    ComPtr<IAvaTBType> asTb;
    // The untyped pointer must be cast to the interface the object really has, not to the one
    // whose identifier was asked for. Attach takes over the reference from QueryInterface without
    // adding another.
    asTb.Attach(static_cast<IAvaTBType*>(raw));
    EXPECT_EQ('Z', asTb->Key());

    // raw can be used again here, as the reference it held now belongs to asTb.
    ASSERT_EQ(S_OK, db->QueryInterface(IAvaTBType::iid, &raw));
    ComPtr<IAvaDBType> asDb;
    asDb.Attach(static_cast<IAvaDBType*>(raw));
    EXPECT_EQ(TAvaDBFileTyp::dfKat, asDb->DBFileTyp());
}

TEST_F(StdTbCompanionsTest, AConnectorOutlivesItsTableAndThenReportsItGone)
{
    // A table of the test's own, because it is released halfway through while the fixture still
    // needs probe_.
    auto* table = new TTbProbe(db_);
    const ComPtr<IStdTBConnector> connector = static_cast<IStdTB*>(table)->Connector();
    EXPECT_EQ(connector, static_cast<IStdTB*>(table)->Connector()) << "one per table";
    EXPECT_TRUE(connector->IsConnected());
    EXPECT_EQ(table, connector->GetTable());

    // Ends the table while the connector is still held. From here on the connector must answer
    // from its own state and hand out no pointer to the table.
    table->ReleaseObject();
    EXPECT_FALSE(connector->IsConnected());
    EXPECT_EQ(nullptr, connector->GetTable());
    // The connector does not pass itself off as the table it was linked to.
    EXPECT_FALSE(ComPtr<IInterface>(connector.get()).As<IStdTB>());
}

// A key of the probe's index '2' (group, then name) as a filter; RawLength as told.
class TProbeIndex2 final : public TInterfacedImpl<ITbIndex> {
public:
    // The key works as a prefix: empty selects all records, a group's key part that group only.
    // Length and token can be set wrongly on purpose to test how a filter is refused.
    TProbeIndex2(const std::string& aKey, std::int32_t aLength = kwtest::kProbeKey2Len, char aToken = '2')
        : raw_(string255::FromBytes(aKey)), length_(aLength), token_(aToken)
    {
    }
    string255 GetRawRecord() override { return raw_; }
    void SetRawRecord(const string255& Value) override { raw_ = Value; }
    std::int32_t GetRawLength() override { return length_; }
    char GetToken() override { return token_; }
    // Copies key, length and token into a new object, so a key set on the clone leaves the filter
    // unchanged.
    ComPtr<ITbIndex> Clone() override { return ComPtr<ITbIndex>(new TProbeIndex2(raw_.str(), length_, token_)); }

private:
    string255 raw_;
    std::int32_t length_;
    char token_;
};

// Stores five records whose names test byte order and whose groups test filtering, and adds a
// second table object for working out expected values.
class StdTbEnumerationTest : public StdTbCompanionsTest {
protected:
    StdTbEnumerationTest()
    {
        // Names with bytes above 0x7F; a record without a group keys on fill characters.
        Put({{1, 2, "\xE4pfel", 10}, {2, 1, "Zug", 20}, {3, 2, "\xC4ra", 30}, {4, DK_L_NULL, "ohne", 40},
             {5, 1, "\xFF", 50}});
        // Separate from probe_, so that building keys and reading records here does not disturb
        // the table whose enumerations are under test.
        scratch_ = new TTbProbe(db_);
    }
    // Runs before the base fixture's destructor, so the table is released while its database still
    // exists.
    ~StdTbEnumerationTest() override { scratch_->ReleaseObject(); }

    // The index-'2' keys of the rows, as the table builds them, in key order (bytes unsigned).
    std::vector<std::string> KeysOf(const std::vector<ProbeRow>& rows)
    {
        std::vector<std::string> keys;
        for (const ProbeRow& r : rows) {
            // The key is built from the fields just set, so nothing has to be read from the
            // database.
            scratch_->SetFields(r.id, r.grp, r.name, r.payload);
            keys.push_back(scratch_->KeyString('2').str());
        }
        // std::string compares its characters as unsigned bytes, so 0xC4 sorts before 0xE4 and
        // both after the ASCII letters, even where char is signed.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Reads up to the first nil and copies each key out, since the index object is released at the
    // end of its loop pass.
    static std::vector<std::string> Walk(const ComPtr<IEnumByIndex>& e)
    {
        std::vector<std::string> keys;
        while (const ComPtr<ITbIndex> i = e->GetNextIndex()) keys.push_back(i->GetRawRecord().str());
        return keys;
    }

    TTbProbe* scratch_ = nullptr;
};

TEST_F(StdTbEnumerationTest, TheKeyEnumerationHoldsOneCloneOfTheFilterPerStoredKey)
{
    // The group part alone, in the width the index uses, so it is a true prefix of the keys in
    // group 1.
    const std::string group1 = IntToKey(kwtest::kProbeIdWidth, 1).bytes();
    // Must repeat the rows stored by the fixture, as the expected keys are computed from these.
    const std::vector<ProbeRow> all = {{1, 2, "\xE4pfel", 10}, {2, 1, "Zug", 20}, {3, 2, "\xC4ra", 30},
                                       {4, DK_L_NULL, "ohne", 40}, {5, 1, "\xFF", 50}};
    EXPECT_EQ(KeysOf(all), Walk(probe_->CreateEnum(ComPtr<ITbIndex>(new TProbeIndex2("")).get())));
    // Rows 1 and 4 of the array are the records with Ids 2 and 5, the two in group 1.
    EXPECT_EQ(KeysOf({all[1], all[4]}), Walk(probe_->CreateEnum(ComPtr<ITbIndex>(new TProbeIndex2(group1)).get())));
    // The batch buffer used for reading must be gone once the enumerations are handed out.
    EXPECT_EQ(nullptr, probe_->GetBatchBuffer());
}

TEST_F(StdTbEnumerationTest, AFilterTheKeysCannotBeReadWithGivesAnEmptyEnumeration)
{
    struct Case {
        const char* Name;
        std::int32_t Length;
        char Token;
        int Assertions;
    };
    // A length one off in either direction trips one debug assertion; an unknown index gives an
    // empty result without any.
    const Case cases[] = {
        {"a length other than the index's", kwtest::kProbeKey2Len - 1, '2', 1},
        {"a longer one", kwtest::kProbeKey2Len + 1, '2', 1},
        {"an index the table does not have", 0, '9', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The assertion count adds up across cases, so each one is measured from its own start.
        const int assertions = KWdebug_AssertionCount();
        const ComPtr<IEnumByIndex> e = probe_->CreateEnum(ComPtr<ITbIndex>(new TProbeIndex2("", c.Length, c.Token)).get());
        // The caller gets an enumeration with no items rather than nil, so it can be walked
        // without a check.
        EXPECT_EQ(0, e->Count());
        EXPECT_EQ(assertions + c.Assertions, KWdebug_AssertionCount());
        EXPECT_EQ(nullptr, probe_->GetBatchBuffer());
    }
}

// A record object of the probe's records whose construction writes its defaults over the
// whole buffer, as a record object's Initialize does.
class TProbeRecordObject final : public TInterfacedImpl<IAvaRecord> {
public:
    // Fills the object with 0xEE, so bytes that the enumeration fails to copy show up as a
    // difference from the stored record.
    explicit TProbeRecordObject(std::int32_t aSize) : bytes_(static_cast<std::size_t>(aSize), 0xEE) {}
    void* RecordPointer() override { return bytes_.data(); }
    std::int32_t RecordSize() override { return static_cast<std::int32_t>(bytes_.size()); }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}

private:
    std::vector<std::uint8_t> bytes_;
};

const TAvaRecordClassInfo kProbeRecordClass{
    "TProbeRecordObject", nullptr,
    [](std::int32_t aSize) -> ComPtr<IAvaRecord> { return ComPtr<IAvaRecord>(new TProbeRecordObject(aSize)); }};
// Joins the two registrations below: the table entry names this identifier and the record class is
// registered under it, so both must use the same value.
constexpr GUID kProbeRecordGuid = MakeGuid("{3D0B7C4A-9E21-4C55-8F6B-1A2E3D4C5B6A}");

// Compares each enumerated object with the same record read separately by its Id.
TEST_F(StdTbEnumerationTest, TheRecordEnumerationHoldsRecordObjectsOfTheirOwnWithTheStoredRecords)
{
    const std::string group2 = IntToKey(kwtest::kProbeIdWidth, 2).bytes();
    // Makes a new filter for each enumeration, so the second does not depend on what the first did
    // with its own.
    const auto filter = [&] { return ComPtr<ITbIndex>(new TProbeIndex2(group2)); };
    // Without a record class there is nothing to create objects from, so the result is empty
    // although group 2 has two records.
    EXPECT_EQ(0, probe_->CreateRecordEnum(filter().get())->Count()) << "no record class";

    TReferenceTableEntry entry;
    entry.DbKind = 'A';
    entry.TableLetter = kwtest::kProbeLetter;
    entry.RecordLength = kProbeRecLen;
    entry.TableClass = &kwtest::kProbeClass;
    entry.RecordGUID = kProbeRecordGuid;
    install_.Embedding().Tables().Register(entry);
    // Has to precede the next line, which registers the class with the provider set up here.
    RegisterRecordProviderInitialization();
    GetRegisterRecordProvider()->RegisterRecord(&kProbeRecordClass, kProbeRecordGuid);

    const ComPtr<IEnumByRecord> e = probe_->CreateRecordEnum(filter().get());
    // Comes after the enumeration is built and before its records are taken, so the checks below
    // rest on objects it already holds.
    SetStdDbRecordClasses(nullptr);
    EXPECT_EQ(nullptr, probe_->GetBatchBuffer());
    // Fatal, because the loop below takes exactly two records.
    ASSERT_EQ(2, e->Count());
    for (const std::int32_t id : {3, 1}) {  // index-2 order: "\xC4ra" before "\xE4pfel"
        SCOPED_TRACE(id);
        std::vector<std::uint8_t> stored(kProbeRecLen);
        // Reads by index '1', the Id, through scratch_, which gives a copy obtained apart from the
        // enumeration; 0 means the record was found.
        ASSERT_EQ(0, scratch_->GetRec(stored.data(), '1', string255::From(IntToKey(kwtest::kProbeIdWidth, id))));
        const ComPtr<IAvaRecord> r = e->GetNextRecord();
        ASSERT_TRUE(r);
        ASSERT_EQ(kProbeRecLen, r->RecordSize());
        const auto* bytes = static_cast<const std::uint8_t*>(r->RecordPointer());
        // Compares all bytes, header included, which also proves that each object has a buffer of
        // its own: a shared one would show the same record twice.
        EXPECT_EQ(stored, std::vector<std::uint8_t>(bytes, bytes + kProbeRecLen));
    }
}

}  // namespace
}  // namespace kw
