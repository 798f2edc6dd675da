/*
 * Finds the installation's system folder at start and keeps the product ini that records it.
 * FindSystemFolder asks SyskonPfadSwitch first and turns to ProductIniSystemPath only when that
 * returns false; WriteAvaIni stores the folder for later starts. Reading and writing take their
 * section names from different prefixes of the module information, both through VersionSection.
 * ProductIniName underlies each ini access and is worked out anew on every call, so the module
 * information must be assigned first. IsProductIniReadOnly rests on GrantedFileAccess, which in
 * turn reads the result of CheckFileAccess.
 */
#include "c_syskon.h"

#include "CommandLine.h"
#include "FileAccessCheck.h"
#include "FileLib.h"
#include "FixedNames.h"
#include "Format.h"
#include "PathInfo.h"
#include "PathText.h"
#include "ProcessState.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Guid.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SameText.h"
#include "c_AppFolders.h"

namespace kw {

namespace {

constexpr char kUnableToCreateDirectory[] = "Unable to create directory";
// The system's error number of a folder that cannot be made.
constexpr int32_t kCreateDirectoryError = 3;

// The version and ".0" follow the prefix directly: a prefix "V" gives "V2700.0".
std::string VersionSection(const std::string& Prefix) { return Format("%s%d.0", {Prefix, kSyskonVersion}); }

bool FileExists(const std::string& Name)
{
    TPathStat st;
    return !Name.empty() && PathStat(Name, st) == 0 && !st.isFolder;
}

void DebugOut(const std::string& Text)
{
    if (DebugOutputEnabled) ModulDebugOut(Text);
}

}  // namespace

std::string ProductIniName()
{
    std::string common;
    UserSubDirectory(common);
    return ResolveFixedName(AddBackslash(common), GetModulInformation()->ProductIniName().ansi().ToUtf8());
}

void FindSystemFolder(std::string& Folder)
{
    Folder.clear();
    std::string found;
    if (SyskonPfadSwitch(found)) {
        Folder = AddBackslash(found);
    } else if (ProductIniSystemPath(found, std::string())) {
        // Turns the UNC form that WriteAvaIni stores back into a drive path; a folder from the
        // switch is taken as typed.
        Folder = AddBackslash(UncToMappedDrivePath(found));
    }
    // The folder test covers both sources, so a mistyped switch ends here too and does not fall
    // back to the product ini.
    if (Folder.empty() || !PathIsFolder(Folder)) throw EAvaConfigError(kNoSystemEnvironmentText);
}

bool SyskonPfadSwitch(std::string& Folder)
{
    constexpr std::string_view key = kSyskonPfadSwitch;
    const int count = ParamCount();
    for (int i = 1; i <= count; ++i) {
        const std::string param = ParamStr(i);
        if (!SameText(std::string_view(param).substr(0, key.size()), key)) continue;
        // The switch has 11 characters, so "SYSKONPFAD=D:\Sys" leaves "D:\Sys". An empty rest
        // returns false without a look at later parameters, and FindSystemFolder then goes on to
        // the product ini.
        Folder = param.substr(std::min(param.size(), key.size()));
        if (Folder.empty()) return false;
        Folder = AddBackslash(Folder);
        return true;
    }
    return false;
}

bool ProductIniSystemPath(std::string& Folder, const std::string& Section)
{
    const std::string name = ProductIniName();
    if (!FileExists(name)) return false;
    const std::string section =
        Section.empty() ? VersionSection(GetModulInformation()->VersionSectionPrefix()) : Section;
    TKwIniFile ini(name);
    if (!ini.SectionExists(section)) return false;
    // From here on Folder is overwritten: a missing or empty key returns false with Folder empty.
    Folder = ini.ReadString(section, kProductIniSystemPathKey, "");
    if (Folder.empty()) return false;
    Folder = AddBackslash(Folder);
    return true;
}

std::string GetAvaIniPath()
{
    // Declared outside the try so that the handler can append it; it is still empty when
    // ProductIniName itself raised.
    std::string name;
    try {
        name = ProductIniName();
        DebugOut("sName=" + name + " in _CheckAvaIni");
        if (!FileExists(name)) {
            DebugOut("sName=" + name + " not exists");
            return {};
        }
        if (!fileForceDirectories(ExtractFilePath(name))) {
            DebugOut("sName=" + name + " not ForceDirectories");
            return {};
        }
        return name;
    } catch (Exception& e) {
        e.SetMessage(e.Message() + " PathName=" + name);
        throw;
    }
}

void WriteAvaIni(const std::string& SystemFolder)
{
    const std::string section = VersionSection(GetModulInformation()->IniSectionPrefix());
    const std::string name = GetAvaIniPath();
    if (!FileExists(name) && !fileForceDirectories(ExtractFilePath(name))) {
        throw EInOutError(kUnableToCreateDirectory, kCreateDirectoryError);
    }
    try {
        TKwIniFile ini(name);
        ini.SetRaiseExceptions(true);  // a failed write is shown below, as one of the profile file
        const std::string systemPath = ExpandUncPath(AddBackslash(SystemFolder));
        // ExeName goes into the version section only. The first write that raises skips those
        // after it, and the handler shows the error without passing it on.
        ini.WriteString(section, kProductIniSystemPathKey, systemPath);
        ini.WriteString(kProductIniLastUsedSection, kProductIniSystemPathKey, systemPath);
        ini.WriteString(section, kProductIniExeNameKey, ExpandUncPath(ProgramFileName()));
    } catch (std::exception& e) {
        ShowExceptionAt(e, kWriteAvaIniTag);
    }
}

bool IsProductIniReadOnly()
{
    if (PortableDriveMode) return false;
    const std::string name = ProductIniName();
    if (!FileExists(name) && !fileForceDirectories(ExtractFilePath(name))) return true;
    TWin32FileAttributeData info{};
    // A missing file counts as read-only: its attributes cannot be read.
    if (!GetFileInfo(name, info) || (info.dwFileAttributes.get() & FILE_ATTRIBUTE_READONLY) != 0) return true;
    // Every bit of the mask must be granted, so read access alone counts as read-only. A check
    // that could not run returns the requested mask itself and compares equal.
    return GrantedFileAccess(name, FILE_GENERIC_WRITE) != FILE_GENERIC_WRITE;
}

bool IsWindowsNT() { return true; }

bool CheckFileAccess(const std::string& FileName, uint32_t DesiredAccess, uint32_t& GrantedAccess)
{
    // Cleared first, so a call that stops before the access check leaves no old mask with the
    // caller.
    GrantedAccess = 0;
    TPathStat st;
    if (FileName.empty() || PathStat(FileName, st) != 0 || !IsWindowsNT()) return false;
    return FileAccessCheck(FileName, DesiredAccess, GrantedAccess);
}

uint32_t GrantedFileAccess(const std::string& FileName, uint32_t Access)
{
    uint32_t granted = 0;
    return CheckFileAccess(FileName, Access, granted) ? granted : Access;
}

}  // namespace kw
