// Stored record layouts declared once: a field list gives the alignment-1 struct, a check of
// every stated offset and of the record length, and a constexpr descriptor per field (name,
// offset, width, kind, element count, initial value, flags) that the defaults, the currency
// passes and the integrity checks read. Compile-time data and stateless helpers; any thread.
//
// A table declares its record like this (offsets and the length as the layout states them):
//
//     #define KW_TAUFMASSHEADER_FIELDS(F)   (each line continued with a backslash)
//         F(0, Header, 0, 0, TDbRecordHeader)
//         F(48, Id, DK_L_NULL, 0, le<std::int32_t>)
//         ...
//         F(66, Text1, "", 0, ShortString<30>)
//         ...
//         F(228, Betrag, 0.0, kFieldAmount, t_WaeBetrag)
//         F(238, Flag, 1, 0, std::uint8_t)
//     KW_RECORD(TAufmassHeaderRecord, 239, KW_TAUFMASSHEADER_FIELDS)
//
// F(offset, name, initial value, flags, type): the type comes last so that it may contain
// commas (TSet<E, 3>, std::array<t_WaeBetrag, 3>). Byte runs without a name of the system get
// one of ours (Reserve1, ...) and the type ByteArray<N>; fixed NUL-padded text is CharArray<N>.
// A wrong offset, a record length that does not add up, a field type of another alignment
// than 1 or a type the descriptors do not know stops the build.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "LeField.h"
#include "QTypen.h"
#include "ShortString.h"

namespace kw {

// CharArray<N> and ByteArray<N> (fixed-width fields without a length byte) come with QTypen.h.

// What a field holds; an array field has the kind of its elements and Count > 1.
enum class TFieldKind : std::uint8_t {
    fkBytes,         // opaque bytes (ByteArray<N>)
    fkByte,          // Byte
    fkBoolean,       // one-byte Boolean (ByteBool)
    fkChar,          // AnsiChar
    fkEnum,          // one-byte enumeration
    fkSmallInt,      // le<int16_t>
    fkWord,          // le<uint16_t>
    fkInteger,       // le<int32_t>
    fkCardinal,      // le<uint32_t>
    fkInt64,         // le<int64_t>
    fkSingle,        // le<float>
    fkDouble,        // le<double> (also TDateTime)
    fkShortString,   // ShortString<N>: length byte + N bytes
    fkChars,         // CharArray<N>: NUL-padded text
    fkGuid,          // LeGuid
    fkSet,           // TSet<E, MaxOrd>
    fkHeader,        // TDbRecordHeader
    fkAmount,        // t_WaeBetrag
    fkCashDiscount,  // TCashDiscount
    fkCashDiscDays,  // TCashDiscDays
    fkRecord,        // a nested record declared with KW_RECORD
};

// Flags of a field.
inline constexpr std::uint8_t kFieldAmount = 0x01;          // converted by the currency pass
inline constexpr std::uint8_t kFieldCurrencyMarker = 0x02;  // currency id; -1 = none yet, filled before a write
inline constexpr std::uint8_t kFieldProjectMarker = 0x04;   // marker replaced from the project before a write

// The initial value of a field: a number (for characters their code, for byte runs the fill
// byte, for an amount the Betrag with currency -1, for a cash discount the TypeOfDays of its
// days rule, the rest zero) or a text for text fields. A header, a GUID and a set start as zero
// bytes; a nested record takes the initial values of its own field list.
struct TFieldInitial {
    double Number = 0;
    const char* Text = nullptr;

    constexpr TFieldInitial() = default;
    constexpr TFieldInitial(int v) : Number(v) {}  // NOLINT: written as a plain literal in field lists
    constexpr TFieldInitial(double v) : Number(v) {}  // NOLINT
    constexpr TFieldInitial(const char* t) : Text(t) {}  // NOLINT
};

struct TFieldDesc {
    const char* Name;
    std::uint32_t Offset;
    std::uint32_t Width;  // bytes of the whole field (all elements)
    TFieldKind Kind;
    std::uint32_t Count;  // elements: 1, or the length of an array
    TFieldInitial Initial;
    std::uint8_t Flags;
    // The field list of a nested record (fkRecord), else nullptr.
    const TFieldDesc* Nested = nullptr;
    std::uint32_t NestedCount = 0;

    constexpr std::uint32_t ElementWidth() const { return Width / Count; }
    constexpr std::uint32_t End() const { return Offset + Width; }
};

// --- field types -> kinds -----------------------------------------------------------------

namespace detail {
template <class T>
inline constexpr bool kNoFieldType = false;
}  // namespace detail

template <class T>
struct TFieldTraits {
    static_assert(detail::kNoFieldType<T>,
                  "is no field type of stored records: use le<T>, ShortString<N>, CharArray<N>, ByteArray<N>, "
                  "ByteBool, char, std::uint8_t, a one-byte enumeration, TSet, LeGuid or a declared record");
    static constexpr TFieldKind kKind = TFieldKind::fkBytes;
    static constexpr std::uint32_t kCount = 1;
};

namespace detail {
template <TFieldKind K>
struct FieldKindIs {
    static constexpr TFieldKind kKind = K;
    static constexpr std::uint32_t kCount = 1;
};
}  // namespace detail

// The field list of a record declared by hand elsewhere (its members generated from the same
// list): specialised by KW_RECORD_LAYOUT_OF.
template <class T>
struct TRecordLayoutOf;

namespace detail {
template <class T>
concept DeclaredRecord = requires { typename T::Layout; } || requires { TRecordLayoutOf<T>::Fields; };
template <class T>
struct ArrayElement {
    using type = T;
};
template <class T, std::size_t N>
struct ArrayElement<std::array<T, N>> : ArrayElement<T> {};
}  // namespace detail

template <> struct TFieldTraits<std::uint8_t> : detail::FieldKindIs<TFieldKind::fkByte> {};
template <> struct TFieldTraits<char> : detail::FieldKindIs<TFieldKind::fkChar> {};
template <> struct TFieldTraits<ByteBool> : detail::FieldKindIs<TFieldKind::fkBoolean> {};
template <> struct TFieldTraits<le<std::int16_t>> : detail::FieldKindIs<TFieldKind::fkSmallInt> {};
template <> struct TFieldTraits<le<std::uint16_t>> : detail::FieldKindIs<TFieldKind::fkWord> {};
template <> struct TFieldTraits<le<std::int32_t>> : detail::FieldKindIs<TFieldKind::fkInteger> {};
template <> struct TFieldTraits<le<std::uint32_t>> : detail::FieldKindIs<TFieldKind::fkCardinal> {};
template <> struct TFieldTraits<le<std::int64_t>> : detail::FieldKindIs<TFieldKind::fkInt64> {};
template <> struct TFieldTraits<le<float>> : detail::FieldKindIs<TFieldKind::fkSingle> {};
template <> struct TFieldTraits<le<double>> : detail::FieldKindIs<TFieldKind::fkDouble> {};
template <std::size_t N> struct TFieldTraits<ShortString<N>> : detail::FieldKindIs<TFieldKind::fkShortString> {};
template <std::size_t N> struct TFieldTraits<char[N]> : detail::FieldKindIs<TFieldKind::fkChars> {};
template <std::size_t N> struct TFieldTraits<std::uint8_t[N]> : detail::FieldKindIs<TFieldKind::fkBytes> {};
template <> struct TFieldTraits<LeGuid> : detail::FieldKindIs<TFieldKind::fkGuid> {};
template <class E, std::size_t M> struct TFieldTraits<TSet<E, M>> : detail::FieldKindIs<TFieldKind::fkSet> {};
template <> struct TFieldTraits<TDbRecordHeader> : detail::FieldKindIs<TFieldKind::fkHeader> {};
template <> struct TFieldTraits<t_WaeBetrag> : detail::FieldKindIs<TFieldKind::fkAmount> {};
template <> struct TFieldTraits<TCashDiscount> : detail::FieldKindIs<TFieldKind::fkCashDiscount> {};
template <> struct TFieldTraits<TCashDiscDays> : detail::FieldKindIs<TFieldKind::fkCashDiscDays> {};
template <class E>
    requires(std::is_enum_v<E> && sizeof(E) == 1)
struct TFieldTraits<E> : detail::FieldKindIs<TFieldKind::fkEnum> {};
template <detail::DeclaredRecord R>
struct TFieldTraits<R> : detail::FieldKindIs<TFieldKind::fkRecord> {};
// Arrays of fields (also arrays of arrays): the element's kind, the elements counted.
template <class T, std::size_t N>
struct TFieldTraits<std::array<T, N>> {
    static constexpr TFieldKind kKind = TFieldTraits<T>::kKind;
    static constexpr std::uint32_t kCount = static_cast<std::uint32_t>(N) * TFieldTraits<T>::kCount;
};

// --- compile-time checks ------------------------------------------------------------------

namespace detail {
// Called only where a check fails: a call of a function that is not constexpr stops the
// constant evaluation, and the compiler names the function in its message.
void RecordLayout_flag_does_not_fit_the_field_kind();
void RecordLayout_initial_text_on_a_field_without_text();
void RecordLayout_initial_text_longer_than_the_field();

constexpr bool IsNumberKind(TFieldKind k)
{
    switch (k) {
    case TFieldKind::fkSmallInt: case TFieldKind::fkWord: case TFieldKind::fkInteger:
    case TFieldKind::fkCardinal: case TFieldKind::fkInt64: case TFieldKind::fkSingle:
    case TFieldKind::fkDouble: return true;
    default: return false;
    }
}
}  // namespace detail

// The descriptors of a record declared with KW_RECORD or KW_RECORD_LAYOUT_OF.
template <detail::DeclaredRecord R>
constexpr std::span<const TFieldDesc> RecordFields()
{
    if constexpr (requires { typename R::Layout; })
        return std::span<const TFieldDesc>(R::Layout::Fields);
    else
        return std::span<const TFieldDesc>(TRecordLayoutOf<R>::Fields);
}

template <class T>
consteval TFieldDesc MakeFieldDesc(const char* Name, std::size_t Offset, TFieldInitial Initial,
                                   std::uint8_t Flags)
{
    using Traits = TFieldTraits<T>;
    const TFieldKind kind = Traits::kKind;
    // An amount is a t_WaeBetrag or a plain number; a currency marker is a SmallInt currency id
    // or the currency inside an amount.
    if ((Flags & kFieldAmount) && kind != TFieldKind::fkAmount && !detail::IsNumberKind(kind))
        detail::RecordLayout_flag_does_not_fit_the_field_kind();
    if ((Flags & kFieldCurrencyMarker) && kind != TFieldKind::fkAmount && kind != TFieldKind::fkSmallInt)
        detail::RecordLayout_flag_does_not_fit_the_field_kind();
    if (Initial.Text) {
        if (kind != TFieldKind::fkShortString && kind != TFieldKind::fkChars)
            detail::RecordLayout_initial_text_on_a_field_without_text();
        const std::size_t capacity = sizeof(T) / Traits::kCount - (kind == TFieldKind::fkShortString ? 1 : 0);
        if (std::string_view(Initial.Text).size() > capacity) detail::RecordLayout_initial_text_longer_than_the_field();
    }
    TFieldDesc d{Name, static_cast<std::uint32_t>(Offset), static_cast<std::uint32_t>(sizeof(T)), kind,
                 Traits::kCount, Initial, Flags};
    using Element = typename detail::ArrayElement<T>::type;
    if constexpr (detail::DeclaredRecord<Element>) {
        const std::span<const TFieldDesc> nested = RecordFields<Element>();
        d.Nested = nested.data();
        d.NestedCount = static_cast<std::uint32_t>(nested.size());
    }
    return d;
}

// The position of the field called Name among the descriptors; Fields.size() when there is
// none. (An index, not a pointer: pointer tests are no constant expressions under the
// sanitizers.)
constexpr std::size_t FieldIndex(std::span<const TFieldDesc> Fields, std::string_view Name)
{
    std::size_t at = 0;
    while (at < Fields.size() && std::string_view(Fields[at].Name) != Name) ++at;
    return at;
}


// --- initial values -----------------------------------------------------------------------

// Writes the initial value of every field but the header into the record bytes; a field that
// does not fit inside Size bytes is left alone.
void InitRecordFields(std::span<const TFieldDesc> Fields, std::uint8_t* Record, std::size_t Size);

// A record of the declared layout holding the initial values (header zero).
template <detail::DeclaredRecord R>
R InitialRecord()
{
    std::uint8_t bytes[sizeof(R)]{};
    InitRecordFields(RecordFields<R>(), bytes, sizeof bytes);
    R r;
    std::memcpy(static_cast<void*>(&r), bytes, sizeof r);
    return r;
}

}  // namespace kw

// --- the declaration macros ---------------------------------------------------------------

// KW_RECORD_MEMBER_ (one member per field) comes with QTypen.h.
#define KW_RECORD_DESC_(Offset, Name, Initial, Flags, ...) \
    ::kw::MakeFieldDesc<__VA_ARGS__>(#Name, offsetof(R, Name), (Initial), (Flags)),
#define KW_RECORD_OFFSET_CHECK_(Offset, Name, Initial, Flags, ...) \
    static_assert(offsetof(R, Name) == (Offset), "field " #Name " does not sit at its stated offset");

// Declares the struct Record from the field list FIELDS (see the head of this file) with the
// stated length Size, and Record::Layout::Fields, the descriptors in field order.
#define KW_RECORD(Record, Size, FIELDS)                                                              \
    struct Record {                                                                                  \
        FIELDS(KW_RECORD_MEMBER_)                                                                    \
        struct Layout;                                                                               \
    };                                                                                               \
    struct Record::Layout {                                                                          \
        using R = Record;                                                                            \
        static constexpr ::kw::TFieldDesc Fields[] = {FIELDS(KW_RECORD_DESC_)};                      \
        FIELDS(KW_RECORD_OFFSET_CHECK_)                                                              \
    };                                                                                               \
    static_assert(alignof(Record) == 1, #Record ": a field type has an alignment other than 1");     \
    static_assert(sizeof(Record) == (Size), #Record ": the fields do not add up to the record length"); \
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>,         \
                  #Record ": records are plain bytes")

// Declares the descriptors of Record, a struct whose members were generated from the same
// field list FIELDS with KW_RECORD_MEMBER_ (a record that also carries member functions):
// ::kw::TRecordLayoutOf<Record>::Fields, every offset and the length Size checked. At namespace
// scope of kw, before any use of the record's descriptors.
#define KW_RECORD_LAYOUT_OF(Record, Size, FIELDS)                                                   \
    template <>                                                                                      \
    struct TRecordLayoutOf<Record> {                                                                 \
        using R = Record;                                                                            \
        static constexpr ::kw::TFieldDesc Fields[] = {FIELDS(KW_RECORD_DESC_)};                      \
        FIELDS(KW_RECORD_OFFSET_CHECK_)                                                              \
    };                                                                                               \
    static_assert(alignof(Record) == 1, #Record ": a field type has an alignment other than 1");     \
    static_assert(sizeof(Record) == (Size), #Record ": the fields do not add up to the record length"); \
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>,         \
                  #Record ": records are plain bytes")
