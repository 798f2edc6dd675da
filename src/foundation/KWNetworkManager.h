// Keeps two process-wide flags up to date: whether the computer has a network connection and
// whether it reaches the internet. Read once from the network list when made, then updated by
// its connectivity events. Made and freed by the system information; the events arrive on the
// thread that made it, the flags are read without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "NetworkList.h"

namespace kw {

// Network test of a connectivity value: false for 0 and when both no-traffic bits are set.
bool ConnectivityHasNetwork(uint32_t Connectivity);

class TKWNetworkManager final : public INetworkEvents {
public:
    // Reads the flags and registers for events (on an operating system of major version 6 or
    // later). A failing query raises Exception with the call's error; a refused registration
    // leaves the object unregistered with its first flags.
    TKWNetworkManager();
    // Unregisters. The owner's delete ends the object's life, not interface counts.
    ~TKWNetworkManager();
    TKWNetworkManager(const TKWNetworkManager&) = delete;
    TKWNetworkManager& operator=(const TKWNetworkManager&) = delete;

    bool HasInternetConnection() const { return FHasInternetConnection.load(); }
    bool HasNetworkConnection() const { return FHasNetworkConnection.load(); }
    // The registration number at the network list; 0 when not registered.
    int32_t Cookie() const { return FCookie; }

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT NetworkAdded(const GUID& networkId) override;
    HRESULT NetworkDeleted(const GUID& networkId) override;
    // 0 clears both flags without a query; else the internet flag is asked afresh and the
    // network flag is the network test of the value.
    HRESULT NetworkConnectivityChanged(const GUID& networkId, uint32_t newConnectivity) override;
    HRESULT NetworkPropertyChanged(const GUID& networkId, uint32_t flags) override;

private:
    void Connect();
    void Disconnect() noexcept;

    std::unique_ptr<INetworkListProvider> FNetworkListManager;
    int32_t FCookie = 0;
    std::atomic<bool> FHasInternetConnection{false};
    std::atomic<bool> FHasNetworkConnection{false};
    std::atomic<uint32_t> refCount_{0};
};

}  // namespace kw
