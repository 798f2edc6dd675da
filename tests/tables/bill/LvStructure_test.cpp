// The hierarchy entries and the structure tree of a bill: new records and keys as bytes (a root
// parent, the kind inside a key, null parts), the index-'4' key object, the upgrade of short
// hierarchy records, the integrity checks through the recording checker, and the deletes in the
// table world: an entry's texts in the project's language only, an entry without a text number,
// a structure entry's measurements, every entry of a bill and keys that select everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_LvHierarchie.h"
#include "bill/tb_Struktur.h"
#include "core/DeleteAllLoop.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::BytesOf;

using kwtest::TBytesRecord;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// A record of Size bytes: aFill behind the header, the given bytes at their offsets.
std::string Patched(std::size_t Size, char aFill, const std::vector<std::pair<std::size_t, std::string>>& aBytes)
{
    std::string r = std::string(kDbRecordHeaderSize, '\0') + std::string(Size - kDbRecordHeaderSize, aFill);
    for (const auto& [at, bytes] : aBytes) r.replace(at, bytes.size(), bytes);
    return r;
}
// A legacy record (5-byte header: length and letter), zero but for the bytes given.
std::string LegacyHierarchy(std::int32_t aLength, const kwtest::TByteRuns& aBytes)
{
    return kwtest::LegacyRecord(kTbLvHierarchieLetter, aLength, aBytes);
}

TStrukturRecord Entry(std::int32_t idLv, std::int32_t lfdNr, std::int32_t idBgBeschr)
{
    auto r = InitialRecord<TStrukturRecord>();
    r.IdLv = idLv;
    r.LfdNr = lfdNr;
    r.IdBgBeschr = idBgBeschr;
    return r;
}

class LvStructureTest : public ::testing::Test {
protected:
    template <class TTable>
    TTable* Table(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter, std::int32_t aTbRecLen)
    {
        tables_.emplace_back(aClass.Create(world_.Db(aSlot), aLetter,
                                           kwtest::WorldKindRecordLength(world_.Kind(aSlot)), aTbRecLen));
        return static_cast<TTable*>(tables_.back().get());
    }
    TTbStruktur* Structure() { return Table<TTbStruktur>(kTTbStrukturClass, Slot::GlobalDbLV, 'C', kTbStrukturRecLen); }
    TTbLvHierarchie* Hierarchy()
    {
        return Table<TTbLvHierarchie>(kTTbLvHierarchieClass, Slot::GlobalDbLV, 'B', kTbLvHierarchieRecLen);
    }

    // Inserts the record under the key its own fields give (a null Id is numbered); the index-'1'
    // key written.
    template <class TRecord>
    std::string Insert(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter, TRecord r)
    {
        TOwnedTable t(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                    static_cast<std::int32_t>(sizeof r)));
        std::vector<std::uint8_t> fresh(sizeof r);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        const string255 key = t->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0) << aClass.ClassName;
        return std::string(key.bytes());
    }
    TWorldKey HierarchyEntry(std::int32_t idLv, std::int32_t nr)
    {
        auto r = InitialRecord<TLvHierarchieRecord>();
        r.IdLv = idLv;
        r.HierarchieNr = nr;
        return {Slot::GlobalDbLV, 'B', Insert(kTTbLvHierarchieClass, Slot::GlobalDbLV, 'B', r)};
    }
    TWorldKey StructureEntry(const TStrukturRecord& r)
    {
        return {Slot::GlobalDbLV, 'C', Insert(kTTbStrukturClass, Slot::GlobalDbLV, 'C', r)};
    }
    // A short text as a hierarchy entry's texts are stored: the entry's number where the texts
    // keep their language, the language where they keep their running number.
    TWorldKey Text(std::int32_t owner, char kind, std::int16_t sprache, std::int16_t lfdNr)
    {
        auto r = InitialRecord<TTexteRecord>();
        r.IdBezug = owner;
        r.KzBezug = kind;
        r.Sprache = sprache;
        r.LfdNr = lfdNr;
        r.Text = AnsiString::FromBytes("text");
        return {Slot::GlobalDbTexte, 'I', Insert(kTTbTexteClass, Slot::GlobalDbTexte, 'I', r)};
    }
    TWorldKey Measurement(std::int32_t position)
    {
        auto r = InitialRecord<TAufmassRecord>();
        r.IDLvBeschr = position;
        return {Slot::GlobalDbLvEx, 'A', Insert(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A', r)};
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
    kwtest::TFakeProjectManager projects_;
    std::vector<TOwnedTable> tables_;
};

TEST_F(LvStructureTest, NewRecordsHoldTheirInitialBytes)
{
    const std::string null = kwtest::Le<std::int32_t>(DK_L_NULL);
    struct TCase {
        const char* Table;
        void (*Init)(void*, std::int32_t);
        std::size_t Size;
        std::string Expected;
    };
    const TCase cases[] = {
        {"TTbLvHierarchie", TTbLvHierarchie::InitRecordOf, 112, Patched(112, '\0', {{48, null + null}, {107, "\x01"}})},
        {"TTbStruktur", TTbStruktur::InitRecordOf, 77, Patched(77, '\0', {{48, null}, {72, null + "P"}})},
    };
    for (const TCase& c : cases) {
        // Every byte behind the header is written; the header is the base's.
        std::string r = Patched(c.Size, '\x55', {});
        c.Init(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(r, c.Expected) << c.Table;
    }
}

TEST_F(LvStructureTest, KeysOfEveryIndexAndTheirDecoding)
{
    auto root = Entry(7, 12, 1007);
    root.ZuBg = kStrukturRoot;
    root.SzBg = 2;
    root.SzPos = 5;
    auto section = Entry(7, 0, DK_L_NULL);
    section.KzBgBeschr = kStrukturSection;
    auto hierarchy = InitialRecord<TLvHierarchieRecord>();
    hierarchy.IdLv = 7;
    hierarchy.HierarchieNr = 3;
    struct TCase {
        const char* Name;
        std::string Record;
        char Index;
        std::string Key;
    };
    const std::string zero11 = IdText(0);
    const std::string rootByKind = "00000000007P" "02147483646" "00000000002" + zero11 + "00000000005";
    const TCase cases[] = {
        {"hierarchy", BytesOf(hierarchy), '1', "00000000007" "00000000003"},
        {"new hierarchy", BytesOf(InitialRecord<TLvHierarchieRecord>()), '1', kFill11 + kFill11},
        {"structure by entry", BytesOf(root), '1', "00000001007"},
        {"structure null entry", BytesOf(section), '1', kFill11},
        {"structure by number", BytesOf(root), '2', "00000000007" "00000000012"},
        // The kind sits as character 12 between the bill and the place in the tree.
        {"section by kind", BytesOf(section), '3', "00000000007B" + zero11 + zero11 + zero11 + zero11},
        {"root by kind", BytesOf(root), '3', rootByKind},
        {"root by place", BytesOf(root), '4', "00000000007" "02147483646" "00000000002" + zero11 + "00000000005"},
        {"unknown index", BytesOf(root), '5', ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStdTbCore* table = c.Record.size() == sizeof(TStrukturRecord) ? static_cast<TStdTbCore*>(Structure())
                                                                         : static_cast<TStdTbCore*>(Hierarchy());
        table->SetTbRecord(c.Record.data());
        ASSERT_EQ(std::string(table->KeyString(c.Index).bytes()), c.Key);
        if (c.Key.empty()) continue;
        // Decoded into a new record, the key's fields give the same key back.
        const std::string fresh = c.Record.size() == sizeof(TStrukturRecord) ? BytesOf(InitialRecord<TStrukturRecord>())
                                                                              : BytesOf(InitialRecord<TLvHierarchieRecord>());
        table->SetTbRecord(fresh.data());
        ASSERT_TRUE(table->SetKeyFields(c.Index, Key(c.Key)));
        EXPECT_EQ(std::string(table->KeyString(c.Index).bytes()), c.Key);
    }
    // The parts land in their fields (over a section: the kind is overwritten too).
    TTbStruktur* structure = Structure();
    structure->SetTbRecord(&section);
    ASSERT_TRUE(structure->SetKeyFields('3', Key(rootByKind)));
    const TStrukturRecord decoded = structure->Record();
    EXPECT_EQ(decoded.IdLv.get(), 7);
    EXPECT_EQ(decoded.KzBgBeschr, 'P');
    EXPECT_EQ(decoded.ZuBg.get(), kStrukturRoot);
    EXPECT_EQ(decoded.SzBg.get(), 2);
    EXPECT_EQ(decoded.ZuPos.get(), 0);
    EXPECT_EQ(decoded.SzPos.get(), 5);
}

TEST_F(LvStructureTest, TheIndexFourKeyObjectSplitsJoinsAndClones)
{
    ComPtr<ITbStruktur_Index_4> index = TTbStruktur::Create_Index_4();
    EXPECT_EQ(index->GetRawRecord().str(), std::string(55, DK_FILL_CHAR));
    EXPECT_EQ(index->GetRawLength(), 55);
    EXPECT_EQ(index->GetToken(), '4');
    EXPECT_TRUE(index.As<ITbIndex>());

    // The same key as the table builds from the record.
    auto r = Entry(7, 1, 1007);
    r.ZuBg = kStrukturRoot;
    r.SzBg = 2;
    r.ZuPos = 3;
    r.SzPos = 4;
    TTbStruktur* structure = Structure();
    structure->SetTbRecord(&r);
    const string255 key = structure->KeyString('4');
    index->SetRawRecord(key);
    EXPECT_EQ(index->GetIdLv(), 7);
    EXPECT_EQ(index->GetZuBg(), kStrukturRoot);
    EXPECT_EQ(index->GetSzBg(), 2);
    EXPECT_EQ(index->GetZuPos(), 3);
    EXPECT_EQ(index->GetSzPos(), 4);
    EXPECT_EQ(index->GetRawRecord().str(), key.str());

    // A clone keeps the values and is a separate object.
    ComPtr<ITbStruktur_Index_4> clone = index->Clone().As<ITbStruktur_Index_4>();
    ASSERT_TRUE(clone);
    index->SetSzPos(9);
    EXPECT_EQ(clone->GetRawRecord().str(), key.str());
    EXPECT_EQ(index->GetRawRecord().str().substr(44), "00000000009");

    // A shorter key leaves the parts beyond its end null; a longer one fails the assertion.
    const std::size_t shown = world_.Ui().Texts().size();
    index->SetRawRecord(Key(key.str().substr(0, 22)));
    EXPECT_EQ(world_.Ui().Texts().size(), shown);
    EXPECT_EQ(index->GetRawRecord().str(), key.str().substr(0, 22) + std::string(33, DK_FILL_CHAR));
    index->SetRawRecord(Key(key.str() + "0"));
    const std::vector<std::string> texts = world_.Ui().Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find(kStrukturIndex4SetInvalidLength) != std::string::npos; }));
}

TEST_F(LvStructureTest, AShortHierarchyRecordBelow802GainsItsFlagBytes)
{
    const std::vector<std::pair<std::size_t, std::string>> fields = {{5, kwtest::Le<std::int32_t>(7)}, {9, kwtest::Le<std::int32_t>(3)}, {13, "abc"}};
    std::vector<std::pair<std::size_t, std::string>> grown = fields;
    grown.push_back({64, "\x01"});
    std::vector<std::pair<std::size_t, std::string>> junk = fields;
    junk.push_back({64, "\x00\x09\x09\x09"});
    struct TCase {
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    const TCase cases[] = {
        {801, LegacyHierarchy(64, fields), LegacyHierarchy(69, grown)},
        // The bytes the step names are written whatever they held.
        {700, LegacyHierarchy(68, junk), LegacyHierarchy(69, grown)},
        // A record that holds the flag already, and a version from 802 on: as stored.
        {801, LegacyHierarchy(69, fields), LegacyHierarchy(69, fields)},
        {802, LegacyHierarchy(64, fields), LegacyHierarchy(64, fields)},
    };
    for (const TCase& c : cases) {
        TTbLvHierarchie* table = Hierarchy();
        table->SetTbVarRecLen(static_cast<std::int32_t>(c.Old.size()));
        std::memcpy(table->GetDbRecord(), c.Old.data(), c.Old.size());
        EXPECT_TRUE(table->Convert(c.Version));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table->GetDbRecord()),
                              static_cast<std::size_t>(table->GetTbVarRecLen())),
                  c.Want)
            << c.Version << " " << c.Old.size();
    }
}

TEST_F(LvStructureTest, AHierarchyEntryChecksItsBillUnlessItIsASpecialEntry)
{
    struct TCase {
        std::int32_t IdLv;
        bool Checked;
    };
    for (const TCase c : {TCase{7, true}, TCase{DK_L_NULL, true}, TCase{DK_L_NULL - 1, false},
                          TCase{DK_L_NULL - 2, false}, TCase{DK_L_NULL - 3, false}, TCase{DK_L_NULL - 4, true}}) {
        auto r = InitialRecord<TLvHierarchieRecord>();
        r.IdLv = c.IdLv;
        kwtest::TRecordingDataCheck check;
        check.ForeignKeyResults["IdLv"] = 99;
        ComPtr<TBytesRecord> record(new TBytesRecord(r));
        Hierarchy()->DoValidateRecord(&check, record.get(), nullptr);
        std::vector<std::string> want = {"SetRecordId(" + std::to_string(c.IdLv) + ")"};
        if (c.Checked) want.push_back("CheckForeignKey(IdLv," + std::to_string(c.IdLv) + ",2147483647,A,TTbLV)");
        EXPECT_EQ(check.Calls, want);
        EXPECT_EQ(record->As<TLvHierarchieRecord>().IdLv.get(), c.Checked ? 99 : c.IdLv) << "the answer is stored";
    }
}

TEST_F(LvStructureTest, AStructureEntryChecksItsParentWithNullZeroOrTakesTheRootHint)
{
    const std::string codes =
        "B=Bereichsgruppe,H=Hinweistext,P=Normalposition,L=Leitbeschreibung,U=Unterbeschreibung,"
        "A=Ausführungsbeschreibung,E=Element einer Ausführungsbeschreibung,K=Bauteilbeschreibung,T=Vor-/Nachtext";
    auto pred = Entry(7, 1, 1006);
    // A root section: the hint, no parent check; the section table for the entry.
    auto root = Entry(7, 2, 1007);
    root.ZuBg = kStrukturRoot;
    root.KzBgBeschr = kStrukturSection;
    kwtest::TRecordingDataCheck rootCheck;
    rootCheck.Info = "S";
    ComPtr<TBytesRecord> rootRecord(new TBytesRecord(root));
    ComPtr<TBytesRecord> predRecord(new TBytesRecord(pred));
    Structure()->DoValidateRecord(&rootCheck, rootRecord.get(), predRecord.get());
    EXPECT_EQ(rootCheck.Calls,
              (std::vector<std::string>{
                  "SetRecordId(1007)", "CheckId(IdBgBeschr,1007,1006)", "CheckForeignKey(IdLv,7,2147483647,A,TTbLV)",
                  "SetInfo(S\r\n      Hinweis: ZuBg = DK_L_NULL-1 -> IdBgBeschr ist Root -> kein Fehler!)",
                  "CheckForeignKey(IdBgBeschr,1007,1007,A,TTbLvBg)", "CheckCode(KzBgBeschr,B,P," + codes + ",KzBeschr)"}));

    // A position under section 5: the parent checked with null value 0, the answers stored and
    // each step seeing the one before (the new Id is the entry checked).
    auto position = Entry(7, 3, 1008);
    position.ZuBg = 5;
    kwtest::TRecordingDataCheck check;
    check.IdResults["IdBgBeschr"] = 1010;
    check.ForeignKeyResults["ZuBg"] = 0;
    check.CodeResults["KzBgBeschr"] = 'H';
    ComPtr<TBytesRecord> record(new TBytesRecord(position));
    Structure()->DoValidateRecord(&check, record.get(), predRecord.get());
    EXPECT_EQ(check.Count("CheckForeignKey(ZuBg,5,0,A,TTbStruktur)"), 1u);
    EXPECT_EQ(check.Count("CheckForeignKey(IdBgBeschr,1010,1010,A,TTbLvBeschr)"), 1u);
    const TStrukturRecord after = record->As<TStrukturRecord>();
    EXPECT_EQ(after.ZuBg.get(), 0);
    EXPECT_EQ(after.IdBgBeschr.get(), 1010);
    EXPECT_EQ(after.KzBgBeschr, 'H');

    // Without the predecessor there is nothing to check.
    kwtest::TRecordingDataCheck none;
    Structure()->DoValidateRecord(&none, record.get(), nullptr);
    EXPECT_TRUE(none.Calls.empty());
}

TEST_F(LvStructureTest, TheTextKeyOfAHierarchyEntry)
{
    struct TCase {
        std::int32_t IdLv, Nr;
        std::int16_t Sprache;
        std::string Key;
    };
    const TCase cases[] = {
        {7, 3, 2, "00000000007H000003000002"},
        {7, 0x10003, 0, "00000000007H000003000000"},  // the low 16 bits of the number
        {7, 65535, 2, ""},                           // no text number: no prefix at all
        {7, -1, 2, ""},
        {DK_L_NULL, 3, 2, kFill11 + "H000003000002"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(std::string(TTbLvHierarchie::TextKey(c.IdLv, c.Nr, c.Sprache).bytes()), c.Key) << c.Nr;
}

TEST_F(LvStructureTest, AHierarchyEntryTakesItsTextsInTheProjectsLanguageOnly)
{
    kwtest::TFakeProject& project = projects_.Open(world_.Folder(kwtest::TWorldPlace::Working), 1);
    project.language = 2;
    projects_.SetActive(&project);
    const TWorldKey entry = HierarchyEntry(7, 3);
    const TWorldKey text = Text(7, 'H', 3, 2);
    Text(7, 'H', 3, 4);                                  // another language
    const TWorldKey otherText = Text(7, 'H', 4, 2);      // another entry's
    Text(8, 'H', 3, 2);                                  // another bill's
    Text(7, 'L', 3, 2);                                  // another kind
    const TWorldKey noNumber = HierarchyEntry(7, 65535);
    const TWorldKey other = HierarchyEntry(7, 4);
    const TWorldKey sibling = HierarchyEntry(8, 3);
    TTbLvHierarchie* table = Hierarchy();
    ExpectDeletes([&] { return table->DeleteRec('1', Key(entry.Key)); }, {text, entry});
    // Without a text number the entry goes alone: its prefix would reach every entry's texts.
    ExpectDeletes([&] { return table->DeleteRec('1', Key(noNumber.Key)); }, {noNumber});
    // An entry that cannot be read takes no texts; its delete fails.
    Text(7, 'H', 9, 2);
    ExpectDeletes([&] { return table->DeleteRec('1', Key(IdText(7) + IdText(9))); }, {}, false);
    // Every entry of bill 7 (the one left, with its text); bill 8's stays.
    ExpectDeletes([&] { return DeleteAllLvHierarchie('1', Key(IdText(7))); }, {otherText, other});
    (void)sibling;
}

TEST_F(LvStructureTest, AStructureEntryTakesTheMeasurementsOfItsOwnEntryWhateverItsKey)
{
    // The bill's Id is also the Id of a position with a measurement: a key on another index must
    // not become the prefix of the measurements' keys.
    const TWorldKey foreign = Measurement(7);
    ASSERT_EQ(foreign.Key, IdText(1));
    struct TCase {
        char Index;
        std::int32_t IdBgBeschr;
    };
    for (const TCase c : {TCase{'1', 1007}, TCase{'2', 1008}, TCase{'3', 1009}, TCase{'4', 1010}}) {
        SCOPED_TRACE(c.Index);
        // Entry 1 of bill 7: its index-'2' key is also the measurement's key by position.
        const auto r = Entry(7, 1, c.IdBgBeschr);
        const TWorldKey entry = StructureEntry(r);
        const TWorldKey m1 = Measurement(c.IdBgBeschr);
        const TWorldKey m2 = Measurement(c.IdBgBeschr);
        Measurement(c.IdBgBeschr + 100);
        TTbStruktur* table = Structure();
        table->SetTbRecord(&r);
        const string255 key = table->KeyString(c.Index);
        ExpectDeletes([&] { return table->DeleteRec(c.Index, key); }, {m2, m1, entry});
    }
    // An entry that is not there takes nothing by another index; by an entry's Id the
    // measurements that Id names go.
    const TWorldKey orphan = Measurement(2000);
    ExpectDeletes([&] { return Structure()->DeleteRec('2', Key(IdText(7) + IdText(99))); }, {}, false);
    ExpectDeletes([&] { return Structure()->DeleteRec('1', Key(IdText(2000))); }, {orphan}, false);
}

TEST_F(LvStructureTest, EveryEntryOfABillGoesByItsEntryAndKeysThatSelectEverythingTakeNothing)
{
    // More entries than the batch threshold, every third with a measurement; last entry first.
    // Seeded under the databases' write locks: one flush instead of one per record.
    world_.Db(Slot::GlobalDbLV)->LockDb(true);
    world_.Db(Slot::GlobalDbLvEx)->LockDb(true);
    std::vector<TWorldKey> gone;
    for (std::int32_t i = 1; i <= kDeleteAllBatchThreshold + 1; ++i) {
        std::vector<TWorldKey> family;
        if (i % 3 == 0) family.push_back(Measurement(3000 + i));
        family.push_back(StructureEntry(Entry(7, i, 3000 + i)));
        gone.insert(gone.begin(), family.begin(), family.end());
    }
    // A short bill goes the same way.
    const TWorldKey shortMeasurement = Measurement(5001);
    const TWorldKey shortFirst = StructureEntry(Entry(8, 1, 5001));
    const TWorldKey shortSecond = StructureEntry(Entry(8, 2, 5002));
    StructureEntry(Entry(9, 1, 6001));
    Measurement(6001);
    world_.Db(Slot::GlobalDbLvEx)->UnLockDb();
    world_.Db(Slot::GlobalDbLV)->UnLockDb();

    struct TCase {
        char Index;
        std::string Key;
    };
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    world_.ClearDeletes();
    for (const TCase& c : {TCase{'1', ""}, TCase{'1', kFill11}, TCase{'2', ""}, TCase{'2', kFill11 + IdText(1)},
                           TCase{'4', kFill11}})
        EXPECT_TRUE(DeleteAllStruktur(c.Index, Key(c.Key))) << c.Index << " " << c.Key.size();
    EXPECT_TRUE(world_.Deletes().empty());
    EXPECT_EQ(world_.Snapshot(), before);
    ExpectDeletes([&] { return DeleteAllStruktur('2', Key(IdText(7))); }, gone);
    EXPECT_EQ(world_.Db(Slot::GlobalDbLV)->GetDbData()->GetnDbLockCount(), 0) << "the batch's lock is released";
    ExpectDeletes([&] { return DeleteAllStruktur('2', Key(IdText(8))); }, {shortSecond, shortMeasurement, shortFirst});
}

}  // namespace
}  // namespace kw
