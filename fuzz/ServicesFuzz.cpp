/*
 * Tests three text parsers by round trips: what was parsed is written out, parsed again and
 * compared, and a difference traps through Require. The entries share no state, so each can run
 * alone and in any order. A text that the GUID parser refuses, or a section name that cannot be
 * written, ends its entry early without a trap.
 */
#include "ServicesFuzz.h"

#include <string>

#include "ConvertError.h"
#include "PrivateProfile.h"
#include "QUtils_Guid.h"
#include "c_KwIniFiles.h"

namespace kw {

namespace {

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Order counts: the same sections in another order are not equal.
bool SameSections(const std::vector<TKwIniSection>& a, const std::vector<TKwIniSection>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Lines != b[i].Lines) return false;
    }
    return true;
}

}  // namespace

void FuzzProfileDocument(const uint8_t* data, std::size_t size) {
    ProfileDocument doc = ProfileDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> sections = doc.SectionNames();
    for (const std::string& s : sections) {
        for (const std::string& k : doc.SectionKeys(s)) Require(doc.ReadString(s, k).has_value());
        // Both lists must treat a key that occurs twice in the same way, or their sizes differ.
        Require(doc.SectionValues(s).size() == doc.SectionKeys(s).size());
    }
    const std::string section = sections.empty() ? std::string("S") : sections.front();
    // A name holding a line break cannot be written (the file service refuses it).
    if (section.find_first_of("\r\n") != std::string::npos) return;
    doc.Write(section, std::string("fuzzkey"), std::string("v"));
    // Written in small letters and read in capitals, so this also proves that the key lookup
    // ignores case.
    Require(doc.ReadString(section, "FUZZKEY") == std::optional<std::string>("v"));
    ProfileDocument again = ProfileDocument::Parse(doc.Serialize());
    Require(again.Encoding() == doc.Encoding());
    Require(again.ReadString(section, "fuzzkey") == std::optional<std::string>("v") ||
            doc.Encoding() == ProfileEncoding::Ansi);  // names outside CP1252 turn into '?'
}

void FuzzMemIni(const uint8_t* data, std::size_t size) {
    TStrings lines = SplitTextLines(ProfileDecodeText(std::string_view(reinterpret_cast<const char*>(data), size)));
    TKwCustomMemIniFile ini(nullptr, false);
    ini.SetStrings(lines);
    TStrings saved;
    ini.GetStrings(saved);
    // Compares the parsed sections, not the lines, so saving may change the layout of the text but
    // not its content.
    Require(SameSections(ParseMemIniLines(saved), ParseMemIniLines(lines)));
}

void FuzzGuidText(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    GUID g{};
    try {
        g = TGuidEx::FromString(text);
    } catch (const EConvertError&) {
        // Only this exception counts as a refusal; another type is not caught here and leaves the
        // function.
        return;
    }
    Require(TGuidEx::EqualGuids(TGuidEx::FromString(TGuidEx::ToString(g)), g));
    Require(TGuidEx::EqualGuids(TGuidEx::FromIfcGuid(TGuidEx::ToIfcGuid(g)), g));
    // These are the usual lengths of a GUID text: 32 bare digits, 36 with hyphens, 38 with braces
    // as well.
    if (text.size() == 36 || text.size() == 38 || text.size() == 32) {
        Require(TGuidEx::ToString32(g).size() == 32);
    }
}

}  // namespace kw
