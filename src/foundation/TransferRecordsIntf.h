// The embedding program's current bill of quantities as the framework reaches it: the
// process-wide TransferRecords (QVars) hands out the current bill object, whose IAvaActiveLv
// gives its header record. The embedding program implements both; the framework calls them on
// the thread that uses it.
#pragma once

#include "AvaRecordIntf.h"
#include "Interfaces.h"

namespace kw {

// The current bill-of-quantities object; it also offers ISubject (its changes are notified).
struct IAvaActiveLv : IInterface {
    static constexpr GUID iid = MakeGuid("{DE60205A-B5DF-449D-895B-FD10CE191007}");
    // 3: the header record of the current bill, or nil.
    virtual ComPtr<IAvaLvRecord> LvRecord() = 0;

protected:
    ~IAvaActiveLv() = default;
};

// What the embedding program offers of the records it transfers between its windows.
struct ITransferRecords : IInterface {
    static constexpr GUID iid{};  // the interface has no identifier
    // 3: the current bill-of-quantities object, or nil.
    virtual ComPtr<IAvaActiveLv> ActiveLv() = 0;

protected:
    ~ITransferRecords() = default;
};

}  // namespace kw
