// The record object of the bill header: its properties reached by slot number, the amount
// and cash-discount views inside a caller's buffer, texts converted and cut, copying,
// comparing and the defaults of the bill table through the reference embedding's registries.
#include "c_AvaLvRecordImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "InterfaceSlots.h"
#include "KWdebug.h"
#include "ReferenceEmbedding.h"
#include "UiRecorder.h"

namespace kw {
namespace {

using kwtest::CallSlot;
using Bytes = std::vector<std::uint8_t>;

// Keeps every change code in order, so a test can check the number of notifications and their kind
// in one comparison.
class CountingObserver final : public TInterfacedImpl<IObserver> {
public:
    void Update(IInterface*, std::uint8_t Change) override { Changes.push_back(Change); }
    std::vector<int> Changes;
};

// Writes bytes in memory order with the high half first, so 0x2A 0x00 becomes "2A 00". The blank
// goes before each byte but the first, which leaves none at the end.
std::string Hex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

class AvaLvRecordTest : public ::testing::Test {
protected:
    // Constructed before each test body, because a bill record takes its defaults from this
    // embedding as soon as it is created.
    TReferenceEmbedding host_;  // the bill table's defaults and the record classes
};

TEST_F(AvaLvRecordTest, PropertiesBySlotNumber)
{
    ComPtr<TAvaLvRecord> object = TAvaLvRecord::Create();
    IAvaLvRecord* lv = object.get();
    // The raw bytes are checked next to the properties. A setter and getter that agreed on a wrong
    // offset would pass a round trip but fail here.
    auto* record = reinterpret_cast<std::uint8_t*>(lv->RecordByRef());
    EXPECT_EQ(CallSlot<t_Lv_DB_VERSION_201601*>(lv, 9), lv->RecordByRef());
    EXPECT_EQ(CallSlot<std::int32_t>(lv, 11), 100000) << "SzPrj: the bill table's default";

    // A slot number carries no signature, so the argument types are spelled out to match the
    // method behind the slot exactly.
    CallSlot<void>(lv, 146, std::int32_t{42});                   // Id
    CallSlot<void, IAvaLvRecord, const std::string&>(lv, 158, "Rohbau Süd");  // Name
    CallSlot<void>(lv, 177, 'V');                                // Status
    CallSlot<void>(lv, 265, true);                               // markiert
    CallSlot<void>(lv, 174, 7.5);                                // Ust
    const GUID guid = MakeGuid("{00112233-4455-6677-8899-AABBCCDDEEFF}");
    CallSlot<void, IAvaLvRecord, const GUID&>(lv, 266, guid);    // UniqueID
    // 42 is 2A in hexadecimal, lowest byte first.
    EXPECT_EQ(Hex(record + 48, 4), "2A 00 00 00");
    // The text is stored with its length in front: 0A for ten characters, the umlaut being the
    // single byte FC. The getter below turns it back into UTF-8.
    EXPECT_EQ(Hex(record + 806, 11), "0A 52 6F 68 62 61 75 20 53 FC 64") << "CP1252";
    EXPECT_EQ(record[245], 'V');
    EXPECT_EQ(record[1095], 1);
    // The first GUID field 00112233 is a 32-bit number, so its bytes appear in reverse.
    EXPECT_EQ(Hex(record + 1606, 4), "33 22 11 00");

    EXPECT_EQ(CallSlot<std::int32_t>(lv, 10), 42);
    EXPECT_EQ(CallSlot<std::string>(lv, 22), "Rohbau Süd");
    EXPECT_EQ(CallSlot<char>(lv, 41), 'V');
    EXPECT_EQ(CallSlot<double>(lv, 38), 7.5);
    EXPECT_TRUE(CallSlot<bool>(lv, 134));
    EXPECT_TRUE(SameGuid(CallSlot<GUID>(lv, 145), guid));
    // This property returns a pointer into the record itself, not a copy, so its address can be
    // compared with the offset.
    EXPECT_EQ(CallSlot<LvDruckOptionen*>(lv, 61), reinterpret_cast<LvDruckOptionen*>(record + 447));
    ComPtr<IAvaWaeBetragRecord> budget = CallSlot<ComPtr<IAvaWaeBetragRecord>>(lv, 48);
    ASSERT_TRUE(budget);
    EXPECT_EQ(budget->RecordByRef(), reinterpret_cast<t_WaeBetrag*>(record + 261));
}

TEST_F(AvaLvRecordTest, ViewsWriteIntoTheCallersBuffer)
{
    t_Lv_DB_VERSION_201601 header{};
    // The header was zeroed just before, so the 100000 found below shows that creating the view
    // writes the defaults into the caller's buffer.
    ComPtr<TAvaLvRecord> view = TAvaLvRecord::CreateView(&header);  // defaults first, then data
    // A view reports size 0, whereas a record that owns its buffer reports 1792.
    EXPECT_EQ(view->RecordSize(), 0);
    EXPECT_EQ(header.SzPrj.get(), 100000);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&header);

    ComPtr<IAvaWaeBetragRecord> summe = view->GetSumme();
    summe->SetBetrag(1234.5);
    summe->SetIdWaehrung(3);
    // The amount takes eight bytes, 1234.5 being 40934A0000000000 with the lowest byte first,
    // followed by the currency id 3 in two bytes.
    EXPECT_EQ(Hex(bytes + 164, 10), "00 00 00 00 00 4A 93 40 03 00");

    // The amount setter copies the other amount's record into the field.
    ComPtr<TAvaWaeBetragRecord> amount = TAvaRecordFactory<TAvaWaeBetragRecord>::Create();
    amount->SetBetrag(2.0);
    // The index counts from 1, and 6 is the last valid one.
    view->SetZKosten(6, amount.get());
    EXPECT_EQ(Hex(bytes + 413, 10), "00 00 00 00 00 00 00 40 00 00");
    EXPECT_EQ(view->GetZKosten(6)->Betrag(), 2.0);

    // Cash discounts: the days view of the second one, and the setter copies through the view.
    view->GetCashDiscount(2)->CashDiscDays()->SetDays(30);
    // The second cash discount starts at 1679 and its days rule 12 bytes further on. 1E is 30; the
    // 03 before it was not set here but came with the defaults, and setting the days leaves it
    // alone.
    EXPECT_EQ(Hex(bytes + 1679 + 12, 5), "03 1E 00 00 00");
    ComPtr<TAvaCashDiscountRecord> discount = TAvaRecordFactory<TAvaCashDiscountRecord>::Create();
    discount->SetDiscountPcnt(2.0);
    view->SetCashDiscount(3, discount.get());
    // A cash discount takes 17 bytes, so the third one starts at 1679 + 17 = 1696, with the
    // percentage first.
    EXPECT_EQ(Hex(bytes + 1696, 8), "00 00 00 00 00 00 00 40");

    // Catches the messages a wrong index produces, so the test can read them. It must exist before
    // the calls below.
    kwtest::UiRecorder ui;
    EXPECT_FALSE(view->GetCashDiscount(4));
    EXPECT_FALSE(view->GetZKosten(7));
    const Bytes before(bytes, bytes + sizeof header);
    view->SetZKosten(0, amount.get());
    EXPECT_EQ(Bytes(bytes, bytes + sizeof header), before) << "no write outside the six";
    // Has to stop the test on failure, because back() on an empty list is undefined.
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_NE(ui.Texts().back().find(kAvaLvWrongIndex), std::string::npos);

    // LktCode keeps 30 characters and shows 20.
    const std::string code = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    view->SetLktCode(code);
    // The length byte is 25, so the whole code was stored and the cut to 20 happens on reading.
    EXPECT_EQ(bytes[1713], 25);
    EXPECT_EQ(view->GetLktCode(), code.substr(0, 20));

    // Both objects are let go before the checks, since either could have touched the buffer on its
    // way out.
    view = nullptr;
    summe = nullptr;
    EXPECT_EQ(header.SzPrj.get(), 100000) << "releasing the view leaves the buffer";
    EXPECT_EQ(Hex(bytes + 164, 10), "00 00 00 00 00 4A 93 40 03 00");
}

TEST_F(AvaLvRecordTest, AssignAndIsEqual)
{
    ComPtr<TAvaLvRecord> a = TAvaLvRecord::Create();
    ComPtr<TAvaLvRecord> b = TAvaLvRecord::Create();
    ComPtr<CountingObserver> observer(new CountingObserver);
    a->Subject()->Attach(observer.get());

    // A copy of the whole record, so that a partial copy from the wrong kind would also be
    // noticed.
    const Bytes before(reinterpret_cast<std::uint8_t*>(a->RecordByRef()),
                       reinterpret_cast<std::uint8_t*>(a->RecordByRef()) + kLvRecordSize);
    ComPtr<TAvaWaeBetragRecord> amount = TAvaRecordFactory<TAvaWaeBetragRecord>::Create();
    a->Assign(amount.get());
    EXPECT_EQ(Bytes(reinterpret_cast<std::uint8_t*>(a->RecordByRef()),
                    reinterpret_cast<std::uint8_t*>(a->RecordByRef()) + kLvRecordSize),
              before);
    EXPECT_TRUE(observer->Changes.empty()) << "another kind: nothing copied, nobody told";
    EXPECT_FALSE(a->IsEqual(static_cast<IAvaRecord*>(amount.get())));

    b->SetName("B");
    // Differs from the header of a, but the name alone already makes the two unequal here.
    b->RecordByRef()->Header.LastModified = 5.0;
    EXPECT_FALSE(a->IsEqual(static_cast<IAvaRecord*>(b.get())));
    a->Assign(b.get());
    EXPECT_EQ(a->GetName(), "B");
    // One notification with the code 2 for the whole copy. The earlier Assign from another kind
    // added none.
    EXPECT_EQ(observer->Changes, std::vector<int>{2});
    // Sets the two headers apart again after the copy, 9.0 against 5.0, so equality can only hold
    // if they are left out.
    a->RecordByRef()->Header.LastModified = 9.0;
    EXPECT_TRUE(a->IsEqual(static_cast<IAvaRecord*>(b.get()))) << "the record headers are not compared";
    a->Subject()->Detach(observer.get());
}

TEST_F(AvaLvRecordTest, TheRegistriesMakeBillHeaders)
{
    ComPtr<IRegisterRecordProviderItem> item = GetRegisterRecordProvider()->FindByGUID(IAvaLvRecord::iid);
    // Checked before use, because the next lines go through the item.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->RecordClass(), &TAvaLvRecord::ClassInfo);
    ComPtr<IAvaLvRecord> made = item->GetAvaRecord().As<IAvaLvRecord>();
    ASSERT_TRUE(made);
    // A record made by the registry owns its buffer and therefore reports its full size.
    EXPECT_EQ(made->RecordSize(), 1792);
    EXPECT_EQ(made->GetGwlEinheit(), "Months");
    // The second way to a bill header, by table letters instead of the interface's GUID. The check
    // on a default value shows that it comes filled and not zeroed.
    ComPtr<IAvaLvRecord> fromTables = host_.Tables().NewRecord('A', 'A').As<IAvaLvRecord>();
    ASSERT_TRUE(fromTables);
    EXPECT_EQ(fromTables->GetZeilenart(), '9');
}

}  // namespace
}  // namespace kw
