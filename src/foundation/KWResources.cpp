/*
 * Lists the entries of a resource container as items and copies an item's bytes out when they are
 * first asked for. LoadFromModule holds the module and builds the list, FindResource picks an item
 * from it, and ResourceData goes back through the item's owner to the module for the bytes. Items
 * point at their collection and belong to it: Clear or a further successful load frees them
 * together with their data, so no item pointer may be kept across either.
 */
#include "KWResources.h"

#include <algorithm>

#include "Exception.h"
#include "Locale.h"

namespace kw {

namespace {

// The system's resource lookup takes a numeric id as "#digits".
std::string LookupText(const std::string& text)
{
    // The text "10" becomes "#10"; an empty text or one with any other character passes unchanged.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? "#" + text : text;
}

}  // namespace

TResourceData::TResourceData(const void* pData, std::size_t lwSize)
    : FMemoryStream(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + lwSize)
{
}

TResourceItem::TResourceItem(TResourceCollection* AResCollection, std::string AType, std::string AName,
                             uint16_t ALanguage)
    : FOwner(AResCollection), FLanguage(ALanguage), FResourceName(std::move(AName)), FResourceType(std::move(AType))
{
    if (!FOwner) throw Exception("Resource Collection not assigned.");
}

TResourceData* TResourceItem::ResourceData()
{
    if (FResourceData) return FResourceData.get();
    if (!FOwner || !FOwner->Module()) return nullptr;
    const TResourceContainer& module = *FOwner->Module();
    const TResourceEntry* entry = module.Find(LookupText(FResourceType), LookupText(FResourceName), FLanguage);
    if (!entry || entry->size == 0) return nullptr;
    FResourceData = std::make_unique<TResourceData>(module.Data(*entry), entry->size);
    // The flag describes the kept bytes, and these are a fresh copy; left set, it would tell a
    // reader that they are decoded already.
    FDecoded = false;
    return FResourceData.get();
}

void TResourceItem::ReleaseData() noexcept
{
    FResourceData.reset();
    FDecoded = false;
}

TResourceCollection::~TResourceCollection() { Clear(); }

void TResourceCollection::Clear() noexcept { FItems.clear(); }

void TResourceCollection::LoadFromFile(const std::string& AFileName)
{
    if (TResourceModule module = LoadResourceContainer(AFileName)) LoadFromModule(std::move(module));
}

void TResourceCollection::LoadFromModule(TResourceModule AModuleHandle)
{
    if (!AModuleHandle) return;
    // Built aside and put in place at the end, so an exception while listing leaves the old module
    // and items untouched. The handle is moved only after the loop, which still walks its entries.
    std::vector<std::unique_ptr<TResourceItem>> items;
    items.reserve(AModuleHandle->Entries().size());
    for (const TResourceEntry& e : AModuleHandle->Entries())
        items.push_back(std::make_unique<TResourceItem>(this, ResourceIdText(e.type), ResourceIdText(e.name), e.language));
    FModule = std::move(AModuleHandle);
    FItems = std::move(items);
}

TResourceItem* TResourceCollection::FindResource(const std::string& AType, const std::string& AName,
                                                 uint16_t ALanguage) const
{
    TResourceItem* neutral = nullptr;
    for (const auto& item : FItems) {
        if (item->ResourceType() != AType || item->ResourceName() != AName) continue;
        if (item->Language() == ALanguage) return item.get();
        // Only noted, as an exact match may still follow: with items in the languages 0, 1033 and
        // 1031 and 1031 asked for, the third one wins.
        if (item->Language() == 0) neutral = item.get();
    }
    return neutral;
}

uint16_t TResourceCollection::SystemDefaultLanguage() { return static_cast<uint16_t>(GetSystemDefaultLCID() & 0xFFFF); }

uint16_t TResourceCollection::UserDefaultLanguage() { return static_cast<uint16_t>(GetUserDefaultLCID() & 0xFFFF); }

}  // namespace kw
