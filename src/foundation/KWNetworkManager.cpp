/*
 * Keeps the network and internet flags current by asking the network list once and then listening
 * to its events. The constructor queries first and registers the object as event receiver last;
 * the destructor uses the provider and the cookie gained there to unregister. After that the
 * connectivity event alone rewrites the two atomic flags, using the same network test as the first
 * read.
 */
#include "KWNetworkManager.h"

#include "Exception.h"
#include "Format.h"

namespace kw {

namespace {

// The first Windows version with the network list.
constexpr int32_t kNetworkListMinOsVersion = 6;

// Success codes other than S_OK, such as S_FALSE, pass. A failure gives a text like "IsConnected:
// 0x80004005".
void Check(HRESULT hr, const char* call)
{
    if (FAILED(hr)) throw Exception(Format("%s: 0x%.8x", {call, static_cast<uint32_t>(hr)}));
}

}  // namespace

bool ConnectivityHasNetwork(uint32_t Connectivity)
{
    // Both bits are needed to rule out a network: IPv4 without traffic beside a working IPv6 still
    // counts as connected.
    constexpr uint32_t bothNoTraffic = NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_NOTRAFFIC;
    if (Connectivity == NLM_CONNECTIVITY_DISCONNECTED) return false;
    return (Connectivity & bothNoTraffic) != bothNoTraffic;
}

TKWNetworkManager::TKWNetworkManager()
{
    if (kOsMajorVersion >= kNetworkListMinOsVersion) Connect();
}

TKWNetworkManager::~TKWNetworkManager()
{
    if (kOsMajorVersion >= kNetworkListMinOsVersion) Disconnect();
}

void TKWNetworkManager::Connect()
{
    // Already registered: a second Advise would overwrite the cookie that the first registration
    // needs for its Unadvise.
    if (FCookie > 0) return;
    FNetworkListManager = CreateNetworkListProvider();
    bool internet = false;
    Check(FNetworkListManager->IsConnectedToInternet(internet), "IsConnectedToInternet");
    FHasInternetConnection = internet;
    bool connected = false;
    Check(FNetworkListManager->IsConnected(connected), "IsConnected");
    if (connected) {
        uint32_t connectivity = 0;
        Check(FNetworkListManager->GetConnectivity(connectivity), "GetConnectivity");
        FHasNetworkConnection = ConnectivityHasNetwork(connectivity);
    } else {
        FHasNetworkConnection = false;
    }
    int32_t cookie = 0;
    // Registered last, because an exception from a query above ends the constructor without
    // running the destructor, and a registration made earlier would then point at a dead object.
    if (SUCCEEDED(FNetworkListManager->Advise(this, cookie))) FCookie = cookie;
}

void TKWNetworkManager::Disconnect() noexcept
{
    if (FCookie == 0 || !FNetworkListManager) return;
    if (SUCCEEDED(FNetworkListManager->Unadvise(FCookie))) {
        FCookie = 0;
        FNetworkListManager.reset();
    }
}

HRESULT TKWNetworkManager::QueryInterface(const GUID& riid, void** obj)
{
    return QueryInterfaceOver<INetworkEvents>(this, riid, obj);
}

// Counted only for the interface's rules: the owner deletes the object.
uint32_t TKWNetworkManager::AddRef() { return refCount_.fetch_add(1) + 1; }
uint32_t TKWNetworkManager::Release() { return refCount_.fetch_sub(1) - 1; }

HRESULT TKWNetworkManager::NetworkAdded(const GUID&) { return S_OK; }
HRESULT TKWNetworkManager::NetworkDeleted(const GUID&) { return S_OK; }

HRESULT TKWNetworkManager::NetworkConnectivityChanged(const GUID&, uint32_t newConnectivity)
{
    if (newConnectivity == NLM_CONNECTIVITY_DISCONNECTED) {
        FHasInternetConnection = false;
        FHasNetworkConnection = false;
        return S_OK;
    }
    bool internet = false;
    // A failed query keeps the last internet flag, while the network flag below still follows the
    // event's value.
    if (FNetworkListManager && SUCCEEDED(FNetworkListManager->IsConnectedToInternet(internet))) {
        FHasInternetConnection = internet;
    }
    FHasNetworkConnection = ConnectivityHasNetwork(newConnectivity);
    return S_OK;
}

HRESULT TKWNetworkManager::NetworkPropertyChanged(const GUID&, uint32_t) { return S_OK; }

}  // namespace kw
