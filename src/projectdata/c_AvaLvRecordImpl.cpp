/*
 * Gives the bill-of-quantities header typed access to its raw bytes: the rows of one property
 * table expand into getters and setters, which call Read or Write with the row's offset and a kind
 * tag that picks the conversion at compile time. Static assertions first check that table against
 * the record layout, so a row that disagrees stops the build. Amounts and cash discounts are
 * handed out as small view objects over the same buffer, built by AttachSubRecords and dropped by
 * DetachSubRecords. Equality and assignment work on raw bytes, not field by field.
 */
#include "c_AvaLvRecordImpl.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "AnsiString.h"
#include "KWdebug.h"

namespace kw {
namespace {

using TLv = t_Lv_DB_VERSION_201601;

// The property table names the record's fields where the layout has them, with their widths.
template <class K> constexpr std::uint32_t kKindWidth = 0;
// A kind without an entry here keeps the width 0 of the primary template, so its rows fail the
// width check below.
template <> constexpr std::uint32_t kKindWidth<LpInteger> = 4;
template <> constexpr std::uint32_t kKindWidth<LpWord> = 2;
template <> constexpr std::uint32_t kKindWidth<LpSmallInt> = 2;
template <> constexpr std::uint32_t kKindWidth<LpByte> = 1;
template <> constexpr std::uint32_t kKindWidth<LpBoolean> = 1;
template <> constexpr std::uint32_t kKindWidth<LpChar> = 1;
template <> constexpr std::uint32_t kKindWidth<LpDouble> = 8;
// A text field is a length byte followed by S characters: with S = 40 it takes 41 bytes. G plays
// no part in the storage.
template <std::size_t G, std::size_t S> constexpr std::uint32_t kKindWidth<LpText<G, S>> = S + 1;
template <> constexpr std::uint32_t kKindWidth<LpAmount> = sizeof(t_WaeBetrag);
template <> constexpr std::uint32_t kKindWidth<LpCashDiscount> = sizeof(TCashDiscount);
template <> constexpr std::uint32_t kKindWidth<LpPrintOptions> = sizeof(LvDruckOptionen);
template <> constexpr std::uint32_t kKindWidth<LpSmallIntArray10> = 20;
template <> constexpr std::uint32_t kKindWidth<LpBoolArray10> = 10;
template <> constexpr std::uint32_t kKindWidth<LpPasswort> = 33;
template <> constexpr std::uint32_t kKindWidth<LpGuid> = 16;
template <class E> constexpr std::uint32_t kKindWidth<LpEnum<E>> = 1;

// An amount or cash-discount property views one element of its field; the others the whole field.
template <class K>
constexpr std::uint32_t PropertyWidth(const TFieldDesc& f)
{
    if constexpr (std::is_same_v<K, LpAmount> || std::is_same_v<K, LpCashDiscount>) return f.ElementWidth();
    else return f.Width;
}

// Two compile-time checks per table row, so that a field moved or resized in the layout cannot
// silently make a property read its neighbour's bytes.
#define KW_LV_CHECK_ROW_(Name, Field, At, Access, Arity, ...)                                 \
    static_assert(LvField(#Field).Offset == (At), "property " #Name ": not the field's offset"); \
    static_assert(PropertyWidth<__VA_ARGS__>(LvField(#Field)) == kKindWidth<__VA_ARGS__>, "property " #Name ": not the field's width");
KW_AVA_LV_PROPERTIES(KW_LV_CHECK_ROW_)
#undef KW_LV_CHECK_ROW_

// The amounts that have a view: every amount of the layout but the deductions.
constexpr bool HasAmountView(const TFieldDesc& f)
{
    return f.Kind == TFieldKind::fkAmount && !std::string_view(f.Name).starts_with("Abzuege");
}
constexpr std::size_t CountAmountViews()
{
    std::size_t n = 0;
    for (const TFieldDesc& f : RecordFields<TLv>())
        if (HasAmountView(f)) n += f.Count;
    return n;
}
constexpr std::array<std::uint32_t, kAvaLvAmountViews> AmountOffsets()
{
    // One offset per element, in layout order: a field at 100 with elements of 16 bytes would give
    // 100, 116, 132 and so on. The position in this list is also the index into FAmounts.
    std::array<std::uint32_t, kAvaLvAmountViews> a{};
    std::size_t i = 0;
    for (const TFieldDesc& f : RecordFields<TLv>())
        if (HasAmountView(f))
            for (std::uint32_t e = 0; e < f.Count; ++e) a[i++] = f.Offset + e * f.ElementWidth();
    return a;
}
// With fewer amounts than kAvaLvAmountViews the list would end in zero offsets, and those views
// would lie over the start of the record; the count has to match exactly.
static_assert(CountAmountViews() == kAvaLvAmountViews);
constexpr std::array<std::uint32_t, kAvaLvAmountViews> kAmountOffsets = AmountOffsets();
constexpr std::size_t kCashDiscountOffset = offsetof(TLv, CashDiscount);
constexpr std::size_t kZKostenOffset = offsetof(TLv, ZKosten);
constexpr std::size_t kCashDiscounts = 3;
constexpr std::int32_t kZKostenCount = 6;

}  // namespace

const TAvaRecordClassInfo TAvaLvRecord::ClassInfo = AvaRecordClassInfo<TAvaLvRecord>("TAvaLvRecord");

t_Lv_DB_VERSION_201601* TAvaLvRecord::RecordByRef() { return static_cast<TLv*>(RecordPointer()); }

// P1 carries no size, so it must point to at least sizeof(TLv) readable bytes. Unused bytes behind
// a short text are compared too; Write clears them so that equal texts compare equal.
bool TAvaLvRecord::IsEqual(const void* P1)
{
    const std::uint8_t* own = FieldBytes(0, sizeof(TLv));
    if (!own || !P1) return false;
    return std::memcmp(own + kDbRecordHeaderSize, static_cast<const std::uint8_t*>(P1) + kDbRecordHeaderSize,
                       sizeof(TLv) - kDbRecordHeaderSize) == 0;
}

bool TAvaLvRecord::IsEqual(IAvaRecord* AData)
{
    void* other = OtherRecord<IAvaLvRecord>(AData);
    return other && IsEqual(static_cast<const void*>(other));
}

void TAvaLvRecord::Assign(IAvaRecord* Value)
{
    void* other = OtherRecord<IAvaLvRecord>(Value);
    // The own bytes are fetched only once the other record is known, so a Value of the wrong kind
    // ends here without the missing-record assertion.
    std::uint8_t* own = other ? FieldBytes(0, sizeof(TLv)) : nullptr;
    if (!own) return;
    // The record header is copied too, although IsEqual leaves it out. The existing views stay
    // right because the bytes change in place, and memmove copes with buffers that overlap.
    if (own != other) std::memmove(own, other, sizeof(TLv));
    // Observers are told even when both objects share one buffer and nothing was copied.
    if (ISubject* subject = Subject()) subject->Notify(2);
}

void TAvaLvRecord::AttachSubRecords()
{
    TAvaRecordImpl<IAvaLvRecord>::AttachSubRecords();
    auto* buffer = static_cast<std::uint8_t*>(HasRecord() ? RecordPointer() : nullptr);
    if (!buffer) return;
    // View i must sit over kAmountOffsets[i], since AmountView finds a view by the position of its
    // offset.
    for (std::size_t i = 0; i < kAvaLvAmountViews; ++i)
        FAmounts[i] = TAvaRecordFactory<TAvaWaeBetragRecord>::Create(buffer + kAmountOffsets[i], sizeof(t_WaeBetrag));
    for (std::size_t i = 0; i < kCashDiscounts; ++i)
        FCashDiscounts[i] = TAvaRecordFactory<TAvaCashDiscountRecord>::Create(
            buffer + kCashDiscountOffset + i * sizeof(TCashDiscount), sizeof(TCashDiscount));
}

void TAvaLvRecord::DetachSubRecords()
{
    // The views point into the buffer, so they are let go before it is replaced. A caller who kept
    // a reference still holds a view of the old bytes.
    for (auto& view : FAmounts) view = nullptr;
    for (auto& view : FCashDiscounts) view = nullptr;
    TAvaRecordImpl<IAvaLvRecord>::DetachSubRecords();
}

ComPtr<IAvaWaeBetragRecord> TAvaLvRecord::AmountView(std::size_t AOffset)
{
    if (!HasRecord()) {
        RecordPointer();  // fails the assertion "FRecord is not Assigned"
        return {};
    }
    // AOffset has to be the exact start of an amount. A deduction's offset is not in the list and
    // gives nil.
    for (std::size_t i = 0; i < kAvaLvAmountViews; ++i)
        if (kAmountOffsets[i] == AOffset) return FAmounts[i];
    return {};
}

template <class K>
typename TLvProp<K>::Get TAvaLvRecord::Read(std::size_t AOffset, std::int32_t AIndex)
{
    if constexpr (std::is_same_v<K, LpInteger>) return ReadAt<std::int32_t>(AOffset);
    else if constexpr (std::is_same_v<K, LpWord>) return ReadAt<std::uint16_t>(AOffset);
    else if constexpr (std::is_same_v<K, LpSmallInt>) return ReadAt<std::int16_t>(AOffset);
    else if constexpr (std::is_same_v<K, LpByte>) return ReadAt<std::uint8_t>(AOffset);
    else if constexpr (std::is_same_v<K, LpBoolean>) return ReadAt<std::uint8_t>(AOffset) != 0;
    else if constexpr (std::is_same_v<K, LpChar>) return static_cast<char>(ReadAt<std::uint8_t>(AOffset));
    else if constexpr (std::is_same_v<K, LpDouble>) return ReadAt<double>(AOffset);
    else if constexpr (std::is_same_v<K, LpAmount>) {
        // ZKosten counts from 1: AIndex 3 moves the offset on by 2 * sizeof(t_WaeBetrag), to the
        // third of its six amounts. Index 0 or 7 fails the assertion. Other amounts ignore AIndex.
        if (AOffset == kZKostenOffset) {
            if (AIndex < 1 || AIndex > kZKostenCount) {
                KW_ASSERT(false, kAvaLvWrongIndex);
                return {};
            }
            AOffset += static_cast<std::size_t>(AIndex - 1) * sizeof(t_WaeBetrag);
        }
        return AmountView(AOffset);
    } else if constexpr (std::is_same_v<K, LpCashDiscount>) {
        if (AIndex < 1 || AIndex > static_cast<std::int32_t>(kCashDiscounts)) {
            KW_ASSERT(false, kAvaLvWrongIndex);
            return {};
        }
        if (!HasRecord()) {
            RecordPointer();
            return {};
        }
        return FCashDiscounts[static_cast<std::size_t>(AIndex - 1)];
    } else if constexpr (std::is_same_v<K, LpPrintOptions>) {
        // Hands out a pointer into the record itself: writing through it changes the record, and
        // it dangles once the buffer goes.
        return reinterpret_cast<LvDruckOptionen*>(FieldBytes(AOffset, sizeof(LvDruckOptionen)));
    } else if constexpr (std::is_same_v<K, LpSmallIntArray10>) {
        std::array<std::int16_t, 10> a{};
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = ReadAt<std::int16_t>(AOffset + 2 * i);
        return a;
    } else if constexpr (std::is_same_v<K, LpBoolArray10>) {
        std::array<bool, 10> a{};
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = ReadAt<std::uint8_t>(AOffset + i) != 0;
        return a;
    } else if constexpr (std::is_same_v<K, LpPasswort>) {
        PasswortArray a{};
        if (const std::uint8_t* p = FieldBytes(AOffset, a.size())) std::memcpy(a.data(), p, a.size());
        return a;
    } else if constexpr (std::is_same_v<K, LpGuid>) {
        LeGuid g{};
        if (const std::uint8_t* p = FieldBytes(AOffset, sizeof g)) std::memcpy(&g, p, sizeof g);
        return g.get();
    } else if constexpr (requires { TLvTextLengths<K>::kGet; }) {
        const std::uint8_t* p = FieldBytes(AOffset, TLvTextLengths<K>::kSet + 1);
        if (!p) return {};
        // The stored length byte is capped: 200 in a field with kSet 40 and kGet 30 yields 30
        // bytes, so the read cannot run past the field.
        const std::size_t n = std::min<std::size_t>({p[0], TLvTextLengths<K>::kSet, TLvTextLengths<K>::kGet});
        return AnsiString::FromBytes(std::string_view(reinterpret_cast<const char*>(p + 1), n)).ToUtf8();
    } else {
        return ReadAt<typename TLvProp<K>::Get>(AOffset);  // a one-byte enumeration
    }
}

template <class K>
void TAvaLvRecord::Write(std::size_t AOffset, std::int32_t AIndex, typename TLvProp<K>::Set Value)
{
    if constexpr (std::is_same_v<K, LpInteger>) {
        // The Id is stored only when it changes (the record's SetId).
        if (AOffset == offsetof(TLv, FId) && ReadAt<std::int32_t>(AOffset) == Value) return;
        WriteAt<std::int32_t>(AOffset, Value);
    } else if constexpr (std::is_same_v<K, LpWord>) WriteAt<std::uint16_t>(AOffset, Value);
    else if constexpr (std::is_same_v<K, LpSmallInt>) WriteAt<std::int16_t>(AOffset, Value);
    else if constexpr (std::is_same_v<K, LpByte>) WriteAt<std::uint8_t>(AOffset, Value);
    else if constexpr (std::is_same_v<K, LpBoolean>) WriteAt<std::uint8_t>(AOffset, Value ? 1 : 0);
    else if constexpr (std::is_same_v<K, LpChar>) WriteAt<std::uint8_t>(AOffset, static_cast<std::uint8_t>(Value));
    else if constexpr (std::is_same_v<K, LpDouble>) WriteAt<double>(AOffset, Value);
    else if constexpr (std::is_same_v<K, LpAmount>) {
        // The other amount's record is copied into the view of the field.
        if (ComPtr<IAvaWaeBetragRecord> view = Read<K>(AOffset, AIndex)) view->Assign(Value);
    } else if constexpr (std::is_same_v<K, LpCashDiscount>) {
        // Read does the index check, so a wrong AIndex fails its assertion and nothing is written.
        if (ComPtr<IAvaCashDiscountRecord> view = Read<K>(AOffset, AIndex)) view->Assign(Value);
    } else if constexpr (std::is_same_v<K, LpPrintOptions>) {
        if (std::uint8_t* p = FieldBytes(AOffset, sizeof(LvDruckOptionen))) std::memcpy(p, &Value, sizeof(LvDruckOptionen));
    } else if constexpr (std::is_same_v<K, LpSmallIntArray10>) {
        for (std::size_t i = 0; i < Value.size(); ++i) WriteAt<std::int16_t>(AOffset + 2 * i, Value[i]);
    } else if constexpr (std::is_same_v<K, LpBoolArray10>) {
        for (std::size_t i = 0; i < Value.size(); ++i) WriteAt<std::uint8_t>(AOffset + i, Value[i] ? 1 : 0);
    } else if constexpr (std::is_same_v<K, LpPasswort>) {
        if (std::uint8_t* p = FieldBytes(AOffset, Value.size())) std::memcpy(p, Value.data(), Value.size());
    } else if constexpr (std::is_same_v<K, LpGuid>) {
        LeGuid g{};
        g = Value;
        if (std::uint8_t* p = FieldBytes(AOffset, sizeof g)) std::memcpy(p, &g, sizeof g);
    } else if constexpr (requires { TLvTextLengths<K>::kGet; }) {
        constexpr std::size_t capacity = TLvTextLengths<K>::kSet;
        std::uint8_t* p = FieldBytes(AOffset, capacity + 1);
        if (!p) return;
        const std::string bytes = AnsiString::FromUtf8(Value).bytes();
        // The limit applies after the conversion to ANSI, so it counts stored bytes and not those
        // of the UTF-8 text. Longer text is cut without an error: 50 bytes into a capacity of 40
        // leave 40.
        const std::size_t n = std::min(bytes.size(), capacity);
        // Clearing the field first wipes the tail of a longer old text, which IsEqual would
        // otherwise see as a difference.
        std::memset(p, 0, capacity + 1);
        p[0] = static_cast<std::uint8_t>(n);
        std::memcpy(p + 1, bytes.data(), n);
    } else {
        WriteAt<typename TLvProp<K>::Set>(AOffset, Value);  // a one-byte enumeration
    }
}

#define KW_LV_INDEX_ARG_No
// The Arity of a row, No or Ix, is pasted onto this name. No adds nothing, so Read falls back to
// AIndex 1 and Write to its overload without an index.
#define KW_LV_INDEX_ARG_Ix , AIndex
#define KW_LV_GETTER_DEF_(Name, Field, Offset, Access, Arity, ...)                                 \
    typename TLvProp<__VA_ARGS__>::Get TAvaLvRecord::Get##Name(KW_LV_GET_PARAMS_##Arity())    \
    {                                                                                          \
        return Read<__VA_ARGS__>(Offset KW_LV_INDEX_ARG_##Arity);                              \
    }
#define KW_LV_SETTER_DEF_RO_(Name, Offset, Arity, ...)
#define KW_LV_SETTER_DEF_RW_(Name, Offset, Arity, ...)                                                \
    void TAvaLvRecord::Set##Name(KW_LV_SET_PARAMS_##Arity(typename TLvProp<__VA_ARGS__>::Set)) \
    {                                                                                                 \
        Write<__VA_ARGS__>(Offset KW_LV_INDEX_ARG_##Arity, Value);                                    \
    }
// Access is pasted into the macro name, so RO or RW in the table decides whether a setter is
// defined; an RO row expands to nothing in this pass.
#define KW_LV_SETTER_DEF_(Name, Field, Offset, Access, Arity, ...) \
    KW_LV_SETTER_DEF_##Access##_(Name, Offset, Arity, __VA_ARGS__)
KW_AVA_LV_PROPERTIES(KW_LV_GETTER_DEF_)
KW_AVA_LV_PROPERTIES(KW_LV_SETTER_DEF_)
#undef KW_LV_GETTER_DEF_
#undef KW_LV_SETTER_DEF_RO_
#undef KW_LV_SETTER_DEF_RW_
#undef KW_LV_SETTER_DEF_
#undef KW_LV_INDEX_ARG_No
#undef KW_LV_INDEX_ARG_Ix

}  // namespace kw
