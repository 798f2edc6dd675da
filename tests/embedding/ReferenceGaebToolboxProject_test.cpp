// The reference GAEB XML toolbox read through the project, award and party brokers: both
// fixtures field by field, the additional texts as markup and as plain text, decimal numbers,
// and hostile values that end a load with a clear exception.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConvertError.h"
#include "GXmlBrokerTest.h"
#include "QUtils_Guid.h"
#include "ReferenceGaebToolbox.h"
#include "TextCodec.h"
#include "gaeb/GXmlSlotCall.h"
#include "gaeb/c_GXmlProjectBroker.h"

namespace kw {
namespace {

std::string FixtureFile(const std::string& AName) { return std::string(KW_GAEB_FIXTURES) + "/" + AName; }

// Turns an untyped list into typed interface pointers, keeping the order, so that the tests can
// index them. The list itself must not be null; an empty one gives an empty vector.
template <class I>
std::vector<ComPtr<I>> Items(const ComPtr<IAvaInterfaceList>& AList)
{
    std::vector<ComPtr<I>> items;
    for (std::int32_t i = 0; i < AList->GetCount(); ++i) items.push_back(AList->GetItems(i).template As<I>());
    return items;
}

class ReferenceGaebToolboxProject : public kwtest::GXmlBrokerTest {};

// Each part follows the same path: the toolbox opens the file and offers one object per section,
// and Load copies that object's values into a broker, whose getters are then checked. The _Empty
// companions tell a value that was read from one that was absent, which the value alone cannot
// show.
TEST_F(ReferenceGaebToolboxProject, LoadsTheAwardFixtureFieldByField)
{
    TReferenceGaebToolbox toolbox;
    toolbox.Open(FixtureFile("award.X86"));

    ComPtr<TAvaGXmlPrjInfo> prj(new TAvaGXmlPrjInfo);
    Load(prj.get(), toolbox.PrjInfo().get());
    EXPECT_EQ(prj->GetNamePrj(), "Schulhof");
    EXPECT_EQ(prj->GetLblPrj(), "Neugestaltung Schulhof Nord");
    // The broker delivers plain characters: the ampersand arrives as a single character, whereas
    // the additional texts below keep it escaped in their markup form.
    EXPECT_EQ(prj->GetDescrip(), "Umbau des Schulhofs: Pflaster, Einfassungen & Pflanzfl\u00E4chen");
    EXPECT_EQ(prj->GetCur(), "EUR");
    EXPECT_EQ(prj->GetCurLbl(), "Euro");
    EXPECT_TRUE(prj->GetBidCommPerm());
    EXPECT_FALSE(prj->GetAlterBidPerm());
    EXPECT_EQ(prj->GetUPFracDig(), 2);
    // AlterBidPerm is False in this document, and its companion shows that the False was read and
    // is not just the starting value.
    EXPECT_FALSE(prj->GetNamePrj_Empty() || prj->GetDescrip_Empty() || prj->GetAlterBidPerm_Empty() ||
                 prj->GetUPFracDig_Empty());
    const auto texts = Items<IAvaGXml320AddText>(prj->GetAddTexts());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->GetOutlineAddText(), "<p><span>Zufahrt</span></p>");
    EXPECT_EQ(texts[0]->GetOutlineAddTextAsANSI(), "Zufahrt");
    EXPECT_EQ(texts[0]->GetDetailAddText(),
              "<p><span>Zufahrt nur \u00FCber die Nordstra\u00DFe.</span></p><p><span>Baustrom &amp; Bauwasser "
              "bauseits.</span></p>");
    // The plain form drops the tags, resolves &amp; to & and joins the two paragraphs with a
    // carriage return and line feed, with none after the last.
    EXPECT_EQ(texts[0]->GetDetailAddTextAsANSI(), "Zufahrt nur \u00FCber die Nordstra\u00DFe.\r\nBaustrom & Bauwasser bauseits.");
    EXPECT_EQ(texts[1]->GetOutlineAddText(), "") << "absent: empty";
    // Paragraphs without an inner span are handed on unchanged, so the markup is not brought to
    // one common form.
    EXPECT_EQ(texts[1]->GetDetailAddText(), "<p>Arbeitszeiten 7 bis 18 Uhr.</p>");
    EXPECT_EQ(texts[1]->GetDetailAddTextAsANSI(), "Arbeitszeiten 7 bis 18 Uhr.");

    ComPtr<TAvaGXmlAwardInfo> award(new TAvaGXmlAwardInfo);
    Load(award.get(), toolbox.AwardInfo().get());
    // The GUID is converted to text in its braced form for the comparison.
    EXPECT_EQ(TGuidEx::ToString(award->GetBoQID()), "{8E7C5B9A-1F2D-4C3B-9A8E-7D6C5B4A3F21}");
    EXPECT_EQ(award->GetCat(), TAwardInfoCatType::aicOpenProc);
    EXPECT_FALSE(award->GetCat_Empty());
    EXPECT_TRUE(award->GetSpecialType_Empty());
    // An absent enumeration still has a defined value, the "none" member, so callers must ask the
    // companion first if the difference matters.
    EXPECT_EQ(award->GetSpecialType(), TAwardInfoSpecialType::aisNone);
    EXPECT_EQ(award->GetCur(), "EUR");
    EXPECT_EQ(award->GetCurLbl(), "Euro");
    // Dates are whole numbers made of year, month and day, so 10 December 2026 is 20261210.
    EXPECT_EQ(award->GetBidDate(), 20261210);
    EXPECT_EQ(award->GetOpenDate(), 20261211);
    // The expected value comes from the same converter the framework offers, so this test does not
    // depend on how a time is encoded.
    EXPECT_EQ(award->GetOpenTime(), GaebXmlTimeToInt("10:30:00", -1));
    EXPECT_FALSE(award->GetOpenTime_Empty());
    EXPECT_TRUE(award->GetEvalEnd_Empty());
    EXPECT_EQ(award->GetSubmLoc(), "Rathaus, Zimmer 12");
    EXPECT_EQ(award->GetCnstStart(), 20270301);
    EXPECT_EQ(award->GetCnstEnd(), 20270630);
    EXPECT_EQ(award->GetContrNo(), "V-2026-17");
    EXPECT_EQ(award->GetContrDate(), 20261220);
    EXPECT_EQ(award->GetAcceptType(), "f\u00F6rmliche Abnahme");
    EXPECT_EQ(award->GetAcceptDate(), 20270715);
    EXPECT_EQ(award->GetWarrDur(), 5);
    EXPECT_EQ(award->GetWarrUnit(), TAwardInfoWarrUnit::aiwuYears);
    EXPECT_EQ(award->GetWarrEnd(), 20320715);
    EXPECT_EQ(award->GetPerformPcnt(), 5.0);
    EXPECT_EQ(award->GetWarrantPcnt(), 3.5);
    const auto discounts = Items<IAvaGXml320CashDiscount>(award->GetCashDiscounts());
    ASSERT_EQ(discounts.size(), 2u);
    // The two entries show the two ways to state a deadline, as a number of days or as a fixed
    // date. Each fills one field and leaves the other marked empty.
    EXPECT_TRUE(discounts[0]->GetCashDiscDate_Empty());
    EXPECT_FALSE(discounts[0]->GetCashDiscDays_Empty());
    EXPECT_EQ(discounts[0]->GetCashDiscDays()->GetTypeOfDays(), TCashDiscDaysTypeOfDays::cddtCalendarDays);
    EXPECT_EQ(discounts[0]->GetCashDiscDays()->GetDays(), 14);
    EXPECT_EQ(discounts[0]->GetDiscountPcnt(), 2.0);
    EXPECT_TRUE(discounts[1]->GetCashDiscDays_Empty());
    EXPECT_EQ(discounts[1]->GetCashDiscDate(), 20270131);
    EXPECT_EQ(discounts[1]->GetDiscountPcnt(), 1.25);
    // Adding the counts checks three lists in one go: they must exist, as each is dereferenced,
    // and contain nothing.
    EXPECT_EQ(award->GetCOInfos()->GetCount() + award->GetMaintInfos()->GetCount() + award->GetMastAgrInfos()->GetCount(),
              0);

    ComPtr<TAvaGXmlOWN> owner(new TAvaGXmlOWN);
    Load(owner.get(), toolbox.OWN().get());
    const ComPtr<IAvaGXml320Address> address = owner->GetAddress();
    EXPECT_EQ(address->GetName1(), "Stadt Musterhausen");
    EXPECT_EQ(address->GetName2(), "Tiefbauamt");
    EXPECT_TRUE(address->GetName3_Empty() && address->GetFax_Empty() && address->GetILN_Empty());
    EXPECT_EQ(address->GetStreet(), "Marktplatz 1");
    EXPECT_EQ(address->GetPCode(), "12345");
    EXPECT_EQ(address->GetCity(), "Musterhausen");
    EXPECT_EQ(address->GetCountry(), "DE");
    EXPECT_EQ(address->GetContact(), "Frau Beispiel");
    EXPECT_EQ(address->GetPhone(), "+49 1234 5678");
    EXPECT_EQ(address->GetEmail(), "tiefbau@musterhausen.example");
    EXPECT_EQ(address->GetVATID(), "DE123456789");
    const auto banks = Items<IAvaGXml320Bank>(address->GetBanks());
    // The first bank is given by BIC and IBAN, the second by bank code and account number. The
    // unused pair must stay empty, so nothing is carried over from one entry to the next.
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0]->GetLblBank(), "Sparkasse Musterhausen");
    EXPECT_EQ(banks[0]->GetBIC(), "SPKADE2MXXX");
    EXPECT_EQ(banks[0]->GetIBAN(), "DE02120300000000202051");
    EXPECT_TRUE(banks[0]->GetBRNo_Empty() && banks[0]->GetAcctNo_Empty());
    EXPECT_EQ(banks[1]->GetBRNo(), "10090000");
    EXPECT_EQ(banks[1]->GetAcctNo(), "1234567");
    EXPECT_TRUE(banks[1]->GetIBAN_Empty());
    EXPECT_TRUE(owner->GetDPNo_Empty());
    EXPECT_EQ(owner->GetAwardNo(), "2026-17");
    EXPECT_EQ(owner->GetAcctRecNo(), "HH 5400");
    EXPECT_EQ(owner->GetCntryType(), TAvaCntryType::cntrEEA);
    EXPECT_FALSE(owner->GetCntryType_Empty());
    EXPECT_EQ(owner->GetCntryName(), "DE");

    ComPtr<TAvaGXmlCTR> contractor(new TAvaGXmlCTR);
    Load(contractor.get(), toolbox.CTR().get());
    EXPECT_EQ(contractor->GetAddress()->GetName1(), "Pflasterbau Muster GmbH");
    EXPECT_EQ(contractor->GetAddress()->GetCity(), "Beispielstadt");
    EXPECT_TRUE(contractor->GetAddress()->GetStreet_Empty());
    EXPECT_EQ(contractor->GetAcctsPayNo(), "K-4711");
    EXPECT_EQ(contractor->GetBidderNo(), "B-17");
    EXPECT_EQ(contractor->GetCntryType(), TAvaCntryType::cntrOther);
    EXPECT_EQ(contractor->GetSectorType(), TSectorType::stCrafts);
    EXPECT_EQ(contractor->GetScType(), TSCType::sctInHouseWrk);
    // The value is "none" here as with the award's special type, yet its companion says not empty,
    // so the meaning of the companion differs between the brokers when an element is absent.
    EXPECT_EQ(contractor->GetPrefBidType(), TPrefBidType::pbtNONE);
    EXPECT_FALSE(contractor->GetPrefBidType_Empty()) << "a contractor's companions start False; skip leaves them";
    EXPECT_EQ(contractor->GetInsAss()->GetCount(), 0) << "insurance entries in the document, no broker";
    // The recorder would hold a text if a dialog had appeared during one of the loads above.
    EXPECT_TRUE(ui.Texts().empty()) << "no date or time was refused";
}

// Uses a document whose element names carry a namespace prefix, so the lookup has to work on the
// names without it. The creator and the profiler are both addresses and are checked for not being
// mixed up.
TEST_F(ReferenceGaebToolboxProject, LoadsTheQuantityDeterminationInformation)
{
    TReferenceGaebToolbox toolbox;
    toolbox.Open(FixtureFile("qty_determination.X31"));
    ComPtr<TAvaGXmlQtyDetermInfo> info(new TAvaGXmlQtyDetermInfo);
    Load(info.get(), toolbox.QtyDetermInfo().get());
    EXPECT_EQ(info->GetMethodDescription(), TQtyDetermMethodDescription::qdm23003_1979);
    EXPECT_EQ(info->GetOrdDescr(), "Aufma\u00DF Pflasterfl\u00E4chen");
    EXPECT_EQ(info->GetProjDescr(), "Schulhof Nord, erster Bauabschnitt");
    EXPECT_FALSE(info->GetOrdDescr_Empty() || info->GetProjDescr_Empty());
    EXPECT_EQ(info->GetServiceProvisionStartDate(), 20270301);
    EXPECT_EQ(info->GetServiceProvisionEndDate(), 20270331);
    EXPECT_FALSE(info->GetAngleDegreeValues()) << "not read";
    EXPECT_EQ(info->GetCreator()->GetName1(), "Ingenieurb\u00FCro Plan");
    EXPECT_EQ(info->GetCreator()->GetCity(), "Musterhausen");
    EXPECT_EQ(info->GetProfiler()->GetName1(), "Pflasterbau Muster GmbH");
    EXPECT_EQ(info->GetProfiler()->GetPhone(), "0123 456");
    EXPECT_TRUE(info->GetProfiler()->GetCity_Empty());
    ComPtr<TAvaGXmlPrjInfo> prj(new TAvaGXmlPrjInfo);
    Load(prj.get(), toolbox.PrjInfo().get());
    EXPECT_EQ(prj->GetNamePrj(), "Schulhof") << "prefixed names";
    EXPECT_TRUE(prj->GetCur_Empty());
    // A section the document lacks still gives an object that can be asked, with a count of 0.
    EXPECT_EQ(GXmlCount(toolbox.AwardInfo().get()), 0) << "no award in a quantity determination";
}

TEST_F(ReferenceGaebToolboxProject, ReadsPercentagesAsDecimalNumbers)
{
    struct Case {
        std::string Text;
        HRESULT Result;
        double Value;
    };
    // Space and line breaks around the number are ignored, and an empty element counts as 0. The
    // decimal mark is a point whatever the separator settings are, and exponents and the words inf
    // and nan are refused. A 1 with 400 zeros is well formed but beyond the range of a double, so
    // it reports an overflow and not a type mismatch.
    const Case cases[] = {
        {"2.5", S_OK, 2.5},           {" -0.75\n", S_OK, -0.75},       {"", S_OK, 0},
        {"+3", S_OK, 3},              {"5.", S_OK, 5},                 {".5", S_OK, 0.5},
        {"1e3", DISP_E_TYPEMISMATCH, 0}, {"abc", DISP_E_TYPEMISMATCH, 0}, {"1,5", DISP_E_TYPEMISMATCH, 0},
        {".", DISP_E_TYPEMISMATCH, 0},   {"inf", DISP_E_TYPEMISMATCH, 0}, {"nan", DISP_E_TYPEMISMATCH, 0},
        {"1.2.3", DISP_E_TYPEMISMATCH, 0}, {"--1", DISP_E_TYPEMISMATCH, 0}, {"1" + std::string(400, '0'), DISP_E_OVERFLOW, 0},
    };
    TReferenceGaebToolbox toolbox;
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.Text + "'");
        // The same toolbox is used for all cases, so each Parse has to replace the previous
        // document completely.
        toolbox.Parse("<GAEB><Award><AwardInfo><PerformPcnt>" + c.Text + "</PerformPcnt></AwardInfo></Award></GAEB>");
        const ComPtr<IAwardInfo> award = toolbox.AwardInfo();
        // An element that is present counts as not empty even when its text is blank or
        // unreadable; the text is judged when the value is fetched.
        EXPECT_EQ(GXmlEmptiness(award.get(), 84), 0);
        EXPECT_EQ(GXmlEmptiness(award.get(), 87), 1) << "WarrantPcnt absent";
        try {
            EXPECT_EQ(GXmlGet<double>(award.get(), 84), c.Value);
            // Reached when the value was read without an exception, so a text that should have
            // been refused fails here. In the other direction, an unexpected exception fails on
            // the comparison of the codes below.
            EXPECT_EQ(c.Result, S_OK);
        } catch (const EGXmlToolboxError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Result);
        }
    }
}

// A document with one hostile value and what loading it raises.
TEST_F(ReferenceGaebToolboxProject, HostileValuesEndTheLoadWithAClearException)
{
    struct Case {
        const char* what;
        std::string document;
        std::function<void(const TReferenceGaebToolbox&)> load;
        // S_OK does double duty: no error of the toolbox carries it, so it marks the case that
        // must end in an EConvertError.
        HRESULT code;          // of EGXmlToolboxError; S_OK: EConvertError
        std::string message;   // a part of the message
    };
    // The lambda captures nothing, so Load has to be callable without a fixture object. It checks
    // the half-filled broker while the exception is in flight and then passes it on to the loop,
    // since a failed load does not undo what it has already read.
    auto loadAward = [](const TReferenceGaebToolbox& t) {
        ComPtr<TAvaGXmlAwardInfo> award(new TAvaGXmlAwardInfo);
        try {
            Load(award.get(), t.AwardInfo().get());
        } catch (...) {
            EXPECT_EQ(award->GetCur(), "EUR") << "read before the hostile value stays";
            throw;
        }
    };
    auto loadProject = [](const TReferenceGaebToolbox& t) {
        ComPtr<TAvaGXmlPrjInfo> prj(new TAvaGXmlPrjInfo);
        Load(prj.get(), t.PrjInfo().get());
    };
    // Cur stands in front of the hostile element, which lets loadAward check that it was taken
    // over before the load broke off.
    const std::string award = "<GAEB><Award><AwardInfo><Cur>EUR</Cur>";
    const std::string end = "</AwardInfo></Award></GAEB>";
    const Case cases[] = {
        {"BoQID", "<GAEB><Award><AwardInfo><BoQID>not-a-guid</BoQID><Cur>EUR</Cur>" + end,
         [](const TReferenceGaebToolbox& t) {
             // This case has its own loader because here the bad value comes before Cur, so it
             // makes no statement about Cur.
             ComPtr<TAvaGXmlAwardInfo> a(new TAvaGXmlAwardInfo);
             Load(a.get(), t.AwardInfo().get());
         },
         S_OK, "'{not-a-guid}' is not a valid GUID value"},
        {"WarrDur", award + "<WarrDur>99999999999</WarrDur>" + end, loadAward, DISP_E_OVERFLOW, "slot 75"},
        {"PerformPcnt", award + "<PerformPcnt>abc</PerformPcnt>" + end, loadAward, DISP_E_TYPEMISMATCH, "slot 84"},
        {"DiscountPcnt",
         award + "<CashDiscount><CashDiscDate>2027-01-31</CashDiscDate><DiscountPcnt>2%</DiscountPcnt></CashDiscount>" +
             end,
         loadAward, DISP_E_TYPEMISMATCH, "slot 34"},
        {"UPFracDig", "<GAEB><PrjInfo><UPFracDig>zwei</UPFracDig></PrjInfo></GAEB>", loadProject,
         DISP_E_TYPEMISMATCH, "slot 57"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new toolbox per case, so that a load that broke off cannot influence the next one.
        TReferenceGaebToolbox toolbox;
        toolbox.Parse(c.document);
        try {
            c.load(toolbox);
            // Without this line a load that accepts the value would pass unnoticed, because all
            // the other checks sit in the handlers.
            ADD_FAILURE() << "no exception";
        } catch (const EGXmlToolboxError& e) {
            // The slot number in the expected message shows which value was refused, so an error
            // raised for another element does not pass. The two handlers also keep the exception
            // types apart, because each compares the code with what its type implies.
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        } catch (const EConvertError& e) {
            EXPECT_EQ(c.code, S_OK);
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

}  // namespace
}  // namespace kw
