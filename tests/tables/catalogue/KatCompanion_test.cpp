// The companion tables of catalogue descriptions and the price levels: new records' bytes, keys
// per index, upgrades of old stored records and the versions refused, the currencies of prices,
// the numbering and user stamping of price levels, and, in the table world, the deletes of a
// description's companions in both catalogue databases, of the embedding's table 'T' (with the
// provider's objects it borrows) and of a catalogue document with its project document.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "DefaultKindRegistrations.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "ReferenceKatTables.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "c_RegisterTableProvider.h"
#include "c_SystemInfo.h"
#include "catalogue/tb_Bauteilklasse.h"
#include "catalogue/tb_KatDokument.h"
#include "catalogue/tb_KatPreis.h"
#include "catalogue/tb_Kostenverteilung.h"
#include "catalogue/tb_StlbBauId.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "core/DeleteAllLoop.h"
#include "io_Q32.h"
#include "masterdata/Tb_PrNiveau.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::NoAmount;
using kwtest::tablebytes::BytesOf;

using kwtest::LegacyRecord;
using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// A table of a class as the registry makes it: its letter and record length.
struct TKatTable {
    // The address of the class info is its identity: the registry test compares it with the
    // registered one, while the other tests go through it to create tables and fill new records.
    const TStdTBClassInfo* Class;
    char Letter;
    // Passed on to Create and also used as the buffer size in Count, so it must be the length of
    // the current record, not that of an older stored form.
    std::int32_t RecLen;
};
const TKatTable kKopf{&kTTbStlbBauKopfClass, kTbStlbBauKopfLetter, TTbStlbBauKopf::kRecLen};
const TKatTable kIds{&kTTbStlbBauIdClass, kTbStlbBauIdLetter, TTbStlbBauId::kRecLen};
const TKatTable kKlasse{&kTTbBauteilklasseClass, kTbBauteilklasseLetter, TTbBauteilklasse::kRecLen};
const TKatTable kKosten{&kTTbKostenverteilungClass, kTbKostenverteilungLetter, TTbKostenverteilung::kRecLen};
const TKatTable kDokument{&kTTbKatDokumentClass, kTbKatDokumentLetter, TTbKatDokument::kRecLen};
const TKatTable kPreis{&kTTbKatPreisClass, kTbKatPreisLetter, TTbKatPreis::kRecLen};
// The only one of these registered under kind 'T'; the others belong to kind 'B'. Its records are
// therefore written to Prices(), and a catalogue database serves it just for building keys.
const TKatTable kNiveau{&kTTbPrNiveauClass, kRefPrNiveauLetter, TTbPrNiveau::kRecLen};
const TKatTable kTableT{&kTReferenceKatTableTClass, kKatTableTLetter, TReferenceKatTableT::kRecLen};

// Gives each test a fresh table world and, on demand, a price database. The helpers create a table
// for one call and let it go again, so a test that checks reference counts or registered tables
// sees no leftovers from them.
class KatCompanionTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so the price database is released while the
    // world whose folder it uses still exists. It also releases a database that a test has put
    // into prices_ itself.
    ~KatCompanionTest() override
    {
        if (prices_) prices_->ReleaseObject();
    }

    // Builds the table straight from its class and not through the registry. A provider entry
    // replaced by a test therefore has no effect on tables made here. The third argument follows
    // from the kind of the database, so one table description serves databases of several kinds.
    TOwnedTable Table(IStdDB* aDb, const TKatTable& aTable)
    {
        return TOwnedTable(aTable.Class->Create(aDb, aTable.Letter, kwtest::WorldKindRecordLength(aDb->GetDbTyp()),
                                                aTable.RecLen));
    }
    TOwnedTable Table(Slot aSlot, const TKatTable& aTable) { return Table(world_.Db(aSlot), aTable); }
    // The price database (kind dfQPR) in the working folder.
    IStdDB* Prices()
    {
        // Made at the first call and kept for the whole test, so records written in one step are
        // found in the next. A test that sets prices_ beforehand gets its own database back here.
        if (!prices_) {
            prices_ = new TStdDb("QPR", nullptr, 'T', '3', kEmbKindKeyLength);
            prices_->SetDbPath(world_.Folder(kwtest::TWorldPlace::Working));
        }
        return prices_;
    }

    // Writes aRecord (its header made new) through UpDateRec on aIndex with aKey; its key ("" when nothing was written).
    template <class TRecord>
    std::string Write(IStdDB* aDb, const TKatTable& aTable, TRecord aRecord, char aIndex, const std::string& aKey = {})
    {
        // The record comes by value, so the caller's copy keeps its old header and can be written
        // a second time. aIndex may carry the kStdTbFromRecord flag, which makes the record's own
        // fields supply the key.
        TOwnedTable t = Table(aDb, aTable);
        // The header as the table writes it into a new record.
        std::vector<std::uint8_t> fresh(sizeof aRecord);
        // InitRec fills a scratch buffer because it would overwrite the fields the test has set;
        // just the header bytes are then copied into the record.
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&aRecord), fresh.data(), kDbRecordHeaderSize);
        const string255 key = t->UpDateRec(&aRecord, aIndex, Key(aKey));
        // Success is judged by LastError and not by the returned key, so a failed write can't pass
        // for a written record.
        return StdTbCoreOf(t.get())->LastError() == 0 ? std::string(key.bytes()) : std::string();
    }
    // The records of a table aFilterKey selects on aIndex.
    std::int32_t Count(IStdDB* aDb, const TKatTable& aTable, char aIndex, const std::string& aFilterKey)
    {
        TOwnedTable t = Table(aDb, aTable);
        // GetRecCount needs room for a record to work with; its content is of no interest here.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(aTable.RecLen));
        return StdTbCoreOf(t.get())->GetRecCount(buffer.data(), aIndex, Key(aFilterKey));
    }

    // Runs aDelete and checks that exactly aGone went, in that order, and nothing else.
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone)
    {
        // The two checks complement each other: the list of deleted keys proves the order, and the
        // snapshot proves that no other record was changed, added or lost without being noted.
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_TRUE(aDelete());
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    // Declared before prices_, whose database lies in this world's working folder. prices_ is a
    // plain pointer to a reference-counted object, so it has to be given back by ReleaseObject.
    kwtest::TTableWorld world_;
    TStdDb* prices_ = nullptr;
};

// --- records and keys -----------------------------------------------------------------------

TEST_F(KatCompanionTest, NewRecordsHoldTheirInitialBytes)
{
    const std::string null = Le<std::int32_t>(DK_L_NULL);
    const std::string today = Le<std::int32_t>(TodayAsInt());
    // The number just below the null value marks a record not yet numbered. The upgrade test
    // expects the same value, 32766, where old records held another marker.
    const std::string lastNr = Le<std::int16_t>(DK_I_NULL - 1);
    struct TCase {
        const TStdTBClassInfo* Class;
        // Sizes and offsets here count the record in memory, whose data begins at 48. The stored
        // forms in the upgrade test begin their data at 5, so the same field lies 43 bytes lower
        // there: a document's number is at 73 here and at 30 there, a price's level at 207 and at
        // 164.
        std::size_t Size;
        std::vector<std::pair<std::size_t, std::string>> Runs;
    };
    const TCase cases[] = {
        {&kTTbStlbBauKopfClass, 112, {{48, null}, {69, "\x01\x01"}, {71, Le<std::int16_t>(-1)}}},
        {&kTTbStlbBauIdClass, 64,
         {{48, null}, {52, Le<std::int32_t>(32767)}, {56, Le<std::int32_t>(32767)}, {60, Le<std::int32_t>(32767)}}},
        {&kTTbBauteilklasseClass, 77, {{48, null}, {75, "\x01\x01"}}},
        {&kTTbKostenverteilungClass, 83, {{48, null}, {52, Le<std::int16_t>(DK_I_NULL)}}},
        {&kTTbKatDokumentClass, 526, {{48, null}, {73, lastNr}, {402, "F"}, {407, null}, {426, null}}},
        // Element 0 of the seven amounts stays zero; 1..6 and the price wait for their currency.
        {&kTTbKatPreisClass, 213,
         {{48, null}, {52, null}, {56, lastNr}, {58, null}, {83, null}, {128, NoAmount()}, {138, NoAmount()},
          {148, NoAmount()}, {158, NoAmount()}, {168, NoAmount()}, {178, NoAmount()}, {188, NoAmount()},
          {198, Le<float>(-1.0f)}, {202, today}, {207, null}}},
        {&kTTbPrNiveauClass, 354,
         {{48, null}, {308, Le<std::int32_t>(DK_L_NULL - 1)}, {312, null}, {316, today}, {320, today},
          {324, Le<std::int32_t>(-1)}, {328, Le<std::int32_t>(-1)}}},
        {&kTReferenceKatTableTClass, 64, {{56, null}}},
    };
    for (const TCase& c : cases) {
        // The data part starts as 0x55 so that a byte InitRecord doesn't write shows up in the
        // comparison, even where zero is expected. Bytes without a run in the table above must
        // come out as zero.
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Class->InitRecord(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(Patched(c.Size, c.Runs))) << c.Class->ClassName;
    }
}

TEST_F(KatCompanionTest, KeysOfEveryIndexWithNullsAndNegatives)
{
    auto kopf = InitialRecord<TStlbBauKopfRecord>();
    kopf.IdBeschr = -42;  // the digits without sign, unlike the list's own numbers
    auto kopfNull = InitialRecord<TStlbBauKopfRecord>();
    auto ids = InitialRecord<TStlbBauIdRecord>();
    ids.IdBeschr = 7;
    ids.StlbId1 = -3;
    ids.StlbId2 = 100000;
    auto klasse = InitialRecord<TBauteilklasseRecord>();
    // Klasse2 is deliberately not set and shows up in the key as its initial zero. The four
    // numbers thus cover a negative, a zero, a positive and a null value in one key.
    klasse.IdBeschr = 8;
    klasse.Klasse1 = -1;
    klasse.Klasse3 = 5;
    klasse.Klasse4 = DK_I_NULL;
    auto kosten = InitialRecord<TKostenverteilungRecord>();
    kosten.IdBeschr = 9;
    kosten.Nr = 3;
    auto dokNegative = InitialRecord<TKatDokumentRecord>();
    dokNegative.Id = 4;
    // A negative SmallInt enters the key as its unsigned 16-bit value: 65536 - 5 = 65531, padded
    // to six digits as 065531. The sign is not lost, as the decoding at the end of this test
    // shows.
    dokNegative.Nr = -5;
    auto dok = InitialRecord<TKatDokumentRecord>();
    dok.Nr = 12;
    // One field of index '2' stays null here, so the middle part of that key is eleven fill
    // characters between the description and the bidder.
    auto preis = InitialRecord<TKatPreisRecord>();
    preis.Id = 1;
    preis.IdBeschr = 2;
    preis.IdBieter = 3;
    preis.IdPreisNiveau = 4;
    preis.Nr = 6;
    auto niveau = InitialRecord<TPrNiveauRecord>();
    // Only the Id is set. The key of index '2' comes from a value the new record already holds,
    // hence the large number expected for it.
    niveau.Id = 11;
    struct TCase {
        const TKatTable* Table;
        std::string Record;
        char Index;
        std::string Want;
    };
    // Taken from the library's own conversion, as the text for -1 is only one part of the class
    // key below.
    const std::string smallMinus1(SmallIntToKey(6, -1).bytes());
    const TCase cases[] = {
        {&kKopf, BytesOf(kopf), '1', "00000000042"},
        {&kKopf, BytesOf(kopfNull), '1', kFill11},
        {&kIds, BytesOf(ids), '1', IdText(7) + IdText(-3) + "00000100000" + "00000032767"},
        {&kKlasse, BytesOf(klasse), '1', IdText(8)},
        {&kKlasse, BytesOf(klasse), '2', smallMinus1 + "000000" + "000005" + std::string(6, DK_FILL_CHAR)},
        {&kKosten, BytesOf(kosten), '1', IdText(9) + "000003"},
        {&kDokument, BytesOf(dokNegative), '1', IdText(4)},
        {&kDokument, BytesOf(dokNegative), '2', "065531"},
        {&kDokument, BytesOf(dok), '2', "000012"},
        {&kPreis, BytesOf(preis), '1', IdText(1)},
        {&kPreis, BytesOf(preis), '2', IdText(2) + kFill11 + IdText(3)},
        {&kPreis, BytesOf(preis), '3', IdText(2) + IdText(4)},
        {&kPreis, BytesOf(preis), '4', IdText(2) + "000006"},
        {&kNiveau, BytesOf(niveau), '1', IdText(11)},
        {&kNiveau, BytesOf(niveau), '2', "02147483646"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + c.Index);
        TOwnedTable t = Table(Slot::GlobalDbKat, *c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // The declared index length must equal the length of the expected text. Otherwise a key
        // could match here and still be cut or padded when it is stored.
        ASSERT_EQ(core->GetLenIndex(c.Index), static_cast<std::int32_t>(c.Want.size()));
        // KeyString reads the table's own record buffer, so the case's record is copied there
        // first.
        std::memcpy(core->GetDbRecord(), c.Record.data(), c.Record.size());
        EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
        // Decoding the key into a new record and keying that again gives the key back (the
        // digits of a negative header Id come back as its absolute value).
        c.Table->Class->InitRecord(core->GetDbRecord(), c.Table->RecLen);
        // SetKeyFields starts from a newly initialised record, so the second key can only come
        // from what was decoded and not from fields left over from the first one.
        ASSERT_TRUE(core->SetKeyFields(c.Index, Key(c.Want)));
        EXPECT_EQ(Hex(std::string(core->KeyString(c.Index).bytes())), Hex(c.Want));
    }
    TOwnedTable t = Table(Slot::GlobalDbKat, kDokument);
    auto* dokTable = static_cast<TTbKatDokument*>(StdTbCoreOf(t.get()));
    ASSERT_TRUE(dokTable->SetKeyFields('2', Key("065531")));
    // Comparing keys alone would not prove this, since 65531 and -5 give the same six digits. The
    // field itself must hold the signed value again.
    EXPECT_EQ(dokTable->Record().Nr.get(), -5);
}

TEST_F(KatCompanionTest, AnIdentifierRecordIsFoundByItsOwnKey)
{
    auto r = InitialRecord<TStlbBauIdRecord>();
    r.IdBeschr = 5;
    r.StlbId1 = 1;
    r.StlbId2 = 2;
    // The flag is combined with the index character, so '1' still selects the index while the key
    // is built from the record's fields. The passed key may then stay empty.
    const char fromRecord = static_cast<char>('1' | kStdTbFromRecord);
    const std::string key = Write(world_.Db(Slot::GlobalDbKat), kIds, r, fromRecord);
    // Four parts of eleven characters: the description and three identifiers. The third was not
    // set and takes part with its initial 32767.
    ASSERT_EQ(key.size(), 44u);
    // The same record written again is found under its key and stays one record.
    EXPECT_EQ(Write(world_.Db(Slot::GlobalDbKat), kIds, r, fromRecord), key);
    // The eleven characters of the description are just the beginning of the 44-character key, so
    // this counts all identifier records of description 5. A second write that had added a record
    // would give 2.
    EXPECT_EQ(Count(world_.Db(Slot::GlobalDbKat), kIds, '1', IdText(5)), 1);
    TOwnedTable t = Table(Slot::GlobalDbKat, kIds);
    auto found = InitialRecord<TStlbBauIdRecord>();
    EXPECT_EQ(StdTbCoreOf(t.get())->GetRec(&found, '1', Key(key)), 0);
    EXPECT_EQ(found.StlbId2.get(), 2);
}

TEST_F(KatCompanionTest, TheRegistryHoldsEachTableWithItsLengthAndRecordInterface)
{
    struct TCase {
        char Kind;
        const TKatTable* Table;
        // An empty GUID stands for a table registered without a record interface, as table 'T' is.
        GUID Record;
    };
    const TCase cases[] = {
        {'B', &kKopf, kIAvaStlbBauKopfRecordGuid},    {'B', &kIds, kIAvaStlbBauIdRecordGuid},
        {'B', &kKlasse, kIAvaBauteilklasseRecordGuid}, {'B', &kKosten, kIAvaKostenverteilungRecordGuid},
        {'B', &kDokument, kIAvaKatDokumentRecordGuid}, {'B', &kPreis, kIAvaKatPreisRecordGuid},
        {'T', &kNiveau, kIAvaPrNiveauRecordGuid},      {'B', &kTableT, GUID{}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table->Class->ClassName);
        ComPtr<IRegisterTableProviderItem> item;
        // The lookup needs kind and letter together, since the same letter may mean another table
        // in a database of another kind.
        FindTableItem(c.Kind, c.Table->Letter, item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->TableClass(), c.Table->Class);
        EXPECT_EQ(item->RecordLength(), c.Table->RecLen);
        GUID guid{};
        item->RecordGUID(guid);
        EXPECT_TRUE(SameGuid(guid, c.Record));
    }
    // The three interfaces without a given GUID have one each.
    EXPECT_FALSE(SameGuid(kIAvaKatDokumentRecordGuid, kIAvaKatPreisRecordGuid));
    EXPECT_FALSE(SameGuid(kIAvaKatPreisRecordGuid, kIAvaPrNiveauRecordGuid));
    EXPECT_EQ(kwtest::WorldKindRecordLength('T'), 512);
}

// --- upgrades -------------------------------------------------------------------------------

TEST_F(KatCompanionTest, OldRecordsGrowStepByStep)
{
    const std::string kopfdaten = "kopfdaten-17bytes";
    // The block fills bytes 9 to 25 of the stored form, so the two flags start at 26 and the
    // oldest form ends at 28. Any other length would shift the expected bytes.
    ASSERT_EQ(kopfdaten.size(), 17u);
    const char F = kTbStlbBauKopfLetter;
    const char G = kTbStlbBauIdLetter;
    const char I = kTbKatDokumentLetter;
    const char L = kTbKatPreisLetter;
    struct TCase {
        const TKatTable* Table;
        // The version the record was stored under. Convert applies the steps that came after it,
        // so a low version runs through several of them and a high one through few or none.
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    const std::string kopf28 = LegacyRecord(F, 28, {{5, Le<std::int32_t>(77)}, {9, kopfdaten}, {26, "\x02\x03"}});
    // A length byte followed by the characters. The explicit count of 5 keeps the byte and the
    // four letters together.
    const std::string note = std::string("\x04note", 5);
    // The lengths show the steps. The head record grows from 28 by 2 + 4 + 4 to 38, then to 64 and
    // 69. Identifiers grow from 5 + 4 + 3 * 2 = 15 to 5 + 4 + 3 * 4 = 21. Prices grow from 164 by
    // a 4-byte level to 168 and by 2 bytes to 170. The old price marker 65534 is turned into 32766
    // on the way.
    const TCase cases[] = {
        // From the first form: number -1 and the values, then the texts, then the reserve.
        {&kKopf, 735, kopf28,
         LegacyRecord(F, 69, {{5, Le<std::int32_t>(77)}, {9, kopfdaten}, {26, "\x02\x03"}, {28, Le<std::int16_t>(-1)}})},
        // From 38 bytes: number and values kept; from 64: the texts kept, Kz3 cleared.
        {&kKopf, 801, LegacyRecord(F, 38, {{28, Le<std::int16_t>(4)}, {30, Le<std::int32_t>(5)}, {34, Le<std::int32_t>(6)}}),
         LegacyRecord(F, 69, {{28, Le<std::int16_t>(4)}, {30, Le<std::int32_t>(5)}, {34, Le<std::int32_t>(6)}})},
        {&kKopf, 804, LegacyRecord(F, 64, {{38, "\x02" "ab"}, {42, "\x01x"}, {63, "\x09"}}),
         LegacyRecord(F, 69, {{38, "\x02" "ab"}, {42, "\x01x"}})},
        // The identifiers widen with their sign.
        {&kIds, 788,
         LegacyRecord(G, 15,
                {{5, Le<std::int32_t>(3)}, {9, Le<std::int16_t>(1)}, {11, Le<std::int16_t>(-2)},
                 {13, Le<std::int16_t>(32767)}}),
         LegacyRecord(G, 21,
                {{5, Le<std::int32_t>(3)}, {9, Le<std::int32_t>(1)}, {13, Le<std::int32_t>(-2)},
                 {17, Le<std::int32_t>(32767)}})},
        // Documents: the value and remark added, a negative number becomes the last one.
        {&kDokument, 763, LegacyRecord(I, 398, {{5, Le<std::int32_t>(9)}, {30, Le<std::int16_t>(-3)}}),
         LegacyRecord(I, 483, {{5, Le<std::int32_t>(9)}, {30, Le<std::int16_t>(32766)}})},
        {&kDokument, 779, LegacyRecord(I, 483, {{30, Le<std::int16_t>(-1)}, {402, note}}),
         LegacyRecord(I, 483, {{30, Le<std::int16_t>(32766)}, {402, note}})},
        {&kDokument, 779, LegacyRecord(I, 483, {{30, Le<std::int16_t>(5)}}), LegacyRecord(I, 483, {{30, Le<std::int16_t>(5)}})},
        // Prices: the level null, the reserve, and the old "not yet numbered".
        {&kPreis, 739, LegacyRecord(L, 164, {{5, Le<std::int32_t>(1)}, {13, Le<std::uint16_t>(65534)}}),
         LegacyRecord(L, 170,
                {{5, Le<std::int32_t>(1)}, {13, Le<std::int16_t>(32766)}, {164, Le<std::int32_t>(DK_L_NULL)}})},
        {&kPreis, 772, LegacyRecord(L, 168, {{13, Le<std::int16_t>(8)}, {164, Le<std::int32_t>(9)}}),
         LegacyRecord(L, 170, {{13, Le<std::int16_t>(8)}, {164, Le<std::int32_t>(9)}})},
        {&kPreis, 779, LegacyRecord(L, 170, {{13, Le<std::uint16_t>(65534)}, {168, "\x07"}}),
         LegacyRecord(L, 170, {{13, Le<std::int16_t>(32766)}, {168, "\x07"}})},
        // From 780 on (and for the currency pass) the record stays as stored.
        {&kPreis, 780, LegacyRecord(L, 170, {{13, Le<std::uint16_t>(65534)}}),
         LegacyRecord(L, 170, {{13, Le<std::uint16_t>(65534)}})},
        {&kKopf, kCurrencyConvertVersion, kopf28, kopf28},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Version));
        TOwnedTable t = Table(Slot::GlobalDbKat, *c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // Convert judges the stored form by this length, so it has to be set before the call along
        // with the bytes.
        core->SetTbVarRecLen(static_cast<std::int32_t>(c.Old.size()));
        std::memcpy(core->GetDbRecord(), c.Old.data(), c.Old.size());
        // True is also expected where the record needs no change, as for a price of version 780.
        EXPECT_TRUE(core->Convert(c.Version));
        // The bytes are read with the length Convert has left behind, so a step that moved the
        // data but forgot to update the length fails as well.
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                                  static_cast<std::size_t>(core->GetTbVarRecLen()))),
                  Hex(c.Want));
    }
}

TEST_F(KatCompanionTest, RecordsOfAnUnexpectedLengthAreRefusedAsTheyStand)
{
    struct TCase {
        const TKatTable* Table;
        std::int32_t Version;
        std::int32_t Length;
    };
    // Each length contradicts its version. A price of version 739, for example, should have 164
    // bytes but has 160, and a document of 779 should have 483 but has 400.
    const TCase cases[] = {
        {&kKopf, 801, 69},      // longer than the step's result
        {&kKopf, 735, 6},       // not even the description
        {&kIds, 788, 21},       // the identifiers are SmallInts only in 15 bytes
        {&kDokument, 763, 300},
        {&kDokument, 779, 400},
        {&kPreis, 739, 160},
        {&kPreis, 772, 150},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table->Class->ClassName) + " " + std::to_string(c.Version));
        TOwnedTable t = Table(Slot::GlobalDbKat, *c.Table);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // The text placed in the data part makes it visible if a step has already moved or cleared
        // something before the refusal.
        const std::string old = LegacyRecord(c.Table->Letter, c.Length, {{5, "stored"}});
        core->SetTbVarRecLen(c.Length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        EXPECT_THROW(core->Convert(c.Version), ERecordVersionRefused);
        // After the exception both length and bytes must be as before. An upgrade that gave up
        // halfway would leave a record fitting neither the old nor the new form.
        EXPECT_EQ(core->GetTbVarRecLen(), c.Length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old);
    }
}

// --- currencies, numbering, users -----------------------------------------------------------

TEST_F(KatCompanionTest, PricesTakeCurrenciesInElementsOneToSixAndThePriceOnly)
{
    TOwnedTable t = Table(Slot::GlobalDbKat, kPreis);
    TStdTbCore* core = StdTbCoreOf(t.get());
    const std::int16_t folder = GetIdWaehrungForPath(world_.Db(Slot::GlobalDbKat)->GetDbPath());
    // Element 3 is given currency 5 below. If the folder had the same currency, the test could not
    // tell a kept currency from an assigned one.
    ASSERT_NE(folder, 5);
    auto r = InitialRecord<TKatPreisRecord>();
    r.Preise3.IdWaehrung = 5;
    // Validation gives the folder's currency to amounts that have none yet and leaves an existing
    // one alone, so element 3 keeps its 5.
    ASSERT_TRUE(core->ValidateRecordBeforeUpdate(&r));
    for (const t_WaeBetrag* a : {&r.Preise1, &r.Preise2, &r.Preise4, &r.Preise5, &r.Preise6, &r.Preis})
        EXPECT_EQ(a->IdWaehrung.get(), folder);
    EXPECT_EQ(r.Preise3.IdWaehrung.get(), 5);
    // An amount takes 10 bytes, 8 for the double and 2 for the currency, which gives 20 hex
    // digits. All of them must still be zero, so element 0 got no currency either.
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(&r.Preise0), 10)), std::string(20, '0'));

    // The currency pass: the same amounts take the target currency; element 0 is left alone.
    world_.Db(Slot::GlobalDbKat)->SetIdZielWae(9);
    world_.Db(Slot::GlobalDbKat)->GetAsObject()->SetOnlyCurrencyIDAssign(true);
    // A real amount with a currency of its own, so that leaving element 0 alone can be told apart
    // from clearing it or setting it to 9.
    const std::string elementZero = Le<double>(1.5) + Le<std::int16_t>(3);
    std::memcpy(&r.Preise0, elementZero.data(), 10);
    std::memcpy(core->GetDbRecord(), &r, sizeof r);
    EXPECT_TRUE(core->Convert(kCurrencyConvertVersion));
    TKatPreisRecord after;
    std::memcpy(static_cast<void*>(&after), core->GetDbRecord(), sizeof after);
    for (const t_WaeBetrag* a :
         {&after.Preise1, &after.Preise2, &after.Preise3, &after.Preise4, &after.Preise5, &after.Preise6, &after.Preis})
        EXPECT_EQ(a->IdWaehrung.get(), 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after.Preise0), 10), elementZero);
}

TEST_F(KatCompanionTest, PriceLevelsAreNumberedBelowTheTopOfTheRange)
{
    struct TCase {
        std::vector<std::int32_t> Stored;
        std::string Want;
    };
    // The next number is one above the highest stored id below the reserved range, which begins at
    // 2147483644. With 1, 2 and 2147483645 stored the result is 3; with only reserved ids stored,
    // counting starts at 1. After 2147483643 the next number would be reserved, so the key stays
    // empty.
    const TCase cases[] = {
        {{}, "00000000001"},
        {{1, 2, 2147483645}, "00000000003"},
        {{2147483644, 2147483646}, "00000000001"},
        // The id just below the reserved ones was taken: no key.
        {{1, 2147483643}, ""},
    };
    std::int32_t run = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(run);
        // Each case in a price database of its own.
        if (prices_) prices_->ReleaseObject();
        // The running number in the name keeps the databases apart although they share a folder.
        // Setting prices_ here makes Prices() return this database, and the fixture releases the
        // last one.
        prices_ = new TStdDb("QPR" + std::to_string(run++), nullptr, 'T', '3', kEmbKindKeyLength);
        prices_->SetDbPath(world_.Folder(kwtest::TWorldPlace::Working));
        for (const std::int32_t id : c.Stored) {
            auto r = InitialRecord<TPrNiveauRecord>();
            r.Id = id;
            // With the record flag the chosen Id is stored as it stands. Without it the table
            // would assign numbers of its own, and the reserved ids could not be stored for the
            // test.
            ASSERT_EQ(Write(Prices(), kNiveau, r, static_cast<char>('1' | kStdTbFromRecord)), IdText(id));
        }
        TOwnedTable t = Table(Prices(), kNiveau);
        auto fresh = InitialRecord<TPrNiveauRecord>();
        // No flag and no key: the table has to find the next free number by itself.
        EXPECT_EQ(std::string(StdTbCoreOf(t.get())->GetNewKey(&fresh, '1', {}).bytes()), c.Want);
        // With the record flag the record's own Id is the key.
        fresh.Id = 77;
        EXPECT_EQ(std::string(StdTbCoreOf(t.get())->GetNewKey(&fresh, static_cast<char>('1' | kStdTbFromRecord), {}).bytes()),
                  IdText(77));
    }
}

TEST_F(KatCompanionTest, ANewPriceLevelTakesTheWritingUserOnce)
{
    // The user data is shared by the whole process, not owned by the fixture, which is why the
    // test puts it back at its end.
    TSystemInfo* info = SystemInfo();
    ASSERT_NE(info, nullptr);
    info->SetIdTivonCurrentUser(7);
    info->SetTivonCurrentUser("Jörg Müller-Lüdenscheid");
    auto r = InitialRecord<TPrNiveauRecord>();
    r.Bezeichnung.AssignBytes("Stufe 1");
    const std::string key = Write(Prices(), kNiveau, r, '1');
    // Written without the record flag into an empty database, so the level gets the first number.
    ASSERT_EQ(key, IdText(1));

    TOwnedTable t = Table(Prices(), kNiveau);
    auto stored = InitialRecord<TPrNiveauRecord>();
    ASSERT_EQ(StdTbCoreOf(t.get())->GetRec(&stored, '1', Key(key)), 0);
    EXPECT_EQ(stored.IdErsteller.get(), 7);
    EXPECT_EQ(stored.IdBearbeiter.get(), 7);
    // Ten Windows-1252 bytes of the name: the umlauts count one each.
    EXPECT_EQ(std::string(stored.Ersteller.bytes()), "J\xF6rg M\xFClle");
    EXPECT_EQ(std::string(stored.Bearbeiter.bytes()), "J\xF6rg M\xFClle");

    // Written again by another user: the stamps stay.
    info->SetIdTivonCurrentUser(8);
    info->SetTivonCurrentUser("Anna");
    stored.Bezeichnung.AssignBytes("Stufe 1a");
    // Called directly and not through Write, which would put a new header on the record just read.
    // This is the update of a stored record, with its own key.
    ASSERT_EQ(std::string(t->UpDateRec(&stored, '1', Key(key)).bytes()), key);
    auto again = InitialRecord<TPrNiveauRecord>();
    ASSERT_EQ(StdTbCoreOf(t.get())->GetRec(&again, '1', Key(key)), 0);
    // The changed text proves that the second write took place. Only then do the unchanged stamps
    // below mean anything.
    EXPECT_EQ(std::string(again.Bezeichnung.bytes()), "Stufe 1a");
    EXPECT_EQ(again.IdErsteller.get(), 7);
    EXPECT_EQ(again.IdBearbeiter.get(), 7);
    EXPECT_EQ(std::string(again.Bearbeiter.bytes()), "J\xF6rg M\xFClle");
    // Later tests in the same process must not find this user still signed in.
    info->SetIdTivonCurrentUser(-1);
    info->SetTivonCurrentUser("");
}

// --- deletes in the table world ---------------------------------------------------------------

TEST_F(KatCompanionTest, ADescriptionsCompanionsGoInBothCatalogueDatabases)
{
    for (const Slot slot : {Slot::GlobalDbKat, Slot::GlobalDbKatalog}) {
        SCOPED_TRACE(static_cast<int>(slot));
        const bool working = slot == Slot::GlobalDbKat;
        const kwtest::TWorldFamily& family = kwtest::KatCompanionFamily(slot);
        const std::vector<TWorldKey> owner = world_.Seed(family, 5);
        // A second description with the same companions. Its records must survive, which the
        // snapshot comparison in ExpectDeletes checks.
        world_.Seed(family, 6);
        // One record for each companion table, in the order of the deletes below. The list of
        // expected keys picks them by position, so a change in the seeding order must be followed
        // there.
        ASSERT_EQ(owner.size(), 6u);
        const string255 k = Key(IdText(5));
        // In the order the description's delete runs them; the catalogue folder has no delete of
        // cost lines.
        std::vector<TWorldKey> gone = {owner[0], owner[1], owner[2]};
        // The fourth record is the cost line. In the catalogue folder it is seeded too but must
        // stay, so it is missing from the expected list.
        if (working) gone.push_back(owner[3]);
        gone.push_back(owner[4]);
        gone.push_back(owner[5]);
        ExpectDeletes(
            [&] {
                bool ok = working ? DeleteAllStlbBauKopf('1', k) : DeleteAllKatStlbBauKopf('1', k);
                // The call stands before "&& ok" so that it runs even when an earlier one has
                // failed. The other way round, the first failure would skip the remaining tables.
                ok = (working ? DeleteAllBauteilklasse('1', k) : DeleteAllKatBauteilklasse('1', k)) && ok;
                ok = (working ? DeleteAllStlbBauId('1', k) : DeleteAllKatStlbBauId('1', k)) && ok;
                if (working) ok = DeleteAllKostenverteilung('1', k) && ok;
                // Prices are deleted through index '2' because index '1' is keyed by the price's
                // own Id. Index '2' begins with the description, so the eleven characters select
                // all its prices.
                ok = (working ? DeleteAllKatPreis('2', k) : DeleteAllKatKatPreis('2', k)) && ok;
                return (working ? DeleteAllTableT('1', k) : DeleteAllKatTableT('1', k)) && ok;
            },
            gone);
    }
}

TEST_F(KatCompanionTest, EveryRoutineDeletesNothingForAFillLedOrEmptyKey)
{
    world_.Seed(kwtest::KatCompanionFamily(Slot::GlobalDbKat), 5);
    // The routines share one signature, so a single loop can run them all with the same keys.
    bool (*const routines[])(char, const string255&) = {
        DeleteAllStlbBauKopf, DeleteAllBauteilklasse, DeleteAllStlbBauId, DeleteAllKostenverteilung,
        DeleteAllKatPreis,    DeleteAllTableT,        DeleteAllKatDokument};
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    // The three keys are the empty one, a complete null Id of eleven fill characters and a single
    // fill character. Each must count as "nothing to delete" and still return true. Read as a
    // filter, an empty key would select the whole table, as the document test at the end shows for
    // Count.
    for (const auto routine : routines)
        for (const std::string& key : {std::string(), kFill11, std::string(1, DK_FILL_CHAR)})
            EXPECT_TRUE(routine('1', Key(key)));
    EXPECT_EQ(world_.Snapshot(), before);
}

TEST_F(KatCompanionTest, ClassRecordsSharingTheDescriptionsKeyAllGo)
{
    IStdDB* db = world_.Db(Slot::GlobalDbKat);
    // Written through the class index, where the different Klasse1 values give each record a key
    // of its own. Through index '1' the three records of description 5 would share one key.
    const char byClass = static_cast<char>('2' | kStdTbFromRecord);
    for (const auto& [owner, klasse] : std::vector<std::pair<std::int32_t, std::int16_t>>{{5, 1}, {5, 2}, {5, 3}, {6, 4}}) {
        auto r = InitialRecord<TBauteilklasseRecord>();
        r.IdBeschr = owner;
        r.Klasse1 = klasse;
        ASSERT_FALSE(Write(db, kKlasse, r, byClass).empty());
    }
    ASSERT_EQ(Count(db, kKlasse, '1', IdText(5)), 3);
    EXPECT_TRUE(DeleteAllBauteilklasse('1', Key(IdText(5))));
    EXPECT_EQ(Count(db, kKlasse, '1', IdText(5)), 0);
    // The record of description 6 shows that the run stops at the end of the selected key and
    // doesn't go on to the next one.
    EXPECT_EQ(Count(db, kKlasse, '1', IdText(6)), 1);
}

// A table 'T' that notes the database's write-lock count at each delete and then deletes, fails
// or raises, for the lock of the run and the paths that end it early.
class TProbeTableT : public TReferenceKatTableT {
public:
    enum class TMode { Delete, Fail, Raise };
    using TReferenceKatTableT::TReferenceKatTableT;
    // Static because the delete run creates the table itself through the registry, so the test
    // never holds the instance and can reach it only through the class.
    static inline TMode Mode = TMode::Delete;
    static inline std::vector<std::int32_t> LockCounts;
    bool DeleteRec(char aIndex, const string255& aKey) override
    {
        const ComPtr<IStdDB> db = Db();
        // Noted before the inherited delete takes its own lock, so the count shows just what the
        // run holds: 0 for a short run, 1 for a batch.
        LockCounts.push_back(db->GetDbData()->GetnDbLockCount());
        if (Mode == TMode::Raise) throw std::runtime_error("delete raised");
        // In mode Fail the inherited delete isn't called at all, so the record stays and nothing
        // appears in the world's list of deletes.
        return Mode == TMode::Delete && TReferenceKatTableT::DeleteRec(aIndex, aKey);
    }

protected:
    ~TProbeTableT() override = default;
};
const TStdTBClassInfo kProbeTableTClass{"TProbeTableT", CreateTableOf<TProbeTableT>, TReferenceKatTableT::InitRecordOf};

TEST_F(KatCompanionTest, TableTGoesInOneBatchAndGivesBackWhatItBorrowed)
{
    IStdDB* db = world_.Db(Slot::GlobalDbKat);
    TStdDb* object = db->GetAsObject();
    // The starting value for the later comparisons. A run that kept a reference to the database,
    // even after an exception, would leave a higher count.
    const std::int32_t references = object->GetReferenceCount();
    const auto writeT = [&](std::int32_t owner, int count) {
        for (int i = 0; i < count; ++i) {
            auto r = InitialRecord<TKatTableTRecord>();
            r.IdBeschr = owner;
            // The records of one description share the same key; this byte makes their contents
            // differ.
            r.Reserve2[0] = static_cast<std::uint8_t>(i);
            ASSERT_EQ(Write(db, kTableT, r, '1'), IdText(owner));
        }
    };
    TReferenceTableEntry probe;
    probe.DbKind = db->GetDbTyp();
    probe.TableLetter = kKatTableTLetter;
    probe.RecordLength = TReferenceKatTableT::kRecLen;
    probe.TableClass = &kProbeTableTClass;
    // From here on, the provider makes the probe for this kind and letter. Tables made by the
    // fixture's Table are still of the real class, so writing and counting leave no entries in
    // LockCounts.
    world_.Register(probe);
    TProbeTableT::Mode = TProbeTableT::TMode::Delete;

    // A few records each under the write lock of its own delete; above the threshold the run
    // holds one more over all of them. A sibling's records stay.
    std::int32_t sibling = 0;
    // One count below the batch threshold and one just above it, so both ways of locking are
    // covered.
    for (const int count : {3, kDeleteAllBatchThreshold + 1}) {
        SCOPED_TRACE(count);
        writeT(5, count);
        writeT(6, 2);
        // The sibling's records add up over the rounds: 2 after the first, 4 after the second.
        sibling += 2;
        world_.ClearDeletes();
        TProbeTableT::LockCounts.clear();
        EXPECT_TRUE(DeleteAllTableT('1', Key(IdText(5))));
        // Checks two things at once: the length of the list is the number of deletes, and each
        // entry is the lock count expected for this size.
        EXPECT_EQ(TProbeTableT::LockCounts,
                  std::vector<std::int32_t>(static_cast<std::size_t>(count), count > kDeleteAllBatchThreshold ? 1 : 0));
        EXPECT_EQ(world_.Deletes().size(), static_cast<std::size_t>(count));
        EXPECT_EQ(Count(db, kTableT, '1', IdText(5)), 0);
        EXPECT_EQ(Count(db, kTableT, '1', IdText(6)), sibling);
        EXPECT_EQ(object->GetReferenceCount(), references);
        EXPECT_EQ(object->GetTable(kKatTableTLetter), nullptr) << "the table made for the run is gone";
        EXPECT_EQ(db->GetDbData()->GetnDbLockCount(), 0);
    }

    // A table the database already has stays its own.
    {
        // With a table 'T' already registered in the database, the run has to use that one and
        // must neither replace nor release it. The block ends before the failure cases, which need
        // the probe created again.
        TOwnedTable held = Table(db, kTableT);
        ASSERT_EQ(object->GetTable(kKatTableTLetter), held.get());
        writeT(5, 1);
        EXPECT_TRUE(DeleteAllTableT('1', Key(IdText(5))));
        EXPECT_EQ(Count(db, kTableT, '1', IdText(5)), 0);
        EXPECT_EQ(object->GetTable(kKatTableTLetter), held.get());
        EXPECT_TRUE(IsValidObject(held.get()));
        // A count of 1 means that the reference the run took was given back and that the owner's
        // reference is still there.
        EXPECT_EQ(held->GetReferenceCount(), 1);
    }

    // A failed delete ends the run with false, a raising one propagates; both release.
    writeT(5, 2);
    world_.ClearDeletes();
    for (const TProbeTableT::TMode mode : {TProbeTableT::TMode::Fail, TProbeTableT::TMode::Raise}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TProbeTableT::Mode = mode;
        TProbeTableT::LockCounts.clear();
        if (mode == TProbeTableT::TMode::Raise)
            EXPECT_THROW(DeleteAllTableT('1', Key(IdText(5))), std::runtime_error);
        else
            EXPECT_FALSE(DeleteAllTableT('1', Key(IdText(5))));
        EXPECT_EQ(TProbeTableT::LockCounts.size(), 1u) << "the run stops at the first";
        EXPECT_EQ(object->GetReferenceCount(), references);
        EXPECT_EQ(object->GetTable(kKatTableTLetter), nullptr);
        EXPECT_EQ(db->GetDbData()->GetnDbLockCount(), 0);
    }
    // The mode is static and would otherwise stay at Raise for later users of the probe.
    TProbeTableT::Mode = TProbeTableT::TMode::Delete;
    // Neither ending may have deleted anything; the list was cleared after the two records were
    // written.
    EXPECT_TRUE(world_.Deletes().empty());
}

TEST_F(KatCompanionTest, ACatalogueDocumentGoesByItsIdButNotByTheInitialKey)
{
    IStdDB* db = world_.Db(Slot::GlobalDbKat);
    auto r = InitialRecord<TKatDokumentRecord>();
    r.Bezeichnung.AssignBytes("Vortext");
    const std::string first = Write(db, kDokument, r, '1');
    // The same record written again without the record flag is a new document, not an update, and
    // gets the next Id.
    const std::string second = Write(db, kDokument, r, '1');
    ASSERT_EQ(first, IdText(1));
    ASSERT_EQ(second, IdText(2));
    TOwnedTable t = Table(db, kDokument);
    // A single fill character is how the key of a record with a null Id begins. Deleting by it
    // must fail and must not hit the first document that happens to be found.
    EXPECT_FALSE(StdTbCoreOf(t.get())->DeleteRec('1', Key(std::string(1, DK_FILL_CHAR))));
    // An empty filter counts the whole table.
    EXPECT_EQ(Count(db, kDokument, '1', {}), 2);
    // Only the first document may go. The second one, written with the same content, must still be
    // in the snapshot.
    ExpectDeletes([&] { return DeleteAllKatDokument('1', Key(first)); },
                  {{Slot::GlobalDbKat, kTbKatDokumentLetter, first}});
}

}  // namespace
}  // namespace kw
