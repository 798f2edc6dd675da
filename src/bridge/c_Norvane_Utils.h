// Small services of the bridge: the library's own file, the temporary folder, the version
// text of a file, path helpers with '/' as separator, the fixed-name lookup of the files the
// bridge looks for, and VARIANT texts. Any unit of the bridge, on the host's calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "PathText.h"
#include "kw_com.h"

namespace kw {

// Returned by FileVersionText for a file without a readable version record.
inline constexpr const char* NoVersionInfoText = "NoVersionInfo";

// Texts of our own for failures that have no text of the system's; they reach the user
// through the exception dialog or the load-failure dialog. "%s" takes one value.
inline constexpr const char* BridgeTextVariantNotText = "Variant of type %s cannot be read as text";
inline constexpr const char* BridgeTextVariantNotWritable = "Variant of type %s cannot take a text";
inline constexpr const char* BridgeTextVariantNotCopied = "Variant of type %s cannot be copied";
inline constexpr const char* BridgeTextOutOfMemory = "Out of memory";
inline constexpr const char* BridgeTextNotXmlText = "Text with a character that XML cannot carry";
inline constexpr const char* BridgeTextUnknownException = "Unknown exception";
inline constexpr const char* BridgeTextNotBound = "Function %s of the sibling library is not bound";
inline constexpr const char* BridgeTextLoadFailed = "Loading %s failed";

// AFormat with its first "%s" replaced by AValue.
std::string FormatOne(const std::string& AFormat, const std::string& AValue);

// Full path of the library file that holds this code (not the host program); empty when
// it cannot be found.
std::string ModuleFileName();
// The temporary folder with a trailing '/'.
std::string TempPath();
// "MS.hi.MS.lo.LS.hi.LS.lo" of the file's version record, followed by " debug", " beta",
// " private", " special" for the flags 0x1, 0x2, 0x8, 0x20 that are set (flags mask not
// applied); NoVersionInfoText when the file has no readable record.
std::string FileVersionText(const std::string& AFileName);


// The file AName in AFolder (a '/' put between unless AFolder ends with one), the name
// looked up case-insensitively in the folder (exact spelling first; kept as given when
// nothing matches).
std::string SiblingFileName(const std::string& AFolder, const std::string& AName);
// True when the path names an existing file (not a folder).
bool BridgeFileExists(const std::string& APath);

// A VARIANT read as text: EMPTY and NULL give "", a BSTR its text (NULL = ""), integers
// their decimal form. Other kinds throw kw::Exception.
std::u16string VariantAsText(const VARIANT& AValue);
// Replaces the content of AVariant by a BSTR of AText. Throws kw::Exception when the old
// content cannot be cleared or memory runs out.
void SetVariantText(VARIANT& AVariant, const std::u16string& AText);

// A VARIANT of our own, released when the holder goes: a deep copy of one passed by value,
// or a BSTR made from a text. Throws kw::Exception when the copy cannot be made.
class TOwnedVariant {
public:
    explicit TOwnedVariant(const VARIANT& ASource);
    explicit TOwnedVariant(const std::u16string& AText);
    ~TOwnedVariant() { VariantClear(&FValue); }
    TOwnedVariant(const TOwnedVariant&) = delete;
    TOwnedVariant& operator=(const TOwnedVariant&) = delete;

    const VARIANT& Value() const { return FValue; }

private:
    VARIANT FValue;
};

}  // namespace kw
