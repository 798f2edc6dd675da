// What a type library tells of an interface, as tables: per method its name, virtual
// slot, dispatch id, argument kinds with their in/out flag and the result kind. Stubs,
// proxies and the dispatch by (IID, dispid) read these rows. Constant data; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "kw_com.h"

namespace kw {

// Wire types of arguments: BSTR, 32-bit signed (I4), 32-bit unsigned (UI4), machine int
// (INT, 32 bits), double (R8), VARIANT_BOOL, VARIANT (byte arrays and anything else).
enum class TArgKind : uint8_t { Bstr, I4, UI4, Int, R8, Bool, Variant };
// Declared results: an HRESULT, or a value that the method returns itself.
enum class TResultKind : uint8_t { HResult, Bool, I4, UI4, Int };

struct TArgDesc {
    TArgKind Kind;
    bool InOut;
};

inline constexpr int kMaxMethodArgs = 16;

struct TMethodRow {
    const char* Name;
    uint16_t Slot;  // virtual slot; 3 is the first after QueryInterface, AddRef, Release
    int32_t DispId;
    TResultKind Result;
    uint8_t ArgCount;
    TArgDesc Args[kMaxMethodArgs];
};

struct TInterfaceInfo {
    const char* Name;
    GUID Iid;
    std::span<const TMethodRow> Rows;
};

// The VARIANT type that carries an argument or result of the kind on the wire.
constexpr VARTYPE WireType(TArgKind kind)
{
    switch (kind) {
    case TArgKind::Bstr: return VT_BSTR;
    case TArgKind::I4: return VT_I4;
    case TArgKind::UI4: return VT_UI4;
    case TArgKind::Int: return VT_INT;
    case TArgKind::R8: return VT_R8;
    case TArgKind::Bool: return VT_BOOL;
    case TArgKind::Variant: return VT_EMPTY;  // any
    }
    return VT_EMPTY;
}
constexpr VARTYPE WireType(TResultKind kind)
{
    switch (kind) {
    case TResultKind::HResult: return VT_EMPTY;
    case TResultKind::Bool: return VT_BOOL;
    case TResultKind::I4: return VT_I4;
    case TResultKind::UI4: return VT_UI4;
    case TResultKind::Int: return VT_INT;
    }
    return VT_EMPTY;
}

// The rows of an interface type, specialised next to each interface's table:
//   template <> struct TInterfaceTraits<IFoo> { static constexpr const TInterfaceInfo& Info = kIFooInfo; };
template <class I>
struct TInterfaceTraits;

// The row of dispId in rows, nullptr when the interface has none.
constexpr const TMethodRow* FindMethodRow(std::span<const TMethodRow> rows, int32_t dispId)
{
    for (const TMethodRow& r : rows)
        if (r.DispId == dispId) return &r;
    return nullptr;
}

}  // namespace kw
