// Object bases of the database and record objects: TNonRefCountedObject, handed out through
// interfaces but alive until its owner's explicit count ends, and TInterfacedSubjectObject,
// a counted object that carries a change-notification subject. Each object is used by one
// thread at a time; the explicit count is not atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "Interfaces.h"
#include "c_AvaSubjectImpl.h"

namespace kw {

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
