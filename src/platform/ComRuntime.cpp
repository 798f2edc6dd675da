/*
 * Keeps error information per thread, and one process-wide table under a single mutex for the
 * class factories and the live object count. A factory is registered under a cookie, found by a
 * scan for its CLSID and removed by that cookie. The object count is kept beside them, and its
 * return to zero runs a handler once the mutex is free.
 */
#include "ComRuntime.h"

#include <map>
#include <mutex>

namespace kw {

namespace {

thread_local std::optional<TComErrorInfo> tErrorInfo;

struct TClassEntry {
    GUID Clsid;
    ComPtr<IClassFactory> Factory;
};

struct TClassTable {
    std::mutex Lock;
    std::map<uint32_t, TClassEntry> Entries;
    uint32_t NextCookie = 1;
    int Objects = 0;
    std::function<void()> LastObjectGone;
};

TClassTable& Table()
{
    static TClassTable* table = new TClassTable;  // outlives every static object
    return *table;
}

}  // namespace

void SetErrorInfo(const TComErrorInfo& info)
{
    tErrorInfo = info;
}

std::optional<TComErrorInfo> GetErrorInfo()
{
    // Moving out of an optional leaves it engaged, so the reset below is what makes a second call
    // return nullopt.
    std::optional<TComErrorInfo> info = std::move(tErrorInfo);
    tErrorInfo.reset();
    return info;
}

void ClearErrorInfo()
{
    tErrorInfo.reset();
}

HRESULT CoRegisterClassObject(const GUID& clsid, IClassFactory* factory, uint32_t* cookie)
{
    if (factory == nullptr || cookie == nullptr) return E_INVALIDARG;
    TClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    // The map is keyed by cookie, so a duplicate CLSID is found only by scanning; a refused call
    // leaves the caller's cookie unchanged.
    for (const auto& [key, entry] : t.Entries)
        if (SameGuid(entry.Clsid, clsid)) return E_INVALIDARG;
    *cookie = t.NextCookie++;
    t.Entries.emplace(*cookie, TClassEntry{clsid, ComPtr<IClassFactory>(factory)});
    return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie)
{
    // Declared before the guard and so destroyed after it; a factory destructor calling back into
    // this table would otherwise lock the mutex twice.
    ComPtr<IClassFactory> dropped;  // released outside the lock
    TClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    auto it = t.Entries.find(cookie);
    if (it == t.Entries.end()) return E_INVALIDARG;
    dropped = std::move(it->second.Factory);
    t.Entries.erase(it);
    return S_OK;
}

HRESULT CoGetClassObject(const GUID& clsid, ComPtr<IClassFactory>& factory)
{
    TClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    for (const auto& [key, entry] : t.Entries) {
        if (SameGuid(entry.Clsid, clsid)) {
            factory = entry.Factory;
            return S_OK;
        }
    }
    return REGDB_E_CLASSNOTREG;
}

int ComFactoryCount()
{
    TClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    return static_cast<int>(t.Entries.size());
}

int ComObjectCount()
{
    TClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    return t.Objects;
}

void ComObjectCreated()
{
    TClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    ++t.Objects;
}

void ComObjectDestroyed()
{
    std::function<void()> handler;
    {
        TClassTable& t = Table();
        std::lock_guard<std::mutex> guard(t.Lock);
        // With two objects, the first death leaves 1 and copies nothing; the second reaches 0 and
        // copies the handler, which may then use the table itself. An extra call at 0 changes
        // nothing.
        if (t.Objects > 0 && --t.Objects == 0) handler = t.LastObjectGone;
    }
    if (handler) handler();
}

void SetLastObjectGoneHandler(std::function<void()> handler)
{
    TClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    t.LastObjectGone = std::move(handler);
}

}  // namespace kw
