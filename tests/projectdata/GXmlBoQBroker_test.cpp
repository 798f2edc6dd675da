// The XML brokers of the bill-of-quantities value objects against the recording fake toolbox:
// the exact members the BoQ information broker calls, the three emptiness rules, the labels by
// component count, unreadable dates, lists loaded twice, failures part-way and the guards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GXmlBrokerTest.h"
#include "GXmlSlotFake.h"
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "UiRecorder.h"
#include "gaeb/c_AvaDBBroker.h"
#include "gaeb/c_GXmlBoQBroker.h"
#include "gaeb/c_GXmlProjectBroker.h"

namespace kw {
namespace {

using kwtest::Fail;
using kwtest::GXmlCallLog;
using kwtest::Int;
using kwtest::Object;
using kwtest::Text;
template <class I>
using Fake = kwtest::GXmlSlotFake<I>;

using kwtest::MakeFake;

// Load and the ui recorder come from the base fixture; this class adds the script for a fully
// filled BoQ information.
class GXmlBrokers : public kwtest::GXmlBrokerTest {
protected:
    // A BoQ information whose scalar elements are all present (emptiness 0), with NoUpComps
    // given as ACount and every sub-list member answering AEmptyList.
    static void Present(Fake<IBoQInfo>& boq, std::u16string ACount, IGXmlDispatch* AEmptyList)
    {
        // The emptiness members. Each sits two slots above its value: 29 answers for 27, 45 for
        // 43, 82 for 80.
        for (int slot : {29, 32, 39, 42, 45, 48, 55, 82}) boq.On(slot, Int(0));
        boq.On(27, Text(u"Rohbau")).On(30, Text(u"Los 1")).On(37, Int(3)).On(40, Text(u"Approved"));
        boq.On(43, Text(u"2024-03-07")).On(46, Text(u"OutTxt")).On(53, Text(std::move(ACount)));
        boq.On(80, Text(u"Stand 1"));
        // A later On for the same slot replaces the answer, so tests call Present first and then
        // script their own sub-lists, dates or failures.
        for (int slot : {49, 83, 87, 91, 95}) boq.On(slot, Object(AEmptyList));
    }
};

TEST_F(GXmlBrokers, StartUpRegistersTheBrokersOfEachValueClass)
{
    struct Row {
        TAvaClass data, db, xml;
    };
    // nil: the XML broker alone.
    const Row rows[] = {
        {AvaClassOf<TAvaGXmlBoQInfo>(), AvaClassOf<TAvaDBBoQInfoBroker>(), AvaClassOf<TGXmlBoQInfoBroker>()},
        {AvaClassOf<TAvaGXmlPrjInfo>(), nullptr, AvaClassOf<TGXmlPrjInfoBroker>()},
        {AvaClassOf<TAvaGXmlAwardInfo>(), nullptr, AvaClassOf<TGXmlAwardInfoBroker>()},
        {AvaClassOf<TCtlgList>(), AvaClassOf<TAvaDBCtlgsBroker>(), AvaClassOf<TGXmlCtlgsBroker>()},
        {AvaClassOf<TLblUpCompList>(), AvaClassOf<TAvaDBLblUpCompsBroker>(), AvaClassOf<TGXmlLblUpCompsBroker>()},
        {AvaClassOf<TBoqBkdnList>(), AvaClassOf<TAvaDBBoqBkdnsBroker>(), AvaClassOf<TGXmlBoqBkdnsBroker>()},
        {AvaClassOf<TAvaGXmlBoQBkdnItem>(), AvaClassOf<TAvaDBBoqBkdnBroker>(), AvaClassOf<TGXmlBoqBkdnBroker>()},
        {AvaClassOf<TAvaGXmlCtlgItem>(), AvaClassOf<TAvaDBCtlgBroker>(), AvaClassOf<TGXmlCtlgBroker>()},
        {AvaClassOf<TAvaGXmlLblUpCompItem>(), AvaClassOf<TAvaDBLblUpCompBroker>(), AvaClassOf<TGXmlLblUpCompBroker>()},
        {AvaClassOf<TCtlgAssignList>(), AvaClassOf<TAvaDBCtlgAssignsBroker>(), AvaClassOf<TGXmlCtlgAssignsBroker>()},
        {AvaClassOf<TAvaGXmlCtlgAssignItem>(), AvaClassOf<TAvaDBCtlgAssignBroker>(), AvaClassOf<TGXmlCtlgAssignBroker>()},
        {AvaClassOf<TAddTextList>(), AvaClassOf<TAvaDBAddTextsBroker>(), AvaClassOf<TGXmlAddTextsBroker>()},
        {AvaClassOf<TAvaGXmlAddTextItem>(), AvaClassOf<TAvaDBAddTextBroker>(), AvaClassOf<TGXmlAddTextBroker>()},
        {AvaClassOf<TCashDiscountList>(), AvaClassOf<TAvaDBCashDiscountsBroker>(), AvaClassOf<TGXmlCashDiscountsBroker>()},
        {AvaClassOf<TAvaGXmlCashDiscountItem>(), AvaClassOf<TAvaDBCashDiscountBroker>(), AvaClassOf<TGXmlCashDiscountBroker>()},
        {AvaClassOf<TAvaGXmlCashDiscDays>(), AvaClassOf<TAvaDBCashDiscDaysBroker>(), AvaClassOf<TGXmlCashDiscDaysBroker>()},
        {AvaClassOf<TAvaGXmlBankItem>(), AvaClassOf<TAvaDBBankBroker>(), AvaClassOf<TGXmlBankBroker>()},
        {AvaClassOf<TBankList>(), AvaClassOf<TAvaDBBanksBroker>(), AvaClassOf<TGXmlBanksBroker>()},
        {AvaClassOf<TAvaGXmlAddress>(), AvaClassOf<TAvaDBAddressBroker>(), AvaClassOf<TGXmlAddressBroker>()},
        {AvaClassOf<TAvaGXmlOWN>(), AvaClassOf<TAvaDBOWNBroker>(), AvaClassOf<TGXmlOWNBroker>()},
        {AvaClassOf<TAvaGXmlCTR>(), AvaClassOf<TAvaDBCTRBroker>(), AvaClassOf<TGXmlCTRBroker>()},
        {AvaClassOf<TAvaGXmlQtyDetermInfo>(), nullptr, AvaClassOf<TGXmlQtyDetermInfoBroker>()},
        {AvaClassOf<TAvaGXmlBoQQD>(), nullptr, AvaClassOf<TGXmlBoQQDBroker>()},
    };
    // Fatal on a mismatch, because the loop uses the row index to read the registry.
    ASSERT_EQ(XmlBrokerRegistry()->Count(), static_cast<std::int32_t>(std::size(rows)));
    std::int32_t db = 0;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].data->Name);
        EXPECT_EQ(XmlBrokerRegistry()->Items(static_cast<std::int32_t>(i)).DataClass, rows[i].data);
        EXPECT_EQ(FindXmlBroker(rows[i].data), rows[i].xml);
        EXPECT_EQ(FindDBBroker(rows[i].data), rows[i].db);
        if (rows[i].db) {
            // Advances only on rows with a record broker, so the second registry is checked for
            // the same order with the nil rows left out: TCtlgList is item 3 among the XML brokers
            // but item 1 here.
            EXPECT_EQ(DBBrokerRegistry()->Items(db++).DataClass, rows[i].data);
        }
    }
    EXPECT_EQ(DBBrokerRegistry()->Count(), db);
    EXPECT_TRUE(ui.Texts().empty()) << "no assertion for a row without a record broker";
    // These list classes have a broker in neither registry, and looking them up yields nullptr.
    // The load test below relies on this for Totals, which stays empty.
    for (TAvaClass noBroker : {AvaClassOf<TTotalList>(), AvaClassOf<TCostTypeList>(), AvaClassOf<TCPVCodeList>()}) {
        EXPECT_EQ(FindXmlBroker(noBroker), nullptr) << noBroker->Name;
        EXPECT_EQ(FindDBBroker(noBroker), nullptr) << noBroker->Name;
    }
}

TEST_F(GXmlBrokers, BoQInformationCallsItsMembersInTableOrder)
{
    // One log shared by all the fakes, so the order of calls across different objects can be
    // checked, not just within one.
    GXmlCallLog log = std::make_shared<std::vector<std::string>>();
    auto boq = MakeFake<IBoQInfo>("boq", log);
    auto empty = MakeFake<IBoQBkdn>("none", log);
    // A cursor without elements: a broker that reads its count of 0 goes no further with that
    // list.
    empty->Cursor({});
    auto bkdns = MakeFake<IBoQBkdn>("bkdn", log);
    // The first element has all its values, with blanks around yes to test trimming. The second
    // reports all its values as empty and scripts no value slots, as none should be read.
    bkdns->Cursor({
        {{27, Text(u"Lot")}, {29, Int(0)}, {30, Text(u"Los")}, {32, Int(0)}, {33, Int(2)}, {35, Int(0)}, {36, Text(u" yes ")}, {38, Int(0)}, {39, Text(u"right")}, {41, Int(0)}},
        {{29, Int(1)}, {32, Int(1)}, {35, Int(1)}, {38, Int(1)}, {41, Int(1)}},
    });
    auto totals = MakeFake<ITotals>("totals", log);
    // A count of 4 takes the load past the count check, so Totals is fetched a second time before
    // the lack of a broker ends it.
    totals->On(7, Int(4));
    auto label = MakeFake<ILblUPComp>("lbl", log);
    auto text = MakeFake<IAddText>("txt", log);
    text->On(18, Text(u"Lohn"));
    label->On(27, Text(u"wages")).On(19, Object(text.get()));
    Present(*boq, u"2", empty.get());
    boq->On(49, Object(bkdns.get())).On(87, Object(totals.get()));
    // Both label slots return the same object, which is why the lbl and txt calls appear twice in
    // the log.
    boq->On(56, Object(label.get())).On(60, Object(label.get()));

    ComPtr<TAvaGXmlBoQInfo> value(new TAvaGXmlBoQInfo);
    Load(value.get(), boq.get());

    // Each scalar shows its emptiness member before its value. In a cursor, 9 comes once before
    // the first element and 10 after each one; the second breakdown element shows its five
    // emptiness calls and no value calls.
    const std::vector<std::string> want = {
        "boq.29", "boq.27", "boq.32", "boq.30", "boq.39", "boq.37", "boq.42", "boq.40", "boq.45", "boq.43",
        "boq.48", "boq.46", "boq.55", "boq.53", "boq.82", "boq.80",
        // the labels: count again, then each label's type and text object
        "boq.55", "boq.53", "boq.56", "lbl.27", "lbl.19", "txt.18", "boq.60", "lbl.27", "lbl.19", "txt.18",
        // BoQBkdns: count, fetch again, then the cursor with the element rows
        "boq.49", "bkdn.7", "boq.49", "bkdn.7", "bkdn.9",
        "bkdn.29", "bkdn.27", "bkdn.32", "bkdn.30", "bkdn.35", "bkdn.33", "bkdn.38", "bkdn.36", "bkdn.41", "bkdn.39",
        "bkdn.10", "bkdn.29", "bkdn.32", "bkdn.35", "bkdn.38", "bkdn.41", "bkdn.10",
        "boq.83", "none.7",
        "boq.87", "totals.7", "boq.87",  // Totals has no broker: stays empty
        "boq.91", "none.7", "boq.95", "none.7"};
    // The whole sequence is compared, so an extra, missing or reordered call fails even when the
    // loaded values are right.
    EXPECT_EQ(*log, want);

    EXPECT_EQ(value->GetName(), "Rohbau");
    EXPECT_EQ(value->GetLblBoQ(), "Los 1");
    EXPECT_EQ(value->GetCONo(), 3);
    EXPECT_EQ(value->GetCOStatus(), TCOStatus::cosApproved);
    // The text 2024-03-07 becomes the number year * 10000 + month * 100 + day, here 20240307.
    EXPECT_EQ(value->GetDate(), 20240307);
    // The toolbox text OutTxt maps to 2.
    EXPECT_EQ(value->GetOutlCompl(), 2);
    EXPECT_EQ(value->GetNoUpComps(), TAvaNoUpComps::nuc2);
    EXPECT_EQ(value->GetLbLTime(), "Stand 1");
    EXPECT_FALSE(value->GetName_Empty() || value->GetDate_Empty() || value->GetNoUpComps_Empty());
    EXPECT_TRUE(value->GetModified()) << "a load leaves the object modified";

    ComPtr<IAvaInterfaceList> labels = value->GetLblUPComps();
    ASSERT_EQ(labels->GetCount(), 2);
    auto first = labels->GetItems(0).As<IAvaGXml320LblUpComp>();
    // The type was given in lower case as wages; it yields 2, as Wages does in the label test
    // below.
    EXPECT_EQ(first->Getattr_Type(), 2);
    EXPECT_EQ(first->GetValue(), "Lohn");

    ComPtr<IAvaInterfaceList> list = value->GetBoQBkdns();
    ASSERT_EQ(list->GetCount(), 2);
    auto lot = list->GetItems(0).As<IGXml320BoQBkdn>();
    EXPECT_EQ(lot->GetTyp(), TBoQBkdnType::bbtLot);
    EXPECT_EQ(lot->GetLblBoQBkdn(), "Los");
    EXPECT_EQ(lot->GetLength(), 2);
    // Loaded from the text yes with a blank on either side.
    EXPECT_TRUE(lot->GetNum());
    EXPECT_EQ(lot->GetAlignment(), TBoQBkdnAligment::bbaRight);
    EXPECT_FALSE(lot->GetTyp_Empty());
    auto absent = list->GetItems(1).As<IGXml320BoQBkdn>();
    // Emptiness 1 in the toolbox ends up as a set companion for these fields, while the element
    // itself still takes its place in the list.
    EXPECT_TRUE(absent->GetTyp_Empty() && absent->GetLength_Empty() && absent->GetAlignment_Empty());
    // The loaded element points back to the list that holds it. The cast brings the list to the
    // interface type GetOwner returns, so that the two addresses can be compared.
    EXPECT_EQ(list->GetItems(1).As<IAvaInterfaceListItem>()->GetOwner().get(),
              static_cast<IAvaPersistentInterface*>(list.get()));
    // Empty although the toolbox reported 4 entries: no broker is registered for the class of this
    // list.
    EXPECT_EQ(value->GetTotals()->GetCount(), 0);
    EXPECT_EQ(value->GetCPVCodes()->GetCount(), 0);
}

TEST_F(GXmlBrokers, EmptinessIsCopiedCopiedAsOneOrSkipped)
{
    struct Case {
        TGXmlEmptiness mode;
        std::int32_t emptiness;
        bool companion;  // after the load; the companion starts True
        bool read;
    };
    // The modes differ in which numbers count as empty. Copy takes any non-zero value, CopyOne
    // just 1. Skip goes by the low byte: 1 and 2 are empty, but 0x100 has a low byte of 0 and the
    // value is read.
    const Case cases[] = {
        {TGXmlEmptiness::Copy, 0, false, true},      {TGXmlEmptiness::Copy, 1, true, false},
        {TGXmlEmptiness::Copy, 2, true, false},      {TGXmlEmptiness::Copy, 0x100, true, false},
        {TGXmlEmptiness::CopyOne, 1, true, false},   {TGXmlEmptiness::CopyOne, 2, false, true},
        {TGXmlEmptiness::CopyOne, 0x100, false, true}, {TGXmlEmptiness::Skip, 1, true, false},
        {TGXmlEmptiness::Skip, 2, true, false},      {TGXmlEmptiness::Skip, 0x100, false, true},
        {TGXmlEmptiness::Skip, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.emptiness);
        ComPtr<Fake<IBoQBkdn>> toolbox(new Fake<IBoQBkdn>);
        // The emptiness answer carries S_FALSE, a success code other than S_OK, so the load must
        // go on using the number that came with it.
        toolbox->On(30, Text(u"Titel")).On(32, Int(c.emptiness, S_FALSE));
        ComPtr<TAvaGXmlBoQBkdnItem> item(new TAvaGXmlBoQBkdnItem);
        // A table of one row: the setter for the value, the value slot 30, the emptiness slot 32
        // and the setter for the companion.
        const TGXmlRow<IGXml320BoQBkdn> rows[] = {
            {TGXmlApply<IGXml320BoQBkdn>::Text<&IGXml320BoQBkdn::SetLblBoQBkdn>, 30, 32,
             &IGXml320BoQBkdn::SetLblBoQBkdn_Empty}};
        // Called directly rather than through a broker, so that one row can be run under each of
        // the three modes.
        TCommonGXmlBroker::LoadRows<IGXml320BoQBkdn>(*item, toolbox.get(), rows, c.mode);
        EXPECT_EQ(item->GetLblBoQBkdn_Empty(), c.companion);
        EXPECT_EQ(item->GetLblBoQBkdn(), c.read ? "Titel" : "");
        // Emptiness is asked first and decides whether the value member is called at all.
        EXPECT_EQ(toolbox->Calls, c.read ? (std::vector<int>{32, 30}) : (std::vector<int>{32}));
    }
}

TEST_F(GXmlBrokers, LabelsFollowTheComponentCount)
{
    struct Case {
        std::u16string count;
        std::vector<int> labelSlots;
    };
    // Count 3 fetches three labels and 258 all six, though its low byte alone would mean 2. The
    // texts 0, 1, 9 and x fetch none.
    const Case cases[] = {
        {u"0", {}}, {u"1", {}}, {u"9", {}}, {u"x", {}}, {u"3", {56, 60, 64}}, {u"258", {56, 60, 64, 68, 72, 76}},
    };
    GXmlCallLog log = std::make_shared<std::vector<std::string>>();
    auto empty = MakeFake<IBoQBkdn>("none", nullptr);
    empty->Cursor({});
    auto text = MakeFake<IAddText>("txt", nullptr);
    // Longer than 20 characters, so the cut shows: 12 for the first word, a blank, 5 for the
    // second, a blank and one letter make 20.
    text->On(18, Text(u"Beschriftung eines Anteils, lang"));
    std::vector<ComPtr<Fake<ILblUPComp>>> labels;
    // One type text per label slot, in slot order. Unknown and Other both end up as type 6.
    const char16_t* types[] = {u"Wages", u"Materials", u"Plant", u"Miscellaneous", u"Unknown", u"Other"};
    for (const char16_t* type : types) {
        labels.push_back(MakeFake<ILblUPComp>("lbl", nullptr));
        labels.back()->On(27, Text(type)).On(19, Object(text.get()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count.begin(), c.count.end()));
        // A new fake for each case, because Calls keeps growing over the life of the object.
        auto boq = MakeFake<IBoQInfo>("boq", nullptr);
        Present(*boq, c.count, empty.get());
        // The six labels sit four slots apart, from 56 to 76. All are scripted in each case, so
        // the number fetched is the broker's decision and not the fake's.
        for (int i = 0; i < 6; ++i) boq->On(56 + 4 * i, Object(labels[static_cast<std::size_t>(i)].get()));
        ComPtr<TAvaGXmlBoQInfo> value(new TAvaGXmlBoQInfo);
        Load(value.get(), boq.get());

        std::vector<int> called;
        // Keeps the calls in the label range and drops the other members, such as the count at 53
        // and 55 or the text at 80 and 82.
        for (int slot : boq->Calls)
            if (slot >= 56 && slot <= 79) called.push_back(slot);
        EXPECT_EQ(called, c.labelSlots);
        ComPtr<IAvaInterfaceList> list = value->GetLblUPComps();
        // Fatal on a mismatch; the expected sizes are at most 6, which keeps the index into want
        // in range below.
        ASSERT_EQ(list->GetCount(), static_cast<std::int32_t>(c.labelSlots.size()));
        const TLblUpCompType want[] = {2, 3, 4, 5, 6, 6};
        for (std::int32_t i = 0; i < list->GetCount(); ++i) {
            auto label = list->GetItems(i).As<IAvaGXml320LblUpComp>();
            EXPECT_EQ(label->Getattr_Type(), want[i]);
            EXPECT_EQ(label->GetValue(), "Beschriftung eines A") << "cut to 20 characters";
        }
    }
}

TEST_F(GXmlBrokers, AnUnreadableDateKeepsTheValueAndClearsTheCompanion)
{
    auto empty = MakeFake<IBoQBkdn>("none", nullptr);
    empty->Cursor({});
    auto boq = MakeFake<IBoQInfo>("boq", nullptr);
    Present(*boq, u"0", empty.get());
    // Well formed but not a day of the calendar, so the conversion fails while the toolbox call
    // itself succeeds.
    boq->On(43, Text(u"2024-02-30"));
    ComPtr<TAvaGXmlBoQInfo> value(new TAvaGXmlBoQInfo);
    // The value and companion are set beforehand so that both outcomes show: the old date
    // survives, while True turns to False because the emptiness member 45 answers 0 and is handled
    // apart from the text.
    value->SetDate(20200101);
    value->SetDate_Empty(true);
    Load(value.get(), boq.get());
    EXPECT_EQ(value->GetDate(), 20200101);
    EXPECT_FALSE(value->GetDate_Empty());
    // The bad date is reported as a single text and raises no exception, unlike a failing member
    // call.
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "c_GaebXmlToolbox(668) --> '2024-02-30' is not a valid date");
}

TEST_F(GXmlBrokers, AListLoadedTwiceHoldsEachElementOnce)
{
    auto ctlgs = MakeFake<ICtlg>("ctlg", nullptr);
    // K1 has a type but an empty name (slot 35 answers 1); K2 has a name but an empty type (slot
    // 32 answers 1).
    ctlgs->Cursor({
        {{27, Text(u"K1")}, {29, Int(0)}, {30, Text(u"locality")}, {32, Int(0)}, {35, Int(1)}},
        {{27, Text(u"K2")}, {29, Int(0)}, {32, Int(1)}, {33, Text(u"Gewerke")}, {35, Int(0)}},
    });
    ComPtr<TCtlgList> list(new TCtlgList);
    Load(static_cast<IAvaInterfaceList*>(list.get()), ctlgs.get());
    // Loads from the same cursor again. The count of 2 below, not 4, shows that a load replaces
    // the elements instead of adding to them.
    Load(static_cast<IAvaInterfaceList*>(list.get()), ctlgs.get());
    ASSERT_EQ(list->GetCount(), 2);
    auto k1 = list->GetItems(0).As<IAvaGXml320Ctlg>();
    auto k2 = list->GetItems(1).As<IAvaGXml320Ctlg>();
    EXPECT_EQ(k1->GetCtlgID(), "K1");
    EXPECT_EQ(k1->GetCtlgType(), TExtCtlgType::ectLocality);
    EXPECT_TRUE(k1->GetCtlgName_Empty());
    EXPECT_EQ(k2->GetCtlgName(), "Gewerke");
    EXPECT_TRUE(k2->GetCtlgType_Empty());

    // Catalogue assignments and the quantity-determination BoQ go the same way.
    auto assigns = MakeFake<ICtlgAssign>("assign", nullptr);
    assigns->Cursor({{{27, Text(u"K1")}, {29, Int(0)}, {30, Text(u"A-12")}, {32, Int(0)}}});
    auto qd = MakeFake<IBoQQD>("qd", nullptr);
    // Both members return the catalogue cursor. It fits slot 27, while slot 31 wants a breakdown;
    // the mismatch leaves that list empty without raising an exception.
    qd->On(27, Object(ctlgs.get())).On(31, Object(ctlgs.get()));
    ComPtr<TAvaGXmlBoQQD> quantities(new TAvaGXmlBoQQD);
    Load(quantities.get(), qd.get());
    EXPECT_EQ(quantities->GetCtlgs()->GetCount(), 2);
    EXPECT_EQ(quantities->GetBoQBkdns()->GetCount(), 0) << "a catalogue cursor is no breakdown";
    ComPtr<TCtlgAssignList> assignList(new TCtlgAssignList);
    Load(static_cast<IAvaInterfaceList*>(assignList.get()), assigns.get());
    ASSERT_EQ(assignList->GetCount(), 1);
    EXPECT_EQ(assignList->GetItems(0).As<IAvaGXml320CtlgAssign>()->GetCtlgCode(), "A-12");
}

TEST_F(GXmlBrokers, AFailingMemberStopsTheLoadWithItsCode)
{
    auto empty = MakeFake<IBoQBkdn>("none", nullptr);
    empty->Cursor({});
    struct Case {
        const char* what;
        int slot;
        kwtest::GXmlAnswer answer;
        HRESULT code;
    };
    // Two ways to fail: a member returning an error code, which the exception carries unchanged,
    // and a member reporting S_OK with no object, which is turned into E_POINTER.
    const Case cases[] = {
        {"Date", 43, Fail(static_cast<HRESULT>(0x80040201u)), static_cast<HRESULT>(0x80040201u)},
        {"sub-list without an object", 49, {S_OK, ComPtr<IGXmlDispatch>()}, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto boq = MakeFake<IBoQInfo>("boq", nullptr);
        Present(*boq, u"0", empty.get());
        // Replaces the good answer from Present, so the load runs normally up to this slot.
        boq->On(c.slot, c.answer);
        ComPtr<TAvaGXmlBoQInfo> value(new TAvaGXmlBoQInfo);
        try {
            Load(value.get(), boq.get());
            ADD_FAILURE() << "no exception";
        } catch (const EGXmlToolboxError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        // What was loaded before the failure stays in the object; nothing is rolled back.
        EXPECT_EQ(value->GetName(), "Rohbau") << "read before";
        // Checked for the date alone: OutlCompl (48, 46) is read after the date (45, 43) but
        // before the sub-list at 49, so in the second case it is already loaded.
        if (c.slot == 43) {
            EXPECT_TRUE(value->GetOutlCompl_Empty()) << "not reached";
            EXPECT_EQ(value->GetOutlCompl(), 0);
        }
    }
}

TEST_F(GXmlBrokers, WrongClassOrInterfaceLoadsNothingAndSaveDoesNothing)
{
    auto boq = MakeFake<IBoQInfo>("boq", nullptr);
    auto bkdn = MakeFake<IBoQBkdn>("bkdn", nullptr);
    // The BoQ information's broker over a breakdown element's toolbox interface.
    ComPtr<TAvaGXmlBoQInfo> value(new TAvaGXmlBoQInfo);
    // The breakdown fake does not offer the interface this broker needs, so the load ends quietly,
    // without an exception.
    Load(value.get(), bkdn.get());
    // A breakdown broker handed a catalogue element.
    ComPtr<IAvaBroker> broker = AvaClassOf<TGXmlBoqBkdnBroker>()->Create().As<IAvaBroker>();
    // Here the toolbox interface fits the broker, and the value object passed to Load is the one
    // of the wrong class.
    broker->SetData(static_cast<IBoQBkdn*>(bkdn.get()));
    ComPtr<TAvaGXmlCtlgItem> ctlg(new TAvaGXmlCtlgItem);
    broker->Load(ctlg.get());
    broker->Save(value.get());
    // Not even an emptiness member was called, so the mismatch is noticed before the first row is
    // read.
    EXPECT_TRUE(bkdn->Calls.empty());
    EXPECT_TRUE(boq->Calls.empty());
    // A load that runs leaves the object modified, so False here means that neither the rejected
    // load nor Save touched it.
    EXPECT_FALSE(value->GetModified());
    EXPECT_TRUE(value->GetName_Empty());
}

}  // namespace
}  // namespace kw
