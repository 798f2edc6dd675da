// The locality tables: new records and keys of the localities, their costs and the embedding's
// link tables; the refusal of old records; the locality cascade in the table world (its
// variables, area sums, stream data and code slots among its children; by Id and by name, the
// first locality never deleted, a link target shared by two localities, texts out of the
// Integer range) with the order the delete notices show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "BytesRecord.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "RecordingDataCheck.h"
#include "ReferenceLktLinkTables.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "c_AvaDBType.h"
#include "components/tb_CtryRel.h"
#include "components/tb_Lkt.h"
#include "components/tb_Variable.h"
#include "std_tb.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;

using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// Each test gets its own empty world and drives the real table classes against it. The small
// writers below store one record apiece and hand back its key, and those keys then serve as the
// expected result of a delete. Deletes run inside ExpectDeletes, which compares both the delete
// notices and the whole content of the world.
class LktTablesTest : public ::testing::Test {
protected:
    // The key record length comes from the world's kind for the Tovan slot, while aTbRecLen is the
    // size of the table's own record. The returned owner must outlive any core pointer taken from
    // it.
    TOwnedTable Make(const TStdTBClassInfo& aClass, char aLetter, std::int32_t aTbRecLen)
    {
        return TOwnedTable(aClass.Create(world_.Db(Slot::GlobalDbTovan), aLetter,
                                         kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTovan)), aTbRecLen));
    }
    // Loads the record into a temporary table and lets the core build the key for aIndex; nothing
    // is written. The result is copied into a std::string because the table ends with this call.
    template <class TRecord>
    std::string KeyOf(const TStdTBClassInfo& aClass, char aLetter, const TRecord& r, char aIndex)
    {
        TOwnedTable t = Make(aClass, aLetter, static_cast<std::int32_t>(sizeof r));
        TStdTbCore* core = StdTbCoreOf(t.get());
        core->SetTbRecord(&r);
        return std::string(core->KeyString(aIndex).bytes());
    }
    // Writes the record under the key it makes (its Id as given).
    template <class TRecord>
    std::string Write(const TStdTBClassInfo& aClass, char aLetter, TRecord r)
    {
        TOwnedTable t = Make(aClass, aLetter, static_cast<std::int32_t>(sizeof r));
        std::vector<std::uint8_t> fresh(sizeof r);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        // Only the header is taken from the freshly initialised buffer. Copying more would wipe
        // the fields the test has set, and leaving the copy out would write r with the header it
        // came in with.
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        // The flag kStdTbFromRecord is or-ed into the index character and the key argument stays
        // empty, so the key is made from the record's own fields and returned.
        const string255 key = StdTbCoreOf(t.get())->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0) << aClass.ClassName;
        return std::string(key.bytes());
    }
    // The parent is kLktRoot, so the locality stands on its own and a test needs no parent record
    // for it.
    std::string Locality(std::int32_t id, const std::string& name)
    {
        auto r = InitialRecord<TLktRecord>();
        r.Id = id;
        r.ZuLkt = kLktRoot;
        r.Bezeichnung.AssignBytes(name);
        return Write(kTTbLktClass, kTbLktLetter, r);
    }
    // Writes the link alone. The target record it names is a separate row that a test adds with
    // Target, so links and targets can be combined freely.
    std::string Link(std::int32_t id, const std::string& target)
    {
        auto r = InitialRecord<TLktLinkRecord>();
        r.IdLkt = id;
        r.Ziel.AssignBytes(target);
        return Write(kTTbLktLinkClass, kTbLktLinkLetter, r);
    }
    std::string Target(const std::string& target)
    {
        auto r = InitialRecord<TLktLinkZielRecord>();
        r.Ziel.AssignBytes(target);
        return Write(kTTbLktLinkZielClass, kTbLktLinkZielLetter, r);
    }
    // Text headers live in the texts database, so Make and Write, which are bound to the Tovan
    // slot, cannot serve here. The header copy follows the same pattern as in Write: initialise a
    // scratch buffer, then take over its header bytes only.
    std::string TextHeader(std::int32_t idBezug, char kind)
    {
        auto r = InitialRecord<TTextHeaderRecord>();
        r.IdBezug = idBezug;
        r.KzBezug = kind;
        r.Sprache = 1;
        TOwnedTable t(kTTbTextHeaderClass.Create(world_.Db(Slot::GlobalDbTexte), kTbTextHeaderLetter,
                                                 kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTexte)),
                                                 TTbTextHeader::kRecLen));
        std::vector<std::uint8_t> fresh(sizeof r);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        return std::string(StdTbCoreOf(t.get())->UpDateRec(&r, '1', {}).bytes());
    }
    // aKey must be in the form of the index chosen: the eleven-character Id for '1', the formatted
    // name for '6'. The answer of DeleteRec is passed on unchanged.
    bool DeleteLocality(char aIndex, const std::string& aKey)
    {
        TOwnedTable t = Make(kTTbLktClass, kTbLktLetter, TTbLkt::kRecLen);
        return StdTbCoreOf(t.get())->DeleteRec(aIndex, Key(aKey));
    }
    // Runs aDelete and checks that exactly aGone went, in that order, with the answer aResult
    // (the delete notices name a key without its trailing blanks).
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult)
    {
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        // Drops the notices of earlier deletes, so several ExpectDeletes can follow one another in
        // a test and each sees just its own.
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        std::vector<TWorldKey> noticed = aGone;
        // For a key of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
        // key is erased. A link key "00000000007WAND" plus 18 blanks becomes "00000000007WAND".
        for (TWorldKey& k : noticed) k.Key.erase(k.Key.find_last_not_of(' ') + 1);
        EXPECT_EQ(world_.DeletedKeys(), noticed);
        // Uses the untrimmed keys of aGone, since stored keys keep their blanks. This also catches
        // a row that vanished without a notice and a row that was noticed but is still there.
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    // All helpers open short-lived tables on this one world, so a record written through one table
    // is found by the next.
    kwtest::TTableWorld world_;
};

// Three things are pinned per table: the bytes of a new record by offset, the record length in the
// registry, and the key text of the indexes. A change of the record layout must be followed up in
// the offsets here.
TEST_F(LktTablesTest, NewRecordsKeysAndRegistryLengths)
{
    const std::string nullInt = Le<std::int32_t>(DK_L_NULL);
    const std::string noCurrency = Le<std::int16_t>(-1);
    const std::string notNumbered = Le<std::uint16_t>(65534);
    struct TInit {
        const TStdTBClassInfo* Class;
        char Letter;
        std::size_t Size;
        std::vector<std::pair<std::size_t, std::string>> Expected;
    };
    std::vector<std::pair<std::size_t, std::string>> costs = {{48, nullInt}, {52, " "}};
    // Ten cost entries of 10 bytes start at offset 53, each with its currency in the last two
    // bytes. The first currency is at 61 and the last at 53 + 90 + 8 = 151, which ends exactly at
    // the record size of 153.
    for (std::size_t i = 0; i < 10; ++i) costs.push_back({53 + 10 * i + 8, noCurrency});
    const std::vector<TInit> inits = {
        {&kTTbLktClass, kTbLktLetter, 320,
         {{48, nullInt}, {52, notNumbered}, {54, nullInt}, {58, notNumbered}, {91, nullInt}, {188, noCurrency},
          {190, "9 "}, {192, Le<std::int16_t>(DK_I_NULL)}, {194, nullInt}, {198, nullInt}, {202, " "},
          {270, noCurrency}}},
        {&kTTbLktKostenClass, kTbLktKostenLetter, 153, costs},
        {&kTTbLktLinkClass, kTbLktLinkLetter, 75, {{48, nullInt}}},
        {&kTTbLktLinkZielClass, kTbLktLinkZielLetter, 71, {}},
    };
    const char tovan = world_.Kind(Slot::GlobalDbTovan);
    for (const TInit& c : inits) {
        // The body is prefilled with 0x55, so a byte that InitRecord forgets to set shows up in
        // the comparison instead of passing as a zero.
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Class->InitRecord(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(Patched(c.Size, c.Expected))) << c.Class->ClassName;
        const ComPtr<IRegisterTableProviderItem> item = world_.Embedding().Tables().ItemByKey(tovan, c.Letter);
        // Has to be an ASSERT, because the next line dereferences the item.
        ASSERT_TRUE(item) << c.Class->ClassName;
        EXPECT_EQ(static_cast<std::size_t>(item->RecordLength()), c.Size) << c.Class->ClassName;
    }

    // Keys: a negative parent, a null CAD identity (null drawing: fill, as SmallIntToKey has it), a short
    // code cut to three CP1252 characters and upper-cased by the module hook, an umlaut name.
    auto l = InitialRecord<TLktRecord>();
    l.Id = 7;
    l.Nr = 3;
    l.ZuLkt = -5;
    l.NrZuLkt = 2;
    l.Kurz.AssignBytes("\xE4x");
    l.KzLevel = 'G';
    // The literal is split because "c" is a hex digit: written in one piece, the escape would run
    // on into the "c" of "che".
    l.Bezeichnung.AssignBytes("K\xFC" "che");
    auto k = InitialRecord<TLktKostenRecord>();
    k.IdLkt = 12;
    auto link = InitialRecord<TLktLinkRecord>();
    link.IdLkt = 7;
    link.Ziel.AssignBytes("Wand");
    auto target = InitialRecord<TLktLinkZielRecord>();
    target.Ziel.AssignBytes("Wand");
    // The target text fills 22 characters in a key: 4 letters and 18 blanks.
    const std::string wand = "WAND" + std::string(18, ' ');
    struct TKeyCase {
        std::string Got;
        std::string Expected;
    };
    // An Id takes 11 characters, with the sign in front, and a number takes 6: parent -5 with
    // number 2 gives "-0000000005" + "000002". The short code "\xE4x" is upper-cased, padded to
    // three and followed by the level 'G'. The link table's two indexes hold the same parts in
    // opposite order, by locality and by target.
    const TKeyCase keys[] = {
        {KeyOf(kTTbLktClass, 'A', l, '1'), "00000000007"},
        {KeyOf(kTTbLktClass, 'A', l, '2'), "000003"},
        {KeyOf(kTTbLktClass, 'A', l, '3'), "-0000000005000002"},
        {KeyOf(kTTbLktClass, 'A', l, '4'), kFill11 + std::string(6, DK_FILL_CHAR)},
        {KeyOf(kTTbLktClass, 'A', l, '5'), "\xC4X G"},
        {KeyOf(kTTbLktClass, 'A', l, '6'), "K\xDC" "CHE" + std::string(25, ' ')},
        {KeyOf(kTTbLktKostenClass, 'U', k, '1'), "00000000012"},
        {KeyOf(kTTbLktLinkClass, 'P', link, '1'), "00000000007" + wand},
        {KeyOf(kTTbLktLinkClass, 'P', link, '2'), wand + "00000000007"},
        {KeyOf(kTTbLktLinkZielClass, 'Q', target, '1'), wand},
    };
    for (const TKeyCase& c : keys) EXPECT_EQ(Hex(c.Got), Hex(c.Expected)) << c.Expected;
}

TEST_F(LktTablesTest, OldLocalitiesAreRefusedAndTheRecordStays)
{
    TOwnedTable t = Make(kTTbLktClass, kTbLktLetter, TTbLkt::kRecLen);
    TStdTbCore* core = StdTbCoreOf(t.get());
    std::string old(260, '\x11');
    // The first four bytes carry the record's length and the fifth the table letter; the rest is a
    // filler that makes any change by Convert visible.
    old.replace(0, 4, Le<std::int32_t>(260));
    old[4] = kTbLktLetter;
    for (const std::int32_t version : {711, 802, 805}) {
        // Length and bytes are set anew for each version, so one refusal cannot influence the
        // next.
        core->SetTbVarRecLen(static_cast<std::int32_t>(old.size()));
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        EXPECT_THROW(core->Convert(version), ERecordVersionRefused) << version;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old) << version;
        EXPECT_EQ(core->GetTbVarRecLen(), 260) << version;
    }
    // The buffer still holds the 260 old bytes here, so the acceptance depends on the version
    // number passed in.
    EXPECT_TRUE(core->Convert(kLktOldestVersion));
}

TEST_F(LktTablesTest, ALocalityGoesWithEveryChildInCascadeOrderAndItsSiblingStays)
{
    const std::vector<TWorldKey> mine = world_.Seed(kwtest::LocalityFamily(), 5);
    // Locality 6 gets the same family of children. None of its keys is in the expected list, so
    // the snapshot comparison fails if the cascade reaches beyond locality 5.
    world_.Seed(kwtest::LocalityFamily(), 6);
    // A component's variable and code slots with the locality's number stay.
    auto variable = InitialRecord<TVariableRecord>();
    variable.Id = 50;
    variable.IdBezug = 5;
    variable.KzBezug = 'B';
    EXPECT_FALSE(Write(kTTbVariableClass, kTbVariableLetter, variable).empty());
    auto slots = InitialRecord<TCtryRelRecord>();
    slots.IdBezug = 5;
    slots.KzBezug = 'B';
    EXPECT_FALSE(Write(kTTbCtryRelClass, kTbCtryRelLetter, slots).empty());
    // Seed lists the locality first, but the cascade removes it last, after its children in seed
    // order: {L, c1, c2} becomes {c1, c2, L}.
    std::vector<TWorldKey> gone(mine.begin() + 1, mine.end());
    gone.push_back(mine[0]);
    ExpectDeletes([&] { return DeleteLocality('1', IdText(5)); }, gone, true);
}

TEST_F(LktTablesTest, ByNameTheFirstLocalityStaysAndASharedTargetOutlivesOneLink)
{
    const std::string first = Locality(1, "Project");
    const std::string linkFirst = Link(1, "Shared");
    const std::string a = Locality(7, "Room A");
    const std::string b = Locality(9, "Room B");
    const std::string linkA = Link(7, "Shared");
    const std::string linkB = Link(9, "Shared");
    const std::string shared = Target("Shared");
    // Brings a name into the 30-character form of index '6', the width that the name key has in
    // the key test above.
    const auto name = [](const char* n) { return std::string(ModulFormatKeyText(30, Key(n), 0).bytes()); };

    // The first locality (read by name as Id 1) and a name no locality has: nothing, false.
    ExpectDeletes([&] { return DeleteLocality('6', name("Project")); }, {}, false);
    ExpectDeletes([&] { return DeleteLocality('6', name("Cellar")); }, {}, false);
    // The refusal holds by Id as well, and the link of locality 1 stays with it.
    ExpectDeletes([&] { return DeleteLocality('1', first); }, {}, false);
    // By name: the link goes, the target stays while the first locality's and B's links name it.
    ExpectDeletes([&] { return DeleteLocality('6', name("Room A")); },
                  {{Slot::GlobalDbTovan, kTbLktLinkLetter, linkA}, {Slot::GlobalDbTovan, kTbLktLetter, a}}, true);
    // The link clean-up acts on index '1' only and answers false either way.
    ExpectDeletes([&] { return DeleteAllLktLinks('2', Key(IdText(1))); }, {}, false);
    // Locality 1 cannot be deleted, but its link can. Two links still name the target before this
    // call and one afterwards, so the target stays and the link of Room B becomes the last one,
    // which the next step relies on.
    ExpectDeletes([&] { return DeleteAllLktLinks('1', Key(IdText(1))); },
                  {{Slot::GlobalDbTovan, kTbLktLinkLetter, linkFirst}}, false);
    // The last link naming the target takes it.
    ExpectDeletes([&] { return DeleteLocality('1', b); },
                  {{Slot::GlobalDbTovan, kTbLktLinkLetter, linkB},
                   {Slot::GlobalDbTovan, kTbLktLinkZielLetter, shared},
                   {Slot::GlobalDbTovan, kTbLktLetter, b}},
                  true);
}

TEST_F(LktTablesTest, TextsOutOfTheIntegerRangeAreNotTouched)
{
    // Id + 1073741823 is past the Integer range: 32-bit arithmetic would wrap onto this header.
    constexpr std::int32_t id = 1073741830;
    // 1073741830 + 1073741823 is 2147483653, six more than the largest Integer, and wraps to
    // -2147483643. The sum is formed unsigned because signed overflow is undefined in C++.
    const std::string wrapped = TextHeader(static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1073741823u), 'K');
    const std::string locality = Locality(id, "Far");
    // The text header is missing from the expected list, so a cascade that computed the wrapped
    // number and deleted it would fail here.
    ExpectDeletes([&] { return DeleteLocality('1', locality); }, {{Slot::GlobalDbTovan, kTbLktLetter, locality}}, true);
    (void)wrapped;
}

TEST_F(LktTablesTest, AWriteFillsTheFolderCurrencyAndAGuid)
{
    kwtest::TFakeConfigValues config;
    config.idBasisWae = 7;
    auto r = InitialRecord<TLktRecord>();
    r.Id = 3;
    // One amount has a currency of its own and the other is left at the initial -1, so the test
    // shows that a write fills gaps with the 7 from the configuration and keeps what is set.
    r.Betrag2.IdWaehrung = std::int16_t{2};
    const std::string key = Write(kTTbLktClass, kTbLktLetter, r);
    auto k = InitialRecord<TLktKostenRecord>();
    k.IdLkt = 3;
    k.Kosten[4].IdWaehrung = std::int16_t{2};
    Write(kTTbLktKostenClass, kTbLktKostenLetter, k);

    // The record is read back because Write takes its argument by value, so the filled-in currency
    // and Guid never reach the caller's r.
    TOwnedTable lkt = Make(kTTbLktClass, kTbLktLetter, TTbLkt::kRecLen);
    auto stored = InitialRecord<TLktRecord>();
    ASSERT_EQ(StdTbCoreOf(lkt.get())->GetRec(&stored, '1', Key(key)), 0);
    EXPECT_EQ(stored.Betrag1.IdWaehrung.get(), 7);
    EXPECT_EQ(stored.Betrag2.IdWaehrung.get(), 2);
    // Sixteen bytes give 32 hex digits. The test asks only that they are not all zero, not for a
    // particular value.
    EXPECT_NE(Hex(std::string(reinterpret_cast<const char*>(&stored.Guid), 16)), std::string(32, '0'));
    TOwnedTable costs = Make(kTTbLktKostenClass, kTbLktKostenLetter, TTbLktKosten::kRecLen);
    auto storedCosts = InitialRecord<TLktKostenRecord>();
    ASSERT_EQ(StdTbCoreOf(costs.get())->GetRec(&storedCosts, '1', Key(IdText(3))), 0);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(storedCosts.Kosten[i].IdWaehrung.get(), i == 4 ? 2 : 7) << i;
}

std::string KindOf(TAvaDBFileTyp aKind) { return std::string(1, AvaDBFileTypInfo(aKind).Key); }

TEST_F(LktTablesTest, IntegrityChecksOfALocalityAndItsCosts)
{
    // The record and its predecessor start as equal copies of r, hence "CheckId(Id,4,4)" below.
    // What comes back is the record after validation, including any answers the checker gave; r
    // itself stays as it was and can be reused.
    const auto check = [&](kwtest::TRecordingDataCheck& aCheck, auto& aTable, const auto& r) {
        ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(r));
        ComPtr<kwtest::TBytesRecord> pred(new kwtest::TBytesRecord(r));
        aTable.DoValidateRecord(&aCheck, record.get(), pred.get());
        return record->template As<std::remove_cvref_t<decltype(r)>>();
    };
    const std::string tovan = KindOf(TAvaDBFileTyp::dfTovan);
    const std::string kr = KindOf(TAvaDBFileTyp::dfKR);
    TOwnedTable lkt = Make(kTTbLktClass, kTbLktLetter, TTbLkt::kRecLen);
    // The cast is needed to call DoValidateRecord on the concrete class, and it fits because the
    // table was created from kTTbLktClass. The reference is valid as long as lkt lives.
    auto& localities = *static_cast<TTbLkt*>(lkt.get());

    // A root: the hint instead of a parent check; no CAD identity: only its null test each.
    auto r = InitialRecord<TLktRecord>();
    r.Id = 4;
    r.ZuLkt = kLktRoot;
    r.ReferenzLkt = 9;
    kwtest::TRecordingDataCheck root;
    root.Info = "Lkt";
    // Prepared answers: the recorder returns these for the named fields in place of the value it
    // is given, which lets the test see whether the table stores them.
    root.ForeignKeyResults["ReferenzLkt"] = DK_L_NULL;
    root.CodeResults["SatzArt"] = 'X';
    const TLktRecord after = check(root, localities, r);
    // The full list is compared, so the order of the checks counts too. An entry shows the field,
    // its value and then its null value or, for codes, its default, followed by the database kind
    // and class or the permitted codes.
    const std::vector<std::string> want = {
        "SetRecordId(4)",
        "CheckId(Id,4,4)",
        "SetInfo(Lkt\r\n      Hinweis: ZuLkt = DK_L_NULL-1 -> Id ist Root -> kein Fehler!)",
        "CheckForeignKey(IdGruppe,2147483647,2147483647," + KindOf(TAvaDBFileTyp::dfContro) + ",TTbGruppenRechte)",
        "CheckCode(Zeilenart,9,9,0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,7=GSumme,9=Normal,)",
        "CheckCode(KzLevel, , ,G=Projekt,)",
        "IsNullKey(IdCAD.IdDrawing,32767,32767)",
        "IsNullKey(IdCAD.IdEntity,2147483647,2147483647)",
        "CheckForeignKey(ReferenzLkt,9,2147483647," + tovan + ",TTbLkt)",
        "CheckCode(SatzArt, , ,X= Deaktiviert,)",
    };
    EXPECT_EQ(root.Calls, want);
    EXPECT_EQ(after.ReferenzLkt.get(), DK_L_NULL) << "the checker's answers are stored";
    EXPECT_EQ(after.SatzArt, 'X');

    // A child with a CAD identity: its parent and both CAD parts are checked.
    r.ZuLkt = 2;
    r.IdDrawing = 3;
    r.IdEntity = 30;
    kwtest::TRecordingDataCheck child;
    // Only the drawing gets a prepared answer. The counts below look for single calls, so the rest
    // of the child's check list is left open here.
    child.ForeignKeyResults["IdCAD.IdDrawing"] = DK_I_NULL;
    const TLktRecord checked = check(child, localities, r);
    EXPECT_EQ(child.Count("CheckForeignKey(ZuLkt,2,2147483647," + tovan + ",TTbLkt)"), 1u);
    EXPECT_EQ(child.Count("CheckForeignKey(IdCAD.IdDrawing,3,32767," + kr + ",TTbMatR)"), 1u);
    EXPECT_EQ(child.Count("CheckForeignKey(IdCAD.IdEntity,30,2147483647," + kr + ",TTbMatR)"), 1u);
    EXPECT_EQ(checked.IdDrawing.get(), DK_I_NULL);

    TOwnedTable costs = Make(kTTbLktKostenClass, kTbLktKostenLetter, TTbLktKosten::kRecLen);
    auto k = InitialRecord<TLktKostenRecord>();
    k.IdLkt = 6;
    kwtest::TRecordingDataCheck kosten;
    // The returned record is ignored, as only the sequence of calls matters for the costs.
    check(kosten, *static_cast<TTbLktKosten*>(costs.get()), k);
    EXPECT_EQ(kosten.Calls, (std::vector<std::string>{"SetRecordId(6)",
                                                       "CheckForeignKey(IdLkt,6,2147483647," + tovan + ",TTbLkt)",
                                                       "IsNullKey(IdLkt,6,2147483647)"}));
}

}  // namespace
}  // namespace kw
