/*
 * Builds and tears down the process-wide state and switches it between system folders. Set-up
 * publishes the object before it creates the three settings objects, because these look it up
 * while they are being made, and only then hands them the folder. Init and Init2 run afterwards
 * and rely on those objects. A later change of folder or user is passed on to them from here, and
 * a filled maintenance file refuses the folder by raising its own text.
 */
#include "c_SystemInfo.h"

#include "ProcessState.h"
#include "QUtils_Files.h"

#include "DateTime.h"
#include "Locale.h"
#include "PathInfo.h"
#include "PrivateProfile.h"
#include "ProcessState.h"
#include "QUtils_Files.h"
#include "QUtils_Guid.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SamePath.h"
#include "TextCodec.h"
#include "c_KwIniFiles.h"
#include "c_MachineConfig.h"
#include "c_SysConfig.h"
#include "c_UserConfig.h"
#include "c_syskon.h"

namespace kw {

namespace {

// Frees a settings object through its holder, which is cleared first.
template <class T>
void FreeConfig(T*& Holder) {
    // The holder is emptied before Free runs, so code reached from the teardown reads null instead
    // of an object half gone.
    T* config = Holder;
    Holder = nullptr;
    if (config) config->Free();
}

}  // namespace

void TSystemInfo::AllocResources() {
    TKwSingleton::AllocResources();
    std::string folder;
    // Runs before the instance is published, so an exception here leaves nothing to undo.
    FindSystemFolder(folder);
    // From here on a nested SystemInfo() call (the settings read the current user) finds us.
    SetSystemInfoInstance(this);
    FIsLoaded = false;
    FInit2 = false;
    FTivonLoggedIn = false;
    FCurrentUser.Reset();
    FCurrentUser.OnChangeA = [this](TSysAvaUser& Sender) { CurrentUserChangeA(Sender); };
    FLastOpenWindowsRec = {};
    FLastOpenWindowsRec.NextUI = static_cast<TdefOpenUI>(kInitialNextUI);
    // The running program's version: the settings record it and compare against it.
    ExeVersion = t_Version{};
    GetFileVersion(ExeVersion, ProgramFileName());
    try {
        FMachineConfig = TBaseConfig::Create<TMachineConfig>(folder);
        FUserConfig = TBaseConfig::Create<TUserConfig>(folder);
        FSystemConfig = TBaseConfig::Create<TSysConfig>(folder);
        FNetworkManager = std::make_unique<TKWNetworkManager>();
        // Comes last because it writes to all three settings objects. With an empty folder it
        // returns at once, as the stored path is still empty too.
        SetIniSyskonPfad(folder);
    } catch (...) {
        // The registry drops a set-up that fails without tearing it down: undo it here.
        FreeResources();
        SetSystemInfoInstance(nullptr);
        throw;
    }
}

// Also copes with a set-up that broke off halfway: holders not yet filled are null and are
// skipped.
void TSystemInfo::FreeResources() {
    FreeConfig(FMachineConfig);
    FreeConfig(FUserConfig);
    FreeConfig(FSystemConfig);
    FLastOpenWindowsRec.LastOpenWindows.clear();
    FNetworkManager.reset();
    TKwSingleton::FreeResources();
}

void TSystemInfo::SetIniSyskonPfad(const std::string& Value) {
    // The second test keeps a change between an empty and a real folder from passing as no change,
    // whatever SamePath answers for empty text.
    if (SamePath(Value, FIniSyskonPfad) && Value.empty() == FIniSyskonPfad.empty()) return;
    std::string mapped;
    if (!Value.empty()) {
        FIniSyskonPfad = AddBackslash(Value);
        mapped = UncToMappedDrivePath(FIniSyskonPfad);
        TPathStat st;
        if (PathStat(mapped, st) != 0 || !st.isFolder) throw EAvaConfigError(kNoSystemEnvironmentText);
        MaintenanceCheck(ConfigSubFolder(FIniSyskonPfad, kSysFolderName));
    } else {
        FIniSyskonPfad.clear();
    }
    // Reached only after the checks have passed, so a refused folder leaves the settings on their
    // former one. An empty Value hands them an empty path.
    FSystemConfig->SetSyskonPath(mapped);
    FMachineConfig->SetSyskonPath(mapped);
    FUserConfig->SetSyskonPath(mapped);
}

void TSystemInfo::SetTivonCurrentUser(const std::string& Value) {
    if (Value == FCurrentUser.UserName()) return;
    // Stored before the settings are told, so they find the new name if they read the current user
    // during the call.
    FCurrentUser.SetUserName(Value);
    FMachineConfig->CurrentUserChanged();
    FUserConfig->CurrentUserChanged();
}

void TSystemInfo::CurrentUserChangeA(TSysAvaUser&) {}

void TSystemInfo::MaintenanceCheck(const std::string& Folder) {
    if (Folder.empty()) return;
    const std::string file = ConfigFilePath(Folder, kMaintenanceFileName);
    TPathStat st;
    // The size in bytes decides, not the decoded text: a file holding just a line break still
    // stops the start.
    if (PathStat(file, st) != 0 || st.isFolder || st.size == 0) return;
    std::string bytes;
    if (ProfileReadFileBytes(file, bytes) != 0) return;
    // Text with a byte-order mark as it says, else the code page; lines joined by CR LF.
    const TStrings lines = SplitTextLines(ProfileDecodeText(bytes));
    std::string text;
    // The separator goes between lines only: "A" and "B" become "A", CR LF, "B", with no break at
    // the end.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    throw EAvaConfigError(text);
}

void TSystemInfo::Init() {
    FMachineConfig->Init();
    FUserConfig->Init();
    FSystemConfig->Init();
    DruckOptionen.Linien = true;
    DruckOptionen.Rahmen = true;
    DruckOptionen.RandLinks = 1.0;
    DruckOptionen.RandOben = 1.0;
    DruckOptionen.RandRechts = 1.0;
    DruckOptionen.RandUnten = 1.0;
    DruckOptionen.Datum = Now();
    DruckOptionen.Kommentar.clear();
    DruckOptionen.FormularDatei.clear();
    DruckOptionen.minRand = false;
    DruckOptionen.RtfGraphikLinien = true;
    DruckOptionen.AusgabeDatei.clear();
    DruckOptionen.qDruckWeg = 2;
    DruckOptionen.qSeitennummer = 1;
    DruckOptionen.SeiteVon = 1;
    DruckOptionen.SeiteBis = 9999;
    DruckOptionen.MarkiereClipping = true;
    DruckOptionen.Delimiter = ';';
    FdrNoThumbNails = false;
    FLargeButtons = false;
    FdrLayoutDatei.clear();
    Sprache = ModulLanguageFromLCID(static_cast<int32_t>(GetUserDefaultLCID()));
}

void TSystemInfo::Init2() {
    if (FInit2) return;
    // Set before the calls, so a nested Init2 returns at once.
    FInit2 = true;
    FSystemConfig->Init2();
    FMachineConfig->Init2();
    FUserConfig->Init2();
}

}  // namespace kw
