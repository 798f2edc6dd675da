/*
 * Splits, joins and converts texts: tokens and lists, hint and menu captions, DOS bytes to Windows
 * bytes, number texts, comma text, and single bits of a byte. NumberTextToGerman and
 * LocalizeNumberText run one separator swap in opposite directions, and CommaText writes what
 * CommaTextItems reads. No function keeps state between calls, but some results also depend on the
 * configuration, the user's locale or the embedding program's rounding hook.
 */
#include "QUtils_Text.h"

#include <array>

#include "ConfigValues.h"
#include "ConvertError.h"
#include "Format.h"
#include "FormatSettings.h"
#include "KwTextConvert.h"
#include "QUtils.h"
#include "QUtils_Modul.h"

namespace kw {

namespace {

constexpr uint8_t kCubicMetreByte = 0xB3;

// The DOS bytes that ConvertOemUmlauts maps, with their Windows bytes.
struct OemUmlaut {
    uint8_t dos, windows;
};
constexpr OemUmlaut kOemUmlauts[] = {
    {0x81, 0xFC}, {0x84, 0xE4}, {0x8E, 0xC4}, {0x94, 0xF6}, {0x99, 0xD6}, {0x9A, 0xDC}, {0xA9, 0xAE},
    {0xAE, 0xB3}, {0xB8, 0xA9}, {0xE1, 0xDF}, {0xE6, 0xB5}, {0xED, 0xF8}, {0xFD, 0xB2}, {0xB3, 0xFC},
};

// Starts from the identity, so a byte without an entry in kOemUmlauts converts to itself.
constexpr std::array<uint8_t, 256> MakeOemTable()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    for (const OemUmlaut& u : kOemUmlauts) t[u.dos] = u.windows;
    return t;
}
constexpr std::array<uint8_t, 256> kOemTable = MakeOemTable();

// Bits count from 1: N = 3 gives 0x04. Outside 1 to 8 the mask is 0, so BitInByte answers false
// and the set and clear functions return the byte unchanged.
uint8_t BitMask(uint8_t N) { return N >= 1 && N <= 8 ? static_cast<uint8_t>(1u << (N - 1)) : 0; }

struct Separators {
    char thousand, decimal;
};

// The number separators of a locale: German for the German locale, English for every other.
Separators LocaleSeparators(LCID lcid)
{
    if (lcid == kGermanLcid) {
        return {static_cast<char>(kGermanThousandSeparator), static_cast<char>(kGermanDecimalSeparator)};
    }
    return {static_cast<char>(kEnglishThousandSeparator), static_cast<char>(kEnglishDecimalSeparator)};
}

// Exchanges both separators in a single pass, German "1.234,5" becoming English "1,234.5". Two
// replacements one after the other would turn the characters just written back again.
std::string SwapSeparators(std::string_view Text, LCID from, LCID to)
{
    if (from == to) return std::string(Text);
    const Separators src = LocaleSeparators(from);
    const Separators dst = LocaleSeparators(to);
    std::string out(Text);
    for (char& c : out) {
        if (c == src.thousand) {
            c = dst.thousand;
        } else if (c == src.decimal) {
            c = dst.decimal;
        }
    }
    return out;
}

TTextFormat DotFormat()
{
    TTextFormat fmt;
    fmt.DecimalSeparator = '.';
    return fmt;
}

bool IsBlank(std::string_view Text) { return Text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

// Strips control characters as well as blanks. The unsigned casts keep UTF-8 bytes from 0x80 up
// from counting as negative and being cut. The result points into the caller's text and must not
// outlive it.
std::string_view Trim(std::string_view Text)
{
    while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
    while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
    return Text;
}

std::string GetToken(std::string_view Text, int32_t N, char Sep)
{
    // Searches in the single-byte form, so that a Sep outside ASCII is one byte too. N counts from
    // 1: for "a;b;c" and N = 2 the start moves to 2, the next separator is at 3, and "b" is
    // returned. Too large an N gives an empty text, and an N below 1 acts like 1.
    const std::string bytes = AnsiString::FromUtf8(Text).bytes();
    std::size_t start = 0;
    for (int32_t i = 1; i < N; ++i) {
        const std::size_t sep = bytes.find(Sep, start);
        if (sep == std::string::npos) return {};
        start = sep + 1;
    }
    const std::size_t end = bytes.find(Sep, start);
    return AnsiString(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start)).ToUtf8();
}

void SplitAtChar(const AnsiString& S, AnsiString& Left, AnsiString& Right, char C)
{
    const std::size_t pos = S.bytes().find(C);
    if (pos == std::string::npos) {
        // Left is assigned before Right is cleared, because S may be the same object as Right.
        Left = S;
        Right = AnsiString();
        return;
    }
    const AnsiString copy = S;  // S may be Left or Right
    Left = copy.substr(0, pos);
    Right = copy.substr(pos + 1);
}

// Without C in the text, find gives npos and the whole text is returned.
std::string CopyToChar(std::string_view S, char C) { return std::string(S.substr(0, S.find(C))); }

// Appends to the list without clearing it. Empty items inside the text are kept but a last empty
// one is dropped: ";a;" gives "" and "a".
void SplitToList(std::string_view Text, char Sep, TStrings* List)
{
    if (!List) return;
    std::string item;
    for (char c : Text) {
        if (c == Sep) {
            List->push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) List->push_back(item);
}

// Kinds 'C', 'L' and 'l' pick the part before the bar, 'I', 'M' and 'm' the part after it; without
// a bar the whole text is used. A leading '-' hides the part from the strict kinds, while 'l' and
// 'm' drop the dash and show the rest: "-Open|Opens a file" gives "" for 'L' and "Open" for 'l'.
std::string GetHintPart(std::string_view Text, char Kind)
{
    if (Text.empty()) return {};
    std::string result(Text);
    const std::size_t bar = Text.find('|');
    const bool lenient = Kind == 'l' || Kind == 'm';
    if (bar != std::string_view::npos) {
        const std::string before(Text.substr(0, bar));
        const std::string after(Text.substr(bar + 1));
        if (Kind == 'C' || Kind == 'L' || Kind == 'l') result = before;
        if (Kind == 'I' || Kind == 'M' || Kind == 'm') result = after;
        if (!result.empty() && result[0] == '-' && (Kind == 'l' || Kind == 'm')) result.erase(0, 1);
    }
    if (!result.empty() && result[0] == '-') {
        if (lenient) {
            result.erase(0, 1);
        } else {
            result.clear();
        }
    }
    if (Kind == 'I') {
        // Replaces the two characters "#9", first occurrence only, with a real tab.
        if (const std::size_t tab = result.find("#9"); tab != std::string::npos) result.replace(tab, 2, "\t");
    }
    return result;
}

// Removes the '&' marks, then cuts at the first tab, where a shortcut text starts: "&Open\tCtrl+O"
// gives "Open".
std::string StripMenuText(std::string_view Text)
{
    std::string out;
    for (char c : Text) {
        if (c != '&') out += c;
    }
    return out.substr(0, out.find('\t'));
}

string255 ConvertOemUmlauts(const string255& Src)
{
    if (!ConfigValues().CodeUmwandlung()) return Src;
    const std::string_view in = Src.bytes();
    std::string out(in);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(in[i]);
        // After an M and before a blank or the end, 0xB3 is already the wanted Windows byte;
        // elsewhere the table turns it into 0xFC.
        if (b == kCubicMetreByte && i > 0 && (in[i - 1] == 'M' || in[i - 1] == 'm') &&
            (i + 1 == in.size() || in[i + 1] == ' ')) {
            continue;  // a cubic metre sign
        }
        // Reads from the source and writes to the copy, so 0xAE becomes 0xB3 and is not mapped
        // again. A second call on the result could map it to 0xFC, so convert a text only once.
        out[i] = static_cast<char>(kOemTable[b]);
    }
    return string255::FromBytes(out);
}

std::string FloatToStrDot(double Value)
{
    // Rounding goes through the module hook, so this throws while no hook is assigned.
    return FloatToStr(ModulRoundFloat(Value, kFloatToStrDotPrecision), DotFormat());
}

double StrToFloatDot(std::string_view Text)
{
    if (IsBlank(Text)) return 0;
    std::string s(Text);
    const std::size_t dot = s.find('.');
    // A comma ahead of the first dot marks thousands: "1,234.5" becomes "1234.5". Otherwise the
    // first comma is taken as the decimal sign, so "12,5" is read as 12.5.
    if (dot != std::string::npos && s.find(',') < dot) std::erase(s, ',');
    if (const std::size_t comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    double value = 0;
    if (TryStrToFloat(s, value, DotFormat())) return value;
    EConvertError e(Format("'%s' is not a valid floating point value", {s}));
    // A malformed text is reported here and yields 0; the caller gets no exception and cannot tell
    // it from a real zero.
    ShowExceptionAt(e, kStrToFloatDotTag);
    return 0;
}

std::string NumberTextToGerman(std::string_view Text)
{
    return SwapSeparators(Text, GetUserDefaultLCID(), kGermanLcid);
}

std::string LocalizeNumberText(std::string_view Text)
{
    return SwapSeparators(Text, kGermanLcid, GetUserDefaultLCID());
}

bool BitInByte(uint8_t B, uint8_t N) { return (B & BitMask(N)) != 0; }

uint8_t SetBitInByte(uint8_t B, uint8_t N) { return static_cast<uint8_t>(B | BitMask(N)); }

uint8_t ClearBitInByte(uint8_t B, uint8_t N) { return static_cast<uint8_t>(B & ~BitMask(N)); }

std::string CommaText(const std::vector<std::string>& Items, TCommaQuoting Quoting)
{
    std::string out;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& s = Items[i];
        // Only Trace quoting writes an empty item as "". Otherwise a list holding one empty item
        // gives an empty text, which CommaTextItems reads back as no items.
        bool quote = s.empty() && Quoting == TCommaQuoting::Trace;
        for (unsigned char c : s)
            if (c <= ' ' || c == ',' || c == '"') quote = true;
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            // Doubles inner quotes, so x"y is written as "x""y".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// Blanks separate items just as commas do, so an unquoted a b gives two items. A doubled quote
// inside a quoted item stands for one quote, and a missing closing quote lets the item run to the
// end.
std::vector<std::string> CommaTextItems(std::string_view Text)
{
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = Text.size();
    auto blank = [&](size_t at) { return at < n && static_cast<unsigned char>(Text[at]) <= ' '; };
    while (blank(p)) ++p;
    while (p < n) {
        std::string item;
        if (Text[p] == '"') {
            ++p;
            while (p < n) {
                if (Text[p] == '"') {
                    if (p + 1 < n && Text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += Text[p++];
            }
        } else {
            const size_t start = p;
            while (p < n && !blank(p) && Text[p] != ',') ++p;
            item.assign(Text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (blank(p)) ++p;
        if (p < n && Text[p] == ',') {
            // A comma as the very last byte still announces an empty item: "a," gives "a" and "".
            // The loop would otherwise end before adding it.
            if (p + 1 == n) items.emplace_back();
            do ++p;
            while (blank(p));
        }
    }
    return items;
}

}  // namespace kw
