/*
 * Builds a text in one pass over the template, copying plain characters and replacing each
 * specifier with the next argument in order. Each specifier is parsed into a sign flag, width,
 * precision and type; its argument becomes a body text, and AppendPadded brings that to the width.
 * Floating-point values are rounded on their decimal digits as text rather than by arithmetic.
 * Errors go through ThrowFormatError, whose message quotes the template but not the arguments.
 */
#include "Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Exception.h"
#include "FormatSettings.h"
#include "TextCodec.h"

namespace kw {

std::size_t Utf8CharCount(std::string_view text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts characters,
    // so a two-byte letter counts once. The text is not checked for validity.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t Utf8PrefixBytes(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Stops at the first byte of the character after the last one wanted, so the
            // continuation bytes before it are still included. For a one-byte, a two-byte and a
            // one-byte character, chars = 2 gives 3.
            if (chars == 0) break;
            --chars;
        }
    }
    return i;
}

namespace {


constexpr int kMaxFieldSize = 100000000;

[[noreturn]] void ThrowFormatError(std::string_view fmt) {
    throw Exception("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

void AppendPadded(std::string& out, std::string_view body, int width, bool left) {
    const std::size_t chars = Utf8CharCount(body);
    // The test for a positive width comes before the cast, since a negative one (-1 means none
    // given) would become a huge count. A body longer than the width is not cut.
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > chars ? width - chars : 0;
    if (!left) out.append(pad, ' ');
    out.append(body);
    if (left) out.append(pad, ' ');
}

std::string Digits(std::uint64_t v, unsigned base) {
    // 64 bits need at most 20 decimal digits, so 32 characters suffice for the two bases used.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, static_cast<int>(base));
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Fixed notation as the system's float texts make it: the value taken to 18 significant
// digits, then rounded half away from zero to the decimals asked for (0.125 -> "0.13").
std::string FixedText(double v, int precision) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    constexpr int kSignificant = 18;
    char sci[48];
    // One digit before the point and 17 after it make the 18. The sign is left out here and put
    // back at the end.
    const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, kSignificant - 1);
    // sci is "d.ddddddddddddddddde+XX": the value is 0.digits times ten to the (exponent + 1).
    const char* e = std::find(static_cast<const char*>(sci), static_cast<const char*>(r.ptr), 'e');
    std::string digits(1, sci[0]);
    digits.append(static_cast<const char*>(sci) + 2, e);
    int exponent = 0;
    // std::from_chars takes a minus but no plus sign, so a plus is skipped along with the 'e'.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);

    // The kept digits, read as a whole number, count units of 10^-precision.
    const long keep = static_cast<long>(exponent) + 1 + precision;
    // For 0.125 with precision 2 the digits are "125000...", the exponent is -1 and keep is 2.
    // That leaves "12"; the next digit, 5, raises it to "13", the filling below makes "013", and
    // the point goes in before the last two digits: "0.13".
    std::string units;
    if (keep > 0) units = digits.substr(0, static_cast<std::size_t>(std::min<long>(keep, kSignificant)));
    // Places beyond the 18 significant digits are filled with zeros.
    if (keep > kSignificant) units.append(static_cast<std::size_t>(keep - kSignificant), '0');
    // With keep 0 the first digit alone decides: 0.5 without decimals becomes "1". With keep below
    // 0 the value is under a tenth of the last place and becomes zero.
    if (keep >= 0 && keep < kSignificant && digits[static_cast<std::size_t>(keep)] >= '5') {
        std::size_t i = units.size();
        while (i > 0 && units[i - 1] == '9') units[--i] = '0';
        // The carry ran through all digits, or there were none: 9.99 with precision 1 goes from
        // "99" to "00" and then "100", which reads "10.0".
        if (i == 0) units.insert(units.begin(), '1');
        else ++units[i - 1];
    }
    // Ensures at least one digit before the point.
    if (units.size() < static_cast<std::size_t>(precision) + 1)
        units.insert(0, static_cast<std::size_t>(precision) + 1 - units.size(), '0');

    // The sign comes from the value, not from the rounded digits, so -0.001 with precision 2 gives
    // "-0.00".
    std::string s = std::signbit(v) ? "-" : "";
    const std::size_t point = units.size() - static_cast<std::size_t>(precision);
    s.append(units, 0, point);
    if (precision > 0) {
        AppendUtf8(s, GetDecimalSeparator());
        s.append(units, point, std::string::npos);
    }
    return s;
}

}  // namespace

std::string Format(std::string_view fmt, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    std::size_t argIndex = 0;
    // Stars use up arguments too: "%*.*f" takes the width, then the precision, then the number.
    // Arguments left over at the end are ignored.
    auto nextArg = [&]() -> const FormatArg& {
        if (argIndex >= args.size()) ThrowFormatError(fmt);
        return args[argIndex++];
    };
    // A width or precision of more than eight digits is no text anyone means to make.
    auto addDigit = [&](int value, char digit) -> int {
        // Checked before multiplying, so the largest result is 99999999 and the int cannot
        // overflow.
        if (value >= kMaxFieldSize / 10) ThrowFormatError(fmt);
        return value * 10 + (digit - '0');
    };
    auto starValue = [&]() -> int {
        const FormatArg& a = nextArg();
        if (a.kind() != FormatArg::Kind::Int) ThrowFormatError(fmt);
        return static_cast<int>(a.AsInt());
    };

    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (++i >= fmt.size()) ThrowFormatError(fmt);
        if (fmt[i] == '%') {
            out.push_back('%');
            continue;
        }
        bool left = false;
        if (fmt[i] == '-') {
            left = true;
            if (++i >= fmt.size()) ThrowFormatError(fmt);
        }
        int width = -1;
        if (fmt[i] == '*') {
            width = starValue();
            ++i;
        } else if (fmt[i] >= '0' && fmt[i] <= '9') {
            width = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') width = addDigit(width, fmt[i++]);
        }
        // -1 means no precision, which differs from 0: "%f" then takes 2 decimals and "%s" the
        // whole text, while "%.s" gives an empty one.
        int precision = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                precision = starValue();
                ++i;
            } else {
                precision = 0;
                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') precision = addDigit(precision, fmt[i++]);
            }
        }
        if (i >= fmt.size()) ThrowFormatError(fmt);
        const char type = static_cast<char>(fmt[i] | 0x20);  // types are case-insensitive
        const FormatArg& a = nextArg();
        std::string body;
        switch (type) {
            case 'd':
            case 'u':
            case 'x': {
                if (a.kind() != FormatArg::Kind::Int) ThrowFormatError(fmt);
                std::int64_t v = a.AsInt();
                bool negative = false;
                std::uint64_t mag;
                if (type == 'd' && v < 0) {
                    negative = true;
                    // The lowest 64-bit value has no positive counterpart, so one is added before
                    // negating and again after the cast.
                    mag = static_cast<std::uint64_t>(-(v + 1)) + 1;
                } else if (type == 'd') {
                    mag = static_cast<std::uint64_t>(v);
                } else {
                    // %u and %x show the 32-bit pattern of a value that fits 32 bits, as the
                    // system's Integer arguments do.
                    mag = v < 0 && v >= INT32_MIN ? static_cast<std::uint32_t>(v) : static_cast<std::uint64_t>(v);
                }
                std::string digits = Digits(mag, type == 'x' ? 16 : 10);
                // The digits are counted without the sign: "%.5d" of -42 gives "-00042".
                if (precision > 0 && static_cast<std::size_t>(precision) > digits.size())
                    digits.insert(0, precision - digits.size(), '0');
                body = negative ? "-" + digits : digits;
                break;
            }
            case 'f': {
                double v;
                // Integers are not converted: passing 1 instead of 1.0 to "%f" throws.
                if (a.kind() == FormatArg::Kind::Float) v = a.AsFloat();
                else ThrowFormatError(fmt);
                body = FixedText(v, precision < 0 ? 2 : precision);
                break;
            }
            case 's': {
                if (a.kind() != FormatArg::Kind::Str) ThrowFormatError(fmt);
                std::string_view s = a.AsStr();
                if (precision >= 0) s = s.substr(0, Utf8PrefixBytes(s, static_cast<std::size_t>(precision)));
                body.assign(s);
                break;
            }
            default:
                ThrowFormatError(fmt);
        }
        AppendPadded(out, body, width, left);
    }
    return out;
}

}  // namespace kw
