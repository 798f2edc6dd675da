// The delete cascades that reach the variable, relation and owner-slot tables in the table
// world: a variable with its texts, area data, formula texts and formula lines of kind '0', a
// component and a partial quantity with their variables, relations and slots, the catalogue
// component's variables, a bill partial quantity's variables; each in the order the delete
// notices show, every sibling's records intact.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DebugOutputRecorder.h"
#include "FailingReads.h"
#include "QUtils.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "bill/tb_LvTeilmenge.h"
#include "components/tb_Ansatz.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Beziehung.h"
#include "components/tb_CtryRel.h"
#include "components/tb_Flri.h"
#include "components/tb_RebAnsatz.h"
#include "components/tb_Variable.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::IdOf;

using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

class VariableCascadesTest : public ::testing::Test {
protected:
    // Inserts r; its index-'1' key (numbered when aNumbered, else the record's own key).
    template <class TRecord>
    TWorldKey Insert(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter, TRecord r, bool aNumbered)
    {
        TOwnedTable t(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                    static_cast<std::int32_t>(sizeof r)));
        std::vector<std::uint8_t> fresh(sizeof r);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        const string255 key = t->UpDateRec(&r, aNumbered ? '1' : static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0) << aClass.ClassName;
        return {aSlot, aLetter, std::string(key.bytes())};
    }

    TWorldKey Variable(std::int32_t owner, char kz, char typ = ' ', Slot slot = Slot::GlobalDbTovan)
    {
        auto r = InitialRecord<TVariableRecord>();
        r.IdBezug = owner;
        r.KzBezug = kz;
        r.Typ = typ;
        return Insert(kTTbVariableClass, slot, kTbVariableLetter, r, true);
    }
    TWorldKey Text(std::int32_t owner, char kind, Slot slot = Slot::GlobalDbTexte)
    {
        auto r = InitialRecord<TTexteRecord>();
        r.IdBezug = owner;
        r.KzBezug = kind;
        r.Sprache = 1;
        r.LfdNr = 1;
        return Insert(kTTbTexteClass, slot, kTbTexteLetter, r, false);
    }
    TWorldKey Area(std::int32_t variable)
    {
        auto r = InitialRecord<TFlriRecord>();
        r.IdVar = variable;
        return Insert(kTTbFlriClass, Slot::GlobalDbTovan, kTbFlriLetter, r, false);
    }
    TWorldKey FormulaText(std::int32_t owner, char kz, Slot slot = Slot::GlobalDbAnsatz)
    {
        auto r = InitialRecord<TAnsatzRecord>();
        r.IdBezug = owner;
        r.KzBezug = kz;
        return Insert(kTTbAnsatzClass, slot, kTbAnsatzLetter, r, false);
    }
    TWorldKey FormulaLine(std::int32_t owner, char kz)
    {
        auto r = InitialRecord<TRebAnsatzRecord>();
        r.IdBezug = owner;
        r.KzBezug = kz;
        r.SzBezug = 1;
        return Insert(kTTbRebAnsatzClass, Slot::GlobalDbAnsatz, kTbRebAnsatzLetter, r, true);
    }
    TWorldKey Relation(std::int32_t source, char kzSource, std::int32_t target, char kzTarget)
    {
        auto r = InitialRecord<TBeziehungRecord>();
        r.IdQuelle = source;
        r.KzQuelle = kzSource;
        r.IdZiel = target;
        r.KzZiel = kzTarget;
        return Insert(kTTbBeziehungClass, Slot::GlobalDbTovan, kTbBeziehungLetter, r, false);
    }
    TWorldKey Slots(std::int32_t owner, char kz)
    {
        auto r = InitialRecord<TCtryRelRecord>();
        r.IdBezug = owner;
        r.KzBezug = kz;
        return Insert(kTTbCtryRelClass, Slot::GlobalDbTovan, kTbCtryRelLetter, r, false);
    }
    TWorldKey Component(char list, std::int32_t parent, std::uint16_t nr, Slot slot = Slot::GlobalDbTovan)
    {
        auto r = InitialRecord<TBauteilRecord>();
        r.KzListe = list;
        r.ZuBT = parent;
        r.NrZuBT = nr;
        return Insert(kTTbBauteilClass, slot, kTbBauteilLetter, r, true);
    }
    TWorldKey PartialQuantity(std::int32_t component, std::uint16_t nr)
    {
        auto r = InitialRecord<TTeilmengeRecord>();
        r.IdBT = component;
        r.NrBT = nr;
        return Insert(kTTbTeilmengeClass, Slot::GlobalDbTovan, kTbTeilmengeLetter, r, true);
    }

    // Everything of an owner of kind kz: its variable, the relations with it as source and as
    // target and its slots, in the order the owner's cascade deletes them.
    std::vector<TWorldKey> OwnerData(std::int32_t owner, char kz)
    {
        return {Variable(owner, kz), Relation(owner, kz, 900, 'O'), Relation(901, 'A', owner, kz), Slots(owner, kz)};
    }

    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        EXPECT_EQ(NoticeKeys(world_.DeletedKeys()), NoticeKeys(aGone));
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }
    // A delete notice carries a key without its trailing fill characters (a formula text's null
    // partial quantity); the keys compared as the notices show them.
    static std::vector<TWorldKey> NoticeKeys(std::vector<TWorldKey> aKeys)
    {
        for (TWorldKey& k : aKeys) k.Key.erase(k.Key.find_last_not_of(DK_FILL_CHAR) + 1);
        return aKeys;
    }

    kwtest::TTableWorld world_;
};

TEST_F(VariableCascadesTest, AVariableGoesWithItsTextsAreaDataAndFormulas)
{
    const TWorldKey v = Variable(5, 'B');
    const TWorldKey sibling = Variable(5, 'B');
    const std::int32_t id = IdOf(v.Key);
    const std::vector<TWorldKey> gone = {Text(id, 'V'), Area(id), FormulaText(id, 'V'), FormulaLine(id, '0'), v};
    Text(IdOf(sibling.Key), 'V');
    Area(IdOf(sibling.Key));
    FormulaText(IdOf(sibling.Key), 'V');
    FormulaLine(IdOf(sibling.Key), '0');
    // A component's text and formula text with the variable's number stay, and so do the
    // number's formula lines of every kind but '0'.
    Text(id, 'B');
    FormulaText(id, 'B');
    for (const char kz : {'1', '2', 'V'}) FormulaLine(id, kz);
    TOwnedTable t(kTTbVariableClass.Create(world_.Db(Slot::GlobalDbTovan), kTbVariableLetter, kTovanDbRecLen,
                                           TTbVariable::kRecLen));
    ExpectDeletes([&] { return StdTbCoreOf(t.get())->DeleteRec('1', Key(v.Key)); }, gone);
}

TEST_F(VariableCascadesTest, ACatalogueVariableTakesItsCatalogueTextsAndFormulaTexts)
{
    const TWorldKey v = Variable(3, 'B', ' ', Slot::GlobalDbTovanKat);
    const TWorldKey text = Text(IdOf(v.Key), 'V', Slot::GlobalDbTexteKat);
    const TWorldKey formula = FormulaText(IdOf(v.Key), 'V', Slot::GlobalDbAnsatzKat);
    // The working folder's text and formula text of the same number stay.
    Text(IdOf(v.Key), 'V');
    FormulaText(IdOf(v.Key), 'V');
    const TWorldKey sibling = Variable(4, 'B', ' ', Slot::GlobalDbTovanKat);
    FormulaText(IdOf(sibling.Key), 'V', Slot::GlobalDbAnsatzKat);
    ExpectDeletes([&] { return DeleteAllKatVariable('2', Key(IdText(3) + "B")); }, {text, formula, v});
}

TEST_F(VariableCascadesTest, AComponentAndItsPartialQuantityTakeTheirVariablesRelationsAndSlots)
{
    const TWorldKey b = Component('B', kRootParent, 1);
    const TWorldKey sibling = Component('B', kRootParent, 2);
    const std::int32_t id = IdOf(b.Key);
    std::vector<TWorldKey> own = OwnerData(id, 'B');
    const TWorldKey tm = PartialQuantity(id, 1);
    std::vector<TWorldKey> tmData = OwnerData(IdOf(tm.Key), 'T');
    OwnerData(IdOf(sibling.Key), 'B');
    OwnerData(IdOf(PartialQuantity(IdOf(sibling.Key), 1).Key), 'T');
    OwnerData(id, 'O');  // a locality with the component's number keeps its data
    // Variable, relations, the partial quantity's cascade, then the component's slots.
    std::vector<TWorldKey> gone = {own[0], own[1], own[2]};
    gone.insert(gone.end(), tmData.begin(), tmData.end());
    gone.push_back(tm);
    gone.push_back(own[3]);
    gone.push_back(b);
    TOwnedTable t(kTTbBauteilClass.Create(world_.Db(Slot::GlobalDbTovan), kTbBauteilLetter, kTovanDbRecLen,
                                          TTbBauteil::kRecLen));
    ExpectDeletes([&] { return StdTbCoreOf(t.get())->DeleteRec('1', Key(b.Key)); }, gone);
}

TEST_F(VariableCascadesTest, AComponentWhoseOwnerReadFailsIsNotDeletedAndNothingOfItGoes)
{
    const TWorldKey b = Component('B', kRootParent, 1);
    const std::int32_t id = IdOf(b.Key);
    OwnerData(id, 'B');
    OwnerData(IdOf(PartialQuantity(id, 1).Key), 'T');
    Text(id, 'B');
    IStdDB* tovan = world_.Db(Slot::GlobalDbTovan);
    TOwnedTable t(kTTbBauteilClass.Create(tovan, kTbBauteilLetter, kTovanDbRecLen, TTbBauteil::kRecLen));
    TStdTbCore* core = StdTbCoreOf(t.get());
    TBauteilRecord stored{};
    ASSERT_EQ(core->GetRec(&stored, '1', Key(b.Key)), 0);

    // The component's own read fails once, as on a bad disk; the reads after it would succeed.
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    world_.ClearDeletes();
    bool deleted = true;
    {
        kwtest::FailingReads failing;
        failing.FailDataReads(tovan, 1);
        deleted = core->DeleteRec('1', Key(b.Key));
        EXPECT_EQ(failing.Refused(), 1);
    }
    EXPECT_FALSE(deleted);
    EXPECT_NE(core->LastError(), 0) << "the failed read is reported";
    EXPECT_TRUE(world_.DeletedKeys().empty());
    EXPECT_EQ(world_.Snapshot(), before) << "the component and everything of it are still there";
    TBauteilRecord after{};
    ASSERT_EQ(core->GetRec(&after, '1', Key(b.Key)), 0);
    EXPECT_EQ(std::memcmp(&after, &stored, sizeof stored), 0) << "the component's bytes are unchanged";
}

TEST_F(VariableCascadesTest, ACatalogueComponentTakesItsCatalogueVariables)
{
    const TWorldKey b = Component('B', kRootParent, 1, Slot::GlobalDbTovanKat);
    const TWorldKey v = Variable(IdOf(b.Key), 'B', ' ', Slot::GlobalDbTovanKat);
    const TWorldKey text = Text(IdOf(v.Key), 'V', Slot::GlobalDbTexteKat);
    Variable(IdOf(b.Key), 'B');  // the working folder's variable stays
    Variable(IdOf(b.Key), 'T', ' ', Slot::GlobalDbTovanKat);
    TOwnedTable t(kTTbBauteilClass.Create(world_.Db(Slot::GlobalDbTovanKat), kTbBauteilLetter, kTovanDbRecLen,
                                          TTbBauteil::kRecLen));
    auto* table = static_cast<TTbBauteil*>(t.get());
    ExpectDeletes([&] { return table->DeleteKatBTRec('1', Key(b.Key)); }, {text, v, b});
}

TEST_F(VariableCascadesTest, ABillPartialQuantityTakesItsVariables)
{
    auto r = InitialRecord<TLvTeilmengeRecord>();
    const TWorldKey tm = Insert(kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, kTbLvTeilmengeLetter, r, true);
    const TWorldKey other = Insert(kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, kTbLvTeilmengeLetter, r, true);
    const TWorldKey v = Variable(IdOf(tm.Key), 'M', 'T');
    Variable(IdOf(tm.Key), 'M', 'B');  // another type of the same owner stays
    Variable(IdOf(other.Key), 'M', 'T');
    ExpectDeletes([&] { return DeleteAllLvTeilmenge('1', Key(tm.Key)); }, {v, tm});
}

}  // namespace
}  // namespace kw
