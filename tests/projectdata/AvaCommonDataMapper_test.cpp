// The persistence framework: the registries (first registration wins, exact class only,
// refused registrations), Load and Save through registered and assigned brokers, the list
// classes with their weak owner link, and the value-object base's own behaviour.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "InterfaceSlots.h"
#include "KWdebug.h"
#include "UiRecorder.h"
#include "gaeb/c_AvaCommonDataMapper.h"
#include "gaeb/c_GXmlWrapper.h"

namespace kw {
namespace {

// What the spy brokers saw, in order: "<broker>.<Load|Save> data=<source> modified=<0|1>".
std::vector<std::string> gLog;
// Counts the spy brokers alive: up in the constructor, down in the destructor. TearDown expects 0.
int gLiveBrokers = 0;

// A data object whose name shows up in the log, so that a test can tell whose data a broker worked
// with.
class TSource : public TInterfacedObject {
public:
    explicit TSource(std::string name) : Name(std::move(name)) {}
    std::string Name;
};

// The cast is unchecked and holds because these tests set no data but TSource objects; nil data is
// logged as "nil".
std::string NameOf(const ComPtr<IInterface>& AData)
{
    return AData ? static_cast<TSource*>(AData.get())->Name : "nil";
}

// Each tag makes a separate type, so the registries can tell the spies apart although they share
// one class name.
template <const char* Tag>
class TSpyBroker : public TCommonBroker {
public:
    static constexpr char kClassName[] = "TSpyBroker";
    TSpyBroker() { ++gLiveBrokers; }
    ~TSpyBroker() override { --gLiveBrokers; }
    void Load(TAvaPersistent* AValue) override { Note("Load", AValue); }
    void Save(TAvaPersistent* AValue) override { Note("Save", AValue); }

private:
    void Note(const char* op, TAvaPersistent* AValue)
    {
        // The entry is written before the throw below, so a failing call is logged too. Data named
        // "throw" sets off the failure.
        gLog.push_back(std::string(Tag) + "." + op + " data=" + NameOf(GetData()) +
                       " modified=" + (AValue->GetModified() ? "1" : "0"));
        if (NameOf(GetData()) == "throw") throw std::runtime_error("broker failed");
    }
};
// The tags are named arrays because a string literal cannot be a template argument for a pointer.
constexpr char kDb[] = "db";
constexpr char kXml[] = "xml";
constexpr char kOther[] = "other";
using TDbBroker = TSpyBroker<kDb>;
using TXmlBroker = TSpyBroker<kXml>;
using TOtherBroker = TSpyBroker<kOther>;

// A value that records what happens to it. Its end is reported through pointers into the test's
// locals, since the object itself is gone when the test checks.
class TValue : public TAvaPersistent {
public:
    static constexpr char kClassName[] = "TValue";
    std::vector<std::uint8_t> Updates;
    int* BeforeDestructionRuns = nullptr;
    bool* Destroyed = nullptr;

protected:
    // Protected, so that a test cannot delete the value directly and must let the last reference
    // end it.
    ~TValue() override
    {
        if (Destroyed) *Destroyed = true;
    }
    void ObserverUpdate(IInterface*, std::uint8_t Change) override { Updates.push_back(Change); }
    void BeforeDestruction() noexcept override
    {
        if (BeforeDestructionRuns) ++*BeforeDestructionRuns;
        // Destroyed is set in the destructor, so finding it set here means the two ran in the
        // wrong order.
        if (Destroyed && *Destroyed) ADD_FAILURE() << "BeforeDestruction after the destructor";
        // Giving this reference back brings the count down again during destruction. That must not
        // start a second destruction, which the test sees as a run count above 1.
        ComPtr<IAvaPersistentInterface> self(this);  // a reference taken and given back here
        self->SetModified(true);
    }
};

// Adds nothing to TValue but a type of its own, for the lookups that must not fall back to the
// base class.
class TSubValue : public TValue {
public:
    static constexpr char kClassName[] = "TSubValue";
};

// A list element with one property. Alive, when set, points to a counter that the destructor
// lowers.
class TItem : public TAvaInterfaceListItem {
public:
    int* Alive = nullptr;
    void SetName(const std::string& AName)
    {
        // An equal name returns before MarkModified, so neither the item nor its owner is marked
        // for a change that is none.
        if (AName == fName) return;
        fName = AName;
        MarkModified();
    }

protected:
    ~TItem() override
    {
        if (Alive) --*Alive;
    }

private:
    std::string fName;
};

class TValueList : public TAvaInterfaceList {
public:
    static constexpr char kClassName[] = "TValueList";
};

class MapperTest : public ::testing::Test {
protected:
    // The registries and the log outlive a single test. A registration left over from another test
    // would win over the test's own, as the first one counts.
    void SetUp() override
    {
        AvaCommonDataMapperResetForTests();
        KWdebug_ResetForTests();
        gLog.clear();
    }
    void TearDown() override
    {
        AvaCommonDataMapperResetForTests();
        KWdebug_ResetForTests();
        // Runs after the test body has ended, so brokers held in its local variables are already
        // released.
        EXPECT_EQ(gLiveBrokers, 0) << "a made broker lives for one call";
    }
    kwtest::UiRecorder ui;
};

TEST_F(MapperTest, RegistriesFindTheFirstRegistrationOfTheExactClass)
{
    EXPECT_EQ(DBBrokerRegistry(), nullptr);
    // A lookup before the first registration gives nil and does not fail.
    EXPECT_EQ(FindXmlBroker(AvaClassOf<TValue>()), nullptr) << "no registry yet";
    // Fills both registries in one call, so the next line is the second XML registration for
    // TValue.
    RegisterBrokers(AvaClassOf<TValue>(), AvaClassOf<TDbBroker>(), AvaClassOf<TXmlBroker>());
    RegisterXmlBroker(AvaClassOf<TValue>(), AvaClassOf<TOtherBroker>());
    RegisterDBBroker(AvaClassOf<TValueList>(), AvaClassOf<TOtherBroker>());

    EXPECT_EQ(FindDBBroker(AvaClassOf<TValue>()), AvaClassOf<TDbBroker>());
    EXPECT_EQ(FindXmlBroker(AvaClassOf<TValue>()), AvaClassOf<TXmlBroker>()) << "the first one wins";
    EXPECT_EQ(FindDBBroker(AvaClassOf<TValueList>()), AvaClassOf<TOtherBroker>());
    EXPECT_EQ(FindXmlBroker(AvaClassOf<TValueList>()), nullptr);
    EXPECT_EQ(FindDBBroker(AvaClassOf<TSubValue>()), nullptr) << "an unregistered subclass finds none";
    EXPECT_EQ(FindDBBroker(typeid(TItem)), nullptr);
    EXPECT_EQ(FindDBBroker(nullptr), nullptr);

    ASSERT_NE(XmlBrokerRegistry(), nullptr);
    // The later registration is stored as row 1 even though lookups stop at row 0, hence a count
    // of 2.
    ASSERT_EQ(XmlBrokerRegistry()->Count(), 2);
    EXPECT_EQ(XmlBrokerRegistry()->Items(1).BrokerClass, AvaClassOf<TOtherBroker>());
    EXPECT_THROW(XmlBrokerRegistry()->Items(2), EListError);
    EXPECT_EQ(AvaClassOf<TXmlBroker>()->Name, "TSpyBroker");

    // After this the registries are gone, not just empty: the accessors return nil again.
    AvaCommonDataMapperFinalization();
    EXPECT_EQ(DBBrokerRegistry(), nullptr);
    EXPECT_EQ(XmlBrokerRegistry(), nullptr);
}

TEST_F(MapperTest, RegistrationWithoutClassOrBrokerAssertsAndAddsNothing)
{
    // Creates the XML registry with one row. The DB registry stays absent, so the loop can also
    // see that a refused call does not create it.
    RegisterXmlBroker(AvaClassOf<TValue>(), AvaClassOf<TXmlBroker>());
    struct Case {
        void (*call)();
        const char* text;
    };
    const Case cases[] = {
        {[] { RegisterDBBroker(AvaClassOf<TValue>(), nullptr); }, "ABroker not assigned"},
        {[] { RegisterXmlBroker(AvaClassOf<TValue>(), nullptr); }, "ABroker not assigned"},
        {[] { RegisterBrokers(nullptr, AvaClassOf<TDbBroker>(), AvaClassOf<TXmlBroker>()); }, "AClass not assigned"},
    };
    for (const Case& c : cases) {
        ui.Clear();
        c.call();
        const auto texts = ui.Texts();
        // Exactly one text is expected, also from RegisterBrokers, where the missing class
        // concerns both registries.
        ASSERT_EQ(texts.size(), 1u) << c.text;
        EXPECT_NE(texts[0].find(c.text), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("c_AvaCommonDataMapper.cpp"), std::string::npos) << texts[0];
        EXPECT_EQ(DBBrokerRegistry(), nullptr) << c.text;
        EXPECT_EQ(XmlBrokerRegistry()->Count(), 1) << c.text;
    }
}

TEST_F(MapperTest, LoadAndSavePickTheRegistryByLoadFormat)
{
    RegisterBrokers(AvaClassOf<TValue>(), AvaClassOf<TDbBroker>(), AvaClassOf<TXmlBroker>());
    struct Case {
        TAvaLoadFormat load;
        TAvaSaveFormat save;
        std::vector<std::string> log;
    };
    // The save formats are chosen to disagree with the load formats. With alfGXml and asfAvaDB,
    // Save still goes to the XML broker, so the load format decides for both calls. alfNONE and
    // the unknown value 9 reach no broker.
    const Case cases[] = {
        {TAvaLoadFormat::alfDefault, TAvaSaveFormat::asfGXml, {"db.Load data=src modified=0", "db.Save data=src modified=0"}},
        {TAvaLoadFormat::alfAvaDB, TAvaSaveFormat::asfDefault, {"db.Load data=src modified=0", "db.Save data=src modified=0"}},
        {TAvaLoadFormat::alfGXml, TAvaSaveFormat::asfAvaDB, {"xml.Load data=src modified=0", "xml.Save data=src modified=0"}},
        {TAvaLoadFormat::alfNONE, TAvaSaveFormat::asfAvaDB, {}},
        {static_cast<TAvaLoadFormat>(9), TAvaSaveFormat::asfAvaDB, {}},
    };
    ComPtr<TSource> src(new TSource("src"));
    for (const Case& c : cases) {
        gLog.clear();
        // A new value for each row keeps formats and data from carrying over.
        ComPtr<TValue> value(new TValue);
        value->SetData(src.get());
        value->SetLoadFormat(c.load);
        value->SetSaveFormat(c.save);
        value->Load();
        value->Save();
        EXPECT_EQ(gLog, c.log) << static_cast<int>(c.load);
        EXPECT_EQ(value->GetSaveFormat(), c.save) << "stored only";
    }

    // A subclass of a registered class has no broker: nothing happens.
    gLog.clear();
    ComPtr<TSubValue> sub(new TSubValue);
    sub->Load();
    sub->Save();
    EXPECT_TRUE(gLog.empty());

    // The broker's failure reaches the caller.
    ComPtr<TSource> failing(new TSource("throw"));
    ComPtr<TValue> value(new TValue);
    value->SetData(failing.get());
    // Load must pass the exception on. TearDown then also checks that the broker made for this
    // call was freed despite the throw.
    EXPECT_THROW(value->Load(), std::runtime_error);
}

TEST_F(MapperTest, AnAssignedBrokerServesBothCallsWithItsOwnData)
{
    // Registered brokers are present and alfGXml would pick one of them, so the log shows that the
    // assigned broker goes first.
    RegisterBrokers(AvaClassOf<TValue>(), AvaClassOf<TDbBroker>(), AvaClassOf<TXmlBroker>());
    ComPtr<TSource> own(new TSource("own"));
    ComPtr<TSource> src(new TSource("src"));
    ComPtr<IAvaBroker> broker(new TOtherBroker);
    // The broker brings its own data, and the value's "src" must not replace it.
    broker->SetData(own.get());
    {
        ComPtr<TValue> value(new TValue);
        value->SetData(src.get());
        value->SetLoadFormat(TAvaLoadFormat::alfGXml);
        value->SetBroker(broker.get());
        value->Load();
        value->SetModified(true);
        value->Save();
        EXPECT_EQ(value->GetBroker(), broker);
    }
    // Checked after the value is gone: a save on release would show up as a third entry.
    EXPECT_EQ(gLog, (std::vector<std::string>{"other.Load data=own modified=0", "other.Save data=own modified=1"}));
    broker = nullptr;
}

TEST_F(MapperTest, ListAddsClearsAndAddressesEntries)
{
    ComPtr<TValueList> list(new TValueList);
    ComPtr<IAvaInterfaceList> intf = list.As<IAvaInterfaceList>();
    ASSERT_TRUE(intf);
    EXPECT_FALSE(intf->GetModified());

    ComPtr<TItem> item(new TItem);
    ComPtr<TValue> plain(new TValue);  // no list element: appended without an owner
    // Add returns the index of the new entry, here 0 and then 1.
    EXPECT_EQ(intf->Add(static_cast<IAvaInterfaceListItem*>(item.get())), 0);
    EXPECT_EQ(intf->Add(static_cast<IAvaPersistentInterface*>(plain.get())), 1);
    EXPECT_TRUE(intf->GetModified());
    ASSERT_TRUE(item->GetOwner());
    EXPECT_EQ(item->GetOwner().get(), static_cast<IAvaPersistentInterface*>(intf.get()));
    // The list hands back the pointer it was given, so the expected one is formed through the same
    // interface as in Add.
    EXPECT_EQ(intf->GetItems(1).get(), static_cast<IInterface*>(static_cast<IAvaPersistentInterface*>(plain.get())));

    // An element's change marks its owner; an unchanged value marks nothing.
    intf->SetModified(false);
    // Both flags are cleared first, because the calls above have marked the list. The name is
    // still empty, so setting "" changes nothing.
    item->SetModified(false);
    item->SetName("");
    EXPECT_FALSE(intf->GetModified());
    item->SetName("Rohbau");
    EXPECT_TRUE(item->GetModified());
    EXPECT_TRUE(intf->GetModified());

    // Count makes nil entries; indexes outside raise.
    intf->SetCount(4);
    // The list grows from 2 entries to 4, which makes 2 and 3 nil and 0 to 3 the valid indexes.
    EXPECT_EQ(intf->GetCount(), 4);
    EXPECT_FALSE(intf->GetItems(3));
    intf->SetItems(3, static_cast<IAvaInterfaceListItem*>(item.get()));
    EXPECT_EQ(intf->GetItems(3).get(), static_cast<IInterface*>(static_cast<IAvaInterfaceListItem*>(item.get())));
    EXPECT_THROW(intf->GetItems(4), EListError);
    EXPECT_THROW(intf->GetItems(-1), EListError);
    EXPECT_THROW(intf->SetItems(4, nullptr), EListError);
    EXPECT_THROW(intf->SetCount(-1), EListError);

    // Clear saves a modified list first, then empties it and leaves it modified.
    ComPtr<IAvaBroker> broker(new TOtherBroker);
    // With this broker assigned, each save of the list leaves an entry in the log; it has no data,
    // hence "nil".
    intf->SetBroker(broker.get());
    intf->Clear();
    // modified=1 shows that the save runs while the flag is still set.
    EXPECT_EQ(gLog, std::vector<std::string>{"other.Save data=nil modified=1"});
    EXPECT_EQ(intf->GetCount(), 0);
    EXPECT_TRUE(intf->GetModified());
    intf->SetModified(false);
    gLog.clear();
    intf->Clear();
    EXPECT_TRUE(gLog.empty()) << "an unmodified list is not saved";
    // Clear sets the flag even on a list that was empty and unmodified.
    EXPECT_TRUE(intf->GetModified());
    EXPECT_EQ(plain->RefCount(), 1u) << "Clear released the entries";
    intf->SetBroker(nullptr);
}

TEST_F(MapperTest, AListReleasedWithoutClearFreesItsElementsAndLeavesNoOwner)
{
    // Counts kept and the two items made in the loop. Each destructor takes one off, so 1 is left
    // when the list has freed its own two.
    int alive = 3;
    ComPtr<TItem> kept(new TItem);
    kept->Alive = &alive;
    {
        ComPtr<IAvaInterfaceList> list(new TValueList);
        for (int i = 0; i < 2; ++i) {
            // No ComPtr holds this item, so the list's reference is its only one and the item ends
            // with the list.
            auto* item = new TItem;
            item->Alive = &alive;
            list->Add(static_cast<IAvaInterfaceListItem*>(item));
        }
        list->Add(static_cast<IAvaInterfaceListItem*>(kept.get()));
        EXPECT_TRUE(kept->GetOwner());
    }
    EXPECT_EQ(alive, 1) << "the list's own elements went with it";
    // The link to the list is not counted, as a counted one would form a cycle that keeps both
    // alive. So the list must clear it when it ends, or kept would point to freed memory.
    EXPECT_FALSE(kept->GetOwner());
    kept->SetName("after");  // no owner to tell
    EXPECT_TRUE(kept->GetModified());

    // An owner of another kind is held counted.
    ComPtr<TValue> other(new TValue);
    kept->SetOwner(other.get());
    EXPECT_EQ(kept->GetOwner().get(), static_cast<IAvaPersistentInterface*>(other.get()));
    kept->SetOwner(nullptr);
    EXPECT_FALSE(kept->GetOwner());
    // Back to the one reference of the local variable, so the owner reference was given back.
    EXPECT_EQ(other->RefCount(), 1u);
}

TEST_F(MapperTest, ValueBaseDefaultsObserverAndBeforeDestruction)
{
    // Declared outside the block because the value writes to both while it is being destroyed.
    bool destroyed = false;
    int runs = 0;
    {
        ComPtr<TValue> value(new TValue);
        value->Destroyed = &destroyed;
        value->BeforeDestructionRuns = &runs;
        EXPECT_FALSE(value->GetModified());
        EXPECT_EQ(value->GetLoadFormat(), TAvaLoadFormat::alfDefault);
        EXPECT_EQ(value->GetSaveFormat(), TAvaSaveFormat::asfDefault);
        EXPECT_FALSE(value->GetBroker());
        EXPECT_FALSE(value->GetData());

        ComPtr<IObserver> observer = value.As<IObserver>();
        ASSERT_TRUE(observer);
        // The call comes in through the observer interface and must arrive in the ObserverUpdate
        // override, in order and with its change number.
        observer->Update(nullptr, 2);
        observer->Update(nullptr, 3);
        EXPECT_EQ(value->Updates, (std::vector<std::uint8_t>{2, 3}));

        ComPtr<IAvaPersistentInterface> second = value.As<IAvaPersistentInterface>();
        second = nullptr;
        EXPECT_EQ(runs, 0) << "only the last release ends the object";
    }
    // Exactly one run, although BeforeDestruction itself takes and releases a reference.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(destroyed);
}

TEST_F(MapperTest, InterfaceMethodsSitInTheirSlots)
{
    using kwtest::CallSlot;
    // CallSlot calls a method by its position in the interface's method table, so moving or
    // inserting an interface method breaks this test even where the named calls still compile.
    ComPtr<TValueList> list(new TValueList);
    ComPtr<IAvaInterfaceList> intf = list.As<IAvaInterfaceList>();
    IAvaPersistentInterface* persistent = intf.get();
    CallSlot<void>(persistent, 8, true);  // Modified set
    EXPECT_TRUE(CallSlot<bool>(persistent, 6));
    CallSlot<void>(persistent, 10, TAvaLoadFormat::alfGXml);
    // Each setter is checked through the getter's slot, so a swapped pair shows up as a wrong
    // value.
    EXPECT_EQ(CallSlot<TAvaLoadFormat>(persistent, 5), TAvaLoadFormat::alfGXml);
    CallSlot<void>(persistent, 11, TAvaSaveFormat::asfAvaDB);
    EXPECT_EQ(CallSlot<TAvaSaveFormat>(persistent, 7), TAvaSaveFormat::asfAvaDB);
    ComPtr<TSource> src(new TSource("src"));
    CallSlot<void>(persistent, 14, static_cast<IInterface*>(src.get()));
    EXPECT_EQ(NameOf(CallSlot<ComPtr<IInterface>>(persistent, 4)), "src");

    ComPtr<TItem> item(new TItem);
    IAvaInterfaceList* li = intf.get();
    // The list's own methods are called from slot 15 up, after those of the persistent interface
    // it extends.
    EXPECT_EQ(CallSlot<std::int32_t>(li, 19, static_cast<IInterface*>(static_cast<IAvaInterfaceListItem*>(item.get()))), 0);
    CallSlot<void>(li, 17, std::int32_t{3});
    EXPECT_EQ(CallSlot<std::int32_t>(li, 15), 3);

    IAvaInterfaceListItem* element = item.get();
    // The element got its owner from the Add call above, which went through a slot as well.
    EXPECT_EQ(CallSlot<ComPtr<IAvaPersistentInterface>>(element, 3).get(), persistent);
    // A bare nullptr has a type of its own; the cast gives the call the pointer type the method
    // takes.
    CallSlot<void>(element, 4, static_cast<IAvaPersistentInterface*>(nullptr));
    EXPECT_FALSE(item->GetOwner());
}

TEST_F(MapperTest, WrapperRowsRegisterInOrder)
{
    // The second row has no DB broker. Passing that nil to RegisterDBBroker would raise an
    // assertion, so the wrapper has to leave the call out; the DB count of 1 and the empty text
    // list below show it.
    const TGXmlBrokerRow rows[] = {
        {AvaClassOf<TValue>(), AvaClassOf<TDbBroker>(), AvaClassOf<TXmlBroker>()},
        {AvaClassOf<TValueList>(), nullptr, AvaClassOf<TOtherBroker>()},  // XML only
    };
    RegisterGXmlBrokerRows(rows);
    EXPECT_EQ(FindDBBroker(AvaClassOf<TValue>()), AvaClassOf<TDbBroker>());
    EXPECT_EQ(FindXmlBroker(AvaClassOf<TValue>()), AvaClassOf<TXmlBroker>());
    EXPECT_EQ(FindXmlBroker(AvaClassOf<TValueList>()), AvaClassOf<TOtherBroker>());
    EXPECT_EQ(DBBrokerRegistry()->Count(), 1);
    EXPECT_TRUE(ui.Texts().empty()) << "no assertion for an XML-only row";
    EXPECT_TRUE(GXmlWrapperInitialization());
}

}  // namespace
}  // namespace kw
