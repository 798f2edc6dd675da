// Process-wide singletons: every creation of a TKwSingleton class returns the one
// registered instance, which lives until the last matching Free. Creation and release run
// under one re-entrant lock, so any thread may create and free singletons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "ErrorClasses.h"

namespace kw {

class TKwSingleton {
public:
    TKwSingleton(const TKwSingleton&) = delete;
    TKwSingleton& operator=(const TKwSingleton&) = delete;

    // The registered instance of T (class name T::kClassName), created, registered and set
    // up with AllocResources when there is none; then T's OnCreate runs, at every creation
    // (when it or AllocResources throws, the creation is undone and the exception passes on).
    // Throws EIntOverflow when the creation count would pass the largest Integer. T must
    // be default-constructible; a new instance starts on zeroed storage (see operator new).
    template <class T>
    static T* Create() {
        TKwSingleton* s = Acquire(T::kClassName, [] { return static_cast<TKwSingleton*>(new T()); });
        try {
            s->OnCreate();
        } catch (...) {
            s->ReleaseInstance();  // a failed creation counts for nothing
            throw;
        }
        return static_cast<T*>(s);
    }

    // Matches one creation: OnFree runs at every call; the last one removes the instance
    // from the registry, calls FreeResources and deletes it.
    void Free();

    // Creations not yet matched by Free.
    std::int32_t RefCount() const;

    // Every instance is built on zeroed storage, then its constructors run: a field that no
    // constructor sets reads 0, never what the memory held before (a constructor body keeps
    // value-initialisation from zeroing anything). Defined out of line, so that the clearing
    // is not taken for a dead store ahead of the constructor.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t align);
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, std::align_val_t align) noexcept;

protected:
    TKwSingleton() = default;
    virtual ~TKwSingleton() = default;

    // One-time set-up and tear-down of an instance, run inside the registry lock: they
    // must not wait for another thread that creates or frees a singleton.
    virtual void AllocResources() {}
    virtual void FreeResources() {}
    // The bodies that run at every creation and every free, outside the lock.
    virtual void OnCreate() {}
    virtual void OnFree() {}

private:
    using TFactory = TKwSingleton* (*)();
    static TKwSingleton* Acquire(const char* className, TFactory make);
    void ReleaseInstance();

    std::int32_t fRefCount_ = 0;
    std::string className_;
};

// Whether an instance of that class name is registered (tests and diagnostics).
bool KwSingletonRegistered(const std::string& className);

// Start-up and shut-down steps: shut-down frees every instance still registered, from the
// last class name down, as often as it was created, FreeResources included.
void KwPtrns_Initialize() noexcept;
void KwPtrns_Finalize() noexcept;

}  // namespace kw
