/*
 * Fills a raw record buffer with the initial values of its descriptors. Each field is cleared
 * first, then its kind decides how the number or text becomes stored bytes, element by element for
 * arrays. Nested records recurse with their own descriptor list, so offsets are relative to the
 * element being filled.
 */
#include "RecordLayout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kw {
namespace {

template <class T>
void FillElements(std::uint8_t* Field, const TFieldDesc& f, T Value)
{
    // The value is converted once, and memcpy places the copies because fields may sit at
    // unaligned addresses.
    const le<T> v(Value);
    for (std::uint32_t i = 0; i < f.Count; ++i) std::memcpy(Field + i * sizeof v, &v, sizeof v);
}

}  // namespace

void InitRecordFields(std::span<const TFieldDesc> Fields, std::uint8_t* Record, std::size_t Size)
{
    for (const TFieldDesc& f : Fields) {
        // A field is written whole or not at all: one at offset 228 with width 10 ends at 238, so
        // a Size of 230 leaves all its bytes untouched.
        if (f.End() > Size || f.Kind == TFieldKind::fkHeader) continue;
        std::uint8_t* field = Record + f.Offset;
        const double n = f.Initial.Number;
        const std::string_view text = f.Initial.Text ? std::string_view(f.Initial.Text) : std::string_view();
        std::memset(field, 0, f.Width);
        switch (f.Kind) {
        case TFieldKind::fkBytes:
        case TFieldKind::fkByte:
        case TFieldKind::fkBoolean:
        case TFieldKind::fkChar:
        // Going through int keeps negative numbers defined: -1 becomes 255 and fills every byte
        // with 0xFF.
        case TFieldKind::fkEnum: std::memset(field, static_cast<std::uint8_t>(static_cast<int>(n)), f.Width); break;
        case TFieldKind::fkSmallInt: FillElements(field, f, static_cast<std::int16_t>(n)); break;
        case TFieldKind::fkWord: FillElements(field, f, static_cast<std::uint16_t>(n)); break;
        case TFieldKind::fkInteger: FillElements(field, f, static_cast<std::int32_t>(n)); break;
        case TFieldKind::fkCardinal: FillElements(field, f, static_cast<std::uint32_t>(n)); break;
        case TFieldKind::fkInt64: FillElements(field, f, static_cast<std::int64_t>(n)); break;
        case TFieldKind::fkSingle: FillElements(field, f, static_cast<float>(n)); break;
        case TFieldKind::fkDouble: FillElements(field, f, n); break;
        case TFieldKind::fkShortString:
        case TFieldKind::fkChars: {
            const bool counted = f.Kind == TFieldKind::fkShortString;
            const std::uint32_t width = f.ElementWidth();
            // Longer text is cut. A counted element of width 31 holds at most 30 characters, since
            // one byte stores the length.
            const std::size_t len = std::min<std::size_t>(text.size(), counted ? width - 1 : width);
            for (std::uint32_t i = 0; i < f.Count; ++i) {
                std::uint8_t* element = field + i * width;
                if (counted) *element++ = static_cast<std::uint8_t>(len);
                if (len != 0) std::memcpy(element, text.data(), len);
            }
            break;
        }
        case TFieldKind::fkAmount:
            for (std::uint32_t i = 0; i < f.Count; ++i) {
                t_WaeBetrag amount{};
                amount.Betrag = n;
                // -1 marks an amount that has no currency yet; zero would not.
                amount.IdWaehrung = std::int16_t{-1};
                std::memcpy(field + i * sizeof amount, &amount, sizeof amount);
            }
            break;
        case TFieldKind::fkCashDiscount:
            // Only the days byte is set; the rest of each element stays zero from the memset
            // above.
            for (std::uint32_t i = 0; i < f.Count; ++i)
                field[i * sizeof(TCashDiscount) + offsetof(TCashDiscount, CashDiscDays)] =
                    static_cast<std::uint8_t>(static_cast<int>(n));
            break;
        case TFieldKind::fkRecord:
            if (f.Nested) {
                const std::span<const TFieldDesc> nested(f.Nested, f.NestedCount);
                for (std::uint32_t i = 0; i < f.Count; ++i)
                    InitRecordFields(nested, field + i * f.ElementWidth(), f.ElementWidth());
            }
            break;
        case TFieldKind::fkHeader:
        case TFieldKind::fkGuid:
        case TFieldKind::fkSet:
        case TFieldKind::fkCashDiscDays: break;  // zero bytes
        }
    }
}

}  // namespace kw
