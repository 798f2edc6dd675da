// COM-style interfaces of our own: the IInterface root, GUID parsing, the ComPtr holder
// and the counted object base. Used by every layer; reference counts are atomic,
// everything else follows the thread rules of the object that implements it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "HexDigit.h"
#include "kw_com.h"

namespace kw {

namespace detail {
constexpr uint64_t HexField(std::string_view s, std::size_t pos, std::size_t count)
{
    uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int d = HexDigitValue(s[pos + i]);
        if (d < 0) throw std::invalid_argument("GUID text: bad hex digit");
        v = v * 16 + static_cast<uint64_t>(d);
    }
    return v;
}
}  // namespace detail

// Parses the 38-character form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of
// either case). Throws std::invalid_argument on any other text; in a constant
// expression that makes a malformed literal a compile error.
constexpr GUID MakeGuid(std::string_view s)
{
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' ||
        s[19] != '-' || s[24] != '-') {
        throw std::invalid_argument("GUID text: expected {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    }
    GUID g{};
    g.Data1 = static_cast<uint32_t>(detail::HexField(s, 1, 8));
    g.Data2 = static_cast<uint16_t>(detail::HexField(s, 10, 4));
    g.Data3 = static_cast<uint16_t>(detail::HexField(s, 15, 4));
    g.Data4[0] = static_cast<uint8_t>(detail::HexField(s, 20, 2));
    g.Data4[1] = static_cast<uint8_t>(detail::HexField(s, 22, 2));
    for (std::size_t i = 0; i < 6; ++i) {
        g.Data4[2 + i] = static_cast<uint8_t>(detail::HexField(s, 25 + 2 * i, 2));
    }
    return g;
}

// Non-throwing parse of the same form; false (and out untouched) on malformed text.
bool TryParseGuid(std::string_view s, GUID& out) noexcept;

// The 38-character upper-case form with braces.
std::string GuidToString(const GUID& g);

constexpr bool SameGuid(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

// Root of every interface. Methods come in this slot order; no virtual destructor:
// an interface pointer is never deleted, only released.
struct IInterface {
    static constexpr GUID iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(const GUID& riid, void** obj) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IInterface() = default;
};

// Holds one reference to an interface. Copy adds a reference, move transfers it.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference to p (AddRef); use Attach to adopt an existing one.
    ComPtr(T* p) noexcept : p_(p) { AddRefIf(); }
    ComPtr(const ComPtr& o) noexcept : p_(o.p_) { AddRefIf(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& o) noexcept : p_(o.get()) { AddRefIf(); }
    template <class U>
    ComPtr(ComPtr<U>&& o) noexcept : p_(o.Detach()) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o) noexcept
    {
        reset(o.p_);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        if (this != &o) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    // Releases the held reference (if any) and holds a new reference to p.
    void reset(T* p = nullptr) noexcept
    {
        if (p) p->AddRef();
        T* old = std::exchange(p_, p);
        if (old) old->Release();
    }
    // Adopts a reference the caller already owns (no AddRef).
    void Attach(T* p) noexcept
    {
        T* old = std::exchange(p_, p);
        if (old) old->Release();
    }
    // Gives the held reference to the caller (no Release).
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }
    // Releases the held reference and returns the slot for an out parameter.
    T** put() noexcept
    {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // The interface U of the same object through QueryInterface; empty when not offered.
    template <class U>
    ComPtr<U> As() const
    {
        ComPtr<U> r;
        if (p_) {
            void* raw = nullptr;
            if (SUCCEEDED(p_->QueryInterface(U::iid, &raw)) && raw) r.Attach(static_cast<U*>(raw));
        }
        return r;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    void AddRefIf() noexcept
    {
        if (p_) p_->AddRef();
    }
    T* p_ = nullptr;
};

// QueryInterface over a list of interfaces that self implements: hands out the first
// listed interface whose iid equals riid (AddRef'd), else E_NOINTERFACE. IInterface::iid
// is answered with the first listed interface so that identity stays stable.
template <class First, class... Rest, class Self>
HRESULT QueryInterfaceOver(Self* self, const GUID& riid, void** obj) noexcept
{
    if (obj == nullptr) return E_POINTER;
    *obj = nullptr;
    IInterface* found = nullptr;
    if (SameGuid(riid, First::iid) || SameGuid(riid, IInterface::iid)) {
        First* f = static_cast<First*>(self);
        *obj = f;
        found = f;
    } else {
        (void)((SameGuid(riid, Rest::iid)
                    ? (*obj = static_cast<Rest*>(self), found = static_cast<Rest*>(self), true)
                    : false) ||
               ...);
    }
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

// Reference-counted object base: starts at 0, Release at 0 deletes. Create objects with
// new and hand them straight to a ComPtr.
class TInterfacedObject : public IInterface {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;
    virtual ~TInterfacedObject() = default;

    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        return QueryInterfaceOver<IInterface>(this, riid, obj);
    }
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override { return CountDown(); }

    uint32_t RefCount() const noexcept { return refCount_.load(std::memory_order_acquire); }

protected:
    uint32_t CountUp() noexcept { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t CountDown() noexcept
    {
        uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<uint32_t> refCount_{0};
};

// A counted object that implements the interfaces Ifaces...: derive from
// TInterfacedImpl<IFoo, IBar> and implement the methods of IFoo and IBar.
template <class... Ifaces>
class TInterfacedImpl : public TInterfacedObject, public Ifaces... {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        return QueryInterfaceOver<Ifaces...>(this, riid, obj);
    }
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override { return CountDown(); }
};

}  // namespace kw
