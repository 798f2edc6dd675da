#include "c_KwAvaClasses.h"

namespace kw {

namespace {
// What the interface counting of an object without interface life answers.
constexpr uint32_t kNoRefCount = static_cast<uint32_t>(-1);
}

HRESULT TNonRefCountedObject::QueryInterface(const GUID& riid, void** obj) {
    return QueryInterfaceOver<IInterface>(this, riid, obj);
}

uint32_t TNonRefCountedObject::AddRef() {
    ++fRefCount_;
    return kNoRefCount;
}

uint32_t TNonRefCountedObject::Release() {
    --fRefCount_;
    return kNoRefCount;
}

void TNonRefCountedObject::ReleaseObject() {
    const std::int32_t before = GetReferenceCount();
    SetReferenceCount(before - 1);
    if (before == 1) {
        BeforeDestruction();
        delete this;
    }
}

TInterfacedSubjectObject::TInterfacedSubjectObject()
    : fSubject_(new TAvaSubject(static_cast<IInterface*>(this))) {}

TInterfacedSubjectObject::~TInterfacedSubjectObject() = default;

HRESULT TInterfacedSubjectObject::QueryInterface(const GUID& riid, void** obj) {
    if (obj == nullptr) return E_POINTER;
    if (SameGuid(riid, ISubject::iid)) {
        *obj = fSubject_.get();
        if (!fSubject_) return E_NOINTERFACE;
        fSubject_->AddRef();
        return S_OK;
    }
    if (SameGuid(riid, IInterface::iid)) {
        *obj = static_cast<IInterface*>(this);
        AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

uint32_t TInterfacedSubjectObject::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t TInterfacedSubjectObject::Release() {
    const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return left;
    // The guard reference: observers that take and drop references to the object while
    // they hear of its end must not start a second destruction.
    refCount_.store(1);
    try {
        BeforeDestruction();
    } catch (...) {
        // Release runs from destructors of holders: nothing may leave it.
    }
    delete this;
    return 0;
}

void TInterfacedSubjectObject::BeforeDestruction() {
    if (fSubject_) fSubject_->Notify(kChangeOwnerDestroyed);
}

}  // namespace kw
