// The abstract ini-file base of the settings classes: the file name and the virtual operations in
// their fixed slot order (0-25), the typed reads and writes built on ReadString/WriteString.
// An object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "DateTime.h"

namespace kw {

// A list of texts in the place of the system's string lists.
using TStrings = std::vector<std::string>;

class TCustomIniFile {
public:
    explicit TCustomIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    // 0: true when the section lists at least one key.
    virtual bool SectionExists(const std::string& Section);
    // 1, 2
    virtual std::string ReadString(const std::string& Section, const std::string& Ident,
                                   const std::string& Default) = 0;
    virtual void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) = 0;
    // 3, 4: decimal, or hexadecimal after "0x"/"0X"; Default when the text does not convert.
    virtual int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default);
    virtual void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    // 5, 6: an integer, non-zero = true; written as "1" / "0".
    virtual bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    virtual void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    // 7: the value as hexadecimal digit pairs, written to the stream at its position; the number
    // of bytes written (0 for an absent value).
    virtual int32_t ReadBinaryStream(const std::string& Section, const std::string& Name, std::ostream& Value);
    // 8-11: the process format settings; Default for an absent or unconvertible value.
    virtual TDateTime ReadDate(const std::string& Section, const std::string& Name, TDateTime Default);
    virtual TDateTime ReadDateTime(const std::string& Section, const std::string& Name, TDateTime Default);
    virtual double ReadFloat(const std::string& Section, const std::string& Name, double Default);
    virtual TDateTime ReadTime(const std::string& Section, const std::string& Name, TDateTime Default);
    // 12: the stream's bytes from its position to the end as hexadecimal digit pairs.
    virtual void WriteBinaryStream(const std::string& Section, const std::string& Name, std::istream& Value);
    // 13-16
    virtual void WriteDate(const std::string& Section, const std::string& Name, TDateTime Value);
    virtual void WriteDateTime(const std::string& Section, const std::string& Name, TDateTime Value);
    virtual void WriteFloat(const std::string& Section, const std::string& Name, double Value);
    virtual void WriteTime(const std::string& Section, const std::string& Name, TDateTime Value);
    // 17: the key names of a section; 18: the section names.
    virtual void ReadSection(const std::string& Section, TStrings& Strings) = 0;
    virtual void ReadSections(TStrings& Strings) = 0;
    // 19: the sections below `Section` (names beginning with Section + '\'), full names.
    virtual void ReadSections(const std::string& Section, TStrings& Strings);
    // 20: the names of the sub-sections of `Section` relative to it; only the next level unless
    // Recurse.
    virtual void ReadSubSections(const std::string& Section, TStrings& Strings, bool Recurse = false);
    // 21: the lines "name=value" of a section.
    virtual void ReadSectionValues(const std::string& Section, TStrings& Strings) = 0;
    // 22-24
    virtual void EraseSection(const std::string& Section) = 0;
    virtual void DeleteKey(const std::string& Section, const std::string& Ident) = 0;
    virtual void UpdateFile() = 0;
    // 25: true when the section lists the key.
    virtual bool ValueExists(const std::string& Section, const std::string& Ident);

protected:
    std::string FFileName;
};

// The separator of section-path levels ("Main\Sub").
inline constexpr char kSectionNameSeparator = '\\';

}  // namespace kw
