// The partial quantities of a bill and the markups of its positions in the table world: new
// records and key texts byte by byte, resetting an index, numbering on insert, the delete
// cascade under the write lock, unlinking a component, locality, position, CAD entity or
// measurement (also from the measurement and component cascades), the refused old versions and
// the cleared reserve, and the integrity checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "RecordingDataCheck.h"
#include "StdTbServices.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_LvTeilmenge.h"
#include "bill/tb_MarkupSubQty.h"
#include "components/tb_Bauteil.h"
#include "std_db.h"
#include "std_tb.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::IdOf;
using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::kNullSmall;
using kwtest::tablebytes::kNotNumberedBytes;
using kwtest::tablebytes::TTableOf;

using kwtest::Patched;
using kwtest::TBytesRecord;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// Takes the length explicitly, so zero bytes inside a record count and two records can be compared
// as whole memory images.
std::string Bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

// Eleven fill characters are the key text of a null Long reference: a record without a locality
// gets kFill + "065534" as its index-'3' key.
const std::string kFill(11, static_cast<char>(DK_FILL_CHAR));

class LvTeilmengeTest : public ::testing::Test {
protected:
    // A table object of class TTable on a world database, freed with the handle.
    template <class TTable>
    struct TTableOf {
        // Owns the table object; operator-> casts the base pointer without a check, so the class
        // info passed to Table must create a TTable. Inside the fixture this struct hides the
        // TTableOf of the using-declaration above.
        TOwnedTable Owned;
        TTable* operator->() const { return static_cast<TTable*>(Owned.get()); }
    };
    // The caller has to pair aClass, aSlot and aLetter with TTable by hand. The length of the
    // record comes from TTable::kRecLen, the one of the database kind from the world.
    template <class TTable>
    TTableOf<TTable> Table(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter)
    {
        return {TOwnedTable(aClass.Create(world_.Db(aSlot), aLetter,
                                          kwtest::WorldKindRecordLength(world_.Kind(aSlot)), TTable::kRecLen))};
    }
    TTableOf<TTbLvTeilmenge> Quantities() { return Table<TTbLvTeilmenge>(kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, 'B'); }

    // Inserts r (header of a new record) from the record, so a new Id comes back into r; the
    // index-'1' key.
    template <class TRecord>
    std::string Insert(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter, TRecord& r)
    {
        // Every call creates its own table object, so no current record or key is carried over
        // from one insert to the next.
        TOwnedTable t(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                    static_cast<std::int32_t>(sizeof r)));
        std::vector<std::uint8_t> fresh(sizeof r);
        // InitRec writes a complete fresh record, so it goes into a scratch buffer. Copying just
        // the header from there gives r a valid header without losing the fields the test has set
        // behind it.
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        // The kStdTbFromRecord flag joined to the index character makes the table take the key
        // from the record, which is why the key argument is empty.
        t->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0) << aClass.ClassName;
        // The Id is the first field behind the 48-byte header in the records inserted this way, so
        // it can be read by offset without knowing TRecord.
        return IdText(GetAt<std::int32_t>(reinterpret_cast<const std::uint8_t*>(&r), 48));
    }
    // A partial quantity with the references set by aEdit; its key. The record as stored in *aOut.
    template <class F>
    std::string Quantity(F aEdit, TLvTeilmengeRecord* aOut = nullptr)
    {
        // Fields that aEdit leaves alone keep their initial values: references are null and
        // numbers are 65534, the value for not numbered.
        auto r = InitialRecord<TLvTeilmengeRecord>();
        aEdit(r);
        const std::string key = Insert(kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, 'B', r);
        // Copied after the insert, so *aOut shows the new Id and the numbers the insert has
        // assigned, not just what aEdit wrote.
        if (aOut) *aOut = r;
        return key;
    }
    TLvTeilmengeRecord Stored(const std::string& key)
    {
        // A missing record fails the expectation but does not stop the test; the caller then goes
        // on with whatever r holds.
        TLvTeilmengeRecord r{};
        EXPECT_EQ(Quantities()->GetRec(&r, '1', Key(key)), 0) << key;
        return r;
    }
    bool Exists(const std::string& key)
    {
        // Unlike Stored, a failing read is an ordinary answer here and not a test failure.
        TLvTeilmengeRecord r{};
        return Quantities()->GetRec(&r, '1', Key(key)) == 0;
    }
    // The owner is the pair of Id and kind: 'T' for a partial quantity, 'M' for a measurement, so
    // both may own a text under the same Id. Language and number are fixed at 1. The insert is
    // done here and not by Insert because the delete log is compared with the key UpDateRec
    // returns, not with the text's Id.
    std::string Text(std::int32_t owner, char kind)
    {
        auto r = InitialRecord<TTexteRecord>();
        r.IdBezug = owner;
        r.KzBezug = kind;
        r.Sprache = 1;
        r.LfdNr = 1;
        r.Text = AnsiString::FromBytes("text");
        TOwnedTable t(kTTbTexteClass.Create(world_.Db(Slot::GlobalDbTexte), 'I',
                                            kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTexte)),
                                            static_cast<std::int32_t>(sizeof r)));
        std::vector<std::uint8_t> fresh(sizeof r);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        return std::string(t->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {}).bytes());
    }
    // Neither Id has to exist as a record; the tests use a measurement 30 that is never inserted.
    std::string Relation(std::int32_t measurement, std::int32_t quantity)
    {
        auto r = InitialRecord<TATBeziehungRecord>();
        r.IDAufmass = measurement;
        r.IDLvTeilmenge = quantity;
        return Insert(kTTbATBeziehungClass, Slot::GlobalDbLvEx, 'C', r);
    }
    // KzBezug 'T' names a partial quantity as the owner, the same letter as for its texts. Calls
    // for one quantity differ in aEdit-free fields only by nr.
    std::string Deduction(std::int32_t quantity, std::uint16_t nr)
    {
        auto r = InitialRecord<TAbzugRecord>();
        r.KzBezug = 'T';
        r.IdBezug = quantity;
        r.SubTyp = 'M';
        r.LfdNr = nr;
        return Insert(kTTbAbzugClass, Slot::GlobalDbLvEx, 'G', r);
    }
    std::string Measurement(std::int32_t position)
    {
        auto r = InitialRecord<TAufmassRecord>();
        r.IDLvBeschr = position;
        return Insert(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A', r);
    }
    // Markups live in the GlobalDbLV database, not with the partial quantities in GlobalDbLvEx.
    // Their index-'2' key is built from kind, position and number.
    std::string Markup(char kind, std::int32_t position, std::uint16_t nr)
    {
        auto r = InitialRecord<TMarkupSubQtyRecord>();
        r.KzBezug = kind;
        r.IDBezug = position;
        r.SzBezug = nr;
        return Insert(kTTbMarkupSubQtyClass, Slot::GlobalDbLV, 'M', r);
    }

    // Runs aDelete and checks that exactly aGone went, in that order.
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        // The snapshot has to be taken and the log cleared right before the delete, because
        // records and deletes from earlier steps of the same test are still there.
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        // The log alone would miss a record that vanished unlogged, and the snapshot alone would
        // miss the order. Tests that also change fields of surviving records pass through here as
        // well, so such changes have to be checked separately with Stored.
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    // gtest builds a new fixture for each test, so tests do not see each other's records. Within
    // one test they pile up, which is why loops and cases use different reference Ids.
    kwtest::TTableWorld world_;
};

TWorldKey InLvEx(char letter, const std::string& key) { return {Slot::GlobalDbLvEx, letter, key}; }

TEST_F(LvTeilmengeTest, NewRecordsAndKeysHoldTheirBytes)
{
    // Every byte behind the header is written by the initial values.
    std::string tm = std::string(48, '\0') + std::string(792 - 48, '\x55');
    // The zeros in front must survive as well: the initial values start behind the header and
    // leave it to the caller.
    TTbLvTeilmenge::InitRecordOf(tm.data(), 792);
    // The fields are packed without padding: the reference at 52 takes four bytes, its number at
    // 56 two, and the next reference starts at 58. A field of another size would shift everything
    // behind it and fail here.
    EXPECT_EQ(tm, Patched(792, {{48, kNullInt}, {52, kNullInt}, {56, kNotNumberedBytes}, {58, kNullInt},
                                {62, kNotNumberedBytes}, {64, kNullInt}, {68, kNotNumberedBytes}, {70, kNullSmall},
                                {72, kNullInt}, {76, kNotNumberedBytes}, {78, kNullInt}, {82, kNotNumberedBytes}, {146, " "}}));
    std::string mk = std::string(48, '\0') + std::string(71 - 48, '\x55');
    TTbMarkupSubQty::InitRecordOf(mk.data(), 71);
    // The two bytes at 57 start as 0xFFFF, not as the 65534 that a partial quantity uses for a
    // missing number.
    EXPECT_EQ(mk, Patched(71, {{48, kNullInt}, {52, "\x04"}, {53, kNullInt}, {57, "\xFF\xFF"}, {59, kNullInt}}));

    auto r = InitialRecord<TLvTeilmengeRecord>();
    r.Id = 12;
    r.IdBT = 3;
    r.NrBT = 7;
    r.IdLVBeschr = 44;
    r.IdEntity = 9;
    auto m = InitialRecord<TMarkupSubQtyRecord>();
    m.Id = 5;
    // Want serves twice: as the expected key text and, by its size, as the expected length of the
    // index.
    struct TCase {
        const char* What;
        const TStdTBClassInfo* Class;
        Slot Where;
        char Letter;
        const void* Record;
        std::size_t Size;
        char Index;
        std::string Want;
    };
    // Numbers take six digits: component 3 with number 7 gives IdText(3) + "000007". The partial
    // quantity's 65534 is spelled out as "065534", while the markup's missing number turns into
    // six fill characters. The CAD key runs entity, drawing, number, although the drawing comes
    // first in the record.
    const TCase cases[] = {
        {"Id", &kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, 'B', &r, sizeof r, '1', IdText(12)},
        {"component", &kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, 'B', &r, sizeof r, '2', IdText(3) + "000007"},
        {"null locality", &kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, 'B', &r, sizeof r, '3', kFill + "065534"},
        {"position", &kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, 'B', &r, sizeof r, '4', IdText(44) + "065534"},
        // The drawing as a Word: the null drawing is 32767, not a fill.
        {"CAD, null drawing", &kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, 'B', &r, sizeof r, '5',
         IdText(9) + "032767065534"},
        {"markup Id", &kTTbMarkupSubQtyClass, Slot::GlobalDbLV, 'M', &m, sizeof m, '1', IdText(5)},
        {"markup without position", &kTTbMarkupSubQtyClass, Slot::GlobalDbLV, 'M', &m, sizeof m, '2',
         "\x04" + kFill + std::string(6, static_cast<char>(DK_FILL_CHAR))},
    };
    for (const TCase& c : cases) {
        TOwnedTable t(c.Class->Create(world_.Db(c.Where), c.Letter, kwtest::WorldKindRecordLength(world_.Kind(c.Where)),
                                      static_cast<std::int32_t>(c.Size)));
        TStdTbCore* core = StdTbCoreOf(t.get());
        // KeyString builds the key from the record set here, so this call has to come first.
        core->SetTbRecord(c.Record);
        EXPECT_EQ(std::string(core->KeyString(c.Index).bytes()), c.Want) << c.What;
        EXPECT_EQ(core->GetLenIndex(c.Index), static_cast<std::int32_t>(c.Want.size())) << c.What;
    }
    // A drawing given in the key is read back as a SmallInt.
    auto q = Quantities();
    TLvTeilmengeRecord back = InitialRecord<TLvTeilmengeRecord>();
    StdTbCoreOf(q.Owned.get())->SetTbRecord(&back);
    // The reverse way: the text splits into eleven characters for entity 9, "032767" for the
    // drawing and "000004" for the number. An assertion, because the checks below read the fields
    // this call fills.
    ASSERT_TRUE(q->SetKeyFields('5', Key(IdText(9) + "032767000004")));
    std::memcpy(static_cast<void*>(&back), q->GetDbRecord(), sizeof back);
    EXPECT_EQ(back.IdEntity.get(), 9);
    EXPECT_EQ(back.IdDrawing.get(), DK_I_NULL);
    EXPECT_EQ(back.NrCAD.get(), 4);
}

TEST_F(LvTeilmengeTest, ClearIndexResetsTheKeyFieldsOfOneIndex)
{
    // All key fields get different values other than their nulls, so a field reset by the wrong
    // index or left out shows up in the comparison.
    auto full = InitialRecord<TLvTeilmengeRecord>();
    full.Id = 1;
    full.IdBT = 2;
    full.NrBT = 3;
    full.IdLkt = 4;
    full.NrLkt = 5;
    full.IdLVBeschr = 6;
    full.NrLVBeschr = 7;
    full.IdDrawing = 8;
    full.IdEntity = 9;
    full.NrCAD = 10;
    full.IdAufmass = 11;
    full.NrAufmass = 12;
    struct TCase {
        char Index;
        void (*Want)(TLvTeilmengeRecord&);
    };
    // Index '1' resets just the Id; '2' to '5' reset a reference with its number, and '5' the
    // drawing too, which has the SmallInt null. '6' and '0' must leave the record as it is.
    const TCase cases[] = {
        {'1', [](TLvTeilmengeRecord& r) { r.Id = DK_L_NULL; }},
        {'2', [](TLvTeilmengeRecord& r) { r.IdBT = DK_L_NULL, r.NrBT = 65534; }},
        {'3', [](TLvTeilmengeRecord& r) { r.IdLkt = DK_L_NULL, r.NrLkt = 65534; }},
        {'4', [](TLvTeilmengeRecord& r) { r.IdLVBeschr = DK_L_NULL, r.NrLVBeschr = 65534; }},
        {'5', [](TLvTeilmengeRecord& r) { r.IdEntity = DK_L_NULL, r.IdDrawing = DK_I_NULL, r.NrCAD = 65534; }},
        {'6', [](TLvTeilmengeRecord&) {}},
        {'0', [](TLvTeilmengeRecord&) {}},
    };
    for (const TCase& c : cases) {
        TLvTeilmengeRecord got = full;
        TTbLvTeilmenge::ClearIndex(&got, c.Index);
        TLvTeilmengeRecord want = full;
        c.Want(want);
        // Comparing the whole record also proves that the fields of the other indexes are
        // untouched.
        EXPECT_EQ(Bytes(&got, sizeof got), Bytes(&want, sizeof want)) << c.Index;
    }
}

TEST_F(LvTeilmengeTest, AnInsertIsNumberedUnderEachOfItsReferences)
{
    // Under a reference nothing is stored yet: the number stays unnumbered.
    TLvTeilmengeRecord first{};
    // Numbering only continues an existing series and does not start one: with no numbered record
    // under component 1 there is no last number to add one to.
    Quantity([](TLvTeilmengeRecord& r) { r.IdBT = 1; }, &first);
    EXPECT_EQ(first.NrBT.get(), 65534);
    // A second one after an unnumbered one stays unnumbered as well.
    TLvTeilmengeRecord second{};
    Quantity([](TLvTeilmengeRecord& r) { r.IdBT = 1; }, &second);
    EXPECT_EQ(second.NrBT.get(), 65534);

    // After numbered ones under each reference: the last number plus one, per reference.
    Quantity([](TLvTeilmengeRecord& r) {
        r.IdBT = 2, r.NrBT = 7;
        r.IdLkt = 3, r.NrLkt = 2;
        r.IdLVBeschr = 4, r.NrLVBeschr = 40;
        r.IdEntity = 5, r.NrCAD = 1;
    });
    // Inserted later but with the lower number 3: the next number must follow the highest one, 7,
    // and not the latest insert.
    Quantity([](TLvTeilmengeRecord& r) { r.IdBT = 2, r.NrBT = 3; });
    // Same entity 5 but drawing 6. If the drawing were ignored, the next CAD number would be 10
    // instead of 2.
    Quantity([](TLvTeilmengeRecord& r) { r.IdEntity = 5, r.IdDrawing = 6, r.NrCAD = 9; });  // another drawing
    TLvTeilmengeRecord next{};
    const std::string key = Quantity(
        [](TLvTeilmengeRecord& r) {
            r.IdBT = 2;
            r.IdLkt = 3;
            r.IdLVBeschr = 4;
            r.IdEntity = 5;
            r.IdAufmass = 6;  // not numbered: no index orders it
        },
        &next);
    const TLvTeilmengeRecord stored = Stored(key);
    // The numbers must arrive both in the caller's record and in the database, so both copies go
    // through the same checks.
    for (const TLvTeilmengeRecord* r : {static_cast<const TLvTeilmengeRecord*>(&next), &stored}) {
        // Each series counts by itself: component 2 has 7 and 3, giving 8; locality 3 has 2,
        // giving 3; position 4 has 40, giving 41; entity 5 without a drawing has 1, giving 2.
        EXPECT_EQ(r->NrBT.get(), 8);
        EXPECT_EQ(r->NrLkt.get(), 3);
        EXPECT_EQ(r->NrLVBeschr.get(), 41);
        EXPECT_EQ(r->NrCAD.get(), 2) << "numbered under the entity of the null drawing only";
        EXPECT_EQ(r->NrAufmass.get(), 65534);
    }

    // A number given by the caller, a null reference and a record with an Id are left alone.
    TLvTeilmengeRecord given{};
    Quantity([](TLvTeilmengeRecord& r) { r.IdBT = 2, r.NrBT = 100; }, &given);
    EXPECT_EQ(given.NrBT.get(), 100);
    TLvTeilmengeRecord none{};
    // The previous insert took 41 under position 4, so this one gets 42. Its component is null, so
    // NrBT stays unnumbered although other numbers of the same record are assigned.
    Quantity([](TLvTeilmengeRecord& r) { r.IdLVBeschr = 4; }, &none);
    EXPECT_EQ(none.NrBT.get(), 65534);
    EXPECT_EQ(none.NrLVBeschr.get(), 42);
    TLvTeilmengeRecord withId{};
    // Component 2 holds numbers up to 100 by now, so a numbered insert would get 101; the preset
    // Id is what prevents it.
    Quantity([](TLvTeilmengeRecord& r) { r.Id = 500, r.IdBT = 2; }, &withId);
    EXPECT_EQ(Stored(IdText(500)).NrBT.get(), 65534);
}

TEST_F(LvTeilmengeTest, APartialQuantityGoesWithItsTextsRelationsAndDeductionsUnderTheWriteLock)
{
    const std::string tm = Quantity([](TLvTeilmengeRecord& r) { r.IdLVBeschr = 4; });
    // Shares the position with tm and gets its own text, relation and deduction below, so a
    // cascade that followed anything but the quantity's Id would take too much.
    const std::string sibling = Quantity([](TLvTeilmengeRecord& r) { r.IdLVBeschr = 4; });
    const std::int32_t id = IdOf(tm);
    const std::string text = Text(id, 'T');
    Text(id, 'M');  // another kind of text of the same Id stays
    Text(IdOf(sibling), 'T');
    // Both relations name measurement 30, so the cascade has to find them by the partial quantity.
    const std::string relation = Relation(30, id);
    Relation(30, IdOf(sibling));
    const std::string deduction = Deduction(id, 1);
    Deduction(IdOf(sibling), 1);
    // Dependents go before their owner: text, relation, deduction, and the partial quantity last.
    const std::vector<TWorldKey> gone = {
        {Slot::GlobalDbTexte, 'I', text}, InLvEx('C', relation), InLvEx('G', deduction), InLvEx('B', tm)};
    ExpectDeletes([&] { return Quantities()->DeleteRec('1', Key(tm)); }, gone);

    // By its position and number: the cascade follows the Id read; index '6' deletes by Id.
    for (const char index : {'4', '6'}) {
        TLvTeilmengeRecord r{};
        const std::string next = Quantity([](TLvTeilmengeRecord& q) { q.IdLVBeschr = 5, q.NrLVBeschr = 1; }, &r);
        const std::string t = Text(IdOf(next), 'T');
        // Index '6' takes the Id of the quantity, index '4' the position with the number. Position
        // 5 with number 1 can be used in both rounds because the first round deletes its record.
        const std::string by = index == '6' ? next : IdText(5) + "000001";
        ExpectDeletes([&] { return Quantities()->DeleteRec(index, Key(by)); },
                      {{Slot::GlobalDbTexte, 'I', t}, InLvEx('B', next)});
    }

    // Every step runs while the quantities database is write-locked, the texts' deletes too.
    const std::string locked = Quantity([](TLvTeilmengeRecord& r) { r.IdLVBeschr = 4; });
    Text(IdOf(locked), 'T');
    Deduction(IdOf(locked), 2);
    IStdDB* lvEx = world_.Db(Slot::GlobalDbLvEx);
    std::vector<std::pair<char, std::int32_t>> seen;
    // Deletes are announced by message 3060 with a pointer to the change record in lParam; a zero
    // lParam is skipped before it is dereferenced. The lock count is read inside the handler, so
    // it is the state at the moment of each delete and not the one afterwards.
    world_.Ui().OnSentMessage([&](std::uint32_t message, intptr_t, intptr_t lParam) {
        if (message != 3060 || lParam == 0) return;
        const auto& notice = *reinterpret_cast<const TNotifyDataChangeRecord*>(lParam);
        if (notice.Typ == TNotifyDataChangeTyp::ctDeleteRec) seen.emplace_back(notice.TBKz, lvEx->GetLocked());
    });
    EXPECT_TRUE(Quantities()->DeleteRec('1', Key(locked)));
    // The text, the deduction and the quantity itself; no relation was inserted for this one.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [letter, count] : seen) EXPECT_GT(count, 0) << letter;
    EXPECT_EQ(lvEx->GetLocked(), 0) << "released after the delete";
}

TEST_F(LvTeilmengeTest, DeleteAllOfAPositionAndTheMarkupsOfAPosition)
{
    const std::string a = Quantity([](TLvTeilmengeRecord& r) { r.IdLVBeschr = 4, r.NrLVBeschr = 1; });
    const std::string b = Quantity([](TLvTeilmengeRecord& r) { r.IdLVBeschr = 4, r.NrLVBeschr = 2; });
    // Position 41 guards against a loose prefix match: the filter for position 4 must not reach
    // it. The markup for position 41 below does the same.
    Quantity([](TLvTeilmengeRecord& r) { r.IdLVBeschr = 41; });
    const std::string text = Text(IdOf(a), 'T');
    // Last key first: b, then a with its text.
    ExpectDeletes([&] { return DeleteAllLvTeilmenge('4', Key(IdText(4))); },
                  {InLvEx('B', b), {Slot::GlobalDbTexte, 'I', text}, InLvEx('B', a)});

    const std::string m1 = Markup('P', 4, 1);
    const std::string m2 = Markup('P', 4, 2);
    Markup('P', 41, 1);
    ExpectDeletes([&] { return DeleteAllMarkupSubQty('2', Key("P" + IdText(4))); },
                  {{Slot::GlobalDbLV, 'M', m2}, {Slot::GlobalDbLV, 'M', m1}});

    // Keys that select everything delete nothing; the markup's own delete says so.
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    // The helpers answer true even though nothing is deleted, so the result cannot tell a refused
    // key from a finished delete; the snapshot at the end shows it.
    EXPECT_TRUE(DeleteAllLvTeilmenge('4', string255{}));
    EXPECT_TRUE(DeleteAllLvTeilmenge('2', Key(kFill)));
    EXPECT_TRUE(DeleteAllMarkupSubQty('2', Key("\x04")));
    // The table's DeleteRec, in contrast, returns false for such keys. "\x04" is the kind of a new
    // markup, and followed by the fill it names no position.
    auto markups = Table<TTbMarkupSubQty>(kTTbMarkupSubQtyClass, Slot::GlobalDbLV, 'M');
    EXPECT_FALSE(markups->DeleteRec('1', string255{}));
    EXPECT_FALSE(markups->DeleteRec('2', Key("\x04" + kFill)));
    EXPECT_EQ(world_.Snapshot(), before);
}

TEST_F(LvTeilmengeTest, UnlinkingAMeasurementKeepsOrDeletesThePositionsPartialQuantities)
{
    for (const bool deleteEmpty : {true, false}) {
        SCOPED_TRACE(deleteEmpty);
        // The records kept by the first round are still stored, so the second round needs a
        // position of its own.
        const std::int32_t position = deleteEmpty ? 4 : 5;
        // AufmassMenge starts at 3.0 because a zero could not show that unlinking clears it.
        const auto linked = [&](std::int32_t measurement, double menge) {
            return Quantity([&](TLvTeilmengeRecord& r) {
                r.IdLVBeschr = position;
                r.IdAufmass = measurement;
                r.Menge = menge;
                r.AufmassMenge = 3.0;
            });
        };
        const std::string empty = linked(20, 0.0);
        const std::string full = linked(20, 2.5);
        const std::string other = linked(21, 0.0);
        const std::string text = Text(IdOf(empty), 'T');
        // Emptiness is decided by Menge: of the two linked to measurement 20, the one with 0.0
        // goes when deleteEmpty is set, its text before it. The one with 2.5 stays in both rounds.
        const std::vector<TWorldKey> gone =
            deleteEmpty ? std::vector<TWorldKey>{{Slot::GlobalDbTexte, 'I', text}, InLvEx('B', empty)}
                        : std::vector<TWorldKey>{};
        // With index '6' the key is the Id of the position, while DeleteRec reads its key under
        // '6' as the Id of the quantity. The result must be true in both rounds, also when nothing
        // is deleted: it reports that something was unlinked.
        ExpectDeletes([&] { return UnlinkLvTeilmenge('6', Key(IdText(position)), 20, deleteEmpty); }, gone);
        for (const std::string& key : deleteEmpty ? std::vector<std::string>{full} : std::vector{empty, full}) {
            const TLvTeilmengeRecord r = Stored(key);
            EXPECT_EQ(r.IdAufmass.get(), DK_L_NULL);
            EXPECT_EQ(r.AufmassMenge.get(), 0.0);
            EXPECT_EQ(r.IdLVBeschr.get(), position);
        }
        EXPECT_EQ(Stored(other).IdAufmass.get(), 21);
        EXPECT_EQ(Stored(other).AufmassMenge.get(), 3.0);
        // None points to it any more; nothing for a null measurement or a key of everything.
        EXPECT_FALSE(UnlinkLvTeilmenge('6', Key(IdText(position)), 20, deleteEmpty));
        // The unlinked records now have a null measurement themselves, so a null must not be
        // treated as a value to search for.
        EXPECT_FALSE(UnlinkLvTeilmenge('6', Key(IdText(position)), DK_L_NULL, true));
        EXPECT_FALSE(UnlinkLvTeilmenge('6', string255{}, 21, true));
        EXPECT_EQ(Stored(other).IdAufmass.get(), 21);
    }
}

TEST_F(LvTeilmengeTest, UnlinkingAReferenceDeletesWhatNothingHoldsAnyMore)
{
    // (index, filter id, record) -> deleted, or the references left.
    struct TRefs {
        // Filled by position in the table below, with the drawing last although it belongs to the
        // entity.
        std::int32_t IdBT, IdLkt, IdLVBeschr, IdEntity, IdAufmass;
        std::int16_t IdDrawing;
    };
    constexpr std::int32_t N = DK_L_NULL;
    constexpr std::int16_t NI = DK_I_NULL;
    struct TCase {
        const char* What;
        char Index;
        std::int32_t Filter;
        TRefs Before;
        bool Deleted;
        TRefs After;
    };
    // After unlinking, a component, a locality or a measurement keeps the record; a position alone
    // does not. In "locality with component" locality 10 goes together with entity 5 and drawing
    // 2, but component 1 remains, so the record stays with its position 4. Without a component, as
    // for locality 9, it is deleted. The filter Ids 7 to 14 differ so that leftovers of earlier
    // cases never match.
    const TCase cases[] = {
        {"component only (its position does not hold it)", '2', 7, {7, N, 4, N, N, NI}, true, {}},
        {"component and measurement", '2', 8, {8, N, N, N, 30, NI}, false, {N, N, N, N, 30, NI}},
        {"locality takes the CAD identity along", '3', 9, {N, 9, N, 5, N, 2}, true, {}},
        {"locality with component", '3', 10, {1, 10, 4, 5, N, 2}, false, {1, N, 4, N, N, NI}},
        {"position", '4', 11, {1, N, 11, N, N, NI}, false, {1, N, N, N, N, NI}},
        {"position of an otherwise unlinked one", '4', 12, {N, N, 12, N, N, NI}, true, {}},
        {"CAD identity", '5', 13, {N, N, N, 13, N, 3}, true, {}},
        {"CAD identity with locality", '5', 14, {N, 6, N, 14, N, 3}, false, {N, 6, N, N, N, NI}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const auto with = [&](TLvTeilmengeRecord& r) {
            r.IdBT = c.Before.IdBT, r.IdLkt = c.Before.IdLkt, r.IdLVBeschr = c.Before.IdLVBeschr;
            r.IdEntity = c.Before.IdEntity, r.IdAufmass = c.Before.IdAufmass, r.IdDrawing = c.Before.IdDrawing;
        };
        const std::string key = Quantity(with);
        // Equal to the first record except for the reference searched for, for instance component
        // 107 instead of 7, so a match on any other field would hit it too.
        const std::string sibling = Quantity([&](TLvTeilmengeRecord& r) {
            with(r);
            if (c.Index == '2') r.IdBT = c.Filter + 100;
            if (c.Index == '3') r.IdLkt = c.Filter + 100;
            if (c.Index == '4') r.IdLVBeschr = c.Filter + 100;
            if (c.Index == '5') r.IdEntity = c.Filter + 100;
        });
        // The CAD identity's key has the drawing (a Word: no prefix ends at a null drawing).
        const std::string filter =
            IdText(c.Filter) + (c.Index == '5' ? std::string(WordToKey(6, static_cast<std::uint16_t>(c.Before.IdDrawing)).bytes()) : "");
        // The expected result is true for kept and deleted records alike, since a reference was
        // removed in both cases.
        ExpectDeletes([&] { return UnlinkLvTeilmenge(c.Index, Key(filter), DK_L_NULL, true); },
                      c.Deleted ? std::vector<TWorldKey>{InLvEx('B', key)} : std::vector<TWorldKey>{});
        // For deleted cases After is left empty in the table and must not be read.
        if (!c.Deleted) {
            const TLvTeilmengeRecord r = Stored(key);
            EXPECT_EQ(r.IdBT.get(), c.After.IdBT);
            EXPECT_EQ(r.IdLkt.get(), c.After.IdLkt);
            EXPECT_EQ(r.IdLVBeschr.get(), c.After.IdLVBeschr);
            EXPECT_EQ(r.IdEntity.get(), c.After.IdEntity);
            EXPECT_EQ(r.IdDrawing.get(), c.After.IdDrawing);
            EXPECT_EQ(r.IdAufmass.get(), c.After.IdAufmass);
        }
        EXPECT_TRUE(Exists(sibling));
        EXPECT_FALSE(UnlinkLvTeilmenge(c.Index, Key(filter), DK_L_NULL, true)) << "none matches any more";
    }
    // Other indexes and keys of everything touch nothing.
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    // Index '1' orders by the record's own Id, which is not a reference that could be unlinked.
    EXPECT_FALSE(UnlinkLvTeilmenge('1', Key(IdText(1)), DK_L_NULL, true));
    EXPECT_FALSE(UnlinkLvTeilmenge('2', string255{}, DK_L_NULL, true));
    EXPECT_FALSE(UnlinkLvTeilmenge('3', Key(kFill), DK_L_NULL, true));
    EXPECT_EQ(world_.Snapshot(), before);
}

TEST_F(LvTeilmengeTest, MeasurementDeletesReachThePartialQuantitiesOfTheirPosition)
{
    auto measurements = Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A');
    // '0': a measurement that partial quantities point to stays; they lose it and stay too.
    const std::string kept = Measurement(4);
    const std::string a = Quantity([&](TLvTeilmengeRecord& r) { r.IdLVBeschr = 4, r.IdAufmass = IdOf(kept); });
    // The call succeeds although nothing is deleted. The quantity is empty too, yet it stays: with
    // '0' the cascade just removes the link.
    ExpectDeletes([&] { return measurements->DeleteRec('0', Key(kept)); }, {});
    EXPECT_EQ(Stored(a).IdAufmass.get(), DK_L_NULL);
    // Now none points to it: the measurement goes with its text.
    const std::string note = Text(IdOf(kept), 'M');
    // The same call as before now has a different outcome, because the first one removed the last
    // link.
    ExpectDeletes([&] { return measurements->DeleteRec('0', Key(kept)); },
                  {{Slot::GlobalDbTexte, 'I', note}, InLvEx('A', kept)});

    // Another index: the measurement goes; its empty partial quantities go, the others lose it.
    const std::string m = Measurement(5);
    const std::string empty = Quantity([&](TLvTeilmengeRecord& r) { r.IdLVBeschr = 5, r.IdAufmass = IdOf(m); });
    const std::string full =
        Quantity([&](TLvTeilmengeRecord& r) { r.IdLVBeschr = 5, r.IdAufmass = IdOf(m), r.Menge = 1.5; });
    // It belongs to both the measurement and the empty quantity, which are deleted in the same
    // cascade, but it must appear once in the log.
    const std::string relation = Relation(IdOf(m), IdOf(empty));
    const std::string other = Quantity([&](TLvTeilmengeRecord& r) { r.IdLVBeschr = 6, r.IdAufmass = IdOf(m); });
    // The measurement goes last, after the relation and the empty quantity. The one with 1.5 is
    // unlinked without a delete and so appears just in the check below.
    ExpectDeletes([&] { return measurements->DeleteRec('1', Key(m)); },
                  {InLvEx('C', relation), InLvEx('B', empty), InLvEx('A', m)});
    EXPECT_EQ(Stored(full).IdAufmass.get(), DK_L_NULL);
    EXPECT_EQ(Stored(other).IdAufmass.get(), IdOf(m)) << "only the measurement's own position is searched";
}

TEST_F(LvTeilmengeTest, AComponentDeleteUnlinksTheBillsPartialQuantities)
{
    auto r = InitialRecord<TBauteilRecord>();
    r.KzListe = 'B';
    r.ZuBT = kRootParent;
    r.NrZuBT = 1;
    const std::string component = Insert(kTTbBauteilClass, Slot::GlobalDbTovan, 'D', r);
    const std::int32_t id = IdOf(component);
    auto part = InitialRecord<TTeilmengeRecord>();
    part.IdBT = id;
    part.NrBT = 1;
    const std::string tovanPart = Insert(kTTbTeilmengeClass, Slot::GlobalDbTovan, 'G', part);
    // Its position does not keep it once the component is gone, while the locality of the next one
    // does.
    const std::string alone = Quantity([&](TLvTeilmengeRecord& q) { q.IdBT = id, q.IdLVBeschr = 4; });
    const std::string located = Quantity([&](TLvTeilmengeRecord& q) { q.IdBT = id, q.IdLkt = 3; });
    const std::string sibling = Quantity([&](TLvTeilmengeRecord& q) { q.IdBT = id + 1; });
    // The cascade crosses databases: the component's own part in GlobalDbTovan goes first, then
    // the bill's quantity in GlobalDbLvEx, and the component itself at the end.
    ExpectDeletes([&] { return Table<TTbBauteil>(kTTbBauteilClass, Slot::GlobalDbTovan, 'D')->DeleteRec('1', Key(component)); },
                  {{Slot::GlobalDbTovan, 'G', tovanPart}, InLvEx('B', alone), {Slot::GlobalDbTovan, 'D', component}});
    EXPECT_EQ(Stored(located).IdBT.get(), DK_L_NULL);
    EXPECT_EQ(Stored(located).IdLkt.get(), 3);
    EXPECT_EQ(Stored(sibling).IdBT.get(), id + 1);
}

TEST_F(LvTeilmengeTest, OldVersionsAreRefusedAndTheReserveIsClearedBelow807)
{
    auto q = Quantities();
    TStdTbCore* core = StdTbCoreOf(q.Owned.get());
    for (const std::int32_t version : {700, 735, 802}) {
        core->SetTbVarRecLen(200);
        EXPECT_THROW(core->Convert(version), ERecordVersionRefused) << version;
    }
    // 803 is the first version tried here that is accepted, next to the refused 802.
    EXPECT_TRUE(core->Convert(803));
    EXPECT_TRUE(core->Convert(kCurrencyConvertVersion));

    // The new record (48-byte header) behind the old one: below 807 the 54 bytes from 738 go.
    struct TCase {
        std::int32_t Version;
        bool Cleared;
    };
    for (const TCase c : {TCase{803, true}, TCase{806, true}, TCase{807, false}}) {
        // Old and new bodies have different fill bytes, neither of them zero, so cleared bytes can
        // be told from kept ones and from bytes copied out of the old record.
        std::vector<std::uint8_t> oldRecord(792, 0x11);
        std::vector<std::uint8_t> newRecord(792, 0x55);
        const ComPtr<IRcrdHeader> oldHeader = CoCreateRcrdHeader::create(oldRecord.data(), kStdTbNewHeaderVersion);
        const ComPtr<IRcrdHeader> newHeader = CoCreateRcrdHeader::create(newRecord.data(), kStdTbNewHeaderVersion);
        // Taken after the headers are created and starting at 48, so changes in the header area do
        // not enter the comparison.
        const std::string before(newRecord.begin() + 48, newRecord.end());
        EXPECT_TRUE(q->ConvertRecord(c.Version, oldHeader.get(), newHeader.get()));
        std::string want = before;
        // The body string starts at byte 48, so record offset 738 is index 690, and 792 - 738 = 54
        // bytes up to the end are cleared.
        if (c.Cleared) std::fill(want.begin() + (738 - 48), want.end(), '\0');
        EXPECT_EQ(std::string(newRecord.begin() + 48, newRecord.end()), want) << c.Version;
    }
}

TEST_F(LvTeilmengeTest, IntegrityChecksOfBothTables)
{
    // Runs one record through the table's validation with pred as its predecessor. The inputs are
    // const; corrections made by the checker show up in the returned copy.
    const auto check = [&](auto table, const auto& r, const auto& pred, kwtest::TRecordingDataCheck& dc) {
        using TRecord = std::decay_t<decltype(r)>;
        ComPtr<TBytesRecord> record(new TBytesRecord(r));
        ComPtr<TBytesRecord> before(new TBytesRecord(pred));
        table->DoValidateRecord(&dc, record.get(), before.get());
        return record->template As<TRecord>();
    };
    auto r = InitialRecord<TLvTeilmengeRecord>();
    r.Id = 4;
    r.IdBT = 1;
    r.IdLkt = 2;
    r.IdLVBeschr = 3;
    r.IdDrawing = 5;
    r.IdEntity = 6;
    r.IdAufmass = 7;
    r.PosKz = 'Q';
    auto pred = InitialRecord<TLvTeilmengeRecord>();
    pred.Id = 3;
    kwtest::TRecordingDataCheck dc;
    // Prepared answers by field name: the checker replaces code 'Q' by a blank and the measurement
    // by null, which the table has to write back.
    dc.CodeResults["PosKz"] = ' ';
    dc.ForeignKeyResults["IdAufmass"] = DK_L_NULL;
    const TLvTeilmengeRecord after = check(Quantities(), r, pred, dc);
    // The order of the calls counts as well. CheckId gets the own Id and that of the predecessor.
    // The drawing is checked with the SmallInt null 32767 where the other references have
    // 2147483647, and both parts of the CAD identity go to TTbMatR.
    const std::vector<std::string> want = {
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        "CheckForeignKey(IdBT,1,2147483647,D,TTbBauteil)",
        "CheckForeignKey(IdLkt,2,2147483647,D,TTbLkt)",
        "CheckForeignKey(IdLVBeschr,3,2147483647,A,TTbLvBeschr)",
        "CheckForeignKey(IdCAD.IdDrawing,5,32767,R,TTbMatR)",
        "CheckForeignKey(IdCAD.IdEntity,6,2147483647,R,TTbMatR)",
        "CheckForeignKey(IdAufmass,7,2147483647,M,TTbAufmass)",
        "CheckCode(PosKz,Q, ,N=Nachtrag, L=Entfällt, Z=Zuschläge und Rundungen,)",
    };
    EXPECT_EQ(dc.Calls, want);
    EXPECT_EQ(after.PosKz, ' ') << "the checker's answers are stored";
    EXPECT_EQ(after.IdAufmass.get(), DK_L_NULL);

    auto m = InitialRecord<TMarkupSubQtyRecord>();
    m.Id = 9;
    m.KzBezug = 'P';
    m.IDBezug = 12;
    m.IdRef = 8;
    auto mpred = InitialRecord<TMarkupSubQtyRecord>();
    mpred.Id = 8;
    kwtest::TRecordingDataCheck mc;
    mc.ForeignKeyResults["IdRef"] = DK_L_NULL;
    const TMarkupSubQtyRecord mafter =
        check(Table<TTbMarkupSubQty>(kTTbMarkupSubQtyClass, Slot::GlobalDbLV, 'M'), m, mpred, mc);
    // Here SetInfo with the kind comes before the checks, and IdRef points back into the markup
    // table itself. The "#4" is the initial kind "\x04" in readable form.
    const std::vector<std::string> mwant = {
        "SetRecordId(9)",
        "SetInfo(KzBezug='P')",
        "CheckId(Id,9,8)",
        "CheckCode(KzBezug,P,#4,P=Position,)",
        "CheckForeignKey(IDBezug,12,2147483647,A,TTbLvBeschr)",
        "CheckForeignKey(IdRef,8,2147483647,A,TTbMarkupSubQty)",
    };
    EXPECT_EQ(mc.Calls, mwant);
    EXPECT_EQ(mafter.IdRef.get(), DK_L_NULL);
}

}  // namespace
}  // namespace kw
