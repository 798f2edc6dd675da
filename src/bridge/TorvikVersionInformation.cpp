/*
 * Looks for an ini file in a fixed list of places and turns its sections into version entries.
 * FindTorvikIni picks the file and OEM name, InstalledTorvikVersions wraps them in a reader, and
 * the reader loads the file on its first query and keeps that list for its lifetime. The Find
 * methods hand out copies, but GetTorvikInformation hands out the list's own entry, so a setter
 * called on it changes later answers.
 */
#include "TorvikVersionInformation.h"

#include <array>

#include "FixedNames.h"
#include "Folders.h"
#include "KwTextConvert.h"
#include "PrivateProfile.h"
#include "SameText.h"
#include "TextCodec.h"
#include "c_Norvane_Utils.h"

namespace kw {

namespace {

struct TTorvikIniPlace {
    const char* OEMName;
    const char* RelativePath;  // below the common application-data folder
};

// The order is the priority, as the search stops at the first existing file. The last entry also
// supplies the OEM name when no file exists.
constexpr std::array<TTorvikIniPlace, 3> kTorvikIniPlaces = {{
    {"Torvik", "kronwald/torvik/ava.ini"},
    {"Pavlin", "pavlin/ava.ini"},
    {TorvikDefaultOEMName, "Dunmar/RUR/ava.ini"},
}};

bool IsSkippedSection(const std::string& ASection) {
    // Compared exactly: a section "lastused" is a version like any other.
    return ASection == "LastUsed" || ASection == "GaebToolbox";
}

}  // namespace

// As a number, version "7.10" equals "7.1", so this value cannot tell such versions apart.
double TTorvikInformation::GetVersionNo() {
    double value = 0;
    return TryStrToFloat(FVersion, value, TTextFormat{}) ? value : 0.0;
}

ComPtr<ITorvikInformation> TTorvikInformation::CreateFrom(ITorvikInformation& aTorvikInformation) {
    ComPtr<ITorvikInformation> copy(new TTorvikInformation());
    copy->SetExeName(aTorvikInformation.GetExeName());
    copy->SetName(aTorvikInformation.GetName());
    copy->SetSection(aTorvikInformation.GetSection());
    copy->SetSystemPath(aTorvikInformation.GetSystemPath());
    copy->SetVersion(aTorvikInformation.GetVersion());
    copy->SetVersionName(aTorvikInformation.GetVersionName());
    copy->SetOEMName(aTorvikInformation.GetOEMName());
    return copy;
}

std::pair<std::string, std::string> SplitTorvikSection(const std::string& ASection, const std::string& AOEMName) {
    // Positions count UTF-16 units, as the names are counted where the file is written.
    const std::u16string section = Utf8ToUtf16(ASection);
    // The first dot decides, and the four characters before it belong to the version.
    // "Torvik2024.1" has its dot at index 10, so p is 11 and the split at p - 5 = 6 gives "Torvik"
    // and "2024.1". "2024.1" gives p = 5: no name is left, so the OEM name stands in. "abc.1"
    // gives p = 4 and two empty texts.
    const size_t dot = section.find(u'.');
    if (dot == std::u16string::npos) return {};
    const size_t p = dot + 1;
    if (p == 5) return {AOEMName, ASection};
    if (p > 5) return {Utf16ToUtf8(section.substr(0, p - 5)), Utf16ToUtf8(section.substr(p - 5))};
    return {};
}

void TReadTorvikVersion::ReadVersions() {
    // Set before the early returns, so that a missing or unreadable file counts as an empty list:
    // the callers can dereference FVersions, and later queries do not try the file again.
    FVersions.emplace();
    if (FIniName.empty()) return;
    const std::optional<ProfileDocument> doc = ProfileLoad(FIniName);
    if (!doc) return;
    for (const std::string& section : doc->SectionNames()) {
        if (IsSkippedSection(section)) continue;
        const std::string exeName = doc->ReadString(section, "ExeName").value_or(std::string());
        // Sections without an existing program file are dropped, so an index into the list is not
        // the section's position in the file.
        if (exeName.empty() || !BridgeFileExists(exeName)) continue;

        ComPtr<ITorvikInformation> entry(new TTorvikInformation());
        entry->SetSection(section);
        entry->SetSystemPath(doc->ReadString(section, "SystemPath").value_or(std::string()));
        entry->SetExeName(exeName);
        // A section that cannot be split stays in the list with empty name and version, and can
        // still be found by its section name.
        const auto [name, version] = SplitTorvikSection(section, FOEMName);
        entry->SetName(name);
        entry->SetVersion(version);
        entry->SetOEMName(FOEMName);
        // The split version replaces only a missing key.
        entry->SetVersionName(doc->ReadString(section, "VersionName").value_or(version));
        FVersions->push_back(std::move(entry));
    }
}

int TReadTorvikVersion::GetCount() {
    if (!FVersions) ReadVersions();
    return static_cast<int>(FVersions->size());
}

ComPtr<ITorvikInformation> TReadTorvikVersion::GetTorvikInformation(int aIndex) {
    if (!FVersions) ReadVersions();
    if (aIndex < 0 || static_cast<size_t>(aIndex) >= FVersions->size()) return {};
    return (*FVersions)[static_cast<size_t>(aIndex)];
}

// When several sections differ only in case, the first in list order wins.
ComPtr<ITorvikInformation> TReadTorvikVersion::FindSection(const std::string& aSection) {
    if (!FVersions) ReadVersions();
    for (const ComPtr<ITorvikInformation>& entry : *FVersions)
        if (AnsiSameText(entry->GetSection(), aSection)) return TTorvikInformation::CreateFrom(*entry);
    return {};
}

ComPtr<ITorvikInformation> TReadTorvikVersion::FindInstallation(const std::string& aExecutableName) {
    if (!FVersions) ReadVersions();
    for (const ComPtr<ITorvikInformation>& entry : *FVersions)
        if (AnsiSameText(ExtractFileName(entry->GetExeName()), aExecutableName))
            return TTorvikInformation::CreateFrom(*entry);
    return {};
}

TTorvikIni FindTorvikIni() {
    const std::string base = GetCommonAppDataFolder();
    for (const TTorvikIniPlace& place : kTorvikIniPlaces) {
        const std::string file = ResolveFixedName(base, place.RelativePath);
        if (BridgeFileExists(file)) return {file, place.OEMName};
    }
    return {std::string(), kTorvikIniPlaces.back().OEMName};
}

ComPtr<ITorvikVersions> InstalledTorvikVersions() {
    const TTorvikIni ini = FindTorvikIni();
    return ComPtr<ITorvikVersions>(new TReadTorvikVersion(ini.FileName, ini.OEMName));
}

// Builds a new reader on each call, so the ini file is searched for and read again every time.
std::string InstalledVersionFolder(const std::string& ATorvikVersion) {
    const ComPtr<ITorvikInformation> found = InstalledTorvikVersions()->FindSection(ATorvikVersion);
    return found ? ExtractFilePath(found->GetExeName()) : std::string();
}

}  // namespace kw
