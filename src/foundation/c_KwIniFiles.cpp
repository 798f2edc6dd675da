/*
 * Reads and writes ini files in two ways. The first class sends each write to the file at once
 * through the profile functions, with all writes passing through one retry loop. The second parses
 * a whole text into a list of sections, each holding its raw lines, and works on that list; its
 * file or stream sees the changes when UpdateFile runs. In that list names are looked up without
 * regard to case and the first match counts, so of a repeated section just the first entry is
 * reached by name. SplitTextLines and ParseMemIniLines feed its loads from file and stream alike.
 */
#include "c_KwIniFiles.h"

#include <algorithm>
#include <iostream>
#include <iterator>

#include "Clock.h"
#include "Exception.h"
#include "Files.h"
#include "KwFileStream.h"
#include "Format.h"
#include "KwTextConvert.h"
#include "PrivateProfile.h"
#include "SameText.h"
#include "SysErrorMessage.h"
#include "TextCodec.h"

namespace kw {

// ---- TKwCustomIniFile ----

TKwCustomIniFile::TKwCustomIniFile(const std::string& FileName) : TCustomIniFile(FileName) {}

TKwCustomIniFile::~TKwCustomIniFile() {
    try {
        // The qualified name states that this class's own version runs; a derived override is out
        // of reach once its part of the object is gone.
        TKwCustomIniFile::UpdateFile();
    } catch (...) {
        // Nothing may leave a destructor; a flush has nothing to lose here.
    }
}

// A missing key yields the default in the form ProfileDefault gives it, while the memory class
// hands its default back unchanged.
std::string TKwCustomIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                         const std::string& Default) {
    return ProfileReadString(FFileName, Section, Ident).value_or(ProfileDefault(Default));
}

void TKwCustomIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    WriteWithRetries(Section, Ident, Value);
}

// An absent value means removal: here the key goes, and in EraseSection, where the key is absent
// too, the whole section goes.
void TKwCustomIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    WriteWithRetries(Section, Ident, std::nullopt);
}

void TKwCustomIniFile::EraseSection(const std::string& Section) {
    WriteWithRetries(Section, std::nullopt, std::nullopt);
}

void TKwCustomIniFile::ReadSection(const std::string& Section, TStrings& Strings) {
    Strings = ProfileSectionKeys(FFileName, Section);
}

void TKwCustomIniFile::ReadSections(TStrings& Strings) { Strings = ProfileSectionNames(FFileName); }

void TKwCustomIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) {
    Strings = ProfileSectionValues(FFileName, Section);
}

void TKwCustomIniFile::UpdateFile() {
    // Every write reaches the file at once: there is no cache to flush.
}

std::string TKwCustomIniFile::GetErrorText(int32_t Id) { return Format("*%d*", {Id}); }

void TKwCustomIniFile::ShowError(const std::string&) {}

void TKwCustomIniFile::WriteWithRetries(const std::string& Section, const std::optional<std::string>& Ident,
                                        const std::optional<std::string>& Value) {
    // With the count at 4 a lasting failure costs five attempts and four pauses of 500 ms, so the
    // caller is blocked for at least two seconds. A count of zero or less still makes one attempt.
    int32_t counter = FRetryCount;
    int code = 0;
    for (;;) {
        code = ProfileWriteString(FFileName, Section, Ident, Value);
        // Tested before the pause, so neither a success nor the last failure waits.
        if (code == 0 || counter <= 0) break;
        SleepMs(kIniWriteRetryWaitMs);
        --counter;
    }
    if (code == 0) return;
    // The text may lack the placeholder (the base class's "*62918*"): Format ignores the surplus.
    std::string msg = Format(GetErrorText(kIniWriteErrorId), {FFileName}) + "\r\n" +
                      SysErrorMessage(static_cast<uint32_t>(code));
    // With exceptions off the failure goes to ShowError and the write call returns normally, so
    // its caller gets no sign of it.
    if (FRaiseExceptions) throw Exception(msg);
    ShowError(msg);
}

int64_t TKwCustomIniFile::ReadInt64(const std::string& Section, const std::string& Ident, int64_t Default) {
    std::string text = ReadString(Section, Ident, "");
    // Turns the C prefix into the $ that marks hexadecimal for TryStrToInt64: 0x1F becomes $1F and
    // gives 31. A bare 0x stays as it is.
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
    int64_t v = 0;
    return TryStrToInt64(text, v) ? v : Default;
}

void TKwCustomIniFile::WriteInt64(const std::string& Section, const std::string& Ident, int64_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

// ---- Memory-ini parsing ----

TStrings SplitTextLines(std::string_view Text) {
    // For example a, CR LF, b, LF, LF, c gives four lines: a, b, an empty one and c.
    TStrings lines;
    size_t start = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r' && Text[i] != '\n') continue;
        lines.emplace_back(Text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
        // an empty line.
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // After a final break start equals the size, so no empty line is added at the end.
    if (start < Text.size()) lines.emplace_back(Text.substr(start));
    return lines;
}

std::vector<TKwIniSection> ParseMemIniLines(const TStrings& List) {
    std::vector<TKwIniSection> sections;
    for (const std::string& line : List) {
        // Only a semicolon in the first column marks a comment; with a blank before it the line is
        // kept as section content. Dropped lines are not remembered, so a later save does not
        // write them.
        if (line.empty() || line[0] == ';') continue;
        // The closing bracket must be the last character: a header followed by a blank counts as
        // an ordinary line of the section before it. An empty pair of brackets starts a section
        // with an empty name.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
        } else if (!sections.empty()) {
            sections.back().Lines.push_back(line);
        }
    }
    return sections;
}

namespace {

// The name part of a line: the text before the first '='; none without one.
std::optional<std::string_view> NamePart(std::string_view line) {
    // Blanks around the name stay part of it: "a =1" has the name "a " and is not found as "a".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return line.substr(0, eq);
}

// The first section of that name, ignoring case.
std::vector<TKwIniSection>::iterator FindSectionIn(std::vector<TKwIniSection>& sections, const std::string& Section) {
    return std::find_if(sections.begin(), sections.end(),
                        [&](const TKwIniSection& s) { return AnsiSameText(s.Name, Section); });
}

// A line without an equals sign has no name and never matches, which lets ReadString rely on the
// sign being there.
std::vector<std::string>::iterator FindLine(std::vector<std::string>& lines, const std::string& Ident) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        auto name = NamePart(l);
        return name && AnsiSameText(*name, Ident);
    });
}

}  // namespace

// ---- TKwCustomMemIniFile ----

TKwCustomMemIniFile::TKwCustomMemIniFile(const std::string& FileName) : TCustomIniFile(FileName) { LoadValues(); }

// The stream is kept but not owned, so it must live until the last UpdateFile. The sort flag is
// set before the load, so SetStrings already sorts the first content.
TKwCustomMemIniFile::TKwCustomMemIniFile(std::iostream* AStream, bool ASectionsSorted)
    : TCustomIniFile(std::string()), FSectionsSorted(ASectionsSorted) {
    if (!AStream) return;
    FStream = AStream;
    std::streampos pos = AStream->tellg();
    struct Restore {
        std::iostream* s;
        std::streampos p;
        ~Restore() {
            // The error state is cleared first, because a seek on a failed stream does nothing and
            // the position would not come back.
            s->clear();
            s->seekg(p);
            s->seekp(p);
        }
    } restore{AStream, pos};
    LoadFromStream(AStream);
}

void TKwCustomMemIniFile::Clear() { FSections.clear(); }

// The pointer leads into the vector: adding, erasing, moving or sorting sections makes it invalid.
TKwIniSection* TKwCustomMemIniFile::FindSection(const std::string& Section) {
    auto it = FindSectionIn(FSections, Section);
    return it == FSections.end() ? nullptr : &*it;
}

TKwIniSection& TKwCustomMemIniFile::AddSection(const std::string& Section) {
    if (TKwIniSection* s = FindSection(Section)) return *s;
    auto at = FSections.end();
    if (FSectionsSorted) {
        // The search needs a list in order, which SetSectionsSorted and SetStrings establish. With
        // B and D present, C is placed before D.
        at = std::upper_bound(FSections.begin(), FSections.end(), Section,
                              [](const std::string& name, const TKwIniSection& s) {
                                  return AnsiCompareText(name, s.Name) < 0;
                              });
    }
    return *FSections.insert(at, TKwIniSection{Section, {}});
}

// The sort is stable, so repeated sections keep their order among themselves and a lookup by name
// still finds the same one.
void TKwCustomMemIniFile::SortSections() {
    std::stable_sort(FSections.begin(), FSections.end(), [](const TKwIniSection& a, const TKwIniSection& b) {
        return AnsiCompareText(a.Name, b.Name) < 0;
    });
}

// Switching the flag off keeps the present order; later additions then go to the end.
void TKwCustomMemIniFile::SetSectionsSorted(bool Value) {
    FSectionsSorted = Value;
    if (Value) SortSections();
}

std::string TKwCustomMemIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                            const std::string& Default) {
    TKwIniSection* s = FindSection(Section);
    if (!s) return Default;
    auto it = FindLine(s->Lines, Ident);
    if (it == s->Lines.end()) return Default;
    // FindLine guarantees the sign. The value is everything after the first one, so a=b=c gives
    // b=c for a.
    return it->substr(it->find('=') + 1);
}

void TKwCustomMemIniFile::WriteString(const std::string& Section, const std::string& Ident,
                                      const std::string& Value) {
    TKwIniSection& s = AddSection(Section);
    std::string line = Ident + "=" + Value;
    // A known key keeps its place in the section, but its line is rebuilt, so the spelling of the
    // name follows this call.
    auto it = FindLine(s.Lines, Ident);
    if (it != s.Lines.end()) {
        *it = std::move(line);
    } else {
        s.Lines.push_back(std::move(line));
    }
}

// Removes the first match only and leaves the section in place even when it becomes empty.
void TKwCustomMemIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    TKwIniSection* s = FindSection(Section);
    if (!s) return;
    auto it = FindLine(s->Lines, Ident);
    if (it != s->Lines.end()) s->Lines.erase(it);
}

void TKwCustomMemIniFile::EraseSection(const std::string& Section) {
    auto it = FindSectionIn(FSections, Section);
    if (it != FSections.end()) FSections.erase(it);
}

void TKwCustomMemIniFile::ReadSection(const std::string& Section, TStrings& Strings) {
    TStrings names;
    if (TKwIniSection* s = FindSection(Section)) {
        // A line without an equals sign gives an empty name instead of being skipped, so each
        // entry here has the same index as its line in ReadSectionValues.
        for (const std::string& l : s->Lines) names.emplace_back(NamePart(l).value_or(std::string_view()));
    }
    Strings = std::move(names);
}

void TKwCustomMemIniFile::ReadSections(TStrings& Strings) {
    Strings.clear();
    for (const TKwIniSection& s : FSections) Strings.push_back(s.Name);
}

void TKwCustomMemIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) {
    TKwIniSection* s = FindSection(Section);
    Strings = s ? s->Lines : TStrings{};
}

void TKwCustomMemIniFile::WriteSectionValues(const std::string& Section, const TStrings& Strings) {
    TStrings copy = Strings;  // Strings may be this ini's own lines
    // The copy must exist before this call: an insert can move the section objects, and a
    // reference to the lines of one would no longer hold.
    AddSection(Section).Lines = std::move(copy);
}

void TKwCustomMemIniFile::GetStrings(TStrings& List) const {
    TStrings out;
    for (const TKwIniSection& s : FSections) {
        out.push_back("[" + s.Name + "]");
        out.insert(out.end(), s.Lines.begin(), s.Lines.end());
        out.emplace_back();
    }
    List.insert(List.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
}

void TKwCustomMemIniFile::SetStrings(const TStrings& List) {
    FSections = ParseMemIniLines(List);
    if (FSectionsSorted) SortSections();
}

void TKwCustomMemIniFile::LoadFromStream(std::istream* AStream) {
    if (!AStream) return;
    std::string bytes((std::istreambuf_iterator<char>(*AStream)), std::istreambuf_iterator<char>());
    // An exhausted stream leaves the present content alone, whereas LoadValues passes even an
    // empty file on to SetStrings.
    if (bytes.empty()) return;
    SetStrings(SplitTextLines(ProfileDecodeText(bytes)));
}

// Touches no file without Reload: the content stays, and for an ini without a stream the next
// UpdateFile writes it under the new name.
void TKwCustomMemIniFile::Rename(const std::string& FileName, bool Reload) {
    FFileName = FileName;
    if (Reload) LoadValues();
}

void TKwCustomMemIniFile::MoveSection(const std::string& ASection, int32_t ANewIndex) {
    auto it = FindSectionIn(FSections, ASection);
    if (it == FSections.end()) return;
    if (ANewIndex < 0 || static_cast<size_t>(ANewIndex) >= FSections.size()) {
        throw Exception(Format("List index out of bounds (%d)", {ANewIndex}));
    }
    TKwIniSection moved = std::move(*it);
    // The index means the place in the finished list: with A, B, C, D, moving A to 2 first leaves
    // B, C, D and then gives B, C, A, D. The highest index allowed equals the size after the
    // erase, which inserts at the end.
    FSections.erase(it);
    FSections.insert(FSections.begin() + ANewIndex, std::move(moved));
}

void TKwCustomMemIniFile::LoadValues() {
    if (FFileName.empty()) {
        Clear();
        return;
    }
    std::string bytes;
    int code = ProfileReadFileBytes(FFileName, bytes);
    if (code == static_cast<int>(ERROR_FILE_NOT_FOUND) || code == static_cast<int>(ERROR_PATH_NOT_FOUND)) {
        Clear();
        return;
    }
    // Raises whatever FRaiseExceptions says, and leaves the sections as they were, since
    // SetStrings is not reached.
    if (code != 0) {
        throw Exception(Format(kFileOpenErrorFormat, {FFileName, SysErrorMessage(static_cast<uint32_t>(code))}));
    }
    SetStrings(SplitTextLines(ProfileDecodeText(bytes)));
}

std::string TKwCustomMemIniFile::GetErrorText(int32_t Id) { return Format("*%d*", {Id}); }

void TKwCustomMemIniFile::ShowError(const std::string&) {}

// Comes back when exceptions are off, so a caller with further steps has to return by itself.
void TKwCustomMemIniFile::Fail(const std::string& Msg) {
    if (FRaiseExceptions) throw Exception(Msg);
    ShowError(Msg);
}

void TKwCustomMemIniFile::UpdateFile() {
    auto text = [this] {
        TStrings lines;
        GetStrings(lines);
        std::string t;
        for (const std::string& l : lines) t += l + "\r\n";
        return Utf8ToCp1252(t);
    };
    if (FStream) {
        // The text goes to where the read position stands; afterwards the read position is set
        // behind it, so a further save continues from there.
        std::streampos pos = FStream->tellg();
        FStream->seekp(pos);
        std::string bytes = text();
        FStream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FStream->flush();
        if (!*FStream) {
            FStream->clear();
            Fail(kStreamWriteErrorText);
            return;
        }
        FStream->seekg(FStream->tellp());
        return;
    }

    ProfileFileWriter target;
    std::string lastMsg;
    // Attempts 0 to 4 make five opens, with a pause after each failure but the last. Existence is
    // asked anew each time, as the file can appear or vanish between two tries and that decides
    // between opening and creating.
    for (int attempt = 0;; ++attempt) {
        bool exists = FileSearch(FFileName) == 0;
        int code = target.Open(FFileName, !exists, FCreateOwnerOnly);
        if (code == 0) break;
        std::string sys = SysErrorMessage(static_cast<uint32_t>(code));
        std::string openMsg = Format(exists ? kFileOpenErrorFormat : kFileCreateErrorFormat, {FFileName, sys});
        lastMsg = Format(kSaveOpenErrorFormat,
                         {openMsg, sys, exists ? kOpenModeReadWriteDenyWrite : kOpenModeCreate});
        if (attempt >= kMemIniOpenRepeats) break;
        SleepMs(kMemIniOpenRetryWaitMs);
    }
    if (!target.IsOpen()) {
        Fail(lastMsg.empty() ? GetErrorText(kIniOpenForWriteErrorId) + "\r\n" + FFileName : lastMsg);
        return;
    }
    if (int code = target.Replace(text())) {
        Fail(std::string(kStreamWriteErrorText) + "\r\n" + SysErrorMessage(static_cast<uint32_t>(code)));
    }
}

}  // namespace kw
