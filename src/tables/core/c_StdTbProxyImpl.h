// The table proxy: keeps one adapter per table and hands out the modifier or the locker of a
// given table. Made through TCoFactory; one thread at a time.
#pragma once

#include <vector>

#include "Interfaces.h"
#include "StdTbServices.h"
#include "core/c_StdTbAdapterImpl.h"

namespace kw {

// Methods in their fixed method-table positions (IInterface holds 0-2).
struct IStdTbProxy : IInterface {
    static constexpr GUID iid = MakeGuid("{EDED4B90-ADA0-4A46-8E2D-62D2BA329398}");
    // 3: the modifier of the adapter of ATb (an adapter that does not own the table is made
    // for a table met for the first time); nil for a nil table.
    virtual ComPtr<IStdTbModifying> GetModifying(const ComPtr<IStdTB>& ATb) = 0;
    // 4: the locker, the same way.
    virtual ComPtr<IStdTbLocking> GetLocking(const ComPtr<IStdTB>& ATb) = 0;

protected:
    ~IStdTbProxy() = default;
};

class TStdTbProxy final : public TInterfacedImpl<IStdTbProxy> {
public:
    ComPtr<IStdTbModifying> GetModifying(const ComPtr<IStdTB>& ATb) override;
    ComPtr<IStdTbLocking> GetLocking(const ComPtr<IStdTB>& ATb) override;

    // The adapters made so far (never removed before the proxy goes).
    std::size_t AdapterCount() const { return FStdTbAdapters.size(); }

private:
    TStdTbAdapter* AdapterOf(const ComPtr<IStdTB>& ATb);

    // The views handed out last; the views hold their adapters, the list holds them all.
    ComPtr<IStdTbModifying> FStdTbModifying;
    ComPtr<IStdTbLocking> FStdTbLocking;
    std::vector<ComPtr<TStdTbAdapter>> FStdTbAdapters;
};

}  // namespace kw
