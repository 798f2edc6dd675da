// The equality of two stored records over a chosen list of their fields, for tables whose
// "unchanged record" test leaves some fields out (an update that changes only those writes
// nothing). The list is declared once over the record's field list; stateless, any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "RecordLayout.h"

namespace kw {

// One compared field: where it sits, how wide it is, and whether it is a short string (then its
// length byte and that many characters count, not the bytes behind the length).
struct TComparedField {
    std::uint32_t Offset = 0;
    std::uint32_t Width = 0;
    bool Text = false;
};

namespace detail {
// Called only where a list names no field of the record (see RecordLayout.h).
void ComparedFields_name_no_field_of_the_record();
}  // namespace detail

// The named fields of record R, resolved once; an unknown name stops the build.
template <detail::DeclaredRecord R, std::size_t N>
consteval std::array<TComparedField, N> MakeComparedFields(const char* const (&Names)[N])
{
    std::array<TComparedField, N> fields{};
    const std::span<const TFieldDesc> all = RecordFields<R>();
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t at = FieldIndex(all, Names[i]);
        if (at == all.size()) detail::ComparedFields_name_no_field_of_the_record();
        fields[i] = {all[at].Offset, all[at].Width,
                     all[at].Kind == TFieldKind::fkShortString && all[at].Count == 1};
    }
    return fields;
}

// True when A and B agree in every listed field. Both must hold the whole layout.
inline bool SameComparedFields(const std::uint8_t* A, const std::uint8_t* B, std::span<const TComparedField> aFields)
{
    for (const TComparedField& f : aFields) {
        if (!f.Text) {
            if (std::memcmp(A + f.Offset, B + f.Offset, f.Width) != 0) return false;
            continue;
        }
        // A stored length beyond the capacity counts as the capacity, as the string reads.
        const std::size_t capacity = f.Width - 1;
        const std::size_t a = std::min<std::size_t>(A[f.Offset], capacity);
        const std::size_t b = std::min<std::size_t>(B[f.Offset], capacity);
        if (a != b || std::memcmp(A + f.Offset + 1, B + f.Offset + 1, a) != 0) return false;
    }
    return true;
}

}  // namespace kw
