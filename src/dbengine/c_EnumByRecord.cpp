#include "c_EnumByRecord.h"

namespace kw {

HRESULT TEnumByRecord::QueryInterface(const GUID& riid, void** obj)
{
    if (!obj) return E_POINTER;
    *obj = nullptr;
    if (!SameGuid(riid, IInterface::iid)) return E_NOINTERFACE;
    auto* self = static_cast<IEnumByRecord*>(this);
    self->AddRef();
    *obj = self;
    return S_OK;
}

ComPtr<IAvaRecord> TEnumByRecord::GetNextRecord()
{
    // Past the end the position stays on the last item, so that one added later comes next.
    if (FCurrIndex + 1 >= Count()) return nullptr;
    ++FCurrIndex;
    return FRecordList[static_cast<std::size_t>(FCurrIndex)];
}

}  // namespace kw
