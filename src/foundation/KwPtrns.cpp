#include "KwPtrns.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "SameText.h"

namespace kw {

namespace {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};

struct Registry {
    // Re-entrant: AllocResources and destructors create and free other singletons.
    std::recursive_mutex lock;
    std::map<std::string, TKwSingleton*, NoCaseLess> instances;
};

// Never destroyed: singletons may still be freed from other units' shut-down after this
// unit's, and a lock must not be destroyed while held. Built in static storage rather than
// on the heap, so a library that is loaded and unloaded again leaves nothing behind (the
// shut-down walk empties the map).
Registry& TheRegistry() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}

}  // namespace

void* TKwSingleton::operator new(std::size_t size) {
    void* p = ::operator new(size);
    std::memset(p, 0, size);
    return p;
}

void* TKwSingleton::operator new(std::size_t size, std::align_val_t align) {
    void* p = ::operator new(size, align);
    std::memset(p, 0, size);
    return p;
}

void TKwSingleton::operator delete(void* p) noexcept { ::operator delete(p); }

void TKwSingleton::operator delete(void* p, std::align_val_t align) noexcept { ::operator delete(p, align); }

TKwSingleton* TKwSingleton::Acquire(const char* className, TFactory make) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    TKwSingleton* instance;
    auto it = r.instances.find(className);
    if (it != r.instances.end()) {
        instance = it->second;
    } else {
        instance = make();
        instance->className_ = className;
        const auto entry = r.instances.emplace(className, instance).first;
        try {
            instance->AllocResources();
        } catch (...) {
            // Not set up, so not there: the next creation starts a fresh instance.
            r.instances.erase(entry);
            delete instance;
            throw;
        }
    }
    if (instance->fRefCount_ == INT32_MAX) throw EIntOverflow();
    ++instance->fRefCount_;
    return instance;
}

void TKwSingleton::Free() {
    OnFree();
    ReleaseInstance();
}

void TKwSingleton::ReleaseInstance() {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    if (--fRefCount_ > 0) return;
    auto it = r.instances.find(className_);
    if (it != r.instances.end() && it->second == this) r.instances.erase(it);
    FreeResources();
    delete this;
}

std::int32_t TKwSingleton::RefCount() const {
    std::lock_guard<std::recursive_mutex> guard(TheRegistry().lock);
    return fRefCount_;
}

bool KwSingletonRegistered(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    return r.instances.count(className) != 0;
}

void KwPtrns_Initialize() noexcept { (void)TheRegistry(); }

void KwPtrns_Finalize() noexcept {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    // From the last entry down; one FreeResources may free other singletons, so the walk
    // always goes on at the entry count it finds. A tear-down may also create a singleton,
    // leaving the count as it was although the instance is gone: free it again only while
    // it is still registered.
    while (!r.instances.empty()) {
        const std::size_t count = r.instances.size();
        const auto last = std::prev(r.instances.end());
        const std::string className = last->first;
        TKwSingleton* instance = last->second;
        const auto stillRegistered = [&] {
            const auto it = r.instances.find(className);
            return it != r.instances.end() && it->second == instance;
        };
        try {
            do {
                instance->Free();
            } while (r.instances.size() == count && stillRegistered());
        } catch (...) {
            // A failing tear-down must not stop the others; drop the entry so the walk ends.
            if (r.instances.size() == count) r.instances.erase(std::prev(r.instances.end()));
        }
    }
}

}  // namespace kw
