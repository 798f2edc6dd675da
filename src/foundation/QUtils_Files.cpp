/*
 * Resolves paths and folders against the configured project, user and base directories, and
 * reports the use, size and version of files. Paths are handled as UTF-8 strings and pass through
 * ShortFromUtf8 where a new string255 is returned. Expanding and shortening are text work on
 * folder names, while the file functions ask the system. DeleteFileIfUnused builds on the result
 * codes of FileInUse, and GetFileVersion picks one of three sources and fills the record through
 * FillVersion.
 */
#include "QUtils_Files.h"

#include <vector>

#include "ConfigValues.h"
#include "FileLib.h"
#include "Files.h"
#include "FixedNames.h"
#include "Format.h"
#include "PathInfo.h"
#include "PathText.h"
#include "ProcessState.h"
#include "QUtils_Text.h"
#include "ResourceContainer.h"
#include "VersionRecord.h"
#include "c_AppFolders.h"

namespace kw {

namespace {

// The folders of a path after its drive part ("/a/b/" gives a, b).
std::vector<std::string> Folders(const std::string& path, std::size_t from)
{
    std::vector<std::string> parts;
    while (from < path.size()) {
        std::size_t next = path.find(kPathDelim, from);
        if (next == std::string::npos) break;  // the file name is no folder
        // Skips the empty name before a leading or doubled delimiter, so "/a//b/c.txt" gives a and
        // b.
        if (next > from) parts.push_back(path.substr(from, next - from));
        from = next + 1;
    }
    return parts;
}

// Dest relative to the folder of Base ("../" for each folder of Base not shared); Dest unchanged
// when the two lie on different drives.
std::string ExtractRelativePath(const std::string& Base, const std::string& Dest)
{
    const std::string baseDrive = ExtractFileDrive(Base);
    if (baseDrive != ExtractFileDrive(Dest)) return Dest;
    // Equal drive parts have equal length, so one offset serves both paths. Base "/p/a/b/" and
    // Dest "/p/c/x.txt" share only p, which gives "../../c/x.txt".
    const std::vector<std::string> base = Folders(Base, baseDrive.size());
    const std::vector<std::string> dest = Folders(Dest, baseDrive.size());
    std::size_t common = 0;
    while (common < base.size() && common < dest.size() && base[common] == dest[common]) ++common;
    std::string out;
    for (std::size_t i = common; i < base.size(); ++i) out += "../";
    for (std::size_t i = common; i < dest.size(); ++i) out += dest[i] + kPathDelim;
    return out + ExtractFileName(Dest);
}

// A fixed folder name below Folder, in the spelling found on disk; "" when Folder is unknown.
std::string FixedFolder(const std::string& Folder, const char* Name)
{
    return Folder.empty() ? std::string() : ResolveFixedName(AddBackslash(Folder), Name);
}

string255 ShortFromUtf8(const std::string& Text) { return string255::From(AnsiString::FromUtf8(Text)); }

void FillVersion(t_Version& V, int32_t Main, int32_t Minor, int32_t Release, int32_t Build,
                 std::string_view Product = {})
{
    V.MainVersion = Main;
    V.MinorVersion = Minor;
    V.Release = Release;
    V.Build = Build;
    const std::string sMain = Format("%d", {Main});
    const std::string sMinor = Format(Minor < 10 ? "0%d" : "%d", {Minor});
    const std::string sRelease = Format("%d", {Release});
    const std::string sBuild = Format("%d", {Build});
    V.sMainVersion = AnsiString(sMain);
    V.sMinorVersion = AnsiString(sMinor);
    V.sRelease = AnsiString(sRelease);
    V.sBuild = AnsiString(sBuild);
    V.Text = AnsiString(Format("%s.%s.%s.%s", {sMain, sMinor, sRelease, sBuild}));
    // Module version records carry no product version text: the default applies.
    V.sProduktVersion = Product.empty() ? AnsiString(Format("%d.%d", {kConsoleMainVersion, kConsoleMinorVersion}))
                                        : AnsiString::FromUtf8(Product);
}

}  // namespace

std::string AddBackslash(std::string_view Path)
{
    std::string out(Path);
    // Without the test for empty, "" would turn into "/", the root of the file system.
    if (!out.empty() && out.back() != kPathDelim) out += kPathDelim;
    return out;
}

std::string StripLeadingDelimiters(std::string_view Path)
{
    const std::size_t first = Path.find_first_not_of(kPathDelim);
    return first == std::string_view::npos ? std::string() : std::string(Path.substr(first));
}

std::string ExpandObjektPath(std::string_view Path)
{
    const std::string root = ConfigValues().ObjektstammDirectory();
    if (Path.empty()) return root;
    const std::string path(Path);
    if (!ExtractFileDrive(path).empty()) return AddBackslash(path);
    // With the root "/proj" the path "a/../b" becomes "/proj/b/". The delimiter goes on after
    // normalising, so the result ends in one whatever form LexicallyNormalPath returns.
    return AddBackslash(LexicallyNormalPath(AddBackslash(root) + path));
}

string255 ShortenObjektPath(const string255& Path)
{
    const std::string path = Path.ansi().ToUtf8();
    const std::string relative = ExtractRelativePath(AddBackslash(ConfigValues().ObjektstammDirectory()), path);
    // ExtractRelativePath gives its input back for another drive; then Path itself is returned,
    // without a trip through the conversions.
    if (relative == path) return Path;
    return ShortFromUtf8(AddBackslash(ExtractFileDrive(path)) + "..." + kPathDelim + relative);
}

std::string ExtractRelativeSubPath(std::string_view Base, std::string_view Path)
{
    // The text search only admits the path; folder names are then compared one by one. Base "/p/a"
    // and Path "/p/a/b" give "b/", since the added delimiter makes the last name a folder.
    if (Base.empty() || Path.empty() || Path.find(Base) == std::string_view::npos) return std::string(Path);
    return ExtractRelativePath(AddBackslash(Base), AddBackslash(Path));
}

string255 UserTempDirectory()
{
    // Without a user folder nothing is made: a bare "Temp" would land in the current folder.
    std::string folder = FixedFolder(ConfigValues().UserDirectory(), kUserTempFolderName);
    if (!folder.empty()) PrepareDirectory(folder);
    return ShortFromUtf8(folder);
}

string255 BlockDataDirectory()
{
    return ShortFromUtf8(FixedFolder(ConfigValues().BasisDirectory(), kBlockDataFolderName));
}

int32_t FileInUse(const std::string& FileName)
{
    // Missing files are sorted out first, so that 1 below means a file that was found but refused
    // the exclusive open, for whatever reason.
    if (FileName.empty() || FileSearch(FileName) != ERROR_SUCCESS) return 2;
    int32_t fd = -1;
    if (FileOpen(FileName, FileAccess::ReadWrite, FileShare::None, FileDisposition::OpenExisting, fd) !=
        ERROR_SUCCESS) {
        return 1;
    }
    // The answer describes only this moment: another process can open the file right after the
    // close.
    FileClose(fd);
    return 0;
}

bool DeleteFileIfUnused(const std::string& FileName)
{
    // True here means that no delete was tried, not that the file is gone; a caller that needs it
    // gone has to check.
    if (FileName.empty() || FileInUse(FileName) != 0) return true;
    return FileDeleteIfUnused(FileName) == ERROR_SUCCESS;
}

int64_t GetFileSize64(const std::string& FileName)
{
    TPathStat st;
    if (FileName.empty() || PathStat(FileName, st) != ERROR_SUCCESS) return 0;
    return static_cast<int64_t>(st.size);
}

void GetFileVersion(t_Version& V, const std::string& FileName)
{
    // Tested first, so a console process gets the fixed numbers whatever FileName holds.
    if (IsConsoleProcess()) {
        FillVersion(V, kConsoleMainVersion, kConsoleMinorVersion, kConsoleRelease, kConsoleBuild);
        return;
    }
    // Cleared before reading, so a failed read leaves an empty record and no values of an earlier
    // file.
    V = t_Version{};
    if (IsResourceContainerFile(FileName)) {
        const std::optional<TResourceVersion> container = ReadResourceContainerVersion(FileName);
        if (!container) return;
        FillVersion(V, container->major, container->minor, container->release, container->build,
                    Trim(container->productVersion));
        return;
    }
    const std::optional<TModuleVersion> version = ReadModuleVersion(FileName);
    if (!version) return;
    // Each 32-bit word holds two 16-bit numbers, the first in the high half: 0x000A0003 and
    // 0x07E203A0 give the text 10.03.2018.928.
    FillVersion(V, static_cast<int32_t>(version->fileVersionMS >> 16), static_cast<int32_t>(version->fileVersionMS & 0xFFFF),
                static_cast<int32_t>(version->fileVersionLS >> 16), static_cast<int32_t>(version->fileVersionLS & 0xFFFF));
}

}  // namespace kw
