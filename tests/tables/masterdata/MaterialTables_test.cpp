// The cost-group, material, identifier and price-group tables of the calculation-representative
// database: new records' bytes, keys per index, registry rows, the numbering of materials per
// kind and supplier, the currencies, upgrades of old stored records and the versions refused,
// the integrity checks, and, in the table world, the delete of a material with its identifier
// records and the clean-up of materials of unknown kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "QUtils.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "c_RegisterTableProvider.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "masterdata/Tb_KaGrR.h"
#include "masterdata/Tb_MatR.h"
#include "masterdata/tb_MatIdent.h"
#include "masterdata/tb_Pg.h"
#include "masterdata/tb_Waehrung.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::Amount;
using kwtest::tablebytes::NoAmount;
using kwtest::tablebytes::BytesOf;

using kwtest::LegacyRecord;
using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// Works on four related tables at the level of record bytes, key strings and deleted keys. The
// TKrTable entries say how to create a table, Table() creates it on the shared database, and most
// checks go to the core object behind it. One world serves the whole suite, so SetUp empties the
// tables before each test; the numbering depends on this, as new numbers follow from the rows
// present. Tests that change the configuration or the currency mode must undo that themselves.
std::string Nr(std::int32_t id) { return std::string(IntToKey(11, id).bytes()); }
// Only the flag bit, to be combined with an index digit: '1' is 0x31 and becomes 0xB1, which means
// index 1 with the key taken from the record.
constexpr char kFromRecord = static_cast<char>(0x80);

// Bundles what Table() needs to create one of the tables, so that tests can loop over several of
// them. RecLen is the table's own record length, not the common one of the database kind.
struct TKrTable {
    const TStdTBClassInfo* Class;
    char Letter;
    std::int32_t RecLen;
};
const TKrTable kKaGrR{&kTTbKaGrRClass, kTbKaGrRLetter, TTbKaGrR::kRecLen};
const TKrTable kMatR{&kTTbMatRClass, kTbMatRLetter, TTbMatR::kRecLen};
const TKrTable kMatIdent{&kTTbMatIdentClass, kTbMatIdentLetter, TTbMatIdent::kRecLen};
const TKrTable kPg{&kTTbPgClass, kTbPgLetter, TTbPg::kRecLen};


// An Id left at DK_L_NULL asks the insert to number the material. Any other value is kept, even 0,
// which the delete test makes use of.
TMatRRecord Material(char aKind, std::int32_t aSupplier, std::int32_t aId = DK_L_NULL)
{
    auto r = InitialRecord<TMatRRecord>();
    r.KzMatArt = aKind;
    r.IDLIEF = aSupplier;
    r.Id = aId;
    return r;
}

// One world for the suite: each test starts on empty tables of the calculation-representative
// database.
class MaterialTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world_ = std::make_unique<kwtest::TTableWorld>(); }
    // Released with the suite and not at program end, where other static objects might already be
    // gone.
    static void TearDownTestSuite() { world_.reset(); }
    void SetUp() override
    {
        for (const TKrTable* table : {&kKaGrR, &kMatR, &kMatIdent, &kPg}) {
            TOwnedTable t = Table(*table);
            TStdTbCore* core = StdTbCoreOf(t.get());
            const string255 all{};
            // Asks for the last key again after each delete, so no position has to survive one.
            // The base DeleteRec is named outright, which keeps a table's own delete and its
            // follow-up deletes out of the clean-up. A failed delete ends the loop through the
            // assertion; otherwise the same key would come back for ever.
            for (string255 key = core->GetLastKey(nullptr, '1', '1', all, false); !key.empty();
                 key = core->GetLastKey(nullptr, '1', '1', all, false))
                ASSERT_TRUE(core->TStdTbCore::DeleteRec('1', key));
        }
        // The clean-up's deletes may have been recorded too, and they must not count towards the
        // test.
        world_->ClearDeletes();
    }

    static IStdDB* Kr() { return world_->Db(Slot::GlobalDbKR); }
    static TOwnedTable Table(const TKrTable& aTable)
    {
        // Takes two lengths: the common one of database kind 'R' and the table's own, which may be
        // shorter but not longer.
        return TOwnedTable(
            aTable.Class->Create(Kr(), aTable.Letter, kwtest::WorldKindRecordLength('R'), aTable.RecLen));
    }
    // Writes aRecord (its header made new) through UpDateRec on aIndex with aKey; its key ("" when
    // nothing was written).
    template <class TRecord>
    static std::string Write(const TKrTable& aTable, TRecord aRecord, char aIndex, const std::string& aKey = {})
    {
        TOwnedTable t = Table(aTable);
        // The fresh record supplies the header bytes only. The fields behind kDbRecordHeaderSize
        // stay as the caller set them, and as aRecord is a copy the caller's record is not
        // touched.
        std::vector<std::uint8_t> fresh(sizeof aRecord);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&aRecord), fresh.data(), kDbRecordHeaderSize);
        const string255 key = t->UpDateRec(&aRecord, aIndex, Key(aKey));
        // LastError decides whether the write counts, so a failed write gives an empty string
        // whatever key was returned.
        return StdTbCoreOf(t.get())->LastError() == 0 ? std::string(key.bytes()) : std::string();
    }
    // A new material numbered by the table, with its group.
    static std::string AddMaterial(char aKind, std::int32_t aSupplier, std::int32_t aGroup = DK_L_NULL - 1)
    {
        TMatRRecord r = Material(aKind, aSupplier);
        // Without an argument this is DK_L_NULL - 1, that is 2147483646, the value a new record
        // has for "no group".
        r.IdGruppe = aGroup;
        return Write(kMatR, r, static_cast<char>('1' | kFromRecord));
    }
    // Both identifier numbers are fixed, so the material and the cost group alone make the key: a
    // second call with the same pair would give the same key again.
    static TWorldKey Ident(std::int32_t aMat, std::int32_t aKaGr)
    {
        auto r = InitialRecord<TMatIdentRecord>();
        r.IdMat = aMat;
        r.IDKaGr = aKaGr;
        r.NrIdent1 = 1;
        r.NrIdent2 = 2;
        return {Slot::GlobalDbKR, kTbMatIdentLetter, Write(kMatIdent, r, static_cast<char>('1' | kFromRecord))};
    }
    static TWorldKey Mat(const std::string& aKey) { return {Slot::GlobalDbKR, kTbMatRLetter, aKey}; }

    // Runs aDelete and checks that exactly aGone went, in that order, and nothing else.
    template <class F>
    static void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone)
    {
        // The snapshot is taken before aDelete and compared without the keys in aGone. The list of
        // deletes proves their order, the snapshot that no other row vanished or appeared.
        const kwtest::TWorldSnapshot before = world_->Snapshot();
        world_->ClearDeletes();
        aDelete();
        EXPECT_EQ(world_->DeletedKeys(), aGone);
        EXPECT_EQ(world_->Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    static inline std::unique_ptr<kwtest::TTableWorld> world_;
};

// --- records, keys, registry --------------------------------------------------------------------

TEST_F(MaterialTablesTest, NewRecordsHoldTheirInitialBytes)
{
    const std::string null = Le<std::int32_t>(DK_L_NULL);
    const std::string unset = Le<std::int32_t>(DK_L_NULL - 1);
    // Runs pairs a byte offset with the bytes expected there.
    struct TCase {
        const TKrTable* Table;
        std::vector<std::pair<std::size_t, std::string>> Runs;
    };
    // The fields begin at offset 48 or behind it. For the identifier table the four 0xFF bytes at
    // 60 are the two 16-bit identifier numbers, both null.
    const TCase cases[] = {
        {&kKaGrR,
         {{49, null}, {61, NoAmount()}, {87, NoAmount()}, {105, NoAmount()}, {139, NoAmount()}, {149, NoAmount()},
          {439, "D"}}},
        {&kMatR,
         {{49, null}, {53, null}, {98, null}, {480, Le<double>(2147483647.0)}, {488, "N"}, {489, NoAmount()},
          {507, unset}}},
        {&kMatIdent, {{48, null}, {52, null}, {56, null}, {60, "\xFF\xFF\xFF\xFF"}, {120, "D"}}},
        {&kPg, {{48, null}, {108, " "}, {109, unset}}},
    };
    for (const TCase& c : cases) {
        const auto size = static_cast<std::size_t>(c.Table->RecLen);
        // The 0x55 filling behind the first 48 bytes shows up in the hex text wherever InitRecord
        // fails to write a byte.
        std::string r = std::string(48, '\0') + std::string(size - 48, '\x55');
        c.Table->Class->InitRecord(r.data(), c.Table->RecLen);
        EXPECT_EQ(Hex(r), Hex(Patched(size, c.Runs))) << c.Table->Class->ClassName;
    }
}

TEST_F(MaterialTablesTest, KeysOfEveryIndexDecodeBackIntoTheirFields)
{
    auto group = InitialRecord<TKaGrRRecord>();
    group.KZKA = 'S';
    group.Id = 12;
    // Keeps its null Id, which the key shows as eleven fill characters and not as digits.
    auto groupNull = InitialRecord<TKaGrRRecord>();
    groupNull.KZKA = 'S';
    TMatRRecord mat = Material('M', 5, 3);
    mat.IdGruppe = 7;
    // 45 Windows-1252 bytes: the key takes the first 40, upper-cased by the module's rule.
    mat.Bezeichnung.AssignBytes("Kalksandstein w\xE4rmed\xE4mmend, gro\xDF, Lage 1 xyz");
    TMatRRecord shortName = Material('D', 8, 1);
    shortName.Bezeichnung.AssignBytes("ziegel");
    auto ident = InitialRecord<TMatIdentRecord>();
    ident.IdMat = 3;
    ident.IDKaGr = 12;
    ident.NrIdent1 = 4;
    auto pg = InitialRecord<TPgRecord>();
    pg.IdMatgr = 3;
    pg.NrGruppe = 9;
    struct TCase {
        const TKrTable* Table;
        std::string Record;
        char Index;
        std::string Want;
    };
    const std::string fill6(6, DK_FILL_CHAR);
    // Numbers take eleven digits with leading zeros, identifier numbers six. Index 1 of a material
    // is kind, supplier and number, 1 + 11 + 11 = 23 characters; index 2 is kind, name and
    // supplier, 1 + 40 + 11 = 52. "ziegel" has six letters and is therefore padded with 34 spaces.
    // The unset group is printed as the ordinary number 02147483646, as only DK_L_NULL turns into
    // fill characters.
    const TCase cases[] = {
        {&kKaGrR, BytesOf(group), '1', "SD" + Nr(12)},
        {&kKaGrR, BytesOf(groupNull), '1', "SD" + kFill11},
        {&kMatR, BytesOf(mat), '1', "M" + Nr(5) + Nr(3)},
        {&kMatR, BytesOf(mat), '2', "MKALKSANDSTEIN W\xC4RMED\xC4MMEND, GRO\xDF, LAGE 1" + Nr(5)},
        {&kMatR, BytesOf(shortName), '2', "DZIEGEL" + std::string(34, ' ') + Nr(8)},
        {&kMatR, BytesOf(mat), '3', Nr(7)},
        {&kMatR, BytesOf(Material('M', 5)), '3', "02147483646"},
        {&kMatIdent, BytesOf(ident), '1', Nr(3) + Nr(12) + "000004" + fill6},
        {&kMatIdent, BytesOf(ident), '2', Nr(12) + "000004" + fill6 + Nr(3)},
        {&kPg, BytesOf(pg), '1', Nr(3)},
        {&kPg, BytesOf(pg), '2', Nr(9)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + c.Index);
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // An assertion, because comparing keys says little when the index length itself is wrong.
        ASSERT_EQ(core->GetLenIndex(c.Index), static_cast<std::int32_t>(c.Want.size()));
        std::memcpy(core->GetDbRecord(), c.Record.data(), c.Record.size());
        EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
        // Wipes the fields between the two comparisons, so the second KeyString can match only if
        // SetKeyFields really decoded the key.
        c.Table->Class->InitRecord(core->GetDbRecord(), c.Table->RecLen);
        ASSERT_TRUE(core->SetKeyFields(c.Index, Key(c.Want)));
        EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
    }
    // The name comes back as the key holds it, and the supplier is read right behind its 40
    // characters.
    TOwnedTable t = Table(kMatR);
    auto* table = static_cast<TTbMatR*>(StdTbCoreOf(t.get()));
    // The kind is one character and the name 40, so the supplier starts at offset 41. The padding
    // is dropped on the way back, but the capitals stay.
    ASSERT_TRUE(table->SetKeyFields('2', Key("DZIEGEL" + std::string(34, ' ') + Nr(8))));
    EXPECT_EQ(std::string(table->Record().Bezeichnung.bytes()), "ZIEGEL");
    EXPECT_EQ(table->Record().IDLIEF.get(), 8);
    EXPECT_EQ(table->Record().KzMatArt, 'D');
}

TEST_F(MaterialTablesTest, TheRegistryHoldsEachTableWithItsLengthAndRecordInterface)
{
    struct TCase {
        const TKrTable* Table;
        GUID Record;
    };
    const TCase cases[] = {{&kKaGrR, kIAvaKrKAGRRecordGuid},
                           {&kMatR, kIAvaKrMATRecordGuid},
                           {&kMatIdent, kIAvaMatIdentRecordGuid},
                           {&kPg, kIAvaPgRecordGuid}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table->Class->ClassName);
        ComPtr<IRegisterTableProviderItem> item;
        FindTableItem('R', c.Table->Letter, item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->TableClass(), c.Table->Class);
        EXPECT_EQ(item->RecordLength(), c.Table->RecLen);
        // A record of each table has to fit into the record length shared by the database kind.
        EXPECT_LE(c.Table->RecLen, kwtest::WorldKindRecordLength('R'));
        GUID guid{};
        item->RecordGUID(guid);
        EXPECT_TRUE(SameGuid(guid, c.Record));
    }
    // Were these two constants equal, the loop could not notice that the tables had exchanged
    // their record interfaces.
    EXPECT_FALSE(SameGuid(kIAvaKrKAGRRecordGuid, kIAvaKrMATRecordGuid));
    EXPECT_EQ(kwtest::WorldKindRecordLength('R'), kTbMatIdentDbRecLen);
    TOwnedTable pg = Table(kPg);
    EXPECT_FALSE(pg->RebuildUnique());
}

// --- numbering ------------------------------------------------------------------------------------

TEST_F(MaterialTablesTest, MaterialsAreNumberedPerKindAndSupplier)
{
    {
        TOwnedTable t = Table(kMatR);
        // Neither kind nor supplier is given and there is no row to follow, so the defaults apply:
        // kind 'M', supplier 1, number 1.
        TMatRRecord r = Material('\0', DK_L_NULL);
        EXPECT_EQ(std::string(StdTbCoreOf(t.get())->GetNewKey(&r, '1', {}).bytes()), "M" + Nr(1) + Nr(1))
            << "an empty table";
    }
    // Through the insert: the second of a kind and supplier gets 2, another supplier starts at 1.
    ASSERT_EQ(AddMaterial('M', 5, 4), "M" + Nr(5) + Nr(1));
    ASSERT_EQ(AddMaterial('M', 5, 7), "M" + Nr(5) + Nr(2));
    ASSERT_EQ(AddMaterial('M', 6), "M" + Nr(6) + Nr(1));
    // Four rows now exist: D/5/1, M/5/1 with group 4, M/5/2 with group 7 and M/6/1. GetNewKey only
    // works out keys and inserts nothing, so all the cases below start from these rows.
    ASSERT_EQ(AddMaterial('D', 5), "D" + Nr(5) + Nr(1));

    // There is no row of kind 'V', so this record leads into the "none" cases.
    TMatRRecord named = Material('V', 5);
    named.Bezeichnung.AssignBytes("Gips");
    TMatRRecord fillKind = Material(DK_FILL_CHAR, 9);
    fillKind.Bezeichnung.AssignBytes("bleibt");
    TMatRRecord nullKind = Material(DK_FILL_CHAR, DK_L_NULL);
    TMatRRecord nullGroup = Material('M', 5);
    nullGroup.IdGruppe = DK_L_NULL;
    struct TCase {
        // Names the way to the key: "found" means a row lies within the given key, "none" that
        // there is none.
        const char* What;
        TMatRRecord Record;
        char Index;
        std::string Key;
        std::string Want;
    };
    // "M" with supplier 5 finds number 2 as the last and gives 3. An empty key takes the last row
    // of the table, M/6/1, and gives M/6/2. Without a row the parts of the key are used and
    // missing ones become 1, while a given 42 stays. For groups the highest real one, 7, leads to
    // 8, and the unset 2147483646 is passed over.
    const TCase cases[] = {
        {"found", named, '1', "M" + Nr(5), "M" + Nr(5) + Nr(3)},
        {"found, other supplier", named, '1', "M" + Nr(6), "M" + Nr(6) + Nr(2)},
        {"found, whole table", named, '1', "", "M" + Nr(6) + Nr(2)},
        {"none: the key's parts", named, '1', "V" + Nr(5), "V" + Nr(5) + Nr(1)},
        {"none: null parts", named, '1', "V", "V" + Nr(1) + Nr(1)},
        {"none: a given number kept", named, '1', "V" + Nr(5) + Nr(42), "V" + Nr(5) + Nr(42)},
        {"none: the record's key", nullKind, static_cast<char>('1' | kFromRecord), "Q", "M" + Nr(1) + Nr(1)},
        // The insert hands over the record's key trimmed of its leading fill byte.
        {"none: a leading fill byte", fillKind, static_cast<char>('1' | kFromRecord), Nr(9), "M" + Nr(9) + Nr(1)},
        {"by name", named, static_cast<char>('2' | kFromRecord), "", "VGIPS" + std::string(36, ' ') + Nr(5)},
        // Groups 4 and 7 and the unset group of the others.
        {"next group", named, '3', "", Nr(8)},
        {"no group within the key", named, '3', Nr(99), Nr(99)},
        {"no group, the record's null group", nullGroup, static_cast<char>('3' | kFromRecord), Nr(99), Nr(0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TOwnedTable t = Table(kMatR);
        // Works on a copy, since GetNewKey writes into the record when the index carries the flag.
        TMatRRecord r = c.Record;
        EXPECT_EQ(Hex(std::string(StdTbCoreOf(t.get())->GetNewKey(&r, c.Index, Key(c.Key)).bytes())), Hex(c.Want));
    }

    // With the record flag the whole record comes back with its new key fields.
    TOwnedTable t = Table(kMatR);
    TMatRRecord r = fillKind;
    const string255 key = StdTbCoreOf(t.get())->GetNewKey(&r, static_cast<char>('1' | kFromRecord), Key(Nr(9)));
    ASSERT_EQ(std::string(key.bytes()), "M" + Nr(9) + Nr(1));
    // The supplier 9 was in the record already, so the kind and the number are the only fields
    // expected to change.
    TMatRRecord want = fillKind;
    want.KzMatArt = 'M';
    want.Id = 1;
    EXPECT_EQ(Hex(BytesOf(r)), Hex(BytesOf(want)));
    // Without it the caller's record stays as it was.
    TMatRRecord untouched = fillKind;
    StdTbCoreOf(t.get())->GetNewKey(&untouched, '1', Key(Nr(9)));
    EXPECT_EQ(Hex(BytesOf(untouched)), Hex(BytesOf(fillKind)));
}

// --- currencies -----------------------------------------------------------------------------------

TEST_F(MaterialTablesTest, CostGroupsTakeTheNationalCurrencyAndMaterialsTheFolders)
{
    TSysConfig* config = SystemInfo()->FSyskonSystem();
    ASSERT_NE(config, nullptr);
    const std::string before = config->LandesWaeEinheit;
    // The currency id belonging to the database folder, the source for material prices; cost
    // groups use the configured national currency.
    const std::int16_t folder = GetIdWaehrungForPath(Kr()->GetDbPath());
    struct TCase {
        const char* Code;
        std::int16_t Want;
    };
    for (const TCase& c : {TCase{"DEM", 49}, TCase{"ATS", 43}}) {
        SCOPED_TRACE(c.Code);
        // If both sources gave the same id, the loop could not tell which of them was used.
        ASSERT_NE(folder, c.Want);
        config->LandesWaeEinheit = c.Code;
        TOwnedTable t = Table(kKaGrR);
        auto r = InitialRecord<TKaGrRRecord>();
        // One amount already has a currency. It must come out as 5, while the four others receive
        // the national one.
        r.Betrag3.IdWaehrung = 5;
        ASSERT_TRUE(StdTbCoreOf(t.get())->ValidateRecordBeforeUpdate(&r));
        for (const t_WaeBetrag* a : {&r.Betrag1, &r.Betrag2, &r.Betrag4, &r.Betrag5})
            EXPECT_EQ(a->IdWaehrung.get(), c.Want);
        EXPECT_EQ(r.Betrag3.IdWaehrung.get(), 5);
    }
    // The configuration belongs to the world shared by the suite, so the old code has to return
    // before the next test.
    config->LandesWaeEinheit = before;

    TOwnedTable t = Table(kMatR);
    TMatRRecord r = Material('M', 1);
    ASSERT_TRUE(StdTbCoreOf(t.get())->ValidateRecordBeforeUpdate(&r));
    EXPECT_EQ(r.Preis.IdWaehrung.get(), folder);
    // Filling in applies to a price without a currency only: a set id of 5 survives the second
    // validation.
    r.Preis.IdWaehrung = 5;
    ASSERT_TRUE(StdTbCoreOf(t.get())->ValidateRecordBeforeUpdate(&r));
    EXPECT_EQ(r.Preis.IdWaehrung.get(), 5);
}

TEST_F(MaterialTablesTest, TheCurrencyPassReachesEveryAmount)
{
    // The target id and the mode are set on the database before the tables are made; Convert then
    // puts 9 into the amounts.
    Kr()->SetIdZielWae(9);
    Kr()->GetAsObject()->SetOnlyCurrencyIDAssign(true);
    {
        TOwnedTable t = Table(kKaGrR);
        TStdTbCore* core = StdTbCoreOf(t.get());
        auto r = InitialRecord<TKaGrRRecord>();
        std::memcpy(core->GetDbRecord(), &r, sizeof r);
        EXPECT_TRUE(core->Convert(kCurrencyConvertVersion));
        // Checks all five amounts of the cost group, so one left out of the table's conversion
        // would be noticed.
        const auto after = static_cast<TTbKaGrR*>(core)->Record();
        for (const t_WaeBetrag* a : {&after.Betrag1, &after.Betrag2, &after.Betrag3, &after.Betrag4, &after.Betrag5})
            EXPECT_EQ(a->IdWaehrung.get(), 9);
    }
    TOwnedTable t = Table(kMatR);
    TStdTbCore* core = StdTbCoreOf(t.get());
    const TMatRRecord r = Material('M', 1);
    std::memcpy(core->GetDbRecord(), &r, sizeof r);
    EXPECT_TRUE(core->Convert(kCurrencyConvertVersion));
    EXPECT_EQ(static_cast<TTbMatR*>(core)->Record().Preis.IdWaehrung.get(), 9);
    // The database is shared by the suite, and with the mode left on, later conversions would be
    // treated as currency passes.
    Kr()->GetAsObject()->SetOnlyCurrencyIDAssign(false);
}

// --- upgrades -------------------------------------------------------------------------------------

TEST_F(MaterialTablesTest, OldRecordsAreUpgradedByteByByte)
{
    const char A = kTbKaGrRLetter;
    const char K = kTbMatIdentLetter;
    const char M = kTbMatRLetter;
    // The literal is split because a, b and c are hex digits and would otherwise become part of
    // the \x03 escape. The 3 is the length byte of the string.
    const std::string text = std::string("\x03" "abc", 4);
    struct TCase {
        const TKrTable* Table;
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    // A material before the long texts, with and without the price's currency.
    const auto mat398 = [&](std::int16_t currency) {
        // Layout of 398 bytes: each of the two texts takes 16 bytes, a length byte and 15
        // characters, so they start at 75 and 91 and the long text at 107.
        return LegacyRecord(M, 398,
                      {{5, "X"}, {6, Le<std::int32_t>(3)}, {75, "\x05Text1"}, {91, "\x05Text2"}, {107, "\x04Lang"},
                       {362, "\x02kz"}, {375, "J"}, {376, Le<double>(9.5)}, {384, Le<std::int16_t>(currency)},
                       {386, Le<double>(1.25)}, {394, Le<std::int32_t>(77)}});
    };
    const auto mat468 = [&](std::int16_t currency) {
        // The same record with 50-character texts. Each takes 51 bytes, 35 more than before, so
        // everything behind them moves by 70: 107 becomes 177, 394 becomes 464 and the length
        // grows from 398 to 468.
        return LegacyRecord(M, 468,
                      {{5, "X"}, {6, Le<std::int32_t>(3)}, {75, "\x05Text1"}, {126, "\x05Text2"}, {177, "\x04Lang"},
                       {432, "\x02kz"}, {445, "J"}, {446, Le<double>(9.5)}, {454, Le<std::int16_t>(currency)},
                       {456, Le<double>(1.25)}, {464, Le<std::int32_t>(77)}});
    };
    // The version is the one the record was stored with. Five currencies of two bytes lengthen the
    // cost group from 387 to 397: the double at 26 moves to 28, behind one currency, and the one
    // at 122 to 132, behind all five. A material of version 728 takes both steps, 396 to 398 to
    // 468, version 735 only the second and version 736 none.
    const TCase cases[] = {
        // Each amount's Double gets its currency -1 behind it; what follows moves up.
        {&kKaGrR, 728,
         LegacyRecord(A, 387,
                {{5, "S"}, {6, Le<std::int32_t>(12)}, {10, Le<double>(1.0)}, {18, Le<double>(2.0)},
                 {26, Le<double>(3.0)}, {98, Le<double>(12.0)}, {122, Le<double>(15.0)}, {130, text}, {386, "D"}}),
         LegacyRecord(A, 397,
                {{5, "S"}, {6, Le<std::int32_t>(12)}, {10, Le<double>(1.0)}, {18, Amount(2.0, -1)},
                 {28, Le<double>(3.0)}, {44, NoAmount()}, {62, NoAmount()}, {96, NoAmount()},
                 {106, Amount(12.0, -1)}, {132, Le<double>(15.0)}, {140, text}, {396, "D"}})},
        {&kKaGrR, 729, LegacyRecord(A, 397, {{140, text}}), LegacyRecord(A, 397, {{140, text}})},
        // The identifier numbers change places; the kind becomes 'D'.
        {&kMatIdent, 727,
         LegacyRecord(K, 78, {{5, Le<std::int32_t>(7)}, {17, Le<std::uint16_t>(1)}, {19, Le<std::uint16_t>(2)}, {77, "X"}}),
         LegacyRecord(K, 78, {{5, Le<std::int32_t>(7)}, {17, Le<std::uint16_t>(2)}, {19, Le<std::uint16_t>(1)}, {77, "D"}})},
        {&kMatIdent, 728, LegacyRecord(K, 78, {{17, Le<std::uint16_t>(1)}, {77, "X"}}),
         LegacyRecord(K, 78, {{17, Le<std::uint16_t>(1)}, {77, "X"}})},
        // Both steps of a material: the price's currency, then the 50-character texts.
        {&kMatR, 728,
         LegacyRecord(M, 396,
                {{5, "X"}, {6, Le<std::int32_t>(3)}, {75, "\x05Text1"}, {91, "\x05Text2"}, {107, "\x04Lang"},
                 {362, "\x02kz"}, {375, "J"}, {376, Le<double>(9.5)}, {384, Le<double>(1.25)},
                 {392, Le<std::int32_t>(77)}}),
         mat468(-1)},
        {&kMatR, 735, mat398(3), mat468(3)},
        {&kMatR, 736, mat468(3), mat468(3)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Version));
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // Convert judges the record by this length, so it is set along with the old bytes; after
        // the upgrade the same property tells how many bytes to compare.
        core->SetTbVarRecLen(static_cast<std::int32_t>(c.Old.size()));
        std::memcpy(core->GetDbRecord(), c.Old.data(), c.Old.size());
        EXPECT_TRUE(core->Convert(c.Version));
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                                  static_cast<std::size_t>(core->GetTbVarRecLen()))),
                  Hex(c.Want));
    }
}

// The length must fit the stored version. Otherwise Convert raises instead of moving fields that
// are not where it expects them.
TEST_F(MaterialTablesTest, RecordsOfAnUnexpectedLengthAreRefusedAsTheyStand)
{
    struct TCase {
        const TKrTable* Table;
        std::int32_t Version;
        std::int32_t Length;
    };
    // Version 728 of a cost group has 387 bytes, so 397 and 380 are refused, and the current
    // version needs 397, so 387 is. Materials need 396 at version 728, 398 at 735 and 468 at the
    // current one; identifier records have 78 throughout.
    const TCase cases[] = {
        {&kKaGrR, 728, 397}, {&kKaGrR, 728, 380},   {&kKaGrR, 800, 387},   {&kMatIdent, 727, 77},
        {&kMatIdent, 800, 80}, {&kMatR, 728, 398}, {&kMatR, 735, 396}, {&kMatR, 735, 468}, {&kMatR, 800, 398},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Version));
        TOwnedTable t = Table(*c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        const std::string old = LegacyRecord(c.Table->Letter, c.Length, {{5, "stored"}});
        core->SetTbVarRecLen(c.Length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        EXPECT_THROW(core->Convert(c.Version), ERecordVersionRefused);
        // Length and bytes are both compared, which shows that the refusal comes before the first
        // change.
        EXPECT_EQ(core->GetTbVarRecLen(), c.Length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old);
    }
}

// --- integrity ------------------------------------------------------------------------------------

TEST_F(MaterialTablesTest, IntegrityChecksInTheirOrderWithTheirResultsStored)
{
    kwtest::TRecordingDataCheck check;
    // Prepared answers that differ from the records' values, so a stored result can be told from
    // an untouched field.
    check.IdResults["Id"] = 99;
    check.ForeignKeyResults["IDKAGR"] = DK_L_NULL;
    check.CodeResults["KZTYP"] = 'D';
    // Returns the record so that the caller can read the corrected bytes after the table is gone.
    // The log is cleared for each run, so it holds the calls of one table only.
    const auto run = [&](const TKrTable& aTable, const std::string& aRecord, const std::string& aPred) {
        check.Calls.clear();
        ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(aRecord));
        ComPtr<kwtest::TBytesRecord> pred(new kwtest::TBytesRecord(aPred));
        TOwnedTable t = Table(aTable);
        StdTbCoreOf(t.get())->DoValidateRecord(&check, record.get(), pred.get());
        return record;
    };
    auto group = InitialRecord<TKaGrRRecord>();
    group.KZKA = 'S';
    group.Id = 12;
    group.KZTYP = 'Q';
    auto groupPred = InitialRecord<TKaGrRRecord>();
    groupPred.Id = 11;
    auto after = run(kKaGrR, BytesOf(group), BytesOf(groupPred));
    // The order matters as well as the arguments: the record is named first, then the fields
    // follow. The 11 in CheckId is the predecessor's Id.
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(12)", "CheckCode(KZKA,S,#0,,)", "CheckId(Id,12,11)",
                                                    "CheckCode(KZTYP,Q,D,D=KZ_KAGRSTLB ,)"}));
    EXPECT_EQ(after->As<TKaGrRRecord>().Id.get(), 99);
    EXPECT_EQ(after->As<TKaGrRRecord>().KZTYP, 'D');

    TMatRRecord mat = Material('M', 5, 3);
    mat.IDKAGR = 12;
    after = run(kMatR, BytesOf(mat), BytesOf(Material('M', 5, 2)));
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(3)", "CheckId(Id,3,2)",
                                                    "CheckForeignKey(IDLIEF,5,2147483647,B,TTbBeschr)",
                                                    "CheckForeignKey(IDKAGR,12,2147483647,R,TTbKaGrR)"}));
    EXPECT_EQ(after->As<TMatRRecord>().Id.get(), 3) << "numbers repeat across suppliers: no correction";
    // The checker answered null for the cost group, and that answer replaces the 12 in the record.
    EXPECT_EQ(after->As<TMatRRecord>().IDKAGR.get(), DK_L_NULL);

    auto ident = InitialRecord<TMatIdentRecord>();
    ident.IdMat = 3;
    ident.IDKaGr = 12;
    run(kMatIdent, BytesOf(ident), BytesOf(InitialRecord<TMatIdentRecord>()));
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(3)",
                                                    "CheckForeignKey(IDKaGr,12,2147483647,R,TTbKaGrR)",
                                                    "CheckCode(KzArt,D,D,D=D,)"}));
    auto pg = InitialRecord<TPgRecord>();
    pg.IdMatgr = 3;
    run(kPg, BytesOf(pg), BytesOf(InitialRecord<TPgRecord>()));
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(3)",
                                                    "CheckForeignKey(IdMatgr,3,2147483647,R,TTbMatR)",
                                                    "CheckCode(KzArt, , ,,)"}));
}

// --- deletes in the table world -------------------------------------------------------------------

TEST_F(MaterialTablesTest, IdentifierRecordsGoWithTheLastMaterialOfTheirNumber)
{
    // The family's material (supplier 1, number 1) with its identifier record, a second
    // supplier's material of the same number, another identifier record of number 1 and one of 2.
    const std::vector<TWorldKey> family = world_->Seed(kwtest::MaterialFamily(), 1);
    ASSERT_EQ(family.size(), 2u);
    const std::string second = AddMaterial('M', 2);
    ASSERT_EQ(second, "M" + Nr(2) + Nr(1));
    // Belongs to number 1 like the family's record, but its cost group 20 sorts behind it.
    // Deleting starts at the last key, so this one goes first.
    const TWorldKey ident1b = Ident(1, 20);
    const TWorldKey ident2 = Ident(2, 10);
    const std::string two = AddMaterial('M', 2);
    ASSERT_EQ(two, "M" + Nr(2) + Nr(2));
    TOwnedTable t = Table(kMatR);

    // Number 1 stays with the second supplier's material: only the material goes.
    ExpectDeletes([&] { EXPECT_TRUE(StdTbCoreOf(t.get())->DeleteRec('1', Key(family[0].Key))); }, {family[0]});
    // The last material of number 1 takes its identifier records along, the last key first.
    ExpectDeletes([&] { EXPECT_TRUE(StdTbCoreOf(t.get())->DeleteRec('1', Key(second))); },
                  {ident1b, family[1], Mat(second)});
    // By name the identifier records stay. The engine reaches the record to delete through its
    // primary key, and a name key decodes no number: a material numbered 0 is the one it finds.
    const std::string zero = Write(kMatR, Material('M', 2, 0), static_cast<char>('1' | kFromRecord));
    ASSERT_EQ(zero, "M" + Nr(2) + Nr(0));
    const TWorldKey ident0 = Ident(0, 10);
    TMatRRecord byName = Material('M', 2, 0);
    // The name key is built from a loaded record, so that KeyString supplies the padding and
    // capitals the index expects.
    std::memcpy(StdTbCoreOf(t.get())->GetDbRecord(), &byName, sizeof byName);
    const std::string nameKey(StdTbCoreOf(t.get())->KeyString('2').bytes());
    ExpectDeletes([&] { EXPECT_TRUE(StdTbCoreOf(t.get())->DeleteRec('2', Key(nameKey))); }, {Mat(zero)});
    // The delete by name left this identifier record behind; a direct call with its number removes
    // it.
    ExpectDeletes([&] { EXPECT_TRUE(DeleteAllMatIdent('1', Key(Nr(0)))); }, {ident0});
    // An empty or fill-led number deletes nothing.
    ExpectDeletes([&] {
        // In SetUp's walk an empty key stands for the whole index. Here it must match nothing, and
        // the call still reports success.
        for (const std::string& key : {std::string(), kFill11}) EXPECT_TRUE(DeleteAllMatIdent('1', Key(key)));
    }, {});
    // The material numbered 2 still exists: called directly, the function deletes by number
    // without asking whether a material uses it.
    ExpectDeletes([&] { EXPECT_TRUE(DeleteAllMatIdent('1', Key(Nr(2)))); }, {ident2});
}

// A material table whose delete of a kind-'Y' record fails or reports success without deleting.
class TProbeMatR : public TTbMatR {
public:
    // Fail returns false for a 'Y' record, KeepButSucceed returns true; in both modes the record
    // stays in the table.
    enum class TMode { Fail, KeepButSucceed };
    using TTbMatR::TTbMatR;
    // Static, so that the test can set the mode and read the count without going through the table
    // object.
    static inline TMode Mode = TMode::Fail;
    static inline int Calls = 0;
    bool DeleteRec(char aIndex, const string255& aKey) override
    {
        ++Calls;
        // Reached through the virtual call from the clean-up. Keys of index 1 begin with the kind,
        // so the first character is enough to recognise the record.
        if (!aKey.empty() && aKey[0] == 'Y') return Mode == TMode::KeepButSucceed;
        return TTbMatR::DeleteRec(aIndex, aKey);
    }

protected:
    ~TProbeMatR() override = default;
};

// A clean-up that waited for the 'Y' record to disappear would never end, so the test checks that
// it moves on in both modes and still reaches the 'Z' record behind it.
TEST_F(MaterialTablesTest, TheCleanUpKeepsTheThreeKindsAndEndsPastADeleteThatDoesNotDelete)
{
    for (const char kind : {'D', 'M', 'V', 'Y'}) ASSERT_FALSE(AddMaterial(kind, 1).empty());
    for (const TProbeMatR::TMode mode : {TProbeMatR::TMode::Fail, TProbeMatR::TMode::KeepButSucceed}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The first round deletes these two, so each round adds them again; the 'Y' record
        // survives and serves both.
        const std::string x = AddMaterial('X', 1);
        const std::string z = AddMaterial('Z', 3, 5);
        TProbeMatR::Mode = mode;
        TProbeMatR::Calls = 0;
        TOwnedTable t(new TProbeMatR(Kr(), kTbMatRLetter, kwtest::WorldKindRecordLength('R'), TTbMatR::kRecLen));
        ExpectDeletes([&] { static_cast<TProbeMatR*>(t.get())->ControlTable(); }, {Mat(x), Mat(z)});
        // One call each for X, Y and Z. The kinds D, M and V are passed over without a delete.
        EXPECT_EQ(TProbeMatR::Calls, 3) << "the 'Y' record is tried once";
        const std::vector<std::string> left = world_->Snapshot()[{Slot::GlobalDbKR, kTbMatRLetter}];
        const std::vector<std::string> want = {"D" + Nr(1) + Nr(1), "M" + Nr(1) + Nr(1), "V" + Nr(1) + Nr(1),
                                               "Y" + Nr(1) + Nr(1)};
        EXPECT_EQ(left, want);
    }
}

}  // namespace
}  // namespace kw
