/*
 * Builds a bill with a header record of its own and lets it answer IAvaActiveLv besides what its
 * subject base class answers.
 */
#include "ReferenceTransferRecords.h"

#include "c_AvaLvRecordImpl.h"

namespace kw {

ComPtr<TReferenceActiveLv> TReferenceActiveLv::Create()
{
    ComPtr<TReferenceActiveLv> lv(new TReferenceActiveLv);
    ComPtr<TAvaLvRecord> record = TAvaLvRecord::Create();
    lv->SetLvRecord(record.As<IAvaLvRecord>());
    return lv;
}

HRESULT TReferenceActiveLv::QueryInterface(const GUID& riid, void** obj)
{
    if (obj != nullptr && SameGuid(riid, IAvaActiveLv::iid)) {
        *obj = static_cast<IAvaActiveLv*>(this);
        // The caller receives a reference of its own and must release it.
        AddRef();
        return S_OK;
    }
    return TInterfacedSubjectObject::QueryInterface(riid, obj);
}

}  // namespace kw
