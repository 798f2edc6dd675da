// The resources of a loaded resource container as a list of items (type, name, language),
// found by type, name and language, with each item's bytes read on request and kept until
// released. One thread at a time per collection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ResourceContainer.h"

namespace kw {

class TResourceCollection;

// One resource's bytes, copied out of the container, with a read position (0 after creation).
class TResourceData {
public:
    TResourceData(const void* pData, std::size_t lwSize);
    TResourceData(const TResourceData&) = delete;
    TResourceData& operator=(const TResourceData&) = delete;

    std::vector<uint8_t>& Content() noexcept { return FMemoryStream; }
    std::size_t Position() const noexcept { return FPosition; }
    void Seek(std::size_t position) noexcept { FPosition = position < FMemoryStream.size() ? position : FMemoryStream.size(); }

private:
    std::vector<uint8_t> FMemoryStream;
    std::size_t FPosition = 0;
};

class TResourceItem {
public:
    // Throws Exception "Resource Collection not assigned." when AResCollection is null.
    TResourceItem(TResourceCollection* AResCollection, std::string AType, std::string AName, uint16_t ALanguage);
    TResourceItem(const TResourceItem&) = delete;
    TResourceItem& operator=(const TResourceItem&) = delete;

    uint16_t Language() const noexcept { return FLanguage; }
    const std::string& ResourceName() const noexcept { return FResourceName; }
    const std::string& ResourceType() const noexcept { return FResourceType; }

    // The bytes: read from the owner's module on the first request and kept (the same object
    // until ReleaseData). nullptr when the owner has no module, the resource is not in it in
    // exactly this item's language, or it is empty.
    TResourceData* ResourceData();
    // Frees the kept bytes (and clears Decoded); the next request reads them again.
    void ReleaseData() noexcept;

    // Whether a reader has already decoded the kept bytes in place; cleared with them.
    bool Decoded() const noexcept { return FDecoded; }
    void SetDecoded(bool value) noexcept { FDecoded = value; }

private:
    TResourceCollection* FOwner;
    uint16_t FLanguage;
    std::string FResourceName;
    std::string FResourceType;
    std::unique_ptr<TResourceData> FResourceData;
    bool FDecoded = false;
};

class TResourceCollection {
public:
    TResourceCollection() = default;
    TResourceCollection(const TResourceCollection&) = delete;
    TResourceCollection& operator=(const TResourceCollection&) = delete;
    ~TResourceCollection();

    // Frees the items (the module stays held).
    void Clear() noexcept;
    // Reads the container file and lists its resources; a file that cannot be read as a
    // container leaves the collection as it was.
    void LoadFromFile(const std::string& AFileName);
    // Holds the module (dropping the one held before) and lists its resources in their
    // order; a null module does nothing.
    void LoadFromModule(TResourceModule AModuleHandle);
    // The first item of type and name (compared exactly) in ALanguage; else the last one in
    // the neutral language 0; else nullptr.
    TResourceItem* FindResource(const std::string& AType, const std::string& AName, uint16_t ALanguage) const;

    std::size_t Count() const noexcept { return FItems.size(); }
    TResourceItem* Items(std::size_t index) const { return FItems.at(index).get(); }
    const TResourceModule& Module() const noexcept { return FModule; }

    // Low 16 bits of the system's and the user's default locale ids.
    static uint16_t SystemDefaultLanguage();
    static uint16_t UserDefaultLanguage();

private:
    std::vector<std::unique_ptr<TResourceItem>> FItems;
    TResourceModule FModule;
};

}  // namespace kw
