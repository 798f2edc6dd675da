// The amount, cash-discount and days-rule record objects: their methods reached by slot
// number, the days view inside a cash discount, copying and comparing.
#include "c_AvaRecordImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InterfaceSlots.h"

namespace kw {
namespace {

using kwtest::CallSlot;
using Amounts = TAvaRecordFactory<TAvaWaeBetragRecord>;
using Discounts = TAvaRecordFactory<TAvaCashDiscountRecord>;
using DaysRules = TAvaRecordFactory<TAvaCashDiscDaysRecord>;
using Bytes = std::vector<std::uint8_t>;

// Copies bytewise because the offsets need not suit the type: the days of a cash discount lie at
// 13. The type of v decides how many bytes are written, so callers name it, and they must leave
// room for it behind at.
template <class T>
void Put(Bytes& b, std::size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Counts the notifications of a subject.
class CountingObserver final : public TInterfacedImpl<IObserver> {
public:
    void Update(IInterface*, std::uint8_t) override { ++Updates; }
    int Updates = 0;
};

TEST(AvaRecordViews, AmountBySlot)
{
    // A caller's buffer of exactly the record's size, so that every byte of it can be compared.
    Bytes buffer(10, 0);
    ComPtr<IAvaWaeBetragRecord> amount = Amounts::Create(buffer.data(), 10);
    IAvaWaeBetragRecord* a = amount.get();
    CallSlot<void>(a, 12, 1234.5);
    CallSlot<void>(a, 13, std::int16_t{-7});
    Bytes expected(10, 0);
    // The layout is built by hand: the amount in bytes 0 to 7, the currency id in bytes 8 and 9.
    Put(expected, 0, 1234.5);
    Put(expected, 8, std::int16_t{-7});
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(CallSlot<double>(a, 10), 1234.5);
    EXPECT_EQ(CallSlot<std::int16_t>(a, 11), -7);
    // The typed pointer of slot 9 and the untyped one of slot 3 must both be the caller's buffer,
    // which shows that the object works in place.
    EXPECT_EQ(CallSlot<t_WaeBetrag*>(a, 9), static_cast<void*>(buffer.data()));
    EXPECT_EQ(CallSlot<void*>(a, 3), buffer.data());
    EXPECT_EQ(CallSlot<std::int32_t>(a, 4), 10);
    // Slot 5 compares with raw memory, slot 6 below with another record object.
    EXPECT_TRUE(CallSlot<bool>(a, 5, static_cast<const void*>(expected.data())));
    ComPtr<IAvaWaeBetragRecord> copy = Amounts::Create();
    // The source is a view over the caller's buffer and the target owns its record, so the copy
    // has to work between the two forms.
    CallSlot<void>(static_cast<IAvaWaeBetragRecord*>(copy.get()), 8, static_cast<IAvaRecord*>(a));
    EXPECT_TRUE(CallSlot<bool>(a, 6, static_cast<IAvaRecord*>(copy.get())));
    EXPECT_FALSE(CallSlot<bool>(a, 7)) << "Initialize";
}

TEST(AvaRecordViews, DaysRuleBySlot)
{
    Bytes buffer(5, 0);
    ComPtr<IAvaCashDiscDaysRecord> days = DaysRules::Create(buffer.data(), 5);
    IAvaCashDiscDaysRecord* d = days.get();
    // Four different byte values make a wrong order or a shift by one visible.
    CallSlot<void>(d, 12, std::int32_t{0x01020304});
    CallSlot<void>(d, 13, TCashDiscDaysTypeOfDays::cddtCalendarDays);
    // The type takes the first byte and the days follow at offset 1 without padding, lowest byte
    // first; that is how the record gets by with 5 bytes.
    EXPECT_EQ(buffer, (Bytes{3, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(CallSlot<std::int32_t>(d, 9), 0x01020304);
    EXPECT_EQ(CallSlot<TCashDiscDays*>(d, 10), static_cast<void*>(buffer.data()));
    EXPECT_EQ(CallSlot<TCashDiscDaysTypeOfDays>(d, 11), TCashDiscDaysTypeOfDays::cddtCalendarDays);
}

TEST(AvaRecordViews, CashDiscountBySlot)
{
    Bytes buffer(17, 0);
    ComPtr<IAvaCashDiscountRecord> discount = Discounts::Create(buffer.data(), 17);
    IAvaCashDiscountRecord* c = discount.get();
    // A separate rule with its own buffer. Passing it to slot 14 has to copy its 5 bytes into the
    // discount, not link the two objects.
    ComPtr<IAvaCashDiscDaysRecord> rule = DaysRules::Create();
    rule->SetTypeOfDays(TCashDiscDaysTypeOfDays::cddtWorkDays);
    rule->SetDays(14);
    CallSlot<void>(c, 13, std::int32_t{20240131});
    CallSlot<void>(c, 14, rule.get());
    CallSlot<void>(c, 15, 2.5);
    // The 17 bytes are 8 for the percentage, 4 for the date and 5 for the days rule, whose type
    // byte sits at 12 with the days at 13. cddtWorkDays is stored as 1.
    Bytes expected(17, 0);
    Put(expected, 0, 2.5);
    Put(expected, 8, std::int32_t{20240131});
    expected[12] = 1;
    Put(expected, 13, std::int32_t{14});
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(CallSlot<std::int32_t>(c, 9), 20240131);
    ComPtr<IAvaCashDiscDaysRecord> view = CallSlot<ComPtr<IAvaCashDiscDaysRecord>>(c, 10);
    ASSERT_TRUE(view);
    // The same address shows that the property gives a view into the discount and not a copy.
    EXPECT_EQ(view->RecordPointer(), buffer.data() + 12) << "the days view sits at +12";
    EXPECT_EQ(view->Days(), 14);
    EXPECT_EQ(CallSlot<double>(c, 11), 2.5);
    EXPECT_EQ(CallSlot<TCashDiscount*>(c, 12), static_cast<void*>(buffer.data()));
}

// Created on their own the records own a zero-filled buffer of their size.
TEST(AvaRecordViews, ParameterlessCreateOwnsAZeroRecord)
{
    const ComPtr<IAvaRecord> records[] = {Amounts::Create(), Discounts::Create(), DaysRules::Create()};
    // In the same order as the records above, since the loop pairs them by index.
    const std::int32_t sizes[] = {10, 17, 5};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->RecordSize(), sizes[i]);
        const auto* p = static_cast<const std::uint8_t*>(records[i]->RecordPointer());
        // Compares the whole owned buffer, so a single byte left unset would show.
        EXPECT_EQ(Bytes(p, p + sizes[i]), Bytes(sizes[i], 0));
    }
    EXPECT_TRUE(Discounts::Create()->CashDiscDays()) << "with its days view";
    EXPECT_FALSE(Discounts::Create(0)->CashDiscDays()) << "no buffer, no view";
}

// The days view of a cash discount over a caller's buffer changes bytes 12 to 16 of it, and
// only those.
TEST(AvaRecordViews, DaysViewWritesIntoTheCashDiscount)
{
    // Filled with EE instead of zeros, so that a stray write of 0 outside the days rule would be
    // seen too.
    Bytes buffer(17, 0xEE);
    ComPtr<IAvaCashDiscountRecord> discount = Discounts::Create(buffer.data(), 17);
    ComPtr<IAvaCashDiscDaysRecord> days = discount->CashDiscDays();
    ASSERT_TRUE(days);
    days->SetDays(0x0A0B0C0D);
    Bytes expected(17, 0xEE);
    // Only the days in bytes 13 to 16 change; the type at 12 still has its filler.
    Put(expected, 13, std::int32_t{0x0A0B0C0D});
    EXPECT_EQ(buffer, expected);
    days->SetTypeOfDays(TCashDiscDaysTypeOfDays::cddtWeekDays);
    expected[12] = 2;
    EXPECT_EQ(buffer, expected);
    // Asks the discount for its days view again, so the value is read from the shared buffer and
    // not through the variable used for writing.
    EXPECT_EQ(discount->CashDiscDays()->Days(), 0x0A0B0C0D);
}

// Assign copies the record of an object of the same kind into the buffer, changes nothing for
// another kind, and never notifies.
TEST(AvaRecordViews, AssignCopiesOnlyFromTheSameKind)
{
    // One source of each kind, with values that are not zero, so that copying them changes the
    // target visibly.
    ComPtr<IAvaWaeBetragRecord> amount = Amounts::Create();
    amount->SetBetrag(99.75);
    amount->SetIdWaehrung(3);
    ComPtr<IAvaCashDiscountRecord> discount = Discounts::Create();
    discount->SetDiscountPcnt(3.0);
    discount->SetCashDiscDate(77);
    discount->CashDiscDays()->SetDays(10);
    ComPtr<IAvaCashDiscDaysRecord> days = DaysRules::Create();
    days->SetDays(30);
    days->SetTypeOfDays(TCashDiscDaysTypeOfDays::cddtCalendarDays);

    // make builds a view at a given address and copied is the record expected there, with size
    // giving its length. A null copied means that the target's bytes must stay as they were.
    struct Case {
        const char* what;
        ComPtr<IAvaRecord> (*make)(void* at);
        std::size_t size;
        IAvaRecord* from;
        const void* copied;  // nullptr: nothing changes
    };
    const Case cases[] = {
        {"amount from amount", [](void* p) { return Amounts::Create(p, 10).As<IAvaRecord>(); }, 10, amount.get(),
         amount->RecordByRef()},
        {"amount from cash discount", [](void* p) { return Amounts::Create(p, 10).As<IAvaRecord>(); }, 10,
         discount.get(), nullptr},
        {"cash discount from days rule", [](void* p) { return Discounts::Create(p, 17).As<IAvaRecord>(); }, 17,
         days.get(), nullptr},
        {"cash discount from cash discount", [](void* p) { return Discounts::Create(p, 17).As<IAvaRecord>(); }, 17,
         discount.get(), discount->RecordByRef()},
        {"days rule from days rule", [](void* p) { return DaysRules::Create(p, 5).As<IAvaRecord>(); }, 5,
         days.get(), days->RecordByRef()},
        {"days rule from amount", [](void* p) { return DaysRules::Create(p, 5).As<IAvaRecord>(); }, 5,
         amount.get(), nullptr},
        {"anything from nil", [](void* p) { return Amounts::Create(p, 10).As<IAvaRecord>(); }, 10, nullptr, nullptr},
    };
    // The source record is saved first, because the amount is assigned from in several cases and
    // must come out unchanged.
    const Bytes amountBefore(reinterpret_cast<std::uint8_t*>(amount->RecordByRef()),
                             reinterpret_cast<std::uint8_t*>(amount->RecordByRef()) + 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view sits inside a larger record of the caller: the bytes around it stay.
        Bytes outer(40, 0xC3);
        // The view starts 8 bytes in. The longest record takes bytes 8 to 24 of the 40, so there
        // is filler on both sides to show a write that is too long or too early.
        ComPtr<IAvaRecord> view = c.make(outer.data() + 8);
        ComPtr<CountingObserver> observer(new CountingObserver);
        view.As<ISubject>()->Attach(observer.get());
        view->Assign(c.from);
        Bytes expected(40, 0xC3);
        // Without a copy the expected bytes are pure filler, which also shows that creating the
        // view wrote nothing.
        if (c.copied) std::memcpy(expected.data() + 8, c.copied, c.size);
        EXPECT_EQ(outer, expected);
        // Here the amount, cash-discount and days-rule records differ from the bill record, whose
        // Assign does notify its observers.
        EXPECT_EQ(observer->Updates, 0) << "no notification";
        // Detached before the observer's last reference in this loop pass goes away.
        view.As<ISubject>()->Detach(observer.get());
    }
    EXPECT_EQ(Bytes(reinterpret_cast<std::uint8_t*>(amount->RecordByRef()),
                    reinterpret_cast<std::uint8_t*>(amount->RecordByRef()) + 10),
              amountBefore)
        << "the source stays";
}

TEST(AvaRecordViews, Equality)
{
    // Builds an owned amount with the given values; the two lambdas below do the same for the
    // other kinds.
    auto amountOf = [](double betrag, std::int16_t currency) {
        ComPtr<IAvaWaeBetragRecord> a = Amounts::Create();
        a->SetBetrag(betrag);
        a->SetIdWaehrung(currency);
        return a;
    };
    auto discountOf = [](double pcnt, std::int32_t date, TCashDiscDaysTypeOfDays type, std::int32_t days) {
        ComPtr<IAvaCashDiscountRecord> c = Discounts::Create();
        c->SetDiscountPcnt(pcnt);
        c->SetCashDiscDate(date);
        // Goes through the days view, which writes straight into this discount's own record.
        c->CashDiscDays()->SetTypeOfDays(type);
        c->CashDiscDays()->SetDays(days);
        return c;
    };
    auto daysOf = [](TCashDiscDaysTypeOfDays type, std::int32_t days) {
        ComPtr<IAvaCashDiscDaysRecord> d = DaysRules::Create();
        d->SetTypeOfDays(type);
        d->SetDays(days);
        return d;
    };
    using enum TCashDiscDaysTypeOfDays;
    // equal is expected in both directions, and against the raw record too where that comparison
    // is made.
    struct Case {
        const char* what;
        ComPtr<IAvaRecord> a, b;
        bool equal;
    };
    // The two cases with -0.0 show the difference between the kinds: 0.0 and -0.0 are equal as
    // numbers but differ in the sign bit. Amounts are compared by their bytes and come out
    // unequal, cash discounts compare the percentage as a number and come out equal.
    const Case cases[] = {
        {"amounts alike", amountOf(5.5, 1), amountOf(5.5, 1), true},
        {"amounts in other currencies", amountOf(5.5, 1), amountOf(5.5, 2), false},
        {"amounts 0.0 and -0.0: the bytes differ", amountOf(0.0, 1), amountOf(-0.0, 1), false},
        {"amount and cash discount", amountOf(0.0, 0), Discounts::Create(), false},
        {"amount and nil", amountOf(0.0, 0), nullptr, false},
        {"cash discounts alike", discountOf(2.0, 9, cddtWorkDays, 14), discountOf(2.0, 9, cddtWorkDays, 14), true},
        {"cash discounts 0.0 and -0.0 percent: equal numbers", discountOf(0.0, 9, cddtNONE, 0),
         discountOf(-0.0, 9, cddtNONE, 0), true},
        {"cash discounts on other dates", discountOf(2.0, 9, cddtWorkDays, 14), discountOf(2.0, 8, cddtWorkDays, 14),
         false},
        {"cash discounts with other kinds of days", discountOf(2.0, 9, cddtWorkDays, 14),
         discountOf(2.0, 9, cddtCalendarDays, 14), false},
        {"cash discounts with other days", discountOf(2.0, 9, cddtWorkDays, 14), discountOf(2.0, 9, cddtWorkDays, 15),
         false},
        {"cash discount and days rule", Discounts::Create(), DaysRules::Create(), false},
        {"days rules alike", daysOf(cddtWeekDays, 3), daysOf(cddtWeekDays, 3), true},
        {"days rules of other kinds", daysOf(cddtWeekDays, 3), daysOf(cddtWorkDays, 3), false},
        {"days rules with other days", daysOf(cddtWeekDays, 3), daysOf(cddtWeekDays, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a->IsEqual(c.b.get()), c.equal) << "IsEqual(AData)";
        // The case with nil has no second object, so there is nothing to ask the other way round.
        if (c.b) {
            EXPECT_EQ(c.b->IsEqual(c.a.get()), c.equal) << "the other way";
            // Against the raw record only records of the same kind are compared.
            if (c.a->RecordSize() == c.b->RecordSize()) {
                // A raw pointer tells neither kind nor length. The sizes 10, 17 and 5 all differ,
                // so equal sizes mean the same kind, and the comparison cannot read past the end
                // of a shorter record.
                EXPECT_EQ(c.a->IsEqual(static_cast<const void*>(c.b->RecordPointer())), c.equal) << "IsEqual(P1)";
            }
        }
    }
}

}  // namespace
}  // namespace kw
