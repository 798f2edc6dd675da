// Typed views of the byte-array arguments of the automation object's methods: records and
// arrays read from a VARIANT with their exact size, and written back. Any thread; the
// VARIANT must not be used by another thread meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "DllCase.h"
#include "Helvik_TLB.h"
#include "KwVariantBuffer.h"

namespace kw {

// *p; raises EOleSysError(E_POINTER) for a null argument.
template <class T>
T& Required(T* p)
{
    if (p == nullptr) OleCheck(E_POINTER);
    return *p;
}

// A record of exactly sizeof(R) bytes from buffer ("Assertion failure" otherwise).
template <class R>
R RecordFrom(const VARIANT* buffer)
{
    R record{};
    VariantToBuffer(Required(buffer), &record, sizeof record);
    return record;
}

// Replaces buffer's contents by the bytes of record.
template <class R>
void RecordTo(const R& record, VARIANT* buffer)
{
    BufferToVariant(&record, sizeof record, Required(buffer));
}

template <class T>
void VectorTo(const std::vector<T>& items, VARIANT* buffer)
{
    BufferToVariant(items.data(), items.size() * sizeof(T), Required(buffer));
}

// count elements of T from buffer, which must hold exactly count * sizeof(T) bytes; a
// negative count or one no array can hold fails the same assertion before anything is
// allocated.
template <class T>
std::vector<T> ArrayFrom(const VARIANT* buffer, int64_t count)
{
    HelvikAssert(count >= 0 && static_cast<uint64_t>(count) <= KW_SAFEARRAY_MAX_BYTES / sizeof(T),
                 "Assertion failure");
    std::vector<T> items(static_cast<std::size_t>(count));
    VariantToBuffer(Required(buffer), items.data(), items.size() * sizeof(T));
    return items;
}

// The address the library gets for an array: nullptr for an empty one.
template <class T>
const T* AddressOf(const std::vector<T>& items)
{
    return items.empty() ? nullptr : items.data();
}

}  // namespace kw
