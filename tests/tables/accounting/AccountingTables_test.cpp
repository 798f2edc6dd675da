// The accounting tables of the invoicing database: golden bytes of new records and of one key
// per index (text keys through the embedding's key formatting, cut back to their fields), the
// registry rows, the integrity checks, the folder's currency on write, a booking's delete taking
// its own one-line texts first, a payment's delete inside the database's write lock (released
// also when the delete raises), and the upgrade of old bookings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "DefaultKindRegistrations.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "RecordingDataCheck.h"
#include "ReferenceAccountingTables.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "accounting/tb_Buchung.h"
#include "accounting/tb_KntPlan.h"
#include "accounting/tb_KoSt.h"
#include "accounting/tb_Konto.h"
#include "accounting/tb_RechZahlung.h"
#include "accounting/tb_Steuer.h"
#include "std_db.h"
#include "std_tb.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::BytesOf;
using kwtest::tablebytes::TTableOf;

using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using kwtest::TBytesRecord;
using Slot = TGlobalDbSlot;
using TBytes = std::vector<std::pair<std::size_t, std::string>>;

// A payment whose key decoding reports the database's lock count at the start of the base
// delete and then raises when asked to.
class TProbedPayment : public TTbRechZahlung {
public:
    using TTbRechZahlung::TTbRechZahlung;
    // An override works as the probe because the base delete decodes its key on index '1' through
    // this virtual call. Afterwards the base decoding still runs, so a probed delete that does not
    // raise goes through like an ordinary one.
    bool SetKeyFields(char aIndex, const string255& aKey) override
    {
        // With Probe off, the object behaves as a plain payment table, so the test can set it up
        // before arming it.
        if (aIndex == '1' && Probe) {
            // The count is stored before the throw, so the test can still read it once the
            // exception has left DeleteRec.
            LockCountInside = Db()->GetDbData()->GetnDbLockCount();
            if (Raise) throw std::runtime_error("probe");
        }
        return TTbRechZahlung::SetKeyFields(aIndex, aKey);
    }
    bool Probe = false;
    bool Raise = false;
    // -1 means the probe was not reached, which keeps it apart from a count of 0, where the probe
    // ran without a lock.
    std::int32_t LockCountInside = -1;
};

// One world for the suite, with the invoicing database opened in its working folder.
class AccountingTablesTest : public ::testing::Test {
protected:
    // The order matters: the world supplies the folder, and the path must be set before DbOpen.
    // The result is only stored here, and the fixture's constructor checks it for each test.
    static void SetUpTestSuite()
    {
        world_ = new kwtest::TTableWorld;
        rv_ = new TStdDb("RV", nullptr, kRvKind, kEmbIndexCount, kEmbKindKeyLength);
        rv_->SetDbPath(world_->Folder(kwtest::TWorldPlace::Working));
        opened_ = rv_->DbOpen(nullptr);
    }
    // The database goes first, because its files lie in a folder that belongs to the world.
    static void TearDownTestSuite()
    {
        rv_->ReleaseObject();
        delete world_;
    }
    // Runs before each test. The folder currency is set here because config_ is a fresh member for
    // every test, while the world and the database are shared. A failed open is reported but does
    // not stop the test body.
    AccountingTablesTest()
    {
        config_.idBasisWae = kFolderCurrency;
        EXPECT_TRUE(opened_) << "the invoicing database opens in the world's working folder";
    }

    // Owns a table and gives typed access to it. The downcast is unchecked, so TTable must be the
    // class that the class info passed to Table() really creates. Code that needs the untyped core
    // goes through Owned.
    template <class TTable>
    struct TTableOf {
        TOwnedTable Owned;
        TTable* operator->() const { return static_cast<TTable*>(Owned.get()); }
    };
    // Makes a new table object on the shared database with each call. Records written through one
    // object can therefore be read or deleted through another, as the payment delete test does.
    template <class TTable>
    static TTableOf<TTable> Table(const TStdTBClassInfo& aClass, char aLetter)
    {
        return {TOwnedTable(aClass.Create(rv_, aLetter, kEmbDefaultRecordLength, TTable::kRecLen))};
    }
    static TTableOf<TTbBuchung> Bookings() { return Table<TTbBuchung>(kTTbBuchungClass, kRefBuchungLetter); }
    static TTableOf<TTbRechZahlung> Payments()
    {
        return Table<TTbRechZahlung>(kTTbRechZahlungClass, kRefRechZahlungLetter);
    }

    // Writes r through the table under its own Id; the key written.
    template <class TTable, class TRecord>
    static std::string Insert(const TTableOf<TTable>& t, TRecord r)
    {
        // The record's header is replaced by the one this table's InitRec produces, while the
        // fields the test filled in after the header stay as they are.
        std::vector<std::uint8_t> fresh(sizeof r);
        t->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        // The index character and the from-record flag travel in one char, and the key argument
        // stays empty because the key comes from the record. The returned key is what callers pass
        // to Read or compare with the delete log.
        const string255 key = t->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(t->LastError(), 0);
        return std::string(key.bytes());
    }
    // TRecord comes first so that callers name only the record type and the table type is deduced.
    // A return of 0 from GetRec means found. On failure the test goes on with whatever r holds, so
    // later mismatches may only be a consequence.
    template <class TRecord, class TTable>
    static TRecord Read(const TTableOf<TTable>& t, const std::string& key)
    {
        TRecord r{};
        EXPECT_EQ(t->GetRec(&r, '1', Key(key)), 0) << key;
        return r;
    }
    // A one-line text of an object of kind aKind in the world's text database; its key.
    static std::string Text(std::int32_t aIdBezug, char aKind, std::int16_t aLfdNr)
    {
        // IdBezug and KzBezug together name the owner, so a booking and a payment may share a
        // number without sharing texts. LfdNr tells apart several texts of one owner.
        auto r = InitialRecord<TTexteRecord>();
        r.IdBezug = aIdBezug;
        r.KzBezug = aKind;
        r.Sprache = 1;
        r.LfdNr = aLfdNr;
        r.Text.AssignBytes("booking text");
        // Table() cannot be used here, since it works on the invoicing database. The texts live in
        // one of the world's databases and take the record length of that database's kind.
        const TTableOf<TTbTexte> texts{
            TOwnedTable(kTTbTexteClass.Create(world_->Db(Slot::GlobalDbTexte), kTbTexteLetter,
                                              kwtest::WorldKindRecordLength(world_->Kind(Slot::GlobalDbTexte)),
                                              TTbTexte::kRecLen))};
        return Insert(texts, r);
    }

    // Must be the kind under which the registry lists the six tables; the registry test looks them
    // up by it. The same letter appears in the expected foreign key checks and delete log.
    static constexpr char kRvKind = 'N';
    // Differs from the -1 and the 3 that the currency test writes, so a currency filled in on
    // write cannot be mistaken for one that was kept.
    static constexpr std::int16_t kFolderCurrency = 12;
    // Shared by the whole suite, so written records outlive their test. The tests that write use
    // separate Ids: 101 and 102 for the currencies, 12 to 14 for the booking deletes, 201 for the
    // payment delete. A new test needs Ids of its own as well.
    static inline kwtest::TTableWorld* world_ = nullptr;
    static inline TStdDb* rv_ = nullptr;
    static inline bool opened_ = false;
    kwtest::TFakeConfigValues config_;
};

// --- records, keys, registry ----------------------------------------------------------------

TEST_F(AccountingTablesTest, NewRecordsHoldTheirInitialBytes)
{
    // An empty amount takes ten bytes: eight for the value 0.0 and two for the currency, where -1
    // stands for none.
    const std::string noCurrency = Le<double>(0.0) + Le<std::int16_t>(-1);
    struct TCase {
        const char* Table;
        void (*Init)(void*, std::int32_t);
        std::size_t Size;
        TBytes Expected;
    };
    // Offsets count from the record's start, with the fields beginning at 48. In the booking, the
    // null Id is at 48, the invoice at 52, the blank kind at 56, two null numbers at 57 and 61,
    // the amount at 65 and its currency at 73. The invoice starts at 2147483646, one below the
    // usual null of 2147483647.
    const TCase cases[] = {
        {"chart", TTbKntPlan::InitRecordOf, 98, {{48, kNullInt}, {93, Le<std::int16_t>(5)}, {97, "1"}}},
        {"cost centre", TTbKoSt::InitRecordOf, 134, {{48, kNullInt}}},
        {"tax key", TTbSteuer::InitRecordOf, 135, {{48, kNullInt}, {134, " "}}},
        {"account", TTbKonto::InitRecordOf, 223,
         {{48, kNullInt + kNullInt + kNullInt}, {202, " "}, {215, kNullInt + kNullInt}}},
        {"payment", TTbRechZahlung::InitRecordOf, 336, {{48, kNullInt + noCurrency}, {238, kNullInt}, {313, " "}}},
        {"booking", TTbBuchung::InitRecordOf, 79,
         {{48, kNullInt + Le<std::int32_t>(2147483646) + " " + kNullInt + kNullInt + noCurrency}}},
    };
    for (const TCase& c : cases) {
        // The bytes after the header are filled with 0x55 beforehand, so a byte the initialisation
        // fails to write shows up as 55 in the comparison.
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Init(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(Patched(c.Size, c.Expected))) << c.Table;
    }
}

TEST_F(AccountingTablesTest, RegistryRowsCarryTheCompiledLengthsAndOwnInterfaces)
{
    struct TCase {
        char Letter;
        std::int32_t Length;
        const char* ClassName;
        GUID Interface;
    };
    const TCase cases[] = {
        {kRefKntPlanLetter, 98, "TTbKntPlan", kIAvaKntPlanRecordGuid},
        {kRefKoStLetter, 134, "TTbKoSt", kIAvaKoStRecordGuid},
        {kRefSteuerLetter, 135, "TTbSteuer", kIAvaSteuerRecordGuid},
        {kRefKontoLetter, 223, "TTbKonto", kIAvaKontoRecordGuid},
        {kRefRechZahlungLetter, 336, "TTbRechZahlung", kIAvaRechZahlungRecordGuid},
        {kRefBuchungLetter, 79, "TTbBuchung", kIAvaBuchungRecordGuid},
    };
    const auto rows = ReferenceTableRows();
    for (const TCase& c : cases) {
        // Kind and letter are compared together because a letter alone does not identify a table;
        // databases of different kinds reuse letters.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TReferenceTableEntry& e) {
            return e.DbKind == kRvKind && e.TableLetter == c.Letter;
        });
        // An assertion rather than an expectation, since the following lines dereference the row.
        ASSERT_NE(row, rows.end()) << c.ClassName;
        EXPECT_EQ(row->RecordLength, c.Length) << c.ClassName;
        ASSERT_NE(row->TableClass, nullptr);
        EXPECT_STREQ(row->TableClass->ClassName, c.ClassName);
        EXPECT_TRUE(SameGuid(row->RecordGUID, c.Interface)) << c.ClassName;
        // Compares each interface with the other five, so a GUID copied from one table to another
        // is caught even if the registry row agrees with it.
        for (const TCase& other : cases)
            if (&other != &c) {
                EXPECT_FALSE(SameGuid(c.Interface, other.Interface)) << c.ClassName;
            }
    }
    EXPECT_EQ(kwtest::WorldKindRecordLength(kRvKind), 512);
}

TEST_F(AccountingTablesTest, OneKeyPerIndexAndTheTextKeysReadBack)
{
    auto chart = InitialRecord<TKntPlanRecord>();
    chart.Id = 5;
    auto centre = InitialRecord<TKoStRecord>();
    centre.Id = 9;
    centre.Nummer.AssignBytes("4711");
    auto lower = centre;
    // The field keeps lower case and only the key is upper-cased. In CP1252 the umlaut goes from
    // E4 to C4, which upper-casing limited to ASCII letters would miss.
    lower.Nummer.AssignBytes("ks-\xE4x");  // CP1252 a-umlaut
    auto full = centre;
    // Ten characters fill the field completely. The key's text part is eleven wide, so one space
    // still separates the number from the Id.
    full.Nummer.AssignBytes("1234567890");
    // Keeps both the empty number and the null Id, so its key is eleven spaces followed by the
    // fill that stands for a null number.
    auto unnumbered = InitialRecord<TKoStRecord>();
    auto tax = InitialRecord<TSteuerRecord>();
    tax.Id = 3;
    tax.Schluessel.AssignBytes("19");
    auto account = InitialRecord<TKontoRecord>();
    account.Id = 8;
    account.IdKntPlan = 2;
    auto payment = InitialRecord<TRechZahlungRecord>();
    payment.Id = 4;
    auto booking = InitialRecord<TBuchungRecord>();
    booking.Id = 12;

    auto charts = Table<TTbKntPlan>(kTTbKntPlanClass, kRefKntPlanLetter);
    auto centres = Table<TTbKoSt>(kTTbKoStClass, kRefKoStLetter);
    auto taxes = Table<TTbSteuer>(kTTbSteuerClass, kRefSteuerLetter);
    auto accounts = Table<TTbKonto>(kTTbKontoClass, kRefKontoLetter);
    auto payments = Payments();
    auto bookings = Bookings();
    struct TCase {
        const char* Name;
        TStdTbCore* Table;
        std::string Record;
        char Index;
        std::string Key;
    };
    // Keys are fixed-width parts joined together. "4711" is padded with seven spaces to 11 and
    // followed by an 11-character Id, 22 in all; the tax key pads "19" to 3 and comes to 14. A
    // booking without an invoice shows 2147483646 as an ordinary number, while a missing payment
    // becomes the fill.
    const TCase cases[] = {
        {"chart", StdTbCoreOf(charts.Owned.get()), BytesOf(chart), '1', IdText(5)},
        {"cost centre by Id", StdTbCoreOf(centres.Owned.get()), BytesOf(centre), '1', IdText(9)},
        {"cost centre 4711", StdTbCoreOf(centres.Owned.get()), BytesOf(centre), '2', "4711       " + IdText(9)},
        {"cost centre upper-cased", StdTbCoreOf(centres.Owned.get()), BytesOf(lower), '2', "KS-\xC4X      " + IdText(9)},
        {"cost centre of 10 characters", StdTbCoreOf(centres.Owned.get()), BytesOf(full), '2', "1234567890 " + IdText(9)},
        {"cost centre without number", StdTbCoreOf(centres.Owned.get()), BytesOf(unnumbered), '2',
         std::string(11, ' ') + kFill11},
        {"tax key 19", StdTbCoreOf(taxes.Owned.get()), BytesOf(tax), '2', "19 " + IdText(3)},
        {"account by chart", StdTbCoreOf(accounts.Owned.get()), BytesOf(account), '2', IdText(2) + IdText(8)},
        {"payment", StdTbCoreOf(payments.Owned.get()), BytesOf(payment), '1', IdText(4)},
        {"booking by invoice", StdTbCoreOf(bookings.Owned.get()), BytesOf(booking), '2', IdText(2147483646) + IdText(12)},
        {"booking by payment", StdTbCoreOf(bookings.Owned.get()), BytesOf(booking), '3', kFill11 + IdText(12)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Table->SetTbRecord(c.Record.data());
        EXPECT_EQ(Hex(std::string(c.Table->KeyString(c.Index).bytes())), Hex(c.Key));
        // Decoded into a fresh record, the key gives itself back.
        std::vector<std::uint8_t> fresh(c.Record.size());
        // The record is initialised before decoding, so no field of the original can help: the
        // second KeyString has only what SetKeyFields took from the key. The round trip is one of
        // keys, not of records, as the lower-case number comes back in capitals.
        c.Table->InitRec(fresh.data());
        c.Table->SetTbRecord(fresh.data());
        ASSERT_TRUE(c.Table->SetKeyFields(c.Index, Key(c.Key)));
        EXPECT_EQ(Hex(std::string(c.Table->KeyString(c.Index).bytes())), Hex(c.Key));
    }
    // The cost centre's fields as the key names them; an 11th character is cut off and the Id
    // is read right after it.
    StdTbCoreOf(centres.Owned.get())->SetKeyFields('2', Key("4711       " + IdText(9)));
    // The padding is removed on decoding: the seven spaces after 4711 do not end up in the field.
    EXPECT_EQ(centres->Record().Nummer.bytes(), "4711");
    EXPECT_EQ(centres->Record().Id.get(), 9);
    StdTbCoreOf(centres.Owned.get())->SetKeyFields('2', Key("ABCDEFGHIJK" + IdText(7)));
    EXPECT_EQ(centres->Record().Nummer.bytes(), "ABCDEFGHIJ");
    EXPECT_EQ(centres->Record().Id.get(), 7);
    StdTbCoreOf(taxes.Owned.get())->SetKeyFields('2', Key("19 " + IdText(3)));
    EXPECT_EQ(taxes->Record().Schluessel.bytes(), "19");
    EXPECT_EQ(taxes->Record().Id.get(), 3);

    // The engine stores index '1' only for the cost centres and tax keys, though their '2'
    // keys are composed.
    struct TIndexCase {
        TStdTbCore* Table;
        char MaxIndex;
        std::int32_t Len2;
    };
    // A length of 0 means the table has no second key. The other lengths are the widths of the
    // parts: 11 + 11 = 22 for two numbers or a cost centre number with its Id, 3 + 11 = 14 for the
    // tax key.
    for (const TIndexCase c : {TIndexCase{StdTbCoreOf(charts.Owned.get()), '1', 0},
                               TIndexCase{StdTbCoreOf(centres.Owned.get()), '1', 22},
                               TIndexCase{StdTbCoreOf(taxes.Owned.get()), '1', 14},
                               TIndexCase{StdTbCoreOf(accounts.Owned.get()), '2', 22},
                               TIndexCase{StdTbCoreOf(payments.Owned.get()), '1', 0},
                               TIndexCase{StdTbCoreOf(bookings.Owned.get()), '3', 22}}) {
        EXPECT_EQ(c.Table->GetMaxIndex(), c.MaxIndex) << c.Table->ClassName();
        EXPECT_EQ(c.Table->GetLenIndex('1'), 11) << c.Table->ClassName();
        EXPECT_EQ(c.Table->GetLenIndex('2'), c.Len2) << c.Table->ClassName();
    }
}

// --- integrity ------------------------------------------------------------------------------

TEST_F(AccountingTablesTest, IntegrityChecksNameTheReferencesAndCodesAndStoreTheAnswers)
{
    // The six Ids differ, and the links use them: the account points to chart 1, tax key 3 and
    // cost centre 2, the booking to payment 5 and account 4. Swapped links would therefore show in
    // the recorded calls. Nothing is written to the database here.
    auto chart = InitialRecord<TKntPlanRecord>();
    chart.Id = 1;
    // Not among the codes 1 and 2 that the check offers, so the checker's answer '1' must visibly
    // replace it.
    chart.TypAusgabe = '3';
    auto centre = InitialRecord<TKoStRecord>();
    centre.Id = 2;
    auto tax = InitialRecord<TSteuerRecord>();
    tax.Id = 3;
    auto account = InitialRecord<TKontoRecord>();
    account.Id = 4;
    account.IdKntPlan = 1;
    // Also outside the offered codes 1 to 7, but the checker has no prepared answer for Art, so
    // the '9' has to survive in the record.
    account.Art = '9';
    account.IdSteuer = 3;
    account.IdKoSt = 2;
    auto payment = InitialRecord<TRechZahlungRecord>();
    payment.Id = 5;
    payment.Art = 'H';
    auto booking = InitialRecord<TBuchungRecord>();
    booking.Id = 6;
    booking.KzBuchArt = 'S';
    booking.IdZahlung = 5;
    booking.IdKonto = 4;

    auto charts = Table<TTbKntPlan>(kTTbKntPlanClass, kRefKntPlanLetter);
    auto centres = Table<TTbKoSt>(kTTbKoStClass, kRefKoStLetter);
    auto taxes = Table<TTbSteuer>(kTTbSteuerClass, kRefSteuerLetter);
    auto accounts = Table<TTbKonto>(kTTbKontoClass, kRefKontoLetter);
    auto payments = Payments();
    auto bookings = Bookings();
    // The null number as it appears in the recorded calls. The booking's invoice is the exception:
    // its check is given 2147483646 as the null value.
    const std::string null = "2147483647";
    struct TCase {
        const char* Name;
        TStdTB* Table;
        std::string Record, Pred;
        std::vector<std::string> Calls;
        TBytes Stored;  // the checker's answers in the record
    };
    // Calls must match in number, order and text, including the code lists. Stored holds just the
    // bytes to compare afterwards: for the account, the chart link at 52 turns from 1 into null
    // because the checker answers so, and the '9' at 202 stays. An empty Stored checks the calls
    // alone.
    const TCase cases[] = {
        {"chart", charts.Owned.get(), BytesOf(chart), BytesOf(InitialRecord<TKntPlanRecord>()),
         {"SetRecordId(1)", "CheckId(Id,1," + null + ")", "CheckCode(TypAusgabe,3,1,1=ASCII-Datei,2=DATEV,)"},
         {{97, "1"}}},
        {"cost centre", centres.Owned.get(), BytesOf(centre), BytesOf(InitialRecord<TKoStRecord>()),
         {"SetRecordId(2)", "CheckId(Id,2," + null + ")"}, {}},
        {"tax key", taxes.Owned.get(), BytesOf(tax), BytesOf(InitialRecord<TSteuerRecord>()),
         {"SetRecordId(3)", "CheckId(Id,3," + null + ")", "CheckCode(typ, , ,1=Mwst, 2=Vorsteuer,)"}, {}},
        {"account", accounts.Owned.get(), BytesOf(account), BytesOf(InitialRecord<TKontoRecord>()),
         {"SetRecordId(4)", "CheckId(Id,4," + null + ")", "CheckForeignKey(IdKntPlan,1," + null + ",N,TTbKntPlan)",
          "CheckCode(Art,9, ,1=1,2=2,3=3,4=4,5=5,6=6,7=7,)",
          "CheckForeignKey(IdSteuer,3," + null + ",N,TTbSteuer)", "CheckForeignKey(IdKoSt,2," + null + ",N,TTbKoSt)"},
         {{52, kNullInt}, {202, "9"}}},
        {"payment", payments.Owned.get(), BytesOf(payment), BytesOf(InitialRecord<TRechZahlungRecord>()),
         {"SetRecordId(5)", "CheckId(Id,5," + null + ")", "CheckCode(Art,H, ,H=Haben, S=Soll,)"}, {}},
        {"booking", bookings.Owned.get(), BytesOf(booking), BytesOf(InitialRecord<TBuchungRecord>()),
         {"SetRecordId(6)", "CheckId(Id,6," + null + ")",
          "CheckForeignKey(IdRechnung,2147483646,2147483646,M,TTbRechnung)",
          "CheckCode(KzBuchArt,S, ,F=sofort nachforderbar,E=forderbar bei Schlußrechnung,A=Ausbuchung,Z=Zahlung,"
          "S=Skonto,)",
          "CheckForeignKey(IdZahlung,5," + null + ",N,TTbRechZahlung)",
          "CheckForeignKey(IdKonto,4," + null + ",N,TTbKonto)"},
         {{52, kNullInt}, {56, "E"}}},
    };
    for (const TCase& c : cases) {
        // A new checker for each case keeps the recorded calls of one table out of the next one's
        // list.
        kwtest::TRecordingDataCheck check;
        // Prepared answers by field name. They differ from the values passed in, except for the
        // invoice's special null, so a table that calls the check but drops its answer fails on
        // the stored bytes.
        check.ForeignKeyResults = {{"IdKntPlan", DK_L_NULL}, {"IdRechnung", DK_L_NULL}};
        check.CodeResults = {{"TypAusgabe", '1'}, {"KzBuchArt", 'E'}};
        ComPtr<TBytesRecord> record(new TBytesRecord(c.Record));
        ComPtr<TBytesRecord> pred(new TBytesRecord(c.Pred));
        // The answers are written into the first record. The second one, a freshly initialised
        // record, serves as the predecessor.
        StdTbCoreOf(c.Table)->DoValidateRecord(&check, record.get(), pred.get());
        EXPECT_EQ(check.Calls, c.Calls) << c.Name;
        for (const auto& [at, bytes] : c.Stored)
            EXPECT_EQ(Hex(record->bytes().substr(at, bytes.size())), Hex(bytes)) << c.Name;
    }
}

// --- writes and deletes ---------------------------------------------------------------------

TEST_F(AccountingTablesTest, PaymentsAndBookingsWithoutCurrencyTakeTheFolders)
{
    struct TCase {
        std::int32_t Id;
        std::int16_t Currency, Stored;
    };
    // Record 101 has no currency and must come back with the folder's 12; record 102 has currency
    // 3 and must keep it.
    for (const TCase c : {TCase{101, -1, kFolderCurrency}, TCase{102, 3, 3}}) {
        auto payment = InitialRecord<TRechZahlungRecord>();
        payment.Id = c.Id;
        payment.Betrag.Betrag = 10.5;
        payment.Betrag.IdWaehrung = c.Currency;
        auto payments = Payments();
        // Insert writes and returns the key, and Read fetches the record again, so the checks see
        // what was stored and not the local copy. The amount 10.5 is exact in binary, which allows
        // the plain comparison further down.
        const auto p = Read<TRechZahlungRecord>(payments, Insert(payments, payment));
        EXPECT_EQ(p.Betrag.IdWaehrung.get(), c.Stored) << c.Id;
        EXPECT_EQ(p.Betrag.Betrag.get(), 10.5);

        auto booking = InitialRecord<TBuchungRecord>();
        // The booking can take the payment's number because the two tables hold their keys
        // separately.
        booking.Id = c.Id;
        booking.Betrag.IdWaehrung = c.Currency;
        auto bookings = Bookings();
        EXPECT_EQ(Read<TBuchungRecord>(bookings, Insert(bookings, booking)).Betrag.IdWaehrung.get(), c.Stored) << c.Id;
    }
}

TEST_F(AccountingTablesTest, ABookingTakesItsOwnOneLineTextsFirst)
{
    const char texte = world_->Kind(Slot::GlobalDbTexte);
    std::map<std::int32_t, std::vector<std::string>> texts;
    for (const std::int32_t id : {12, 13, 14}) {
        auto booking = InitialRecord<TBuchungRecord>();
        booking.Id = id;
        // All three bookings share invoice 99, so on index '2' only the Id part of the key picks
        // out booking 13.
        booking.IdRechnung = 99;
        Insert(Bookings(), booking);
        // Braced initialisers are evaluated from left to right, so element 0 is the key of text 1
        // and element 1 that of text 2. The expected delete order relies on this.
        texts[id] = {Text(id, kBuchungTextKind, 1), Text(id, kBuchungTextKind, 2)};
    }
    Text(12, 'Z', 1);  // a payment's text under a booking's number: it stays

    // A booking by each index: its own texts go (the text walk takes the last first), then the
    // booking; the other bookings' texts stay.
    struct TCase {
        char Index;
        std::string Key;
        std::int32_t Booking;
    };
    // Index '3' starts with the payment, which these bookings leave null, hence the fill before
    // the Id 14.
    const TCase cases[] = {{'1', IdText(12), 12}, {'2', IdText(99) + IdText(13), 13}, {'3', kFill11 + IdText(14), 14}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index);
        // Taken anew in each round, because the texts deleted by earlier rounds are already gone
        // from the world.
        const kwtest::TWorldSnapshot before = world_->Snapshot();
        // Without clearing, the log would still hold the deletes of the previous round and the
        // exact comparison would fail.
        world_->ClearDeletes();
        EXPECT_TRUE(Bookings()->DeleteRec(c.Index, Key(c.Key)));
        const std::vector<std::string>& mine = texts[c.Booking];
        // Whichever index the delete was asked for, the log is expected to show index '1' keys.
        // Booking 13, deleted through its invoice key, still appears under its plain Id.
        const std::vector<kwtest::TWorldDelete> want = {
            {texte, kTbTexteLetter, '1', mine[1]},
            {texte, kTbTexteLetter, '1', mine[0]},
            {kRvKind, kRefBuchungLetter, '1', IdText(c.Booking)},
        };
        EXPECT_EQ(world_->Deletes(), want);
        // Apart from the booking's two texts nothing in the world may differ. This also covers the
        // text of kind 'Z' under number 12, which a walk by number alone would have taken too.
        EXPECT_EQ(world_->Snapshot(),
                  kwtest::TTableWorld::Without(before, {{Slot::GlobalDbTexte, kTbTexteLetter, mine[0]},
                                                        {Slot::GlobalDbTexte, kTbTexteLetter, mine[1]}}));
    }
}

TEST_F(AccountingTablesTest, APaymentDeletesInsideTheWriteLockAndReleasesItAlsoWhenTheDeleteRaises)
{
    auto payment = InitialRecord<TRechZahlungRecord>();
    payment.Id = 201;
    Insert(Payments(), payment);
    // Built directly, since the registered class info would create the ordinary payment table. It
    // works on the same database object whose lock count the test reads.
    auto* probed = new TProbedPayment(rv_, kRefRechZahlungLetter, kEmbDefaultRecordLength, TTbRechZahlung::kRecLen);
    // Takes ownership at once, so the table is freed when the test ends, whatever the deletes do.
    const TOwnedTable owned(probed);
    probed->Probe = true;

    probed->Raise = true;
    EXPECT_THROW(probed->DeleteRec('1', Key(IdText(201))), std::runtime_error);
    // A count of 1 shows that the lock was taken before the base delete began. The 0 on the next
    // line shows that unwinding gave it back.
    EXPECT_EQ(probed->LockCountInside, 1);
    EXPECT_EQ(rv_->GetDbData()->GetnDbLockCount(), 0);
    // Read through a separate table object: the raise came before anything was removed, so the
    // payment must still be there.
    EXPECT_EQ(Read<TRechZahlungRecord>(Payments(), IdText(201)).Id.get(), 201);

    probed->Raise = false;
    // Reset so that the 1 left by the first delete cannot pass for a result of the second.
    probed->LockCountInside = -1;
    EXPECT_TRUE(probed->DeleteRec('1', Key(IdText(201))));
    EXPECT_EQ(probed->LockCountInside, 1);
    EXPECT_EQ(rv_->GetDbData()->GetnDbLockCount(), 0);
    TRechZahlungRecord gone{};
    // Any result other than 0 means the payment was not found; the record passed in is only a
    // buffer.
    EXPECT_NE(Payments()->GetRec(&gone, '1', Key(IdText(201))), 0);
}

TEST_F(AccountingTablesTest, TheCurrencyPassRelabelsThePaymentsAndBookingsAmounts)
{
    // The database relabels every amount it is handed with its target currency.
    rv_->SetOnlyCurrencyIDAssign(true);
    // Only the currency number is to change, with no conversion of values: 12.5 must stay 12.5 and
    // merely be labelled 9.
    rv_->SetIdZielWae(9);
    auto payment = InitialRecord<TRechZahlungRecord>();
    payment.Betrag.Betrag = 12.5;
    payment.Wert1 = 3;
    auto payments = Payments();
    // The record is only set in the table object and converted there; nothing is stored in the
    // database.
    payments->SetRecord(payment);
    EXPECT_TRUE(StdTbCoreOf(payments.Owned.get())->Convert(kCurrencyConvertVersion));
    // The expected record is a copy with the currency alone replaced, and all bytes are compared.
    // Wert1, which lies outside the amount, must therefore come through unchanged.
    auto want = payment;
    want.Betrag.IdWaehrung = std::int16_t{9};
    EXPECT_EQ(Hex(BytesOf(payments->Record())), Hex(BytesOf(want)));

    auto booking = InitialRecord<TBuchungRecord>();
    booking.Betrag.Betrag = 4.25;
    // Unlike the payment, the booking already has a currency, which shows that the pass replaces
    // an existing label as well as a missing one.
    booking.Betrag.IdWaehrung = std::int16_t{2};
    booking.Wert = 5;
    auto bookings = Bookings();
    bookings->SetRecord(booking);
    EXPECT_TRUE(StdTbCoreOf(bookings.Owned.get())->Convert(kCurrencyConvertVersion));
    auto wantBooking = booking;
    wantBooking.Betrag.IdWaehrung = std::int16_t{9};
    EXPECT_EQ(Hex(BytesOf(bookings->Record())), Hex(BytesOf(wantBooking)));
    // The database object is shared by the suite, so the flag is switched off again; otherwise it
    // would remain set for tests that run later.
    rv_->SetOnlyCurrencyIDAssign(false);
}

// --- upgrades -------------------------------------------------------------------------------

TEST_F(AccountingTablesTest, OldBookingsTurnCashDiscountsIntoClaimsAndOtherLengthsAreRefused)
{
    // The legacy booking (5-byte header): 36 bytes, the kind at 13.
    const auto legacy = [](std::int32_t aLength, char aArt) {
        // The header is the length as four bytes and then the table's letter. The length written
        // there follows aLength, so the 30 and 40 byte records further down agree with their own
        // headers and differ only in size.
        return Patched(static_cast<std::size_t>(aLength),
                       {{0, Le<std::int32_t>(aLength)},
                        {4, std::string(1, kRefBuchungLetter)},
                        {5, Le<std::int32_t>(7)},
                        {13, std::string(1, aArt)},
                        {14, Le<std::int32_t>(5)}});
    };
    struct TCase {
        std::int32_t Version;
        char Art, Want;
    };
    // The border lies between 729 and 730: up to 729 an 'S' becomes 'E', from 730 on it stays. The
    // kinds 'F' and 'Z' are left alone even in an old record.
    const TCase cases[] = {{729, 'S', 'E'}, {600, 'S', 'E'}, {729, 'F', 'F'}, {729, 'Z', 'Z'}, {730, 'S', 'S'}};
    for (const TCase& c : cases) {
        auto t = Bookings();
        TStdTbCore* core = StdTbCoreOf(t.Owned.get());
        const std::string old = legacy(36, c.Art);
        // The legacy length has to be set on the table, since the upgrade accepts or refuses a
        // record by it.
        core->SetTbVarRecLen(36);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        EXPECT_TRUE(core->Convert(c.Version));
        // Compares all 36 bytes, so apart from the kind at 13 the upgrade may change nothing,
        // neither the length nor the numbers at 5 and 14.
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), 36)), Hex(legacy(36, c.Want)))
            << c.Version << " " << c.Art;
    }
    // One length below and one above the valid 36, with a version and a kind that would otherwise
    // be upgraded, so the length alone causes the refusal.
    for (const std::int32_t length : {30, 40}) {
        auto t = Bookings();
        TStdTbCore* core = StdTbCoreOf(t.Owned.get());
        const std::string old = legacy(length, 'S');
        core->SetTbVarRecLen(length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        EXPECT_THROW(core->Convert(729), ERecordVersionRefused) << length;
        // The 'S' at 13 must still be there, which means the length has to be checked before the
        // kind is rewritten.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old)
            << "a refused record is left as it was";
    }
}

}  // namespace
}  // namespace kw
