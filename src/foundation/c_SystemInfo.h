// The process-wide state through which every layer reaches the installation: the system folder,
// the three settings objects, the current user of the application's login, session flags and
// the print options. Reached only through SystemInfo() (QVars); used on the embedding program's
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KWAvaUser.h"
#include "KWNetworkManager.h"
#include "KwPtrns.h"
#include "QTypen.h"

namespace kw {

class TSysConfig;
class TMachineConfig;
class TUserConfig;

// The file whose text stops the start while the installation is serviced.
inline constexpr const char* kMaintenanceFileName = "maintenance.lck";
// What LastOpenWindows' NextUI starts with.
inline constexpr int32_t kInitialNextUI = 3;

class TSystemInfo : public TKwSingleton {
public:
    static constexpr const char* kClassName = "TSystemInfo";

    TSysConfig* FSyskonSystem() const { return FSystemConfig; }
    TMachineConfig* FSyskonMachine() const { return FMachineConfig; }
    TUserConfig* FSyskonUser() const { return FUserConfig; }
    TKWNetworkManager* Network() const { return FNetworkManager.get(); }

    const std::string& IniSyskonPfad() const { return FIniSyskonPfad; }
    // Nothing for the same folder. A non-empty folder is stored with a trailing delimiter, must
    // exist in its drive-letter form (else EAvaConfigError kNoSystemEnvironmentText) and pass
    // MaintenanceCheck of its SYS folder; then the three settings objects get the mapped folder.
    void SetIniSyskonPfad(const std::string& Value);

    // The current user of the application's login, kept for the object's whole life.
    TSysAvaUser& CurrentUser() noexcept { return FCurrentUser; }
    const TSysAvaUser& CurrentUser() const noexcept { return FCurrentUser; }
    const std::string& TivonCurrentUser() const { return FCurrentUser.UserName(); }
    // A different name (case-sensitive) is stored and the machine, then the user settings are
    // told (CurrentUserChanged).
    void SetTivonCurrentUser(const std::string& Value);
    int32_t IdTivonCurrentUser() const { return FCurrentUser.UserId(); }
    void SetIdTivonCurrentUser(int32_t Value) { FCurrentUser.SetUserId(Value); }
    // The current user's two administrator flags and group record.
    bool isQAdmin() const { return FCurrentUser.AdminFlag(); }
    void SetIsQAdmin(bool Value) { FCurrentUser.SetAdminFlag(Value); }
    bool isUserAdmin() const { return FCurrentUser.UserAdminFlag(); }
    void SetIsUserAdmin(bool Value) { FCurrentUser.SetUserAdminFlag(Value); }
    t_Gruppe& TivonCurrentGruppe() { return FCurrentUser.UserGroup(); }
    bool TivonLoggedIn() const { return FTivonLoggedIn; }
    void SetTivonLoggedIn(bool Value) { FTivonLoggedIn = Value; }
    bool User() const { return FUser; }
    void SetUser(bool Value) { FUser = Value; }
    bool IsLoaded() const { return FIsLoaded; }
    void SetIsLoaded(bool Value) { FIsLoaded = Value; }
    bool EntityProviderEnabled() const { return FEntityProviderEnabled; }
    void SetEntityProviderEnabled(bool Value) { FEntityProviderEnabled = Value; }
    void ToggleEntityProviderEnabled() { FEntityProviderEnabled = !FEntityProviderEnabled; }
    bool RequestUserPwdReset() const { return FRequestUserPwdReset; }
    void SetRequestUserPwdReset(bool Value) { FRequestUserPwdReset = Value; }
    bool IsWindowsUser() const { return FIsWindowsUser; }
    void SetIsWindowsUser(bool Value) { FIsWindowsUser = Value; }
    const TLastOpenWindowsRec& LOWin() const { return FLastOpenWindowsRec; }
    TLastOpenWindowsRec& LOWin() { return FLastOpenWindowsRec; }

    // Init of the machine, the user and the system settings, then the print options and session
    // defaults.
    void Init();
    // Once per process: Init2 of the system, the machine and the user settings.
    void Init2();
    // The settings files are loaded and saved by the embedding program through the objects.
    void Load() {}
    void Save() {}

    // Raises EAvaConfigError with the text of Folder + kMaintenanceFileName when that is a file
    // that is not empty; nothing for an empty Folder, a missing or empty file, or a folder.
    static void MaintenanceCheck(const std::string& Folder);

    // Plain values of the embedding program.
    bool FRegMultiVersion = false, FLargeButtons = false, FdrNoThumbNails = false;
    t_DruckOptionen DruckOptionen;
    bool FgoNavStruct = false, FfDblClk2Edit = false;
    std::string FdrLayoutDatei, FCurSkin;
    bool FDoWaeConvert = false;
    // The running program's version record, read when the instance is made.
    t_Version ExeVersion{};
    int32_t Sprache = 0;
    bool MausSwap = false;
    TShowSyskonEmTabs ShowSyskonEmTabs;
    int32_t drNoCopies = 0;
    std::string drHeader1, drHeader2, drHeader3;
    bool fIsPrinting = false;

protected:
    void AllocResources() override;
    // Subscribed to the current user's OnChangeA; nothing follows from it.
    void CurrentUserChangeA(TSysAvaUser& Sender);
    void FreeResources() override;

private:
    TSysConfig* FSystemConfig = nullptr;
    TMachineConfig* FMachineConfig = nullptr;
    TUserConfig* FUserConfig = nullptr;
    std::string FIniSyskonPfad;
    std::unique_ptr<TKWNetworkManager> FNetworkManager;
    TLastOpenWindowsRec FLastOpenWindowsRec;
    bool FUser = false;
    bool FIsLoaded = false;
    bool FInit2 = false;
    bool FEntityProviderEnabled = false;
    bool FRequestUserPwdReset = false;
    bool FIsWindowsUser = false;
    TSysAvaUser FCurrentUser;
    bool FTivonLoggedIn = false;
};

}  // namespace kw
