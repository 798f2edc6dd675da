// Change notification: ISubject/IObserver and TAvaSubject, the list of observers that an
// owning object tells when it changes (2) or goes away (1: the subject itself, 3: the
// owner). Attach, Detach and list reads are thread-safe; a notification walk is not
// guarded as a whole, so an object and its subject are used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Interfaces.h"

namespace kw {

// Change codes passed to IObserver::Update.
inline constexpr std::uint8_t kChangeSubjectDestroyed = 1;
inline constexpr std::uint8_t kChangeContent = 2;
inline constexpr std::uint8_t kChangeOwnerDestroyed = 3;

struct IObserver : IInterface {
    static constexpr GUID iid = MakeGuid("{1256B52C-F586-4D0E-8B3C-64D5DAC313DB}");
    // Subject is the controller (owner) of the notifying subject, not the subject.
    virtual void Update(IInterface* Subject, std::uint8_t Change) = 0;

protected:
    ~IObserver() = default;
};

struct ISubject : IInterface {
    static constexpr GUID iid = MakeGuid("{3C75AB28-6A46-479C-9A3E-94F92A0A0622}");
    virtual void Attach(IObserver* Observer) = 0;
    virtual void Detach(IObserver* Observer) = 0;
    virtual void Notify(std::uint8_t Change) = 0;

protected:
    ~ISubject() = default;
};

// A thread-safe list of counted interface references (each call takes the list's lock).
class TInterfaceList {
public:
    void Add(IInterface* item);
    // Removes the first entry that is this very reference; false when there is none.
    bool Remove(IInterface* item);
    int Count() const;
    // Entry i, or empty when i is out of range (the list may shrink between calls).
    ComPtr<IInterface> Get(int i) const;

private:
    mutable std::mutex mu_;
    std::vector<ComPtr<IInterface>> items_;
};

class TAvaSubject final : public ISubject {
public:
    // Controller: the owner handed to observers, held without a count.
    explicit TAvaSubject(IInterface* Controller);
    TAvaSubject(const TAvaSubject&) = delete;
    TAvaSubject& operator=(const TAvaSubject&) = delete;

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override;
    // At the last release: Notify(1) while a controller is still set, then delete.
    uint32_t Release() override;

    // The same observer may be attached twice and is then told twice.
    void Attach(IObserver* Observer) override;
    // Removes the first entry of this reference; the list goes with its last entry.
    void Detach(IObserver* Observer) override;
    // Tells every observer, the last attached first. The first std::exception ends the walk
    // and is shown with "TAvaSubject.Notify(71)"; other throws propagate. After change 3
    // the controller is forgotten.
    void Notify(std::uint8_t Change) override;

    void SetController(IInterface* Controller) { fController_ = Controller; }
    IInterface* Controller() const { return fController_; }
    bool HasObservers() const;

private:
    ~TAvaSubject();

    std::atomic<uint32_t> refCount_{0};
    IInterface* fController_;
    mutable std::mutex listMu_;
    std::shared_ptr<TInterfaceList> fObservers_;
};

}  // namespace kw
