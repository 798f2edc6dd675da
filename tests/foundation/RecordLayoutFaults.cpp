// Faults the record-layout mechanism must stop at compile time. Each case is compiled on its
// own (KW_LAYOUT_FAULT = its number) and must fail with the message the test names; case 0
// must compile, so that a broken command line cannot pass for a caught fault.
#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"

namespace kw {

#if KW_LAYOUT_FAULT == 1
// A field whose stated offset is wrong (the SmallInt before it is two bytes, not four).
#define KW_FAULT_FIELDS(F) F(0, A, 0, 0, le<std::int16_t>) F(4, B, 0, 0, le<std::int32_t>)
KW_RECORD(TFault, 6, KW_FAULT_FIELDS);
#elif KW_LAYOUT_FAULT == 2
// A record length that the fields do not add up to.
#define KW_FAULT_FIELDS(F) F(0, A, 0, 0, le<std::int32_t>) F(4, B, 0, 0, ShortString<10>)
KW_RECORD(TFault, 14, KW_FAULT_FIELDS);
#elif KW_LAYOUT_FAULT == 3
// A native number instead of its alignment-1 field type.
#define KW_FAULT_FIELDS(F) F(0, A, 0, 0, std::uint8_t) F(1, B, 0, 0, std::int32_t)
KW_RECORD(TFault, 5, KW_FAULT_FIELDS);
#elif KW_LAYOUT_FAULT == 4
// An initial text on a number field.
#define KW_FAULT_FIELDS(F) F(0, A, "x", 0, le<std::int32_t>)
KW_RECORD(TFault, 4, KW_FAULT_FIELDS);
#elif KW_LAYOUT_FAULT == 5
// The currency marker on a field that holds no currency id.
#define KW_FAULT_FIELDS(F) F(0, A, 0, kFieldCurrencyMarker, le<std::int32_t>)
KW_RECORD(TFault, 4, KW_FAULT_FIELDS);
#else
#define KW_FAULT_FIELDS(F) F(0, Id, DK_L_NULL, 0, le<std::int32_t>) F(4, Name, "", 0, ShortString<10>) \
    F(15, Kz, ' ', 0, char)
KW_RECORD(TFault, 16, KW_FAULT_FIELDS);
#if KW_LAYOUT_FAULT == 6
// A key part naming a field the record does not have.
inline constexpr auto kFaultKeys = MakeRecordKeys<TFault>(KeyIndex('1', KeyNumber("ID", 11)));
#elif KW_LAYOUT_FAULT == 7
// A number part on a text field.
inline constexpr auto kFaultKeys = MakeRecordKeys<TFault>(KeyIndex('1', KeyNumber("Name", 11)));
#elif KW_LAYOUT_FAULT == 8
// Index ids with a gap.
inline constexpr auto kFaultKeys =
    MakeRecordKeys<TFault>(KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('3', KeyChar("Kz")));
#elif KW_LAYOUT_FAULT == 9
// A key longer than 255 characters.
inline constexpr auto kFaultKeys = MakeRecordKeys<TFault>(
    KeyIndex('1', KeyText("Name", 200), KeyText("Name", 50), KeyNumber("Id", 11)));
#else
inline constexpr auto kFaultKeys =
    MakeRecordKeys<TFault>(KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyChar("Kz"), KeyText("Name", 10)));
static_assert(kFaultKeys.LenIndex('2') == 11);
#endif
#endif

}  // namespace kw
