// The company tables of the address book: new records' bytes, keys per index, the registry rows,
// the change test of companies, the currencies of QM records and company data, upgrades of old
// stored records and the records refused, the integrity checks, and in the table world the
// delete of a company with its company data and QM record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "DefaultKindRegistrations.h"
#include "KWdebug.h"
#include "QUtils.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "addresses/tb_QFirma.h"
#include "addresses/tb_QFirmaNB.h"
#include "addresses/tb_QFirmaQm.h"
#include "addresses/tb_QTyp.h"
#include "c_RegisterTableProvider.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::Amount;
using kwtest::tablebytes::BytesOf;

using kwtest::LegacyRecord;
using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// Drives four tables of the office database through one descriptor made of class info, table
// letter and record length. The fixture turns a descriptor into a table object, and Write, Read
// and Check open a new one at each call, so what passes between calls is the stored record and not
// a table's state. The key, upgrade and currency-pass tests store nothing: they fill the core's
// record buffer, call KeyString, SetKeyFields or Convert, and look at the buffer again. What a
// test sets on the shared database itself it puts back at its end.
struct TOfficeTable {
    const TStdTBClassInfo* Class;
    char Letter;
    std::int32_t RecLen;
};
// The lengths are those the table classes were compiled with. The registry test holds them against
// literal sizes, so a changed record layout shows there by name and not just as a wrong offset
// elsewhere.
const TOfficeTable kTyp{&kTTbQTypClass, kRefQTypLetter, TTbQTyp::kRecLen};
const TOfficeTable kFirma{&kTTbQFirmaClass, kRefQFirmaLetter, TTbQFirma::kRecLen};
const TOfficeTable kQm{&kTTbQFirmaQmClass, kTbQFirmaQmLetter, TTbQFirmaQm::kRecLen};
const TOfficeTable kNB{&kTTbQFirmaNBClass, kTbQFirmaNBLetter, TTbQFirmaNB::kRecLen};

// Compares the 16 bytes at aAt with zeros. The record must reach to aAt + 16: substr cuts a
// shorter tail, which then counts as not empty, and throws when aAt lies behind the end.
bool EmptyGuid(const std::string& aBytes, std::size_t aAt) { return aBytes.substr(aAt, 16) == std::string(16, '\0'); }

// One world for the suite (a world costs real time): each test writes records of its own Ids.
class CompanyTablesTest : public ::testing::Test {
protected:
    // gtest runs this before it builds the first fixture object. The member world_ binds to *world
    // during that construction, so the pointer has to be set by then.
    static void SetUpTestSuite() { world = new kwtest::TTableWorld; }
    static void TearDownTestSuite()
    {
        // The tests hold their table objects as locals or temporaries, so these are gone before
        // the world they work on.
        delete world;
        world = nullptr;
    }
    IStdDB* Office() { return world_.Db(Slot::GlobalDbQOffice); }
    TOwnedTable Table(const TOfficeTable& aTable)
    {
        // The caller owns the new table through TOwnedTable. The database's record length is a
        // constant here; the registry test checks that it equals the one the world uses for kind
        // 'U'.
        return TOwnedTable(aTable.Class->Create(Office(), aTable.Letter, kQOfficeDbRecLen, aTable.RecLen));
    }
    // Writes aRecord (its header made new) through UpDateRec on index '1' under its own key; the
    // key ("" when nothing was written).
    template <class TRecord>
    std::string Write(const TOfficeTable& aTable, TRecord aRecord)
    {
        TOwnedTable t = Table(aTable);
        // InitRec writes a whole record, so the buffer needs the full size although just its
        // header is taken over.
        std::vector<std::uint8_t> fresh(sizeof aRecord);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        // aRecord came in by value, so the caller's record keeps its old header. Everything behind
        // the header stays as the test set it.
        std::memcpy(static_cast<void*>(&aRecord), fresh.data(), kDbRecordHeaderSize);
        // The flag is ORed into the index character. With it the key argument can stay empty,
        // because the key is built from the record's own fields.
        const string255 key = t->UpDateRec(&aRecord, static_cast<char>('1' | kStdTbFromRecord), {});
        // The error is asked of the same table object that did the write. An empty result makes
        // the callers' comparison with IdText fail, so a refused write cannot pass unnoticed.
        return StdTbCoreOf(t.get())->LastError() == 0 ? std::string(key.bytes()) : std::string();
    }
    template <class TRecord>
    TRecord Read(const TOfficeTable& aTable, const std::string& aKey)
    {
        TOwnedTable t = Table(aTable);
        auto r = InitialRecord<TRecord>();
        // EXPECT and not ASSERT, since the ASSERT macros need a function that returns void. A
        // failed read is reported here, and the caller still gets r and runs on.
        EXPECT_EQ(StdTbCoreOf(t.get())->GetRec(&r, '1', Key(aKey)), 0);
        return r;
    }
    // Runs the table's checks of r against pred; the record as the checks left it.
    template <class TRecord>
    TRecord Check(const TOfficeTable& aTable, kwtest::TRecordingDataCheck& check, const TRecord& r,
                  const TRecord& pred)
    {
        // The checks may replace field values, and they do so in this wrapper. The parameter r is
        // const and keeps its values, so the result has to be taken from the wrapper afterwards.
        ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(r));
        ComPtr<kwtest::TBytesRecord> before(new kwtest::TBytesRecord(pred));
        TOwnedTable t = Table(aTable);
        StdTbCoreOf(t.get())->DoValidateRecord(&check, record.get(), before.get());
        return record->template As<TRecord>();
    }

    static kwtest::TTableWorld* world;
    kwtest::TTableWorld& world_ = *world;
};
kwtest::TTableWorld* CompanyTablesTest::world = nullptr;

// --- records, keys, registry ------------------------------------------------------------------

TEST_F(CompanyTablesTest, NewRecordsHoldTheirInitialBytesAndTheirOwnGuids)
{
    const std::string minus1 = Le<std::int32_t>(-1);
    // An amount is 8 bytes of value and 2 of currency. In the QM record the one at 66 therefore
    // ends where the integer at 76 starts, and those at 88, 98 and 108 reach exactly to 118.
    const std::string noAmount = Amount(0.0, -1);
    struct TCase {
        const TOfficeTable* Table;
        // Offsets with the bytes expected there; what no run covers is expected to be zero.
        std::vector<std::pair<std::size_t, std::string>> Runs;
        std::size_t GuidAt;  // 0: the record starts without a GUID
        bool NewGuid;
    };
    // Offsets count from the start of the record, its 48-byte header included. Company data have a
    // GUID field at 1650 that must stay zero, while companies and QM records get a fresh GUID.
    const TCase cases[] = {
        {&kTyp, {{48, "\x04"}, {49, kNullInt}}, 0, false},
        {&kFirma, {{48, kNullInt}, {52, Le<std::int32_t>(64000)}, {260, kNullInt}, {269, kNullInt}, {273, kNullInt}, {464, kNullInt}},
         681, true},
        {&kQm,
         {{48, kNullInt}, {52, minus1}, {58, kNullInt}, {62, kNullInt}, {66, noAmount}, {76, minus1}, {84, minus1},
          {88, noAmount}, {98, noAmount}, {108, noAmount}, {118, kNullInt}},
         1406, true},
        {&kNB,
         {{48, kNullInt}, {52, minus1 + minus1 + minus1 + minus1}, {1348, Amount(0.0, 32766)}, {1638, kNullInt},
          {1642, kNullInt}, {1646, kNullInt}},
         1650, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table->Class->ClassName);
        const auto size = static_cast<std::size_t>(c.Table->RecLen);
        // Behind the header the buffer starts as 0x55, which makes 26 such bytes for the 74-byte
        // type record. A byte that InitRecord leaves out keeps that value and shows in the
        // comparison.
        std::string first = std::string(48, '\0') + std::string(size - 48, '\x55');
        std::string second = first;
        c.Table->Class->InitRecord(first.data(), c.Table->RecLen);
        c.Table->Class->InitRecord(second.data(), c.Table->RecLen);
        if (c.GuidAt) {
            // With NewGuid false this check and the next turn round: the GUID must be empty, and
            // equal in both records.
            EXPECT_EQ(!EmptyGuid(first, c.GuidAt), c.NewGuid);
            EXPECT_EQ(first.substr(c.GuidAt, 16) != second.substr(c.GuidAt, 16), c.NewGuid) << "one GUID per record";
            // A generated GUID differs from run to run. Once checked it is zeroed, so the whole
            // record can be compared with fixed bytes.
            first.replace(c.GuidAt, 16, std::string(16, '\0'));
        }
        EXPECT_EQ(Hex(first), Hex(Patched(size, c.Runs)));
    }
    // The table object's own initialisation makes a GUID too.
    TOwnedTable t = Table(kFirma);
    // The buffer starts as zeros, so a GUID found in it afterwards was made by InitRec.
    std::vector<std::uint8_t> r(sizeof(t_QFirma));
    StdTbCoreOf(t.get())->InitRec(r.data());
    EXPECT_FALSE(EmptyGuid(std::string(r.begin(), r.end()), offsetof(t_QFirma, Guid)));
}

TEST_F(CompanyTablesTest, KeysOfEveryIndexWithNulls)
{
    auto typ = InitialRecord<t_QTyp>();
    typ.Kz = 'F';
    typ.Id = 12;
    const auto typNull = InitialRecord<t_QTyp>();
    auto firma = InitialRecord<t_QFirma>();
    // One below 2147483647, the null Id, and so the largest Id that still appears as digits. The
    // key of a new company, two cases further on, is fill characters instead.
    firma.Id = 2147483646;
    auto qm = InitialRecord<t_QFirmaQM>();
    // Zero is an ordinary Id: its key is eleven zeros and not the fill characters of null.
    qm.Id = 0;
    auto nb = InitialRecord<t_QFirmaNB>();
    nb.Id = 9;
    nb.IdFirma = 5;
    // The key part between IdFirma and IdProjekt stays null. Index '3' then reads 5, fill, 7, 9 in
    // four parts of 11 characters, 44 in all.
    nb.IdProjekt = 7;
    struct TCase {
        const TOfficeTable* Table;
        std::string Record;
        char Index;
        std::string Want;
    };
    const TCase cases[] = {
        {&kTyp, BytesOf(typ), '1', IdText(12)},
        {&kTyp, BytesOf(typ), '2', "F" + IdText(12)},
        {&kTyp, BytesOf(typNull), '2', std::string(1, DK_FILL_CHAR) + kFill11},
        {&kFirma, BytesOf(firma), '1', "02147483646"},
        {&kFirma, BytesOf(InitialRecord<t_QFirma>()), '1', kFill11},
        {&kQm, BytesOf(qm), '1', "00000000000"},
        {&kNB, BytesOf(nb), '1', IdText(9)},
        {&kNB, BytesOf(nb), '2', IdText(5) + IdText(9)},
        {&kNB, BytesOf(nb), '3', IdText(5) + kFill11 + IdText(7) + IdText(9)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + c.Index);
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // The declared length must match the text expected, for example 1 + 11 = 12 on index '2'
        // of the types. A mismatch ends the test here.
        ASSERT_EQ(core->GetLenIndex(c.Index), static_cast<std::int32_t>(c.Want.size()));
        // KeyString builds the key from the core's record buffer, so the record is put there
        // directly and never stored.
        std::memcpy(core->GetDbRecord(), c.Record.data(), c.Record.size());
        EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
        // Decoding the key into a new record and keying that again gives the key back.
        c.Table->Class->InitRecord(core->GetDbRecord(), c.Table->RecLen);
        // The key fields were just reset. Without that the buffer would still hold them, and the
        // second KeyString would repeat the first whatever SetKeyFields did.
        ASSERT_TRUE(core->SetKeyFields(c.Index, Key(c.Want)));
        EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
    }
    // Runs parallel to the array below, so both must keep the same order: '2' for types, '3' for
    // company data.
    const char maxIndex[] = {'2', '1', '1', '3'};
    const TOfficeTable* tables[] = {&kTyp, &kFirma, &kQm, &kNB};
    // The temporary table lives until the end of the full expression, which is long enough for the
    // core taken from it.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(StdTbCoreOf(Table(*tables[i]).get())->GetMaxIndex(), maxIndex[i]);
}

TEST_F(CompanyTablesTest, TheRegistryHoldsEachTableWithItsCompiledLengthAndRecordInterface)
{
    struct TCase {
        const TOfficeTable* Table;
        std::int32_t Size;
        GUID Record;
    };
    const TCase cases[] = {
        {&kTyp, 74, kIAvaQTypRecordGuid},
        {&kFirma, 704, kIAvaQFirmaRecordGuid},
        {&kQm, 1424, kIAvaQFirmaQMRecordGuid},
        {&kNB, 1672, kIAvaQFirmaNBRecordGuid},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table->Class->ClassName);
        EXPECT_EQ(c.Table->RecLen, c.Size);
        ComPtr<IRegisterTableProviderItem> item;
        // The registry is searched by database kind and table letter. The ASSERT that follows
        // guards the calls through item.
        FindTableItem('U', c.Table->Letter, item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->TableClass(), c.Table->Class);
        EXPECT_EQ(item->RecordLength(), c.Size);
        GUID guid{};
        item->RecordGUID(guid);
        EXPECT_TRUE(SameGuid(guid, c.Record));
        // Compares each row with all four: a GUID may match its own row and no other, so two
        // tables cannot share one record interface.
        for (const TCase& other : cases)
            EXPECT_EQ(SameGuid(other.Record, c.Record), &other == &c);
    }
    EXPECT_EQ(kwtest::WorldKindRecordLength('U'), kQOfficeDbRecLen);
}

// --- the change test of companies -------------------------------------------------------------

TEST_F(CompanyTablesTest, OnlyTheListedFieldsMakeACompanyChange)
{
    struct TCase {
        const char* Name;
        std::function<void(t_QFirma&)> Change;
        // The wanted result of IsEqualRecord; true means that the change does not count as one.
        bool Equal;
    };
    // The first twenty cases count as changes, the last eight do not. The GUID case flips a bit in
    // its very last byte, so a comparison that stops short of the end is noticed. When
    // IsEqualRecord gains or drops a field, its case here has to turn with it.
    const TCase cases[] = {
        {"Id", [](t_QFirma& r) { r.Id = 2; }, false},
        {"SortNr", [](t_QFirma& r) { r.SortNr = 1; }, false},
        {"Text1", [](t_QFirma& r) { r.Text1.AssignBytes("B"); }, false},
        {"Text2", [](t_QFirma& r) { r.Text2.AssignBytes("x"); }, false},
        {"Text3", [](t_QFirma& r) { r.Text3.AssignBytes("x"); }, false},
        {"Text4", [](t_QFirma& r) { r.Text4.AssignBytes("x"); }, false},
        {"Typ_ID", [](t_QFirma& r) { r.Typ_ID = 3; }, false},
        {"Kz1", [](t_QFirma& r) { r.Kz1 = 1; }, false},
        {"Zahl1", [](t_QFirma& r) { r.Zahl1 = 1; }, false},
        {"IdIntern1", [](t_QFirma& r) { r.IdIntern1 = 1; }, false},
        {"FirmaQM_ID", [](t_QFirma& r) { r.FirmaQM_ID = 1; }, false},
        {"Text5", [](t_QFirma& r) { r.Text5.AssignBytes("x"); }, false},
        {"Text6", [](t_QFirma& r) { r.Text6.AssignBytes("x"); }, false},
        {"Zahl2", [](t_QFirma& r) { r.Zahl2 = 1; }, false},
        {"Text7", [](t_QFirma& r) { r.Text7.AssignBytes("x"); }, false},
        {"FirmaNB_ID", [](t_QFirma& r) { r.FirmaNB_ID = 1; }, false},
        {"Text8", [](t_QFirma& r) { r.Text8.AssignBytes("x"); }, false},
        {"Text9", [](t_QFirma& r) { r.Text9.AssignBytes("x"); }, false},
        {"Text10", [](t_QFirma& r) { r.Text10.AssignBytes("x"); }, false},
        {"Guid", [](t_QFirma& r) { r.Guid.Data4[7] ^= 1; }, false},
        {"Kz2", [](t_QFirma& r) { r.Kz2 = 1; }, true},
        {"Kz5", [](t_QFirma& r) { r.Kz5 = 1; }, true},
        {"Reserve1", [](t_QFirma& r) { r.Reserve1[59] = 1; }, true},
        {"Zahl3", [](t_QFirma& r) { r.Zahl3 = 1; }, true},
        {"Text11", [](t_QFirma& r) { r.Text11.AssignBytes("x"); }, true},
        {"Reserve2", [](t_QFirma& r) { r.Reserve2[6] = 1; }, true},
        {"header", [](t_QFirma& r) { reinterpret_cast<std::uint8_t*>(&r)[20] ^= 1; }, true},
        // A text by its length and characters: a byte behind the length does not count.
        {"behind Text1", [](t_QFirma& r) { reinterpret_cast<std::uint8_t*>(&r)[56 + 3] = 'z'; }, true},
    };
    TOwnedTable t = Table(kFirma);
    auto* firma = static_cast<TTbQFirma*>(StdTbCoreOf(t.get()));
    auto base = InitialRecord<t_QFirma>();
    base.Id = 1;
    // One character long: offset 56 holds the length 1 and 57 the letter. The byte at 59 that the
    // last case alters thus lies behind the text.
    base.Text1.AssignBytes("A");
    for (const TCase& c : cases) {
        // Each case starts from a copy of the same base, GUID included. A separately initialised
        // record could carry another GUID and differ by that alone.
        t_QFirma changed = base;
        c.Change(changed);
        EXPECT_EQ(firma->IsEqualRecord(&base, &changed), c.Equal) << c.Name;
    }
}

TEST_F(CompanyTablesTest, AnUpdateThatChangesOnlyFieldsThatDoNotCountWritesNothing)
{
    auto r = InitialRecord<t_QFirma>();
    r.Id = 8;
    r.Text1.AssignBytes("Alpha");
    const std::string key = Write(kFirma, r);
    ASSERT_EQ(key, IdText(8));
    // Read back so that the updates below carry the stored header and GUID, and differ from the
    // stored record just in the field under test.
    const t_QFirma stored = Read<t_QFirma>(kFirma, key);
    for (const auto& change : std::vector<std::function<void(t_QFirma&)>>{
             [](t_QFirma& x) { x.Text11.AssignBytes("ignored"); }, [](t_QFirma& x) { x.Kz2 = 7; }}) {
        t_QFirma update = stored;
        change(update);
        TOwnedTable t = Table(kFirma);
        // Without the from-record flag the key argument names the record to update. The key is
        // returned even though the update is dropped.
        EXPECT_EQ(std::string(t->UpDateRec(&update, '1', Key(key)).bytes()), key);
        EXPECT_EQ(BytesOf(Read<t_QFirma>(kFirma, key)), BytesOf(stored)) << "nothing written";
    }
    // One field that counts carries the others along: Text7 makes this update a change, and then
    // the whole record is written, Text11 included.
    t_QFirma update = stored;
    update.Text11.AssignBytes("kept");
    update.Text7.AssignBytes("counts");
    TOwnedTable t = Table(kFirma);
    EXPECT_EQ(std::string(t->UpDateRec(&update, '1', Key(key)).bytes()), key);
    const t_QFirma after = Read<t_QFirma>(kFirma, key);
    EXPECT_EQ(after.Text7.bytes(), "counts");
    EXPECT_EQ(after.Text11.bytes(), "kept");
}

// --- currencies -------------------------------------------------------------------------------

TEST_F(CompanyTablesTest, AQmRecordTakesTheFolderCurrencyInAllFourAmountsOnEveryWrite)
{
    const std::int16_t folder = GetIdWaehrungForPath(Office()->GetDbPath());
    auto qm = InitialRecord<t_QFirmaQM>();
    qm.Id = 40;
    // Currencies one and two above the folder's stand beside a -1. A write that filled just the
    // missing ones would fail here, because QM records give up whatever currency they bring.
    qm.Betrag1.IdWaehrung = static_cast<std::int16_t>(folder + 1);
    qm.Betrag2.IdWaehrung = -1;
    qm.Betrag3.IdWaehrung = static_cast<std::int16_t>(folder + 2);
    qm.Betrag4.Betrag = 2.5;
    const std::string key = Write(kQm, qm);
    ASSERT_EQ(key, IdText(40));
    const t_QFirmaQM stored = Read<t_QFirmaQM>(kQm, key);
    for (const t_WaeBetrag* a : {&stored.Betrag1, &stored.Betrag2, &stored.Betrag3, &stored.Betrag4})
        EXPECT_EQ(a->IdWaehrung.get(), folder);
    // The value stays 2.5: the amount gets a new currency label and is not converted.
    EXPECT_EQ(stored.Betrag4.Betrag.get(), 2.5);

    // Company data keep whatever currency they bring, the initial 32766 and -1 alike.
    t_QFirmaNB nb;
    // The initial bytes put 32766 into the currency of the amount at offset 1348, and the write
    // must leave it there.
    kTTbQFirmaNBClass.InitRecord(&nb, sizeof nb);
    nb.Id = 40;
    ASSERT_EQ(Write(kNB, nb), IdText(40));
    EXPECT_EQ(Read<t_QFirmaNB>(kNB, IdText(40)).Betrag.IdWaehrung.get(), kQFirmaNBInitialCurrency);
    nb.Id = 41;
    nb.Betrag.IdWaehrung = -1;
    ASSERT_EQ(Write(kNB, nb), IdText(41));
    EXPECT_EQ(Read<t_QFirmaNB>(kNB, IdText(41)).Betrag.IdWaehrung.get(), -1);
}

TEST_F(CompanyTablesTest, TheCurrencyPassConvertsTheAmountsOfBothTables)
{
    // Kept because the database belongs to the world the whole suite shares; the last two lines
    // set the target currency and the flag back.
    const std::int32_t target = Office()->GetIdZielWae();
    Office()->SetIdZielWae(9);
    Office()->GetAsObject()->SetOnlyCurrencyIDAssign(true);
    auto qm = InitialRecord<t_QFirmaQM>();
    qm.Betrag2.IdWaehrung = 3;
    // The tables as they make themselves on an address-book database.
    TOwnedTable q(new TTbQFirmaQm(Office()));
    // This constructor is given just the database, so the table has to know its letter itself, the
    // same one the descriptor passes in elsewhere.
    ASSERT_EQ(q->TbTyp(), kTbQFirmaQmLetter);
    std::memcpy(StdTbCoreOf(q.get())->GetDbRecord(), &qm, sizeof qm);
    // Called with this constant, Convert runs the currency pass on the record buffer. Nothing is
    // stored, so the outcome is read from the buffer afterwards.
    EXPECT_TRUE(StdTbCoreOf(q.get())->Convert(kCurrencyConvertVersion));
    t_QFirmaQM after;
    std::memcpy(static_cast<void*>(&after), StdTbCoreOf(q.get())->GetDbRecord(), sizeof after);
    // Betrag2 started at 3 and the others at their initial currency; all four must end at the
    // target 9.
    for (const t_WaeBetrag* a : {&after.Betrag1, &after.Betrag2, &after.Betrag3, &after.Betrag4})
        EXPECT_EQ(a->IdWaehrung.get(), 9);

    auto nb = InitialRecord<t_QFirmaNB>();
    TOwnedTable n(new TTbQFirmaNB(Office()));
    ASSERT_EQ(n->TbTyp(), kTbQFirmaNBLetter);
    std::memcpy(StdTbCoreOf(n.get())->GetDbRecord(), &nb, sizeof nb);
    EXPECT_TRUE(StdTbCoreOf(n.get())->Convert(kCurrencyConvertVersion));
    t_QFirmaNB nbAfter;
    std::memcpy(static_cast<void*>(&nbAfter), StdTbCoreOf(n.get())->GetDbRecord(), sizeof nbAfter);
    EXPECT_EQ(nbAfter.Betrag.IdWaehrung.get(), 9);
    Office()->SetIdZielWae(target);
    Office()->GetAsObject()->SetOnlyCurrencyIDAssign(false);
}

// --- upgrades ---------------------------------------------------------------------------------

TEST_F(CompanyTablesTest, OldRecordsGrowToTheCurrentLengthWithTheirGuid)
{
    // Offsets in old stored records lie 43 below those of the compiled ones: the QM GUID at 1406
    // is found at 1363 here, and the full length 1424 becomes 1381.
    const char E = kTbQFirmaQmLetter;
    const char I = kTbQFirmaNBLetter;
    // Six bytes: the length 5 and the five letters.
    const std::string text = std::string("\x05hello", 6);
    struct TCase {
        const TOfficeTable* Table;
        std::int32_t Version;
        std::string Old;
        std::string Want;
        std::size_t NewGuidAt;  // 0: no GUID made
    };
    // A QM record grows from 1363 to 1381, that is 18 bytes: the GUID in 1363 to 1378 and two
    // zeros. Company data grow from 1607 to 1629 by zeros alone, so their GUID stays empty.
    const TCase cases[] = {
        // The form without the GUID, and a shorter one: zeros behind, a new GUID for QM only.
        {&kQm, 805, LegacyRecord(E, 1363, {{5, Le<std::int32_t>(3)}, {83, text}, {1362, "\x07"}}),
         LegacyRecord(E, 1381, {{5, Le<std::int32_t>(3)}, {83, text}, {1362, "\x07"}}), 1363},
        {&kQm, 700, LegacyRecord(E, 89, {{5, Le<std::int32_t>(3)}, {83, text}}),
         LegacyRecord(E, 1381, {{5, Le<std::int32_t>(3)}, {83, text}}), 1363},
        {&kNB, 805, LegacyRecord(I, 1607, {{5, Le<std::int32_t>(4)}, {1595, Le<std::int32_t>(6)}, {1606, "\x01"}}),
         LegacyRecord(I, 1629, {{5, Le<std::int32_t>(4)}, {1595, Le<std::int32_t>(6)}, {1606, "\x01"}}), 0},
        {&kNB, 750, LegacyRecord(I, 1000, {{25, text}}), LegacyRecord(I, 1629, {{25, text}}), 0},
        // From 806 on the record stays as stored.
        {&kQm, 806, LegacyRecord(E, 1381, {{1363, "guid-bytes-here!"}}), LegacyRecord(E, 1381, {{1363, "guid-bytes-here!"}}), 0},
        {&kNB, 806, LegacyRecord(I, 1629, {{1620, "\x09"}}), LegacyRecord(I, 1629, {{1620, "\x09"}}), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Version));
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // Set before Convert, since the upgrade goes by the record's actual length as well as by
        // the version.
        core->SetTbVarRecLen(static_cast<std::int32_t>(c.Old.size()));
        std::memcpy(core->GetDbRecord(), c.Old.data(), c.Old.size());
        EXPECT_TRUE(core->Convert(c.Version));
        // The length is asked again because Convert may have changed it, from 89 to 1381 in the
        // second case.
        std::string got(reinterpret_cast<const char*>(core->GetDbRecord()),
                        static_cast<std::size_t>(core->GetTbVarRecLen()));
        if (c.NewGuidAt) {
            EXPECT_FALSE(EmptyGuid(got, c.NewGuidAt));
            got.replace(c.NewGuidAt, 16, std::string(16, '\0'));
        }
        EXPECT_EQ(Hex(got), Hex(c.Want));
    }
}

TEST_F(CompanyTablesTest, RecordsLongerThanTheirOldFormAreRefusedAsTheyStand)
{
    struct TCase {
        const TOfficeTable* Table;
        std::int32_t Length;
        bool Asserts;
    };
    // The version 805 forms end at 1363 and 1607, so 1364 and 1608 are too long by a single byte,
    // and 1381 and 1629 already have the current length. Records of five bytes are refused as
    // well, but without an assertion.
    const TCase cases[] = {
        {&kQm, 1364, true}, {&kQm, 1381, true}, {&kNB, 1608, true}, {&kNB, 1629, true},
        {&kQm, 5, false},   {&kNB, 5, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Length));
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        const std::string old = LegacyRecord(c.Table->Letter, c.Length, {{5, "x"}});
        core->SetTbVarRecLen(c.Length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        // The counter runs on from case to case, so the difference is what gets checked.
        const int asserts = KWdebug_AssertionCount();
        EXPECT_THROW(core->Convert(805), ERecordVersionRefused);
        EXPECT_EQ(KWdebug_AssertionCount(), asserts + (c.Asserts ? 1 : 0));
        // Length and bytes must be those from before the exception; a record grown halfway before
        // the refusal would show here.
        EXPECT_EQ(core->GetTbVarRecLen(), c.Length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old);
    }
}

// --- integrity checks -------------------------------------------------------------------------

TEST_F(CompanyTablesTest, IntegrityChecksAnnounceTheIdAndCheckTheReferences)
{
    {
        auto r = InitialRecord<t_QTyp>();
        r.Id = 3;
        r.Kz = 'X';
        auto pred = InitialRecord<t_QTyp>();
        pred.Id = 2;
        kwtest::TRecordingDataCheck check;
        // Answers prepared for the recording check: it returns 'T' for Kz and 4 for Id. Both
        // differ from what the record brings, so the values found afterwards can come from the
        // answers alone.
        check.CodeResults["Kz"] = 'T';
        check.IdResults["Id"] = 4;
        const t_QTyp after = Check(kTyp, check, r, pred);
        // The calls are compared in order. CheckId receives the record's own Id and then the
        // predecessor's, here 3 and 2.
        const std::vector<std::string> want = {
            "SetRecordId(3)", "CheckCode(Kz,X,#4,T=Telefontyp,A=Anschrifttyp,F=Firmatyp,)", "CheckId(Id,3,2)"};
        EXPECT_EQ(check.Calls, want);
        EXPECT_EQ(after.Kz, 'T');
        EXPECT_EQ(after.Id.get(), 4);
    }
    {
        auto r = InitialRecord<t_QFirma>();
        r.Id = 5;
        r.Typ_ID = 1;
        r.FirmaNB_ID = 6;
        auto pred = InitialRecord<t_QFirma>();
        pred.Id = 4;
        kwtest::TRecordingDataCheck check;
        check.ForeignKeyResults["FirmaNB_ID"] = DK_L_NULL;
        const t_QFirma after = Check(kFirma, check, r, pred);
        // FirmaQM_ID is null, and its reference is still put to the check. Of the three references
        // just FirmaNB_ID has a prepared answer, null, which replaces the 6.
        const std::vector<std::string> want = {
            "SetRecordId(5)",
            "CheckId(Id,5,4)",
            "CheckForeignKey(Typ_ID,1,2147483647,U,TTbQTyp)",
            "CheckForeignKey(FirmaQM_ID,2147483647,2147483647,U,TTbQFirmaQm)",
            "CheckForeignKey(FirmaNB_ID,6,2147483647,U,TTbQFirmaNB)",
        };
        EXPECT_EQ(check.Calls, want);
        EXPECT_EQ(after.FirmaNB_ID.get(), DK_L_NULL);
    }
    {
        auto r = InitialRecord<t_QFirmaQM>();
        r.Id = 7;
        kwtest::TRecordingDataCheck check;
        Check(kQm, check, r, InitialRecord<t_QFirmaQM>());
        // A QM record refers to nothing, so the list ends with the Id check. The 2147483647 is the
        // null Id of the untouched predecessor.
        EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(7)", "CheckId(Id,7,2147483647)"}));
    }
    {
        auto r = InitialRecord<t_QFirmaNB>();
        r.Id = 8;
        r.IdFirma = 5;
        r.IdVertrag = 2;
        r.IdProjekt = 3;
        kwtest::TRecordingDataCheck check;
        check.ForeignKeyResults["IdVertrag"] = DK_L_NULL;
        const t_QFirmaNB after = Check(kNB, check, r, InitialRecord<t_QFirmaNB>());
        // The references lead into three database kinds, U, M and W, so the kind has to be passed
        // along with the table name.
        const std::vector<std::string> want = {
            "SetRecordId(8)",
            "CheckId(Id,8,2147483647)",
            "CheckForeignKey(IdFirma,5,2147483647,U,TTbQFirma)",
            "CheckForeignKey(IdVertrag,2,2147483647,M,TTbVertrag)",
            "CheckForeignKey(IdProjekt,3,2147483647,W,TTbQProjekt)",
        };
        EXPECT_EQ(check.Calls, want);
        EXPECT_EQ(after.IdVertrag.get(), DK_L_NULL);
        // No answer was prepared for this field, so it keeps the value it had.
        EXPECT_EQ(after.IdProjekt.get(), 3);
    }
}

// --- the company's delete ---------------------------------------------------------------------

TEST_F(CompanyTablesTest, ACompanyGoesWithAllItsCompanyDataAndItsQmRecordOnly)
{
    const kwtest::TWorldFamily& family = kwtest::CompanyFamily();
    const std::vector<TWorldKey> seeded = world_.Seed(family, 5);
    // A second family under Id 6 stands beside the first and must outlive the delete of company 5.
    world_.Seed(family, 6);
    // A second company-data record of company 5.
    auto more = InitialRecord<t_QFirmaNB>();
    more.Id = 105;
    more.IdFirma = 5;
    ASSERT_EQ(Write(kNB, more), IdText(105));

    // QM records go by index '1' only; keys that select everything delete nothing.
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    // Forgets the deletes noted so far. The snapshot just taken serves twice: the world must equal
    // it after the calls that delete nothing, and it is the baseline for the real delete.
    world_.ClearDeletes();
    // Index '2' lies beyond '1', the last index of QM records. The call still reports true, as do
    // the select-everything keys below.
    EXPECT_TRUE(DeleteAllQFirmaQm('2', Key(IdText(5))));
    EXPECT_TRUE(DeleteAllQFirmaQm('1', Key(kFill11)));
    EXPECT_TRUE(DeleteAllQFirmaNB('2', Key(kFill11)));
    EXPECT_TRUE(DeleteAllQFirmaNB('2', Key("")));
    EXPECT_TRUE(world_.Deletes().empty());
    EXPECT_EQ(world_.Snapshot(), before);

    // The order is part of the test: the added record 105 goes ahead of the seeded ones, and
    // seeded[0] comes last.
    const std::vector<TWorldKey> gone = {
        {Slot::GlobalDbQOffice, kTbQFirmaNBLetter, IdText(105)},
        seeded[1],
        seeded[2],
        seeded[0],
    };
    TOwnedTable t = Table(kFirma);
    EXPECT_TRUE(StdTbCoreOf(t.get())->DeleteRec('1', Key(IdText(5))));
    EXPECT_EQ(world_.DeletedKeys(), gone);
    // Compares the whole content, so a lost or altered record of family 6 would show as well as a
    // leftover of family 5.
    EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, gone));
}

}  // namespace
}  // namespace kw
