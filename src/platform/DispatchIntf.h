// IDispatch of our COM stand-in: the four late-binding methods (slots 3 to 6) that dual
// interfaces of outside libraries carry before their own members. Declared so that such
// interfaces keep their slot numbers; nothing in the tree dispatches by name. Any thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "kw_com.h"

namespace kw {

struct IDispatch : IInterface {
    static constexpr GUID iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    // 3 to 6.
    virtual HRESULT GetTypeInfoCount(uint32_t* Count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t Index, uint32_t Lcid, void** TypeInfo) = 0;
    virtual HRESULT GetIDsOfNames(const GUID& Iid, OLECHAR** Names, uint32_t NameCount, uint32_t Lcid,
                                  int32_t* DispIds) = 0;
    virtual HRESULT Invoke(int32_t DispId, const GUID& Iid, uint32_t Lcid, uint16_t Flags, void* Params,
                           VARIANT* Result, void* ExcepInfo, uint32_t* ArgErr) = 0;

protected:
    ~IDispatch() = default;
};

}  // namespace kw
