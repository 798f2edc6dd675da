/*
 * Keeps a subject's observers and passes change codes to them, together with the controller
 * pointer. The observer list is created by the first Attach and dropped by Detach once empty. Two
 * locks are involved: one guards the pointer to the list, the other its entries. Methods copy the
 * shared pointer under the first and work on the list after leaving it, so observers are called
 * with neither lock held and may call Attach or Detach from Update.
 */
#include "c_AvaSubjectImpl.h"

#include "ErrorClasses.h"
#include "QUtils.h"

namespace kw {

namespace {
constexpr const char* kNotifyWhere = "TAvaSubject.Notify(71)";
}

void TInterfaceList::Add(IInterface* item) {
    std::lock_guard<std::mutex> lock(mu_);
    items_.emplace_back(item);
}

bool TInterfaceList::Remove(IInterface* item) {
    ComPtr<IInterface> removed;  // released after the lock is left
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->get() == item) {
            removed = std::move(*it);
            items_.erase(it);
            return true;
        }
    return false;
}

int TInterfaceList::Count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(items_.size());
}

ComPtr<IInterface> TInterfaceList::Get(int i) const {
    std::lock_guard<std::mutex> lock(mu_);
    if (i < 0 || static_cast<std::size_t>(i) >= items_.size()) return {};
    return items_[static_cast<std::size_t>(i)];
}

TAvaSubject::TAvaSubject(IInterface* Controller) : fController_(Controller) {}

TAvaSubject::~TAvaSubject() = default;

HRESULT TAvaSubject::QueryInterface(const GUID& riid, void** obj) {
    return QueryInterfaceOver<ISubject>(this, riid, obj);
}

uint32_t TAvaSubject::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t TAvaSubject::Release() {
    // The count starts at 0, so the first holder must call AddRef. Acquire-release ordering lets
    // the thread that deletes see what other holders wrote before letting go.
    const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return left;
    // Before destruction: observers still hear of a subject that goes while it has an
    // owner. The guard reference keeps references taken meanwhile from deleting twice.
    refCount_.store(1);
    try {
        if (fController_ != nullptr) Notify(kChangeSubjectDestroyed);
    } catch (...) {
        // Release runs from destructors of holders: nothing may leave it.
    }
    delete this;
    return 0;
}

void TAvaSubject::Attach(IObserver* Observer) {
    std::shared_ptr<TInterfaceList> list;
    {
        std::lock_guard<std::mutex> lock(listMu_);
        if (!fObservers_) fObservers_ = std::make_shared<TInterfaceList>();
        list = fObservers_;
    }
    list->Add(Observer);
}

void TAvaSubject::Detach(IObserver* Observer) {
    std::shared_ptr<TInterfaceList> list;
    {
        std::lock_guard<std::mutex> lock(listMu_);
        list = fObservers_;
    }
    if (!list) return;
    list->Remove(Observer);
    if (list->Count() == 0) {
        std::lock_guard<std::mutex> lock(listMu_);
        // The comparison keeps a newer list, installed by another thread meanwhile, from being
        // dropped in place of this one.
        if (fObservers_ == list) fObservers_.reset();
    }
}

bool TAvaSubject::HasObservers() const {
    std::lock_guard<std::mutex> lock(listMu_);
    return fObservers_ != nullptr;
}

void TAvaSubject::Notify(std::uint8_t Change) {
    std::shared_ptr<TInterfaceList> list;  // keeps the list alive when the last observer detaches
    {
        std::lock_guard<std::mutex> lock(listMu_);
        list = fObservers_;
    }
    if (list) {
        try {
            // Walking backwards lets an observer detach its own entry during Update: only entries
            // already visited move down.
            for (int i = list->Count() - 1; i >= 0; --i) {
                // Entries above i may have gone meanwhile; continue from the current end.
                if (i >= list->Count()) {
                    // The loop's decrement follows: with i at 4 and two entries left, i becomes 2
                    // and the walk resumes at 1.
                    i = list->Count();
                    continue;
                }
                // The local reference keeps the observer alive through Update even if it detaches
                // itself there.
                ComPtr<IObserver> observer = list->Get(i).As<IObserver>();
                if (!observer) throw EIntfCastError();
                observer->Update(fController_, Change);
            }
        } catch (std::exception& e) {
            ShowExceptionAt(e, kNotifyWhere);
        }
    }
    // Clearing the pointer also makes the last Release skip its own notification, which would
    // otherwise pass on an owner already gone.
    if (Change == kChangeOwnerDestroyed) fController_ = nullptr;
}

}  // namespace kw
