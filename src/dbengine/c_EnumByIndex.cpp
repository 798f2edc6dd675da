#include "c_EnumByIndex.h"

namespace kw {

HRESULT TEnumByIndex::QueryInterface(const GUID& riid, void** obj)
{
    if (!obj) return E_POINTER;
    *obj = nullptr;
    if (!SameGuid(riid, IInterface::iid)) return E_NOINTERFACE;
    auto* self = static_cast<IEnumByIndex*>(this);
    self->AddRef();
    *obj = self;
    return S_OK;
}

ComPtr<ITbIndex> TEnumByIndex::GetNextIndex()
{
    // Past the end the position stays on the last item, so that one added later comes next.
    if (fCurrIndex + 1 >= Count()) return nullptr;
    ++fCurrIndex;
    return fIndexList[static_cast<std::size_t>(fCurrIndex)];
}

}  // namespace kw
