// The two ini-file classes every settings file rests on: TKwCustomIniFile writes through the
// profile service at once and retries failed writes; TKwCustomMemIniFile holds a whole ini text
// in memory and reaches its file or stream only through UpdateFile. One thread per object.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "KwCustomIniFile.h"

namespace kw {

// Message numbers of the error reports (texts come from GetErrorText).
inline constexpr int32_t kIniWriteErrorId = 62918;       // "...%s could not be written."
inline constexpr int32_t kIniOpenForWriteErrorId = 1105;  // "...could not be opened for writing."
// Pause between two write attempts of TKwCustomIniFile, and between two opens of a memory-ini save.
inline constexpr uint32_t kIniWriteRetryWaitMs = 500;
inline constexpr uint32_t kMemIniOpenRetryWaitMs = 100;
inline constexpr int kMemIniOpenRepeats = 4;
// Open modes named in save error messages: read-write denying writers (existing file), create.
inline constexpr int32_t kOpenModeReadWriteDenyWrite = 34;
inline constexpr int32_t kOpenModeCreate = 65280;
// Texts of failed opens and writes (the file layer's own wording).
inline constexpr const char* kFileOpenErrorFormat = "Cannot open file \"%s\". %s";
inline constexpr const char* kFileCreateErrorFormat = "Cannot create file \"%s\". %s";
inline constexpr const char* kSaveOpenErrorFormat = "%s\r\n%s - Code: %d";

class TKwCustomIniFile : public TCustomIniFile {
public:
    explicit TKwCustomIniFile(const std::string& FileName);
    // Flushes (UpdateFile); never throws.
    ~TKwCustomIniFile() override;

    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) override;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    void ReadSection(const std::string& Section, TStrings& Strings) override;
    void ReadSections(TStrings& Strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSectionValues(const std::string& Section, TStrings& Strings) override;
    void EraseSection(const std::string& Section) override;
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
    void UpdateFile() override;

    // 26: the text of a message number; here the number between asterisks.
    virtual std::string GetErrorText(int32_t Id);
    // 27: reports a failure while exceptions are off; does nothing here.
    virtual void ShowError(const std::string& Msg);

    // "0x"/"0X" followed by at least one character is hexadecimal; Default when the text does
    // not convert.
    int64_t ReadInt64(const std::string& Section, const std::string& Ident, int64_t Default);
    void WriteInt64(const std::string& Section, const std::string& Ident, int64_t Value);

    void SetRetryCount(int32_t Value) { FRetryCount = Value; }
    void SetRaiseExceptions(bool Value) { FRaiseExceptions = Value; }
    int32_t RetryCount() const { return FRetryCount; }
    bool RaiseExceptions() const { return FRaiseExceptions; }

protected:
    int32_t FRetryCount = 4;
    bool FRaiseExceptions = false;

private:
    // One profile write, repeated RetryCount times 500 ms apart while it fails; then raises or
    // reports the last failure.
    void WriteWithRetries(const std::string& Section, const std::optional<std::string>& Ident,
                          const std::optional<std::string>& Value);
};

// One section of a memory ini: its name as read and its lines as read ("name=value" normally).
struct TKwIniSection {
    std::string Name;
    std::vector<std::string> Lines;
};

// The memory-ini parse: nothing is trimmed; empty lines, ';' lines and lines before the first
// section are dropped; "[x]" starts section "x"; a repeated section gives a second entry.
std::vector<TKwIniSection> ParseMemIniLines(const TStrings& List);
// Splits text into lines at CR LF, LF or CR (a final line break ends the last line).
TStrings SplitTextLines(std::string_view Text);

class TKwCustomMemIniFile : public TCustomIniFile {
public:
    // Loads the file (nothing when the name is empty or the file is missing); an open or read
    // error raises.
    explicit TKwCustomMemIniFile(const std::string& FileName);
    // Loads from the stream's position to its end and puts the position back, also when loading
    // raised; UpdateFile later writes to the stream (at its position then). A null stream gives
    // an empty ini without a save target.
    TKwCustomMemIniFile(std::iostream* AStream, bool ASectionsSorted);
    // Does not save.
    ~TKwCustomMemIniFile() override = default;

    void Clear();
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) override;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    void ReadSection(const std::string& Section, TStrings& Strings) override;
    void ReadSections(TStrings& Strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSectionValues(const std::string& Section, TStrings& Strings) override;
    void EraseSection(const std::string& Section) override;
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
    // Writes the whole content: to the stream, else to the file (5 opens 100 ms apart).
    void UpdateFile() override;

    virtual std::string GetErrorText(int32_t Id);
    virtual void ShowError(const std::string& Msg);

    void WriteSectionValues(const std::string& Section, const TStrings& Strings);
    // Appends "[name]", the lines and one empty line per section.
    void GetStrings(TStrings& List) const;
    void SetStrings(const TStrings& List);
    // Replaces the content by the text from the stream's position to its end; nothing when no
    // bytes remain.
    void LoadFromStream(std::istream* AStream);
    void Rename(const std::string& FileName, bool Reload);
    // Moves a section to another position of the order; nothing when it is missing; an index
    // outside the list raises.
    void MoveSection(const std::string& ASection, int32_t ANewIndex);

    void SetFileName(const std::string& Value) { FFileName = Value; }
    void SetRaiseExceptions(bool Value) { FRaiseExceptions = Value; }
    // A file UpdateFile creates is readable by its owner only (for files holding passwords).
    void SetCreateOwnerOnly(bool Value) { FCreateOwnerOnly = Value; }
    void SetSectionsSorted(bool Value);
    bool SectionsSorted() const { return FSectionsSorted; }

protected:
    std::vector<TKwIniSection> FSections;
    bool FRaiseExceptions = false;
    bool FSectionsSorted = false;
    bool FCreateOwnerOnly = false;
    std::iostream* FStream = nullptr;

private:
    void LoadValues();
    TKwIniSection* FindSection(const std::string& Section);
    TKwIniSection& AddSection(const std::string& Section);
    void SortSections();
    void Fail(const std::string& Msg);
};

}  // namespace kw
