// Templates that make the stub of a method from its member-function pointer and the proxy
// call from its table row, checking at compile time that signature and row agree: no
// argument is marshalled by hand. Used by HelvikMarshal.cpp only. A stub runs on the
// serving thread; a proxy may be called from any thread (its channel serialises).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ComServer.h"
#include "ComTypeInfo.h"
#include "Format.h"
#include "Helvik_TLB.h"

namespace kw {

// --- which C++ type stands for which wire kind ------------------------------------------

template <class T>
constexpr bool ArgFits(TArgDesc s)
{
    using K = TArgKind;
    if constexpr (std::is_same_v<T, BSTR>) return s.Kind == K::Bstr && !s.InOut;
    else if constexpr (std::is_same_v<T, BSTR*>) return s.Kind == K::Bstr && s.InOut;
    else if constexpr (std::is_same_v<T, int32_t>) return (s.Kind == K::I4 || s.Kind == K::Int) && !s.InOut;
    else if constexpr (std::is_same_v<T, int32_t*>) return (s.Kind == K::I4 || s.Kind == K::Int) && s.InOut;
    else if constexpr (std::is_same_v<T, uint32_t>) return s.Kind == K::UI4 && !s.InOut;
    else if constexpr (std::is_same_v<T, uint32_t*>) return s.Kind == K::UI4 && s.InOut;
    else if constexpr (std::is_same_v<T, double>) return s.Kind == K::R8 && !s.InOut;
    else if constexpr (std::is_same_v<T, double*>) return s.Kind == K::R8 && s.InOut;
    else if constexpr (std::is_same_v<T, VARIANT_BOOL>) return s.Kind == K::Bool && !s.InOut;
    else if constexpr (std::is_same_v<T, VARIANT_BOOL*>) return s.Kind == K::Bool && s.InOut;
    else if constexpr (std::is_same_v<T, const VARIANT*>) return s.Kind == K::Variant && !s.InOut;
    else if constexpr (std::is_same_v<T, VARIANT*>) return s.Kind == K::Variant && s.InOut;
    else return false;
}

template <class... A, std::size_t... K>
constexpr bool ArgsFitRow(const TMethodRow& row, std::index_sequence<K...>)
{
    return row.ArgCount == sizeof...(A) && (ArgFits<A>(row.Args[K]) && ...);
}
template <class Tuple>
struct TArgsFit;
template <class... A>
struct TArgsFit<std::tuple<A...>> {
    static constexpr bool Check(const TMethodRow& row) { return ArgsFitRow<A...>(row, std::index_sequence_for<A...>{}); }
};

template <TResultKind K>
struct TResultType;
template <> struct TResultType<TResultKind::HResult> { using type = HRESULT; };
template <> struct TResultType<TResultKind::Bool> { using type = VARIANT_BOOL; };
template <> struct TResultType<TResultKind::I4> { using type = int32_t; };
template <> struct TResultType<TResultKind::Int> { using type = int32_t; };
template <> struct TResultType<TResultKind::UI4> { using type = uint32_t; };

template <class M>
struct TMethodTraits;
template <class I, class R, class... A>
struct TMethodTraits<R (I::*)(A...)> {
    using Intf = I;
    using Result = R;
    using Args = std::tuple<A...>;
};

// --- wire values <-> typed arguments ----------------------------------------------------

// The C++ argument that the stub hands to the method, pointing into the request's VARIANT.
template <class T>
T ArgOf(VARIANT& v)
{
    if constexpr (std::is_same_v<T, BSTR>) return v.u.bstrVal;
    else if constexpr (std::is_same_v<T, BSTR*>) return &v.u.bstrVal;
    else if constexpr (std::is_same_v<T, int32_t>) return v.u.lVal;
    else if constexpr (std::is_same_v<T, int32_t*>) return &v.u.lVal;
    else if constexpr (std::is_same_v<T, uint32_t>) return v.u.ulVal;
    else if constexpr (std::is_same_v<T, uint32_t*>) return &v.u.ulVal;
    else if constexpr (std::is_same_v<T, double>) return v.u.dblVal;
    else if constexpr (std::is_same_v<T, double*>) return &v.u.dblVal;
    else if constexpr (std::is_same_v<T, VARIANT_BOOL>) return v.u.boolVal;
    else if constexpr (std::is_same_v<T, VARIANT_BOOL*>) return &v.u.boolVal;
    else return &v;  // const VARIANT* and VARIANT*
}

// The value type behind an argument type and whether the argument is in/out (a BSTR is a
// pointer itself: BSTR is "in", BSTR* "in/out").
template <class T>
struct TArgValue {
    using Value = std::remove_const_t<std::remove_pointer_t<T>>;
    static constexpr bool IsRef = std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>>;
    static constexpr bool IsPointer = std::is_pointer_v<T>;
};
template <>
struct TArgValue<BSTR> {
    using Value = BSTR;
    static constexpr bool IsRef = false;
    static constexpr bool IsPointer = false;
};

// Fills the wire VARIANT of one argument from the caller's value (a copy: the caller keeps
// what it passed). False when the value cannot be copied.
template <class T>
bool PutArg(VARIANT& v, TArgDesc desc, T arg)
{
    using V = typename TArgValue<T>::Value;
    if constexpr (std::is_same_v<V, VARIANT>) {
        if (arg == nullptr) return true;  // stays VT_EMPTY
        return SUCCEEDED(VariantCopy(&v, arg));
    } else {
        V value{};
        if constexpr (TArgValue<T>::IsPointer) {
            if (arg == nullptr) return false;
            value = *arg;
        } else {
            value = arg;
        }
        v.vt = WireType(desc.Kind);
        if constexpr (std::is_same_v<V, BSTR>) {
            v.u.bstrVal = value == nullptr ? nullptr : SysAllocStringLen(value, SysStringLen(value));
            return value == nullptr || v.u.bstrVal != nullptr;
        } else if constexpr (std::is_same_v<V, int32_t>) v.u.lVal = value;
        else if constexpr (std::is_same_v<V, uint32_t>) v.u.ulVal = value;
        else if constexpr (std::is_same_v<V, double>) v.u.dblVal = value;
        else v.u.boolVal = value;
        return true;
    }
}

// Writes an in/out value of the reply back to the caller's variable (taking what the
// reply owns). In arguments are left alone.
template <class T>
void TakeOut(T arg, TOleVariant& from)
{
    if constexpr (TArgValue<T>::IsRef) {
        using V = typename TArgValue<T>::Value;
        VARIANT& src = from.get();
        if constexpr (std::is_same_v<V, VARIANT>) {
            OleCheck(VariantClear(arg));
            *arg = from.Detach();
        } else if constexpr (std::is_same_v<V, BSTR>) {
            SysFreeString(*arg);
            *arg = src.u.bstrVal;
            src.u.bstrVal = nullptr;
            src.vt = VT_EMPTY;
        } else if constexpr (std::is_same_v<V, int32_t>) *arg = src.u.lVal;
        else if constexpr (std::is_same_v<V, uint32_t>) *arg = src.u.ulVal;
        else if constexpr (std::is_same_v<V, double>) *arg = src.u.dblVal;
        else *arg = src.u.boolVal;
    } else {
        (void)arg;
        (void)from;
    }
}

// The wire value fits the argument's description: same type, except that a VARIANT
// argument takes any.
inline bool WireFits(const VARIANT& v, TArgDesc arg)
{
    return arg.Kind == TArgKind::Variant || v.vt == WireType(arg.Kind);
}

// The error information of an exception that left a value method (the server's answer).
TComErrorInfo ServerFaultInfo(const char* message);

// --- stub -------------------------------------------------------------------------------

template <class I, std::size_t Index, auto Method>
void StubCall(IInterface* intf, TRequestFrame& request, TReplyFrame& reply)
{
    using MT = TMethodTraits<decltype(Method)>;
    static_assert(std::is_same_v<typename MT::Intf, I>, "stub of another interface");
    constexpr const TMethodRow& row = TInterfaceTraits<I>::Info.Rows[Index];
    constexpr std::size_t N = std::tuple_size_v<typename MT::Args>;
    static_assert(row.Slot == Index + 3, "rows follow the slot order");
    static_assert(TArgsFit<typename MT::Args>::Check(row), "method signature and table row disagree");
    static_assert(std::is_same_v<typename MT::Result, typename TResultType<row.Result>::type>,
                  "result type and table row disagree");

    if (request.Args.size() != N) {
        reply.Status = DISP_E_BADPARAMCOUNT;
        return;
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (request.Args[k].InOut != row.Args[k].InOut || !WireFits(request.Args[k].Value.get(), row.Args[k])) {
            reply.Status = DISP_E_TYPEMISMATCH;
            return;
        }
    }
    I* self = static_cast<I*>(intf);
    auto invoke = [&]<std::size_t... K>(std::index_sequence<K...>) {
        return (self->*Method)(ArgOf<std::tuple_element_t<K, typename MT::Args>>(request.Args[K].Value.get())...);
    };
    try {
        const auto result = invoke(std::make_index_sequence<N>{});
        if constexpr (row.Result == TResultKind::HResult) {
            reply.Status = result;
            if (FAILED(result)) reply.Error = GetErrorInfo();
        } else {
            VARIANT& r = reply.Result.get();
            r.vt = WireType(row.Result);
            if constexpr (row.Result == TResultKind::Bool) r.u.boolVal = result;
            else if constexpr (row.Result == TResultKind::UI4) r.u.ulVal = result;
            else r.u.lVal = result;
        }
    } catch (const std::exception& e) {
        reply.Status = RPC_E_SERVERFAULT;
        reply.Error = ServerFaultInfo(e.what());
        return;
    } catch (...) {
        reply.Status = RPC_E_SERVERFAULT;
        reply.Error = ServerFaultInfo("Unknown exception");
        return;
    }
    for (std::size_t k = 0; k < N; ++k)
        if (row.Args[k].InOut) reply.OutArgs.push_back(std::move(request.Args[k].Value));
}

// --- proxy ------------------------------------------------------------------------------

// Raises the failure of a value method called through a proxy.
[[noreturn]] void RaiseRemoteFailure(HRESULT hr, const std::optional<TComErrorInfo>& info);

// Base of the proxy of interface I: counts references locally and releases the server's
// object when the last goes; QueryInterface asks the server and makes the other
// interface's proxy.
template <class I>
class TProxyImpl : public I {
public:
    TProxyImpl(std::shared_ptr<TComChannel> channel, uint32_t objectId)
        : channel_(std::move(channel)), objectId_(objectId) {}
    TProxyImpl(const TProxyImpl&) = delete;
    TProxyImpl& operator=(const TProxyImpl&) = delete;
    virtual ~TProxyImpl() = default;

    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        if (obj == nullptr) return E_POINTER;
        *obj = nullptr;
        if (SameGuid(riid, IInterface::iid) || SameGuid(riid, I::iid)) {
            AddRef();
            *obj = static_cast<I*>(this);
            return S_OK;
        }
        const TProxyFactory factory = FindProxyFactory(riid);
        if (factory == nullptr) return E_NOINTERFACE;
        TRequestFrame request;
        request.Kind = TComCallKind::QueryInterface;
        request.ObjectId = objectId_;
        request.Iid = riid;
        TReplyFrame reply;
        HRESULT hr = channel_->Exchange(request, reply);
        if (SUCCEEDED(hr)) hr = reply.Status;
        if (FAILED(hr)) return hr;
        *obj = factory(channel_, objectId_);
        return S_OK;
    }
    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            TRequestFrame request;
            request.Kind = TComCallKind::Release;
            request.ObjectId = objectId_;
            request.Iid = I::iid;
            TReplyFrame reply;
            channel_->Exchange(request, reply);  // a gone server has released it already
            delete this;
        }
        return left;
    }

protected:
    template <std::size_t Index, class... A>
    typename TResultType<TInterfaceTraits<I>::Info.Rows[Index].Result>::type Call(A... args)
    {
        constexpr const TMethodRow& row = TInterfaceTraits<I>::Info.Rows[Index];
        static_assert(row.Slot == Index + 3, "rows follow the slot order");
        static_assert(ArgsFitRow<A...>(row, std::index_sequence_for<A...>{}), "proxy arguments and table row disagree");

        TRequestFrame request;
        request.Kind = TComCallKind::Call;
        request.ObjectId = objectId_;
        request.Iid = I::iid;
        request.DispId = row.DispId;
        request.Args.resize(sizeof...(A));
        HRESULT hr = S_OK;
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            ((request.Args[K].InOut = row.Args[K].InOut,
              hr = SUCCEEDED(hr) && !PutArg(request.Args[K].Value.get(), row.Args[K], args) ? E_POINTER : hr),
             ...);
        }(std::index_sequence_for<A...>{});
        TReplyFrame reply;
        if (SUCCEEDED(hr)) hr = channel_->Exchange(request, reply);
        if (SUCCEEDED(hr)) hr = reply.Status;
        std::size_t outs = 0;
        for (std::size_t k = 0; k < sizeof...(A); ++k) outs += row.Args[k].InOut ? 1 : 0;
        if (SUCCEEDED(hr)) {
            // The reply must carry exactly the in/out values, each of its kind.
            bool fits = reply.OutArgs.size() == outs &&
                        (row.Result == TResultKind::HResult || reply.Result.get().vt == WireType(row.Result));
            for (std::size_t k = 0, j = 0; fits && k < sizeof...(A); ++k)
                if (row.Args[k].InOut) fits = WireFits(reply.OutArgs[j++].get(), row.Args[k]);
            if (!fits) hr = RPC_E_INVALID_DATA;
        }
        if (FAILED(hr)) {
            if constexpr (row.Result == TResultKind::HResult) {
                if (reply.Error) SetErrorInfo(*reply.Error);
                return hr;
            } else {
                RaiseRemoteFailure(hr, reply.Error);
            }
        }
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            std::size_t j = 0;
            ((row.Args[K].InOut ? TakeOut(args, reply.OutArgs[j++]) : void()), ...);
        }(std::index_sequence_for<A...>{});
        if constexpr (row.Result == TResultKind::HResult) return hr;
        else if constexpr (row.Result == TResultKind::Bool) return reply.Result.get().u.boolVal;
        else if constexpr (row.Result == TResultKind::UI4) return reply.Result.get().u.ulVal;
        else return reply.Result.get().u.lVal;
    }

private:
    std::atomic<uint32_t> refs_{0};
    std::shared_ptr<TComChannel> channel_;
    uint32_t objectId_;
};

template <class P>
IInterface* MakeProxy(std::shared_ptr<TComChannel> channel, uint32_t objectId)
{
    P* proxy = new P(std::move(channel), objectId);
    proxy->AddRef();
    return proxy;
}

// Registers the stub table and the proxy of interface I.
template <class I, class P, std::size_t N>
void RegisterInterface(const TStubFn (&stubs)[N])
{
    static_assert(N == TInterfaceTraits<I>::Info.Rows.size(), "one stub per table row");
    RegisterInterfaceStubs(TInterfaceStubs{&TInterfaceTraits<I>::Info, std::span<const TStubFn>(stubs, N)});
    RegisterProxyFactory(I::iid, &MakeProxy<P>);
}

}  // namespace kw
