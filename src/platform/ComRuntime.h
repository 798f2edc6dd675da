// The in-process half of our COM stand-in: per-thread error information, the class table
// (one factory per CLSID, serving many objects) and the counts of live objects and
// registered factories that decide when a server may end. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Interfaces.h"

namespace kw {

// What a failed call tells beside its HRESULT. Texts are UTF-8.
struct TComErrorInfo {
    std::string Description;
    std::string Source;
    GUID Guid{};
    uint32_t HelpContext = 0;

    friend bool operator==(const TComErrorInfo& a, const TComErrorInfo& b)
    {
        return a.Description == b.Description && a.Source == b.Source && SameGuid(a.Guid, b.Guid) &&
               a.HelpContext == b.HelpContext;
    }
};

// Sets the calling thread's error information (replacing any earlier one).
void SetErrorInfo(const TComErrorInfo& info);
// Takes the calling thread's error information: nullopt when none is set; afterwards none is.
std::optional<TComErrorInfo> GetErrorInfo();
void ClearErrorInfo();

struct IClassFactory : IInterface {
    static constexpr GUID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    // A new object, asked for the interface riid; CLASS_E_NOAGGREGATION when outer is set.
    virtual HRESULT CreateInstance(IInterface* outer, const GUID& riid, void** obj) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// Registers factory for clsid (one factory serves every object; the table holds a
// reference). E_INVALIDARG when clsid already has one. cookie receives the handle for
// CoRevokeClassObject.
HRESULT CoRegisterClassObject(const GUID& clsid, IClassFactory* factory, uint32_t* cookie);
HRESULT CoRevokeClassObject(uint32_t cookie);
// The registered factory of clsid in this process; REGDB_E_CLASSNOTREG when there is none.
HRESULT CoGetClassObject(const GUID& clsid, ComPtr<IClassFactory>& factory);

// Number of registered factories and of live objects of this process.
int ComFactoryCount();
int ComObjectCount();
// Objects report their birth and death; the death of the last one (count back to 0)
// calls the handler set by SetLastObjectGoneHandler, on the releasing thread.
void ComObjectCreated();
void ComObjectDestroyed();
void SetLastObjectGoneHandler(std::function<void()> handler);

}  // namespace kw
