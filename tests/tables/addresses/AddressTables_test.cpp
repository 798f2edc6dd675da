// The branch, person and address tables of the address book: new records' bytes, keys per index,
// the registry rows, which fields decide that an update writes, the identities given on write,
// the upgrades of old stored records with the branch flag, the lengths refused, and the
// integrity checks. One table world for the suite (the address-book database of kind U).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "KWdebug.h"
#include "QUtils.h"
#include "QUtils_Guid.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "addresses/tb_QAnschrift.h"
#include "addresses/tb_QGeschaeftsstelle.h"
#include "addresses/tb_QPerson.h"
#include "c_RegisterTableProvider.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::BytesOf;

using kwtest::LegacyRecord;
using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using Runs = std::vector<std::pair<std::size_t, std::string>>;

// A table of the address book as the registry makes it.
struct TAddrTable {
    // The tests reach a table only through this: Create makes the table object, InitRecord fills a
    // bare buffer, and ClassName labels failures.
    const TStdTBClassInfo* Class;
    char Letter;
    // Length of a whole new record in bytes, header included. It sizes the buffers and goes to
    // both Create and InitRecord, so the two must agree on it.
    std::int32_t RecLen;
};
const TAddrTable kBranch{&kTTbQGeschaeftsstelleClass, kTbQGeschaeftsstelleLetter, TTbQGeschaeftsstelle::kRecLen};
const TAddrTable kPerson{&kTTbQPersonClass, kTbQPersonLetter, TTbQPerson::kRecLen};
const TAddrTable kAddress{&kTTbQAnschriftClass, kTbQAnschriftLetter, TTbQAnschrift::kRecLen};

// Needs aAt within the string, as substr throws beyond its end. With fewer than 16 bytes left the
// comparison is false, so a cut record does not count as having an empty GUID.
bool EmptyGuidAt(const std::string& aBytes, std::size_t aAt) { return aBytes.substr(aAt, 16) == std::string(16, '\0'); }

// The world is built once and not cleared between tests, so rows written by one test may be there
// for the next. Tests that write therefore use a key of their own or compare neighbouring Ids, not
// fixed ones.
class AddressTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world_ = std::make_unique<kwtest::TTableWorld>(); }
    static void TearDownTestSuite() { world_.reset(); }
    // The upgraded flag is global and a Convert of an old branch sets it. Without this reset a
    // test would see the flag left by the one before it.
    void SetUp() override { ResetGlobalQGeschaeftsstelleUpgraded(); }

    static IStdDB* Office() { return world_->Db(TGlobalDbSlot::GlobalDbQOffice); }
    // Gives a new table object on the address-book database, owned by the caller. Callers must
    // keep the TOwnedTable alive as long as they use the core pointer taken from it.
    static TOwnedTable Table(const TAddrTable& aTable)
    {
        return TOwnedTable(
            aTable.Class->Create(Office(), aTable.Letter, kwtest::WorldKindRecordLength('U'), aTable.RecLen));
    }
    // Writes aRecord (header made new) through UpDateRec on aIndex with aKey; its key, "" on failure.
    template <class TRecord>
    static std::string Write(TStdTbCore& aTable, TRecord& aRecord, char aIndex, const std::string& aKey = {})
    {
        // InitRec fills the table's whole record into this buffer, so TRecord has to be the full
        // record type of aTable. Only the first kDbRecordHeaderSize bytes are then copied over,
        // which leaves the caller's field values alone and drops whatever header an earlier write
        // left in aRecord.
        std::vector<std::uint8_t> fresh(sizeof aRecord);
        aTable.InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&aRecord), fresh.data(), kDbRecordHeaderSize);
        const string255 key = aTable.UpDateRec(&aRecord, aIndex, Key(aKey));
        // An error turns into an empty key. A caller that compares the result with the expected
        // key thus checks the success of the write as well.
        return aTable.LastError() == 0 ? std::string(key.bytes()) : std::string();
    }
    // Fetches by the key of index '1' and copies the bytes into a typed record. A failed GetRec
    // marks the test as failed but does not stop it: the caller still gets a record, made from the
    // buffer as it then stands.
    template <class TRecord>
    static TRecord Read(TStdTbCore& aTable, const std::string& aKey)
    {
        // The buffer must hold what GetRec writes and what the memcpy below reads, hence the
        // larger of the two lengths. The inner max keeps a negative table length from becoming a
        // huge size_t.
        const auto size = std::max(static_cast<std::size_t>(std::max(aTable.TbRecLen(), 0)), sizeof(TRecord));
        std::vector<std::uint8_t> buffer(size);
        EXPECT_EQ(aTable.GetRec(buffer.data(), '1', Key(aKey)), 0) << aKey;
        TRecord r;
        std::memcpy(static_cast<void*>(&r), buffer.data(), sizeof r);
        return r;
    }

    static std::unique_ptr<kwtest::TTableWorld> world_;
};
// Empty until SetUpTestSuite runs, so Office() and Table() may be called only from within the
// suite's tests.
std::unique_ptr<kwtest::TTableWorld> AddressTablesTest::world_;

// --- records, keys, registry ----------------------------------------------------------------

TEST_F(AddressTablesTest, NewRecordsHoldTheirInitialBytes)
{
    // New branches and persons start with this sort number, while a new address has the null
    // integer at the same offset 52.
    const std::string sortNr = Le<std::int32_t>(64000);
    struct TCase {
        const TAddrTable* Table;
        Runs Want;
        std::size_t GuidAt;  // the GUID InitRecord makes (0: none)
    };
    // Offsets count from the start of the record, so the first field lies at 48, behind the
    // header. The branch of a new person, at 183, is one below the null value: 2147483646, not
    // 2147483647. The literal "\x01" "D" is split because "\x01D" would be read as one hex escape;
    // it stands for a length byte of 1 and the character D.
    const TCase cases[] = {
        {&kBranch, {{48, kNullInt}, {52, sortNr}, {97, kNullInt}}, 408},
        {&kPerson, {{48, kNullInt}, {52, sortNr}, {179, Le<std::int32_t>(-1)}, {183, Le<std::int32_t>(DK_L_NULL - 1)}}, 0},
        {&kAddress, {{48, kNullInt}, {52, kNullInt}, {56, "\x04"}, {220, "\x01" "D"}}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table->Class->ClassName);
        const auto size = static_cast<std::size_t>(c.Table->RecLen);
        // The header starts as zeros and the rest as 0x55, so a field byte that InitRecord leaves
        // out stays 0x55 and shows up in the comparison below.
        std::string first = std::string(48, '\0') + std::string(size - 48, '\x55');
        std::string second = first;
        c.Table->Class->InitRecord(first.data(), c.Table->RecLen);
        c.Table->Class->InitRecord(second.data(), c.Table->RecLen);
        if (c.GuidAt) {
            // The GUID differs from run to run and cannot be compared with fixed bytes. Two
            // records are therefore checked for having different ones, and then the GUID is zeroed
            // so that the rest can be compared exactly.
            EXPECT_FALSE(EmptyGuidAt(first, c.GuidAt));
            EXPECT_NE(Hex(first.substr(c.GuidAt, 16)), Hex(second.substr(c.GuidAt, 16))) << "a GUID of its own";
            first.replace(c.GuidAt, 16, std::string(16, '\0'));
        }
        EXPECT_EQ(Hex(first), Hex(Patched(size, c.Want)));
    }
    // The table's own InitRecord makes the GUID too.
    TOwnedTable t = Table(kBranch);
    auto r = InitialRecord<TQGeschaeftsstelleRecord>();
    StdTbCoreOf(t.get())->InitRec(&r);
    EXPECT_FALSE(TGuidEx::IsEmptyGuid(r.Guid.get()));
}

// Each case goes both ways: from record to key with KeyString, and from key to record with
// SetKeyFields. An Id takes 11 characters in a key, so the lengths here are 11, 22 for a branch's
// index '2', and 23 for an address with its leading kind character.
TEST_F(AddressTablesTest, KeysOfEveryIndexWithNullsAndNegatives)
{
    auto branch = InitialRecord<TQGeschaeftsstelleRecord>();
    branch.Id = 7;
    branch.Firma_ID = 3;
    auto branchNegative = InitialRecord<TQGeschaeftsstelleRecord>();
    // Id and Firma_ID stay null here, so index '1' gives the fill text alone and index '2' the
    // fill text followed by the negative sort number.
    branchNegative.SortNr = -5;
    auto person = InitialRecord<TQPersonRecord>();
    person.Id = -42;  // the digits without sign, unlike the branch's keys
    auto personNull = InitialRecord<TQPersonRecord>();
    // Has to be set by hand: a new person holds DK_L_NULL - 1, which is keyed as the ordinary
    // number 02147483646. Only the true null gives the fill text.
    personNull.QGeschaeftsstelle_ID = DK_L_NULL;
    auto address = InitialRecord<TQAnschriftRecord>();
    address.Bezug_Kz = 'P';
    address.Bezug_ID = 5;
    address.Typ_ID = 9;
    const auto addressNull = InitialRecord<TQAnschriftRecord>();
    struct TCase {
        const TAddrTable* Table;
        std::string Record;
        char Index;
        std::string Want;
        bool RoundTrip;  // keying the decoded key gives it back
    };
    // For the address the key is the kind, Bezug_ID and Typ_ID in this order: 'P', 5 and 9 give
    // "P" "00000000005" "00000000009". The person with Id -42 has no round trip, since its key
    // decodes to 42 and the sign is gone.
    const TCase cases[] = {
        {&kBranch, BytesOf(branch), '1', "00000000007", true},
        {&kBranch, BytesOf(branch), '2', "00000000003" "00000064000", true},
        {&kBranch, BytesOf(branchNegative), '1', kFill11, true},
        {&kBranch, BytesOf(branchNegative), '2', kFill11 + IdText(-5), true},
        {&kPerson, BytesOf(person), '1', "00000000042", false},
        {&kPerson, BytesOf(person), '2', "02147483646", true},
        {&kPerson, BytesOf(personNull), '2', kFill11, true},
        {&kAddress, BytesOf(address), '1', "P" "00000000005" "00000000009", true},
        {&kAddress, BytesOf(addressNull), '1', "\x04" + kFill11 + kFill11, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + c.Index + " " + Hex(c.Want));
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        ASSERT_EQ(core->GetLenIndex(c.Index), static_cast<std::int32_t>(c.Want.size()));
        // KeyString reads the table's current record, so the case's bytes are laid there first.
        std::memcpy(core->GetDbRecord(), c.Record.data(), c.Record.size());
        EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
        // Back to initial values, so that the second KeyString can only give the wanted key if
        // SetKeyFields really took the fields out of it. Without this the old values would still
        // be in place.
        c.Table->Class->InitRecord(core->GetDbRecord(), c.Table->RecLen);
        ASSERT_TRUE(core->SetKeyFields(c.Index, Key(c.Want)));
        if (c.RoundTrip) {
            EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
        }
    }
    TOwnedTable t = Table(kPerson);
    // The cast is unchecked and holds because the table was made from the person class.
    auto* persons = static_cast<TTbQPerson*>(StdTbCoreOf(t.get()));
    ASSERT_TRUE(persons->SetKeyFields('1', Key("00000000042")));
    EXPECT_EQ(persons->Record().Id.get(), 42);
    // Index characters run from '1' up to this one: two indexes for persons, one for addresses.
    EXPECT_EQ(persons->GetMaxIndex(), '2');
    TOwnedTable a = Table(kAddress);
    EXPECT_EQ(StdTbCoreOf(a.get())->GetMaxIndex(), '1');
}

// Looks each table up by database kind 'U' and its letter, and compares the item found with the
// constants the other tests create their tables from.
TEST_F(AddressTablesTest, TheRegistryHoldsEachTableWithItsLengthAndRecordInterface)
{
    struct TCase {
        const TAddrTable* Table;
        GUID Record;
    };
    const TCase cases[] = {
        {&kBranch, kIAvaQGeschaeftsstelleRecordGuid},
        {&kPerson, kIAvaQPersonRecordGuid},
        {&kAddress, kIAvaQAnschriftRecordGuid},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table->Class->ClassName);
        ComPtr<IRegisterTableProviderItem> item;
        FindTableItem('U', c.Table->Letter, item);
        // Must stop the test, as the item is dereferenced right below.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->TableClass(), c.Table->Class);
        EXPECT_EQ(item->RecordLength(), c.Table->RecLen);
        GUID guid{};
        item->RecordGUID(guid);
        EXPECT_TRUE(SameGuid(guid, c.Record));
    }
    // Guards the loop above: if these two GUIDs were the same, mixed-up branch and person entries
    // would pass its comparison.
    EXPECT_FALSE(SameGuid(kIAvaQGeschaeftsstelleRecordGuid, kIAvaQPersonRecordGuid));
    // The fixed number pins the length that Table() hands to Create for a database of kind U.
    EXPECT_EQ(kwtest::WorldKindRecordLength('U'), 1676);
}

// --- writing --------------------------------------------------------------------------------

TEST_F(AddressTablesTest, OnlyTheListedFieldsDecideWhetherAnUpdateWrites)
{
    // Per table the fields that do not count; every other field but the header does.
    struct TCase {
        const TAddrTable* Table;
        std::span<const TFieldDesc> Fields;
        // Compared with the field descriptions by exact name. A renamed field that is still listed
        // here under its old name would be expected to count.
        std::vector<std::string> Ignored;
    };
    const TCase cases[] = {
        {&kBranch, RecordFields<TQGeschaeftsstelleRecord>(), {"Header", "Reserve1"}},
        {&kPerson, RecordFields<TQPersonRecord>(), {"Header", "Reserve1"}},
        {&kAddress, RecordFields<TQAnschriftRecord>(), {"Header", "Reserve1", "Reserve2"}},
    };
    for (const TCase& c : cases) {
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        std::string base(static_cast<std::size_t>(c.Table->RecLen), '\0');
        c.Table->Class->InitRecord(base.data(), c.Table->RecLen);
        // Walks the record's own field descriptions, so a field added to a record is tested
        // without a change here. It is expected to count unless its name is put into Ignored.
        for (const TFieldDesc& f : c.Fields) {
            // The last byte of the field: a text's last character lies behind its length.
            for (const std::size_t at : {std::size_t{f.Offset}, std::size_t{f.End() - 1}}) {
                SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + f.Name + " byte " + std::to_string(at));
                std::string changed = base;
                // XOR with a non-zero mask always alters the byte, whatever its initial value, and
                // exactly one byte differs from base.
                changed[at] = static_cast<char>(changed[at] ^ 0x21);
                const bool ignored = std::find(c.Ignored.begin(), c.Ignored.end(), f.Name) != c.Ignored.end();
                // The first byte of a short string is its length, so changing it counts. The last
                // byte lies behind the short initial texts and must not count. In a field of one
                // byte both positions are the same, and at equals f.Offset.
                const bool behindText = f.Kind == TFieldKind::fkShortString && at != f.Offset;
                EXPECT_EQ(core->IsEqualRecord(base.data(), changed.data()), ignored || behindText);
            }
        }
    }
    // Equal texts by length and characters, whatever lies behind them.
    auto a = InitialRecord<TQAnschriftRecord>();
    auto b = a;
    a.Text4.AssignBytes("Hauptstraße");
    b.Text4.AssignBytes("Hauptstraße");
    // Index 39 is far behind the end of "Hauptstraße", so the two texts differ only in bytes that
    // do not belong to them.
    b.Text4[39] = 'x';
    TOwnedTable t = Table(kAddress);
    EXPECT_TRUE(StdTbCoreOf(t.get())->IsEqualRecord(&a, &b));
}

// Writes the same record three times: as an insert, with only reserve fields changed, and with a
// text changed as well. The second write must succeed without touching the stored row.
TEST_F(AddressTablesTest, AnUpdateOfOnlyUncountedFieldsWritesNothingAndGivesTheKey)
{
    TOwnedTable t = Table(kAddress);
    TStdTbCore* core = StdTbCoreOf(t.get());
    auto r = InitialRecord<TQAnschriftRecord>();
    r.Bezug_Kz = 'G';
    r.Bezug_ID = 77;
    r.Typ_ID = 1;
    r.Text7.AssignBytes("first");
    // The flag is joined to the index character and makes UpDateRec build the key from the
    // record's own fields. That is why Write is called here without a key.
    const char fromRecord = static_cast<char>('1' | kStdTbFromRecord);
    const std::string key = Write(*core, r, fromRecord);
    ASSERT_EQ(key, "G" + IdText(77) + IdText(1));
    EXPECT_TRUE(TGuidEx::IsEmptyGuid(Read<TQAnschriftRecord>(*core, key).Guid.get())) << "an address keeps no GUID";

    // Both fields are on the ignored list of the comparison test. The values stay in r after the
    // write that skips them, and the third write then carries them along.
    r.Reserve1[0] = 9;
    r.Reserve2 = 4;
    EXPECT_EQ(Write(*core, r, fromRecord), key);
    // Read afresh from the database, since r itself still holds 9 and 4 and would prove nothing.
    auto stored = Read<TQAnschriftRecord>(*core, key);
    EXPECT_EQ(stored.Reserve1[0], 0);
    EXPECT_EQ(stored.Reserve2, 0);

    // One counted field is enough to store the whole record, so Reserve2 changes from 0 to 4 in
    // the database only now.
    r.Text7.AssignBytes("second");
    EXPECT_EQ(Write(*core, r, fromRecord), key);
    stored = Read<TQAnschriftRecord>(*core, key);
    EXPECT_EQ(stored.Text7.str(), "second");
    EXPECT_EQ(stored.Reserve2, 4) << "a written update stores every byte";
}

// Works on raw bytes instead of typed records so that one loop serves both tables. The GUID is
// therefore addressed by its offset.
TEST_F(AddressTablesTest, BranchesAndPersonsGetAnIdentityOnTheirFirstWriteAndKeepIt)
{
    for (const TAddrTable* table : {&kBranch, &kPerson}) {
        SCOPED_TRACE(table->Class->ClassName);
        TOwnedTable t = Table(*table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        const auto size = static_cast<std::size_t>(table->RecLen);
        // Offsets in the new record with its 48-byte header. The stored form in the upgrade test
        // begins its fields at 5, so there the same GUIDs lie 43 bytes earlier: 408 becomes 365,
        // and 269 becomes 226.
        const std::size_t guidAt = table == &kBranch ? 408 : 269;
        std::vector<std::uint8_t> r(size);
        core->InitRec(r.data());
        // InitRec already gives a branch a GUID. Zeroing it makes sure that the one found after
        // the write was made by the write.
        std::memset(r.data() + guidAt, 0, 16);
        // Inserted with new Ids on index '1': one after the other.
        const std::string first = std::string(core->UpDateRec(r.data(), '1', {}).bytes());
        ASSERT_EQ(first.size(), 11u);
        // Taken from the caller's buffer after UpDateRec, which puts the new GUID there as well as
        // into the database. The read below then shows that both hold the same one.
        const std::string written(reinterpret_cast<const char*>(r.data()), size);
        EXPECT_FALSE(EmptyGuidAt(written, guidAt));
        std::vector<std::uint8_t> back(size);
        ASSERT_EQ(core->GetRec(back.data(), '1', Key(first)), 0);
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(back.data() + guidAt), 16)),
                  Hex(written.substr(guidAt, 16)));
        // A second write keeps the identity; a second insert gets the next Id.
        EXPECT_EQ(std::string(core->UpDateRec(back.data(), '1', Key(first)).bytes()), first);
        // UpDateRec gets the record with its GUID filled, and must leave it as it is instead of
        // making another.
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(back.data() + guidAt), 16)),
                  Hex(written.substr(guidAt, 16)));
        std::vector<std::uint8_t> next(size);
        core->InitRec(next.data());
        const std::string second = std::string(core->UpDateRec(next.data(), '1', {}).bytes());
        // Compares the distance of the two Ids, not their values, because the tables may already
        // hold rows from earlier tests.
        EXPECT_EQ(KeyToInt(Key(second), 11, 1), KeyToInt(Key(first), 11, 1) + 1);
    }
}

// --- upgrades -------------------------------------------------------------------------------

TEST_F(AddressTablesTest, OldRecordsGrowStepByStepWithANewIdentity)
{
    // The lengths below follow from the fields. A text takes 41 bytes, a length byte and 40
    // characters, so a branch of 324 bytes grows to 365 with Text3, and the GUID area of 136 bytes
    // makes it 501. A person grows from 185 to 226 with Text5, and by 35 bytes to 261.
    const char B = kTbQGeschaeftsstelleLetter;
    const char C = kTbQPersonLetter;
    // A branch before 759: Id, SortNr, Text1, Firma_ID, Kz, Text2.
    const Runs branch = {{5, Le<std::int32_t>(7)}, {9, Le<std::int32_t>(12)},       {13, "\x04" "Nord"},
                         {54, Le<std::int32_t>(3)}, {58, std::string("\x01\0\0\0\0\0\0\0\0\x02", 10)},
                         {68, "\x03" "abc"}};
    Runs branchText3 = branch;
    branchText3.push_back({324, "\x02" "xy"});
    // A person before 759: Id, SortNr, Text1..3, Zahl1, branch, Text4.
    const Runs person = {{5, Le<std::int32_t>(8)},  {9, Le<std::int32_t>(1)},  {13, "\x01" "a"}, {54, "\x01" "b"},
                         {95, "\x01" "c"},          {136, Le<std::int32_t>(-1)}, {140, Le<std::int32_t>(4)},
                         {144, "\x01" "d"}};
    Runs personText5 = person;
    personText5.push_back({185, "\x01" "e"});
    Runs junk = branchText3;
    // Fills the whole area from 365 to 500 with 0x55, so a conversion that kept any old byte of it
    // would be noticed.
    junk.push_back({365, std::string(136, '\x55')});
    struct TCase {
        const TAddrTable* Table;
        std::int32_t Version;
        std::string Old;
        std::string Want;      // with the GUID zero
        std::size_t GuidAt;    // where a new GUID must be (0: none)
        bool Flag;             // the branch flag set
    };
    // Old is what lies in the database, Want what Convert must leave, length included. Branches of
    // versions 758 and 759 set the flag; those of 790 are rewritten without setting it, and
    // persons leave it alone. The branch of 400 bytes has a GUID area cut short, which is accepted
    // and completed to 501.
    const TCase cases[] = {
        {&kBranch, 758, LegacyRecord(B, 324, branch), LegacyRecord(B, 501, branch), 365, true},
        {&kBranch, 759, LegacyRecord(B, 365, branchText3), LegacyRecord(B, 501, branchText3), 365, true},
        // The GUID area from 760 on is written anew, whatever it held.
        {&kBranch, 790, LegacyRecord(B, 501, junk), LegacyRecord(B, 501, branchText3), 365, false},
        {&kBranch, 790, LegacyRecord(B, 400, branchText3), LegacyRecord(B, 501, branchText3), 365, false},
        {&kPerson, 700, LegacyRecord(C, 185, person), LegacyRecord(C, 261, person), 226, false},
        {&kPerson, 805, LegacyRecord(C, 226, personText5), LegacyRecord(C, 261, personText5), 226, false},
        // From 806 on, and for the currency pass, the record stays as stored.
        {&kBranch, 806, LegacyRecord(B, 501, junk), LegacyRecord(B, 501, junk), 0, false},
        {&kPerson, kCurrencyConvertVersion, LegacyRecord(C, 185, person), LegacyRecord(C, 185, person), 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Version));
        // SetUp runs once per test, not per case, so the flag set by the first branch would
        // otherwise still be set in the cases that expect it clear.
        ResetGlobalQGeschaeftsstelleUpgraded();
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // Convert tells the old forms apart by version and length, so the length has to be set to
        // that of the stored record beforehand.
        core->SetTbVarRecLen(static_cast<std::int32_t>(c.Old.size()));
        std::memcpy(core->GetDbRecord(), c.Old.data(), c.Old.size());
        EXPECT_TRUE(core->Convert(c.Version));
        // Uses the length after the conversion, so a record grown too far or too little fails the
        // comparison with Want.
        std::string after(reinterpret_cast<const char*>(core->GetDbRecord()),
                          static_cast<std::size_t>(core->GetTbVarRecLen()));
        if (c.GuidAt) {
            EXPECT_FALSE(EmptyGuidAt(after, c.GuidAt));
            // Not empty is not enough here: the junk bytes would pass as a GUID too if they were
            // merely kept.
            EXPECT_NE(after.substr(c.GuidAt, 16), std::string(16, '\x55'));
            after.replace(c.GuidAt, 16, std::string(16, '\0'));
        }
        EXPECT_EQ(Hex(after), Hex(c.Want));
        EXPECT_EQ(GlobalQGeschaeftsstelleUpgraded(), c.Flag);
    }
}

// A refusal has to leave no trace: the exception comes, while record bytes, length and the
// upgraded flag stay as they were. Lengths above the largest form known for the version also raise
// an assertion before the exception.
TEST_F(AddressTablesTest, RecordsOfAnUnexpectedLengthAreRefusedAsTheyStand)
{
    struct TCase {
        const TAddrTable* Table;
        std::int32_t Version;
        std::int32_t Length;
        bool Asserts;  // "invalid record length" first
    };
    // The accepted lengths give the measure: 324 for a branch at 758, 365 at 759, and from 365 to
    // 501 at 790. For persons it is 185 at 758 and 226 at 790, so 261, the full length of the
    // upgraded form, is already too long there.
    const TCase cases[] = {
        {&kBranch, 758, 330, false},  // not the form before Text3
        {&kBranch, 759, 324, false},  // Text3 missing though stored at 759
        {&kBranch, 790, 364, false},  // Text3 cut
        {&kBranch, 790, 510, true},   // longer than the whole record
        {&kPerson, 758, 200, false},
        {&kPerson, 790, 220, false},
        {&kPerson, 790, 261, true},   // longer than its form before the GUID area
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Version) + " " +
                     std::to_string(c.Length));
        ResetGlobalQGeschaeftsstelleUpgraded();
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // The text at offset 5 gives the record recognisable content, so that a field moved or
        // cleared before the refusal is found by the comparison at the end.
        const std::string old = LegacyRecord(c.Table->Letter, c.Length, {{5, "stored"}});
        core->SetTbVarRecLen(c.Length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        // Messages of earlier cases would otherwise satisfy the search for "invalid record length"
        // below.
        world_->Ui().Clear();
        // The counter runs on through the whole program, so only its increase during Convert can
        // be checked.
        const int asserts = KWdebug_AssertionCount();
        EXPECT_THROW(core->Convert(c.Version), ERecordVersionRefused);
        EXPECT_EQ(KWdebug_AssertionCount(), asserts + (c.Asserts ? 1 : 0));
        if (c.Asserts) {
            const std::vector<std::string> texts = world_->Ui().Texts();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& s) {
                return s.find("invalid record length") != std::string::npos;
            }));
        }
        EXPECT_EQ(core->GetTbVarRecLen(), c.Length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old);
        EXPECT_FALSE(GlobalQGeschaeftsstelleUpgraded());
    }
}

// --- integrity ------------------------------------------------------------------------------

TEST_F(AddressTablesTest, IntegrityChecksOfBranchesPersonsAndAddressesByOwnerKind)
{
    // Runs the table's validation on one record with its predecessor and returns the record's
    // bytes afterwards, since validation may change fields. The bytes come back as a copy and
    // outlive the record object, while the calls made are collected in aCheck.
    auto check = [](const TAddrTable& aTable, const std::string& aRecord, const std::string& aPred,
                    kwtest::TRecordingDataCheck& aCheck) {
        ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(aRecord));
        ComPtr<kwtest::TBytesRecord> pred(new kwtest::TBytesRecord(aPred));
        TOwnedTable t = Table(aTable);
        StdTbCoreOf(t.get())->DoValidateRecord(&aCheck, record.get(), pred.get());
        return record->bytes();
    };
    auto branch = InitialRecord<TQGeschaeftsstelleRecord>();
    branch.Id = 4;
    branch.Firma_ID = 2;
    auto branchPred = InitialRecord<TQGeschaeftsstelleRecord>();
    // The predecessor's Id is handed to the checker, which is where the 3 in "CheckId(Id,4,3)"
    // comes from.
    branchPred.Id = 3;
    {
        // A new checker for each record, because Calls keeps growing and is compared as a whole,
        // order included.
        kwtest::TRecordingDataCheck c;
        check(kBranch, BytesOf(branch), BytesOf(branchPred), c);
        EXPECT_EQ(c.Calls, (std::vector<std::string>{"SetRecordId(4)", "CheckId(Id,4,3)",
                                                     "CheckForeignKey(Firma_ID,2,2147483647,U,TTbQFirma)"}));
    }
    auto person = InitialRecord<TQPersonRecord>();
    person.Id = 6;
    person.QGeschaeftsstelle_ID = 4;
    {
        kwtest::TRecordingDataCheck c;
        // Makes the checker answer the foreign key 4 with null. The table must write this answer
        // into the record, at offset 183.
        c.ForeignKeyResults["QGeschaeftsstelle_ID"] = DK_L_NULL;
        const std::string after = check(kPerson, BytesOf(person), BytesOf(InitialRecord<TQPersonRecord>()), c);
        EXPECT_EQ(c.Calls, (std::vector<std::string>{
                               "SetRecordId(6)", "CheckId(Id,6,2147483647)",
                               "CheckForeignKey(QGeschaeftsstelle_ID,4,2147483647,U,TTbQGeschaeftsstelle)"}));
        EXPECT_EQ(after.substr(183, 4), kNullInt) << "the checker's answer is stored";
    }
    // Addresses: the owner by its kind; another kind loses its owner; the null kind stops.
    const std::string codes = "CheckCode(Bezug_Kz,%c,G,G=Geschäftsstelle,P=Person,)";
    struct TCase {
        char Kz;
        std::vector<std::string> Tail;  // the calls after the code check
        std::int32_t BezugAfter;
    };
    const std::string n = "#4";  // as the checker writes the fill character
    // For 'X' the owner is cleared before it is tested: Bezug_ID goes in as 5, but IsNullKey
    // already sees 2147483647. For the null kind nothing follows the code check, so the 5 stays
    // although it belongs to no kind.
    const TCase cases[] = {
        {'G', {"IsNullCode(Bezug_Kz,G," + n + ")", "CheckForeignKey(Bezug_ID,5,2147483647,U,TTbQGeschaeftsstelle)",
               "IsNullKey(Bezug_ID,5,2147483647)"}, 5},
        {'P', {"IsNullCode(Bezug_Kz,P," + n + ")", "CheckForeignKey(Bezug_ID,5,2147483647,U,TTbQPerson)",
               "IsNullKey(Bezug_ID,5,2147483647)"}, 5},
        {'X', {"IsNullCode(Bezug_Kz,X," + n + ")", "IsNullKey(Bezug_ID,2147483647,2147483647)"}, DK_L_NULL},
        {'\x04', {"IsNullCode(Bezug_Kz," + n + "," + n + ")"}, 5},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(std::string(1, k.Kz));
        auto address = InitialRecord<TQAnschriftRecord>();
        address.Bezug_Kz = k.Kz;
        // Also the number expected in "SetRecordId(5)": an address is reported under its owner's
        // Id, and the differing Typ_ID of 2 keeps the two apart.
        address.Bezug_ID = 5;
        address.Typ_ID = 2;
        kwtest::TRecordingDataCheck c;
        const std::string after = check(kAddress, BytesOf(address), BytesOf(address), c);
        std::string code = codes;
        code.replace(code.find("%c"), 2, k.Kz == DK_FILL_CHAR ? n : std::string(1, k.Kz));
        // The calls made for each of the kinds, in this order; what the kind itself decides comes
        // after them from Tail.
        std::vector<std::string> want = {"SetRecordId(5)", "CheckForeignKey(Typ_ID,2,2147483647,U,TTbQTyp)", code};
        want.insert(want.end(), k.Tail.begin(), k.Tail.end());
        EXPECT_EQ(c.Calls, want);
        // Bezug_ID lies at offset 52 of the address record.
        EXPECT_EQ(after.substr(52, 4), Le<std::int32_t>(k.BezugAfter));
    }
}

}  // namespace
}  // namespace kw
