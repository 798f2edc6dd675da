// The network list of the system: whether the computer has a network connection and reaches the
// internet, and a registration point for connectivity events. The default provider takes one
// snapshot of the interfaces and routes and sends no traffic; it raises no events (this system
// has no such notification). Tests install a provider of their own. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Interfaces.h"

namespace kw {

// Connectivity flags (a bit set; 0 = disconnected).
inline constexpr uint32_t NLM_CONNECTIVITY_DISCONNECTED = 0x0000;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV4_NOTRAFFIC = 0x0001;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV6_NOTRAFFIC = 0x0002;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV4_SUBNET = 0x0010;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV4_LOCALNETWORK = 0x0020;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV4_INTERNET = 0x0040;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV6_SUBNET = 0x0100;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV6_LOCALNETWORK = 0x0200;
inline constexpr uint32_t NLM_CONNECTIVITY_IPV6_INTERNET = 0x0400;

// The major version of the operating system as the framework compares it (10 here).
inline constexpr int32_t kOsMajorVersion = 10;

// The event sink of the network list; methods in their slot order (IInterface holds 0-2).
struct INetworkEvents : IInterface {
    static constexpr GUID iid = MakeGuid("{DCB00004-570F-4A9B-8D69-199FDBA5723B}");
    virtual HRESULT NetworkAdded(const GUID& networkId) = 0;
    virtual HRESULT NetworkDeleted(const GUID& networkId) = 0;
    virtual HRESULT NetworkConnectivityChanged(const GUID& networkId, uint32_t newConnectivity) = 0;
    virtual HRESULT NetworkPropertyChanged(const GUID& networkId, uint32_t flags) = 0;

protected:
    ~INetworkEvents() = default;
};

// The manager behind the network list. Queries return S_OK or a failure HRESULT.
class INetworkListProvider {
public:
    virtual ~INetworkListProvider() = default;
    virtual HRESULT IsConnectedToInternet(bool& connected) = 0;
    virtual HRESULT IsConnected(bool& connected) = 0;
    virtual HRESULT GetConnectivity(uint32_t& connectivity) = 0;
    // Registers the sink for connectivity events (a counted reference is kept) and gives its
    // registration number (> 0); Unadvise drops it. A failure leaves nothing registered.
    virtual HRESULT Advise(INetworkEvents* sink, int32_t& cookie) = 0;
    virtual HRESULT Unadvise(int32_t cookie) = 0;
};

using TNetworkListProviderFactory = std::function<std::unique_ptr<INetworkListProvider>()>;
// Installs the factory of new providers and returns the previous one; an empty factory
// returns to the system snapshot.
TNetworkListProviderFactory SetNetworkListProviderFactory(TNetworkListProviderFactory factory);
// A new provider from the installed factory.
std::unique_ptr<INetworkListProvider> CreateNetworkListProvider();

}  // namespace kw
