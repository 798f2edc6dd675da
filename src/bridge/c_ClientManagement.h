// The process-wide client registry of the exported functions: one item per registered
// host process, holding its client GUID, its capability processor and the sibling wrappers
// its requests used. Host's calling thread only; nothing here is locked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "UiHook.h"
#include "c_AVAProcessor.h"
#include "dm_SiblingDll.h"
#include "kw_com.h"

namespace kw {

// Caption and text of the box shown when a request names no installed product version.
inline constexpr const char* NorvaneBoxCaption = "Norvane";
inline constexpr const char* TorvikVersionNotFoundText = "Torvik in Version %s nicht gefunden";

class TClientCollectionItem {
public:
    // A new item of the process APID with a new client GUID.
    explicit TClientCollectionItem(uint32_t APID);
    // Releases what FreeResources has not released yet; never throws.
    ~TClientCollectionItem();
    TClientCollectionItem(const TClientCollectionItem&) = delete;
    TClientCollectionItem& operator=(const TClientCollectionItem&) = delete;

    uint32_t PID() const { return FPID; }
    const GUID& UID() const { return FUID; }
    TAVAProcessor* Processor() const { return FProcessor.get(); }
    // The wrapper this item holds for a sibling kind; nullptr when the slot is empty.
    TdmSiblingDll* Slot(TSiblingKind AKind) const { return FSlots[static_cast<size_t>(AKind)]; }
    // Puts a wrapper into a slot (the item then owns it). For tests of the free sequence.
    void SetSlot(TSiblingKind AKind, TdmSiblingDll* AWrapper) { FSlots[static_cast<size_t>(AKind)] = AWrapper; }

    // Parses ARequest and forwards it to the sibling of its function; 1 when forwarded, else
    // 0. Failures after the parse are shown (message box, message dialog or exception
    // dialog); exceptions before it propagate.
    int ProcessRequest(HWND appHandle, const VARIANT& ARequest, VARIANT& AResponse, const VARIANT& APath);
    // Puts the capability answer into AResponse for any request that carries request data;
    // 1 when the answer is not empty, else 0.
    int ProcessInformation(const VARIANT& ARequest, VARIANT& AResponse, const VARIANT& APath);

    // Frees the processor, then unregisters and frees each wrapper in the order Fennick,
    // Jandor, Garrow, Holbeck, Mornik, Kelbrin, Lodmar, each step under its own guard so
    // that one failing sibling does not keep the others registered. False when a step raised.
    bool FreeResources() noexcept;

private:
    // Dispatch steps 1-5 of one sibling; false when the forward ended early.
    bool Forward(TSiblingKind AKind, const std::string& AFolder, const VARIANT& ARequest, VARIANT& AResponse);

    uint32_t FPID;
    GUID FUID;
    std::unique_ptr<TAVAProcessor> FProcessor;
    std::array<TdmSiblingDll*, SiblingKindCount> FSlots{};  // owned; same objects as the unit globals
};

class TClientCollection {
public:
    TClientCollection() = default;
    TClientCollection(const TClientCollection&) = delete;
    TClientCollection& operator=(const TClientCollection&) = delete;

    // The item of APID (last match wins); appends a new one when none matches.
    TClientCollectionItem& GetItemForPID(uint32_t APID);
    // The item whose GUID equals AUID in all 16 bytes (last match wins); nullptr when none.
    TClientCollectionItem* GetItemForUID(const GUID& AUID);
    // Frees the item's resources and removes it; false when a free step raised.
    bool FreeItem(TClientCollectionItem* AItem) noexcept;

    int Count() const { return static_cast<int>(FItems.size()); }
    TClientCollectionItem& Items(int AIndex) { return *FItems.at(static_cast<size_t>(AIndex)); }

    ~TClientCollection();

private:
    std::vector<std::unique_ptr<TClientCollectionItem>> FItems;
};

// The registry, created on first use; nullptr when it cannot be created.
TClientCollection* GetClientCollection() noexcept;
// Unit finalisation: frees the registry with all its items (and their wrappers).
void FinalizeClientCollection() noexcept;

}  // namespace kw
