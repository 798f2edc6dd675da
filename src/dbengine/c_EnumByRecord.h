// The list of record objects that a table's CreateRecordEnum hands out, walked once from the
// front. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "c_AvaInterfaces.h"

namespace kw {

class TEnumByRecord final : public TInterfacedObject, public IEnumByRecord {
public:
    // Answers IInterface only: the list is handed out directly.
    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override { return CountDown(); }

    void AddRecord(const ComPtr<IAvaRecord>& ARecord) override { FRecordList.push_back(ARecord); }
    ComPtr<IAvaRecord> GetNextRecord() override;
    std::int32_t Count() override { return static_cast<std::int32_t>(FRecordList.size()); }

private:
    // The position of the item returned last; -1 before the first.
    std::int32_t FCurrIndex = -1;
    std::vector<ComPtr<IAvaRecord>> FRecordList;  // in insertion order
};

}  // namespace kw
