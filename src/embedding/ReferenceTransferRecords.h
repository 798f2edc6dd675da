// The reference embedding program's transfer records: the holder the framework reaches through
// TransferRecords (QVars) for the current bill of quantities. The host (a test, an example) sets
// the bill it has open; one thread at a time, the thread that uses the framework.
#pragma once

#include <utility>

#include "Interfaces.h"
#include "TransferRecordsIntf.h"
#include "c_KwAvaClasses.h"

namespace kw {

// A current bill: its header record and its subject (the observers of the bill hear of its
// changes with the bill object as their subject).
class TReferenceActiveLv final : public TInterfacedSubjectObject, public IAvaActiveLv {
public:
    // A bill whose header is a new TAvaLvRecord of its own.
    static ComPtr<TReferenceActiveLv> Create();

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return TInterfacedSubjectObject::AddRef(); }
    uint32_t Release() override { return TInterfacedSubjectObject::Release(); }

    ComPtr<IAvaLvRecord> LvRecord() override { return FLvRecord; }
    // Another header record (nil: none); the observers are not told.
    void SetLvRecord(ComPtr<IAvaLvRecord> aRecord) { FLvRecord = std::move(aRecord); }

private:
    TReferenceActiveLv() = default;
    ~TReferenceActiveLv() override = default;

    ComPtr<IAvaLvRecord> FLvRecord;
};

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
