#include "EscapedString.h"

#include <cstdint>
#include <cstdio>

#include "ConvertError.h"
#include "HexDigit.h"
#include "TextCodec.h"

namespace kw {

namespace {

struct TNamedEscape {
    char Character;
    char Letter;
};

// The escapes that have a letter of their own, for the writer and the reader.
constexpr TNamedEscape kNamedEscapes[] = {
    {'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'},
    {'\t', 't'}, {'\v', 'v'}, {'\\', '\\'}, {'"', '"'},
};

// Only the reader's extra forms.
constexpr TNamedEscape kReadOnlyEscapes[] = {{'\'', '\''}, {'?', '?'}};

constexpr const char* kBadEscapeText = "Invalid escape sequence in escaped text";

std::string Hex(const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

template <size_t N>
const char* FindLetter(const TNamedEscape (&table)[N], char character) {
    for (const auto& e : table)
        if (e.Character == character) return &e.Letter;
    return nullptr;
}

template <size_t N>
const char* FindCharacter(const TNamedEscape (&table)[N], char letter) {
    for (const auto& e : table)
        if (e.Letter == letter) return &e.Character;
    return nullptr;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

void FlushUnits(std::string& out, std::u16string& units) {
    if (units.empty()) return;
    out += Utf16ToUtf8(units);
    units.clear();
}

// Numeric escapes name CP1252 bytes, not code points: \x80 yields the euro sign, three bytes in
// UTF-8.
void AppendCodePageByte(std::string& out, unsigned byte) {
    AppendUtf8(out, Cp1252ToChar(static_cast<uint8_t>(byte)));
}

}  // namespace

std::string StrToEscaped(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t pos = 0; pos < Text.size();) {
        const size_t start = pos;
        const char32_t cp = NextUtf8CodePoint(Text, pos);
        if (cp >= 0x80) {
            uint8_t byte = 0;
            // Only the test uses CP1252; the output keeps the original UTF-8 bytes, and byte
            // itself is not used.
            if (CharToCp1252(cp, byte)) {
                out.append(Text.substr(start, pos - start));
            } else {
                // The file's code page has no such character: its UTF-16 units keep it.
                for (char16_t unit : Utf8ToUtf16(Text.substr(start, pos - start))) out += Hex("\\u%04X", unit);
            }
            continue;
        }
        const char c = static_cast<char>(cp);
        if (const char* letter = FindLetter(kNamedEscapes, c)) {
            out += '\\';
            out += *letter;
        } else if (cp < 0x20 || cp == 0x7F) {
            // Always two digits, the most the reader takes. A following letter is therefore not
            // swallowed: \x01 before an A reads back as byte 1 and then A.
            out += Hex("\\x%02X", static_cast<unsigned>(cp));
        } else {
            out += c;
        }
    }
    return out;
}

std::string EscapedToStr(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    std::u16string units;  // a run of \u escapes, joined into characters at its end
    for (size_t i = 0; i < Text.size(); ++i) {
        // Bytes of a multi-byte UTF-8 character are all 0x80 or higher, so none of them can be
        // mistaken for a backslash.
        if (Text[i] != '\\') {
            FlushUnits(out, units);
            out += Text[i];
            continue;
        }
        if (++i == Text.size()) throw EConvertError(kBadEscapeText);
        const char c = Text[i];
        if (c != 'u') FlushUnits(out, units);
        const char* named = FindCharacter(kNamedEscapes, c);
        if (!named) named = FindCharacter(kReadOnlyEscapes, c);
        if (named) {
            out += *named;
            continue;
        }
        if (c == 'u') {
            unsigned value = 0;
            for (int digits = 0; digits < 4; ++digits) {
                // Exactly four digits are required, unlike \x, which is content with one.
                if (i + 1 >= Text.size() || HexDigitValue(Text[i + 1]) < 0) throw EConvertError(kBadEscapeText);
                value = value * 16 + static_cast<unsigned>(HexDigitValue(Text[++i]));
            }
            units += static_cast<char16_t>(value);
            continue;
        }
        if (c == 'x' || c == 'X') {
            unsigned value = 0;
            int digits = 0;
            while (digits < 2 && i + 1 < Text.size() && HexDigitValue(Text[i + 1]) >= 0) {
                value = value * 16 + static_cast<unsigned>(HexDigitValue(Text[++i]));
                ++digits;
            }
            if (digits == 0) throw EConvertError(kBadEscapeText);
            AppendCodePageByte(out, value);
        } else if (IsOctal(c)) {
            unsigned value = static_cast<unsigned>(c - '0');
            for (int digits = 1; digits < 3 && i + 1 < Text.size() && IsOctal(Text[i + 1]); ++digits)
                value = value * 8 + static_cast<unsigned>(Text[++i] - '0');
            // Three octal digits reach 511, so only the low eight bits count: \777 gives byte 255.
            AppendCodePageByte(out, value & 0xFF);
        } else {
            throw EConvertError(kBadEscapeText);
        }
    }
    FlushUnits(out, units);
    return out;
}

}  // namespace kw
