// QUtils' path and file services around the configured project folders: delimiters, project
// path expansion and shortening, the user's temporary and the block-data folder, files in use,
// file sizes and a module file's version record. Any thread; the folders come from the
// configuration accessor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "QTypen.h"
#include "ShortString.h"

namespace kw {

// The path delimiter of this system.
inline constexpr char kPathDelim = '/';
// Fixed folder names below the user and the base folder.
inline constexpr char kUserTempFolderName[] = "Temp";
inline constexpr char kBlockDataFolderName[] = "Blockdaten";
// What a console process reports as its file version, and the product version of a file that
// names none.
inline constexpr int32_t kConsoleMainVersion = 2700;
inline constexpr int32_t kConsoleMinorVersion = 0;
inline constexpr int32_t kConsoleRelease = 2018;
inline constexpr int32_t kConsoleBuild = 928;

// Path with one trailing delimiter; "" stays "".
std::string AddBackslash(std::string_view Path);
// Path without its leading delimiters.
std::string StripLeadingDelimiters(std::string_view Path);

// The folder of a project path with trailing delimiter: "" gives the project root, an absolute
// path is kept, a relative one is taken below the project root ("." and ".." resolved by name,
// never above the root of the file system). The process's current folder is not used.
std::string ExpandObjektPath(std::string_view Path);
// Path relative to the project root shown as its drive part, delimiter, "...", delimiter and the
// relative rest; Path unchanged when it lies on another drive.
string255 ShortenObjektPath(const string255& Path);
// Path relative to Base (both with trailing delimiter) when both are non-empty and Base occurs in
// Path; else Path unchanged.
std::string ExtractRelativeSubPath(std::string_view Base, std::string_view Path);

// The user's temporary folder "<user folder>/Temp" (the spelling on disk reused), made with its
// parents (moved to the program's drive in portable mode); the text as prepared.
string255 UserTempDirectory();
// "<base folder>/Blockdaten" (the spelling on disk reused); not created.
string255 BlockDataDirectory();

// 2 when the file does not exist (no open is tried), 1 when it cannot be opened for reading and
// writing without sharing, 0 when it can (it is closed at once).
int32_t FileInUse(const std::string& FileName);
// True for "" and for a file that is missing or in use (nothing is deleted); else whether the
// delete succeeded.
bool DeleteFileIfUnused(const std::string& FileName);
// The file's size in bytes; 0 when it does not exist.
int64_t GetFileSize64(const std::string& FileName);
// The file's version: fixed values in a console process; else the numbers of its version record
// with their texts (minor version two digits), the whole text cut to 20 and the product version
// "2700.0"; a file without a version record leaves V cleared. For a resource container (a file
// that starts with its magic) the container's version record, product version text included
// (trimmed; "2700.0" when empty).
void GetFileVersion(t_Version& V, const std::string& FileName);

}  // namespace kw
