/*
 * Converts integers, floats, dates and times to and from text, using the separators and the date
 * pattern of a TTextFormat. The Try functions return false for text they cannot use and leave the
 * caller's value untouched. Date and time parsing share scanners that advance a position, which
 * lets a time be read from where the date stopped. A final end check then refuses leftover
 * characters other than spaces.
 */
#include "KwTextConvert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "FormatSettings.h"
#include "HexDigit.h"

namespace kw {

namespace {

// A plain range test: it does not depend on the C locale and accepts negative char values, for
// which std::isdigit is undefined.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives "07" for 7; longer numbers are not cut.
std::string Pad2(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

int CurrentYear() { return DecodeDateTime(Now()).Year; }

// Reads an unsigned decimal number at pos; false when there is none.
bool ScanNumber(std::string_view s, size_t& pos, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        // Checked before the multiplication, so value never passes 999999 and cannot overflow.
        // Leading zeros do not count towards this limit, but they do count in digits.
        if (value > 99999) return false;
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

void SkipBlanks(std::string_view s, size_t& pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
}

enum class DateOrder { DMY, MDY, YMD };

// The first day, month or year letter decides: "dd.mm.yyyy" is DMY, "yyyy-mm-dd" is YMD. A pattern
// with none of them counts as MDY.
DateOrder OrderOf(const std::string& shortDateFormat) {
    for (char c : shortDateFormat) {
        switch (c) {
        case 'd': case 'D': return DateOrder::DMY;
        case 'm': case 'M': return DateOrder::MDY;
        case 'y': case 'Y': return DateOrder::YMD;
        default: break;
        }
    }
    return DateOrder::MDY;
}

// The date at the start of `s`; pos is left after it.
bool ScanDate(std::string_view s, size_t& pos, TDateTime& value, const TTextFormat& fmt) {
    SkipBlanks(s, pos);
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    while (count < 3) {
        if (!ScanNumber(s, pos, n[count], digits[count])) return false;
        ++count;
        // A separator is consumed only when a digit follows. In "24.12." the last point stays
        // unread, and the caller's end check then refuses the text.
        if (count < 3 && pos + 1 < s.size() && s[pos] == fmt.DateSeparator && IsDigit(s[pos + 1])) {
            ++pos;
            continue;
        }
        break;
    }
    if (count < 2) return false;
    int y = 0, m = 0, d = 0, yDigits = 4;
    DateOrder order = OrderOf(fmt.ShortDateFormat);
    if (count == 2) {
        // Two numbers mean day and month of the current year. A YMD pattern reads them month
        // first, like MDY.
        y = CurrentYear();
        if (order == DateOrder::DMY) {
            d = n[0];
            m = n[1];
        } else {
            m = n[0];
            d = n[1];
        }
    } else {
        switch (order) {
        case DateOrder::DMY: d = n[0]; m = n[1]; y = n[2]; yDigits = digits[2]; break;
        case DateOrder::MDY: m = n[0]; d = n[1]; y = n[2]; yDigits = digits[2]; break;
        case DateOrder::YMD: y = n[0]; m = n[1]; d = n[2]; yDigits = digits[0]; break;
        }
        // The count of digits typed decides, not the value: "26" is moved into the window, while
        // "0026" stays the year 26.
        if (yDigits <= 2) {
            // The 100 years from 50 years ago on.
            const int from = CurrentYear() - 50;
            // With 2025 as the current year, from is 1975 and the century 1900. Then 80 becomes
            // 1980, while 30 becomes 1930, lies before 1975 and moves on to 2030.
            y += from / 100 * 100;
            if (y < from) y += 100;
        }
    }
    TDateTimeParts parts;
    parts.Year = y;
    parts.Month = m;
    parts.Day = d;
    // Month and day have not been range-checked up to here; this call's result decides whether the
    // date is accepted.
    return TryEncodeDateTime(parts, value);
}

// Hours and minutes are required, seconds are optional, and milliseconds can only follow seconds.
// An AM or PM mark may come after blanks or directly after the digits.
bool ScanTime(std::string_view s, size_t& pos, TDateTime& value, const TTextFormat& fmt) {
    SkipBlanks(s, pos);
    int h = 0, n = 0, sec = 0, ms = 0, digits = 0;
    if (!ScanNumber(s, pos, h, digits)) return false;
    if (pos >= s.size() || s[pos] != fmt.TimeSeparator) return false;
    ++pos;
    if (!ScanNumber(s, pos, n, digits)) return false;
    if (pos < s.size() && s[pos] == fmt.TimeSeparator) {
        ++pos;
        if (!ScanNumber(s, pos, sec, digits)) return false;
        if (pos < s.size() && s[pos] == fmt.DecimalSeparator) {
            ++pos;
            // The digits are taken as a number of milliseconds, not as a decimal fraction: ".5" is
            // 5 ms and ".500" is 500 ms.
            if (!ScanNumber(s, pos, ms, digits)) return false;
        }
    }
    size_t save = pos;
    SkipBlanks(s, pos);
    // Clearing bit 0x20 turns an ASCII lower-case letter into its capital.
    auto upper = [&](size_t i) { return static_cast<char>(s[i] & ~0x20); };
    if (pos + 1 < s.size() && upper(pos + 1) == 'M' && (upper(pos) == 'A' || upper(pos) == 'P')) {
        if (h < 1 || h > 12) return false;
        bool pm = upper(pos) == 'P';
        // 12 counts as 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12 and 3 PM
        // gives 15.
        if (h == 12) h = 0;
        if (pm) h += 12;
        pos += 2;
    } else {
        // Without a mark the skipped blanks are handed back, so pos ends right after the time.
        pos = save;
    }
    if (h > 23 || n > 59 || sec > 59 || ms > 999) return false;
    // The result is a fraction of a day: 06:00 is 21600000 ms, which gives 0.25.
    value = (h * 3600000.0 + n * 60000.0 + sec * 1000.0 + ms) / MSecsPerDay;
    return true;
}

// pos is a copy, so the caller can still scan on from its own position after a false.
bool AtEnd(std::string_view s, size_t pos) {
    SkipBlanks(s, pos);
    return pos == s.size();
}

// Our texts are UTF-8: a separator outside ASCII cannot be one byte, so the default stays.
char AsciiOr(char16_t c, char fallback) { return c > 0 && c < 0x80 ? static_cast<char>(c) : fallback; }

}  // namespace

// Reads the process settings anew at each call, so a changed separator or pattern applies from the
// next conversion on.
TTextFormat CurrentTextFormat() {
    TTextFormat f;
    f.DecimalSeparator = AsciiOr(GetDecimalSeparator(), f.DecimalSeparator);
    f.DateSeparator = AsciiOr(GetDateSeparator(), f.DateSeparator);
    f.TimeSeparator = AsciiOr(GetTimeSeparator(), f.TimeSeparator);
    f.ShortDateFormat = GetShortDateFormat();
    return f;
}

namespace {

// TryStrToInt64, telling whether the text was hexadecimal ('$' or "0x" before the digits).
bool ParseInt64(std::string_view text, int64_t& value, bool& hex) {
    hex = false;
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // Refuses a text that ends before its first digit: "", "-" or "$".
    if (pos >= text.size()) return false;
    hex = base == 16;
    uint64_t acc = 0;
    // Up to 18 decimal digits cannot pass the limit: no check per digit (keys of every record
    // a walk or a delete touches are read back through here).
    if (base == 10 && text.size() - pos <= 18) {
        for (; pos < text.size(); ++pos) {
            if (!IsDigit(text[pos])) return false;
            acc = acc * 10 + static_cast<uint64_t>(text[pos] - '0');
        }
        value = negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
        return true;
    }
    // The negative side reaches one further, since -9223372036854775808 has no positive
    // counterpart in 64 bits.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    for (; pos < text.size(); ++pos) {
        int d = base == 16 ? HexDigitValue(text[pos]) : (IsDigit(text[pos]) ? text[pos] - '0' : -1);
        if (d < 0) return false;
        // Tests before multiplying, as the product itself could wrap. For ...5807 the last digit 7
        // allows an acc up to ...580 and passes; for ...5808 the digit 8 allows only ...579, so it
        // is refused.
        if (acc > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
            // Hexadecimal texts may spell the full 64-bit pattern (as "$FFFFFFFFFFFFFFFF" = -1).
            if (base != 16 || acc > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / 16) {
                return false;
            }
        }
        acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // The negation is done unsigned, where it is defined for the magnitude 2^63 too.
    value = negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
    return true;
}

}  // namespace

bool TryStrToInt64(std::string_view text, int64_t& value) {
    bool hex = false;
    return ParseInt64(text, value, hex);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
    int64_t v = 0;
    // A text that reads as a number holds '$', 'x' or 'X' only as its hexadecimal mark.
    bool hex = false;
    if (!ParseInt64(text, v, hex)) return false;
    // Hexadecimal text may spell a full 32-bit pattern: "$FFFFFFFF" becomes -1, while the decimal
    // 4294967295 is refused below.
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(v);
    return true;
}

std::string FloatToStr(double value, const TTextFormat& fmt) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    // 15 significant digits hide binary rounding, so 0.1 + 0.2 appears as 0.3; in return, a value
    // that needs more digits does not read back exactly. std::to_chars ignores the C locale and
    // writes a '.', which is replaced below.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, res.ptr);
    std::string out;
    size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    for (char c : mantissa) out += c == '.' ? fmt.DecimalSeparator : c;
    if (e != std::string::npos) {
        out += 'E';
        // Drops the plus sign and the leading zeros of the exponent: "1e+20" becomes "1E20" and
        // "1e-07" becomes "1E-7".
        size_t p = e + 1;
        if (s[p] == '-') out += '-';
        if (s[p] == '-' || s[p] == '+') ++p;
        while (p + 1 < s.size() && s[p] == '0') ++p;
        out += s.substr(p);
    }
    return out;
}

bool TryStrToFloat(std::string_view text, double& value, const TTextFormat& fmt) {
    std::string_view t = TrimBlanks(text);
    // std::from_chars takes neither a leading '+' nor a separator other than '.', so the number is
    // rebuilt in that form: "+1,5" with a decimal comma becomes "1.5".
    std::string norm;
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-') norm += '-';
        ++i;
    }
    bool digits = false, sep = false;
    // A second decimal separator ends the loop and is then refused as leftover text. Thousands
    // separators fail the same way.
    for (; i < t.size() && (IsDigit(t[i]) || (t[i] == fmt.DecimalSeparator && !sep)); ++i) {
        if (IsDigit(t[i])) {
            digits = true;
            norm += t[i];
        } else {
            sep = true;
            norm += '.';
        }
    }
    // One digit on either side of the separator is enough: ",5" and "5," pass, a lone "," does
    // not.
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) norm += t[i++];
        bool expDigits = false;
        for (; i < t.size() && IsDigit(t[i]); ++i) {
            expDigits = true;
            norm += t[i];
        }
        if (!expDigits) return false;
    }
    if (i != t.size()) return false;
    double v = 0;
    auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    // A number beyond the range of double, such as "1E999", is refused here.
    if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string DateToStr(TDateTime value, const TTextFormat& fmt) {
    TDateTimeParts p = DecodeDateTime(value);
    const std::string& f = fmt.ShortDateFormat;
    std::string out;
    // Works through the pattern in runs of one repeated character. 7 March 2024 gives "7.3.24" for
    // "d.m.yy"; "dd/mm/yyyy" gives "07.03.2024" when the date separator is a point, as only '/' is
    // replaced by it.
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        size_t run = 1;
        while (i + run < f.size() && f[i + run] == c) ++run;
        switch (c) {
        case 'd': case 'D':
            out += run >= 2 ? Pad2(p.Day) : std::to_string(p.Day);
            break;
        case 'm': case 'M':
            out += run >= 2 ? Pad2(p.Month) : std::to_string(p.Month);
            break;
        case 'y': case 'Y':
            // One or two letters give a two-digit year, which loses the century; ScanDate chooses
            // it again from its 100-year window.
            out += run <= 2 ? Pad2(p.Year % 100) : std::to_string(p.Year);
            break;
        case '/':
            out.append(run, fmt.DateSeparator);
            break;
        default:
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

// Writes 24-hour time to the second; milliseconds are dropped.
std::string TimeToStr(TDateTime value, const TTextFormat& fmt) {
    TDateTimeParts p = DecodeDateTime(value);
    return Pad2(p.Hour) + fmt.TimeSeparator + Pad2(p.Minute) + fmt.TimeSeparator + Pad2(p.Second);
}

std::string DateTimeToStr(TDateTime value, const TTextFormat& fmt) {
    std::string s = DateToStr(value, fmt);
    TDateTimeParts p = DecodeDateTime(value);
    // Exactly midnight is written as the date alone, which TryStrToDateTime reads back with time
    // 0.
    if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.MSec != 0) s += " " + TimeToStr(value, fmt);
    return s;
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TTextFormat& fmt) {
    size_t pos = 0;
    TDateTime v = 0;
    if (!ScanDate(text, pos, v, fmt) || !AtEnd(text, pos)) return false;
    value = v;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TTextFormat& fmt) {
    size_t pos = 0;
    TDateTime v = 0;
    if (!ScanTime(text, pos, v, fmt) || !AtEnd(text, pos)) return false;
    value = v;
    return true;
}

// The time is optional. Its fraction is moved away from zero for dates before the base day: 06:00
// on 1899-12-29 gives -1 - 0.25 = -1.25.
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TTextFormat& fmt) {
    size_t pos = 0;
    TDateTime date = 0, time = 0;
    if (!ScanDate(text, pos, date, fmt)) return false;
    if (!AtEnd(text, pos)) {
        if (!ScanTime(text, pos, time, fmt) || !AtEnd(text, pos)) return false;
    }
    // Before 1899-12-30 the day counts down while the time of day still counts up.
    value = date < 0 ? date - time : date + time;
    return true;
}

}  // namespace kw
