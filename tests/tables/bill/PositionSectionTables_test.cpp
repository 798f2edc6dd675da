// The positions and sections of a bill: new records and keys byte by byte, keys handed in on
// insert, the currency fill and pass over every amount, the refused old versions, the delete of a
// position with and without its description link in the table world, the delete-all routines
// and the integrity checks through the recording checker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "QUtils.h"
#include "QUtils_Process.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_LvBg.h"
#include "std_db.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::kNoCurrency;

using kwtest::Hex;
using kwtest::Le;
using kwtest::TBytesRecord;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

template <class T>
T At(const std::uint8_t* r, std::size_t at)
{
    le<T> x;
    std::memcpy(&x, r + at, sizeof x);
    return x;
}

// Every amount of each table where the layout puts it.
std::vector<std::size_t> FirstPartAmounts() { return {176, 186, 196, 206, 224, 269}; }
std::vector<std::size_t> PositionAmounts()
{
    std::vector<std::size_t> at = FirstPartAmounts();
    for (std::size_t i = 0; i < 10; ++i) at.push_back(859 + 10 * i);
    at.push_back(960);
    return at;
}
std::vector<std::size_t> SectionAmounts()
{
    std::vector<std::size_t> at = FirstPartAmounts();
    for (std::size_t a : {824, 834, 852, 862, 872, 882}) at.push_back(a);
    for (std::size_t i = 0; i < 10; ++i) at.push_back(892 + 10 * i);
    return at;
}

// The two tables as the tests walk them.
struct TTableCase {
    const char* Name;
    const TStdTBClassInfo* Class;
    char Letter;
    std::int32_t TbRecLen;
    std::vector<std::size_t> Amounts;
};
const std::vector<TTableCase>& Tables()
{
    static const std::vector<TTableCase> tables = {
        {"positions", &kTTbLvBeschrClass, kTbLvBeschrLetter, 1000, PositionAmounts()},
        {"sections", &kTTbLvBgClass, kTbLvBgLetter, 992, SectionAmounts()},
    };
    return tables;
}

class PositionSectionTablesTest : public ::testing::Test {
protected:
    TOwnedTable Table(const TTableCase& t)
    {
        return TOwnedTable(t.Class->Create(world_.Db(Slot::GlobalDbLV), t.Letter,
                                           kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbLV)), t.TbRecLen));
    }
    // A new record of the table (its header as the table writes it).
    std::vector<std::uint8_t> NewRecord(TStdTbCore& aTable, std::int32_t aLength)
    {
        std::vector<std::uint8_t> r(static_cast<std::size_t>(aLength));
        aTable.InitRec(r.data());
        return r;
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

TEST_F(PositionSectionTablesTest, NewRecordsHoldTheirInitialBytes)
{
    // Both records share the first part; a position ends with its factor 1.0.
    const std::vector<std::pair<std::size_t, std::string>> first = {
        {48, kNullInt}, {52, kNullInt}, {91, " "}, {93, "  "}, {97, " "}, {150, kNullInt}, {175, "N"}, {234, kNullInt}};
    struct TCase {
        const char* Name;
        void (*Init)(void*, std::int32_t);
        std::size_t Size;
        std::vector<std::size_t> Amounts;
        std::vector<std::pair<std::size_t, std::string>> Own;
    };
    const TCase cases[] = {
        {"position", TTbLvBeschr::InitRecordOf, 1000, PositionAmounts(),
         {{830, " "}, {831, kNullInt}, {978, Le<double>(1.0)}}},
        {"section", TTbLvBg::InitRecordOf, 992, SectionAmounts(), {}},
    };
    for (const TCase& c : cases) {
        std::string want(c.Size, '\0');
        for (const auto& [at, bytes] : first) want.replace(at, bytes.size(), bytes);
        for (const auto& [at, bytes] : c.Own) want.replace(at, bytes.size(), bytes);
        for (const std::size_t at : c.Amounts) want.replace(at + 8, 2, kNoCurrency);
        // Every byte behind the header is written; the header is the base's.
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Init(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(want)) << c.Name;
    }
}

TEST_F(PositionSectionTablesTest, TheIdKeyIsElevenDigitsAndReadsBack)
{
    struct TCase {
        std::int32_t Id;
        std::string Key;
    };
    // A negative Id is written by its digits; null as fill characters.
    const TCase cases[] = {{42, "00000000042"}, {2147483646, "02147483646"}, {DK_L_NULL, kFill11}, {-42, "00000000042"}};
    for (const TTableCase& t : Tables()) {
        TOwnedTable owned = Table(t);
        TStdTbCore* table = StdTbCoreOf(owned.get());
        EXPECT_EQ(table->GetMaxIndex(), '1');
        EXPECT_EQ(table->GetLenIndex('1'), 11);
        EXPECT_EQ(table->GetLenIndex('2'), 0);
        std::vector<std::uint8_t> r = NewRecord(*table, t.TbRecLen);
        for (const TCase& c : cases) {
            std::memcpy(r.data() + 48, Le<std::int32_t>(c.Id).data(), 4);
            table->SetTbRecord(r.data());
            EXPECT_EQ(std::string(table->KeyString('1').bytes()), c.Key) << t.Name << " " << c.Id;
            EXPECT_EQ(std::string(table->KeyString(static_cast<char>('1' | kStdTbFromRecord)).bytes()), c.Key);
        }
        ASSERT_TRUE(table->SetKeyFields('1', Key("00000000042")));
        EXPECT_EQ(At<std::int32_t>(table->GetDbRecord(), 48), 42) << t.Name;
    }
}

TEST_F(PositionSectionTablesTest, AKeyHandedInIsTheNewKeyABlankOneTakesTheNextFreeId)
{
    for (const TTableCase& t : Tables()) {
        SCOPED_TRACE(t.Name);
        TOwnedTable owned = Table(t);
        TStdTbCore* table = StdTbCoreOf(owned.get());
        struct TInsert {
            std::string Given;
            std::int32_t Id;
        };
        for (const TInsert& c : {TInsert{"", 1}, TInsert{"00000000042", 42}, TInsert{"", 43}, TInsert{kFill11, 44}}) {
            std::vector<std::uint8_t> r = NewRecord(*table, t.TbRecLen);
            EXPECT_EQ(std::string(table->UpDateRec(r.data(), '1', Key(c.Given)).bytes()), IdText(c.Id));
            EXPECT_EQ(table->LastError(), 0) << c.Given;
            std::vector<std::uint8_t> back(r.size());
            EXPECT_EQ(table->GetRec(back.data(), '1', Key(IdText(c.Id))), 0) << "\"" << c.Given << "\" gives " << c.Id;
            EXPECT_EQ(At<std::int32_t>(back.data(), 48), c.Id);
        }
        // The numbering would take the last Id within a given key plus one; a key handed in stays
        // as it is, even one whose Id is taken or one that is no whole key.
        struct TNewKey {
            std::string Given;
            std::string Want;
        };
        const TNewKey keys[] = {{"00000000042", "00000000042"}, {"0000000001", "0000000001"}, {"  7 ", "  7 "},
                                {"", IdText(45)}, {kFill11, IdText(45)}, {" \x04 ", IdText(45)}};
        for (const TNewKey& c : keys) {
            std::vector<std::uint8_t> r = NewRecord(*table, t.TbRecLen);
            EXPECT_EQ(std::string(table->GetNewKey(r.data(), '1', Key(c.Given)).bytes()), c.Want) << c.Given;
        }
    }
}

TEST_F(PositionSectionTablesTest, EveryAmountWithoutCurrencyTakesTheFolderCurrencyOnWrite)
{
    const std::int16_t folder = GetIdWaehrungForPath(world_.Db(Slot::GlobalDbLV)->GetDbPath());
    ASSERT_NE(folder, -1);
    ASSERT_NE(folder, 7);
    for (const TTableCase& t : Tables()) {
        TOwnedTable owned = Table(t);
        TStdTbCore* table = StdTbCoreOf(owned.get());
        std::vector<std::uint8_t> r = NewRecord(*table, t.TbRecLen);
        std::memcpy(r.data() + 48, Le<std::int32_t>(5).data(), 4);
        // One amount brings its own currency and keeps it.
        const std::size_t own = t.Amounts[2];
        std::memcpy(r.data() + own + 8, Le<std::int16_t>(7).data(), 2);
        table->UpDateRec(r.data(), static_cast<char>('1' | kStdTbFromRecord), {});
        std::vector<std::uint8_t> back(r.size());
        ASSERT_EQ(table->GetRec(back.data(), '1', Key(IdText(5))), 0) << t.Name;
        for (const std::size_t at : t.Amounts)
            EXPECT_EQ(At<std::int16_t>(back.data(), at + 8), at == own ? 7 : folder) << t.Name << " amount at " << at;
    }
}

TEST_F(PositionSectionTablesTest, TheCurrencyPassConvertsEveryAmountAndNothingElse)
{
    TStdDb* db = world_.Db(Slot::GlobalDbLV)->GetAsObject();
    db->SetIdZielWae(9);
    db->SetOnlyCurrencyIDAssign(true);
    for (const TTableCase& t : Tables()) {
        TOwnedTable owned = Table(t);
        TStdTbCore* table = StdTbCoreOf(owned.get());
        std::vector<std::uint8_t> r = NewRecord(*table, t.TbRecLen);
        std::memcpy(r.data() + t.Amounts.back(), Le<double>(12.5).data(), 8);
        table->SetTbRecord(r.data());
        EXPECT_TRUE(table->Convert(kCurrencyConvertVersion));
        std::vector<std::uint8_t> want = r;
        for (const std::size_t at : t.Amounts) std::memcpy(want.data() + at + 8, Le<std::int16_t>(9).data(), 2);
        const std::string got(reinterpret_cast<const char*>(table->GetDbRecord()), r.size());
        EXPECT_EQ(Hex(got.substr(48)), Hex(std::string(want.begin() + 48, want.end()))) << t.Name;
    }
}

TEST_F(PositionSectionTablesTest, StoredVersionsBefore803AreRefused)
{
    struct TCase {
        std::int32_t Version;
        std::int32_t Length;  // of the stored record in its old form
    };
    for (const TTableCase& t : Tables()) {
        TOwnedTable owned = Table(t);
        TStdTbCore* table = StdTbCoreOf(owned.get());
        const bool positions = t.Letter == kTbLvBeschrLetter;
        // Records of the old layouts the steps name, and a record of the current layout.
        const TCase refused[] = {{700, positions ? 299 : 362}, {801, positions ? 387 : 373}, {802, positions ? 413 : 405}};
        const std::int32_t current = t.TbRecLen - 43;
        for (const TCase& c : refused) {
            std::string old(static_cast<std::size_t>(c.Length), '\x11');
            old.replace(0, 5, Le<std::int32_t>(c.Length) + t.Letter);
            table->SetTbVarRecLen(c.Length);
            std::memcpy(table->GetDbRecord(), old.data(), old.size());
            EXPECT_THROW(table->Convert(c.Version), ERecordVersionRefused) << t.Name << " " << c.Version;
        }
        std::string now(static_cast<std::size_t>(current), '\x11');
        now.replace(0, 5, Le<std::int32_t>(current) + t.Letter);
        table->SetTbVarRecLen(current);
        std::memcpy(table->GetDbRecord(), now.data(), now.size());
        EXPECT_TRUE(table->Convert(803)) << t.Name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table->GetDbRecord()), now.size()), now) << t.Name;
    }
}

// The position goes with its description (unless DeleteRecEx is told to keep it), its
// measurement and what that measurement takes along; the sibling position keeps everything.
TEST_F(PositionSectionTablesTest, APositionWithADescriptionGoesWithItsMeasurements)
{
    struct TCase {
        const char* Name;
        bool (*Delete)(TTbLvBeschr&, const string255&);
        bool WithDescription;
    };
    const TCase cases[] = {
        {"DeleteRec", [](TTbLvBeschr& t, const string255& k) { return t.DeleteRec('1', k); }, true},
        {"DeleteRecEx with the description", [](TTbLvBeschr& t, const string255& k) { return t.DeleteRecEx('1', k, true); },
         true},
        {"DeleteRecEx without the description",
         [](TTbLvBeschr& t, const string255& k) { return t.DeleteRecEx('1', k, false); }, false},
        {"DeleteAllLvBeschr", [](TTbLvBeschr&, const string255& k) { return DeleteAllLvBeschr('1', k); }, true},
    };
    std::int32_t id = 5;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TWorldKey> mine = world_.Seed(kwtest::PositionFamily(), id);
        world_.Seed(kwtest::PositionFamily(), id + 1);
        std::vector<TWorldKey> gone(mine.begin() + (c.WithDescription ? 1 : 2), mine.end());
        gone.push_back(mine[0]);
        TOwnedTable owned = Table(Tables()[0]);
        auto* positions = static_cast<TTbLvBeschr*>(owned.get());
        ExpectDeletes([&] { return c.Delete(*positions, Key(mine[0].Key)); }, gone);
        id += 2;
    }
}

TEST_F(PositionSectionTablesTest, APositionWithoutADescriptionGoesAlone)
{
    std::int32_t id = 5;
    for (const std::int32_t beschr : {0, DK_L_NULL}) {
        SCOPED_TRACE(beschr);
        const std::vector<TWorldKey> mine = world_.Seed(kwtest::PositionFamily(), id);
        TOwnedTable owned = Table(Tables()[0]);
        auto* positions = static_cast<TTbLvBeschr*>(owned.get());
        TLvBeschrRecord r{};
        ASSERT_EQ(positions->GetRec(&r, '1', Key(mine[0].Key)), 0);
        r.IDBeschr = beschr;
        positions->UpDateRec(&r, '1', Key(mine[0].Key));
        ExpectDeletes([&] { return positions->DeleteRec('1', Key(mine[0].Key)); }, {mine[0]});
        ++id;
    }
    // A key that names no position deletes nothing (false) and reaches no measurement, not even
    // one that names the key's Id as its position.
    world_.Seed({"orphans", std::vector<kwtest::TWorldRow>(kwtest::PositionFamily().Rows.begin() + 1,
                                                            kwtest::PositionFamily().Rows.end())},
                31);
    TOwnedTable owned = Table(Tables()[0]);
    ExpectDeletes([&] { return StdTbCoreOf(owned.get())->DeleteRec('1', Key(IdText(31))); }, {}, false);
}

TEST_F(PositionSectionTablesTest, TheDeleteAllRoutinesTakeWhatTheKeySelectsAndNothingForAnEmptyKey)
{
    const std::vector<TWorldKey> sections = world_.Seed(kwtest::SectionFamily(), 12);
    const std::vector<TWorldKey> sibling = world_.Seed(kwtest::SectionFamily(), 13);
    const std::vector<TWorldKey> positions = world_.Seed(kwtest::PositionFamily(), 12);
    for (const std::string& key : {std::string(), kFill11, kFill11.substr(0, 1) + "0000000012"}) {
        ExpectDeletes([&] { return DeleteAllLvBg('1', Key(key)); }, {});
        ExpectDeletes([&] { return DeleteAllLvBeschr('1', Key(key)); }, {});
    }
    // A section goes with its description; the section routine leaves the position of the same
    // Id alone, and the other section too.
    ExpectDeletes([&] { return DeleteAllLvBg('1', Key(sections[0].Key)); }, {sections[1], sections[0]});
    TOwnedTable owned = Table(Tables()[1]);
    ExpectDeletes([&] { return StdTbCoreOf(owned.get())->DeleteRec('1', Key(sibling[0].Key)); },
                  {sibling[1], sibling[0]});
    const std::vector<std::string> left = {positions[0].Key};
    EXPECT_EQ((world_.Snapshot()[{Slot::GlobalDbLV, kTbLvBeschrLetter}]), left);
}

TEST_F(PositionSectionTablesTest, TheIntegrityChecksOfBothTables)
{
    const std::vector<std::string> firstPart = {
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        "CheckForeignKey(IDBeschr,17,2147483647,B,TTbBeschr)",
        "CheckCode(Beauftragt,B, ,B=beauftragt bei GAEB nur für Alternativpos., Z=zurückgestellt bei Grundpos.,)",
        "CheckCode(NachtrStatus, , ,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,Z=Zusatzposition,)",
        "CheckCode(Bedarf, , ,E=Bedarfsposition ohne Gesamtpreis,M=Bedarfsposition mit Gesamtpreis,bedarf)",
        "CheckCode(Titelart, , ,A=A,E=E,N=N,M=M,)",
        "CheckForeignKey(IdLkt,2147483647,2147483647,D,TTbLkt)",
        "CheckCode(Status,N,N,N=neu, S=geschätzt,A=ausgeschrieben,B=angeboten,V=vergeben,F=abgerechnet,STATUS)",
        "CheckForeignKey(IdVertrag,8,2147483647,M,TTbVertrag)",
    };
    std::vector<std::string> position = firstPart;
    position.push_back("CheckCode(ZuschArt,Z, ,Z=Zuschlagsposition, A=A, S=S, B=Bezuschlagung,)");
    position.push_back("CheckForeignKey(IdBezug,2147483647,2147483647,B,TTbBeschr)");
    const std::vector<std::string>* want[] = {&position, &firstPart};
    for (std::size_t i = 0; i < Tables().size(); ++i) {
        const TTableCase& t = Tables()[i];
        TOwnedTable owned = Table(t);
        TStdTbCore* table = StdTbCoreOf(owned.get());
        std::vector<std::uint8_t> r = NewRecord(*table, t.TbRecLen);
        std::vector<std::uint8_t> pred = r;
        std::memcpy(pred.data() + 48, Le<std::int32_t>(3).data(), 4);
        std::memcpy(r.data() + 48, Le<std::int32_t>(4).data(), 4);
        std::memcpy(r.data() + 52, Le<std::int32_t>(17).data(), 4);
        std::memcpy(r.data() + 234, Le<std::int32_t>(8).data(), 4);
        r[91] = 'B';
        if (i == 0) r[830] = 'Z';
        kwtest::TRecordingDataCheck check;
        check.ForeignKeyResults["IdVertrag"] = DK_L_NULL;
        check.CodeResults["Titelart"] = 'E';
        ComPtr<TBytesRecord> record(new TBytesRecord(r));
        ComPtr<TBytesRecord> before(new TBytesRecord(pred));
        table->DoValidateRecord(&check, record.get(), before.get());
        EXPECT_EQ(check.Calls, *want[i]) << t.Name;
        // The checker's answers are stored back, in place.
        EXPECT_EQ(At<std::int32_t>(record->Data(), 234), DK_L_NULL) << t.Name;
        EXPECT_EQ(record->Data()[97], 'E') << t.Name;
        EXPECT_EQ(At<std::int32_t>(record->Data(), 52), 17) << t.Name;
        // A record shorter than the layout is not checked.
        kwtest::TRecordingDataCheck none;
        ComPtr<TBytesRecord> shortRecord(new TBytesRecord(std::vector<std::uint8_t>(r.begin(), r.end() - 1)));
        table->DoValidateRecord(&none, shortRecord.get(), before.get());
        EXPECT_TRUE(none.Calls.empty()) << t.Name;
    }
}

}  // namespace
}  // namespace kw
