// A process-wide slot for a table object that the embedding program creates and assigns (the
// exchange's catalogue definitions, short texts and component labels): a weak link through the
// table's connector, so a table freed elsewhere leaves the slot empty instead of dangling. The
// library never fills a slot. Used on the thread that uses the framework.
#pragma once

#include "StdTbServices.h"

namespace kw {

class TGaebTableSlot {
public:
    // The table, or nil while unassigned or after the table object was freed.
    ComPtr<IStdTB> Get() const
    {
        TStdTB* table = FLink && FLink->IsConnected() ? FLink->GetTable() : nullptr;
        return table ? ComPtr<IInterface>(static_cast<IInterface*>(table)).As<IStdTB>() : nullptr;
    }
    // Links the slot to ATable (not owned); nil empties it.
    void Set(TStdTB* ATable)
    {
        ComPtr<IStdTB> tb = ATable ? ComPtr<IInterface>(static_cast<IInterface*>(ATable)).As<IStdTB>() : nullptr;
        FLink = tb ? tb->Connector() : nullptr;
    }

private:
    ComPtr<IStdTBConnector> FLink;
};

}  // namespace kw
