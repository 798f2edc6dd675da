// The special folders of the framework (common and per-user application data), the module's
// sub-folder below the user's application data, the portable mode that moves paths to the
// program's drive, and the class id of the GAEB XML toolbox. Called on the thread that uses the
// framework.
#pragma once

#include <string>

#include "Interfaces.h"

namespace kw {

// "/" + the module information's SubFolderName while ModulInformationEnabled, else "".
void ModulSubFolder(std::string& Text);
// The common application-data folder, without trailing delimiter; "" when unknown.
void UserSubDirectory(std::string& Path);
// The user's roaming application-data folder (configuration folder), without trailing
// delimiter; "" when unknown.
std::string AppDataDirectory();
// The user's local application-data folder, without trailing delimiter; "" when unknown.
std::string LocalAppDataDirectory();
// AppDataDirectory + ModulSubFolder, prepared (made when missing); "" when unknown.
void ModulAppDataDirectory(std::string& Path);
// In portable mode, a path whose second character is ':' gets the program file's first two
// characters (its drive) in place of its own. Always true.
bool ApplyExeDrive(std::string& Path);
// ApplyExeDrive in portable mode, then the folder made with its parents; whether it exists
// now. Callers pass non-empty paths.
bool PrepareDirectory(std::string& Path);
// The class id of the GAEB XML toolbox.
GUID GaebToolboxClassId();

}  // namespace kw
