// Lookups in the control tables and access to the bound values in the host's records.
#include "SparrenplanControls.h"

#include <cstring>

namespace kw::lumbra {

namespace {

// The first byte of the bound value. Host records need not be aligned: callers copy bytes.
unsigned char* Address(const TKwSparrenplanData& data, TKwValueRef ref) noexcept
{
    void* base = nullptr;
    switch (ref.source) {
    case TKwValueSource::Details: base = data.details; break;
    case TKwValueSource::Construction: base = data.construction; break;
    case TKwValueSource::Dimensions: base = data.dimensions; break;
    case TKwValueSource::ValueA: base = data.valueA; break;
    case TKwValueSource::ValueB: base = data.valueB; break;
    }
    // The cast to a byte pointer makes the offset count bytes, not records. For the two single
    // values the offset is 0, so the address is the value itself.
    return static_cast<unsigned char*>(base) + ref.offset;
}

template <typename T>
T Read(const TKwSparrenplanData& data, TKwValueRef ref) noexcept
{
    T value;
    // Copying bytes works at an odd address too, where reading through a double pointer would be
    // undefined.
    std::memcpy(&value, Address(data, ref), sizeof value);
    return value;
}

template <typename T>
void Write(const TKwSparrenplanData& data, TKwValueRef ref, T value) noexcept
{
    std::memcpy(Address(data, ref), &value, sizeof value);
}

}  // namespace

const TKwControlDef* FindControl(const TKwPageDef& page, int id) noexcept
{
    const int index = ControlIndex(page, id);
    // The negative result is tested before the cast, since -1 as std::size_t would be a huge
    // index.
    return index < 0 ? nullptr : &page.controls[static_cast<std::size_t>(index)];
}

int ControlIndex(const TKwPageDef& page, int id) noexcept
{
    // Ids are not sorted in the tables, so the search is linear; on the rafters page 1029 is found
    // at index 3.
    for (std::size_t i = 0; i < page.controls.size(); ++i)
        if (page.controls[i].id == id)
            return static_cast<int>(i);
    return -1;
}

double ReadDouble(const TKwSparrenplanData& data, TKwValueRef ref) noexcept
{
    // A TKwValueRef carries no type, so the caller picks the reader by control kind: double for
    // edits, int32_t for check boxes.
    return Read<double>(data, ref);
}

void WriteDouble(const TKwSparrenplanData& data, TKwValueRef ref, double value) noexcept
{
    Write(data, ref, value);
}

int32_t ReadInt32(const TKwSparrenplanData& data, TKwValueRef ref) noexcept
{
    return Read<int32_t>(data, ref);
}

void WriteInt32(const TKwSparrenplanData& data, TKwValueRef ref, int32_t value) noexcept
{
    // The type of value sets how many bytes are written, here four; a wider type would overwrite
    // the field that follows.
    Write(data, ref, value);
}

}  // namespace kw::lumbra
