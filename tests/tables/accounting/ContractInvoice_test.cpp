// The contract and invoice tables: golden bytes of new records and keys, the warranty rule on
// write and read, the stored blank of a zero basis, the derived net and gross amounts, the
// upgrades of old stored records (and the versions refused), the integrity checks, and both
// delete cascades in the table world (each owner with exactly its dependants, its sibling
// untouched, measurements detached, a failing step that does not stop the owner's delete, and
// only an Id key reaching the dependants).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/Tb_Vertrag.h"
#include "bill/tb_Aufmass.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::Amount;
using kwtest::tablebytes::BytesOf;
using kwtest::tablebytes::TTableOf;

using kwtest::LegacyRecord;
using kwtest::Patched;
using kwtest::Le;
using kwtest::TBytesRecord;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// An Id as the 11-character text that keys are built from. Longer keys join such parts, so
// contract index '2' is Key11(7) + "065534" for bill 7.
std::string Key11(std::int32_t id) { return std::string(IntToKey(11, id).bytes()); }

// The fixture gives each test its own table world and fake configuration. Records are set up
// through the helpers, which open a table handle per call on the same world database, so what one
// handle stores another can read back.
class ContractInvoiceTest : public ::testing::Test {
protected:
    // Set before any test writes, because a write fills unset currencies from this configuration
    // value.
    ContractInvoiceTest() { config_.idBasisWae = kFolderCurrency; }

    template <class TTable>
    TTableOf<TTable> Table(const TStdTBClassInfo& aClass, char aLetter)
    {
        // The caller owns the new table through the returned wrapper. The two lengths handed to
        // Create are the record length of the database's kind and the table's own length, taken
        // from kRecLen.
        return {TOwnedTable(aClass.Create(world_.Db(Slot::GlobalDbLvEx), aLetter,
                                          kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbLvEx)),
                                          TTable::kRecLen))};
    }
    TTableOf<TTbVertrag> Contracts() { return Table<TTbVertrag>(kTTbVertragClass, kTbVertragLetter); }
    TTableOf<TTbRechnung> Invoices() { return Table<TTbRechnung>(kTTbRechnungClass, kTbRechnungLetter); }

    // Writes r as a new record through the table (numbered when its Id is null); its key.
    template <class TTable, class TRecord>
    std::string Insert(const TTableOf<TTable>& t, TRecord r)
    {
        // r is a copy, so the caller's record stays as it was. The table initialises a scratch
        // record, and its first kDbRecordHeaderSize bytes replace the header of r; the fields
        // behind the header keep the caller's values.
        std::vector<std::uint8_t> fresh(sizeof r);
        t->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        // The flag added to index '1' makes the table build the key from the record, which is why
        // the key argument is empty. The returned key is the way to find a record that was
        // numbered during this call.
        const string255 key = t->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. A
        // failed write is therefore reported and the key is still returned.
        EXPECT_EQ(t->LastError(), 0);
        return std::string(key.bytes());
    }
    // Stores r as it is, past the table's checks before a write.
    template <class TTable, class TRecord>
    void InsertRaw(const TTableOf<TTable>& t, TRecord r)
    {
        std::vector<std::uint8_t> fresh(sizeof r);
        t->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        // The record goes into the table's buffer and from there straight to the database's
        // InsertRec, so the adjustments made by UpDateRec are skipped. The caller must set the Id
        // itself if it wants to read the record back by it.
        t->SetTbRecord(&r);
        ASSERT_TRUE(world_.Db(Slot::GlobalDbLvEx)->InsertRec(t.Owned.get()));
    }
    template <class TTable, class TRecord>
    TRecord Read(const TTableOf<TTable>& t, const std::string& key)
    {
        // Value-initialised, so that a failed read yields a defined record; the failure is
        // reported with the key and the test goes on.
        TRecord r{};
        EXPECT_EQ(t->GetRec(&r, '1', Key(key)), 0) << key;
        return r;
    }
    TVertragRecord ReadContract(const std::string& key) { return Read<TTbVertrag, TVertragRecord>(Contracts(), key); }
    TRechnungRecord ReadInvoice(const std::string& key) { return Read<TTbRechnung, TRechnungRecord>(Invoices(), key); }
    // Stores a measurement pointing at both a contract and an invoice and returns its key, so that
    // a test can see which of the two references a delete has cleared.
    std::string Measurement(std::int32_t contract, std::int32_t invoice)
    {
        auto r = InitialRecord<TAufmassRecord>();
        r.IdVertrag = contract;
        r.IdRechnung = invoice;
        return Insert(Table<TTbAufmass>(kTTbAufmassClass, kTbAufmassLetter), r);
    }

    // Runs aDelete and checks its result and that exactly aGone went, in that order.
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        // The snapshot is taken before the delete and the notices are cleared, so earlier writes
        // and deletes do not count. The notices prove the order of the deletes; the comparison of
        // snapshots also finds a record that vanished without a notice or one that should have
        // stayed.
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }
    // The family's children in row order, then the owner: what the owner's delete takes.
    static std::vector<TWorldKey> CascadeOf(const std::vector<TWorldKey>& aSeeded)
    {
        // The first seeded key is the owner, so the list must not be empty. {owner, a, b} becomes
        // {a, b, owner}: dependants are expected to go before the record they belong to.
        std::vector<TWorldKey> gone(aSeeded.begin() + 1, aSeeded.end());
        gone.push_back(aSeeded[0]);
        return gone;
    }

    // Differs from -1, the unset currency, and from the 3, 5 and 7 that the tests assign, so a
    // filled-in currency cannot be mistaken for a given one.
    static constexpr std::int16_t kFolderCurrency = 12;
    // Tables opened in a test body are locals and are destroyed before this member, so no handle
    // outlives the world it works on.
    kwtest::TTableWorld world_;
    kwtest::TFakeConfigValues config_;
};

// --- records and keys -----------------------------------------------------------------------

TEST_F(ContractInvoiceTest, NewRecordsHoldTheirInitialBytes)
{
    // Little-endian 0x7FFFFFFF, that is 2147483647, the null of a 32-bit reference. The lengths
    // are given explicitly, so the text does not depend on a terminating zero.
    const std::string null32("\xFF\xFF\xFF\x7F", 4);
    // -1 as a 16-bit value: no currency chosen yet. The invoice test checks that no amount still
    // holds it after a write.
    const std::string noCurrency("\xFF\xFF", 2);
    // 65534 as an unsigned 16-bit value, the number not yet assigned; in a key it appears as
    // "065534".
    const std::string notNumbered("\xFE\xFF", 2);
    // Pairs of offset and expected bytes, counted from the start of the record with its 48 header
    // bytes; everything not listed must be zero. Strings carry their length in front, as in
    // "\x06Months".
    std::vector<std::pair<std::size_t, std::string>> contract = {
        {48, null32}, {52, null32},      {56, null32}, {60, notNumbered}, {62, null32},
        {66, notNumbered}, {68, null32}, {72, null32}, {76, null32},      {80, null32},
        {84, "\xFF\xFF\xFF\xFF"}, {109, " "}, {259, "S\x01"}, {324, "\x06Months"}, {432, "\x01"}, {482, " "}};
    // An amount takes 10 bytes, an 8-byte double and a 2-byte currency, so the currency lies 8
    // bytes behind the amount's start.
    for (const std::size_t at : {110, 120, 179, 208, 421, 452, 462, 472, 484, 494, 504})
        contract.push_back({at + 8, noCurrency});
    // The three cash discounts are 17 bytes apart: percent in 8, date in 4, kind in 1, days in 4.
    // The kind therefore lies at +12, and its initial value 3 means calendar days.
    for (const std::size_t at : {521, 538, 555}) contract.push_back({at + 12, "\x03"});

    std::vector<std::pair<std::size_t, std::string>> invoice = {
        {48, null32}, {52, null32}, {56, "  "}, {361, null32}, {365, null32}, {369, notNumbered + notNumbered},
        {373, null32}};
    // The invoice's 36 amounts lie in separate runs: 25 from 111, 7 from 412 and four single ones.
    // An amount inserted into a run would move every offset behind it.
    for (std::size_t i = 0; i < 25; ++i) invoice.push_back({111 + 10 * i + 8, noCurrency});
    for (std::size_t i = 0; i < 7; ++i) invoice.push_back({412 + 10 * i + 8, noCurrency});
    for (const std::size_t at : {1006, 1097, 1107, 1249}) invoice.push_back({at + 8, noCurrency});
    for (const std::size_t at : {1117, 1134, 1151}) invoice.push_back({at + 12, "\x03"});

    struct TCase {
        const char* Table;
        t_Modul Modul;
        void (*Init)(void*, std::int32_t);
        std::size_t Size;
        std::vector<std::pair<std::size_t, std::string>> Expected;
    };
    // The two expected invoices differ at byte 378 alone, 'A' or 'B', because the initial record
    // depends on the active module.
    auto torvik = invoice;
    torvik.push_back({378, "A"});
    auto sarvo = invoice;
    sarvo.push_back({378, "B"});
    const TCase cases[] = {
        {"contract", t_Modul::KRONWALD, TTbVertrag::InitRecordOf, 616, contract},
        {"invoice", t_Modul::KRONWALD, TTbRechnung::InitRecordOf, 1264, torvik},
        {"invoice of Sarvo", t_Modul::Sarvo, TTbRechnung::InitRecordOf, 1264, sarvo},
    };
    // CurrentModul is global, so it is saved here and put back after the loop; otherwise later
    // tests in the same process would run under the last case's module.
    const t_Modul previous = CurrentModul;
    for (const TCase& c : cases) {
        CurrentModul = c.Modul;
        // The body starts as 0x55, not zero, so a byte that the initialisation forgets to write
        // shows up in the comparison. The 48 header bytes start as zero and must still be zero
        // afterwards.
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Init(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(r, Patched(c.Size, c.Expected)) << c.Table;
    }
    CurrentModul = previous;
}

TEST_F(ContractInvoiceTest, KeysOfEveryIndex)
{
    auto contract = InitialRecord<TVertragRecord>();
    // The references differ from one another within each record, so a key built from the wrong
    // field gives a different text.
    contract.Id = 4;
    contract.IdLv = 7;
    contract.IdVertragRef = 2;
    auto invoice = InitialRecord<TRechnungRecord>();
    invoice.Id = 9;
    invoice.IdVertrag = 4;
    invoice.SzVertrag = 3;
    invoice.IdProjekt = 1;
    invoice.IdLv = 7;
    struct TCase {
        char Index;
        std::string Contract;  // empty: the table has no such index
        std::string Invoice;
    };
    // SzLv not yet numbered (65534), the project of the contract null, the invoice's reference null.
    const TCase cases[] = {
        {'1', Key11(4), Key11(9)},
        {'2', Key11(7) + "065534", Key11(4) + "000003"},
        {'3', kFill11 + Key11(7) + "065534", Key11(1) + Key11(7) + "065534"},
        {'4', Key11(2), Key11(7) + "065534"},
        {'5', "", kFill11},
    };
    auto contracts = Contracts();
    auto invoices = Invoices();
    // KeyString works on the record in the table's buffer, so nothing has to be stored for this
    // test.
    contracts->SetTbRecord(&contract);
    invoices->SetTbRecord(&invoice);
    for (const TCase& c : cases) {
        // Index '5' is past the contract table's last index; the key is then expected to be empty,
        // not an error.
        EXPECT_EQ(std::string(contracts->KeyString(c.Index).bytes()), c.Contract) << c.Index;
        EXPECT_EQ(std::string(invoices->KeyString(c.Index).bytes()), c.Invoice) << c.Index;
    }
    EXPECT_EQ(contracts->GetMaxIndex(), '4');
    EXPECT_EQ(invoices->GetMaxIndex(), '5');
}

// --- contracts: warranty, basis, currencies -------------------------------------------------

TEST_F(ContractInvoiceTest, TheWarrantyRuleHoldsForWhatIsWrittenAndForWhatIsRead)
{
    struct TCase {
        std::uint16_t WarrDur;
        const char* Unit;
        const char* Written;  // stored by a write
        const char* Read;     // read back from a record stored as given
    };
    // The unit "Years" holds up to a duration of 10; from 11 on it turns into "Months" while the
    // number is left alone. An empty unit with a duration becomes "Months" on both paths, and
    // "Days" is untouched even at 24.
    const TCase cases[] = {
        {24, "Years", "Months", "Months"},
        {11, "Years", "Months", "Months"},
        {10, "Years", "Years", "Years"},
        {5, "Years", "Years", "Years"},
        {3, "", "Months", "Months"},
        {0, "", "Months", ""},  // only a write fills an empty unit without a duration
        {24, "Days", "Days", "Days"},
    };
    auto contracts = Contracts();
    // Two Ids are used per case, one for the normal write and one for the raw one: the first case
    // takes 101 and 102, the second 103 and 104.
    std::int32_t id = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.WarrDur) + " " + c.Unit);
        auto r = InitialRecord<TVertragRecord>();
        r.WarrDur = c.WarrDur;
        r.WarrUnit.AssignBytes(c.Unit);
        r.Id = ++id;
        const std::string written = Insert(contracts, r);
        EXPECT_EQ(ReadContract(written).WarrUnit.str(), c.Written);
        r.Id = ++id;
        // Stored raw so that the unit reaches the database uncorrected and the read has to apply
        // the rule. After a normal write this check could not tell the two paths apart.
        InsertRaw(contracts, r);
        EXPECT_EQ(ReadContract(Key11(id)).WarrUnit.str(), c.Read);
    }
}

TEST_F(ContractInvoiceTest, AContractIsStoredWithABlankBasisAndTheFoldersCurrency)
{
    auto contracts = Contracts();
    auto r = InitialRecord<TVertragRecord>();
    // A zero byte is what a record holds when the basis was never set; the write is expected to
    // turn it into a blank, the code for no basis.
    r.BasisForBrutto = '\0';
    r.Betrag2.IdWaehrung = 5;
    const std::string blank = Insert(contracts, r);
    // Insert worked on a copy, so r still holds the values set above. With a null Id this write
    // creates a second contract and does not touch the first.
    r.Id = DK_L_NULL;
    r.BasisForBrutto = 'P';
    r.IdWaehrung = 7;
    const std::string lumpSum = Insert(contracts, r);

    const TVertragRecord a = ReadContract(blank);
    EXPECT_EQ(a.BasisForBrutto, ' ');
    EXPECT_EQ(a.IdWaehrung.get(), kFolderCurrency);
    EXPECT_EQ(a.Betrag2.IdWaehrung.get(), 5) << "a currency given stays";
    // Betrag2 is left out because it was given currency 5; the other ten amounts were unset and
    // must now hold 12.
    for (const t_WaeBetrag* b : {&a.Betrag1, &a.Betrag3, &a.Betrag4, &a.Betrag5, &a.Betrag6, &a.Betrag7, &a.Betrag8,
                                 &a.Betrag9, &a.Betrag10, &a.Betrag11})
        EXPECT_EQ(b->IdWaehrung.get(), kFolderCurrency);
    const TVertragRecord b = ReadContract(lumpSum);
    EXPECT_EQ(b.BasisForBrutto, 'P');
    EXPECT_EQ(b.IdWaehrung.get(), 7);
}

// --- invoices: net and gross ----------------------------------------------------------------

TEST_F(ContractInvoiceTest, AnInvoiceDerivesItsNetAndGrossAmountsFromTheVatRateOnEveryWrite)
{
    struct TCase {
        double Rate, Gross7, Gross8, Net27;
        double Net34, Net35, Gross36;
    };
    // With f = 1 + Rate / 100, amounts 34 and 35 are amounts 7 and 8 divided by f, and amount 36
    // is amount 27 times f. At 19 %: 119 / 1.19 = 100, 238 / 1.19 = 200 and 100 * 1.19 = 119. At
    // -100 % f is 0, and both net amounts are expected to be 0.
    const TCase cases[] = {
        {19.0, 119.0, 238.0, 100.0, 100.0, 200.0, 119.0},
        {0.0, 50.0, 0.0, 50.0, 50.0, 0.0, 50.0},
        {-100.0, 10.0, 10.0, 10.0, 0.0, 0.0, 0.0},  // no division by zero
    };
    auto invoices = Invoices();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rate);
        auto r = InitialRecord<TRechnungRecord>();
        r.MwStSatz = c.Rate;
        RechnungBetrag(r, 7)->Betrag = c.Gross7;
        RechnungBetrag(r, 8)->Betrag = c.Gross8;
        RechnungBetrag(r, 27)->Betrag = c.Net27;
        // A stale value with a currency of its own: the write must replace the 99 and keep the 3.
        r.Betrag34 = t_WaeBetrag{le<double>(99.0), le<std::int16_t>(3)};
        const std::string key = Insert(invoices, r);
        TRechnungRecord back = ReadInvoice(key);
        EXPECT_DOUBLE_EQ(back.Betrag34.Betrag.get(), c.Net34);
        EXPECT_DOUBLE_EQ(back.Betrag35.Betrag.get(), c.Net35);
        EXPECT_DOUBLE_EQ(back.Betrag36.Betrag.get(), c.Gross36);
        EXPECT_EQ(back.Betrag34.IdWaehrung.get(), 3) << "only the value is derived";
        EXPECT_EQ(back.Betrag35.IdWaehrung.get(), kFolderCurrency);
        for (int n = 1; n <= 36; ++n) EXPECT_NE(RechnungBetrag(back, n)->IdWaehrung.get(), -1) << n;

        // A later write derives again from the amounts as they are then.
        RechnungBetrag(back, 7)->Betrag = 0.0;
        // Without the from-record flag the given key selects the stored invoice, so this updates
        // it. Amount 7 is now 0, and 0 / f must replace the net amount derived by the first write.
        invoices->UpDateRec(&back, '1', Key(key));
        EXPECT_DOUBLE_EQ(ReadInvoice(key).Betrag34.Betrag.get(), 0.0);
    }
    TRechnungRecord any = InitialRecord<TRechnungRecord>();
    // Amounts are numbered from 1 to 36 and anything outside gives a null pointer, so a caller may
    // dereference the result without a check only within that range.
    EXPECT_EQ(RechnungBetrag(any, 0), nullptr);
    EXPECT_EQ(RechnungBetrag(any, 37), nullptr);
}

// --- upgrades -------------------------------------------------------------------------------

class ContractInvoiceUpgradeTest : public ContractInvoiceTest {
protected:
    // Runs the table's upgrade of aOld from aVersion; the record's bytes afterwards.
    std::string Upgrade(const TStdTBClassInfo& aClass, char aLetter, std::int32_t aTbRecLen, const std::string& aOld,
                        std::int32_t aVersion)
    {
        // The old record is placed directly in the table's buffer and never stored, so the upgrade
        // is tested apart from reading and writing.
        TOwnedTable t(aClass.Create(world_.Db(Slot::GlobalDbLvEx), aLetter,
                                    kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbLvEx)), aTbRecLen));
        TStdTbCore* core = StdTbCoreOf(t.get());
        // The length has to be set along with the bytes, since Convert works in place on the
        // buffer and the current length. Afterwards the length is asked for again because an
        // upgrade can lengthen the record, for example from 523 to 573 bytes.
        core->SetTbVarRecLen(static_cast<std::int32_t>(aOld.size()));
        std::memcpy(core->GetDbRecord(), aOld.data(), aOld.size());
        EXPECT_TRUE(core->Convert(aVersion));
        return std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                           static_cast<std::size_t>(core->GetTbVarRecLen()));
    }
};

TEST_F(ContractInvoiceUpgradeTest, AContractSpreadsItsOneCashDiscountIntoThree)
{
    const std::string pct = Le<double>(2.5);
    // The old record keeps the days in 16 bits at 183; the new discount keeps the same 14 in 32
    // bits. The old fields stay filled after the upgrade.
    const std::string days = Le<std::int16_t>(14);
    // Skonto1 (percent, date, kind, days), Skonto2 and Skonto3 empty, all in calendar days.
    const std::string discounts = pct + Le<std::int32_t>(0) + "\x03" + Le<std::int32_t>(14) +
                                  Patched(12, {}) + "\x03" + Patched(4, {}) + Patched(12, {}) + "\x03" +
                                  Patched(4, {});
    struct TCase {
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    // The version decides which steps run. From 795 the 52 'q' bytes at 471 are cleared before the
    // discounts are written at 478. From 802 "abcdefg" fills 471 to 477 and survives, while "zz"
    // at 480 lies inside the 51 discount bytes and is overwritten. At 803 even an empty unit stays
    // empty.
    const TCase cases[] = {
        // Both steps: the 802 step clears 471 on, the unit gets "Months".
        {795,
         LegacyRecord('E', 523,
                {{5, Le<std::int32_t>(9)}, {175, pct}, {183, days}, {300, "keep"}, {471, std::string(52, 'q')}}),
         LegacyRecord('E', 573, {{5, Le<std::int32_t>(9)}, {175, pct}, {183, days}, {300, "keep"}, {478, discounts},
                           {281, "\x06Months"}})},
        // The 803 step only: the bytes before the discounts stay, a unit given stays.
        {802, LegacyRecord('E', 525, {{175, pct}, {183, days}, {281, "\x05Years"}, {471, "abcdefg"}, {480, "zz"}}),
         LegacyRecord('E', 573, {{175, pct}, {183, days}, {281, "\x05Years"}, {471, "abcdefg"}, {478, discounts}})},
        // From 803 on: as stored.
        {803, LegacyRecord('E', 573, {{281, "\x00"}, {490, "\x01"}}), LegacyRecord('E', 573, {{490, "\x01"}})},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Upgrade(kTTbVertragClass, kTbVertragLetter, TTbVertrag::kRecLen, c.Old, c.Version), c.Want)
            << c.Version;
}

TEST_F(ContractInvoiceUpgradeTest, AnInvoiceGainsNetAmountsDiscountsTextAndGrossFromTheVatRate)
{
    // VAT 25 % (f = 1.25, exact in binary); Betrag7 at 128, Betrag8 at 138, Betrag27 at 379.
    const std::vector<std::pair<std::size_t, std::string>> base = {
        {5, Le<std::int32_t>(9)}, {17, "\x05Hallo"}, {60, Le<double>(25.0)}, {128, Amount(125.0, 3)},
        {138, Amount(250.0, 4)}, {336, Le<double>(1.5)}, {379, Amount(100.0, 5)}, {470, "end"}};
    // The first discount takes its 1.5 % from offset 336, with no date and no days; the other two
    // are empty but for their kind. Together they are 3 * 17 = 51 bytes, so they fill 1074 to 1124
    // and the text follows directly at 1125.
    const std::string discounts = Le<double>(1.5) + Patched(4, {}) + "\x03" + Patched(4, {}) + Patched(12, {}) +
                                  "\x03" + Patched(4, {}) + Patched(12, {}) + "\x03" + Patched(4, {});
    const std::string old801 = LegacyRecord('F', 474, base);
    // The 81 bytes from 17 on (the text and what lies behind its length) move to 1125.
    const std::string text = old801.substr(17, 81);
    // Starting from base means the old fields, the text at 17 included, must still be there. The
    // net amounts are 125 / 1.25 = 100 and 250 / 1.25 = 200, with the currencies 3 and 4 of
    // amounts 7 and 8.
    auto with803 = base;
    with803.insert(with803.end(),
                   {{1054, Amount(100.0, 3)}, {1064, Amount(200.0, 4)}, {1074, discounts}, {1125, text}});
    // The last step adds the gross amount 100 * 1.25 = 125 in currency 5, the currency of amount
    // 27. Its offset 1206 is where the 81 text bytes from 1125 end.
    auto with805 = with803;
    with805.push_back({1206, Amount(125.0, 5)});
    // A record of version 804 already has room for net amounts, discounts and text, so these are
    // not derived again even though they are zero here.
    auto only805 = base;
    only805.push_back({1206, Amount(125.0, 5)});
    struct TCase {
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    // Versions 801 and 802 start at different lengths, 474 and 1061, yet must end as the same 1221
    // bytes. Version 805 is current and comes back unchanged.
    const TCase cases[] = {
        {801, old801, LegacyRecord('F', 1221, with805)},
        {802, LegacyRecord('F', 1061, base), LegacyRecord('F', 1221, with805)},
        {804, LegacyRecord('F', 1213, base), LegacyRecord('F', 1221, only805)},
        {805, LegacyRecord('F', 1221, base), LegacyRecord('F', 1221, base)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Upgrade(kTTbRechnungClass, kTbRechnungLetter, TTbRechnung::kRecLen, c.Old, c.Version), c.Want)
            << c.Version;
}

TEST_F(ContractInvoiceUpgradeTest, VersionsBelowTheOldestStepAreRefused)
{
    struct TCase {
        const TStdTBClassInfo* Class;
        char Letter;
        std::int32_t TbRecLen;
        std::int32_t Version;
        std::int32_t Length;
    };
    // For both tables one case lies directly below the oldest accepted version, which pins the
    // boundary, and one lies well below it.
    const TCase cases[] = {
        {&kTTbVertragClass, kTbVertragLetter, TTbVertrag::kRecLen, kVertragOldestVersion - 1, 523},
        {&kTTbVertragClass, kTbVertragLetter, TTbVertrag::kRecLen, 700, 220},
        {&kTTbRechnungClass, kTbRechnungLetter, TTbRechnung::kRecLen, kRechnungOldestVersion - 1, 477},
        {&kTTbRechnungClass, kTbRechnungLetter, TTbRechnung::kRecLen, 758, 473},
    };
    for (const TCase& c : cases) {
        TOwnedTable t(c.Class->Create(world_.Db(Slot::GlobalDbLvEx), c.Letter,
                                      kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbLvEx)), c.TbRecLen));
        TStdTbCore* core = StdTbCoreOf(t.get());
        const std::string old = LegacyRecord(c.Letter, c.Length, {});
        core->SetTbVarRecLen(c.Length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        // Convert changes the buffer in place, so the refusal has to come before the first change;
        // the comparison after it would reveal a half-converted record.
        EXPECT_THROW(core->Convert(c.Version), ERecordVersionRefused) << c.Class->ClassName << " " << c.Version;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old)
            << "a refused record is left as it was";
    }
}

// --- integrity ------------------------------------------------------------------------------

TEST_F(ContractInvoiceTest, IntegrityChecksNameTheReferencesAndCodesAndStoreTheAnswers)
{
    auto contract = InitialRecord<TVertragRecord>();
    contract.Id = 4;
    contract.IdLv = 7;
    contract.IdHauptauftrag = 3;
    contract.Auftragsart = 'N';
    auto invoice = InitialRecord<TRechnungRecord>();
    invoice.Id = 6;
    invoice.IdVertrag = 4;
    invoice.Rechnungstyp = 'Q';
    struct TCase {
        const char* Name;
        // A plain pointer into the tables held by contracts and invoices below, which therefore
        // have to live as long as the cases.
        TStdTB* Table;
        std::string Record, Pred;
        std::vector<std::string> Calls;
        std::vector<std::pair<std::size_t, std::string>> Stored;  // the checker's answers in the record
    };
    auto contracts = Contracts();
    auto invoices = Invoices();
    const TCase cases[] = {
        {"contract", contracts.Owned.get(), BytesOf(contract), BytesOf(InitialRecord<TVertragRecord>()),
         {"SetRecordId(4)", "CheckId(Id,4,2147483647)",
          "CheckForeignKey(IdProjekt,2147483647,2147483647,W,TTbQProjekt)",
          "CheckForeignKey(IdLv,7,2147483647,A,TTbLV)",
          "CheckForeignKey(IdFormularsatz,2147483647,2147483647,N,TTbFormular)",
          "CheckForeignKey(IdHauptauftrag,3,2147483647,M,TTbVertrag)",
          "CheckCode(Auftragsart,N, ,H=Hauptauftrag,N=Nachauftrag,Auftrag)",
          "CheckCode(RechLegung,S,S,R=Rechnung, T=Teilrechnung, S=Schlußrechnung,)",
          "CheckCode(BasisForBrutto, , ,V=Vergabe,N=Nachlass, P=Pauschal,)"},
         {{62, Le<std::int32_t>(70)}, {109, "H"}}},
        {"invoice", invoices.Owned.get(), BytesOf(invoice), BytesOf(InitialRecord<TRechnungRecord>()),
         {"SetRecordId(6)", "CheckId(Id,6,2147483647)", "CheckForeignKey(IdVertrag,4,2147483647,M,TTbVertrag)",
          "CheckForeignKey(IdLv,2147483647,2147483647,A,TTbLV)",
          "CheckForeignKey(IdProjekt,2147483647,2147483647,W,TTbQProjekt)",
          "CheckCode(Rechnungstyp,Q, ,R=RECHNUNG,T=TEILRECHNUNG,U=TEILSCHLUSSRECHNUNG,A=AKONTOFORDERUNG,"
          "S=SCHLUSSRECHNUNG,Z=ZAHLUNGSAUFFORDERUNG,E=ABSCHLUSSZAHLUNG,G=GEWAEHRFREIGABE,)",
          "CheckCode(Zahlungstyp, , ,,)", "CheckCode(RechModul,A, ,A=RM_TORVIK, B=RM_SARVO,)"},
         {{52, Le<std::int32_t>(DK_L_NULL)}, {56, " "}, {361, Le<std::int32_t>(70)}}},
    };
    for (const TCase& c : cases) {
        kwtest::TRecordingDataCheck check;
        // Scripted answers by field name. They differ from what the records hold, so the stored
        // bytes prove that the answer was written back: the contract's IdLv 7 becomes 70 at offset
        // 62, and the invoice's IdVertrag 4 becomes null at 52.
        check.ForeignKeyResults = {{"IdLv", 70}, {"IdVertrag", DK_L_NULL}};
        // The code answers work the same way: Auftragsart 'N' becomes 'H' at 109, and the unknown
        // Rechnungstyp 'Q' becomes a blank at 56.
        check.CodeResults = {{"Auftragsart", 'H'}, {"Rechnungstyp", ' '}};
        ComPtr<TBytesRecord> record(new TBytesRecord(c.Record));
        ComPtr<TBytesRecord> pred(new TBytesRecord(c.Pred));
        StdTbCoreOf(c.Table)->DoValidateRecord(&check, record.get(), pred.get());
        // The calls are compared as a list, so their order and arguments count as well as their
        // number; a field added to a check needs its line here.
        EXPECT_EQ(check.Calls, c.Calls) << c.Name;
        for (const auto& [at, bytes] : c.Stored) EXPECT_EQ(record->bytes().substr(at, bytes.size()), bytes) << c.Name;
    }
}

// --- cascades -------------------------------------------------------------------------------

TEST_F(ContractInvoiceTest, AContractOrInvoiceGoesWithExactlyItsDependantsAndDetachesItsMeasurements)
{
    struct TCase {
        const char* Name;
        const kwtest::TWorldFamily& (*Family)();
        std::int32_t Owner;
    };
    // Both rounds run in the same world, so their owners and siblings use separate Ids: 20 and 21
    // for the contract, 30 and 31 for the invoice.
    const TCase cases[] = {{"contract", kwtest::ContractFamily, 20}, {"invoice", kwtest::InvoiceFamily, 30}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TWorldKey> mine = world_.Seed(c.Family(), c.Owner);
        // The sibling's keys are not kept, because ExpectDeletes notices through its snapshot if
        // one of those records disappears.
        world_.Seed(c.Family(), c.Owner + 1);
        // Measurements of the owner's contract and invoice, and of the sibling's.
        const std::string measured = Measurement(c.Owner, c.Owner);
        const std::string sibling = Measurement(c.Owner + 1, c.Owner + 1);
        auto sheet = InitialRecord<TAufmassHeaderRecord>();
        sheet.IdRechnung = c.Owner;
        const std::string sheetKey =
            Insert(Table<TTbAufmassHeader>(kTTbAufmassHeaderClass, kTbAufmassHeaderLetter), sheet);

        // The first row of a family describes the owner itself, so its class, slot and letter open
        // the right table for either case.
        const kwtest::TWorldRow& row = c.Family().Rows[0];
        TOwnedTable owner(row.Class->Create(world_.Db(row.Slot), row.Letter,
                                            kwtest::WorldKindRecordLength(world_.Kind(row.Slot)), row.TbRecLen));
        ExpectDeletes([&] { return StdTbCoreOf(owner.get())->DeleteRec('1', Key(Key11(c.Owner))); }, CascadeOf(mine));

        auto measurements = Table<TTbAufmass>(kTTbAufmassClass, kTbAufmassLetter);
        const TAufmassRecord m = Read<TTbAufmass, TAufmassRecord>(measurements, measured);
        // This holds for the contract as well: its family includes an invoice with the owner's Id,
        // and deleting that invoice clears the reference.
        EXPECT_EQ(m.IdRechnung.get(), DK_L_NULL);
        // A contract's measurements lose it; an invoice's keep the contract.
        EXPECT_EQ(m.IdVertrag.get(), std::string(c.Name) == "contract" ? DK_L_NULL : c.Owner);
        const TAufmassRecord s = Read<TTbAufmass, TAufmassRecord>(measurements, sibling);
        EXPECT_EQ(s.IdVertrag.get(), c.Owner + 1);
        EXPECT_EQ(s.IdRechnung.get(), c.Owner + 1);
        auto sheets = Table<TTbAufmassHeader>(kTTbAufmassHeaderClass, kTbAufmassHeaderLetter);
        EXPECT_EQ((Read<TTbAufmassHeader, TAufmassHeaderRecord>(sheets, sheetKey).IdRechnung.get()), DK_L_NULL);
    }
}

TEST_F(ContractInvoiceTest, AFailingStepDoesNotStopTheOwnersDelete)
{
    const std::vector<TWorldKey> mine = world_.Seed(kwtest::ContractFamily(), 50);
    // Without the text database every text step fails; the rest of the cascade (the address
    // roles too) and the contract itself still go.
    TStdDb* texte = world_.Db(Slot::GlobalDbTexte)->GetAsObject();
    // The slot is global state, so the pointer saved above must be put back at the end of the
    // test.
    SetGlobalDb(Slot::GlobalDbTexte, nullptr);
    std::vector<TWorldKey> gone;
    // The text records are expected to stay and are filtered out, while the order of the others is
    // kept. The contract lies in GlobalDbLvEx, so it remains the last expected key.
    for (const TWorldKey& k : CascadeOf(mine))
        if (k.Slot == Slot::GlobalDbLvEx || k.Slot == Slot::GlobalDbQOffice) gone.push_back(k);
    auto contracts = Contracts();
    ExpectDeletes([&] { return contracts->DeleteRec('1', Key(Key11(50))); }, gone);
    SetGlobalDb(Slot::GlobalDbTexte, texte);
}

TEST_F(ContractInvoiceTest, OnlyAWholeIdKeyReachesTheDependants)
{
    // Contract 60 of bill 1060, number 1, with its invoice 60. Its key on index '2' read as an
    // Id and a number would name the invoice of contract 1060 numbered 1: that one is no
    // dependant.
    world_.Seed(kwtest::ContractFamily(), 60);
    // Contract 60 has the index '2' key Key11(1060) + "000001". This invoice has the same text on
    // its own index '2', where the first part is a contract and not a bill, so a cascade that
    // passed the key on unchecked would delete it.
    auto decoy = InitialRecord<TRechnungRecord>();
    decoy.IdVertrag = 1060;
    decoy.SzVertrag = 1;
    Insert(Invoices(), decoy);
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    world_.ClearDeletes();
    auto contracts = Contracts();
    auto invoices = Invoices();
    // An empty key, a null Id and an 11-character key that does not begin with a digit. The "\x04"
    // is a literal of its own because a hex escape would swallow the digits after it.
    for (const std::string& key : {std::string(), kFill11, std::string("\x04") + "0000000060"}) {
        EXPECT_FALSE(contracts->DeleteRec('1', Key(key)));
        EXPECT_FALSE(invoices->DeleteRec('1', Key(key)));
        // The delete-all routines report success when there is nothing to take, unlike DeleteRec.
        // An empty key must not act as a prefix that matches every record.
        EXPECT_TRUE(DeleteAllVertrag('2', Key(key)));
        EXPECT_TRUE(DeleteAllRechnung('4', Key(key)));
    }
    // The base delete goes by the Id: a key of another index takes neither the record nor its
    // dependants.
    EXPECT_FALSE(contracts->DeleteRec('2', Key(Key11(1060) + "000001")));
    EXPECT_FALSE(invoices->DeleteRec('2', Key(Key11(60) + "000001")));
    // Both checks are needed: no delete was announced, and the world, decoy included, is as it was
    // before the calls.
    EXPECT_TRUE(world_.Deletes().empty());
    EXPECT_EQ(world_.Snapshot(), before);
}

}  // namespace
}  // namespace kw
