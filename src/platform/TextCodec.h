// Text conversions between UTF-8 (our inside form), UTF-16 (BSTR/VARIANT boundaries and
// UTF-16LE files) and Windows-1252 bytes (AnsiString). Our own table, no locale
// dependence; pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// Invalid UTF-8 (bad lead or continuation bytes, overlong forms, surrogates, values above
// U+10FFFF, cut sequences) becomes one U+FFFD per maximal invalid part.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// The text as UTF-16LE bytes without byte-order mark, for files written in UTF-16, and back
// (a last odd byte is dropped).
std::string Utf8ToUtf16LeBytes(std::string_view utf8);
std::string Utf16LeBytesToUtf8(std::string_view bytes);

// Every byte maps to one character; the five bytes without a character in the code page
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081, U+008D, U+008F, U+0090, U+009D.
std::string Cp1252ToUtf8(std::string_view bytes);
std::u16string Cp1252ToUtf16(std::string_view bytes);
// Characters outside the code page (and invalid UTF-8) become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
std::string Utf16ToCp1252(std::u16string_view utf16);

// The character of one CP1252 byte.
char16_t Cp1252ToChar(uint8_t byte) noexcept;
// The CP1252 byte of a character; false when the page has none.
bool CharToCp1252(char32_t ch, uint8_t& byte) noexcept;

// Decodes the code point that starts at utf8[pos] and advances pos past it; an invalid
// part yields U+FFFD and advances past the maximal invalid part. Requires pos < size.
char32_t NextUtf8CodePoint(std::string_view utf8, std::size_t& pos) noexcept;
// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values above U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace kw
