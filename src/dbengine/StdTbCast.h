// The casts of a table object (TStdTB) to the bases of its class that the engine's hot paths
// take on every record read and write: the control-file view (ControlTableOf, here) and the
// table core (StdTbCoreOf, c_StdTbCore.h). Lies below the database object: it knows the table
// only as the abstract TStdTB. Each thread keeps the answers per dynamic type in a small cache.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "StdTbServices.h"

namespace kw {

class IControlListTable;  // c_ControlStream.h

// dynamic_cast<To*> of a table object, with the answers for the dynamic types met kept: where the
// target lies in an object depends on the object's type alone, and a cast across the bases costs
// a walk through the type's hierarchy on every call of the engine's hot paths. A cascade works on
// a dozen table types in turn, so the answers lie in a small table by the type's address.
template <class To>
To* CastTableByType(TStdTB* aTable)
{
    struct TSeen {
        const std::type_info* Type = nullptr;
        std::ptrdiff_t Offset = 0;
        bool Found = false;
    };
    constexpr std::size_t kSlots = 64;  // a power of two
    static thread_local std::array<TSeen, kSlots> seen;
    if (!aTable) return nullptr;
    const std::type_info& type = typeid(*aTable);
    auto* from = reinterpret_cast<char*>(aTable);
    TSeen& slot = seen[(reinterpret_cast<std::uintptr_t>(&type) >> 4) & (kSlots - 1)];
    if (slot.Type != &type) {
        To* to = dynamic_cast<To*>(aTable);
        slot = {&type, to ? reinterpret_cast<char*>(to) - from : 0, to != nullptr};
        return to;
    }
    return slot.Found ? reinterpret_cast<To*>(from + slot.Offset) : nullptr;
}

// The control-file view of a table object, or nullptr when it has none.
IControlListTable* ControlTableOf(TStdTB* aTable);

}  // namespace kw
