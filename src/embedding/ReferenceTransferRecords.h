// The reference embedding program's transfer records: the holder the framework reaches through
// TransferRecords (QVars) for the current bill of quantities. The host (a test, an example) sets
// the bill it has open; one thread at a time, the thread that uses the framework.
#pragma once

#include <utility>

#include "Interfaces.h"
#include "TransferRecordsIntf.h"

namespace kw {

class TReferenceTransferRecords : public TInterfacedImpl<ITransferRecords> {
public:
    // The bill set last by SetActiveLv; nil while none is open.
    ComPtr<IAvaActiveLv> ActiveLv() override { return FActiveLv; }

    // Makes aActiveLv the current bill (nil: none is open) and holds a reference to it until
    // another bill replaces it or the holder goes.
    void SetActiveLv(ComPtr<IAvaActiveLv> aActiveLv) { FActiveLv = std::move(aActiveLv); }

private:
    ComPtr<IAvaActiveLv> FActiveLv;
};

}  // namespace kw
