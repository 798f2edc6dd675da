// The one case-insensitive comparison family. SameText/CompareText/UpperCase/LowerCase
// fold ASCII letters only; the Ansi* forms fold the letters of Windows-1252 as well
// (a..z, à..þ without ÷, š œ ž ÿ against their capitals). Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "AnsiString.h"

namespace kw {

// UTF-8 (or any byte) texts, ASCII letters folded to upper case; CompareText gives
// <0, 0, >0 by unsigned bytes after folding.
bool SameText(std::string_view a, std::string_view b) noexcept;
int CompareText(std::string_view a, std::string_view b) noexcept;
bool SameText(const AnsiString& a, const AnsiString& b) noexcept;
int CompareText(const AnsiString& a, const AnsiString& b) noexcept;
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// UTF-8 texts: compared by code points after folding the code page's letters; invalid
// UTF-8 compares as U+FFFD.
bool AnsiSameText(std::string_view a, std::string_view b) noexcept;
int AnsiCompareText(std::string_view a, std::string_view b) noexcept;
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// CP1252 texts: compared by bytes after folding the code page's letters.
bool AnsiSameText(const AnsiString& a, const AnsiString& b) noexcept;
int AnsiCompareText(const AnsiString& a, const AnsiString& b) noexcept;
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);
// AnsiUpperCase's folding of CP1252 bytes in place.
void AnsiUpperCaseBytes(char* bytes, std::size_t count) noexcept;

// Whether a CP1252 byte is a letter or a digit: the ASCII digits and letters, the letters the
// folding above knows, and the caseless letters ß, ª, µ, º and ƒ.
bool IsAnsiLetterOrDigit(unsigned char c) noexcept;

}  // namespace kw
