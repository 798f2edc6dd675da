/*
 * Loads and saves value objects through brokers that are looked up by the object's runtime type.
 * Load and Save go through Perform, which uses the broker already set or creates one from the
 * registry that the load format selects. A toolbox broker reads its values by slot and hands
 * sub-objects and list elements their data and format before calling their own Load, so a load
 * descends through the whole structure. Lists hold their entries by counted reference, while
 * elements point back through a weak token. The two registries are process-wide and must be filled
 * before a lookup can succeed.
 */
#include "gaeb/c_AvaCommonDataMapper.h"

#include "Format.h"
#include "KwTextConvert.h"
#include "TextCodec.h"
#include "KWdebug.h"
#include "gaeb/c_GaebXmlToolbox.h"

namespace kw {
namespace {

constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kListCountError = "List count out of bounds (%d)";
constexpr const char* kBrokerNotAssigned = "ABroker not assigned";
constexpr const char* kClassNotAssigned = "AClass not assigned";
// Stand-in text of a sub-object member that delivered no object.
constexpr const char* kNoSubObject = "GAEB XML toolbox: the member at slot %d delivered no object";

// Both stay null until the first registration; Find treats a null registry as one without entries.
std::unique_ptr<TBrokerRegistry> gDBBrokerRegistry;
std::unique_ptr<TBrokerRegistry> gXmlBrokerRegistry;

// Appends without looking for an earlier entry of the same class. Find returns the first match, so
// of two registrations for one class the earlier one stays in force.
void Register(std::unique_ptr<TBrokerRegistry>& ARegistry, TAvaClass AClass, TAvaClass ABroker)
{
    if (ABroker == nullptr) {
        KwAssertFailed(kBrokerNotAssigned, __FILE__, __LINE__);
        return;
    }
    if (!ARegistry) ARegistry = std::make_unique<TBrokerRegistry>();
    TBrokerRegistryItem& item = ARegistry->Add();
    item.DataClass = AClass;
    item.BrokerClass = ABroker;
}

// Compares exact types: a class derived from a registered one does not inherit its broker and
// needs an entry of its own.
TAvaClass Find(const std::unique_ptr<TBrokerRegistry>& ARegistry, const std::type_info& AClass)
{
    if (!ARegistry) return nullptr;
    for (std::int32_t i = 0; i < ARegistry->Count(); ++i) {
        const TBrokerRegistryItem& item = ARegistry->Items(i);
        if (item.DataClass != nullptr && item.DataClass->Type == AClass) return item.BrokerClass;
    }
    return nullptr;
}

}  // namespace

// --- TAvaPersistent -----------------------------------------------------------------------

uint32_t TAvaPersistent::Release()
{
    // The last reference: the object is still whole while BeforeDestruction runs, and the
    // count stays at 1 so that references taken there do not end it a second time.
    if (RefCount() == 1 && !fDestroying) {
        // Set before the call, so that a reference taken and dropped inside BeforeDestruction,
        // which brings the count back to 1, does not start it again.
        fDestroying = true;
        BeforeDestruction();
    }
    return CountDown();
}

void TAvaPersistent::Load() { Perform(&IAvaBroker::Load); }

void TAvaPersistent::Save() { Perform(&IAvaBroker::Save); }

void TAvaPersistent::Perform(void (IAvaBroker::*AOperation)(TAvaPersistent*))
{
    // A broker already set is used as it stands, with the data it has; only a broker created below
    // is given this object's data.
    if (fBroker) {
        ComPtr<IAvaBroker> broker = fBroker;  // the broker may replace itself meanwhile
        (broker.get()->*AOperation)(this);
        return;
    }
    // typeid(*this) yields the most derived class, which is the key of the registry. The broker
    // made here is held by this local reference and not stored in fBroker, so the next call looks
    // it up afresh.
    ComPtr<IAvaBroker> broker = CreateBroker(typeid(*this));
    // Without a registered broker, Load and Save return quietly and the object keeps its values.
    if (!broker) return;
    broker->SetData(GetData().get());
    (broker.get()->*AOperation)(this);
}

ComPtr<IAvaBroker> TAvaPersistent::CreateBroker(const std::type_info& AClass)
{
    TAvaClass brokerClass = nullptr;
    // The default format shares the database registry; a format without a case here finds no
    // broker.
    switch (fLoadFormat) {
        case TAvaLoadFormat::alfDefault:
        case TAvaLoadFormat::alfAvaDB: brokerClass = FindDBBroker(AClass); break;
        case TAvaLoadFormat::alfGXml: brokerClass = FindXmlBroker(AClass); break;
        default: break;
    }
    if (brokerClass == nullptr) return nullptr;
    return brokerClass->Create().As<IAvaBroker>();
}

void TAvaPersistent::ObserverUpdate(IInterface*, std::uint8_t) {}

// --- TAvaInterfaceListItem ----------------------------------------------------------------

HRESULT TAvaInterfaceListItem::QueryInterface(const GUID& riid, void** obj)
{
    if (SameGuid(riid, IAvaInterfaceListItem::iid)) {
        if (obj == nullptr) return E_POINTER;
        *obj = static_cast<IAvaInterfaceListItem*>(this);
        AddRef();
        return S_OK;
    }
    return TAvaPersistent::QueryInterface(riid, obj);
}

// Gives null when no owner was set and also once the owning list has ended, because the list drops
// its token first.
ComPtr<IAvaPersistentInterface> TAvaInterfaceListItem::GetOwner()
{
    if (fCountedOwner) return fCountedOwner;
    if (auto token = fOwnerToken.lock()) return ComPtr<IAvaPersistentInterface>(token->Owner);
    return nullptr;
}

// A list already holds its elements by counted reference, so a counted link back would form a
// cycle and neither side would ever be freed; hence the weak token. Other owners are counted. Both
// links are cleared first, so at most one is set afterwards.
void TAvaInterfaceListItem::SetOwner(IAvaPersistentInterface* Value)
{
    fOwnerToken.reset();
    fCountedOwner = nullptr;
    if (Value == nullptr) return;
    if (auto* list = dynamic_cast<TAvaInterfaceList*>(Value)) {
        fOwnerToken = list->OwnerToken();
    } else {
        fCountedOwner.reset(Value);
    }
}

// The owner is marked too because a list's Clear saves only when the list's own flag is set; a
// change marked on the element alone would be missed there.
void TAvaInterfaceListItem::MarkModified()
{
    SetModified(true);
    if (ComPtr<IAvaPersistentInterface> owner = GetOwner()) owner->SetModified(true);
}

// --- TAvaInterfaceList --------------------------------------------------------------------

TAvaInterfaceList::TAvaInterfaceList()
    : fOwnerToken(std::make_shared<TAvaOwnerToken>(TAvaOwnerToken{static_cast<IAvaInterfaceList*>(this)}))
{
}

TAvaInterfaceList::~TAvaInterfaceList()
{
    // The token goes before the entries: an element that asks for its owner while it ends then
    // gets null instead of a list that is half destroyed.
    fOwnerToken.reset();
    fItems.clear();
}

HRESULT TAvaInterfaceList::QueryInterface(const GUID& riid, void** obj)
{
    // The list interface answers for the persistent interface and the identity as well.
    if (SameGuid(riid, IAvaInterfaceList::iid) || SameGuid(riid, IAvaPersistentInterface::iid) ||
        SameGuid(riid, IInterface::iid)) {
        if (obj == nullptr) return E_POINTER;
        *obj = static_cast<IAvaInterfaceList*>(this);
        AddRef();
        return S_OK;
    }
    return TAvaPersistent::QueryInterface(riid, obj);
}

// Valid indexes run from 0 to size - 1, so an empty list rejects every index.
void TAvaInterfaceList::CheckIndex(std::int32_t Index) const
{
    if (Index < 0 || Index >= static_cast<std::int32_t>(fItems.size()))
        throw EListError(Format(kListIndexError, {Index}));
}

ComPtr<IInterface> TAvaInterfaceList::GetItems(std::int32_t Index)
{
    CheckIndex(Index);
    return fItems[static_cast<std::size_t>(Index)];
}

void TAvaInterfaceList::SetCount(std::int32_t Value)
{
    if (Value < 0) throw EListError(Format(kListCountError, {Value}));
    // Growing appends null entries: from 2 to 4, GetItems(2) and GetItems(3) return null until
    // SetItems fills them. Shrinking releases the entries at the end.
    fItems.resize(static_cast<std::size_t>(Value));
}

// Replaces the reference only; setting the owner and marking the list modified happen in Add.
void TAvaInterfaceList::SetItems(std::int32_t Index, IInterface* Value)
{
    CheckIndex(Index);
    fItems[static_cast<std::size_t>(Index)].reset(Value);
}

std::int32_t TAvaInterfaceList::Add(IInterface* Item)
{
    // The entry's reference comes first, so that a new object with no reference yet lives on.
    const ComPtr<IInterface>& entry = fItems.emplace_back(Item);
    // An entry that does not answer the list item interface is still kept, just without an owner
    // link.
    if (auto element = entry.As<IAvaInterfaceListItem>())
        element->SetOwner(static_cast<IAvaInterfaceList*>(this));
    SetModified(true);
    return static_cast<std::int32_t>(fItems.size()) - 1;
}

void TAvaInterfaceList::Clear()
{
    // Save has to run while the entries are still in place. LoadList starts with Clear, so loading
    // into a modified list first runs Save on it.
    if (GetModified()) {
        Save();
        SetModified(false);
    }
    // Entries go after the vector is emptied: an element's end may look at the list.
    std::vector<ComPtr<IInterface>> gone;
    gone.swap(fItems);
    gone.clear();
    // Emptying counts as a change, even for a list that was empty before.
    SetModified(true);
}

// --- TCommonGXmlBroker --------------------------------------------------------------------

std::int32_t TCommonGXmlBroker::GXmlDateToDate(std::string_view AText, std::int32_t ADefault)
{
    return GaebXmlDateToInt(AText, ADefault);
}

std::int32_t TCommonGXmlBroker::GXmlTimeToTime(std::string_view AText, std::int32_t ADefault)
{
    return GaebXmlTimeToInt(AText, ADefault);
}

bool TCommonGXmlBroker::GXmlYesToBoolean(std::string_view AText) { return GaebXmlYesToBoolean(AText); }

// Without a toolbox object, or with a value that Accepts refuses, the load ends without an error
// before LoadFrom runs. The local reference holds the toolbox object until LoadFrom returns.
void TCommonGXmlBroker::Load(TAvaPersistent* AValue)
{
    if (AValue == nullptr) return;
    ComPtr<IGXmlDispatch> toolbox = Toolbox();
    if (!toolbox || !Accepts(AValue)) return;
    LoadFrom(AValue, toolbox.get());
}

std::string TCommonGXmlBroker::ReadText(IGXmlDispatch* AToolbox, int ASlot)
{
    std::string text = Utf16ToUtf8(GXmlGet<std::u16string>(AToolbox, ASlot));
    // The limit counts characters but resize takes bytes, so Utf8PrefixBytes converts: with a
    // limit of 3, "Maß" would keep its 4 bytes. Cutting at the bare number could split a
    // character.
    text.resize(Utf8PrefixBytes(text, kGXmlShortTextChars));
    return text;
}

std::int32_t TCommonGXmlBroker::ReadTextAsInt(IGXmlDispatch* AToolbox, int ASlot)
{
    std::int32_t value = 0;
    // Text that is no integer, the empty text included, gives 0 and so looks the same as a real
    // "0". A failing member still raises.
    return TryStrToInt(ReadText(AToolbox, ASlot), value) ? value : 0;
}

// A member can succeed and still deliver a null pointer; raising here lets callers use the result
// without a check.
ComPtr<IGXmlDispatch> TCommonGXmlBroker::ReadObject(IGXmlDispatch* AToolbox, int ASlot)
{
    ComPtr<IGXmlDispatch> object = GXmlGet<ComPtr<IGXmlDispatch>>(AToolbox, ASlot);
    if (!object) throw EGXmlToolboxError(Format(kNoSubObject, {ASlot}), E_POINTER);
    return object;
}

void TCommonGXmlBroker::LoadSubObject(IAvaPersistentInterface* ATarget, IGXmlDispatch* AToolbox, int ASlot)
{
    // The count is read from the sub-object itself, not from AToolbox. With no elements the target
    // is left as it was. The object asked for here is released once the condition is evaluated.
    if (GXmlCount(ReadObject(AToolbox, ASlot).get()) <= 0) return;
    // The member is asked again for the object the target keeps.
    ComPtr<IGXmlDispatch> object = ReadObject(AToolbox, ASlot);
    // Data and format must be set before Load, since Perform picks the broker by the format and
    // passes the data on to it.
    ATarget->SetData(object.get());
    ATarget->SetLoadFormat(TAvaLoadFormat::alfGXml);
    ATarget->Load();
}

// The list is emptied even when the cursor has no elements, so old entries never mix with loaded
// ones.
void TCommonGXmlBroker::LoadList(IAvaInterfaceList* AList, IGXmlDispatch* ACursor, TAvaClass AElementClass)
{
    AList->Clear();
    if (GXmlCount(ACursor) <= 0) return;
    // The count only decides whether to start; the cursor ends the loop. With two elements,
    // GXmlFirst makes the first current, GXmlNext the second, and the following GXmlNext returns
    // false.
    for (bool current = GXmlFirst(ACursor); current; current = GXmlNext(ACursor)) {
        ComPtr<IInterface> element = AElementClass->Create();
        // Added before it is loaded, so the element already has its owner while its broker runs.
        AList->Add(element.get());
        ComPtr<IAvaPersistentInterface> value = element.As<IAvaPersistentInterface>();
        // Every element receives the same cursor, not one of its own, so it must finish loading
        // before GXmlNext moves on.
        value->SetData(ACursor);
        value->SetLoadFormat(TAvaLoadFormat::alfGXml);
        value->Load();
    }
}

// --- registries ---------------------------------------------------------------------------

TBrokerRegistryItem& TBrokerRegistry::Add() { return fItems.emplace_back(); }

TBrokerRegistryItem& TBrokerRegistry::Items(std::int32_t Index)
{
    if (Index < 0 || Index >= Count()) throw EListError(Format(kListIndexError, {Index}));
    return fItems[static_cast<std::size_t>(Index)];
}

// Goes through Items and so shares its range check: it replaces an existing entry and cannot
// append one.
void TBrokerRegistry::SetItems(std::int32_t Index, const TBrokerRegistryItem& Value) { Items(Index) = Value; }

TBrokerRegistry* DBBrokerRegistry() { return gDBBrokerRegistry.get(); }
TBrokerRegistry* XmlBrokerRegistry() { return gXmlBrokerRegistry.get(); }

void RegisterDBBroker(TAvaClass AClass, TAvaClass ABroker) { Register(gDBBrokerRegistry, AClass, ABroker); }
void RegisterXmlBroker(TAvaClass AClass, TAvaClass ABroker) { Register(gXmlBrokerRegistry, AClass, ABroker); }

void RegisterBrokers(TAvaClass AClass, TAvaClass ADBBroker, TAvaClass AXmlBroker)
{
    if (AClass == nullptr) {
        KwAssertFailed(kClassNotAssigned, __FILE__, __LINE__);
        return;
    }
    // The class is checked once for both, the brokers one by one in Register, so the two
    // registries need not hold the same classes.
    RegisterDBBroker(AClass, ADBBroker);
    RegisterXmlBroker(AClass, AXmlBroker);
}

TAvaClass FindDBBroker(const std::type_info& AClass) { return Find(gDBBrokerRegistry, AClass); }
TAvaClass FindXmlBroker(const std::type_info& AClass) { return Find(gXmlBrokerRegistry, AClass); }
// Looks up by the type the class object describes, so both forms of the lookup find the same
// entry; a null class gives null.
TAvaClass FindDBBroker(TAvaClass AClass) { return AClass ? FindDBBroker(AClass->Type) : nullptr; }
TAvaClass FindXmlBroker(TAvaClass AClass) { return AClass ? FindXmlBroker(AClass->Type) : nullptr; }

void AvaCommonDataMapperInitialization() noexcept
{
    // None at start; a list started again after its end finds them freed already.
    gDBBrokerRegistry.reset();
    gXmlBrokerRegistry.reset();
}

// From here on lookups give null, and objects without a broker of their own no longer load or
// save. A later registration would create a new registry.
void AvaCommonDataMapperFinalization() noexcept
{
    gDBBrokerRegistry.reset();
    gXmlBrokerRegistry.reset();
}

void AvaCommonDataMapperResetForTests() noexcept { AvaCommonDataMapperFinalization(); }

}  // namespace kw
