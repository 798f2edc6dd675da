// The delete cascades of the measurement, text and component tables in the table world: each
// owner goes with exactly its children, in the cascade's order as the delete notices show it,
// and its sibling keeps everything. Also: keys that select everything delete nothing, a text line
// of 0 and of 5000 bytes, and the duplicates of a position's measurements removed by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/DeleteAllLoop.h"
#include "Exception.h"
#include "QUtils.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Lv.h"
#include "components/tb_Bauteil.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::IdOf;
using kwtest::tablebytes::TTableOf;

using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

class TableCascadesTest : public ::testing::Test {
protected:
    // Inserts the record; its index-'1' key. Tables numbered by Id get a new one; the others
    // (texts, lines, links) take their key from the record.
    template <class TRecord>
    std::string Insert(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter, TRecord r)
    {
        TOwnedTable t(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                    static_cast<std::int32_t>(sizeof r)));
        // The record header as a new record of the table has it.
        std::vector<std::uint8_t> fresh(sizeof r);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        const bool numbered = aLetter != 'I' && aLetter != 'K' && !(aLetter == 'J' && aSlot == Slot::GlobalDbTovan);
        const string255 key = t->UpDateRec(&r, numbered ? '1' : static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0) << aClass.ClassName;
        return std::string(key.bytes());
    }
    template <class TTable>
    TTableOf<TTable> Table(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter)
    {
        return {TOwnedTable(aClass.Create(world_.Db(aSlot), aLetter,
                                          kwtest::WorldKindRecordLength(world_.Kind(aSlot)), TTable::kRecLen))};
    }

    std::string Sheet()
    {
        return Insert(kTTbAufmassHeaderClass, Slot::GlobalDbLvEx, 'D', InitialRecord<TAufmassHeaderRecord>());
    }
    std::string Measurement(std::int32_t sheet, std::int32_t position = DK_L_NULL)
    {
        auto r = InitialRecord<TAufmassRecord>();
        r.IdAufmassHeader = sheet;
        r.IDLvBeschr = position;
        return Insert(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A', r);
    }
    std::string Text(std::int32_t owner, char kind, Slot slot = Slot::GlobalDbTexte)
    {
        auto r = InitialRecord<TTexteRecord>();
        r.IdBezug = owner;
        r.KzBezug = kind;
        r.Sprache = 1;
        r.LfdNr = 1;
        r.Text = AnsiString::FromBytes("text");
        return Insert(kTTbTexteClass, slot, 'I', r);
    }
    std::string Relation(std::int32_t measurement)
    {
        auto r = InitialRecord<TATBeziehungRecord>();
        r.IDAufmass = measurement;
        r.IDLvTeilmenge = 1;
        return Insert(kTTbATBeziehungClass, Slot::GlobalDbLvEx, 'C', r);
    }
    // A measurement of the sheet with a text and a relation; the keys in the order the cascade
    // deletes them (texts, relations, the measurement).
    std::vector<TWorldKey> MeasurementFamily(std::int32_t sheet, std::int32_t position = DK_L_NULL)
    {
        const std::string m = Measurement(sheet, position);
        const std::int32_t id = KeyToInt(Key(m), 11, 1);
        return {{Slot::GlobalDbTexte, 'I', Text(id, 'M')}, {Slot::GlobalDbLvEx, 'C', Relation(id)},
                {Slot::GlobalDbLvEx, 'A', m}};
    }
    std::string Component(char list, std::int32_t parent, std::uint16_t nr)
    {
        auto r = InitialRecord<TBauteilRecord>();
        r.KzListe = list;
        r.ZuBT = parent;
        r.NrZuBT = nr;
        return Insert(kTTbBauteilClass, Slot::GlobalDbTovan, 'D', r);
    }
    std::string PartialQuantity(std::int32_t component, std::uint16_t nr)
    {
        auto r = InitialRecord<TTeilmengeRecord>();
        r.IdBT = component;
        r.NrBT = nr;
        return Insert(kTTbTeilmengeClass, Slot::GlobalDbTovan, 'G', r);
    }
    std::string Link(std::int32_t tm, std::int32_t tl)
    {
        auto r = InitialRecord<TTLanTMRecord>();
        r.IdTM = tm;
        r.IdTL = tl;
        return Insert(kTTbTLanTMClass, Slot::GlobalDbTovan, 'J', r);
    }

    // Runs aDelete and checks that exactly aGone went, in that order.
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    kwtest::TTableWorld world_;
};

// The owners of the world's families: deleting one by its key on Index takes every child of its
// family in row order, then the owner; the sibling's family stays.
struct TFamilyCase {
    const char* Name;
    const kwtest::TWorldFamily& (*Family)();
    char Index;
};
const TFamilyCase kFamilyCases[] = {
    {"project", kwtest::ProjectFamily, '1'},
    {"bill", kwtest::BillFamily, '1'},
    {"bidder", kwtest::BidderFamily, '1'},
};

TEST_F(TableCascadesTest, AnOwnerGoesWithEveryChildOfItsFamilyInCascadeOrder)
{
    std::int32_t owner = 5;
    for (const TFamilyCase& c : kFamilyCases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TWorldKey> mine = world_.Seed(c.Family(), owner);
        world_.Seed(c.Family(), owner + 1);
        std::vector<TWorldKey> gone(mine.begin() + 1, mine.end());
        gone.push_back(mine[0]);
        const kwtest::TWorldRow& row = c.Family().Rows[0];
        TOwnedTable table(row.Class->Create(world_.Db(row.Slot), row.Letter,
                                            kwtest::WorldKindRecordLength(world_.Kind(row.Slot)), row.TbRecLen));
        ExpectDeletes([&] { return StdTbCoreOf(table.get())->DeleteRec(c.Index, Key(IdText(owner))); }, gone);
        owner += 2;
    }
}

// A delete whose key names no single owner deletes nothing, at any step of any cascade. Every
// family is seeded for the owners d, 10d and 10d + 1 (d = 10, 12, ...: the first ten digits of
// 10d's Id key decode as d). Then every table of the families, owners and children, is asked to
// delete by keys that name no owner: the empty key, a fill character, the first ten digits of
// each 10d, an Id no record has and an Id with another kind's letter in front. Not one record of
// any table may go.
TEST_F(TableCascadesTest, AKeyThatNamesNoSingleOwnerDeletesNothingAnywhere)
{
    using F = const kwtest::TWorldFamily& (*)();
    const F families[] = {kwtest::ProjectFamily,  kwtest::BillFamily,        kwtest::ContractFamily,
                          kwtest::InvoiceFamily,  kwtest::BidderFamily,      kwtest::PositionFamily,
                          kwtest::LocalityFamily, kwtest::SectionFamily,     kwtest::DescriptionFamily,
                          kwtest::CompanyFamily,  kwtest::MaterialFamily,    kwtest::ComponentFamily};
    std::vector<string255> keys = {string255{}, Key(std::string(1, DK_FILL_CHAR)), Key(IdText(999)),
                                   Key("B" + IdText(100).substr(1))};
    std::int32_t d = 10;
    for (const F family : families) {
        for (const std::int32_t owner : {d, 10 * d, 10 * d + 1}) world_.Seed(family(), owner);
        keys.push_back(Key(IdText(10 * d).substr(0, 10)));
        d += 2;
    }
    // The tables asked: each family's owner table and every child table (a child's own delete,
    // with or without a cascade, is held to the same rule).
    std::vector<kwtest::TWorldRow> owners;
    for (const F family : families)
        for (const kwtest::TWorldRow& row : family().Rows) {
            const bool known = std::any_of(owners.begin(), owners.end(), [&](const kwtest::TWorldRow& o) {
                return o.Class == row.Class && o.Slot == row.Slot && o.Letter == row.Letter;
            });
            if (!known) owners.push_back(row);
        }
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    world_.ClearDeletes();
    for (const kwtest::TWorldRow& o : owners) {
        SCOPED_TRACE(o.Name);
        TOwnedTable table(o.Class->Create(world_.Db(o.Slot), o.Letter,
                                          kwtest::WorldKindRecordLength(world_.Kind(o.Slot)), o.TbRecLen));
        for (const string255& key : keys) {
            SCOPED_TRACE(testing::PrintToString(std::string(key.bytes())));
            StdTbCoreOf(table.get())->DeleteRec('1', key);
            ASSERT_EQ(world_.DeletedKeys(), std::vector<TWorldKey>{});
        }
    }
    EXPECT_EQ(world_.Snapshot(), before);
}

TEST_F(TableCascadesTest, OnlyABillsIdKeyReachesItsDependants)
{
    const std::vector<TWorldKey> mine = world_.Seed(kwtest::BillFamily(), 5);
    const std::vector<TWorldKey> orphans =
        world_.Seed({"orphans", std::vector<kwtest::TWorldRow>(kwtest::BillFamily().Rows.begin() + 1,
                                                                kwtest::BillFamily().Rows.end())},
                    9);
    const TTableOf<TTbLV> bills{TOwnedTable(kTTbLVClass.Create(
        world_.Db(Slot::GlobalDbLV), 'A', kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbLV)), kTbLvRecLen))};
    // Keys that select everything, the bill's project number and a shorter Id key take nothing.
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    world_.ClearDeletes();
    EXPECT_TRUE(bills->DeleteRec('1', Key(std::string(11, DK_FILL_CHAR))));
    EXPECT_TRUE(bills->DeleteRec('1', string255{}));
    EXPECT_FALSE(bills->DeleteRec('2', Key(IdText(100005))));
    EXPECT_FALSE(bills->DeleteRec('1', Key(IdText(5).substr(0, 10))));
    EXPECT_TRUE(world_.Deletes().empty());
    EXPECT_EQ(world_.Snapshot(), before);
    // The Id key of a missing bill: its texts, text header and sheet go; the rights are keyed by
    // the Id read, and nothing was read.
    ExpectDeletes([&] { return bills->DeleteRec('1', Key(IdText(9))); },
                  std::vector<TWorldKey>(orphans.begin(), orphans.end() - 1), false);
    (void)mine;
}

TEST_F(TableCascadesTest, AnInsertFromTheRecordNumbersANullIdOnWhateverIndex)
{
    // A sheet handed in with a null Id gets the next Id, whether it is written by its Id ('1') or
    // by its bill and number ('2'): in the stored record, in the caller's record and in the key
    // returned (the key of the index written by); its other fields stay as given.
    auto sheets = Table<TTbAufmassHeader>(kTTbAufmassHeaderClass, Slot::GlobalDbLvEx, 'D');
    struct TCase {
        char Index;
        std::int16_t BlattNr;
        std::int32_t Id;
    };
    for (const TCase& c : {TCase{'1', 1, 1}, TCase{'2', 2, 2}, TCase{'2', 3, 3}, TCase{'1', 4, 4}}) {
        SCOPED_TRACE(c.BlattNr);
        auto sheet = InitialRecord<TAufmassHeaderRecord>();
        sheets->InitRec(&sheet);
        sheet.IdLv = 7;
        sheet.BlattNr = c.BlattNr;
        const std::string key(sheets->UpDateRec(&sheet, static_cast<char>(c.Index | kStdTbFromRecord), {}).bytes());
        EXPECT_EQ(sheets->LastError(), 0);
        EXPECT_EQ(key, c.Index == '1' ? IdText(c.Id) : IdText(7) + std::string(SmallIntToKey(6, c.BlattNr).bytes()));
        EXPECT_EQ(sheet.Id.get(), c.Id);
        TAufmassHeaderRecord back{};
        ASSERT_EQ(sheets->GetRec(&back, '1', Key(IdText(c.Id))), 0);
        EXPECT_EQ(back.IdLv.get(), 7);
        EXPECT_EQ(back.BlattNr.get(), c.BlattNr);
    }
    // A record that carries its Id is stored under it, by either index.
    for (const char index : {'1', '2'}) {
        auto sheet = InitialRecord<TAufmassHeaderRecord>();
        sheets->InitRec(&sheet);
        sheet.Id = index == '1' ? 40 : 41;
        sheet.IdLv = 8;
        sheet.BlattNr = static_cast<std::int16_t>(sheet.Id.get());
        sheets->UpDateRec(&sheet, static_cast<char>(index | kStdTbFromRecord), {});
        TAufmassHeaderRecord back{};
        EXPECT_EQ(sheets->GetRec(&back, '1', Key(IdText(sheet.Id.get()))), 0) << index;
    }
}

TEST_F(TableCascadesTest, ASheetGoesWithItsMeasurementsTheirTextsAndRelations)
{
    const std::string sheet = Sheet();
    const std::string sibling = Sheet();
    std::vector<TWorldKey> gone = MeasurementFamily(IdOf(sheet));
    const std::vector<TWorldKey> second = MeasurementFamily(IdOf(sheet));
    MeasurementFamily(IdOf(sibling));
    // Last key first: the second measurement's family, then the first's, then the sheet.
    gone.insert(gone.begin(), second.begin(), second.end());
    gone.push_back({Slot::GlobalDbLvEx, 'D', sheet});
    ExpectDeletes([&] { return DeleteAllAufmassHeader('1', Key(sheet)); }, gone);
}

TEST_F(TableCascadesTest, MeasurementIndexesZeroAndOne)
{
    const std::int32_t sheet = IdOf(Sheet());
    // '0' with a position (no partial quantity points to it yet) and '1': the whole family.
    std::int32_t position = 77;
    for (const char index : {'0', '1'}) {
        const std::vector<TWorldKey> family = MeasurementFamily(sheet, position++);
        MeasurementFamily(sheet, position++);
        ExpectDeletes([&] { return Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A')->DeleteRec(index, Key(family[2].Key)); },
                      family);
    }
    // A second measurement of one position on one sheet is refused; writing the first again is not.
    const std::string first = Measurement(sheet, 90);
    EXPECT_THROW(Measurement(sheet, 90), Exception);
    TAufmassRecord again{};
    ASSERT_EQ(Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A')->GetRec(&again, '1', Key(first)), 0);
    again.Wert = 3.5;
    EXPECT_EQ(std::string(Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A')->UpDateRec(&again, '1', Key(first)).bytes()),
              first);
    // '9': the record without its cascade.
    const std::vector<TWorldKey> plain = MeasurementFamily(sheet, 178);
    ExpectDeletes([&] { return Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A')->DeleteRec('9', Key(plain[2].Key)); },
                  {plain[2]});
    // '0' without a position: the record alone; its text and relation stay (last:
    // a later measurement could take its Id again).
    const std::vector<TWorldKey> bare = MeasurementFamily(sheet);
    ExpectDeletes([&] { return Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A')->DeleteRec('0', Key(bare[2].Key)); },
                  {bare[2]});
}

TEST_F(TableCascadesTest, ADeductionGoesWithItsTwoKindsOfTexts)
{
    auto r = InitialRecord<TAbzugRecord>();
    r.KzBezug = 'R';
    r.IdBezug = 4;
    r.SubTyp = 'L';
    r.LfdNr = 1;
    const std::string abzug = Insert(kTTbAbzugClass, Slot::GlobalDbLvEx, 'G', r);
    r.LfdNr = 2;
    r.Id = DK_L_NULL;
    const std::string sibling = Insert(kTTbAbzugClass, Slot::GlobalDbLvEx, 'G', r);
    const std::string a = Text(IdOf(abzug), 'A');
    const std::string x = Text(IdOf(abzug), 'X');
    const std::string siblingText = Text(IdOf(sibling), 'A');
    Text(IdOf(abzug), 'M');  // another kind of text of the same id stays
    ExpectDeletes([&] { return Table<TTbAbzug>(kTTbAbzugClass, Slot::GlobalDbLvEx, 'G')->DeleteRec('1', Key(abzug)); },
                  {{Slot::GlobalDbTexte, 'I', a}, {Slot::GlobalDbTexte, 'I', x}, {Slot::GlobalDbLvEx, 'G', abzug}});
    // By contract or invoice: the deductions of 'R' + 4.
    ExpectDeletes([&] { return DeleteAllAbzug('2', Key("R" + IdText(4))); },
                  {{Slot::GlobalDbTexte, 'I', siblingText}, {Slot::GlobalDbLvEx, 'G', sibling}});
}

TEST_F(TableCascadesTest, ClearingAnInvoiceOrContractNullsTheReferenceOfEveryMatch)
{
    const auto measurement = [&](std::int32_t invoice, std::int32_t contract) {
        auto r = InitialRecord<TAufmassRecord>();
        r.IdRechnung = invoice;
        r.IdVertrag = contract;
        return Insert(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A', r);
    };
    const std::string a = measurement(5, 8);
    const std::string b = measurement(5, 9);
    const std::string c = measurement(6, 8);
    auto sheet = InitialRecord<TAufmassHeaderRecord>();
    sheet.IdRechnung = 5;
    const std::string s = Insert(kTTbAufmassHeaderClass, Slot::GlobalDbLvEx, 'D', sheet);
    EXPECT_TRUE(ClearAufmassBezug(Key(IdText(5)), 'R'));
    EXPECT_TRUE(ClearAufmassBezug(Key(IdText(8)), 'V'));
    EXPECT_TRUE(ClearAufmassBezug(Key(IdText(9)), 'X')) << "another kind does nothing";
    EXPECT_TRUE(ClearAufmassHeaderRechnung(Key(IdText(5))));
    auto table = Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A');
    struct TWant {
        std::string Key;
        std::int32_t Rechnung, Vertrag;
    };
    for (const TWant& w : {TWant{a, DK_L_NULL, DK_L_NULL}, TWant{b, DK_L_NULL, 9}, TWant{c, 6, DK_L_NULL}}) {
        TAufmassRecord r{};
        ASSERT_EQ(table->GetRec(&r, '1', Key(w.Key)), 0);
        EXPECT_EQ(r.IdRechnung.get(), w.Rechnung) << w.Key;
        EXPECT_EQ(r.IdVertrag.get(), w.Vertrag) << w.Key;
    }
    TAufmassHeaderRecord h{};
    ASSERT_EQ(Table<TTbAufmassHeader>(kTTbAufmassHeaderClass, Slot::GlobalDbLvEx, 'D')->GetRec(&h, '1', Key(s)), 0);
    EXPECT_EQ(h.IdRechnung.get(), DK_L_NULL);
    EXPECT_TRUE(world_.Deletes().empty());
}

TEST_F(TableCascadesTest, KeysThatSelectEverythingDeleteNothing)
{
    const std::string sheet = Sheet();
    MeasurementFamily(IdOf(sheet));
    Component('B', kRootParent, 1);
    const std::string fill(11, DK_FILL_CHAR);
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    EXPECT_TRUE(DeleteAllAufmass('6', string255{}));
    EXPECT_TRUE(DeleteAllAufmass('2', Key(fill)));
    EXPECT_TRUE(DeleteAllTexte('1', Key(fill + "M")));
    EXPECT_TRUE(DeleteAllTextzeile('1', string255{}));
    EXPECT_TRUE(DeleteAllBauteil('3', Key("T" + fill)));
    EXPECT_TRUE(DeleteAllTeilmenge('2', Key(fill)));
    EXPECT_FALSE(Table<TTbAbzug>(kTTbAbzugClass, Slot::GlobalDbLvEx, 'G')->DeleteRec('1', string255{}));
    EXPECT_FALSE(Table<TTbTexte>(kTTbTexteClass, Slot::GlobalDbTexte, 'I')->DeleteRec('1', Key(IdText(1))))
        << "a text key without its kind deletes nothing";
    EXPECT_EQ(world_.Snapshot(), before);
    EXPECT_TRUE(world_.Deletes().empty());
}

TEST_F(TableCascadesTest, ATextHeaderGoesWithItsOwnLinesOnly)
{
    auto h = InitialRecord<TTextHeaderRecord>();
    h.IdBezug = 3;
    h.KzBezug = 'L';
    h.Sprache = 1;
    const std::string header = Insert(kTTbTextHeaderClass, Slot::GlobalDbTexte, 'H', h);
    const auto line = [&](char kind, std::int16_t nr) {
        auto r = InitialRecord<TTextzeileRecord>();
        r.IdHeader = IdOf(header);
        r.KzHeader = kind;
        r.KzTyp = 'T';
        r.ZeilenNr = nr;
        return Insert(kTTbTextzeileClass, Slot::GlobalDbTexte, 'K', r);
    };
    std::vector<TWorldKey> gone;
    for (std::int16_t nr = 1; nr <= 5; ++nr) gone.insert(gone.begin(), TWorldKey{Slot::GlobalDbTexte, 'K', line('T', nr)});
    line('E', 1);
    gone.push_back({Slot::GlobalDbTexte, 'H', header});
    ExpectDeletes([&] { return DeleteAllTextHeader('1', Key(header)); }, gone);
}

TEST_F(TableCascadesTest, AComponentGoesWithItsPartialQuantitiesTheirLinksAndItsPartialServices)
{
    const std::string b = Component('B', kRootParent, 1);
    const std::string sibling = Component('B', kRootParent, 2);
    const std::string t1 = Component('T', IdOf(b), 1);
    const std::string t2 = Component('T', IdOf(b), 2);
    const std::string tm = PartialQuantity(IdOf(b), 1);
    const std::string link = Link(IdOf(tm), IdOf(t1));
    const std::string siblingTm = PartialQuantity(IdOf(sibling), 1);
    Component('T', IdOf(sibling), 1);
    Link(IdOf(siblingTm), IdOf(t1));  // another partial quantity's link to the same service stays
    ExpectDeletes([&] { return Table<TTbBauteil>(kTTbBauteilClass, Slot::GlobalDbTovan, 'D')->DeleteRec('1', Key(b)); },
                  {{Slot::GlobalDbTovan, 'J', link},
                   {Slot::GlobalDbTovan, 'G', tm},
                   {Slot::GlobalDbTovan, 'D', t2},
                   {Slot::GlobalDbTovan, 'D', t1},
                   {Slot::GlobalDbTovan, 'D', b}});
}

TEST_F(TableCascadesTest, ASelfParentedOrLoopingComponentEndsItsCascade)
{
    auto bauteil = Table<TTbBauteil>(kTTbBauteilClass, Slot::GlobalDbTovan, 'D');
    const auto parent = [&](const std::string& key, std::int32_t zuBT) {
        TBauteilRecord r{};
        ASSERT_EQ(bauteil->GetRec(&r, '1', Key(key)), 0);
        r.ZuBT = zuBT;
        bauteil->UpDateRec(&r, '1', Key(key));
    };
    const std::string self = Component('T', kRootParent, 1);
    parent(self, IdOf(self));
    ExpectDeletes([&] { return bauteil->DeleteRec('1', Key(self)); }, {{Slot::GlobalDbTovan, 'D', self}});

    const std::string a = Component('T', kRootParent, 1);
    const std::string b = Component('T', IdOf(a), 1);
    parent(a, IdOf(b));
    ExpectDeletes([&] { return bauteil->DeleteRec('1', Key(a)); },
                  {{Slot::GlobalDbTovan, 'D', a}, {Slot::GlobalDbTovan, 'D', b}});
}

TEST_F(TableCascadesTest, APartialQuantityGoesWithItsLinksToItsComponentsServices)
{
    const std::string b = Component('B', kRootParent, 1);
    const std::string t1 = Component('T', IdOf(b), 1);
    const std::string other = Component('T', kRootParent, 9);
    const std::string tm = PartialQuantity(IdOf(b), 1);
    const std::string link = Link(IdOf(tm), IdOf(t1));
    Link(IdOf(tm), IdOf(other));  // a link to a service of another component is no partial-service datum
    ExpectDeletes([&] { return DeleteAllTeilmenge('2', Key(IdText(IdOf(b)))); },
                  {{Slot::GlobalDbTovan, 'J', link}, {Slot::GlobalDbTovan, 'G', tm}});
}

TEST_F(TableCascadesTest, CopyTLDatenCopiesTheSourcesLinksToTheTarget)
{
    const std::string b = Component('B', kRootParent, 1);
    const std::string t1 = Component('T', IdOf(b), 1);
    const std::string t2 = Component('T', IdOf(b), 2);
    const std::string source = PartialQuantity(IdOf(b), 1);
    const std::string target = PartialQuantity(IdOf(b), 2);
    const std::string orphan = PartialQuantity(DK_L_NULL, 3);
    Link(IdOf(source), IdOf(t1));  // t2 has no link of the source: skipped
    auto tm = Table<TTbTeilmenge>(kTTbTeilmengeClass, Slot::GlobalDbTovan, 'G');
    TTbTeilmenge* teilmenge = tm.get();
    EXPECT_FALSE(teilmenge->CopyTLDaten('1', Key(source), Key(orphan)));
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    EXPECT_TRUE(teilmenge->CopyTLDaten('1', Key(source), Key(target)));
    kwtest::TWorldSnapshot expected = before;
    auto& links = expected[{Slot::GlobalDbTovan, 'J'}];
    links.push_back(IdText(IdOf(target)) + IdText(IdOf(t1)));
    std::sort(links.begin(), links.end());
    EXPECT_EQ(world_.Snapshot(), expected);
    (void)t2;
}

TEST_F(TableCascadesTest, TextLinesOfNoAndOfFiveThousandBytesReadBackIdentically)
{
    auto t = Table<TTbTextzeile>(kTTbTextzeileClass, Slot::GlobalDbTexte, 'K');
    TTbTextzeile* lines = t.get();
    for (const std::size_t length : {std::size_t{0}, std::size_t{5000}}) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        TTextzeileRecord r{};
        lines->InitRec(&r);
        r.IdHeader = 1;
        r.KzHeader = 'T';
        r.KzTyp = 'T';
        r.ZeilenNr = static_cast<std::int16_t>(length == 0 ? 1 : 2);
        TTbTextzeile::SetLineText(&r, text);
        const string255 key = lines->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        ASSERT_FALSE(key.empty());
        lines->FreeRecord(&r);

        auto back = InitialRecord<TTextzeileRecord>();
        ASSERT_EQ(lines->GetRec(&back, '1', key), 0);
        EXPECT_EQ(lines->GetTbVarRecLen(), static_cast<std::int32_t>(60 + length));
        EXPECT_EQ(back.Laenge.get(), static_cast<std::int32_t>(length));
        EXPECT_EQ(TTbTextzeile::LineText(&back), text);

        // Rewritten two bytes shorter in place: the block keeps its spare bytes, the line reads back.
        if (length >= 2) {
            const std::string shorter = text.substr(0, length - 2);
            TTbTextzeile::SetLineText(&back, shorter);
            ASSERT_FALSE(lines->UpDateRec(&back, '1', key).empty());
            lines->FreeRecord(&back);
            back = InitialRecord<TTextzeileRecord>();
            ASSERT_EQ(lines->GetRec(&back, '1', key), 0);
            EXPECT_EQ(TTbTextzeile::LineText(&back), shorter);
        }
        lines->FreeRecord(&back);
    }
}

TEST_F(TableCascadesTest, DuplicatesOfAMeasurementAreRemovedAtTheirOwnPositions)
{
    const std::int32_t sheet = IdOf(Sheet());
    auto t = Table<TTbAufmass>(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A');
    TTbAufmass* aufmass = t.get();
    // Two records of one Id: the engine inserts the second beside the first.
    const auto insertRaw = [&](std::int32_t id, double wert) {
        auto r = InitialRecord<TAufmassRecord>();
        r.Id = id;
        r.IDLvBeschr = 55;
        r.IdAufmassHeader = sheet;
        r.Wert = wert;
        std::vector<std::uint8_t> fresh(sizeof r);
        aufmass->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        aufmass->SetTbRecord(&r);
        ASSERT_TRUE(world_.Db(Slot::GlobalDbLvEx)->InsertRec(aufmass));
    };
    insertRaw(10, 2.0);
    insertRaw(10, 1.0);
    insertRaw(11, 5.0);
    std::vector<std::vector<std::uint8_t>> list;
    EXPECT_FALSE(aufmass->GetBatchForIdLvBeschr(55, nullptr));
    world_.ClearDeletes();
    ASSERT_TRUE(aufmass->GetBatchForIdLvBeschr(55, &list));
    ASSERT_EQ(list.size(), 2u);
    const auto field = [](const std::vector<std::uint8_t>& r, std::size_t at) {
        double d;
        std::memcpy(&d, r.data() + at, sizeof d);
        return d;
    };
    EXPECT_EQ(field(list[0], offsetof(TAufmassRecord, Wert)), 1.0) << "the smaller value stays";
    EXPECT_EQ(world_.DeletedKeys(), (std::vector<TWorldKey>{{Slot::GlobalDbLvEx, 'A', IdText(10)}}));
    // What is stored now is the one that stayed.
    list.clear();
    ASSERT_TRUE(aufmass->GetBatchForIdLvBeschr(55, &list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(field(list[0], offsetof(TAufmassRecord, Wert)), 1.0);
    EXPECT_EQ(field(list[1], offsetof(TAufmassRecord, Wert)), 5.0);
}

}  // namespace
}  // namespace kw
