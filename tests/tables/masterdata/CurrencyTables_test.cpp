// The currency tables and the currency list inside the table world: the first load seeds the
// default list, later loads put the stored currencies back to it (exact country match, flags and
// ids kept, only Deutschland and Euro recreated), an active project's rate in the list only,
// lookups by code with the remembered code and the EUR fallback, and the closing request when no
// currency can be read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Exception.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "TableWorld.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "masterdata/pf_Waehrung.h"
#include "masterdata/tb_PrjWaeFaktor.h"
#include "masterdata/tb_Waehrung.h"
#include "std_db.h"

namespace kw {
namespace {

// Loads the currency list from a fresh master-data database and compares it with the rows stored
// there. GetCurrencyList seeds an empty table or refreshes a filled one, Codes shows what the list
// holds, and Stored reads the table back through index '1'. List and remembered code outlive a
// single call, so the fixture initialises the currency module before a test and finalises it
// afterwards, and Reload clears the list to imitate a new start. Tests that alter the global slot
// or ShowExceptions put them back themselves.
string255 IdKey(std::int32_t aId) { return string255::From(IntToKey(11, aId)); }
// The flag bit on the index digit makes UpDateRec take the key from the record, which is why the
// calls with it pass an empty key.
const char kFromRecord = static_cast<char>('1' | kStdTbFromRecord);

class CurrencyTablesTest : public ::testing::Test {
protected:
    void SetUp() override { WaehrungInitialization(); }
    void TearDown() override { WaehrungFinalization(); }

    IStdDB* Stamm() { return world_.Db(TGlobalDbSlot::GlobalDbStamm); }
    TTbWaehrung& Currencies()
    {
        // The table stays in tables_ until the test ends. The vector holds owners, not the tables
        // themselves, so a returned reference survives the vector's growth.
        tables_.emplace_back(new TTbWaehrung(Stamm()));
        return *static_cast<TTbWaehrung*>(tables_.back().get());
    }
    // Every stored currency in index-'1' order.
    std::vector<TWaehrungRecord> Stored()
    {
        TTbWaehrung& t = Currencies();
        std::vector<TWaehrungRecord> out;
        TWaehrungRecord r;
        // An empty key sets no limit, so the walk covers the whole index and ends when an empty
        // key is returned.
        const string255 all{};
        for (string255 k = t.GetFirstKey(&r, '1', '1', all, true); !k.empty();
             k = t.GetNextKey(&r, '1', '1', all, true))
            out.push_back(r);
        return out;
    }
    static std::vector<std::string> Codes(const TCurrencyList& aList)
    {
        std::vector<std::string> codes;
        for (const TCurrencyEntry& e : aList) codes.push_back(e.Code);
        return codes;
    }
    // Loads the list afresh (the next program start).
    const TCurrencyList& Reload()
    {
        ClearCurrencyList();
        return GetCurrencyList();
    }

    kwtest::TTableWorld world_;
    // Declared after world_ and therefore destroyed before it: the tables go while their database
    // still exists.
    std::vector<TOwnedTable> tables_;
};

// Seeding numbers the rows in list order, so stored[i] has Id i + 1: stored[5] is ITL with Id 6
// and stored[12] is EUR with Id 13.
TEST_F(CurrencyTablesTest, TheFirstLoadSeedsTheDefaultListAndTheNextLoadRefreshesIt)
{
    const std::vector<std::string> all = {"DEM", "BEF", "FIM", "FRF", "IEP", "ITL", "LUF",
                                          "NLG", "ATS", "PTE", "ESP", "GRD", "EUR"};
    EXPECT_EQ(Codes(GetCurrencyList()), all);
    std::vector<TWaehrungRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 13u);
    for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].Id.get(), static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(stored[8].Land.str(), "\xD6sterreich");
    EXPECT_EQ(stored[7].Bezeichnung.str(), "Holl\xE4ndische Gulden");
    EXPECT_TRUE(stored[0].IstStandard.value());
    EXPECT_TRUE(stored[12].IstEuro.value());
    EXPECT_EQ(stored[12].IdLand.get(), kIdLandEuro);
    // The first filling writes Italien with two decimal places each; the refresh puts 0 and 0.
    EXPECT_EQ(stored[5].Nachkommastellen.get(), 2);
    EXPECT_EQ(stored[5].Rechenstellen.get(), 2);
    EXPECT_EQ(stored[10].Nachkommastellen.get(), 0);
    EXPECT_EQ(stored[10].Rechenstellen.get(), 2);
    EXPECT_EQ(Currencies().GetFirstAvailableIdLand(), 359);

    // The table is filled now, so this load takes the refresh path: the ids and the count stay,
    // and only differing values such as ITL's decimal places are put back.
    EXPECT_EQ(Codes(Reload()), all);
    stored = Stored();
    ASSERT_EQ(stored.size(), 13u);
    EXPECT_EQ(stored[5].Id.get(), 6);
    EXPECT_EQ(stored[5].Nachkommastellen.get(), 0);
    EXPECT_EQ(stored[5].Rechenstellen.get(), 0);
    // The same number as before the reload: the refresh has used up no country id.
    EXPECT_EQ(Currencies().GetFirstAvailableIdLand(), 359);
}

// Three changes are prepared: a default row with a new rate and flag, a row whose country no
// longer matches a default, and three deleted rows. The reload treats each differently.
TEST_F(CurrencyTablesTest, ARefreshKeepsIdsAndFlagsMatchesTheCountryExactlyAndRecreatesOnlyGermanyAndTheEuro)
{
    GetCurrencyList();
    TTbWaehrung& t = Currencies();
    TWaehrungRecord r;
    ASSERT_EQ(t.GetRec(&r, '1', IdKey(2)), 0);  // Belgien
    r.Kurs = 50.0;
    // The flag must survive the refresh while the rate of 50.0 goes back to 40.3399.
    r.IstStandard = true;
    t.UpDateRec(&r, kFromRecord, {});
    ASSERT_EQ(t.GetRec(&r, '1', IdKey(9)), 0);  // Österreich, its country now in lower case
    r.Land = AnsiString::FromBytes("\xF6sterreich");
    r.Kurs = 99.0;
    t.UpDateRec(&r, kFromRecord, {});
    // The whole delete runs under the table's own hold of the database's write lock, nested
    // around the one of the base delete.
    std::vector<std::int32_t> locksAtNotice;
    // The handler runs in the middle of a delete, the only moment at which the nested lock depth
    // can be seen; afterwards it is 0 again.
    world_.Ui().OnSentMessage(
        [&](std::uint32_t, intptr_t, intptr_t) { locksAtNotice.push_back(Stamm()->GetLocked()); });
    for (std::int32_t id : {1, 12, 13}) EXPECT_TRUE(t.DeleteRec('1', IdKey(id)));  // DEM, GRD, EUR
    EXPECT_EQ(locksAtNotice, (std::vector<std::int32_t>{2, 2, 2}));
    EXPECT_EQ(Stamm()->GetLocked(), 0);

    // Ten rows with the ids 2 to 11 are left. DEM and EUR are made again and sort behind them, GRD
    // is not, which gives twelve.
    EXPECT_EQ(Codes(Reload()), (std::vector<std::string>{"BEF", "FIM", "FRF", "IEP", "ITL", "LUF", "NLG", "ATS",
                                                         "PTE", "ESP", "DEM", "EUR"}));
    const std::vector<TWaehrungRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored[0].Id.get(), 2);
    EXPECT_EQ(stored[0].Kurs.get(), 40.3399);
    EXPECT_TRUE(stored[0].IstStandard.value()) << "the stored flags stay";
    EXPECT_EQ(stored[7].Kurs.get(), 99.0) << "another spelling of the country is not the default's";
    EXPECT_EQ(stored[10].Land.str(), "Deutschland");
    EXPECT_TRUE(stored[10].IstStandard.value());
    EXPECT_FALSE(stored[10].IstEuro.value());
    EXPECT_EQ(stored[11].Land.str(), "Euro");
    EXPECT_TRUE(stored[11].IstEuro.value());
    EXPECT_FALSE(stored[11].IstStandard.value());
}

// Follows one rate through both places: the factor record changes what the list shows for DEM,
// while the stored row keeps 1.95583.
TEST_F(CurrencyTablesTest, TheActiveProjectsRateReplacesTheRateInTheListOnly)
{
    kwtest::TFakeProjectManager manager;
    kwtest::TFakeProject& project = manager.Open(world_.Folder(kwtest::TWorldPlace::Working), 0);
    // Written in lower case here and as "P-1" in the factor record; the rate is found all the
    // same.
    project.identifier = "p-1";
    manager.SetActive(&project);
    TOwnedTable owned(new TTbPrjWaeFaktor(Stamm()));
    auto& factors = *static_cast<TTbPrjWaeFaktor*>(owned.get());
    TPrjWaeFaktorRecord f;
    factors.InitRec(&f);
    // Country id 49 belongs to DEM, the first entry of the list, so list[0] shows 2.0 and list[1]
    // keeps its stored rate.
    f.IdLand = 49;
    f.Projekt = AnsiString::FromBytes("P-1");
    f.Faktor = 2.0;
    ASSERT_FALSE(factors.UpDateRec(&f, kFromRecord, {}).empty());

    const TCurrencyList& list = GetCurrencyList();
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list[0].Record.Kurs.get(), 2.0);
    EXPECT_EQ(list[1].Record.Kurs.get(), 40.3399);
    EXPECT_EQ(Stored()[0].Kurs.get(), 1.95583);

    EXPECT_TRUE(factors.DeleteRec('1', TTbPrjWaeFaktor::FaktorKey(49, ShortString<20>::FromBytes("P-1"))));
    // With the factor record gone a fresh list falls back to the stored rate.
    EXPECT_EQ(Reload()[0].Record.Kurs.get(), 1.95583);
}

TEST_F(CurrencyTablesTest, LookupsByCodeRememberTheLastCodeAndFallBackToTheEuro)
{
    TSysConfig* config = SystemInfo()->FSyskonSystem();
    ASSERT_NE(config, nullptr);
    TWaehrungRecord r;
    // An unknown code with nothing remembered gives a message, the EUR record and "EUR" in the
    // configuration.
    GetCurrency("XYZ", r);
    EXPECT_EQ(world_.Ui().Texts(), std::vector<std::string>{"Unknown currency XYZ; EUR is used."});
    EXPECT_EQ(r.Kuerzel.str(), "EUR");
    EXPECT_EQ(config->EuroWaeEinheit, "EUR");

    // BasisWae decides which configuration field takes the code: with wtLand it is
    // LandesWaeEinheit, where the call above filled EuroWaeEinheit.
    config->BasisWae = static_cast<std::uint8_t>(TWaehrungstyp::wtLand);
    GetCurrency("ats", r);
    EXPECT_EQ(r.IdLand.get(), 43);
    EXPECT_EQ(config->LandesWaeEinheit, "ATS");
    // Still the one text from the first lookup, because "ats" was found in spite of its lower
    // case.
    EXPECT_EQ(world_.Ui().Texts().size(), 1u);

    // An unknown code finds the remembered currency; without one nothing.
    ASSERT_TRUE(FindCurrency(r, "dem"));
    ASSERT_TRUE(FindCurrency(r, "XYZ"));
    EXPECT_EQ(r.Kuerzel.str(), "DEM");
    // Drops the remembered code. FindCurrency has no EUR fallback of its own, so the next miss
    // returns false and a record in its initial state.
    WaehrungInitialization();
    EXPECT_FALSE(FindCurrency(r, "XYZ"));
    EXPECT_EQ(r.Id.get(), DK_L_NULL);
    EXPECT_EQ(r.IdLand.get(), 0);
    EXPECT_TRUE(r.Kuerzel.empty());
}

TEST_F(CurrencyTablesTest, WithoutCurrenciesTheUserIsToldAndTheApplicationAskedToQuitAndClose)
{
    TStdDb* stamm = Stamm()->GetAsObject();
    // With the slot empty there is no table to read or to seed. The pointer in stamm is kept so
    // that the database can be put back at the end.
    SetGlobalDb(TGlobalDbSlot::GlobalDbStamm, nullptr);
    kwtest::UiRecorder& ui = world_.Ui();
    std::size_t postedAtPending = 0;
    std::size_t sentAtPending = 0;
    // Takes both counts while pending messages are handled, which fixes the order: the quit is
    // already posted (1) and the close not yet sent (0).
    ui.OnPendingMessages([&] {
        postedAtPending = ui.PostedMessages().size();
        sentAtPending = ui.SentMessages().size();
    });
    EXPECT_TRUE(GetCurrencyList().empty());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"No currencies found in \n\rThe program will close."});
    ASSERT_EQ(ui.PostedMessages().size(), 1u);
    EXPECT_EQ(ui.PostedMessages()[0].flags, kWmQuit);
    EXPECT_EQ(postedAtPending, 1u);
    EXPECT_EQ(sentAtPending, 0u);
    ASSERT_EQ(ui.SentMessages().size(), 1u);
    EXPECT_EQ(ui.SentMessages()[0].flags, kWmClose);

    // A failing step of the closing request is shown, never passed on.
    const bool shown = ShowExceptions.exchange(true);
    ui.OnPendingMessages([] { throw Exception("no message loop"); });
    ui.Clear();
    EXPECT_NO_THROW(GetCurrencyList());
    // Only the last text is compared, since the message about missing currencies is shown again
    // before it.
    EXPECT_EQ(ui.Texts().back(), std::string(kCurrencyCloseTag) + " --> no message loop");
    ShowExceptions = shown;
    // The slot must be filled again before Reload, which seeds the table and so needs the
    // database.
    SetGlobalDb(TGlobalDbSlot::GlobalDbStamm, stamm);
    EXPECT_EQ(Reload().size(), 13u);
}

// A currency table whose insert of one country raises.
class TFailingCurrencies final : public TTbWaehrung {
public:
    TFailingCurrencies(IStdDB* aDb, std::string aLand) : TTbWaehrung(aDb), land_(std::move(aLand)) {}
    string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) override
    {
        TWaehrungRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        // Raises before the base class is called, so nothing of this row is written.
        if (r.Land.str() == land_) throw Exception("disk full");
        return TTbWaehrung::UpDateRec(aDaten, aIndex, aKey);
    }

private:
    std::string land_;
};

// One failing row must not end the seeding: Belgien is reported and left out, twelve rows remain
// and Finnland moves up to stored[1].
TEST_F(CurrencyTablesTest, AnInsertThatRaisesWhileSeedingIsShownAndTheNextRowFollows)
{
    // The flag is global; exchange returns the old value, which is put back after the seeding.
    const bool shown = ShowExceptions.exchange(true);
    {
        TOwnedTable failing(new TFailingCurrencies(Stamm(), "Belgien"));
        SeedCurrencies(*static_cast<TTbWaehrung*>(failing.get()));
    }
    ShowExceptions = shown;
    EXPECT_EQ(world_.Ui().Texts(), std::vector<std::string>{"pf_Waehrung(248) --> disk full"});
    const std::vector<TWaehrungRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored[1].Land.str(), "Finnland");
    EXPECT_EQ(stored[11].Kuerzel.str(), "EUR");
}

TEST_F(CurrencyTablesTest, TheIntegrityCheckNumbersTheCurrencyAfterItsPredecessor)
{
    auto r = InitialRecord<TWaehrungRecord>();
    r.Id = 9;
    auto pred = InitialRecord<TWaehrungRecord>();
    pred.Id = 4;
    std::vector<std::uint8_t> rb(sizeof r), pb(sizeof pred);
    std::memcpy(rb.data(), &r, sizeof r);
    std::memcpy(pb.data(), &pred, sizeof pred);
    // Holds a reference to the vector, not a copy, so a correction written through RecordPointer
    // lands in rb, where the test reads it. The vectors are declared before the ComPtrs and
    // outlive them.
    struct TBytes final : TInterfacedImpl<IAvaRecord> {
        explicit TBytes(std::vector<std::uint8_t>& b) : bytes(b) {}
        void* RecordPointer() override { return bytes.data(); }
        std::int32_t RecordSize() override { return static_cast<std::int32_t>(bytes.size()); }
        bool IsEqual(const void*) override { return false; }
        bool IsEqual(IAvaRecord*) override { return false; }
        bool Initialize() override { return false; }
        void Assign(IAvaRecord*) override {}
        std::vector<std::uint8_t>& bytes;
    };
    ComPtr<TBytes> record(new TBytes(rb));
    ComPtr<TBytes> before(new TBytes(pb));
    kwtest::TRecordingDataCheck check;
    // The checker is told to answer 5, a value found in neither record, so the 5 read back can
    // only be its answer. The logged call shows Id 9 checked against the predecessor's 4.
    check.IdResults["Id"] = 5;
    Currencies().DoValidateRecord(&check, record.get(), before.get());
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(9)", "CheckId(Id,9,4)"}));
    TWaehrungRecord after;
    std::memcpy(static_cast<void*>(&after), rb.data(), sizeof after);
    EXPECT_EQ(after.Id.get(), 5);
}

}  // namespace
}  // namespace kw
