// The persistence framework of the exchange value objects: a value object (TAvaPersistent)
// never reads a source itself; Load and Save hand it to a broker registered for its exact
// class in one of two process-wide registries (the system's own records, the GAEB XML
// toolbox) or to a broker assigned by the caller. Lists of value objects and their elements,
// the broker bases and the registries. Registration happens at start-up; everything else
// belongs to the one thread that uses the value objects.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "Exception.h"
#include "c_AvaSubjectImpl.h"
#include "gaeb/AvaPersistentIntf.h"
#include "gaeb/GXmlSlotCall.h"

namespace kw {

// --- class references ---------------------------------------------------------------------

// What stands for a class reference: the class's name, its exact type and its constructor
// without arguments (the new object with no reference taken yet is handed to a ComPtr).
struct TAvaClassInfo {
    std::string_view Name;
    const std::type_info& Type;
    ComPtr<IInterface> (*Create)();
};
// A class reference; nullptr is none.
using TAvaClass = const TAvaClassInfo*;

// The class reference of T. T declares its own `static constexpr char kClassName[]` and is a
// counted object (TInterfacedObject) constructible without arguments.
template <class T>
TAvaClass AvaClassOf()
{
    static const TAvaClassInfo info{T::kClassName, typeid(T), [] {
                                        return ComPtr<IInterface>(static_cast<TInterfacedObject*>(new T));
                                    }};
    return &info;
}

// An index outside a list, or a negative count.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// --- value objects ------------------------------------------------------------------------

// The base of every value object. Property reads and writes other than Data are plain field
// accesses. The last Release runs BeforeDestruction while the object is still whole (its
// virtual methods work; references taken and given back there do not end it again).
class TAvaPersistent : public TInterfacedImpl<IAvaPersistentInterface, IObserver> {
public:
    static constexpr char kClassName[] = "TAvaPersistent";

    TAvaPersistent() = default;

    uint32_t Release() override;

    ComPtr<IAvaBroker> GetBroker() override { return fBroker; }
    ComPtr<IInterface> GetData() override { return fData; }
    TAvaLoadFormat GetLoadFormat() override { return fLoadFormat; }
    bool GetModified() override { return fModified; }
    TAvaSaveFormat GetSaveFormat() override { return fSaveFormat; }
    void SetModified(bool Value) override { fModified = Value; }
    void SetBroker(IAvaBroker* Value) override { fBroker.reset(Value); }
    void SetLoadFormat(TAvaLoadFormat Value) override { fLoadFormat = Value; }
    void SetSaveFormat(TAvaSaveFormat Value) override { fSaveFormat = Value; }
    // An assigned Broker loads (saves) the object and keeps its own Data. Otherwise a broker
    // is made by CreateBroker for the object's exact class, gets the object's Data (as GetData
    // gives it) and lives for this call only. No broker: nothing happens. The registry is
    // chosen by LoadFormat for Save as well; SaveFormat is only stored.
    void Load() override;
    void Save() override;
    void SetData(IInterface* Value) override { fData.reset(Value); }

    // IObserver: passes the call to ObserverUpdate.
    void Update(IInterface* Subject, std::uint8_t Change) override { ObserverUpdate(Subject, Change); }

    // A new broker of the class registered for AClass in the registry LoadFormat picks
    // (alfDefault and alfAvaDB: records, alfGXml: XML), or nil.
    ComPtr<IAvaBroker> CreateBroker(const std::type_info& AClass);

protected:
    ~TAvaPersistent() override = default;

    // Observer notifications; nothing here.
    virtual void ObserverUpdate(IInterface* Subject, std::uint8_t Change);
    // Runs once, at the last Release, before the destructor. Must not throw.
    virtual void BeforeDestruction() noexcept {}

private:
    void Perform(void (IAvaBroker::*AOperation)(TAvaPersistent*));

    bool fModified = false;
    ComPtr<IAvaBroker> fBroker;
    TAvaSaveFormat fSaveFormat = TAvaSaveFormat::asfDefault;
    TAvaLoadFormat fLoadFormat = TAvaLoadFormat::alfDefault;
    ComPtr<IInterface> fData;
    bool fDestroying = false;
};

// What a list hands its elements instead of a counted reference to itself: the elements ask
// it for their owner, and the list takes its answer back before it goes. So a list released
// without Clear frees its elements (no cycle), and an element never sees a dead owner.
struct TAvaOwnerToken {
    IAvaPersistentInterface* Owner = nullptr;
};

// A value object that sits in a list. It knows its owner: weakly when the owner is one of
// our lists, counted otherwise (an owner of another implementation cannot tell when it goes).
class TAvaInterfaceListItem : public TAvaPersistent, public IAvaInterfaceListItem {
public:
    static constexpr char kClassName[] = "TAvaInterfaceListItem";

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return TAvaPersistent::AddRef(); }
    uint32_t Release() override { return TAvaPersistent::Release(); }

    ComPtr<IAvaPersistentInterface> GetOwner() override;
    void SetOwner(IAvaPersistentInterface* Value) override;

protected:
    ~TAvaInterfaceListItem() override = default;

    // The element's own change: Modified, and Owner's Modified when there is an owner. Value
    // setters call it only when the stored value changed.
    void MarkModified();

private:
    std::weak_ptr<TAvaOwnerToken> fOwnerToken;
    ComPtr<IAvaPersistentInterface> fCountedOwner;
};

// A list of counted interface references that is itself a value object. Entries may be nil.
class TAvaInterfaceList : public TAvaPersistent, public IAvaInterfaceList {
public:
    static constexpr char kClassName[] = "TAvaInterfaceList";

    TAvaInterfaceList();

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return TAvaPersistent::AddRef(); }
    uint32_t Release() override { return TAvaPersistent::Release(); }

    // IAvaPersistentInterface through the list interface: the same object state.
    ComPtr<IAvaBroker> GetBroker() override { return TAvaPersistent::GetBroker(); }
    ComPtr<IInterface> GetData() override { return TAvaPersistent::GetData(); }
    TAvaLoadFormat GetLoadFormat() override { return TAvaPersistent::GetLoadFormat(); }
    bool GetModified() override { return TAvaPersistent::GetModified(); }
    TAvaSaveFormat GetSaveFormat() override { return TAvaPersistent::GetSaveFormat(); }
    void SetModified(bool Value) override { TAvaPersistent::SetModified(Value); }
    void SetBroker(IAvaBroker* Value) override { TAvaPersistent::SetBroker(Value); }
    void SetLoadFormat(TAvaLoadFormat Value) override { TAvaPersistent::SetLoadFormat(Value); }
    void SetSaveFormat(TAvaSaveFormat Value) override { TAvaPersistent::SetSaveFormat(Value); }
    void Load() override { TAvaPersistent::Load(); }
    void Save() override { TAvaPersistent::Save(); }
    void SetData(IInterface* Value) override { TAvaPersistent::SetData(Value); }

    std::int32_t GetCount() override { return static_cast<std::int32_t>(fItems.size()); }
    ComPtr<IInterface> GetItems(std::int32_t Index) override;
    void SetCount(std::int32_t Value) override;
    void SetItems(std::int32_t Index, IInterface* Value) override;
    std::int32_t Add(IInterface* Item) override;
    void Clear() override;

    // The token elements hold (see TAvaOwnerToken).
    std::weak_ptr<TAvaOwnerToken> OwnerToken() const { return fOwnerToken; }

protected:
    // The token goes first: elements released with the entries find no owner.
    ~TAvaInterfaceList() override;

private:
    void CheckIndex(std::int32_t Index) const;

    std::shared_ptr<TAvaOwnerToken> fOwnerToken;
    std::vector<ComPtr<IInterface>> fItems;
};

// --- brokers ------------------------------------------------------------------------------

// The base of every broker. Data is the source: a record object for the record brokers, a
// toolbox interface for the XML brokers.
class TCommonBroker : public TInterfacedImpl<IAvaBroker> {
public:
    ComPtr<IInterface> GetData() override { return fData; }
    void SetData(IInterface* Value) override { fData.reset(Value); }

protected:
    ~TCommonBroker() override = default;

private:
    ComPtr<IInterface> fData;
};

// How a broker reads the emptiness member of an element (a 32-bit value, 1 when the element is
// absent, 0 when present):
//   Copy     the companion := value <> 0; the value is read when the companion is False;
//   CopyOne  the same with companion := (value = 1);
//   Skip     the companion is left alone; the value is read when the low byte is 0 (its setter
//            then clears the companion).
enum class TGXmlEmptiness : std::uint8_t { Copy, CopyOne, Skip };

// One scalar element a broker reads: Apply reads the value member at ValueSlot, converts it
// and hands it to the value object's setter; SetEmpty is the companion's setter (nil: none).
template <class I>
struct TGXmlRow {
    void (*Apply)(I& AValue, IGXmlDispatch* AToolbox, int AValueSlot);
    int ValueSlot;
    int EmptySlot;
    void (I::*SetEmpty)(bool);
};

// The base of the XML brokers and the rules they share. Save does nothing. Load goes on only
// when Data offers the broker's toolbox interface and the value object is of the broker's
// class (or a descendant); otherwise it does nothing and reports nothing. Toolbox members are
// called in table order; a failing member raises EGXmlToolboxError and what was read before
// stays in the value object. Carries the GAEB text conversions every XML broker uses.
class TCommonGXmlBroker : public TCommonBroker {
public:
    void Load(TAvaPersistent* AValue) final;
    void Save(TAvaPersistent*) final {}

    // The day code of a GAEB date text; ADefault for an empty or unreadable text (shown).
    static std::int32_t GXmlDateToDate(std::string_view AText, std::int32_t ADefault);
    // The time code of a GAEB time text; ADefault for an empty or unreadable text (shown).
    static std::int32_t GXmlTimeToTime(std::string_view AText, std::int32_t ADefault);
    // True exactly for "Yes" in any case with blanks around.
    static bool GXmlYesToBoolean(std::string_view AText);

    // The text member at ASlot as UTF-8, cut to kGXmlShortTextChars characters.
    static std::string ReadText(IGXmlDispatch* AToolbox, int ASlot);
    // The integer value of the text member at ASlot; 0 when it is no number.
    static std::int32_t ReadTextAsInt(IGXmlDispatch* AToolbox, int ASlot);
    // The sub-object member at ASlot. A member that succeeds without an object raises
    // EGXmlToolboxError with E_POINTER.
    static ComPtr<IGXmlDispatch> ReadObject(IGXmlDispatch* AToolbox, int ASlot);

    // Each row in order, its emptiness read as AMode says.
    template <class I>
    static void LoadRows(I& AValue, IGXmlDispatch* AToolbox, std::span<const TGXmlRow<I>> ARows,
                         TGXmlEmptiness AMode);
    // A sub-list or sub-object: when the object the member at ASlot delivers counts more than
    // 0 elements, the member is called again and ATarget gets that object as Data, the load
    // format alfGXml, and Load.
    static void LoadSubObject(IAvaPersistentInterface* ATarget, IGXmlDispatch* AToolbox, int ASlot);
    // A list from the cursor ACursor: Clear, then for each element (while the cursor answers
    // 1) a new AElementClass object is added, gets the cursor as Data, alfGXml and Load.
    static void LoadList(IAvaInterfaceList* AList, IGXmlDispatch* ACursor, TAvaClass AElementClass);

    // The longest text a text member hands on.
    static constexpr std::size_t kGXmlShortTextChars = 255;

protected:
    ~TCommonGXmlBroker() override = default;

    // Data as the broker's toolbox interface, or nil.
    virtual ComPtr<IGXmlDispatch> Toolbox() = 0;
    // Whether AValue is of the broker's class or a descendant.
    virtual bool Accepts(TAvaPersistent* AValue) = 0;
    // Reads the toolbox into AValue (accepted before).
    virtual void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) = 0;
};

// A broker that reads toolbox interface Tb into value objects of class V; Base is
// TCommonGXmlBroker or a descendant that a family of brokers shares.
template <class V, class Tb, class Base = TCommonGXmlBroker>
class TGXmlBrokerOf : public Base {
protected:
    ~TGXmlBrokerOf() override = default;

    ComPtr<IGXmlDispatch> Toolbox() override
    {
        ComPtr<IInterface> data = this->GetData();
        void* raw = nullptr;
        if (!data || FAILED(data->QueryInterface(Tb::iid, &raw)) || raw == nullptr) return nullptr;
        ComPtr<IGXmlDispatch> toolbox;
        toolbox.Attach(static_cast<IGXmlDispatch*>(static_cast<Tb*>(raw)));
        return toolbox;
    }
    bool Accepts(TAvaPersistent* AValue) override { return dynamic_cast<V*>(AValue) != nullptr; }
};

template <class I>
void TCommonGXmlBroker::LoadRows(I& AValue, IGXmlDispatch* AToolbox, std::span<const TGXmlRow<I>> ARows,
                                 TGXmlEmptiness AMode)
{
    for (const TGXmlRow<I>& row : ARows) {
        const std::int32_t emptiness = GXmlGet<std::int32_t>(AToolbox, row.EmptySlot);
        bool read = (emptiness & 0xFF) == 0;
        if (AMode != TGXmlEmptiness::Skip) {
            const bool empty = AMode == TGXmlEmptiness::Copy ? emptiness != 0 : emptiness == 1;
            if (row.SetEmpty) (AValue.*row.SetEmpty)(empty);
            read = !empty;
        }
        if (read) row.Apply(AValue, AToolbox, row.ValueSlot);
    }
}

// The conversions of a row, as functions a row table names: Apply functions for a value
// interface I. Set is the setter of I that receives the converted value.
template <class M>
struct TGXmlSetterArg;
template <class C, class T>
struct TGXmlSetterArg<void (C::*)(T)> {
    using Type = std::remove_cvref_t<T>;
};

template <class I>
struct TGXmlApply {
    // A text (cut by the setter to its capacity).
    template <auto Set>
    static void Text(I& AValue, IGXmlDispatch* AToolbox, int ASlot)
    {
        (AValue.*Set)(TCommonGXmlBroker::ReadText(AToolbox, ASlot));
    }
    // A number member, stored as delivered.
    template <auto Set>
    static void Number(I& AValue, IGXmlDispatch* AToolbox, int ASlot)
    {
        using T = typename TGXmlSetterArg<decltype(Set)>::Type;
        (AValue.*Set)(static_cast<T>(GXmlGet<std::int32_t>(AToolbox, ASlot)));
    }
    // A text through a conversion (a text table, "Yes").
    template <auto Set, auto Convert>
    static void Code(I& AValue, IGXmlDispatch* AToolbox, int ASlot)
    {
        (AValue.*Set)(Convert(TCommonGXmlBroker::ReadText(AToolbox, ASlot)));
    }
    // A date; the current value stays when the text is unreadable.
    template <auto Get, auto Set>
    static void Date(I& AValue, IGXmlDispatch* AToolbox, int ASlot)
    {
        (AValue.*Set)(TCommonGXmlBroker::GXmlDateToDate(TCommonGXmlBroker::ReadText(AToolbox, ASlot), (AValue.*Get)()));
    }
};

// --- registries ---------------------------------------------------------------------------

struct TBrokerRegistryItem {
    TAvaClass DataClass = nullptr;
    TAvaClass BrokerClass = nullptr;
};

// Registrations in insertion order. Items stay where they are while others are added.
class TBrokerRegistry {
public:
    // Appends an empty item and answers it.
    TBrokerRegistryItem& Add();
    std::int32_t Count() const { return static_cast<std::int32_t>(fItems.size()); }
    // Index outside 0..Count-1: EListError.
    TBrokerRegistryItem& Items(std::int32_t Index);
    void SetItems(std::int32_t Index, const TBrokerRegistryItem& Value);

private:
    std::deque<TBrokerRegistryItem> fItems;
};

// The registries as they are now: nil until the first registration (and after the unit's end).
TBrokerRegistry* DBBrokerRegistry();
TBrokerRegistry* XmlBrokerRegistry();

// Append (AClass, ABroker), creating the registry on first use. ABroker nil: the assertion
// "ABroker not assigned" fails and nothing is added.
void RegisterDBBroker(TAvaClass AClass, TAvaClass ABroker);
void RegisterXmlBroker(TAvaClass AClass, TAvaClass ABroker);
// AClass nil: the assertion "AClass not assigned" fails and nothing is added. Otherwise
// RegisterDBBroker, then RegisterXmlBroker.
void RegisterBrokers(TAvaClass AClass, TAvaClass ADBBroker, TAvaClass AXmlBroker);

// The broker class of the first item whose data class is exactly AClass (ancestors do not
// match), or nil.
TAvaClass FindDBBroker(const std::type_info& AClass);
TAvaClass FindXmlBroker(const std::type_info& AClass);
TAvaClass FindDBBroker(TAvaClass AClass);
TAvaClass FindXmlBroker(TAvaClass AClass);

// Start-up step: both registries none. Shut-down step: both freed.
void AvaCommonDataMapperInitialization() noexcept;
void AvaCommonDataMapperFinalization() noexcept;
// Tests: both registries freed, as before start-up.
void AvaCommonDataMapperResetForTests() noexcept;

}  // namespace kw
