// The profile document: parsing, lookup and the line edits of a profile write.
#include "PrivateProfile.h"

#include "SameText.h"
#include "TextCodec.h"

namespace kw {

namespace {

// Line ends need no place here, as NextLine has already cut them off.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

enum class LineKind { Blank, Comment, Section, Entry };

// name and value point into the text given to Classify, so they are valid only while that string
// stays unchanged. hasEquals tells "key" from "key=", which both have an empty value.
struct Line {
    LineKind kind;
    std::string_view name;   // section name or key name, trimmed
    std::string_view value;  // entries: trimmed, enclosing quotes removed
    bool hasEquals = false;
};

// The document stores raw lines and classifies them anew at each lookup, so spacing, quotes and
// comments survive until a line is replaced. A ';' marks a comment only as the first non-blank
// character; later in the line it is part of the entry.
Line Classify(std::string_view raw) {
    std::string_view t = Trim(raw);
    if (t.empty()) return {LineKind::Blank, {}, {}};
    if (t.front() == ';') return {LineKind::Comment, {}, {}};
    if (t.front() == '[') {
        std::string_view inner = t.substr(1);
        // A missing ']' is tolerated, and text after the first one is ignored: "[abc" and "[abc]
        // x" both name abc.
        size_t close = inner.find(']');
        if (close != std::string_view::npos) inner = inner.substr(0, close);
        return {LineKind::Section, Trim(inner), {}};
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {LineKind::Entry, t, {}, false};
    std::string_view value = Trim(t.substr(eq + 1));
    // One matching pair of quotes is removed and blanks inside it stay. The size test keeps a lone
    // quote from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return {LineKind::Entry, Trim(t.substr(0, eq)), value, true};
}

bool SameName(std::string_view a, std::string_view b) { return AnsiSameText(Trim(a), Trim(b)); }

}  // namespace

// The leading bytes alone choose the encoding; without a mark the bytes are read as code page
// 1252, even if they would be valid UTF-8. The result is UTF-8 in each case. encoding may be null
// when the caller does not need it.
std::string ProfileDecodeText(std::string_view bytes, ProfileEncoding* encoding) {
    ProfileEncoding scratch;
    ProfileEncoding& enc = encoding ? *encoding : scratch;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        enc = ProfileEncoding::Utf16LeBom;
        std::u16string units;
        units.reserve(bytes.size() / 2);
        // Low byte first: 41 00 gives U+0041. An odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return Utf16ToUtf8(units);
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        enc = ProfileEncoding::Utf8Bom;
        // Passing through the UTF-16 form replaces invalid sequences, as for the other encodings.
        return Utf16ToUtf8(Utf8ToUtf16(std::string(bytes.substr(3))));
    }
    enc = ProfileEncoding::Ansi;
    return Cp1252ToUtf8(std::string(bytes));
}

namespace {

// Where the line after the one starting at pos begins (text.size() after the last line); `end`
// receives the end of the line's text. CR LF, LF and CR alone each end a line.
size_t NextLine(const std::string& text, size_t pos, size_t& end) {
    const size_t brk = text.find_first_of("\r\n", pos);
    end = brk == std::string::npos ? text.size() : brk;
    if (brk == std::string::npos) return text.size();
    // In "a\r\nb" from 0, end becomes 1 and the next line starts at 3. CR LF must count as one
    // break, or each such line would be followed by an empty one.
    return brk + (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? 2 : 1);
}

}  // namespace

// Splits the text into the untouched preamble and the lines from the first section on. The
// preamble is taken off before the cut at NUL, so a NUL inside it does not hide the sections
// behind it. If lines_ is not empty, its first line is therefore a section header.
ProfileDocument ProfileDocument::Parse(std::string_view bytes) {
    ProfileDocument doc;
    std::string text = ProfileDecodeText(bytes, &doc.encoding_);
    // What stands before the first section belongs to no section and is kept as it is, NULs
    // and line ends included.
    size_t first = 0;
    // Without a section the loop runs to the end: the whole text becomes the preamble and lines_
    // stays empty.
    while (first < text.size()) {
        size_t end;
        const size_t next = NextLine(text, first, end);
        if (Classify(std::string_view(text).substr(first, end - first)).kind == LineKind::Section) break;
        first = next;
    }
    doc.preamble_ = text.substr(0, first);
    text.erase(0, first);
    // From there on the text ends at its first NUL, as the host reads it.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end;
        const size_t next = NextLine(text, pos, end);
        doc.lines_.emplace_back(text, pos, end - pos);
        pos = next;
    }
    return doc;
}

// Only the end is trimmed: "  x  " gives "  x".
std::string ProfileDefault(std::string_view defaultValue) {
    while (!defaultValue.empty() && IsBlank(defaultValue.back())) defaultValue.remove_suffix(1);
    return std::string(defaultValue);
}

// The first section of that name wins; a later one with the same name is not reached. The range
// runs from the header line up to, but not including, the next header or the end of the document,
// so an empty section has end equal to header + 1.
std::optional<ProfileDocument::Range> ProfileDocument::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line l = Classify(lines_[i]);
        if (l.kind != LineKind::Section || !SameName(l.name, section)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && Classify(lines_[end]).kind != LineKind::Section) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

// The first matching entry wins. A line without '=' is an entry too, so it matches as a key with
// an empty value.
std::optional<size_t> ProfileDocument::FindKeyLine(const Range& r, std::string_view key) const {
    for (size_t i = r.header + 1; i < r.end; ++i) {
        Line l = Classify(lines_[i]);
        if (l.kind == LineKind::Entry && SameName(l.name, key)) return i;
    }
    return std::nullopt;
}

std::vector<std::string> ProfileDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const std::string& raw : lines_) {
        Line l = Classify(raw);
        if (l.kind != LineKind::Section) continue;
        bool seen = false;
        // A repeated section is listed once, in the spelling of its first header.
        for (const std::string& n : names) seen = seen || SameName(n, l.name);
        if (!seen) names.emplace_back(l.name);
    }
    return names;
}

// nullopt means that section or key is missing; a key that is there without a value gives an empty
// string.
std::optional<std::string> ProfileDocument::ReadString(std::string_view section,
                                                       std::string_view key) const {
    auto r = FindSection(section);
    if (!r) return std::nullopt;
    auto i = FindKeyLine(*r, key);
    if (!i) return std::nullopt;
    return std::string(Classify(lines_[*i]).value);
}

std::vector<std::string> ProfileDocument::SectionKeys(std::string_view section) const {
    std::vector<std::string> keys;
    if (auto r = FindSection(section)) {
        for (size_t i = r->header + 1; i < r->end; ++i) {
            Line l = Classify(lines_[i]);
            // Repeated keys are listed each time, though ReadString finds just the first.
            if (l.kind == LineKind::Entry) keys.emplace_back(l.name);
        }
    }
    return keys;
}

std::vector<std::string> ProfileDocument::SectionValues(std::string_view section) const {
    std::vector<std::string> out;
    if (auto r = FindSection(section)) {
        for (size_t i = r->header + 1; i < r->end; ++i) {
            Line l = Classify(lines_[i]);
            if (l.kind != LineKind::Entry) continue;
            // Put together from the trimmed parts: a = "b" comes out as a=b, and a line without
            // '=' as the bare name.
            std::string entry(l.name);
            if (l.hasEquals) {
                entry += '=';
                entry += l.value;
            }
            out.push_back(std::move(entry));
        }
    }
    return out;
}

// The result tells whether the document changed. No key removes the section, a key without a value
// removes that entry, and both together set it, adding the section if needed.
bool ProfileDocument::Write(std::string_view section, const std::optional<std::string>& key,
                            const std::optional<std::string>& value) {
    auto r = FindSection(section);
    if (!key) {
        if (!r) return false;
        // Comments and blank lines inside the range go with the section.
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
        return true;
    }
    auto at = r ? FindKeyLine(*r, *key) : std::nullopt;
    if (!value) {
        if (!at) return false;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
        return true;
    }
    std::string entry = *key + "=" + *value;
    if (at) {
        // Compared with the raw line, so writing 1 over "a = 1" counts as a change and leaves
        // "a=1".
        if (lines_[*at] == entry) return false;
        lines_[*at] = std::move(entry);
        return true;
    }
    if (r) {
        // After the last non-blank line, so that the blank line that separates it from the next
        // section stays in place.
        size_t insert = r->end;
        while (insert > r->header + 1 && Classify(lines_[insert - 1]).kind == LineKind::Blank) --insert;
        // For [A], x=1, a blank line and [B], the range ends at 3 and the entry goes in at 2. The
        // loop stops at header + 1, so a section of blank lines gets the entry right under its
        // header.
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(entry));
        return true;
    }
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(entry));
    return true;
}

// The preamble goes out with its own line ends, while each later line gets CR LF whatever it had
// when parsed. The text returns to the encoding found by Parse, mark included.
std::string ProfileDocument::Serialize() const {
    std::string text = preamble_;
    // A section added to a file that had none starts on a line of its own.
    if (!lines_.empty() && !text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
    for (const std::string& l : lines_) {
        text += l;
        text += "\r\n";
    }
    switch (encoding_) {
    case ProfileEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case ProfileEncoding::Utf16LeBom: {
        std::u16string units = Utf8ToUtf16(text);
        std::string out("\xFF\xFE", 2);
        out.reserve(2 + units.size() * 2);
        for (char16_t u : units) {
            // Low byte first, matching the FF FE mark, whatever the byte order of the machine.
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        }
        return out;
    }
    case ProfileEncoding::Ansi:
        break;
    }
    return Utf8ToCp1252(text);
}

}  // namespace kw
