// Object bases of the database, table and record objects: TNonRefCountedObject, handed
// out through interfaces but alive until its owners' explicit count ends, and
// TInterfacedSubjectObject, a counted object that carries a change-notification subject.
// Each object is used by one thread at a time; the explicit count is not atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "Interfaces.h"
#include "c_AvaSubjectImpl.h"

namespace kw {

// An object whose life is an explicit count of its own (1 after construction), not its
// interface references: AddRef and Release only count and answer -1. Code that needs the
// object longer raises ReferenceCount and gives it up with ReleaseObject; the call that
// brings the count from 1 to 0 runs BeforeDestruction and deletes the object.
class TNonRefCountedObject : public IInterface {
public:
    TNonRefCountedObject() = default;
    TNonRefCountedObject(const TNonRefCountedObject&) = delete;
    TNonRefCountedObject& operator=(const TNonRefCountedObject&) = delete;

    // Offers IInterface only; classes with further interfaces override it.
    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    virtual std::int32_t GetReferenceCount() const { return fReferenceCount_; }
    virtual void SetReferenceCount(std::int32_t value) { fReferenceCount_ = value; }
    void ReleaseObject();

    // Interface references taken and not yet dropped (diagnostics only).
    std::int32_t InterfaceRefCount() const { return fRefCount_; }

protected:
    virtual ~TNonRefCountedObject() = default;
    // Runs before delete when the life count ends; no exception may leave it.
    virtual void BeforeDestruction() {}

private:
    std::int32_t fReferenceCount_ = 1;
    std::int32_t fRefCount_ = 0;
};

// A counted interfaced object with a subject: a query for ISubject hands out the subject
// (attach and detach go there). When the last reference goes, its observers hear change 3
// with the object as subject, then the object and its subject go.
// Classes that implement further interfaces override QueryInterface and hand anything they
// do not know to TInterfacedSubjectObject::QueryInterface.
class TInterfacedSubjectObject : public IInterface {
public:
    TInterfacedSubjectObject();
    TInterfacedSubjectObject(const TInterfacedSubjectObject&) = delete;
    TInterfacedSubjectObject& operator=(const TInterfacedSubjectObject&) = delete;

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    ISubject* Subject() const { return fSubject_.get(); }

protected:
    virtual ~TInterfacedSubjectObject();
    // Runs before delete at the last release, with one guard reference held: tells the
    // observers (change 3). Overrides call the inherited step last.
    virtual void BeforeDestruction();

private:
    std::atomic<uint32_t> refCount_{0};
    ComPtr<ISubject> fSubject_;
};

}  // namespace kw
