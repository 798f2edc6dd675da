// The system's small printf-like formatter for log, assertion and message texts:
// "%" ["-"] [width | "*"] ["." precision | ".*"] type, with the types s d u x f and "%%".
// Stateless apart from the process decimal separator it reads; callable from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kw {

// One argument of Format: an integer, a floating-point number or a UTF-8 text.
class FormatArg {
public:
    enum class Kind { Int, Float, Str };

    FormatArg(int v) : kind_(Kind::Int), int_(v) {}                 // NOLINT
    FormatArg(long v) : kind_(Kind::Int), int_(v) {}                // NOLINT
    FormatArg(long long v) : kind_(Kind::Int), int_(v) {}           // NOLINT
    FormatArg(unsigned v) : kind_(Kind::Int), int_(v) {}            // NOLINT
    FormatArg(unsigned long v) : kind_(Kind::Int), int_(static_cast<std::int64_t>(v)) {}       // NOLINT
    FormatArg(unsigned long long v) : kind_(Kind::Int), int_(static_cast<std::int64_t>(v)) {}  // NOLINT
    FormatArg(double v) : kind_(Kind::Float), float_(v) {}          // NOLINT
    FormatArg(const char* s) : kind_(Kind::Str), str_(s ? s : "") {}  // NOLINT
    FormatArg(std::string_view s) : kind_(Kind::Str), str_(s) {}    // NOLINT
    FormatArg(const std::string& s) : kind_(Kind::Str), str_(s) {}  // NOLINT

    Kind kind() const { return kind_; }
    std::int64_t AsInt() const { return int_; }
    double AsFloat() const { return float_; }
    std::string_view AsStr() const { return str_; }

private:
    Kind kind_;
    std::int64_t int_ = 0;
    double float_ = 0;
    std::string_view str_;  // borrowed for the duration of the Format call
};

// Formats `fmt` with `args`. %d/%u: decimal, precision = minimum digits (zero-padded after
// the sign); %x: upper-case hexadecimal; %f: fixed notation, precision default 2, halves
// rounded away from zero, the process decimal separator; %s: text, precision = maximum
// characters. Width pads with blanks on the left ("-": on the right); widths count
// characters, not UTF-8 bytes. A mismatched or missing
// argument, an unknown type or a width or precision of more than eight digits throws
// kw::Exception ("Format '...' invalid or incompatible with argument").
std::string Format(std::string_view fmt, std::span<const FormatArg> args);
inline std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
    return Format(fmt, std::span<const FormatArg>(args.begin(), args.size()));
}

// Number of characters (code points) of a UTF-8 text.
std::size_t Utf8CharCount(std::string_view text);
// Byte length of the first `chars` characters of a UTF-8 text (the whole text when it is
// shorter); a cut there never splits a character.
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t chars);

}  // namespace kw
