/*
 * Answers connectivity queries from one picture of the machine, taken when a provider is
 * constructed. Interface addresses are gathered first, then the routing tables are read for the
 * address families found, and each query derives its answer from those four flags. A later network
 * change therefore shows only in a newly created provider. Creation goes through a replaceable
 * factory shared by the process under a mutex.
 */
#include "NetworkList.h"

#include <fstream>
#include <ifaddrs.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <sstream>
#include <string>
#include <sys/socket.h>

namespace kw {

namespace {

struct Snapshot {
    bool ipv4 = false, ipv6 = false;                // a non-loopback interface is up with such an address
    bool ipv4Route = false, ipv6Route = false;  // a default route exists
};

// Default routes from the kernel's routing tables (files; no traffic is sent).
bool HasDefaultRoute4()
{
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string iface, dest, gateway;
        unsigned flags = 0;
        // Flags are hexadecimal text, hence std::hex; a line that does not parse is skipped.
        if (!(f >> iface >> dest >> gateway >> std::hex >> flags)) continue;
        if (dest == "00000000" && (flags & 0x1u) != 0) return true;  // RTF_UP
    }
    return false;
}

bool HasDefaultRoute6()
{
    std::ifstream in("/proc/net/ipv6_route");
    std::string dest, prefix, src, srcPrefix, next, metric, refs, use, flags, iface;
    while (in >> dest >> prefix >> src >> srcPrefix >> next >> metric >> refs >> use >> flags >> iface) {
        // Zero destination with prefix 00 is ::/0; such an entry on lo leads nowhere outside.
        if (dest == std::string(32, '0') && prefix == "00" && iface != "lo") return true;
    }
    return false;
}

Snapshot TakeSnapshot()
{
    Snapshot s;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // An interface without an address can be listed with a null ifa_addr, so this test
            // comes first.
            if (!a->ifa_addr || (a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
            if (a->ifa_addr->sa_family == AF_INET) s.ipv4 = true;
            if (a->ifa_addr->sa_family == AF_INET6) s.ipv6 = true;
        }
        ::freeifaddrs(list);
    }
    // A route counts only with an address of its family; if getifaddrs fails, all four flags stay
    // false.
    s.ipv4Route = s.ipv4 && HasDefaultRoute4();
    s.ipv6Route = s.ipv6 && HasDefaultRoute6();
    return s;
}

class SnapshotProvider final : public INetworkListProvider {
public:
    SnapshotProvider() : s_(TakeSnapshot()) {}

    HRESULT IsConnectedToInternet(bool& connected) override
    {
        connected = s_.ipv4Route || s_.ipv6Route;
        return S_OK;
    }
    HRESULT IsConnected(bool& connected) override
    {
        connected = s_.ipv4 || s_.ipv6;
        return S_OK;
    }
    HRESULT GetConnectivity(uint32_t& c) override
    {
        c = NLM_CONNECTIVITY_DISCONNECTED;
        // Each family adds one flag: IPv4 with a route and IPv6 without give 0x0040 | 0x0200 =
        // 0x0240.
        if (s_.ipv4) c |= s_.ipv4Route ? NLM_CONNECTIVITY_IPV4_INTERNET : NLM_CONNECTIVITY_IPV4_LOCALNETWORK;
        if (s_.ipv6) c |= s_.ipv6Route ? NLM_CONNECTIVITY_IPV6_INTERNET : NLM_CONNECTIVITY_IPV6_LOCALNETWORK;
        return S_OK;
    }
    HRESULT Advise(INetworkEvents* sink, int32_t& cookie) override
    {
        if (!sink) return E_POINTER;
        // Incremented before use, so the first number is 1, and Unadvise does not free a number
        // for reuse.
        cookie = ++lastCookie_;
        sinks_[cookie] = sink;
        return S_OK;
    }
    HRESULT Unadvise(int32_t cookie) override { return sinks_.erase(cookie) ? S_OK : E_INVALIDARG; }

private:
    Snapshot s_;
    int32_t lastCookie_ = 0;
    std::map<int32_t, ComPtr<INetworkEvents>> sinks_;
};

std::mutex g_mu;
TNetworkListProviderFactory g_factory;  // guarded by g_mu

}  // namespace

TNetworkListProviderFactory SetNetworkListProviderFactory(TNetworkListProviderFactory factory)
{
    std::lock_guard lock(g_mu);
    std::swap(g_factory, factory);
    return factory;
}

std::unique_ptr<INetworkListProvider> CreateNetworkListProvider()
{
    TNetworkListProviderFactory factory;
    {
        std::lock_guard lock(g_mu);
        // Copied so that the factory runs without the lock and may itself call
        // SetNetworkListProviderFactory without deadlock.
        factory = g_factory;
    }
    if (factory) return factory();
    return std::make_unique<SnapshotProvider>();
}

}  // namespace kw
