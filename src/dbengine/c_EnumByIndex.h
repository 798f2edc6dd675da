// The list of index keys that a table's CreateEnum hands out, walked once from the front. One
// thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "c_AvaInterfaces.h"

namespace kw {

class TEnumByIndex final : public TInterfacedObject, public IEnumByIndex {
public:
    // Answers IInterface only: the list is handed out directly.
    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override { return CountDown(); }

    void AddIndex(const ComPtr<ITbIndex>& aIndex) override { fIndexList.push_back(aIndex); }
    ComPtr<ITbIndex> GetNextIndex() override;
    std::int32_t Count() override { return static_cast<std::int32_t>(fIndexList.size()); }

private:
    // The position of the item returned last; -1 before the first.
    std::int32_t fCurrIndex = -1;
    std::vector<ComPtr<ITbIndex>> fIndexList;  // in insertion order
};

}  // namespace kw
