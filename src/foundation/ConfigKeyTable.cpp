/*
 * Parses a settings text once into two lookups, and supplies the name, list and number formatting
 * that the row templates of the header call. The constructor decodes and splits the stream, then
 * feeds the same lines to a flat map of first values and to the section list. Reading goes through
 * these lookups; writing turns UTF-8 lines back into CP1252 bytes.
 */
#include "ConfigKeyTable.h"

#include <istream>
#include <sstream>

#include "PrivateProfile.h"
#include "QVars.h"
#include "SameText.h"
#include "TextCodec.h"
#include "c_KwIniFiles.h"
#include "QUtils_Text.h"

namespace kw {

namespace {

// The part of a line before its first "=", and the rest.
bool SplitLine(const std::string& Line, std::string_view& Name, std::string_view& Value) {
    // Name and Value are views into Line and hold only while it lives unchanged. Later "=" signs
    // stay in the value.
    const size_t eq = Line.find('=');
    if (eq == std::string::npos) return false;
    Name = std::string_view(Line).substr(0, eq);
    Value = std::string_view(Line).substr(eq + 1);
    return true;
}

}  // namespace

TConfigText::TConfigText(std::istream& Stream) {
    std::ostringstream rest;
    // A stream without a buffer gives an empty text.
    if (Stream.rdbuf()) rest << Stream.rdbuf();
    const std::string bytes = rest.str();
    const TStrings lines = SplitTextLines(ProfileDecodeText(bytes));
    std::string_view name;
    std::string_view value;
    for (const std::string& line : lines) {
        // try_emplace keeps the value already there, so the first line of a name wins over later
        // duplicates.
        if (SplitLine(line, name, value)) FFirstValues.try_emplace(AnsiUpperCase(name), value);
    }
    FSections = ParseMemIniLines(lines);
}

std::optional<std::string> TConfigText::Value(std::string_view Key) const {
    const auto it = FFirstValues.find(AnsiUpperCase(Key));
    if (it == FFirstValues.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> TConfigText::SectionValue(std::string_view Section, std::string_view Key) const {
    for (const TKwIniSection& section : FSections) {
        if (!AnsiSameText(section.Name, Section)) continue;
        std::string_view name;
        std::string_view value;
        for (const std::string& line : section.Lines) {
            if (SplitLine(line, name, value) && AnsiSameText(name, Key)) return std::string(value);
        }
        // The first section of that name decides; a later one with the same name is not searched.
        return std::nullopt;
    }
    return std::nullopt;
}

std::string ConfigKeySection(const char* Section, uint32_t Flags) {
    std::string name(Section);
    // The number follows directly here, but after "_" in a key: with module 3, "A" becomes "A3" as
    // a section and "A_3" as a key.
    if (Flags & kfModuleSection) name += std::to_string(static_cast<int>(CurrentModul));
    return name;
}

std::string ConfigKeyName(const char* Key, uint32_t Flags) {
    std::string name(Key);
    if (Flags & kfModuleKey) name += "_" + std::to_string(static_cast<int>(CurrentModul));
    return name;
}

std::string NormaliseLevelList(const std::string& Text) {
    std::string out = Text;
    if (!out.empty() && out.front() == ',') out.insert(out.begin(), '0');
    // The search resumes at the same comma, so runs are filled one by one: ",5,," becomes "0,5,,",
    // then "0,5,0,", and the last step gives "0,5,0,0". An empty text stays empty.
    for (size_t pos = out.find(",,"); pos != std::string::npos; pos = out.find(",,", pos)) out.insert(pos + 1, "0");
    if (!out.empty() && out.back() == ',') out += '0';
    return out;
}

void WriteConfigLines(std::ostream& Stream, const TStrings& Lines) {
    std::string text;
    for (const std::string& line : Lines) text += line + "\r\n";
    const std::string bytes = Utf8ToCp1252(text);
    Stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace config_detail {

std::string IntText(int64_t v) { return std::to_string(v); }
std::string DoubleText(double v) { return FloatToStrDot(v); }
std::string CharText(char16_t c) { return Utf16ToUtf8(std::u16string(1, c)); }

}  // namespace config_detail

}  // namespace kw
