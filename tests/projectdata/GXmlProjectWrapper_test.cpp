// The project, award and party value objects: the accessor order of their interfaces, the
// companions a fresh object reports, where their setters depart from the standard one, object
// properties made on first read, and what each clears when it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "AccessorOrder.h"
#include "InterfaceSlots.h"
#include "gaeb/c_GXmlWrapper_Project.h"

namespace kw {
namespace {

using kwtest::CallSlot;
using kwtest::Names;
using kwtest::SortedUpper;

// The accessors of an interface as the class description gives them: values with a companion,
// values without, read-only values (lists and objects).
struct DescribedPrj {
    const char* name;
    std::vector<std::string> withCompanion, plain, readOnly;
    // The accessor names as the tables of the interface hold them, in slot order; the test
    // compares them with the order worked out from the lists above.
    std::vector<std::string> getters, setters;
};

// The position of an accessor in the interface follows from its name, so a property added out of
// order would shift the slots of those behind it. The expected order is built from the described
// names and compared with the tables.
TEST(GXmlProjectAccessorOrder, GettersThenSettersEachByTheUpperCasedName)
{
    const DescribedPrj described[] = {
        {"IAvaGXml320PrjInfo",
         {"NamePrj", "LblPrj", "Descrip", "Cur", "CurLbl", "BidCommPerm", "AlterBidPerm", "UPFracDig"},
         {},
         {"AddTexts"},
         Names(IAvaGXml320PrjInfoGetters),
         Names(IAvaGXml320PrjInfoSetters)},
        {"IAvaGXml320AwardInfo",
         {"BoQID", "Cat", "SpecialType", "Cur", "CurLbl", "BidDate", "OpenDate", "OpenTime", "EvalEnd", "SubmLoc",
          "CnstStart", "CnstEnd", "ContrNo", "ContrDate", "AcceptType", "AcceptDate", "WarrDur", "WarrUnit", "WarrEnd",
          "PerformPcnt", "WarrantPcnt"},
         {},
         {"COInfos", "MaintInfos", "MastAgrInfos", "CashDiscounts"},
         Names(IAvaGXml320AwardInfoGetters),
         Names(IAvaGXml320AwardInfoSetters)},
        {"IAvaGXml320CashDiscDays", {"TypeOfDays", "Days"}, {}, {}, Names(IAvaGXml320CashDiscDaysGetters),
         Names(IAvaGXml320CashDiscDaysSetters)},
        {"IAvaGXml320Address",
         {"Name1", "Name2", "Name3", "Name4", "Street", "PCode", "City", "Country", "ILN", "Contact", "Phone", "Fax",
          "Email", "VATID"},
         {},
         {"CtlgAssigns", "Banks"},
         Names(IAvaGXml320AddressGetters),
         Names(IAvaGXml320AddressSetters)},
        {"IAvaGXml320OWN", {"DPNo", "AwardNo", "AcctRecNo", "CntryType", "CntryName"}, {}, {"Address", "AddTexts"},
         Names(IAvaGXml320OWNGetters), Names(IAvaGXml320OWNSetters)},
        {"IAvaGXml320CTR",
         {"DPNo", "AwardNo", "AcctsPayNo", "BidderNo", "CntryType", "CntryName", "SectorType", "PrefBidType", "ScType"},
         {},
         {"Address", "InsAss", "AddTexts"},
         Names(IAvaGXml320CTRGetters),
         Names(IAvaGXml320CTRSetters)},
        {"IAvaGXml320QtyDetermInfo",
         {"OrdDescr", "ProjDescr", "ServiceProvisionStartDate", "ServiceProvisionEndDate"},
         {"MethodDescription", "AngleDegreeValues"},
         {"Creator", "Profiler"},
         Names(IAvaGXml320QtyDetermInfoGetters),
         Names(IAvaGXml320QtyDetermInfoSetters)},
        {"IAvaGXml320AddText",
         {"OutlineAddText", "DetailAddText"},
         {"OutlineAddTextAsANSI", "DetailAddTextAsANSI", "Empty"},
         {},
         Names(IAvaGXml320AddTextGetters),
         Names(IAvaGXml320AddTextSetters)},
        {"IAvaGXml320CashDiscount", {"CashDiscDate", "DiscountPcnt"}, {"Empty"}, {"CashDiscDays"},
         Names(IAvaGXml320CashDiscountGetters), Names(IAvaGXml320CashDiscountSetters)},
        {"IAvaGXml320Bank", {"LblBank", "BRNo", "AcctNo", "BIC", "IBAN"}, {}, {}, Names(IAvaGXml320BankGetters),
         Names(IAvaGXml320BankSetters)},
    };
    // A value with a companion gives two getters and two setters, a plain value one of each, a
    // read-only value a getter alone. For the project information that makes 8 * 2 = 16 setters
    // and 16 + 1 = 17 getters; for the award information 42 and 46.
    for (const DescribedPrj& d : described) {
        SCOPED_TRACE(d.name);
        std::vector<std::string> setters;
        for (const std::string& n : d.withCompanion) {
            setters.push_back(n);
            setters.push_back(n + "_Empty");
        }
        setters.insert(setters.end(), d.plain.begin(), d.plain.end());
        // Copied before the read-only names are added, because those have no setter.
        std::vector<std::string> getters = setters;
        getters.insert(getters.end(), d.readOnly.begin(), d.readOnly.end());
        // The cash discount's days object has a companion but no setter.
        if (std::string(d.name) == "IAvaGXml320CashDiscount") {
            getters.push_back("CashDiscDays_Empty");
            setters.push_back("CashDiscDays_Empty");
        }
        EXPECT_EQ(d.getters, SortedUpper(getters));
        EXPECT_EQ(d.setters, SortedUpper(setters));
    }
}

// Slot comparison of a getter's answer with the named getter's.
bool Same(const GUID& a, const GUID& b) { return SameGuid(a, b); }
// Two values that are not a number count as equal here, since == would report a difference between
// identical answers. Identifiers take the overload above, which a call prefers to the template.
template <class T>
bool Same(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return a == b;
}

// Calls one getter by position and by name and compares the answers, then moves on to the next
// slot. It is passed to an accessor table, which expands it once per getter, and expects intf and
// slot in the surrounding scope.
#define KW_TEST_GETTER_SLOT_(Name, Kind, Type, Arg)                                            \
    {                                                                                          \
        using R = decltype(intf->Get##Name());                                                 \
        EXPECT_TRUE(Same(CallSlot<R>(intf, slot), intf->Get##Name())) << #Name << " at " << slot; \
        ++slot;                                                                                \
    }

// Every getter slot answers what the named getter answers, on objects whose values differ from
// their neighbours'; and a setter slot found by counting sets the property of that name.
TEST(GXmlProjectAccessorOrder, TheSlotsAreTheTableOrder)
{
    ComPtr<TAvaGXmlAwardInfo> award(new TAvaGXmlAwardInfo);
    {
        // Slots are counted on the interface, so the calls go through a pointer of exactly that
        // type and not through the class.
        IAvaGXml320AwardInfo* intf = award.get();
        // The values differ from one property to the next, so that a getter moved by a place gives
        // a different answer. The properties left unset keep the defaults of a fresh object.
        award->SetAcceptDate(1);
        award->SetBidDate(2);
        award->SetBoQID(MakeGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
        award->SetCat(TAwardInfoCatType::aicNegCont);
        award->SetCnstEnd(3);
        award->SetCnstStart(4);
        award->SetContrNo("V-1");
        award->SetCur("EUR");
        award->SetEvalEnd(5);
        award->SetOpenTime(6);
        award->SetPerformPcnt(2.5);
        award->SetWarrantPcnt(3.5);
        award->SetWarrDur(7);
        award->SetWarrUnit(TAwardInfoWarrUnit::aiwuMonths);
        // The first three slots belong to QueryInterface, AddRef and Release, so the accessors
        // begin at 3.
        int slot = 3;
        KW_GXML_AWARDINFO_ACCESSORS(KW_TEST_GETTER_SLOT_)
        // Setters follow the getters: WarrantPcnt is the eighth from the end of the 42 setters.
        const int setters = slot;
        // The names from WarrantPcnt to WarrUnit_Empty are the last eight setters. The 46 getters
        // take slots 3 to 48, so the setters begin at 49, and WarrantPcnt, with 34 setters before
        // it, lies at slot 83. Setting it by number must show through the named getter.
        CallSlot<void>(intf, setters + static_cast<int>(std::size(IAvaGXml320AwardInfoSetters)) - 1 - 8, 9.75);
        EXPECT_EQ(award->GetWarrantPcnt(), 9.75);
    }
    ComPtr<TAvaGXmlCTR> ctr(new TAvaGXmlCTR);
    {
        IAvaGXml320CTR* intf = ctr.get();
        // Neighbouring texts and enumerations get values of their own; the lists and the address
        // are compared as the objects they return.
        ctr->SetAcctsPayNo("K-1");
        ctr->SetBidderNo("B-2");
        ctr->SetCntryName("AT");
        ctr->SetCntryType(TAvaCntryType::cntrOther);
        ctr->SetPrefBidType(TPrefBidType::pbtRefugee);
        ctr->SetScType(TSCType::sctDespInHouseCap);
        ctr->SetSectorType(TSectorType::stDealer);
        int slot = 3;
        KW_GXML_CTR_ACCESSORS(KW_TEST_GETTER_SLOT_)
    }
    ComPtr<TAvaGXmlQtyDetermInfo> qty(new TAvaGXmlQtyDetermInfo);
    {
        IAvaGXml320QtyDetermInfo* intf = qty.get();
        qty->SetAngleDegreeValues(true);
        qty->SetMethodDescription(TQtyDetermMethodDescription::qdm23003_1979);
        qty->SetOrdDescr("Ord");
        qty->SetProjDescr("Proj");
        qty->SetServiceProvisionEndDate(8);
        qty->SetServiceProvisionStartDate(9);
        int slot = 3;
        KW_GXML_QTYDETERMINFO_ACCESSORS(KW_TEST_GETTER_SLOT_)
    }
    ComPtr<TAvaGXmlAddTextItem> text(new TAvaGXmlAddTextItem);
    {
        // The formatted and the plain text of each kind differ, which separates GetDetailAddText
        // from GetDetailAddTextAsANSI although the names are adjacent in the order.
        IAvaGXml320AddText* intf = text.get();
        text->SetDetailAddText("<p>d</p>");
        text->SetDetailAddTextAsANSI("d");
        text->SetEmpty(true);
        text->SetOutlineAddText("<p>o</p>");
        text->SetOutlineAddTextAsANSI("o");
        int slot = 3;
        KW_GXML_ADDTEXT_ACCESSORS(KW_TEST_GETTER_SLOT_)
    }
    ComPtr<TAvaGXmlPrjInfo> prj(new TAvaGXmlPrjInfo);
    {
        IAvaGXml320PrjInfo* intf = prj.get();
        prj->SetBidCommPerm(true);
        prj->SetCur("EUR");
        prj->SetCurLbl("Euro");
        prj->SetDescrip("lang");
        prj->SetLblPrj("Lbl");
        prj->SetNamePrj("Name");
        prj->SetUPFracDig(3);
        int slot = 3;
        KW_GXML_PRJINFO_ACCESSORS(KW_TEST_GETTER_SLOT_)
    }
    ComPtr<TAvaGXmlAddress> address(new TAvaGXmlAddress);
    {
        IAvaGXml320Address* intf = address.get();
        // Counts the texts as they are filled, so the fourteen of them become "1" to "14" in table
        // order and no two are alike.
        int n = 0;
// Picks the helper by the kind given in the table: a text is set to the next number, companions
// and lists expand to nothing. A kind without such a helper would not compile.
#define KW_TEST_FILL_TEXT_(Name, Kind, Type, Arg) KW_TEST_FILL_TEXT_##Kind(Name)
#define KW_TEST_FILL_TEXT_TEXT(Name) address->Set##Name(std::to_string(++n));
#define KW_TEST_FILL_TEXT_EMPTY(Name)
#define KW_TEST_FILL_TEXT_LIST(Name)
        KW_GXML_ADDRESS_ACCESSORS(KW_TEST_FILL_TEXT_)
        address->SetCity_Empty(true);
        // Filling has cleared the companions, and the one of the city was set to True again, so
        // the flags are not all the same when the slots are compared.
        int slot = 3;
        KW_GXML_ADDRESS_ACCESSORS(KW_TEST_GETTER_SLOT_)
    }
}

// --- companions and setters ---------------------------------------------------------------------

#define KW_TEST_COMPANION_(Name, Kind, Type, Arg) KW_TEST_COMPANION_##Kind(Name)
// Companions are the one kind that adds to flags. The helpers below expand to nothing but have to
// exist, because the tables name those kinds too.
#define KW_TEST_COMPANION_EMPTY(Name) flags.push_back(object->Get##Name());
#define KW_TEST_COMPANION_TEXT(Name)
#define KW_TEST_COMPANION_TEXT0(Name)
#define KW_TEST_COMPANION_VALUE(Name)
#define KW_TEST_COMPANION_VALUE0(Name)
#define KW_TEST_COMPANION_LIST(Name)
#define KW_TEST_COMPANION_OWN(Name)
#define KW_TEST_COMPANION_RO(Name)

// The companions of a fresh object of class C, in table order.
#define KW_TEST_FRESH_(C, Table)                     \
    [] {                                             \
        ComPtr<C> object(new C);                     \
        std::vector<bool> flags;                     \
        Table(KW_TEST_COMPANION_)                    \
        EXPECT_FALSE(object->GetModified()) << #C;   \
        return flags;                                \
    }

// A fresh object reports either True for all its companions or False for all of them, depending on
// the class. Loading relies on this: skip leaves a companion as it was made, so the start value
// remains for absent elements.
TEST(GXmlProjectValues, FreshObjectsReportTheirCompanions)
{
    struct Case {
        const char* name;
        // Makes the object, checks that it is not modified and answers its companions in table
        // order.
        std::function<std::vector<bool>()> fresh;
        // The number of companions the table must yield; a companion added to or missing from the
        // class changes it.
        std::size_t count;
        bool value;
    };
    // The contractor, the additional text and the cash discount start with False, the other
    // classes with True. The discount has three companions, because its days object has one
    // besides the date and the percentage.
    const Case cases[] = {
        {"TAvaGXmlPrjInfo", KW_TEST_FRESH_(TAvaGXmlPrjInfo, KW_GXML_PRJINFO_ACCESSORS), 8, true},
        {"TAvaGXmlAwardInfo", KW_TEST_FRESH_(TAvaGXmlAwardInfo, KW_GXML_AWARDINFO_ACCESSORS), 21, true},
        {"TAvaGXmlCashDiscDays", KW_TEST_FRESH_(TAvaGXmlCashDiscDays, KW_GXML_CASHDISCDAYS_ACCESSORS), 2, true},
        {"TAvaGXmlAddress", KW_TEST_FRESH_(TAvaGXmlAddress, KW_GXML_ADDRESS_ACCESSORS), 14, true},
        {"TAvaGXmlOWN", KW_TEST_FRESH_(TAvaGXmlOWN, KW_GXML_OWN_ACCESSORS), 5, true},
        {"TAvaGXmlCTR", KW_TEST_FRESH_(TAvaGXmlCTR, KW_GXML_CTR_ACCESSORS), 9, false},
        {"TAvaGXmlQtyDetermInfo", KW_TEST_FRESH_(TAvaGXmlQtyDetermInfo, KW_GXML_QTYDETERMINFO_ACCESSORS), 4, true},
        {"TAvaGXmlAddTextItem", KW_TEST_FRESH_(TAvaGXmlAddTextItem, KW_GXML_ADDTEXT_ACCESSORS), 2, false},
        {"TAvaGXmlCashDiscountItem", KW_TEST_FRESH_(TAvaGXmlCashDiscountItem, KW_GXML_CASHDISCOUNT_ACCESSORS), 3, false},
        {"TAvaGXmlBankItem", KW_TEST_FRESH_(TAvaGXmlBankItem, KW_GXML_BANK_ACCESSORS), 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a vector of count equal flags, so a wrong number and a single wrong flag both
        // fail the comparison.
        EXPECT_EQ(c.fresh(), std::vector<bool>(c.count, c.value));
    }
}

// One setter call on an object in a list (or alone): what the element, the list and the
// companions show afterwards.
struct SetterCase {
    const char* what;
    // Makes the object (in AList when it is an element), calls the setter, answers
    // {element Modified, the two companions observed}.
    std::function<std::vector<bool>(TAvaInterfaceList& AList)> run;
    // Some cases put another check in the second place, such as whether a text was kept whole; the
    // lambda of the case decides.
    std::vector<bool> want;  // element Modified, companion 1, companion 2
    // Whether the setter also marks the list that holds the element. It stays false where the
    // object stands alone.
    bool listModified;
};

// Puts a new element into the list and resets the list's mark afterwards, so that a mark found
// later comes from the setter being tested and not from the adding.
template <class E>
ComPtr<E> AddedTo(TAvaInterfaceList& AList)
{
    ComPtr<E> element(new E);
    AList.Add(static_cast<IAvaInterfaceListItem*>(element.get()));
    AList.SetModified(false);
    return element;
}

// Each case covers one point on which the setters differ: whether an unchanged value still clears
// the companion, whether the list is marked, where a text is cut and how values are compared.
TEST(GXmlProjectValues, SettersDepartFromTheStandardWhereTheClassSays)
{
    const GUID id = MakeGuid("{8E7C5B9A-1F2D-4C3B-9A8E-7D6C5B4A3F21}");
    const SetterCase cases[] = {
        {"OutlineAddTextAsANSI clears OutlineAddText_Empty only",
         [](TAvaInterfaceList& l) {
             auto t = AddedTo<TAvaGXmlAddTextItem>(l);
             // Both companions start as False in this class, so they are set to True first;
             // otherwise the clearing of one could not be seen.
             t->SetOutlineAddText_Empty(true);
             t->SetDetailAddText_Empty(true);
             t->SetOutlineAddTextAsANSI("Hinweis");
             EXPECT_EQ(t->GetOutlineAddTextAsANSI(), "Hinweis");
             // The plain text and the formatted text are stored separately: setting one leaves the
             // other as it was.
             EXPECT_EQ(t->GetOutlineAddText(), "");
             return std::vector<bool>{t->GetModified(), t->GetOutlineAddText_Empty(), t->GetDetailAddText_Empty()};
         },
         {true, false, true},
         true},
        {"DetailAddTextAsANSI, unchanged text, clears DetailAddText_Empty",
         [](TAvaInterfaceList& l) {
             auto t = AddedTo<TAvaGXmlAddTextItem>(l);
             t->SetDetailAddText_Empty(true);
             t->SetOutlineAddText_Empty(true);
             // The text is already empty, so nothing is marked as modified, but the companion is
             // cleared all the same. It also shows that the companion setters called before do not
             // mark the element.
             t->SetDetailAddTextAsANSI("");
             return std::vector<bool>{t->GetModified(), t->GetDetailAddText_Empty(), t->GetOutlineAddText_Empty()};
         },
         {false, false, true},
         false},
        {"a text of any length is kept whole",
         [](TAvaInterfaceList& l) {
             auto t = AddedTo<TAvaGXmlAddTextItem>(l);
             // Long enough to run into any ordinary limit on length, such as those the IBAN and
             // the country name have.
             const std::string text(5000, 'x');
             t->SetDetailAddText(text);
             return std::vector<bool>{t->GetModified(), t->GetDetailAddText() == text, t->GetDetailAddText_Empty()};
         },
         {true, true, false},
         true},
        {"a bank marks itself, not its list",
         [](TAvaInterfaceList& l) {
             auto b = AddedTo<TAvaGXmlBankItem>(l);
             // The text is longer than an IBAN may be and is cut to 34 characters. The element is
             // marked, while the list around it stays unmarked, unlike with the discount below.
             b->SetIBAN("DE02120300000000202051XXXXXXXXXXXXXXX");
             EXPECT_EQ(b->GetIBAN(), "DE02120300000000202051XXXXXXXXXXXX") << "34 characters";
             return std::vector<bool>{b->GetModified(), b->GetIBAN_Empty(), b->GetBIC_Empty()};
         },
         {true, false, true},
         false},
        {"a cash discount marks its list",
         [](TAvaInterfaceList& l) {
             auto c = AddedTo<TAvaGXmlCashDiscountItem>(l);
             // Setting the date clears its own companion and does not turn the days' one to True.
             // That date and days exclude each other is something the broker takes care of, not
             // this setter.
             c->SetCashDiscDate(20270131);
             return std::vector<bool>{c->GetModified(), c->GetCashDiscDate_Empty(), c->GetCashDiscDays_Empty()};
         },
         {true, false, false},
         true},
        {"CntryName is cut to 3 before the comparison",
         [](TAvaInterfaceList&) {
             ComPtr<TAvaGXmlOWN> o(new TAvaGXmlOWN);
             o->SetCntryName("DEUX");
             EXPECT_EQ(o->GetCntryName(), "DEU");
             o->SetModified(false);
             // Set to True so that the next call shows its two effects apart: the companion is
             // cleared although the value does not change.
             o->SetCntryName_Empty(true);
             // "DEUY" is cut to "DEU", which is the stored value, so the object is not marked.
             // Comparing before the cut would mark it each time a longer name is set.
             o->SetCntryName("DEUY");
             return std::vector<bool>{o->GetModified(), o->GetCntryName_Empty(), o->GetDPNo_Empty()};
         },
         {false, false, true},
         false},
        {"the contractor's CntryName as well, in characters",
         [](TAvaInterfaceList&) {
             ComPtr<TAvaGXmlCTR> c(new TAvaGXmlCTR);
             // The first letter takes two bytes in UTF-8. Three characters are therefore four
             // bytes here, and a cut by bytes would give one letter less.
             c->SetCntryName("\xC3\x96sterreich");
             EXPECT_EQ(c->GetCntryName(), "\xC3\x96st");
             c->SetModified(false);
             // Differs from the first name after the third character, so the cut text is equal and
             // nothing is marked. DPNo_Empty is False because a contractor starts that way.
             c->SetCntryName("\xC3\x96sterr.");
             return std::vector<bool>{c->GetModified(), c->GetCntryName_Empty(), c->GetDPNo_Empty()};
         },
         {false, false, false},
         false},
        {"ProjDescr stores, cut, and does nothing else",
         [](TAvaInterfaceList&) {
             ComPtr<TAvaGXmlQtyDetermInfo> q(new TAvaGXmlQtyDetermInfo);
             // The text is cut from 90 to 80 characters and stored, but neither the mark nor the
             // companion follows. Callers have to set the companion themselves, as the broker does
             // when it loads.
             q->SetProjDescr(std::string(90, 'p'));
             q->SetServiceProvisionStartDate(20270301);
             q->SetMethodDescription(TQtyDetermMethodDescription::qdm23003_1979);
             EXPECT_EQ(q->GetProjDescr(), std::string(80, 'p'));
             EXPECT_EQ(q->GetServiceProvisionStartDate(), 20270301);
             return std::vector<bool>{q->GetModified(), q->GetProjDescr_Empty(), q->GetServiceProvisionStartDate_Empty()};
         },
         {false, true, true},
         false},
        {"BoQID compares its bytes",
         [id](TAvaInterfaceList&) {
             ComPtr<TAvaGXmlAwardInfo> a(new TAvaGXmlAwardInfo);
             a->SetBoQID(id);
             const bool changed = a->GetModified();
             a->SetModified(false);
             // A copy at another address, so that equality can come from the content alone and not
             // from the same variable.
             GUID same = id;
             a->SetBoQID(same);
             EXPECT_FALSE(a->GetModified()) << "the same bytes";
             GUID other = id;
             // Flips the lowest bit of the very last byte, 0x21 to 0x20, so a comparison that
             // stops early would miss the change.
             other.Data4[7] ^= 1;
             a->SetBoQID(other);
             EXPECT_TRUE(SameGuid(a->GetBoQID(), other));
             // The first flag joins both steps: it is true if the first identifier and the changed
             // one each marked the object.
             return std::vector<bool>{changed && a->GetModified(), a->GetBoQID_Empty(), a->GetCat_Empty()};
         },
         {true, false, true},
         false},
        {"percentages compare as numbers",
         [](TAvaInterfaceList&) {
             ComPtr<TAvaGXmlAwardInfo> a(new TAvaGXmlAwardInfo);
             // Negative zero equals zero as a number though its bits differ, so a fresh percentage
             // counts as unchanged. The companion is cleared nevertheless.
             a->SetPerformPcnt(-0.0);
             const bool zero = a->GetModified();
             a->SetWarrantPcnt(0.1 + 0.2);
             a->SetModified(false);
             // The sum 0.1 + 0.2 is exactly this double, so the second call brings no change and
             // must not mark the object.
             a->SetWarrantPcnt(0.30000000000000004);
             return std::vector<bool>{zero || a->GetModified(), a->GetPerformPcnt_Empty(), a->GetWarrantPcnt_Empty()};
         },
         {false, false, false},
         false},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A list of its own for each case, unmarked at the start, so that no case sees what
        // another has done.
        ComPtr<TAvaInterfaceList> list(new TAvaInterfaceList);
        list->SetModified(false);
        // The case has to run before the list is looked at, because the setter inside it is what
        // may mark the list.
        EXPECT_EQ(c.run(*list), c.want);
        EXPECT_EQ(list->GetModified(), c.listModified);
    }
}

// Sub-objects come into being with the first read and are kept from then on. They do not inherit
// the Data of the object they belong to, so a later load has to supply it.
TEST(GXmlProjectValues, ObjectPropertiesAreMadeOnFirstReadWithoutData)
{
    ComPtr<TAvaGXmlQtyDetermInfo> qty(new TAvaGXmlQtyDetermInfo);
    // The bank item merely serves as some object that can be set as Data; what it contains does
    // not matter.
    ComPtr<IInterface> data(static_cast<IAvaPersistentInterface*>(new TAvaGXmlBankItem));
    qty->SetData(data.get());
    const ComPtr<IAvaGXml320Address> creator = qty->GetCreator();
    ASSERT_TRUE(creator);
    EXPECT_TRUE(qty->GetCreator() == creator) << "kept";
    // Both people are addresses, but each property has an object of its own, so a change to the
    // creator does not show in the profiler.
    EXPECT_FALSE(qty->GetProfiler() == creator) << "one object each";
    EXPECT_FALSE(creator.As<IAvaPersistentInterface>()->GetData()) << "no Data";
    EXPECT_TRUE(creator->GetName1_Empty());

    ComPtr<TAvaGXmlCashDiscountItem> discount(new TAvaGXmlCashDiscountItem);
    const ComPtr<IAvaGXml320CashDiscDays> days = discount->GetCashDiscDays();
    EXPECT_TRUE(discount->GetCashDiscDays() == days);
    EXPECT_TRUE(days->GetDays_Empty() && days->GetTypeOfDays_Empty());
    // The owner and the contractor are temporaries. The addresses are held by references of their
    // own and stay usable in the loop without them.
    for (auto address : {ComPtr<TAvaGXmlOWN>(new TAvaGXmlOWN)->GetAddress(), ComPtr<TAvaGXmlCTR>(new TAvaGXmlCTR)->GetAddress()}) {
        ASSERT_TRUE(address);
        // A contractor starts with its own companions False, yet the address below it starts with
        // True like any other address.
        EXPECT_TRUE(address->GetCity_Empty()) << "a fresh address, also below the contractor";
    }
    // Lists get no Data either.
    ComPtr<TAvaGXmlPrjInfo> prj(new TAvaGXmlPrjInfo);
    prj->SetData(data.get());
    EXPECT_FALSE(prj->GetAddTexts()->GetData());
    EXPECT_TRUE(prj->GetAddTexts() == prj->GetAddTexts());
}

// --- going ----------------------------------------------------------------------------------------

std::vector<std::string> gSaved;

// A broker that writes its tag into gSaved when it is asked to save. The order of the tags is then
// the order in which the lists were cleared.
class TSaveSpy : public TCommonBroker {
public:
    explicit TSaveSpy(std::string tag) : tag_(std::move(tag)) {}
    // Loading does nothing, so the spy cannot change the element that has been put into the list.
    void Load(TAvaPersistent*) override {}
    void Save(TAvaPersistent*) override { gSaved.push_back(tag_); }

private:
    std::string tag_;
};

// Marks a list modified and gives it a spy broker; its element stays in it until it is cleared.
ComPtr<IAvaInterfaceList> Spied(const char* tag, ComPtr<IAvaInterfaceList> AList)
{
    AList->SetBroker(ComPtr<IAvaBroker>(new TSaveSpy(tag)).get());
    // The element gives the list a count of 1. A cleared list shows 0 afterwards, while one that
    // was merely released by its owner still shows 1.
    AList->Add(static_cast<IAvaPersistentInterface*>(new TAvaGXmlBankItem));
    return AList;
}

// Covers what happens when the last reference to an object goes. Lists that its class clears by
// name are saved through their broker and emptied; the others are let go as they are.
TEST(GXmlProjectValues, GoingClearsTheNamedListsInOrderAndOnlyReleasesTheRest)
{
    struct Case {
        const char* name;
        // Makes the object, spies on all of its lists; the object's reference is handed back.
        std::function<ComPtr<IInterface>(std::vector<ComPtr<IAvaInterfaceList>>&)> make;
        // The tags in the order of saving, which is the order in which the destructor clears the
        // lists.
        std::vector<std::string> saved;
        // The count of each list afterwards, in the order in which the case put the lists into its
        // vector.
        std::vector<int> countsAfter;
    };
    const Case cases[] = {
        {"TAvaGXmlPrjInfo",
         [](auto& lists) {
             // The local reference ends with the lambda, so the one handed back is the last and
             // its release destroys the object.
             ComPtr<TAvaGXmlPrjInfo> o(new TAvaGXmlPrjInfo);
             lists = {Spied("AddTexts", o->GetAddTexts())};
             return ComPtr<IInterface>(static_cast<IAvaGXml320PrjInfo*>(o.get()));
         },
         {"AddTexts"},
         {0}},
        {"TAvaGXmlAwardInfo",
         [](auto& lists) {
             ComPtr<TAvaGXmlAwardInfo> o(new TAvaGXmlAwardInfo);
             // The lists are taken in another order than the one expected below, so the sequence
             // of tags has to come from the destructor and not from the order of creation or
             // spying.
             lists = {Spied("CashDiscounts", o->GetCashDiscounts()), Spied("MastAgrInfos", o->GetMastAgrInfos()),
                      Spied("COInfos", o->GetCOInfos()), Spied("MaintInfos", o->GetMaintInfos())};
             return ComPtr<IInterface>(static_cast<IAvaGXml320AwardInfo*>(o.get()));
         },
         {"COInfos", "MaintInfos", "MastAgrInfos", "CashDiscounts"},
         {0, 0, 0, 0}},
        {"TAvaGXmlAddress",
         [](auto& lists) {
             ComPtr<TAvaGXmlAddress> o(new TAvaGXmlAddress);
             lists = {Spied("Banks", o->GetBanks()), Spied("CtlgAssigns", o->GetCtlgAssigns())};
             return ComPtr<IInterface>(static_cast<IAvaGXml320Address*>(o.get()));
         },
         {"CtlgAssigns", "Banks"},
         {0, 0}},
        {"TAvaGXmlOWN",
         [](auto& lists) {
             ComPtr<TAvaGXmlOWN> o(new TAvaGXmlOWN);
             // Reading the address here creates it, and its banks belong to the address and not to
             // the owner. Their tag comes second because the owner clears its own list before it
             // lets the address go.
             lists = {Spied("AddTexts", o->GetAddTexts()), Spied("Banks", o->GetAddress()->GetBanks())};
             return ComPtr<IInterface>(static_cast<IAvaGXml320OWN*>(o.get()));
         },
         {"AddTexts", "Banks"},  // the address goes with the owner and clears its own lists
         {0, 0}},
        {"TAvaGXmlCTR",
         [](auto& lists) {
             ComPtr<TAvaGXmlCTR> o(new TAvaGXmlCTR);
             // The contractor clears neither list: no tag is written, and both still hold their
             // element.
             lists = {Spied("AddTexts", o->GetAddTexts()), Spied("InsAss", o->GetInsAss())};
             return ComPtr<IInterface>(static_cast<IAvaGXml320CTR*>(o.get()));
         },
         {},
         {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tags are collected in a global, so those of the case before have to be removed.
        gSaved.clear();
        // These references keep the lists alive beyond their owner; without them there would be
        // nothing left to count.
        std::vector<ComPtr<IAvaInterfaceList>> lists;
        ComPtr<IInterface> object = c.make(lists);
        // Making the object and attaching the spies must not save anything, or the tags below
        // would not show what the release did.
        EXPECT_TRUE(gSaved.empty());
        // Drops the last reference, so the destructor runs here, before the tags and counts are
        // compared.
        object = nullptr;
        EXPECT_EQ(gSaved, c.saved);
        std::vector<int> counts;
        for (const auto& list : lists) counts.push_back(list->GetCount());
        EXPECT_EQ(counts, c.countsAfter);
    }
}

}  // namespace
}  // namespace kw

#undef KW_TEST_GETTER_SLOT_
