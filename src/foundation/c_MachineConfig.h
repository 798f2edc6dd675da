// The folder layout of an installation as this workstation sees it (Q_Machine.ini in the machine
// folder), and the user's part of it (current project, last projects) kept in Q_User.ini. A
// process-wide singleton owned by the process-wide state, used on the embedding program's thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "c_Configurations.h"

namespace kw {

// Size of the binary content of old installations.
inline constexpr int64_t kLegacyMachineRecordSize = 3348;
// Access masks of EnumNoValidAccess.
inline constexpr uint32_t kFileGenericRead = 0x120089;
inline constexpr uint32_t kFileGenericReadWrite = 0x12019F;

class TMachineConfig : public TBaseConfig {
public:
    static constexpr const char* kClassName = "TMachineConfig";

    // Read with the directory settings of the machine's file, never written (a profile with
    // chromiumSettings; else they stay False).
    bool ChromiumUse = false, ChromiumEnableGPU = false;

    const std::string& ProgrammDirectory() const { return FProgrammdirectory; }
    const std::string& BasisDirectory() const { return FBasisDirectory; }
    const std::string& SystemDirectory() const { return FSystemDirectory; }
    const std::string& MachineStammDirectory() const { return FMachineStammDirectory; }
    const std::string& MachineDirectory() const { return FMachineDirectory; }
    const std::string& UserStammDirectory() const { return FUserStammDirectory; }
    const std::string& UserDirectory() const { return FUserDirectory; }
    const std::string& ClipDirectory() const { return FClipDirectory; }
    const std::string& SysStammDirectory() const { return FSysStammDirectory; }
    const std::string& SysDictionaryDirectory() const { return FSysDictionaryDirectory; }
    const std::string& SysDormikDirectory() const { return FSysDormikDirectory; }
    const std::string& ObjektstammDirectory() const { return FObjektstammDirectory; }
    const std::string& ObjektDirectory() const { return FObjektDirectory; }
    // Changes the field only when the value differs; a change is traced to the debug log under
    // a profile with traceObjectDirChange.
    void SetObjektDirectory(const std::string& Value);
    const std::string& ExtObjektDirectory() const { return FExtObjektDirectory; }
    const std::string& KatalogDirectory() const { return FKatalogDirectory; }
    const std::string& StammprojektDirectory() const { return FStammprojektDirectory; }
    void SetStammprojektDirectory(const std::string& Value) { FStammprojektDirectory = Value; }
    const std::string& StammDatenDirectory() const { return FStammDatenDirectory; }
    const std::string& AusdruckDirectory() const { return FAusdruckDirectory; }
    const std::string& LayoutDirectory() const { return FLayoutDirectory; }
    const std::string& ClipBlockDirectory() const { return FClipBlockDirectory; }
    const std::string& PictureDirectory() const { return FPictureDirectory; }
    const std::string& BackupStammDirectory() const { return FBackupStammDirectory; }
    const std::string& FormularDirectory() const { return FFormularDirectory; }
    const std::string& HelpDirectory() const { return FHelpDirectory; }
    const std::string& OnlineHelpDirectory() const { return FOnlineHelpDirectory; }
    void SetOnlineHelpDirectory(const std::string& Value) { FOnlineHelpDirectory = Value; }
    const std::string& StlbDirectory() const { return FStlbDirectory; }
    const std::string& StlkDirectory() const { return FStlkDirectory; }
    // Index 0 to 4.
    const std::string& GetLastProjekt(int Index) const { return FLastProjekt.at(static_cast<size_t>(Index)); }
    void SetLastProjekt(int Index, const std::string& Value) { FLastProjekt.at(static_cast<size_t>(Index)) = Value; }
    std::string DefaultConfigDirectory() const;
    // Computed on first use: the user folder in portable mode, else the local application-data
    // folder + the module's sub-path (prepared when missing).
    const std::string& LocalUserConfigDirectory();
    // Read on first use from the product ini; "" when unknown.
    const std::string& GAEBToolboxDirectory();

    // Path with aOldPath (found ignoring case) replaced by aNewPath; an empty Path gives aNewPath.
    static std::string ExchangePath(const std::string& Path, const std::string& aOldPath, const std::string& aNewPath);
    // Adds to Items the folders that do not grant DesiredAccess (read, or read and write).
    void EnumNoValidAccess(std::vector<std::string>* Items, uint32_t DesiredAccess);
    void EnumDirectories(std::vector<std::string>*) {}

    void CreateDirectories() override;
    void CurrentUserChanged() override;
    void BuildPropertyTree() override;
    void SetDefaults() override;
    void DoLoad(TDirectoryKind Kind) override;
    void DoSave(TDirectoryKind Kind) override;
    void LoadFromStream(std::istream& Stream) override;
    void SaveToStream(std::ostream& Stream, const std::string& ConfigTyp) override;
    void WriteToIni(TCustomIniFile& Ini, const std::string& ConfigTyp) override;
    std::string GetUserConfigDirectory() override { return FUserDirectory; }
    std::string GetTemplateDir() override;
    std::string ConfigFileName() override { return GetMachineIniFileName(); }
    void Init2() override;

private:
    friend struct TMachineConfigTree;
    // The (key, value) pairs a kind writes, in order, values as held.
    std::vector<std::pair<std::string, std::string>> DirectoryValues(const std::string& ConfigTyp);
    void LoadLegacyRecord(std::istream& Stream);
    std::string ModuleProjectFolder(const std::string& Base) const;
    // The folder of User below the user parent folder, as the profile in force names it.
    std::string UserFolder(const std::string& User) const;

    std::string FProgrammdirectory, FBasisDirectory, FSystemDirectory, FMachineStammDirectory, FMachineDirectory,
        FUserStammDirectory, FUserDirectory, FClipDirectory, FSysStammDirectory, FSysDictionaryDirectory,
        FSysDormikDirectory, FObjektstammDirectory, FObjektDirectory, FExtObjektDirectory, FKatalogDirectory,
        FStammprojektDirectory, FStammDatenDirectory, FAusdruckDirectory, FLayoutDirectory, FClipBlockDirectory,
        FPictureDirectory, FBackupStammDirectory, FFormularDirectory, FHelpDirectory, FOnlineHelpDirectory,
        FStlbDirectory, FStlkDirectory, FLocalUserConfigDirectory, FGAEBToolboxDirectory;
    std::array<std::string, 5> FLastProjekt;
    bool FInit2Done = false;
};

}  // namespace kw
