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

template <size_t N>
const char* FindCharacter(const TNamedEscape (&table)[N], char letter) {
    for (const auto& e : table)
        if (e.Letter == letter) return &e.Character;
    return nullptr;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

void AppendCodePageByte(std::string& out, unsigned byte) {
    AppendUtf8(out, Cp1252ToChar(static_cast<uint8_t>(byte)));
}

}  // namespace

std::string StrToEscaped(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        bool named = false;
        for (const auto& e : kNamedEscapes) {
            if (e.Character == c) {
                out += '\\';
                out += e.Letter;
                named = true;
                break;
            }
        }
        if (named) continue;
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

std::string EscapedToStr(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\') {
            out += Text[i];
            continue;
        }
        if (++i == Text.size()) throw EConvertError(kBadEscapeText);
        const char c = Text[i];
        const char* named = FindCharacter(kNamedEscapes, c);
        if (!named) named = FindCharacter(kReadOnlyEscapes, c);
        if (named) {
            out += *named;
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
            AppendCodePageByte(out, value & 0xFF);
        } else {
            throw EConvertError(kBadEscapeText);
        }
    }
    return out;
}

}  // namespace kw
