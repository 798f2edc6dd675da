// The bidder and offer tables in the table world: golden bytes of new records and keys (the
// composed bidder key with its mark), the key object, the values filled in before a write (the
// folder's currency, the current bill's VAT rate), the cascades of a bidder with many offer
// lines and of keys on other indexes, the upgrades of old stored records byte by byte, the
// currency pass and the integrity checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "DefaultKindRegistrations.h"
#include "FakeProjectData.h"
#include "KWdebug.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "ReferenceTransferRecords.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "bill/tb_Angebot.h"
#include "bill/tb_Bieter.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::kNoCurrency;
using kwtest::tablebytes::BytesOf;

using kwtest::LegacyRecord;
using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using kwtest::TBytesRecord;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// Runs bidders and offer lines through writes, keys, upgrades, checks and deletes in a world built
// anew for each test, whose configuration carries this folder currency. Bidders and Offers hand
// out table objects that the fixture owns; Bidder, Offer, Text and Supplement write linked records
// through Insert and return their keys. The delete tests give those keys to ExpectDeletes, which
// compares both the order of deletes and the whole content left behind. Upgrades and the currency
// pass work on a table's record buffer and store nothing.
constexpr std::int16_t kFolderCurrency = 7;

class BidderTablesTest : public ::testing::Test {
protected:
    // The members exist before this body runs, so the currency is in place before a test opens a
    // table.
    BidderTablesTest() { config_.idBasisWae = kFolderCurrency; }

    template <class TTable>
    TTable* Table(const TStdTBClassInfo& aClass, char aLetter, std::int32_t aRecLen)
    {
        // The vector owns the table, and each call adds a new one. The pointer returned stays good
        // until the test ends, however many tables are added later.
        tables_.emplace_back(aClass.Create(world_.Db(Slot::GlobalDbLV), aLetter,
                                           kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbLV)), aRecLen));
        // Gives null if the class info created a table of another class than TTable.
        return dynamic_cast<TTable*>(tables_.back().get());
    }
    TTbBieter* Bidders() { return Table<TTbBieter>(kTTbBieterClass, kTbBieterLetter, kTbBieterRecLen); }
    TTbAngebot* Offers() { return Table<TTbAngebot>(kTTbAngebotClass, kTbAngebotLetter, kTbAngebotRecLen); }

    // Writes r as a new record under its own Id (a null Id is numbered); the key written.
    template <class TRecord>
    std::string Insert(TStdTbCore* aTable, TRecord r)
    {
        std::vector<std::uint8_t> fresh(sizeof r);
        aTable->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        const string255 key = aTable->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        // Reported without ending the test; the message names the table, as this helper serves
        // four of them.
        EXPECT_EQ(aTable->LastError(), 0) << aTable->ClassName();
        return std::string(key.bytes());
    }
    std::string Bidder(std::int32_t id, std::int32_t bill, std::uint16_t nr)
    {
        auto r = InitialRecord<TBieterRecord>();
        r.Id = id;
        r.IDLv = bill;
        r.SzLv = nr;
        return Insert(Bidders(), r);
    }
    // The Id is left null, so the write numbers the line. The returned key is how a test learns
    // which line it made.
    std::string Offer(std::int32_t bidder, std::int32_t position)
    {
        auto r = InitialRecord<TAngebotRecord>();
        r.IdBieter = bidder;
        r.IdLvBgBeschr = position;
        return Insert(Offers(), r);
    }
    std::string Text(const std::string& owner, char kind)
    {
        TOwnedTable t(kTTbTexteClass.Create(world_.Db(Slot::GlobalDbTexte), kTbTexteLetter,
                                            kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTexte)),
                                            TTbTexte::kRecLen));
        auto r = InitialRecord<TTexteRecord>();
        // Turns the owner's 11-character key back into the number, so a test can pass on the key
        // that Offer returned.
        r.IdBezug = KeyToInt(Key(owner), 11, 1);
        r.KzBezug = kind;
        r.Sprache = 1;
        r.LfdNr = 1;
        return Insert(StdTbCoreOf(t.get()), r);
    }
    std::string Supplement(std::int32_t bidder, char kind)
    {
        TOwnedTable t(kTTbTextErgHeaderClass.Create(world_.Db(Slot::GlobalDbTexte), kTbTextErgHeaderLetter,
                                                    kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTexte)),
                                                    TTbTextErgHeader::kRecLen));
        auto r = InitialRecord<TTextErgHeaderRecord>();
        // The same value for each supplement: records of different bidders differ in IdBieter and
        // not in this reference.
        r.IdBezug = 1;
        r.KzBezug = kind;
        r.IdBieter = bidder;
        r.Sprache = 1;
        r.IdErgTeil = 1;
        return Insert(StdTbCoreOf(t.get()), r);
    }

    // Runs aDelete and checks that exactly aGone went, in that order.
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        // Taken before the delete runs, as the final comparison subtracts aGone from it.
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        // Drops what earlier calls in the same test have noted, so the list holds the deletes of
        // this call alone.
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        // The list above shows what was reported as deleted, this one what is really left; a
        // record that vanished without a report fails here.
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    // Runs the table's upgrade of aOld from aVersion; the record's bytes afterwards.
    std::string Upgrade(TStdTbCore* aTable, const std::string& aOld, std::int32_t aVersion)
    {
        // The upgrade steps go by the stored length too, so it has to be set before Convert.
        aTable->SetTbVarRecLen(static_cast<std::int32_t>(aOld.size()));
        std::memcpy(aTable->GetDbRecord(), aOld.data(), aOld.size());
        EXPECT_TRUE(aTable->Convert(aVersion));
        // Length and bytes are both read after the upgrade, which may have grown the record.
        return std::string(reinterpret_cast<const char*>(aTable->GetDbRecord()),
                           static_cast<std::size_t>(aTable->GetTbVarRecLen()));
    }

    // Declared first and so destroyed last: the tables further down are released while their
    // databases still exist.
    kwtest::TTableWorld world_;
    kwtest::TFakeConfigValues config_;
    std::vector<TOwnedTable> tables_;
};

TEST_F(BidderTablesTest, NewRecordsHoldTheirInitialBytes)
{
    struct TCase {
        const char* Table;
        void (*Init)(void*, std::int32_t);
        std::size_t Size;
        std::vector<std::pair<std::size_t, std::string>> Expected;
    };
    // Currencies that start as -1, given by the offset of the currency and not of the amount: 160
    // belongs to the amount at 152, 189 to the one at 181.
    std::vector<std::pair<std::size_t, std::string>> offer = {
        {48, kNullInt}, {52, kNullInt}, {56, kNullInt}, {160, kNoCurrency}, {170, kNoCurrency},
        {172, " "},     {189, kNoCurrency}, {199, kNoCurrency}};
    // Eight amounts of 10 bytes lie side by side from 68 on. Their currencies are at 76, 86 and so
    // on up to 146.
    for (std::size_t i = 0; i < 8; ++i) offer.push_back({76 + 10 * i, kNoCurrency});
    // The FE FF at 56 is 65534, the null of a 16-bit number, which turns up as 065534 in the key
    // of a new bidder. The VAT rate at 232 starts at -1, the mark of a rate not set yet.
    const TCase cases[] = {
        {"TTbBieter", TTbBieter::InitRecordOf, 336,
         {{48, kNullInt}, {52, kNullInt}, {56, "\xFE\xFF"}, {58, kNullInt}, {62, kNoCurrency},
          {186, kNoCurrency}, {196, kNoCurrency}, {210, kNoCurrency}, {220, kNoCurrency}, {230, kNoCurrency},
          {232, Le<float>(-1.0f)}, {244, kNoCurrency}, {263, Le<double>(1.0)}, {271, Le<std::int32_t>(TodayAsInt())},
          {279, "\x02"}}},
        {"TTbAngebot", TTbAngebot::InitRecordOf, 208, offer},
    };
    for (const TCase& c : cases) {
        // Every byte behind the header is written; the header is the base's.
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Init(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(Patched(c.Size, c.Expected))) << c.Table;
    }
}

TEST_F(BidderTablesTest, KeysOfBothTablesWithTheMarkOfTheComposedKey)
{
    auto marked = InitialRecord<TBieterRecord>();
    marked.Id = 12;
    marked.IDLv = 7;
    marked.SzLv = 3;
    marked.markiert = BooleanStateToByte(TBooleanState::bsTRUE);
    auto unmarked = marked;
    unmarked.markiert = BooleanStateToByte(TBooleanState::bsFALSE);
    auto unknown = marked;
    unknown.markiert = BooleanStateToByte(TBooleanState::bsUnknown);
    auto offer = InitialRecord<TAngebotRecord>();
    offer.Id = 4;
    offer.IdBieter = 12;
    struct TKeyCase {
        // Chooses the table the record is loaded into.
        bool Bidder;
        std::string Record;
        char Index;
        std::string Want;
    };
    // Index '2' is 11 digits for the bill and 6 for the number, 17 in all; index '3' adds the Id
    // and one character for the mark, 29 in all. A null Id becomes fill characters, but the null
    // number is written as digits. An index beyond the last gives an empty key.
    const TKeyCase cases[] = {
        {true, BytesOf(marked), '1', "00000000012"},
        {true, BytesOf(marked), '2', "00000000007000003"},
        {true, BytesOf(marked), '3', "00000000007000003" "00000000012X"},
        {true, BytesOf(unmarked), '3', "00000000007000003" "00000000012 "},
        {true, BytesOf(unknown), '3', "00000000007000003" "00000000012\x04"},
        {true, BytesOf(unmarked), static_cast<char>('3' | kKeyFromRecordFlag), "00000000007000003" "00000000012 "},
        // A new bidder: not numbered yet, nothing referenced.
        {true, BytesOf(InitialRecord<TBieterRecord>()), '3', kFill11 + "065534" + kFill11 + " "},
        {true, BytesOf(marked), '4', ""},
        {false, BytesOf(offer), '1', "00000000004"},
        {false, BytesOf(offer), '2', "00000000012" + kFill11},
    };
    for (const TKeyCase& c : cases) {
        // The cast gives both branches the common base type that the conditional needs.
        TStdTbCore* t = c.Bidder ? static_cast<TStdTbCore*>(Bidders()) : Offers();
        t->SetTbRecord(c.Record.data());
        EXPECT_EQ(std::string(t->KeyString(c.Index).bytes()), c.Want) << c.Record.size() << " " << c.Index;
    }
    TTbBieter* bidders = Bidders();
    EXPECT_EQ(bidders->GetMaxIndex(), '3');
    EXPECT_EQ(bidders->GetLenIndex('2'), 17);
    EXPECT_EQ(bidders->GetLenIndex('3'), 29);
    EXPECT_EQ(bidders->GetLenIndex('4'), 0);
}

TEST_F(BidderTablesTest, TheComposedKeyDecodesIntoTheRecordAndIndexesBeyondThreeAreRefused)
{
    TTbBieter* t = Bidders();
    struct TCase {
        std::string Key;
        std::int32_t IDLv;
        std::uint16_t SzLv;
        std::int32_t Id;
        std::uint8_t Mark;
    };
    // X decodes to 1 and a blank to 0. The last key has just 11 of the 29 characters, so number,
    // Id and mark come out as their nulls.
    const TCase cases[] = {
        {"00000000007000003" "00000000012X", 7, 3, 12, 1},
        {"00000000007000003" "00000000012 ", 7, 3, 12, 0},
        // A prefix (a filter key): the parts it does not reach are null, the mark unknown.
        {"00000000007", 7, DK_W_NULL, DK_L_NULL, DK_B_NULL},
    };
    for (const TCase& c : cases) {
        // Starts each case from a new record, so no value decoded in the case before can pass for
        // this one's.
        const auto fresh = InitialRecord<TBieterRecord>();
        t->SetTbRecord(&fresh);
        EXPECT_TRUE(t->SetKeyFields('3', Key(c.Key))) << c.Key;
        const TBieterRecord r = t->Record();
        EXPECT_EQ(r.IDLv.get(), c.IDLv) << c.Key;
        EXPECT_EQ(r.SzLv.get(), c.SzLv) << c.Key;
        EXPECT_EQ(r.Id.get(), c.Id) << c.Key;
        EXPECT_EQ(r.markiert, c.Mark) << c.Key;
    }
    // Any other index character: refused, the record as it was.
    const std::string before = BytesOf(t->Record());
    // '4' lies just behind the last index, and '/' is the character right before '0', so both ends
    // of the range are tried.
    for (const char index : {'4', '9', '/'}) EXPECT_FALSE(t->SetKeyFields(index, Key("00000000001"))) << index;
    EXPECT_EQ(BytesOf(t->Record()), before);
}

TEST_F(BidderTablesTest, TheKeyObjectBuildsParsesAndClonesTheComposedKey)
{
    const ComPtr<ITbBieter_Index_3> key = TTbBieter::Create_Index_3();
    // Differs from the key of a new record, where the null number stands as 065534 and the mark as
    // a blank.
    EXPECT_EQ(std::string(key->GetRawRecord().bytes()), std::string(29, DK_FILL_CHAR)) << "a new key: all null";
    EXPECT_EQ(key->GetRawLength(), 29);
    EXPECT_EQ(key->GetToken(), '3');
    EXPECT_TRUE(key.As<ITbIndex>());
    key->SetIDLv(7);
    key->SetSzLv(3);
    key->SetID(12);
    key->Setmarkiert(TBooleanState::bsTRUE);
    // The copy must be independent: the original is changed right afterwards, and the copy still
    // has to show 12 and X.
    const ComPtr<ITbIndex> copy = key->Clone();
    key->SetID(13);
    key->Setmarkiert(TBooleanState::bsFALSE);
    EXPECT_EQ(std::string(copy->GetRawRecord().bytes()), "00000000007000003" "00000000012X");
    EXPECT_EQ(std::string(key->GetRawRecord().bytes()), "00000000007000003" "00000000013 ");

    const ComPtr<ITbBieter_Index_3> back = TTbBieter::Create_Index_3();
    back->SetRawRecord(copy->GetRawRecord());
    EXPECT_EQ(back->GetIDLv(), 7);
    EXPECT_EQ(back->GetSzLv(), 3);
    EXPECT_EQ(back->GetID(), 12);
    EXPECT_EQ(back->Getmarkiert(), TBooleanState::bsTRUE);
    // A key of another length fails the assertion; what it holds is taken anyway.
    const int asserts = KWdebug_AssertionCount();
    // Eleven characters instead of 29. The object held number 3, Id 12 and a set mark from before;
    // the part that is missing must reset them and not leave them standing.
    back->SetRawRecord(Key("00000000009"));
    EXPECT_EQ(KWdebug_AssertionCount(), asserts + 1);
    EXPECT_EQ(back->GetIDLv(), 9);
    EXPECT_EQ(back->GetID(), DK_L_NULL);
    EXPECT_EQ(back->Getmarkiert(), TBooleanState::bsUnknown);
}

TEST_F(BidderTablesTest, AWriteFillsTheFolderCurrencyAndTheCurrentBillsVatRate)
{
    TTbBieter* bidders = Bidders();
    // Reads back by Id, so the checks see what the write stored and not the record the test passed
    // in.
    const auto read = [&](const std::string& key) {
        auto r = InitialRecord<TBieterRecord>();
        EXPECT_EQ(bidders->GetRec(&r, '1', Key(key)), 0);
        return r;
    };
    // No bill offered: the rate stays unset; currencies -1 take the folder's, a set one stays.
    auto r = InitialRecord<TBieterRecord>();
    // One amount with a currency of its own among five without: just the missing ones may be
    // filled.
    r.Betrag2.IdWaehrung = std::int16_t{3};
    const TBieterRecord first = read(Insert(bidders, r));
    EXPECT_EQ(first.IdWaehrung.get(), kFolderCurrency);
    for (const t_WaeBetrag* amount : {&first.Betrag1, &first.Betrag3, &first.Betrag4, &first.Betrag5, &first.Betrag6})
        EXPECT_EQ(amount->IdWaehrung.get(), kFolderCurrency);
    EXPECT_EQ(first.Betrag2.IdWaehrung.get(), 3);
    EXPECT_EQ(first.Ust.get(), -1.0f);

    // A bill without an Id gives nothing; one with an Id its rate, unless the bidder has one.
    const ComPtr<TReferenceActiveLv> lv = TReferenceActiveLv::Create();
    world_.Embedding().TransferRecords().SetActiveLv(lv.As<IAvaActiveLv>());
    // The bill has a rate but no Id yet. It does not count as a current bill, so the next bidder's
    // rate stays at -1.
    lv->LvRecord()->SetUst(19.0);
    EXPECT_EQ(read(Insert(bidders, InitialRecord<TBieterRecord>())).Ust.get(), -1.0f);
    lv->LvRecord()->SetId(4);
    EXPECT_EQ(read(Insert(bidders, InitialRecord<TBieterRecord>())).Ust.get(), 19.0f);
    auto own = InitialRecord<TBieterRecord>();
    // A rate the bidder brings wins over the 19 of the bill.
    own.Ust = 16.0f;
    EXPECT_EQ(read(Insert(bidders, own)).Ust.get(), 16.0f);
    // From here on no bill is active again, for the offer lines written next.
    world_.Embedding().TransferRecords().SetActiveLv(nullptr);

    // Offer lines: all twelve amounts, a set currency kept.
    auto line = InitialRecord<TAngebotRecord>();
    line.Betrag12.IdWaehrung = std::int16_t{3};
    TTbAngebot* offers = Offers();
    const std::string key = Insert(offers, line);
    // Reads into the same variable the line was written from; Insert took a copy, so the filled
    // currencies can come from the database alone.
    ASSERT_EQ(offers->GetRec(&line, '1', Key(key)), 0);
    // Starts of the amounts in the compiled record, with the currency 8 bytes further on. The
    // twelfth, at 191, is left out because it brought currency 3 and is checked by itself.
    for (const std::size_t at : {68u, 78u, 88u, 98u, 108u, 118u, 128u, 138u, 152u, 162u, 181u})
        EXPECT_EQ(GetAt<std::int16_t>(reinterpret_cast<const std::uint8_t*>(&line), at + 8), kFolderCurrency) << at;
    EXPECT_EQ(line.Betrag12.IdWaehrung.get(), 3);
}

TEST_F(BidderTablesTest, ANewRecordShowsTheWriteValuesOnlyOnAnOpenDatabase)
{
    const ComPtr<TReferenceActiveLv> lv = TReferenceActiveLv::Create();
    lv->LvRecord()->SetId(4);
    lv->LvRecord()->SetUst(19.0);
    world_.Embedding().TransferRecords().SetActiveLv(lv.As<IAvaActiveLv>());
    // Zeroed records: the factor 1.0 found below must come from the initial values, the currency
    // and the rate from the write values laid over them.
    TBieterRecord bidder{};
    TAngebotRecord line{};
    Bidders()->NotUsedInitRec(&bidder);
    Offers()->NotUsedInitRec(&line);
    EXPECT_EQ(bidder.IdWaehrung.get(), kFolderCurrency);
    EXPECT_EQ(bidder.Betrag6.IdWaehrung.get(), kFolderCurrency);
    EXPECT_EQ(bidder.Ust.get(), 19.0f);
    EXPECT_EQ(bidder.Faktor.get(), 1.0) << "the initial values underneath";
    EXPECT_EQ(line.Betrag12.IdWaehrung.get(), kFolderCurrency);

    // The same on a database object that was never opened (in a folder without a bill
    // database): only the initial values.
    TStdDb* closed = new TStdDb("LV", nullptr, 'A', kEmbIndexCount, kEmbKindKeyLength);
    // The object gets a path but is not opened. The bill with its rate of 19 stays active
    // meanwhile, so the unset rate expected below is due to the database's state.
    closed->SetDbPath(world_.Folder(kwtest::TWorldPlace::Catalogue));
    {
        // Both tables live in this block so that they are released before the database object is.
        // They fill the records used above, and the folder's currency and the rate must give way
        // to the initial values.
        TOwnedTable b(kTTbBieterClass.Create(closed, kTbBieterLetter, 1796, kTbBieterRecLen));
        TOwnedTable o(kTTbAngebotClass.Create(closed, kTbAngebotLetter, 1796, kTbAngebotRecLen));
        dynamic_cast<TTbBieter*>(b.get())->NotUsedInitRec(&bidder);
        dynamic_cast<TTbAngebot*>(o.get())->NotUsedInitRec(&line);
    }
    closed->ReleaseObject();
    world_.Embedding().TransferRecords().SetActiveLv(nullptr);
    TBieterRecord initial{};
    TTbBieter::InitRecordOf(&initial, kTbBieterRecLen);
    // Compared from byte 48 on, leaving the header out.
    EXPECT_EQ(Hex(BytesOf(bidder).substr(48)), Hex(BytesOf(initial).substr(48)));
    EXPECT_EQ(Hex(BytesOf(line).substr(48)), Hex(BytesOf(InitialRecord<TAngebotRecord>()).substr(48)));
}

TEST_F(BidderTablesTest, ABidderGoesWithItsHundredOfferLinesTheirTextsAndItsSupplementsOnly)
{
    const std::string bidder = Bidder(5, 1, 1);
    std::vector<std::string> lines;
    // Exactly a hundred lines at positions 1000 to 1099. Just the first and the last get a text,
    // which is enough to see the texts handled at both ends of the run.
    for (std::int32_t i = 0; i < 100; ++i) lines.push_back(Offer(5, 1000 + i));
    const std::string firstText = Text(lines.front(), kAngebotTextKind);
    const std::string lastText = Text(lines.back(), kAngebotTextKind);
    const std::string k = Supplement(5, 'K');
    const std::string l = Supplement(5, 'L');
    // The sibling: its own line with a text and supplements of both kinds.
    Bidder(6, 1, 2);
    // The same position 1000 as the first line of bidder 5, so the delete has to tell the lines
    // apart by their bidder.
    Text(Offer(6, 1000), kAngebotTextKind);
    Supplement(6, 'K');
    Supplement(6, 'L');
    // Another kind of supplement of the bidder is no part of it.
    Supplement(5, 'M');

    // The lines last first, each after its texts; the supplements; the bidder.
    std::vector<TWorldKey> gone = {{Slot::GlobalDbTexte, kTbTexteLetter, lastText}};
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (i == 0) gone.push_back({Slot::GlobalDbTexte, kTbTexteLetter, firstText});
        gone.push_back({Slot::GlobalDbLV, kTbAngebotLetter, lines[i]});
    }
    gone.push_back({Slot::GlobalDbTexte, kTbTextErgHeaderLetter, k});
    gone.push_back({Slot::GlobalDbTexte, kTbTextErgHeaderLetter, l});
    gone.push_back({Slot::GlobalDbLV, kTbBieterLetter, bidder});
    ExpectDeletes([&] { return Bidders()->DeleteRec('1', Key(bidder)); }, gone);
}

TEST_F(BidderTablesTest, OnlyKeysNamingTheIdReachTheDependantsOfABidderOrAnOfferLine)
{
    // Bidder 5 of bill 7 (number 1); bidder 7 has a line whose position starts like that number.
    const std::string bidder = Bidder(5, 7, 1);
    const std::string line = Offer(5, 20);
    const std::string lineText = Text(line, kAngebotTextKind);
    const std::string supplement = Supplement(5, 'K');
    Bidder(7, 9, 1);
    // On index '2' this line's key is 00000000007 followed by 00000100000, and its first 17
    // characters equal 00000000007000001, the bill and number of bidder 5. Used as a filter on the
    // offer lines, the bidder's key would hit this foreign line.
    Offer(7, 100000);
    Supplement(7, 'K');
    // Keys that name no Id name no dependants, and the base deletes by Id only.
    ExpectDeletes([&] { return Bidders()->DeleteRec('2', Key("00000000007000001")); }, {}, false);
    // The key names an existing line by bidder and position, but not by its Id, so the delete
    // reports false and changes nothing.
    ExpectDeletes([&] { return Offers()->DeleteRec('2', Key(IdText(5) + IdText(20))); }, {}, false);
    // Keys that select everything: nothing happens, true.
    ExpectDeletes([&] { return Offers()->DeleteRec('1', string255{}); }, {});
    // A first character that is a fill character is enough to make the key select everything,
    // whatever follows it.
    ExpectDeletes([&] { return Bidders()->DeleteRec('1', Key(std::string(1, DK_FILL_CHAR) + "0")); }, {});
    // The composed key names the Id: the bidder goes with everything of its own.
    ExpectDeletes([&] { return Bidders()->DeleteRec('3', Key("00000000007000001" "00000000005 ")); },
                  {{Slot::GlobalDbTexte, kTbTexteLetter, lineText},
                   {Slot::GlobalDbLV, kTbAngebotLetter, line},
                   {Slot::GlobalDbTexte, kTbTextErgHeaderLetter, supplement},
                   {Slot::GlobalDbLV, kTbBieterLetter, bidder}});

    // A bidder that cannot be read: its Id key still names its dependants.
    const std::string orphanLine = Offer(11, 20);
    const std::string orphanSupplement = Supplement(11, 'L');
    // A line of bidder 7 at position 11. It must stay, because the 11 stands in the position and
    // not in the bidder.
    Offer(7, 11);
    // False reports that the bidder itself was not found, although its line and supplement are
    // deleted.
    ExpectDeletes([&] { return Bidders()->DeleteRec('1', Key(IdText(11))); },
                  {{Slot::GlobalDbLV, kTbAngebotLetter, orphanLine},
                   {Slot::GlobalDbTexte, kTbTextErgHeaderLetter, orphanSupplement}},
                  false);
}

TEST_F(BidderTablesTest, MoreThanAHundredOfferLinesGoUnderOneWriteLock)
{
    Bidder(5, 1, 1);
    Bidder(6, 1, 2);
    // 101 lines for one bidder and 100 for the other: the two sides of the limit above which a
    // batch takes a write lock of its own.
    for (std::int32_t i = 0; i < 101; ++i) Offer(5, 1000 + i);
    for (std::int32_t i = 0; i < 100; ++i) Offer(6, 1000 + i);
    // The database's lock depth each offer line's delete runs under.
    IStdDB* db = world_.Db(Slot::GlobalDbLV);
    std::vector<std::int32_t> depths;
    world_.Ui().OnSentMessage([&](std::uint32_t, intptr_t, intptr_t lParam) {
        // Messages other than deletes of offer lines, such as the one for the bidder, are skipped;
        // otherwise their lock depths would mix into the list.
        const auto* notice = reinterpret_cast<const TNotifyDataChangeRecord*>(lParam);
        if (notice && notice->Typ == TNotifyDataChangeTyp::ctDeleteRec && notice->TBKz == kTbAngebotLetter)
            depths.push_back(db->GetDbData()->GetnDbLockCount());
    });
    // A list of 101 threes proves two things at once: that each line was reported, and that the
    // depth stayed the same from first to last.
    EXPECT_TRUE(DeleteAllBieter('1', Key(IdText(5))));
    EXPECT_EQ(depths, std::vector<std::int32_t>(101, 3)) << "the unit of work's lock, the batch's and each delete's own";
    depths.clear();
    // The 11 digits are just the bidder's part of index '2', so the key works as a filter on all
    // lines of bidder 6.
    EXPECT_TRUE(DeleteAllAngebot('2', Key(IdText(6))));
    EXPECT_EQ(depths, std::vector<std::int32_t>(100, 2)) << "a hundred: the unit of work's lock and each delete's own";
}

TEST_F(BidderTablesTest, OldBiddersPassEveryUpgradeStepByteByByte)
{
    // Legacy 739: 220 bytes; the earlier cash discount (Single at 203, SmallInt at 207).
    std::string body(198, '\0');
    // Runs through 0x21 to 0x7A and never hits zero, so a byte cleared or shifted by an upgrade
    // step shows. The 198 bytes fill offsets 5 to 202, right up to the earlier discount.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(0x21 + i % 90);
    const std::string earlier = Le<float>(2.5f) + Le<std::int16_t>(14);
    const std::string old = LegacyRecord('G', 220, {{5, body}, {203, earlier}});
    // One discount in the new layout: 8 + 4 + 1 + 4 = 17 bytes.
    const auto discount = [](double percent, std::int32_t days) {
        return Le<double>(percent) + Le<std::int32_t>(0) + "\x03" + Le<std::int32_t>(days);
    };
    // Three discounts in steps of 17, at 237, 254 and 271. The first takes over the earlier 2.5
    // percent and 14 days, the other two start at zero.
    const std::vector<std::pair<std::size_t, std::string>> steps803 = {
        {237, discount(2.5, 14)}, {254, discount(0.0, 0)}, {271, discount(0.0, 0)}};
    // The earlier discount stays at 203 although its values were copied. The factor 1.0 and
    // today's date are added behind the old end at 220, and the record ends up at 293 bytes, 43
    // fewer than the compiled 336.
    std::vector<std::pair<std::size_t, std::string>> want = {{5, body}, {203, earlier}, {220, Le<double>(1.0)},
                                                             {228, Le<std::int32_t>(TodayAsInt())}};
    want.insert(want.end(), steps803.begin(), steps803.end());
    EXPECT_EQ(Hex(Upgrade(Bidders(), old, 739)), Hex(LegacyRecord('G', 293, want)));

    // From 799: the byte the 800 step sets to 2 lies inside the first cash discount; the byte
    // that starts at 2 in the current layout stays 0.
    const std::string at799 = LegacyRecord('G', 236, {{5, body}, {203, earlier}, {220, Le<double>(3.0)}, {232, "abcd"}});
    std::vector<std::pair<std::size_t, std::string>> want799 = {{5, body}, {203, earlier}, {220, Le<double>(3.0)},
                                                                {232, "abcd"}};
    want799.insert(want799.end(), steps803.begin(), steps803.end());
    const std::string got799 = Upgrade(Bidders(), at799, 799);
    EXPECT_EQ(Hex(got799), Hex(LegacyRecord('G', 293, want799)));
    EXPECT_EQ(got799[236], '\0');
    // 803 and 804 records only lose what sits in the 805 step's bytes; 805 ones stay as stored.
    const std::string at804 = LegacyRecord('G', 293, {{5, body}, {237, discount(1.0, 5)}, {288, "wxyz!"}});
    EXPECT_EQ(Upgrade(Bidders(), at804, 804), LegacyRecord('G', 293, {{5, body}, {237, discount(1.0, 5)}}));
    EXPECT_EQ(Upgrade(Bidders(), at804, 805), at804);
}

TEST_F(BidderTablesTest, OldOfferLinesAreRebuiltAndGrownByteByByte)
{
    const std::string noAmount = Le<double>(0.0) + kNoCurrency;
    // Legacy 724 of 60 bytes: a default 130-byte record under the stored bytes, then every step.
    std::string stored(55, '\0');
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<char>(0x30 + i);
    std::vector<std::pair<std::size_t, std::string>> want = {{5, stored}};
    // Four empty amounts at 65, 75, 85 and 95, which the stored bytes did not reach at all.
    for (std::size_t at = 65; at < 105; at += 10) want.push_back({at, noAmount});
    want.push_back({105, std::string(4, '\0')});
    want.push_back({109, noAmount});
    want.push_back({119, noAmount});
    want.push_back({129, " "});
    want.push_back({138, noAmount});
    want.push_back({148, noAmount});
    // BytesOf 60..64 belong to the fourth amount (55..64): its currency comes from the default.
    want.push_back({63, kNoCurrency});
    EXPECT_EQ(Hex(Upgrade(Offers(), LegacyRecord('H', 60, {{5, stored}}), 724)), Hex(LegacyRecord('H', 165, want)));

    // Each step only while the record is short enough for it.
    struct TCase {
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    // At 130 bytes both amounts at 138 and 148 are added. At 149 the first is already stored, with
    // 4.0 in currency 2, and just the second is added. At 165 nothing is left to do.
    const TCase cases[] = {
        {791, LegacyRecord('H', 130, {{5, "id"}, {129, "N"}}),
         LegacyRecord('H', 165, {{5, "id"}, {129, "N"}, {138, noAmount}, {148, noAmount}})},
        {801, LegacyRecord('H', 149, {{5, "id"}, {138, Le<double>(4.0) + Le<std::int16_t>(2)}}),
         LegacyRecord('H', 165, {{5, "id"}, {138, Le<double>(4.0) + Le<std::int16_t>(2)}, {148, noAmount}})},
        {802, LegacyRecord('H', 165, {{148, Le<double>(5.0)}, {160, "keep"}}), LegacyRecord('H', 165, {{148, Le<double>(5.0)}, {160, "keep"}})},
    };
    for (const TCase& c : cases) EXPECT_EQ(Hex(Upgrade(Offers(), c.Old, c.Version)), Hex(c.Want)) << c.Version;
}

TEST_F(BidderTablesTest, TheCurrencyPassRelabelsEveryAmountAndKeepsTheValues)
{
    // No need to set this back, as each test has a world of its own.
    world_.Db(Slot::GlobalDbLV)->SetIdZielWae(9);
    auto bidder = InitialRecord<TBieterRecord>();
    bidder.Betrag1.Betrag = 12.5;
    // A currency already set is replaced like the missing ones, unlike on a write, where it is
    // kept.
    bidder.Betrag6.IdWaehrung = std::int16_t{3};
    TTbBieter* bidders = Bidders();
    bidders->SetTbRecord(&bidder);
    EXPECT_TRUE(bidders->Convert(kCurrencyConvertVersion));
    const TBieterRecord b = bidders->Record();
    for (const t_WaeBetrag* amount : {&b.Betrag1, &b.Betrag2, &b.Betrag3, &b.Betrag4, &b.Betrag5, &b.Betrag6})
        EXPECT_EQ(amount->IdWaehrung.get(), 9);
    EXPECT_EQ(b.Betrag1.Betrag.get(), 12.5);
    EXPECT_EQ(b.IdWaehrung.get(), -1) << "the offer's currency is no amount";

    auto line = InitialRecord<TAngebotRecord>();
    line.Betrag11.Betrag = 3.25;
    TTbAngebot* offers = Offers();
    offers->SetTbRecord(&line);
    EXPECT_TRUE(offers->Convert(kCurrencyConvertVersion));
    const TAngebotRecord o = offers->Record();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&o);
    // All twelve amounts this time, the one at 191 included.
    for (const std::size_t at : {68u, 78u, 88u, 98u, 108u, 118u, 128u, 138u, 152u, 162u, 181u, 191u})
        EXPECT_EQ(GetAt<std::int16_t>(bytes, at + 8), 9) << at;
    EXPECT_EQ(o.Betrag11.Betrag.get(), 3.25);
}

TEST_F(BidderTablesTest, TheIntegrityChecksAskForIdReferencesAndTheFlagAndKeepTheAnswers)
{
    auto bidder = InitialRecord<TBieterRecord>();
    bidder.Id = 4;
    bidder.IDLv = 7;
    bidder.IdAdresse = 8;
    auto pred = InitialRecord<TBieterRecord>();
    pred.Id = 3;
    kwtest::TRecordingDataCheck bidderCheck;
    // Null is the prepared answer for the address; IDLv gets none.
    bidderCheck.ForeignKeyResults["IdAdresse"] = DK_L_NULL;
    const ComPtr<TBytesRecord> record(new TBytesRecord(BytesOf(bidder)));
    const ComPtr<TBytesRecord> before(new TBytesRecord(BytesOf(pred)));
    Bidders()->DoValidateRecord(&bidderCheck, record.get(), before.get());
    // CheckId receives the predecessor's Id, 3, as its last value. The 2147483647 in the reference
    // checks is the null value and not the predecessor's reference, as the offer line below shows.
    EXPECT_EQ(bidderCheck.Calls, (std::vector<std::string>{"SetRecordId(4)", "CheckId(Id,4,3)",
                                                            "CheckForeignKey(IDLv,7,2147483647,A,TTbLV)",
                                                            "CheckForeignKey(IdAdresse,8,2147483647,U,TTbBriselBez)"}));
    // Read from the wrapped record by offset, since the checks store their answers there and not
    // in bidder.
    EXPECT_EQ(GetAt<std::int32_t>(record->Data(), offsetof(TBieterRecord, IdAdresse)), DK_L_NULL);

    auto line = InitialRecord<TAngebotRecord>();
    line.Id = 6;
    line.IdBieter = 4;
    line.IdLvBgBeschr = 20;
    line.Kennz = 'Q';
    kwtest::TRecordingDataCheck lineCheck;
    lineCheck.CodeResults["Kennz"] = ' ';
    const ComPtr<TBytesRecord> lineRecord(new TBytesRecord(BytesOf(line)));
    // The line is its own predecessor. The Id check therefore shows 6 twice, while the check of
    // IdBieter still shows 2147483647 and not 4 in third place.
    Offers()->DoValidateRecord(&lineCheck, lineRecord.get(), lineRecord.get());
    EXPECT_EQ(lineCheck.Calls,
              (std::vector<std::string>{"SetRecordId(6)", "CheckId(Id,6,6)", "CheckForeignKey(IdBieter,4,2147483647,A,TTbBieter)",
                                        "CheckForeignKey(IdLvBgBeschr,20,2147483647,A,TTbStruktur)",
                                        std::string("CheckCode(Kennz,Q, ,") + kAngebotKennzCodes + ",)"}));
    // The blank answered for the unknown code Q replaces it in the record.
    EXPECT_EQ(lineRecord->Data()[offsetof(TAngebotRecord, Kennz)], ' ');
}

}  // namespace
}  // namespace kw
