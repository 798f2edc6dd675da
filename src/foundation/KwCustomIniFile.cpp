/*
 * Builds typed reads, typed writes and section queries on the few text operations that a derived
 * class supplies. A typed read fetches the text through ReadString with an empty default and
 * converts it; a typed write formats the value and passes it to WriteString. Dates, times and
 * floats follow the process format settings at the moment of the call, so a value written under
 * one setting may not read back under another. Section and key names are matched through
 * AnsiSameText, on the lists that ReadSection and ReadSections deliver.
 */
#include "KwCustomIniFile.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>

#include "HexDigit.h"
#include "KwTextConvert.h"
#include "SameText.h"

namespace kw {

namespace {

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

bool ContainsText(const TStrings& list, std::string_view s) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return AnsiSameText(e, s); });
}

}  // namespace

// Goes by the key list, so a section without keys counts as absent.
bool TCustomIniFile::SectionExists(const std::string& Section) {
    TStrings keys;
    ReadSection(Section, keys);
    return !keys.empty();
}

int32_t TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) {
    int32_t v = 0;
    // The empty text does not convert, so an absent value and a malformed one both end in Default.
    return TryStrToInt(ReadString(Section, Ident, ""), v) ? v : Default;
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

// Any non-zero number is true, "2" and "-1" included. A word such as "true" does not convert and
// gives Default.
bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

int32_t TCustomIniFile::ReadBinaryStream(const std::string& Section, const std::string& Name, std::ostream& Value) {
    std::string text = ReadString(Section, Name, "");
    std::string bytes;
    // Stops at the first character that is not a hexadecimal digit pair.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        // "4A6" yields the single byte 4A: a last digit without a partner is dropped.
        int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    Value.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<int32_t>(bytes.size());
}

TDateTime TCustomIniFile::ReadDate(const std::string& Section, const std::string& Name, TDateTime Default) {
    TDateTime v = 0;
    return TryStrToDate(ReadString(Section, Name, ""), v, CurrentTextFormat()) ? v : Default;
}

TDateTime TCustomIniFile::ReadDateTime(const std::string& Section, const std::string& Name, TDateTime Default) {
    TDateTime v = 0;
    return TryStrToDateTime(ReadString(Section, Name, ""), v, CurrentTextFormat()) ? v : Default;
}

double TCustomIniFile::ReadFloat(const std::string& Section, const std::string& Name, double Default) {
    double v = 0;
    return TryStrToFloat(ReadString(Section, Name, ""), v, CurrentTextFormat()) ? v : Default;
}

TDateTime TCustomIniFile::ReadTime(const std::string& Section, const std::string& Name, TDateTime Default) {
    TDateTime v = 0;
    return TryStrToTime(ReadString(Section, Name, ""), v, CurrentTextFormat()) ? v : Default;
}

void TCustomIniFile::WriteBinaryStream(const std::string& Section, const std::string& Name, std::istream& Value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(Value)), std::istreambuf_iterator<char>());
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char b : bytes) {
        // A plain char may be signed, and a negative value would index before kDigits. The byte E4
        // gives 14 and 4, so "E4".
        auto u = static_cast<unsigned char>(b);
        text += kDigits[u >> 4];
        text += kDigits[u & 15];
    }
    WriteString(Section, Name, text);
}

void TCustomIniFile::WriteDate(const std::string& Section, const std::string& Name, TDateTime Value) {
    WriteString(Section, Name, DateToStr(Value, CurrentTextFormat()));
}

void TCustomIniFile::WriteDateTime(const std::string& Section, const std::string& Name, TDateTime Value) {
    WriteString(Section, Name, DateTimeToStr(Value, CurrentTextFormat()));
}

void TCustomIniFile::WriteFloat(const std::string& Section, const std::string& Name, double Value) {
    WriteString(Section, Name, FloatToStr(Value, CurrentTextFormat()));
}

void TCustomIniFile::WriteTime(const std::string& Section, const std::string& Name, TDateTime Value) {
    WriteString(Section, Name, TimeToStr(Value, CurrentTextFormat()));
}

void TCustomIniFile::ReadSections(const std::string& Section, TStrings& Strings) {
    TStrings all;
    ReadSections(all);
    Strings.clear();
    // The separator belongs to the prefix: for "Main" it admits "Main\Sub", but neither
    // "Mainframe" nor "Main" itself. An empty Section lists everything.
    const std::string prefix = Section.empty() ? std::string() : Section + kSectionNameSeparator;
    for (const std::string& s : all) {
        if (prefix.empty() || StartsWithText(s, prefix)) Strings.push_back(s);
    }
}

void TCustomIniFile::ReadSubSections(const std::string& Section, TStrings& Strings, bool Recurse) {
    TStrings all;
    ReadSections(all);
    Strings.clear();
    const std::string prefix = Section.empty() ? std::string() : Section + kSectionNameSeparator;
    for (const std::string& s : all) {
        if (!prefix.empty() && !StartsWithText(s, prefix)) continue;
        // For Section "Main", the name "Main\Sub\Deep" leaves "Sub\Deep". With Recurse that is the
        // entry; without it the text is cut at the next separator to "Sub".
        std::string rest = s.substr(prefix.size());
        if (rest.empty()) continue;
        if (!Recurse) rest = rest.substr(0, rest.find(kSectionNameSeparator));
        // "Main\Sub" and "Main\Sub\Deep" both shorten to "Sub", so repeats are dropped; the
        // spelling met first stays.
        if (!ContainsText(Strings, rest)) Strings.push_back(rest);
    }
}

// Asks the key list instead of ReadString, whose default could not be told from a stored value.
bool TCustomIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
    TStrings keys;
    ReadSection(Section, keys);
    return ContainsText(keys, Ident);
}

}  // namespace kw
