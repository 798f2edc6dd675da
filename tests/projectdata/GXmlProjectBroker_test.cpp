// The XML brokers of the project, award and party value objects against the recording fake
// toolbox: the members each calls and in which order, copy-one and skip, the cash discount by
// days or by date, parties loading their address first, sub-objects without elements, and
// failures part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConvertError.h"
#include "GXmlBrokerTest.h"
#include "GXmlSlotFake.h"
#include "QUtils_Guid.h"
#include "gaeb/c_GXmlProjectBroker.h"

namespace kw {
namespace {

using kwtest::Fail;
using kwtest::GXmlAnswer;
using kwtest::GXmlCallLog;
using kwtest::Int;
using kwtest::Object;
using kwtest::Text;
template <class I>
using Fake = kwtest::GXmlSlotFake<I>;

GXmlAnswer Real(double v) { return {S_OK, v}; }

using kwtest::MakeFake;

// Fakes made with the shared log write entries such as "prj.29", name and slot, into it, so a test
// can compare the order of calls across several objects. The Calls of a single fake hold its own
// slot numbers alone.
class GXmlProjectBrokers : public kwtest::GXmlBrokerTest {
protected:
    void SetUp() override
    {
        GXmlBrokerTest::SetUp();
        // A new log for each test, made before none, because none is handed the log when it is
        // created.
        log = std::make_shared<std::vector<std::string>>();
        none = MakeFake<IAddText>("none", log);
        none->Cursor({});
    }

    GXmlCallLog log;
    ComPtr<Fake<IAddText>> none;  // a list or sub-object without elements
};

// Brokers are found through the class of the data object. The table pairs each value or list class
// with the broker class the lookup must answer.
TEST_F(GXmlProjectBrokers, EachClassFindsItsBrokerAndListsWithoutOneFindNone)
{
    const std::pair<TAvaClass, TAvaClass> rows[] = {
        {AvaClassOf<TAvaGXmlPrjInfo>(), AvaClassOf<TGXmlPrjInfoBroker>()},
        {AvaClassOf<TAvaGXmlAwardInfo>(), AvaClassOf<TGXmlAwardInfoBroker>()},
        {AvaClassOf<TAddTextList>(), AvaClassOf<TGXmlAddTextsBroker>()},
        {AvaClassOf<TAvaGXmlAddTextItem>(), AvaClassOf<TGXmlAddTextBroker>()},
        {AvaClassOf<TCashDiscountList>(), AvaClassOf<TGXmlCashDiscountsBroker>()},
        {AvaClassOf<TAvaGXmlCashDiscountItem>(), AvaClassOf<TGXmlCashDiscountBroker>()},
        {AvaClassOf<TAvaGXmlCashDiscDays>(), AvaClassOf<TGXmlCashDiscDaysBroker>()},
        {AvaClassOf<TAvaGXmlBankItem>(), AvaClassOf<TGXmlBankBroker>()},
        {AvaClassOf<TBankList>(), AvaClassOf<TGXmlBanksBroker>()},
        {AvaClassOf<TAvaGXmlAddress>(), AvaClassOf<TGXmlAddressBroker>()},
        {AvaClassOf<TAvaGXmlOWN>(), AvaClassOf<TGXmlOWNBroker>()},
        {AvaClassOf<TAvaGXmlCTR>(), AvaClassOf<TGXmlCTRBroker>()},
        {AvaClassOf<TAvaGXmlQtyDetermInfo>(), AvaClassOf<TGXmlQtyDetermInfoBroker>()},
    };
    for (const auto& [data, broker] : rows) EXPECT_EQ(FindXmlBroker(data), broker) << data->Name;
    // These lists are known classes without a broker, so the lookup answers null. The contractor
    // test below shows the effect: such a list stays empty although the toolbox object has
    // elements.
    for (TAvaClass list : {AvaClassOf<TCOInfoList>(), AvaClassOf<TMaintInfoList>(), AvaClassOf<TMastAgrInfoList>(),
                           AvaClassOf<TInsAsList>()})
        EXPECT_EQ(FindXmlBroker(list), nullptr) << list->Name;
    // The text tables are the brokers' class functions.
    EXPECT_EQ(TGXmlAwardInfoBroker::CatStringAsType("negproc"), TAwardInfoCatType::aicNegProc);
    // With the unit Years, 30 comes back as 2, which fits a duration counted in months and given
    // in whole years. With months, as in the award test, the number is not divided.
    EXPECT_EQ(TGXmlAwardInfoBroker::GetWarrDurAsWarrUnit(30, "Years"), 2);
    EXPECT_EQ(TGXmlCashDiscDaysBroker::TypeOfDaysStringAsType("WEEK DAYS"), TCashDiscDaysTypeOfDays::cddtWeekDays);
    EXPECT_EQ(TGXmlOWNCTRCommonBroker::CntryTypeStringAsType("other"), TAvaCntryType::cntrOther);
    EXPECT_EQ(TGXmlCTRBroker::PrefBidTypeStringAsType("PrefBidOther"), TPrefBidType::pbtOther);
    // A text that matches no entry gives a fallback value and no error; for the method that is
    // qdm23003_2009.
    EXPECT_EQ(TGXmlQtyDetermInfoBroker::MethodDescriptionStringAsType("?"), TQtyDetermMethodDescription::qdm23003_2009);
}

// A project information whose emptiness members all answer AEmptiness; the description's
// text object counts ADescripCount.
ComPtr<Fake<IPrjInfo>> Project(const GXmlCallLog& log, std::int32_t AEmptiness, IGXmlDispatch* AText,
                               IGXmlDispatch* AAddTexts)
{
    auto prj = MakeFake<IPrjInfo>("prj", log);
    // The emptiness member of a value sits two slots above it: 27 is answered for by 29, 30 by 32,
    // 57 by 59. The text object in 33 and the list in 53 have none and are judged by their count.
    for (int slot : {29, 32, 39, 42, 45, 48, 59}) prj->On(slot, Int(AEmptiness));
    prj->On(27, Text(u"Schulhof")).On(30, Text(u"Neugestaltung")).On(37, Text(u"EUR")).On(40, Text(u"Euro"));
    // The blanks and the mixed case are deliberate: " yes " must still read as true and "No" as
    // false.
    prj->On(43, Text(u" yes ")).On(46, Text(u"No")).On(57, Int(3));
    prj->On(33, Object(AText)).On(53, Object(AAddTexts));
    return prj;
}

// Pins the exact sequence of toolbox calls for a project information that is present, then checks
// what an absent one leaves behind.
TEST_F(GXmlProjectBrokers, ProjectInformationCopiesOneAndReadsItsMembersInOrder)
{
    auto descrip = MakeFake<IAddText>("txt", log);
    descrip->On(7, Int(1)).On(27, Text(std::u16string(300, u'd')));
    auto texts = MakeFake<IAddText>("adds", log);
    // One element with four texts: 27 and 28 hold the formatted detail and outline text, 30 and 31
    // the plain ones. All four differ, so a mix-up of slots shows in the values.
    texts->Cursor({{{27, Text(u"<p>d</p>")}, {28, Text(u"<p>o</p>")}, {30, Text(u"d")}, {31, Text(u"o")}}});
    // Copy-one takes the value 1 alone as empty. An emptiness of 2 therefore counts as present and
    // must give the same calls and values as 0; under skip, used for the bank's IBAN below, 2
    // means absent.
    for (std::int32_t emptiness : {0, 2}) {
        SCOPED_TRACE(emptiness);
        log->clear();
        auto prj = Project(log, emptiness, descrip.get(), texts.get());
        ComPtr<TAvaGXmlPrjInfo> value(new TAvaGXmlPrjInfo);
        Load(value.get(), prj.get());
        // Each emptiness member comes directly before its value. The objects in 33 and 53 are
        // fetched twice, first to ask their count in slot 7 and then to load them. Within the
        // list, 9 precedes the element and 10 follows it, and the outline texts are read before
        // the detail texts.
        const std::vector<std::string> want = {
            "prj.29", "prj.27", "prj.32", "prj.30", "prj.33", "txt.7", "prj.33", "txt.27", "prj.39", "prj.37",
            "prj.42", "prj.40", "prj.45", "prj.43", "prj.48", "prj.46", "prj.53", "adds.7", "prj.53", "adds.7",
            "adds.9", "adds.28", "adds.31", "adds.27", "adds.30", "adds.10", "prj.59", "prj.57"};
        EXPECT_EQ(*log, want);
        EXPECT_FALSE(value->GetNamePrj_Empty() || value->GetLblPrj_Empty() || value->GetDescrip_Empty() ||
                     value->GetCur_Empty() || value->GetCurLbl_Empty() || value->GetBidCommPerm_Empty() ||
                     value->GetAlterBidPerm_Empty() || value->GetUPFracDig_Empty())
            << "no companion left";
        EXPECT_EQ(value->GetNamePrj(), "Schulhof");
        EXPECT_EQ(value->GetDescrip(), std::string(300, 'd')) << "any length";
        EXPECT_EQ(value->GetCur(), "EUR");
        EXPECT_TRUE(value->GetBidCommPerm());
        EXPECT_FALSE(value->GetAlterBidPerm());
        EXPECT_EQ(value->GetUPFracDig(), 3);
        ASSERT_EQ(value->GetAddTexts()->GetCount(), 1);
        auto text = value->GetAddTexts()->GetItems(0).As<IAvaGXml320AddText>();
        EXPECT_EQ(text->GetOutlineAddText(), "<p>o</p>");
        EXPECT_EQ(text->GetOutlineAddTextAsANSI(), "o");
        EXPECT_EQ(text->GetDetailAddText(), "<p>d</p>");
        EXPECT_EQ(text->GetDetailAddTextAsANSI(), "d");
        EXPECT_FALSE(text->GetOutlineAddText_Empty() || text->GetDetailAddText_Empty());
    }
    // All absent: companions True, no value member read; a description counting 0 is absent.
    log->clear();
    auto noText = MakeFake<IAddText>("txt", log);
    noText->On(7, Int(0));
    // An emptiness of 1 everywhere, a text object counting 0 and a list without elements: the
    // project has nothing to read.
    auto prj = Project(log, 1, noText.get(), none.get());
    ComPtr<TAvaGXmlPrjInfo> value(new TAvaGXmlPrjInfo);
    // A text set beforehand shows that an absent description does not wipe the value: after the
    // load the companion is True and the text is still "alt".
    value->SetDescrip("alt");
    Load(value.get(), prj.get());
    EXPECT_TRUE(value->GetNamePrj_Empty() && value->GetDescrip_Empty() && value->GetUPFracDig_Empty());
    EXPECT_EQ(value->GetDescrip(), "alt");
    for (int slot : {27, 30, 37, 57}) EXPECT_EQ(std::count(prj->Calls.begin(), prj->Calls.end(), slot), 0) << slot;
    // The second fetch happens for a count above 0 alone, so here the object is asked for once and
    // not twice.
    EXPECT_EQ(std::count(prj->Calls.begin(), prj->Calls.end(), 33), 1) << "the text object once";
}

// An award information: every element present, BoQID as AGuid.
ComPtr<Fake<IAwardInfo>> Award(const GXmlCallLog& log, std::u16string AGuid, IGXmlDispatch* ALists)
{
    auto award = MakeFake<IAwardInfo>("award", log);
    // Slots 29, 32 and so on up to 89 are the 21 emptiness members, each two above its value; 0
    // makes all of them present.
    for (int slot = 29; slot <= 89; slot += 3) award->On(slot, Int(0));
    // "Nonsense" in slot 33 matches no special type and is there to bring out the fallback value.
    award->On(27, Text(std::move(AGuid))).On(30, Text(u"closedproc")).On(33, Text(u"Nonsense")).On(36, Text(u"EUR"));
    award->On(39, Text(u"Euro")).On(42, Text(u"2026-12-10")).On(45, Text(u"2026-12-11")).On(48, Text(u"10:30:00Z"));
    award->On(51, Text(u"2026-12-12")).On(54, Text(u"Rathaus")).On(57, Text(u"2027-03-01"));
    award->On(60, Text(u"2027-06-30")).On(63, Text(u"V-17")).On(66, Text(u"2026-12-20")).On(69, Text(u"formal"));
    award->On(72, Text(u"2027-07-15")).On(75, Int(300)).On(78, Text(u"months")).On(81, Text(u"2032-07-15"));
    award->On(84, Real(5.0)).On(87, Real(3.5));
    // All four list members hand out the same object, which is enough because the tests pass a
    // list without elements.
    for (int slot : {90, 94, 98, 102}) award->On(slot, Object(ALists));
    return award;
}

// Checks the call order for a full award information and the conversion of each kind of value:
// identifier, enumeration, date, time, number and text.
TEST_F(GXmlProjectBrokers, AwardInformationCopiesItsTwentyOneMembers)
{
    auto award = Award(log, u"8e7c5b9a-1f2d-4c3b-9a8e-7d6c5b4a3f21", none.get());
    ComPtr<TAvaGXmlAwardInfo> value(new TAvaGXmlAwardInfo);
    Load(value.get(), award.get());
    std::vector<int> want;
    // Builds the expected pairs 29, 27, 32, 30 up to 89, 87: emptiness first, then the value. The
    // four lists follow, fetched once each, since a count of 0 makes a second fetch needless.
    for (int slot = 27; slot <= 87; slot += 3) {
        want.push_back(slot + 2);
        want.push_back(slot);
    }
    for (int slot : {90, 94, 98, 102}) want.push_back(slot);
    EXPECT_EQ(award->Calls, want);
    // The toolbox gives the identifier in lower case without braces, while MakeGuid is given it in
    // upper case with braces. Both must name the same 16 bytes.
    EXPECT_TRUE(SameGuid(value->GetBoQID(), MakeGuid("{8E7C5B9A-1F2D-4C3B-9A8E-7D6C5B4A3F21}")));
    EXPECT_EQ(value->GetCat(), TAwardInfoCatType::aicClosedProc);
    EXPECT_EQ(value->GetSpecialType(), TAwardInfoSpecialType::aisMaint) << "no match";
    // Dates are kept as a number with the digits of year, month and day: 2026-12-10 becomes
    // 20261210.
    EXPECT_EQ(value->GetBidDate(), 20261210);
    EXPECT_EQ(value->GetOpenTime(), GaebXmlTimeToInt("10:30:00", -1));
    // The expected time above comes from the same conversion, whose default is -1. Without this
    // line two failed conversions would compare equal.
    EXPECT_NE(value->GetOpenTime(), -1);
    EXPECT_EQ(value->GetWarrEnd(), 20320715);
    // 300 is 256 + 44, so the low byte that is kept is 44.
    EXPECT_EQ(value->GetWarrDur(), 44) << "the low byte of 300";
    EXPECT_EQ(value->GetWarrUnit(), TAwardInfoWarrUnit::aiwuMonths);
    EXPECT_EQ(value->GetPerformPcnt(), 5.0);
    EXPECT_EQ(value->GetWarrantPcnt(), 3.5);
    EXPECT_EQ(value->GetAcceptType(), "formal");
    EXPECT_FALSE(value->GetBoQID_Empty() || value->GetWarrantPcnt_Empty() || value->GetOpenTime_Empty());

    // Without a warranty unit: its companion stays True, its value aiwuNONE.
    award = Award(log, u"8e7c5b9a-1f2d-4c3b-9a8e-7d6c5b4a3f21", none.get());
    // Slot 80 is the emptiness of the warranty unit in slot 78. The value slot still answers
    // "months", so aiwuNONE proves that the answer was not taken over.
    award->On(80, Int(1));
    ComPtr<TAvaGXmlAwardInfo> noUnit(new TAvaGXmlAwardInfo);
    Load(noUnit.get(), award.get());
    EXPECT_TRUE(noUnit->GetWarrUnit_Empty());
    EXPECT_EQ(noUnit->GetWarrUnit(), TAwardInfoWarrUnit::aiwuNONE);
}

// An identifier that cannot be converted throws out of the load, and what follows it in the
// reading order is not touched.
TEST_F(GXmlProjectBrokers, ABoQIDThatIsNoGuidEndsTheLoad)
{
    // Plain words, a form with braces, one without hyphens and an empty text are all refused. The
    // accepted form is the hyphenated one without braces used in the test above.
    for (const char16_t* id : {u"not-a-guid", u"{8e7c5b9a-1f2d-4c3b-9a8e-7d6c5b4a3f21}", u"8e7c5b9a1f2d4c3b9a8e7d6c5b4a3f21", u""}) {
        // Narrows the text character by character for the trace, which works because these texts
        // are plain ASCII.
        SCOPED_TRACE(std::string(id, id + std::char_traits<char16_t>::length(id)));
        auto award = Award(log, id, none.get());
        ComPtr<TAvaGXmlAwardInfo> value(new TAvaGXmlAwardInfo);
        EXPECT_THROW(Load(value.get(), award.get()), EConvertError);
        EXPECT_FALSE(value->GetBoQID_Empty()) << "copied before the value was read";
        EXPECT_TRUE(value->GetCat_Empty() && value->GetWarrantPcnt_Empty()) << "later companions untouched";
        // The load asked for the emptiness and the value of BoQID and then stopped; no list was
        // fetched either.
        EXPECT_EQ(award->Calls, (std::vector<int>{29, 27}));
    }
}

// The emptiness of the date decides which half of a discount is read: an absent date leads to the
// days object, a present one to the date itself. The percentage is read afterwards in both cases.
TEST_F(GXmlProjectBrokers, ACashDiscountIsGivenByDaysOrByDate)
{
    auto days = MakeFake<ICashDiscDays>("days", log);
    days->On(27, Text(u"Calendar Days")).On(29, Text(u"14"));
    struct Case {
        const char* what;
        // The answer of slot 33: 1 sends the broker to the days object in slot 27, 0 to the date
        // in slot 31.
        std::int32_t dateEmptiness;
        // The answer of slot 36, judged by its low byte: 0 and 0x100 let slot 34 be read, 1 does
        // not.
        std::int32_t pcntEmptiness;
        std::vector<std::string> calls;
        bool dateEmpty, daysEmpty;
        std::int32_t date, days;
        double pcnt;
    };
    // In the first row days.27 appears twice because a type that is not empty is read once for the
    // check and once for the conversion. The second row gives the percentage an emptiness of
    // 0x100, whose low byte is 0, so 2.0 is still read.
    const Case cases[] = {
        {"by days", 1, 0, {"disc.33", "disc.27", "days.27", "days.27", "days.29", "disc.36", "disc.34"}, true, false,
         0, 14, 2.0},
        {"by date", 0, 0x100, {"disc.33", "disc.31", "disc.36", "disc.34"}, false, true, 20270131, 0, 2.0},
        {"by date, no percentage", 0, 1, {"disc.33", "disc.31", "disc.36"}, false, true, 20270131, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        auto discounts = MakeFake<ICashDiscount>("disc", log);
        // The element offers both a date and a days object in all cases, so the calls show the
        // broker's choice and not a lack of data.
        discounts->Cursor({{{33, Int(c.dateEmptiness)},
                            {27, Object(days.get())},
                            {31, Text(u"2027-01-31")},
                            {36, Int(c.pcntEmptiness)},
                            {34, Real(2.0)}}});
        ComPtr<TCashDiscountList> list(new TCashDiscountList);
        Load(static_cast<IAvaInterfaceList*>(list.get()), discounts.get());
        ASSERT_EQ(list->GetCount(), 1);
        // Drops the list's own calls, two in front and one behind, and leaves those for the single
        // element.
        const std::vector<std::string> element(log->begin() + 2, log->end() - 1);  // between 7, 9 and 10
        EXPECT_EQ(element, c.calls);
        auto discount = list->GetItems(0).As<IAvaGXml320CashDiscount>();
        // A new discount reports False for both companions, so the one that is True here was set
        // by the broker for the half it did not read.
        EXPECT_EQ(discount->GetCashDiscDate_Empty(), c.dateEmpty);
        EXPECT_EQ(discount->GetCashDiscDays_Empty(), c.daysEmpty);
        EXPECT_EQ(discount->GetCashDiscDate(), c.date);
        EXPECT_EQ(discount->GetCashDiscDays()->GetDays(), c.days);
        EXPECT_EQ(discount->GetDiscountPcnt(), c.pcnt);
        EXPECT_EQ(discount->GetDiscountPcnt_Empty(), false) << "skip never sets the companion";
        EXPECT_EQ(discount->GetCashDiscDays()->GetTypeOfDays(),
                  c.dateEmpty ? TCashDiscDaysTypeOfDays::cddtCalendarDays : TCashDiscDaysTypeOfDays::cddtNONE);
    }
    // Days that are no number read as 0; an empty type leaves the type alone and is read once.
    auto odd = MakeFake<ICashDiscDays>("odd", nullptr);
    // The type is an empty text and the number a German word, neither of which converts.
    odd->On(27, Text(u"")).On(29, Text(u"vierzehn"));
    ComPtr<TAvaGXmlCashDiscDays> value(new TAvaGXmlCashDiscDays);
    // Starting from 7 shows that the unreadable number overwrites the old value with 0 and does
    // not keep it.
    value->SetDays(7);
    Load(value.get(), odd.get());
    EXPECT_EQ(value->GetDays(), 0);
    EXPECT_TRUE(value->GetTypeOfDays_Empty());
    EXPECT_EQ(odd->Calls, (std::vector<int>{27, 29}));
}

// An address whose every element is present, banks and catalogue assignments as given.
ComPtr<Fake<IAddress>> Address(const GXmlCallLog& log, IGXmlDispatch* ABanks, IGXmlDispatch* AAssigns)
{
    auto address = MakeFake<IAddress>("addr", log);
    // A count of 1 makes the address present; with 0 a party does not load it at all.
    address->On(7, Int(1));
    for (int slot : {27, 30, 33, 36, 39, 42, 45, 48, 51, 58, 61, 64, 67, 70}) {
        address->On(slot + 2, Int(0));
        // The letter follows from the slot, so each text is different: 27 % 26 is 1 and gives
        // "vB", 70 % 26 is 18 and gives "vS".
        address->On(slot, Text(u"v" + std::u16string(1, static_cast<char16_t>(u'A' + slot % 26))));
    }
    address->On(54, Object(AAssigns)).On(73, Object(ABanks));
    return address;
}

// Follows an owner with two banks through the load and checks the order between owner and address,
// the rules of skip, and the values down to the banks.
TEST_F(GXmlProjectBrokers, PartiesLoadTheirAddressFirstAndReadTheRestWithSkip)
{
    auto banks = MakeFake<IBank>("banks", log);
    // Slots left without an answer belong to values that skip must not read. For the first bank
    // these are BRNo, AcctNo and IBAN, whose emptiness is 1, 1 and 2; its BIC has 0x100 and is
    // read.
    banks->Cursor({{{29, Int(0)}, {27, Text(u"Sparkasse")}, {32, Int(1)}, {35, Int(1)}, {38, Int(0x100)},
                    {36, Text(u"SPKADE2MXXX")}, {41, Int(2)}},
                   {{29, Int(0)}, {27, Text(u"Volksbank")}, {32, Int(0)}, {30, Text(u"10090000")}, {35, Int(1)},
                    {38, Int(1)}, {41, Int(1)}}});
    auto address = Address(log, banks.get(), none.get());
    auto own = MakeFake<IOWN>("own", log);
    own->On(27, Object(address.get())).On(33, Int(1)).On(36, Int(0)).On(34, Text(u"2026-17")).On(39, Int(0));
    // The country name is longer than the three characters the owner keeps, so "DEUTSCH" must
    // arrive as "DEU".
    own->On(37, Text(u"HH 5400")).On(42, Int(0)).On(40, Text(u"Other")).On(45, Int(0)).On(43, Text(u"DEUTSCH"));
    own->On(46, Object(none.get()));
    ComPtr<TAvaGXmlOWN> value(new TAvaGXmlOWN);
    Load(value.get(), own.get());

    // The comparison below takes the first four entries, so a shorter log has to end the test
    // here.
    ASSERT_GE(log->size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log->begin(), log->begin() + 4),
              (std::vector<std::string>{"own.27", "addr.7", "own.27", "addr.29"}));
    const auto firstScalar = std::find(log->begin(), log->end(), "own.33");
    const auto lastAddress = std::find(log->rbegin(), log->rend(), "addr.73");
    ASSERT_NE(firstScalar, log->end());
    // The base of the reverse iterator points one past the last addr.73. The strict comparison
    // holds because the calls on the bank list lie between that entry and own.33.
    EXPECT_LT(std::distance(log->begin(), lastAddress.base()), std::distance(log->begin(), firstScalar))
        << "the whole address before the owner's first scalar";
    EXPECT_EQ(std::count(log->begin(), log->end(), "own.31"), 0) << "DPNo absent: not read";
    EXPECT_TRUE(value->GetDPNo_Empty()) << "skip leaves the companion";
    EXPECT_EQ(value->GetAwardNo(), "2026-17");
    EXPECT_EQ(value->GetAcctRecNo(), "HH 5400");
    EXPECT_EQ(value->GetCntryType(), TAvaCntryType::cntrOther);
    EXPECT_EQ(value->GetCntryName(), "DEU");

    const ComPtr<IAvaGXml320Address> addr = value->GetAddress();
    EXPECT_EQ(addr->GetName1(), "vB");
    EXPECT_EQ(addr->GetVATID(), "vS");
    EXPECT_FALSE(addr->GetName1_Empty() || addr->GetVATID_Empty() || addr->GetILN_Empty());
    ASSERT_EQ(addr->GetBanks()->GetCount(), 2);
    auto sparkasse = addr->GetBanks()->GetItems(0).As<IAvaGXml320Bank>();
    auto volksbank = addr->GetBanks()->GetItems(1).As<IAvaGXml320Bank>();
    EXPECT_EQ(sparkasse->GetLblBank(), "Sparkasse");
    EXPECT_EQ(sparkasse->GetBIC(), "SPKADE2MXXX") << "low byte 0 counts as present";
    EXPECT_TRUE(sparkasse->GetBRNo_Empty() && sparkasse->GetIBAN_Empty()) << "emptiness 1 and 2: not read";
    EXPECT_EQ(volksbank->GetBRNo(), "10090000");
    EXPECT_TRUE(volksbank->GetBIC_Empty());
    EXPECT_EQ(addr->GetCtlgAssigns()->GetCount(), 0);
}

TEST_F(GXmlProjectBrokers, AContractorWithoutAddressKeepsItAndItsInsurancesStayEmpty)
{
    auto noAddress = MakeFake<IAddress>("addr", log);
    noAddress->On(7, Int(0));
    auto insurances = MakeFake<IInsAs>("insas", log);
    // Two elements without any answers. No broker exists for this list, so their members are not
    // expected to be asked for.
    insurances->Cursor({{}, {}});
    auto ctr = MakeFake<ICTR>("ctr", log);
    ctr->On(27, Object(noAddress.get()));
    // Slots 33 to 57 in steps of 3 are the nine emptiness members of the contractor's own values,
    // all present.
    for (int slot = 33; slot <= 57; slot += 3) ctr->On(slot, Int(0));
    ctr->On(31, Text(u"DP")).On(34, Text(u"A-1")).On(37, Text(u"K-4711")).On(40, Text(u"B-17-LONGER"));
    ctr->On(43, Text(u"EEA")).On(46, Text(u"AT")).On(49, Text(u"crafts")).On(52, Text(u"Refugee"));
    ctr->On(55, Text(u"InHouseWrk")).On(58, Object(insurances.get())).On(62, Object(none.get()));
    ComPtr<TAvaGXmlCTR> value(new TAvaGXmlCTR);
    Load(value.get(), ctr.get());
    EXPECT_EQ(std::vector<std::string>(log->begin(), log->begin() + 3),
              (std::vector<std::string>{"ctr.27", "addr.7", "ctr.33"}))
        << "an address counting 0 is asked for once";
    const ComPtr<IAvaGXml320Address> address = value->GetAddress();
    EXPECT_TRUE(address->GetName1_Empty() && address->GetCity_Empty()) << "its companions as made";
    // "B-17-LONGER" is cut to its first eight characters.
    EXPECT_EQ(value->GetBidderNo(), "B-17-LON");
    EXPECT_EQ(value->GetSectorType(), TSectorType::stCrafts);
    EXPECT_EQ(value->GetPrefBidType(), TPrefBidType::pbtRefugee);
    EXPECT_EQ(value->GetScType(), TSCType::sctInHouseWrk);
    EXPECT_EQ(value->GetCntryName(), "AT");
    EXPECT_EQ(value->GetInsAss()->GetCount(), 0) << "no broker for insurances";
    // The list is asked for its count once, and that is all: its two elements are not walked.
    EXPECT_EQ(std::count(log->begin(), log->end(), "insas.7"), 1);
}

// An error from the toolbox part-way through the address travels up through the owner's load.
// Nothing is rolled back, so the owner is left partly filled.
TEST_F(GXmlProjectBrokers, AFailingAddressMemberStopsTheLoadAndKeepsWhatWasRead)
{
    auto address = Address(log, none.get(), none.get());
    // Slot 30 is the second name. Its emptiness still answers present, so the broker does ask for
    // the value and meets the error there.
    address->On(30, Fail(static_cast<HRESULT>(0x80040202u)));
    auto own = MakeFake<IOWN>("own", log);
    own->On(27, Object(address.get()));
    ComPtr<TAvaGXmlOWN> value(new TAvaGXmlOWN);
    // A try block is used because both the error code and the slot named in the message are
    // checked.
    try {
        Load(value.get(), own.get());
        ADD_FAILURE() << "no exception";
    } catch (const EGXmlToolboxError& e) {
        EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x80040202u));
        EXPECT_NE(e.Message().find("slot 30"), std::string::npos) << e.Message();
    }
    const ComPtr<IAvaGXml320Address> addr = value->GetAddress();
    EXPECT_EQ(addr->GetName1(), "vB") << "read before";
    // The companion of the second name is still True although the element was reported present:
    // under skip it changes once the value has arrived. Under copy-one, as with BoQID above, it is
    // changed before.
    EXPECT_TRUE(addr->GetName2_Empty() && addr->GetName3_Empty());
    EXPECT_EQ(std::count(own->Calls.begin(), own->Calls.end(), 33), 0) << "the owner's scalars not reached";
}

// Mixes both rules in one class: the method goes by skip, the descriptions and dates by copy-one,
// and the two people are loaded as addresses at the end.
TEST_F(GXmlProjectBrokers, QuantityDeterminationSkipsTheMethodCopiesTheRestAndLoadsItsPeople)
{
    auto creator = Address(log, none.get(), none.get());
    auto nobody = MakeFake<IAddress>("nobody", log);
    nobody->On(7, Int(0));
    auto qty = MakeFake<IQtyDetermInfo>("qty", log);
    qty->On(29, Int(0)).On(27, Text(u"reb23003-1979")).On(32, Int(1)).On(30, Text(u"unread"));
    qty->On(35, Int(0)).On(33, Text(std::u16string(90, u'p'))).On(38, Int(0)).On(36, Text(u"2027-03-01"));
    // 30 February has the form of a date but does not exist, so the conversion fails and the end
    // date set below has to survive.
    qty->On(41, Int(0)).On(39, Text(u"2027-02-30")).On(42, Object(creator.get())).On(46, Object(nobody.get()));
    ComPtr<TAvaGXmlQtyDetermInfo> value(new TAvaGXmlQtyDetermInfo);
    value->SetServiceProvisionEndDate(20270331);
    Load(value.get(), qty.get());
    std::vector<int> own;
    for (int slot : qty->Calls) own.push_back(slot);
    // The creator in slot 42 is fetched twice, for its count and for the load; the profiler in 46
    // counts 0 and is fetched once. Slot 30 is missing because the order description is absent.
    EXPECT_EQ(own, (std::vector<int>{29, 27, 32, 35, 33, 38, 36, 41, 39, 42, 42, 46}));
    EXPECT_EQ(value->GetMethodDescription(), TQtyDetermMethodDescription::qdm23003_1979);
    EXPECT_TRUE(value->GetOrdDescr_Empty());
    EXPECT_EQ(value->GetOrdDescr(), "");
    // The setter of this class leaves the companion alone, so False can come from the broker's own
    // copy alone.
    EXPECT_FALSE(value->GetProjDescr_Empty()) << "the broker copies the companion";
    EXPECT_EQ(value->GetProjDescr(), std::string(80, 'p'));
    EXPECT_EQ(value->GetServiceProvisionStartDate(), 20270301);
    EXPECT_EQ(value->GetServiceProvisionEndDate(), 20270331) << "unreadable: kept";
    EXPECT_FALSE(value->GetServiceProvisionEndDate_Empty());
    EXPECT_FALSE(value->GetModified()) << "its setters mark nothing";
    EXPECT_EQ(value->GetCreator()->GetName1(), "vB");
    EXPECT_TRUE(value->GetProfiler()->GetName1_Empty());
    ASSERT_EQ(ui.Texts().size(), 1u) << "the unreadable date is shown";
}

// A broker checks both its toolbox object and its data object before the first call. A mismatch in
// either makes Load and Save do nothing, without an error.
TEST_F(GXmlProjectBrokers, WrongInterfaceOrClassLoadsNothing)
{
    auto bank = MakeFake<IBank>("bank", log);
    ComPtr<TAvaGXmlOWN> owner(new TAvaGXmlOWN);
    Load(owner.get(), bank.get());  // an owner over a bank's interface
    ComPtr<IAvaBroker> broker = AvaClassOf<TGXmlCTRBroker>()->Create().As<IAvaBroker>();
    auto ctr = MakeFake<ICTR>("ctr", log);
    // The broker gets a matching toolbox object this time, so the owner handed to it is the one
    // thing that does not fit.
    broker->SetData(static_cast<ICTR*>(ctr.get()));
    broker->Load(owner.get());  // a contractor broker handed an owner
    broker->Save(owner.get());
    // Not even a count or an emptiness was asked for.
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(owner->GetDPNo_Empty());
}

}  // namespace
}  // namespace kw
