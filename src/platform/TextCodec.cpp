/*
 * Converts between encodings one character at a time, with code points as the common form.
 * NextUtf8CodePoint and NextUtf16CodePoint read a character and advance the caller's position,
 * while AppendUtf8 and CharToCp1252 write one; the whole-text functions are loops over these and
 * the kCp1252 table. The decoders always move forward and turn bad input into U+FFFD, so the loops
 * end and no conversion reports an error.
 */
#include "TextCodec.h"

#include <array>

namespace kw {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// 0x80..0x9F differ from Latin-1; everything else is the byte's own code point.
constexpr std::array<char16_t, 256> MakeCp1252Table()
{
    constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::array<char16_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 32; ++i) t[0x80 + i] = high[i];
    return t;
}

constexpr std::array<char16_t, 256> kCp1252 = MakeCp1252Table();

}  // namespace

char16_t Cp1252ToChar(uint8_t byte) noexcept { return kCp1252[byte]; }

bool CharToCp1252(char32_t ch, uint8_t& byte) noexcept
{
    // In these two ranges byte and code point are the same number.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        byte = static_cast<uint8_t>(ch);
        return true;
    }
    // Only 32 entries are left to search. U+0081 is found at 0x81, but U+0080 is not found at all,
    // because byte 0x80 stands for U+20AC.
    for (int i = 0x80; i < 0xA0; ++i) {
        if (kCp1252[i] == ch) {
            byte = static_cast<uint8_t>(i);
            return true;
        }
    }
    return false;
}

// The lead byte fixes the length and the payload bits, and each continuation byte adds six more.
// The checks that depend on the lead byte concern only the first continuation byte, which is
// enough to rule out overlong forms, surrogates and values that are too large.
char32_t NextUtf8CodePoint(std::string_view s, std::size_t& pos) noexcept
{
    const auto b0 = static_cast<uint8_t>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int need;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    // 0xC0 and 0xC1 could only start overlong forms. They fall to the last branch together with
    // stray continuation bytes and 0xF5..0xFF, and each counts as one invalid byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;       // overlong
        if (b0 == 0xED) hi = 0x9F;       // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;       // overlong
        if (b0 == 0xF4) hi = 0x8F;       // above U+10FFFF
    } else {
        ++pos;
        return kReplacement;
    }
    std::size_t p = pos + 1;
    for (int i = 0; i < need; ++i, ++p) {
        if (p >= s.size()) {
            // The text ends inside the sequence, so p equals the size and the caller's loop stops
            // after this one replacement.
            pos = p;
            return kReplacement;
        }
        const auto b = static_cast<uint8_t>(s[p]);
        const uint8_t l = (i == 0) ? lo : 0x80;
        const uint8_t h = (i == 0) ? hi : 0xBF;
        // For E2 28 A1 the byte 28 fails here: the result is U+FFFD, the next call reads '(' and
        // the one after it gives U+FFFD for A1.
        if (b < l || b > h) {
            pos = p;  // the offending byte starts the next character
            return kReplacement;
        }
        // E2 82 AC starts with cp = 0x02, then becomes 0x82 and finally 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    pos = p;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Replacing these values first means that only valid UTF-8 is ever appended.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Decodes the code point at s[pos]; an unpaired surrogate yields U+FFFD.
char32_t NextUtf16CodePoint(std::u16string_view s, std::size_t& pos)
{
    // Requires pos < s.size(), as the unit is read without a check.
    const char16_t u = s[pos++];
    if (u >= 0xD800 && u <= 0xDBFF) {
        // The second unit is consumed only if it completes the pair; otherwise it stays and is
        // decoded on its own by the next call.
        if (pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
            const char16_t l = s[pos++];
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (l - 0xDC00);
        }
        return kReplacement;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
    return u;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    // No byte sequence gives more code units than it has bytes, so the units are written in
    // place (whole documents pass through here: no growth checks per character).
    std::u16string out(utf8.size(), u'\0');
    char16_t* unit = out.data();
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto byte = static_cast<uint8_t>(utf8[pos]);
        // ASCII bytes skip the decoder; the result would be the same without this branch.
        if (byte < 0x80) {
            *unit++ = byte;
            ++pos;
            continue;
        }
        char32_t cp = NextUtf8CodePoint(utf8, pos);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper ten bits are 0x3D and its lower ten 0x200,
            // which gives D83D DE00. Smaller values fit one unit, and the decoder never returns a
            // surrogate.
            cp -= 0x10000;
            *unit++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *unit++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *unit++ = static_cast<char16_t>(cp);
        }
    }
    // Cuts off the units that were not needed: the three bytes of U+20AC fill only one of three.
    out.resize(static_cast<std::size_t>(unit - out.data()));
    return out;
}

std::string Utf8ToUtf16LeBytes(std::string_view utf8)
{
    const std::u16string units = Utf8ToUtf16(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t c : units) {
        // Low byte first by arithmetic, so the byte order of the machine does not matter.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Testing i + 1 rather than size() - 1 also holds for empty input, where the subtraction would
    // wrap. The casts to uint8_t keep bytes from 0x80 up from being sign-extended into the other
    // half of the unit.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return Utf16ToUtf8(units);
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t pos = 0; pos < utf16.size();) AppendUtf8(out, NextUtf16CodePoint(utf16, pos));
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
    for (char c : bytes) AppendUtf8(out, kCp1252[static_cast<uint8_t>(c)]);
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) out.push_back(kCp1252[static_cast<uint8_t>(c)]);
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        uint8_t b;
        // An invalid part gives one '?', just as an unmappable character does; b is read only
        // after success.
        out.push_back(CharToCp1252(NextUtf8CodePoint(utf8, pos), b) ? static_cast<char>(b) : '?');
    }
    return out;
}

std::string Utf16ToCp1252(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t pos = 0; pos < utf16.size();) {
        uint8_t b;
        // A surrogate pair is decoded as one character and so becomes one '?', not two.
        out.push_back(CharToCp1252(NextUtf16CodePoint(utf16, pos), b) ? static_cast<char>(b) : '?');
    }
    return out;
}

}  // namespace kw
