/*
 * Writes numbers, texts and three-state booleans as fixed-width key fields and reads them back,
 * with fill characters standing for null. The typed functions test for their own null value and
 * pass the rest to shared helpers on plain bytes: numbers leave through PutDigits, while KeyPart
 * cuts out the fields to be parsed or trimmed. Positions are 1-based at the interface and become
 * 0-based offsets inside the helpers. ShowExceptionAt stands apart and depends on the switch that
 * QUtils_Initialize turns on and QUtils_Finalize turns off.
 */
#include "QUtils.h"

#include <algorithm>
#include <string>

#include "Exception.h"
#include "Format.h"
#include "KWdebug.h"
#include "KwTextConvert.h"
#include "UiHook.h"

namespace kw {

std::atomic<bool> ShowExceptions{false};

namespace {

constexpr const char* kPutDigitsOutOfRange = "PutDigits: field outside the buffer";
constexpr std::uint16_t kMaxKeyLen = 255;

// Digits are right-aligned: 7 in a field of 3 gives 007, while 1234 gives 234 because higher
// digits are dropped. NumberKey therefore counts the digits before it chooses len.
void PutDigits(std::uint16_t len, std::uint32_t magnitude, bool isNull, char* buf, std::uint16_t start,
               std::size_t capacity) {
    if (len == 0) return;
    const bool inside = buf != nullptr && start >= 1 && static_cast<std::size_t>(start) + len - 1 <= capacity;
    KW_ASSERT(inside, kPutDigitsOutOfRange);
    // Tested again so that nothing is written out of range even when KW_ASSERT returns.
    if (!inside) return;
    char* field = buf + (start - 1);
    if (isNull) {
        std::fill(field, field + len, DK_FILL_CHAR);
        return;
    }
    // magnitude % 10 yields the lowest digit first, hence the walk from right to left; i is signed
    // so that the loop can end below 0.
    for (int i = len - 1; i >= 0; --i) {
        field[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
}

// Signed value as text with at least `width` digits; the sign, if any, comes first. Built in
// one buffer: the keys of every record a walk or a delete touches go through here.
AnsiString NumberKey(std::uint16_t width, std::int64_t value, bool isNull) {
    if (isNull) return AnsiString(std::string(width, DK_FILL_CHAR));
    const bool negative = value < 0;
    // The negation runs in 64 bits, so the smallest 32-bit value, -2147483648, gives 2147483648,
    // which still fits the unsigned magnitude.
    const auto magnitude = static_cast<std::uint32_t>(negative ? -value : value);
    std::size_t n = 1;
    for (std::uint32_t rest = magnitude / 10; rest != 0; rest /= 10) ++n;
    // The sign takes one position.
    const std::size_t sign = negative ? 1u : 0u;
    // -42 in width 5 gets 4 digits and becomes -0042; 12345 in width 2 keeps all 5. Comparing
    // width with sign first keeps width 0 and a negative value from wrapping below zero.
    const auto digits = static_cast<std::uint16_t>(std::max<std::size_t>(width > sign ? width - sign : 0u, n));
    std::string text(sign + digits, '-');
    PutDigits(digits, magnitude, false, text.data(), static_cast<std::uint16_t>(sign + 1), text.size());
    return AnsiString(std::move(text));
}

std::string_view KeyPart(std::string_view key, std::uint16_t len, std::uint16_t start) {
    const std::size_t from = start < 1 ? 0 : start - 1u;
    // substr would throw for an offset past the end. The result is a view and lives only as long
    // as the bytes of key.
    if (from >= key.size()) return {};
    return key.substr(from, len);
}

std::int32_t KeyToIntImpl(std::string_view key, std::uint16_t len, std::uint16_t start, std::int32_t null) {
    std::int32_t v;
    return TryStrToInt(KeyPart(key, len, start), v) ? v : null;
}

string255 StrToKeyImpl(std::string_view src, std::uint16_t len, std::uint16_t start, bool keepBlank) {
    len = std::min(len, kMaxKeyLen);
    const std::string fill(len, DK_FILL_CHAR);
    // Looks at the first byte of the whole source, not of the field, so a null source gives a null
    // field whatever start is.
    if (src.empty() || src[0] == DK_FILL_CHAR) return string255::FromBytes(fill);
    std::string_view part = KeyPart(src, len, start);
    const auto first = part.find_first_not_of(' ');
    // From "01 ab  " with len 5 and start 3 the part " ab  " is trimmed to "ab" and then padded
    // again to 5 bytes. A part of blanks only becomes empty, and keepBlank decides between blanks
    // and null.
    part = first == std::string_view::npos ? std::string_view() : part.substr(first, part.find_last_not_of(' ') - first + 1);
    if (part.empty() && !keepBlank) return string255::FromBytes(fill);
    std::string field(part);
    field.resize(len, ' ');
    return string255::FromBytes(field);
}

char KeyCharAtImpl(std::string_view key, std::uint16_t pos) {
    return pos >= 1 && pos <= key.size() ? key[pos - 1u] : DK_FILL_CHAR;
}

}  // namespace

// Null is tested in the value's own type: 32767 is null for SmallIntToKey but an ordinary number
// for IntToKey.
AnsiString IntToKey(std::uint16_t Width, std::int32_t Value) { return NumberKey(Width, Value, Value == DK_L_NULL); }
AnsiString WordToKey(std::uint16_t Width, std::uint16_t Value) { return NumberKey(Width, Value, Value == DK_W_NULL); }
AnsiString SmallIntToKey(std::uint16_t Width, std::int16_t Value) {
    return NumberKey(Width, Value, Value == DK_I_NULL);
}

std::int32_t KeyToInt(const string255& Key, std::uint16_t Len, std::uint16_t Start) {
    return KeyToIntImpl(Key.bytes(), Len, Start, DK_L_NULL);
}
std::uint16_t KeyToWord(const string255& Key, std::uint16_t Len, std::uint16_t Start) {
    // The null value survives the narrowing, while a larger number keeps its low 16 bits: a field
    // 70000 reads as 4464.
    return static_cast<std::uint16_t>(KeyToIntImpl(Key.bytes(), Len, Start, DK_W_NULL));
}
std::int16_t KeyToSmallInt(const string255& Key, std::uint16_t Len, std::uint16_t Start) {
    return static_cast<std::int16_t>(KeyToIntImpl(Key.bytes(), Len, Start, DK_I_NULL));
}
std::int32_t KeyToInt(const AnsiString& Key, std::uint16_t Len, std::uint16_t Start) {
    return KeyToIntImpl(Key.bytes(), Len, Start, DK_L_NULL);
}
std::uint16_t KeyToWord(const AnsiString& Key, std::uint16_t Len, std::uint16_t Start) {
    return static_cast<std::uint16_t>(KeyToIntImpl(Key.bytes(), Len, Start, DK_W_NULL));
}
std::int16_t KeyToSmallInt(const AnsiString& Key, std::uint16_t Len, std::uint16_t Start) {
    return static_cast<std::int16_t>(KeyToIntImpl(Key.bytes(), Len, Start, DK_I_NULL));
}

string255 StrToKey(const string255& Src, std::uint16_t Len, std::uint16_t Start, bool KeepBlank) {
    return StrToKeyImpl(Src.bytes(), Len, Start, KeepBlank);
}
string255 StrToKey(const AnsiString& Src, std::uint16_t Len, std::uint16_t Start, bool KeepBlank) {
    return StrToKeyImpl(Src.bytes(), Len, Start, KeepBlank);
}

char KeyCharAt(const string255& Key, std::uint16_t Pos) { return KeyCharAtImpl(Key.bytes(), Pos); }
char KeyCharAt(const AnsiString& Key, std::uint16_t Pos) { return KeyCharAtImpl(Key.bytes(), Pos); }

void PutIntDigits(std::uint16_t Len, std::int32_t Value, char* Buf, std::uint16_t Start, std::size_t Capacity) {
    // The sign is lost here, so -42 in 4 digits gives 0042.
    const std::uint32_t magnitude =
        Value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(Value)) : static_cast<std::uint32_t>(Value);
    PutDigits(Len, magnitude, Value == DK_L_NULL, Buf, Start, Capacity);
}

void PutWordDigits(std::uint16_t Len, std::uint16_t Value, char* Buf, std::uint16_t Start, std::size_t Capacity) {
    PutDigits(Len, Value, Value == DK_W_NULL, Buf, Start, Capacity);
}

std::uint8_t BooleanStateToByte(TBooleanState State) {
    switch (State) {
        case TBooleanState::bsFALSE: return 0;
        case TBooleanState::bsTRUE: return 1;
        default: return DK_B_NULL;
    }
}

TBooleanState ByteToBooleanState(std::uint8_t B) {
    if (B == DK_B_NULL) return TBooleanState::bsUnknown;
    return B == 0 ? TBooleanState::bsFALSE : TBooleanState::bsTRUE;
}

TBooleanState TextToBooleanState(std::string_view Text) {
    if (Text.empty()) return TBooleanState::bsUnknown;
    // Only the first character counts. A blank is a definite false, while the fill character falls
    // through to unknown, which matches BooleanStateToChar.
    if (Text[0] == ' ') return TBooleanState::bsFALSE;
    if (Text[0] == 'X' || Text[0] == 'x') return TBooleanState::bsTRUE;
    return TBooleanState::bsUnknown;
}

char BooleanStateToChar(TBooleanState State) {
    switch (State) {
        case TBooleanState::bsFALSE: return ' ';
        case TBooleanState::bsTRUE: return 'X';
        default: return DK_FILL_CHAR;
    }
}

void ShowExceptionAt(std::exception& E, std::string_view Where) {
    std::string message = E.what();
    if (!Where.empty()) message = Format("%s --> %s", {Where, message});
    // Done whether or not the dialog is on, so nested calls stack their places: "A --> B -->
    // text".
    if (auto* own = dynamic_cast<Exception*>(&E)) own->SetMessage(message);
    if (ShowExceptions.load()) ShowExceptionDialog(message);
}

void QUtils_Initialize() noexcept { ShowExceptions.store(true); }
void QUtils_Finalize() noexcept { ShowExceptions.store(false); }

}  // namespace kw
