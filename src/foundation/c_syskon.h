// The system folder of the installation and the product ini that records it: how a process finds
// the folder at start (command-line switch, else the product ini), how the product ini is found,
// updated and judged writable, and the file access check behind that. Called on the thread that
// uses the framework.
#pragma once

#include <cstdint>
#include <string>

#include "ErrorClasses.h"

namespace kw {

// The version number of this build, as the product ini's section names carry it.
inline constexpr int32_t kSyskonVersion = 2700;
// The command-line switch that names the system folder (compared in upper case).
inline constexpr char kSyskonPfadSwitch[] = "SYSKONPFAD=";
inline constexpr char kProductIniSystemPathKey[] = "SystemPath";
inline constexpr char kProductIniExeNameKey[] = "ExeName";
inline constexpr char kProductIniLastUsedSection[] = "LastUsed";
// Raised when no system folder is found.
inline constexpr char kNoSystemEnvironmentText[] =
    "No RUR system environment found!\r\nProgram will be terminated.";
// Tag under which WriteAvaIni shows a failed write.
inline constexpr char kWriteAvaIniTag[] = "c_syskon(1448)";

// The product ini's full name: the module information's product ini name in the common
// application-data folder (UserSubDirectory), in the spelling found there. Raises while the
// module information is not assigned.
std::string ProductIniName();

// The system folder with a trailing delimiter: from the switch, else from the product ini's
// version section (mapped from a UNC path to its drive). Raises EAvaConfigError
// (kNoSystemEnvironmentText) when neither gives a folder or the folder does not exist.
void FindSystemFolder(std::string& Folder);
// The first parameter that begins with the switch decides: Folder := its rest (own case) with a
// trailing delimiter; true when that is not empty. False when no parameter has the switch.
bool SyskonPfadSwitch(std::string& Folder);
// SystemPath of the product ini's Section ("" = the version section for reading), with a
// trailing delimiter; true when not empty. False, Folder unchanged, when the product ini or the
// section is missing.
bool ProductIniSystemPath(std::string& Folder, const std::string& Section);

// The full name of the product ini when it exists (and its folder can be made), else "".
// Debug texts while DebugOutputEnabled; an exception on the way is raised again with
// " PathName=" + the name appended.
std::string GetAvaIniPath();
// Records SystemFolder (with trailing delimiter, as UNC path where mapped) and the program file
// in the product ini's version section for writing and in [LastUsed]. A missing product ini
// raises EInOutError ("Unable to create directory") and writes nothing; a failed write is shown
// with kWriteAvaIniTag.
void WriteAvaIni(const std::string& SystemFolder);
// Whether the product ini cannot be written: false in portable mode; true when it is missing,
// marked read-only, or the access check grants less than FILE_GENERIC_WRITE (a check that
// cannot run counts as granted). Makes the product ini's folder when missing.
bool IsProductIniReadOnly();

// True: the platform counts as one with access-control lists.
bool IsWindowsNT();
// Runs the access check of DesiredAccess on an existing file or folder: true with the granted
// mask when it ran; false when it could not (missing file, no check possible).
bool CheckFileAccess(const std::string& FileName, uint32_t DesiredAccess, uint32_t& GrantedAccess);
// The granted mask of CheckFileAccess, or Access itself when the check could not run.
uint32_t GrantedFileAccess(const std::string& FileName, uint32_t Access);

}  // namespace kw
