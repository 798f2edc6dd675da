/*
 * Builds the folder paths the framework works with from the folder lookups, the module information
 * and the portable mode flag. Results that are prepared pass through the drive swap first and are
 * then created on disk.
 */
#include "c_AppFolders.h"

#include "FileLib.h"
#include "Folders.h"
#include "ProcessState.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "c_ModulInformationEnabled.h"

namespace kw {

namespace {
constexpr GUID kGaebToolboxClassId = MakeGuid("{33001001-75F1-11D3-A2D7-00500448294A}");
}  // namespace

void ModulSubFolder(std::string& Text)
{
    Text.clear();
    if (ModulInformationEnabled) Text = "/" + GetModulInformation()->SubFolderName().ansi().ToUtf8();
}

void UserSubDirectory(std::string& Path) { Path = GetCommonAppDataFolder(); }

std::string AppDataDirectory() { return GetUserConfigFolder(); }

std::string LocalAppDataDirectory() { return GetUserDataFolder(); }

void ModulAppDataDirectory(std::string& Path)
{
    Path = AppDataDirectory();
    // Without this exit an unknown base folder would leave only the sub-folder, a path starting at
    // the root.
    if (Path.empty()) return;
    std::string sub;
    ModulSubFolder(sub);
    Path += sub;
    PrepareDirectory(Path);
}

bool ApplyExeDrive(std::string& Path)
{
    if (PortableDriveMode && Path.size() > 1 && Path[1] == ':') {
        const std::string exe = ProgramFileName();
        // With the program on E:, "C:/data" becomes "E:/data"; a path without a drive letter stays
        // unchanged.
        Path.replace(0, 2, exe.substr(0, 2));
    }
    return true;
}

bool PrepareDirectory(std::string& Path)
{
    // Path is changed in place, so the caller goes on with the folder that was really made.
    if (PortableDriveMode) ApplyExeDrive(Path);
    return fileForceDirectories(Path);
}

GUID GaebToolboxClassId() { return kGaebToolboxClassId; }

}  // namespace kw
