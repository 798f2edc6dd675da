/*
 * Converts colour values to text and back through one table, searched from the top in both
 * directions. Text is tried as a name first, then as hexadecimal after a "$", and last as a
 * decimal number. The fallback form that ColorToString writes is one that TryStringToColor reads
 * back to the same value.
 */
#include "ColorText.h"

#include <cstdio>
#include <iterator>

#include "HexDigit.h"
#include "SameText.h"

namespace kw {

namespace {

struct TColorName {
    TColor Value;
    const char* Name;
};

// The named colours; the first entry of a value gives its name.
constexpr TColorName kColorNames[] = {
    {0x000000, "clBlack"},  {0x000080, "clMaroon"}, {0x008000, "clGreen"},      {0x008080, "clOlive"},
    {0x800000, "clNavy"},   {0x800080, "clPurple"}, {0x808000, "clTeal"},       {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},    {0x00FF00, "clLime"},       {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},   {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},      {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"},
    {clNone, "clNone"},     {clDefault, "clDefault"},
};

// Eight digits fill exactly 32 bits, so the shift loses nothing; values from $80000000 up become
// negative colours.
std::optional<TColor> ParseHex(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return static_cast<TColor>(value);
}

std::optional<TColor> ParseDecimal(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Refuses empty text and a lone sign.
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Checked at every digit, so value cannot overflow. The bound lets 2147483648 through
        // because -2147483648 is valid; the range check below refuses the positive form.
        if (value > INT64_C(0x80000000)) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<TColor>(value);
}

}  // namespace

std::string ColorToString(TColor Color) {
    for (const auto& entry : kColorNames)
        if (entry.Value == Color) return entry.Name;
    char buffer[16];
    // Goes through uint32_t so that a negative colour prints as its bit pattern: -1 gives
    // "$FFFFFFFF".
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(static_cast<uint32_t>(Color)));
    return buffer;
}

std::optional<TColor> TryStringToColor(std::string_view Text) {
    for (const auto& entry : kColorNames)
        if (SameText(Text, entry.Name)) return entry.Value;
    if (!Text.empty() && Text.front() == '$') return ParseHex(Text.substr(1));
    return ParseDecimal(Text);
}

}  // namespace kw
