#include "core/c_StdTbProxyImpl.h"

namespace kw {

TStdTbAdapter* TStdTbProxy::AdapterOf(const ComPtr<IStdTB>& ATb)
{
    if (!ATb) return nullptr;
    // An adapter whose table has gone answers a nil table and so never matches a new table
    // that took the old one's address.
    for (const ComPtr<TStdTbAdapter>& adapter : FStdTbAdapters)
        if (adapter->GetTB() == ATb) return adapter.get();
    FStdTbAdapters.emplace_back(new TStdTbAdapter(ATb, false));
    return FStdTbAdapters.back().get();
}

ComPtr<IStdTbModifying> TStdTbProxy::GetModifying(const ComPtr<IStdTB>& ATb)
{
    FStdTbModifying = nullptr;
    if (TStdTbAdapter* adapter = AdapterOf(ATb)) FStdTbModifying = adapter->StdTbModifying();
    return FStdTbModifying;
}

ComPtr<IStdTbLocking> TStdTbProxy::GetLocking(const ComPtr<IStdTB>& ATb)
{
    FStdTbLocking = nullptr;
    if (TStdTbAdapter* adapter = AdapterOf(ATb)) FStdTbLocking = adapter->StdTbLocking();
    return FStdTbLocking;
}

}  // namespace kw
