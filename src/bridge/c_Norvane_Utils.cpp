/*
 * Helpers that turn file versions, sibling paths and VARIANTs into the forms the bridge works
 * with. Lower-level functions do the reading and searching; the code here adds the text forms and
 * turns failures into exceptions or a fixed text. TOwnedVariant builds on SetVariantText when it
 * starts from text.
 */
#include "c_Norvane_Utils.h"

#include "Exception.h"
#include "Files.h"
#include "FixedNames.h"
#include "Folders.h"
#include "Modules.h"
#include "PathInfo.h"
#include "TextCodec.h"
#include "VariantText.h"
#include "VersionRecord.h"

namespace kw {

// Replaces the first %s only and does not scan the inserted text: "a %s b %s" with "x" gives "a x
// b %s". Without %s the format comes back unchanged.
std::string FormatOne(const std::string& AFormat, const std::string& AValue) {
    std::string text = AFormat;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, AValue);
    return text;
}

std::string ModuleFileName() { return OwnModulePath(); }

std::string TempPath() { return IncludeTrailingSlash(GetTempFolder()); }

std::string FileVersionText(const std::string& AFileName) {
    const std::optional<TModuleVersion> version = ReadModuleVersion(AFileName);
    if (!version) return NoVersionInfoText;
    std::string text = std::to_string(version->fileVersionMS >> 16) + "." +
                       std::to_string(version->fileVersionMS & 0xFFFF) + "." +
                       std::to_string(version->fileVersionLS >> 16) + "." +
                       std::to_string(version->fileVersionLS & 0xFFFF);
    // The flags as the record carries them, whatever its mask says.
    static constexpr std::pair<uint32_t, const char*> kFlagTexts[] = {
        {0x1, " debug"}, {0x2, " beta"}, {0x8, " private"}, {0x20, " special"}};
    for (const auto& [flag, name] : kFlagTexts)
        if (version->flags & flag) text += name;
    return text;
}

std::string SiblingFileName(const std::string& AFolder, const std::string& AName) {
    const std::string folder = IncludeTrailingSlash(AFolder);
    // Only the file name is looked up; the folder is taken as the caller gave it.
    const std::string resolved = ResolveFixedName(folder, AName);
    return folder + ExtractFileName(resolved);
}

bool BridgeFileExists(const std::string& APath) {
    return !APath.empty() && FileSearch(APath) == ERROR_SUCCESS && !PathIsFolder(APath);
}

std::u16string VariantAsText(const VARIANT& AValue) {
    std::optional<std::u16string> text = VariantToText(AValue);
    if (!text) throw Exception(FormatOne(BridgeTextVariantNotText, std::to_string(AValue.vt)));
    return std::move(*text);
}

void SetVariantText(VARIANT& AVariant, const std::u16string& AText) {
    // Allocated before the old value is cleared, so running out of memory leaves the VARIANT
    // untouched.
    BSTR text = nullptr;
    if (!AText.empty()) {
        text = SysAllocStringLen(AText.data(), static_cast<uint32_t>(AText.size()));
        if (!text) throw Exception(BridgeTextOutOfMemory);
    }
    if (FAILED(VariantClear(&AVariant))) {
        SysFreeString(text);
        throw Exception(FormatOne(BridgeTextVariantNotWritable, std::to_string(AVariant.vt)));
    }
    // The VARIANT owns the string from here on; empty text is stored as a null BSTR, which counts
    // as an empty string.
    AVariant.vt = VT_BSTR;
    AVariant.u.bstrVal = text;
}

TOwnedVariant::TOwnedVariant(const VARIANT& ASource) {
    VariantInit(&FValue);
    if (FAILED(VariantCopy(&FValue, &ASource)))
        throw Exception(FormatOne(BridgeTextVariantNotCopied, std::to_string(ASource.vt)));
}

TOwnedVariant::TOwnedVariant(const std::u16string& AText) {
    // SetVariantText clears its target first, which needs an initialised VARIANT.
    VariantInit(&FValue);
    SetVariantText(FValue, AText);
}

}  // namespace kw
