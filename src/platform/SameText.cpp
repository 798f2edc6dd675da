/*
 * Compares and maps text without regard to case by passing small folding functions to shared
 * templates. Byte texts run through CompareBytes and MapBytes, one byte in and one byte out. UTF-8
 * texts in the Ansi* forms are decoded one code point at a time, folded by way of the code page,
 * and then compared or encoded again. Comparisons fold to upper case, so '_' (0x5F) sorts after
 * every ASCII letter.
 */
#include "SameText.h"

#include <array>
#include <cstdint>

#include "TextCodec.h"

namespace kw {

namespace {

constexpr uint8_t AsciiUpper(uint8_t c) noexcept { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
constexpr uint8_t AsciiLower(uint8_t c) noexcept { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Code page letters by byte.
constexpr uint8_t Cp1252Upper(uint8_t c) noexcept
{
    if (c >= 'a' && c <= 'z') return c - 32;
    // These letters lie 32 above their capitals. 0xF7 is the division sign and would otherwise
    // turn into 0xD7, the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    // Subtracting 32 would give 0xDF, which is ß, so this letter needs its own case.
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
    }
}

constexpr uint8_t Cp1252Lower(uint8_t c) noexcept
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

// The same letters by code point, through the code page so that both forms fold alike;
// characters outside the page stay as they are.
template <uint8_t (*ByteFold)(uint8_t) noexcept>
char32_t FoldCodePoint(char32_t c) noexcept
{
    // b is set only when CharToCp1252 succeeds and is read only then. For š, U+0161 becomes byte
    // 0x9A, folds to 0x8A and comes back as U+0160.
    uint8_t b;
    return CharToCp1252(c, b) ? Cp1252ToChar(ByteFold(b)) : c;
}

// Letters and digits of the code page: what the folding turns into another letter, the ASCII
// digits, and the letters without a case partner.
constexpr uint8_t kCp1252CaselessLetters[] = {0xDF /* ß */, 0xAA /* ª */, 0xB5 /* µ */, 0xBA /* º */,
                                              0x83 /* ƒ */};
constexpr std::array<bool, 256> kCp1252LetterOrDigit = [] {
    std::array<bool, 256> t{};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<uint8_t>(c);
        t[b] = (b >= '0' && b <= '9') || Cp1252Upper(b) != b || Cp1252Lower(b) != b;
    }
    for (uint8_t b : kCp1252CaselessLetters) t[b] = true;
    return t;
}();

constexpr auto CpUpper = FoldCodePoint<Cp1252Upper>;
constexpr auto CpLower = FoldCodePoint<Cp1252Lower>;

// The first pair of bytes that differs after folding decides; if there is none, the shorter text
// comes first. The result is a raw difference ("a" against "C" gives 65 - 67 = -2), which callers
// reduce with Sign or test for zero.
template <class Fold>
int CompareBytes(std::string_view a, std::string_view b, Fold fold) noexcept
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = fold(static_cast<uint8_t>(a[i]));
        const int cb = fold(static_cast<uint8_t>(b[i]));
        if (ca != cb) return ca - cb;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Sign(long long v) noexcept { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

template <class Fold>
std::string MapBytes(std::string_view s, Fold fold)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(fold(static_cast<uint8_t>(c)));
    return out;
}

template <class Fold>
std::string MapCodePoints(std::string_view s, Fold fold)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) AppendUtf8(out, fold(NextUtf8CodePoint(s, pos)));
    return out;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) noexcept
{
    // Folding keeps the byte count, so texts of different sizes cannot be equal and need no walk.
    return a.size() == b.size() && CompareBytes(a, b, AsciiUpper) == 0;
}

int CompareText(std::string_view a, std::string_view b) noexcept { return Sign(CompareBytes(a, b, AsciiUpper)); }

bool SameText(const AnsiString& a, const AnsiString& b) noexcept { return SameText(a.bytes(), b.bytes()); }
int CompareText(const AnsiString& a, const AnsiString& b) noexcept { return CompareText(a.bytes(), b.bytes()); }

std::string UpperCase(std::string_view s) { return MapBytes(s, AsciiUpper); }
std::string LowerCase(std::string_view s) { return MapBytes(s, AsciiLower); }

// Each text has its own position, since equal characters may take different numbers of bytes: a
// lone byte 0xFF decodes to U+FFFD and equals the three-byte form of that character. For the same
// reason AnsiSameText has no shortcut by size.
int AnsiCompareText(std::string_view a, std::string_view b) noexcept
{
    std::size_t pa = 0, pb = 0;
    while (pa < a.size() && pb < b.size()) {
        const char32_t ca = CpUpper(NextUtf8CodePoint(a, pa));
        const char32_t cb = CpUpper(NextUtf8CodePoint(b, pb));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    const bool endA = pa >= a.size(), endB = pb >= b.size();
    return endA == endB ? 0 : (endA ? -1 : 1);
}

bool AnsiSameText(std::string_view a, std::string_view b) noexcept { return AnsiCompareText(a, b) == 0; }

// The result may be longer than the input, as each invalid part is written out as the three bytes
// of U+FFFD.
std::string AnsiUpperCase(std::string_view s) { return MapCodePoints(s, CpUpper); }
std::string AnsiLowerCase(std::string_view s) { return MapCodePoints(s, CpLower); }

bool AnsiSameText(const AnsiString& a, const AnsiString& b) noexcept
{
    return a.size() == b.size() && CompareBytes(a.bytes(), b.bytes(), Cp1252Upper) == 0;
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b) noexcept
{
    return Sign(CompareBytes(a.bytes(), b.bytes(), Cp1252Upper));
}

AnsiString AnsiUpperCase(const AnsiString& s) { return AnsiString(MapBytes(s.bytes(), Cp1252Upper)); }
AnsiString AnsiLowerCase(const AnsiString& s) { return AnsiString(MapBytes(s.bytes(), Cp1252Lower)); }

void AnsiUpperCaseBytes(char* bytes, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(Cp1252Upper(static_cast<uint8_t>(bytes[i])));
}

bool IsAnsiLetterOrDigit(unsigned char c) noexcept { return kCp1252LetterOrDigit[c]; }

}  // namespace kw
