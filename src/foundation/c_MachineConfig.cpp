/*
 * Works out the folder set of the application, overlays it with stored values and writes it back.
 * SetDefaults derives every path from the program folder or the Syskon path, and loading then
 * replaces field by field, falling back to what is already there, so the defaults have to run
 * before a load. The type entry in a config text picks the machine or the user branch, and machine
 * comes before user because the user's project folders override the machine's. An empty string
 * means that a folder is not set. The property tree is given the addresses of the same fields, so
 * it works on this state and not on a copy.
 */
#include "c_MachineConfig.h"

#include <istream>
#include <ostream>

#include "BuildProfile.h"
#include "ConfigKeyTable.h"
#include "ConfigLegacyRecords.h"
#include "FileLib.h"
#include "KWdebug.h"
#include "Modules.h"
#include "PathText.h"
#include "QUtils_Files.h"
#include "QUtils_Guid.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SamePath.h"
#include "SameText.h"
#include "SystemNames.h"
#include "TextCodec.h"
#include "c_KwIniFiles.h"
#include "c_SystemInfo.h"
#include "c_UserConfig.h"
#include "ProjectDataServices.h"
#include "QUtils_IniFiles.h"
#include "c_AppFolders.h"
#include "c_syskon.h"

namespace kw {

namespace {

// Both writers put their keys under this section, while LoadFromStream looks the folder keys up by
// key name alone.
constexpr const char* kDirectoriesSection = "Directories";
constexpr const char* kGaebToolboxSection = "GaebToolbox";
constexpr const char* kDefaultUserFolderName = "Standard User";
// The second name of a user folder when no remote session names its client.
constexpr const char* kUserFolderNoClientName = "RUR";
constexpr const char* kObjektDirectoryChangeTrace = "-Change ObjektDirectory : \"%s\"";

// The settings read with the directory settings (the rows exist under one profile only).
using MK = TConfigKey<TMachineConfig>;
// The same rows serve SetDefaults and the machine branch of LoadFromStream. DirectoryValues does
// not list them, so neither WriteToIni nor SaveToStream stores them.
const MK kMachineKeys[] = {
    {kDirectoriesSection, "ChromiumUse", TConfigKeyType::ktBool, &TMachineConfig::ChromiumUse, DefB(false),
     kfNoWrite, nullptr, nullptr, &BuildProfile::chromiumSettings},
    {kDirectoriesSection, "ChromiumEnableGPU", TConfigKeyType::ktBool, &TMachineConfig::ChromiumEnableGPU,
     DefB(false), kfNoWrite, nullptr, nullptr, &BuildProfile::chromiumSettings},
};

// The folder with its trailing delimiter, "" staying "".
std::string Folder(const std::string& Path) {
    // The test for an empty path comes first because back() must not be called on an empty string.
    // "/a/b" becomes "/a/b/", and "/a/b/" stays as it is.
    return Path.empty() || Path.back() == '/' ? Path : Path + "/";
}

// A sub-folder with a trailing delimiter, its name found in any letter case.
std::string Sub(const std::string& Base, const std::string& Name) { return ConfigSubFolder(Folder(Base), Name); }

// A sub-folder without a trailing delimiter (the legacy record's rebuilt folders).
std::string Bare(const std::string& Base, const std::string& Name) {
    return StripTrailingSlashes(JoinPath(Base, Name));
}

// An unset folder counts as not there, without asking the file system.
bool FolderExists(const std::string& Path) { return !Path.empty() && fileDirectoryExists(Path); }

// A folder value read from the file: the drive-letter form of a mapped share, with a delimiter.
std::string MappedFolder(const std::string& Value) { return Folder(UncToMappedDrivePath(Value)); }

// One row of the settings tree. Depth 0 hangs directly under the root, and a deeper row belongs to
// the nearest row above it whose depth is one less.
struct TTreeRow {
    int Depth;
    int32_t ID;
    std::string TMachineConfig::*Link;  // null for a group node
    bool Expanded;
    bool ReadOnly;
    bool AskProductIni;  // read-only while the product ini cannot be written
};

}  // namespace

// The settings tree by depth (fields are reached through accessor-free pointers to members).
struct TMachineConfigTree {
    static const std::vector<TTreeRow>& Rows() {
        using M = TMachineConfig;
        // The order of the rows is the structure of the tree. A row may be at most one level
        // deeper than the row before it, because BuildPropertyTree would otherwise find a null
        // parent.
        static const std::vector<TTreeRow> rows = {
            {0, 2023, nullptr, true, false, false},
            {1, 2025, &M::FProgrammdirectory, true, false, false},
            {0, 2024, nullptr, true, false, false},
            {1, 2026, &M::FBasisDirectory, true, false, false},
            {2, 2030, &M::FObjektstammDirectory, false, false, false},
            {3, 3391, &M::FObjektDirectory, true, true, false},
            {3, 61704, &M::FExtObjektDirectory, true, true, false},
            {3, 3393, &M::FKatalogDirectory, true, true, false},
            {3, 3392, &M::FStammprojektDirectory, true, true, false},
            {2, 2029, &M::FStammDatenDirectory, true, false, false},
            {2, 2031, &M::FSystemDirectory, false, false, true},
            {3, 3394, &M::FMachineStammDirectory, true, false, true},
            {4, 61500, &M::FMachineDirectory, true, true, true},
            {3, 3397, &M::FSysStammDirectory, true, false, true},
            {4, 3396, &M::FSysDictionaryDirectory, true, false, true},
            {4, 61508, &M::FSysDormikDirectory, true, false, true},
            {3, 3395, &M::FUserStammDirectory, true, false, true},
            {4, 3399, &M::FUserDirectory, true, true, false},
            {5, 3389, &M::FClipDirectory, true, true, false},
            {3, 61518, &M::FLocalUserConfigDirectory, false, true, false},
            {2, 2027, &M::FFormularDirectory, true, false, false},
            {2, 2028, &M::FHelpDirectory, true, false, false},
            {2, 61509, &M::FOnlineHelpDirectory, true, false, false},
            {2, 2032, &M::FPictureDirectory, true, false, false},
            {2, 2033, &M::FAusdruckDirectory, true, false, false},
            {2, 47951, &M::FBackupStammDirectory, true, false, false},
            {2, 3398, &M::FClipBlockDirectory, true, false, false},
            {2, 3390, &M::FLayoutDirectory, true, false, false},
            {2, 61519, &M::FGAEBToolboxDirectory, false, true, false},
            {2, 61521, &M::FStlbDirectory, true, false, false},
            {2, 61522, &M::FStlkDirectory, true, false, false},
        };
        return rows;
    }
};

// The comparison is by exact text, so a different letter case or a trailing delimiter already
// counts as a change. Loading and the defaults go through this setter so that a change is traced
// under the profile that asks for it.
void TMachineConfig::SetObjektDirectory(const std::string& Value) {
    if (Value == FObjektDirectory) return;
    FObjektDirectory = Value;
    if (CurrentBuildProfile().traceObjectDirChange) GetDbg().SendFmtMsg(kObjektDirectoryChangeTrace, {Value});
}

// Gives one of two folder forms, depending on the build profile. In the tilde form, user U1
// without a named remote client gets U1~RUR/ under the user stem folder, and with a client the
// cleaned client name takes the place of RUR. An absent and an empty client name are treated
// alike, and without a stem folder the result is empty.
std::string TMachineConfig::UserFolder(const std::string& User) const {
    if (!CurrentBuildProfile().userFolderTilde) return NamedSubFolder(FUserStammDirectory, User);
    if (FUserStammDirectory.empty()) return {};
    const std::string client = GetRemoteSessionClientName().value_or(std::string());
    const std::string second = client.empty() ? std::string(kUserFolderNoClientName) : SanitizePathComponent(client);
    return AddBackslash(FUserStammDirectory) + SanitizePathComponent(User) + "~" + second + "/";
}

std::string TMachineConfig::DefaultConfigDirectory() const {
    return FUserStammDirectory.empty() ? std::string() : ConfigFilePath(FUserStammDirectory, kDefaultUserFolderName);
}

std::string TMachineConfig::GetTemplateDir() { return Sub(FUserStammDirectory, kTemplateUserName); }

// The project folder that belongs to the running module. Any module other than the two named here
// gets PROJEKT1. It is the default for both the project folder and the external project folder.
std::string TMachineConfig::ModuleProjectFolder(const std::string& Base) const {
    const char* name = CurrentModul == t_Modul::UMBRELBrowser ? "UMBREL" : CurrentModul == t_Modul::Drevik ? "GAEB" : "PROJEKT1";
    return Sub(Base, name);
}

// Overwrites all folder fields, including values loaded earlier. The order matters: the base
// folder gives the system folder, which gives the machine, user and Sys stem folders, and each
// further path reads a field set above it.
void TMachineConfig::SetDefaults() {
    ApplyConfigDefaults<TMachineConfig>(*this, kMachineKeys);
    const std::string exe = ExecutablePath();
    // Cuts behind the last slash, so "/opt/app/prog" gives "/opt/app/". Without any slash, npos +
    // 1 wraps to 0 and the folder becomes empty.
    FProgrammdirectory = exe.substr(0, exe.find_last_of('/') + 1);
    FBasisDirectory = FProgrammdirectory;
    if (!FSyskonPath.empty()) {
        FSystemDirectory = FSyskonPath;
        // The trailing slash has to go before the parent is cut out, or the base would equal the
        // system folder. "/srv/app/SYSTEM/" becomes "/srv/app/SYSTEM", and the base is then
        // "/srv/app/".
        const std::string bare = StripTrailingSlashes(FSyskonPath);
        FBasisDirectory = bare.substr(0, bare.find_last_of('/') + 1);
    } else {
        FSystemDirectory = Sub(FBasisDirectory, "SYSTEM");
    }
    FMachineStammDirectory = Sub(FSystemDirectory, kMachineFolderName);
    FMachineDirectory = NamedSubFolder(FMachineStammDirectory, MachineName());
    FUserStammDirectory = Sub(FSystemDirectory, kUserFolderName);
    const std::string user = SystemInfo()->TivonCurrentUser();
    // With no current user the stem folder itself serves as the user folder, and the TEMP folder
    // below then lies directly in it.
    FUserDirectory = user.empty() ? FUserStammDirectory : UserFolder(user);
    FClipDirectory = Sub(FUserDirectory, "TEMP");
    FSysStammDirectory = Sub(FSystemDirectory, kSysFolderName);
    FSysDictionaryDirectory = Sub(FSysStammDirectory, "DICTIONARY");
    FSysDormikDirectory = Sub(FSysStammDirectory, "DORMIK");

    FObjektstammDirectory = Sub(FBasisDirectory, "PROJEKTE");
    FKatalogDirectory = Sub(FObjektstammDirectory, "BSP-KAT");
    // The catalogue and the master project are optional, so their defaults are kept only when the
    // folder exists on disk. The fallbacks in LoadFromStream build the same two paths without this
    // test.
    if (!FolderExists(FKatalogDirectory)) FKatalogDirectory.clear();
    FStammprojektDirectory = Sub(FObjektstammDirectory, "STAMMPROJEKT");
    if (!FolderExists(FStammprojektDirectory)) FStammprojektDirectory.clear();
    SetObjektDirectory(ModuleProjectFolder(FObjektstammDirectory));
    FExtObjektDirectory = FObjektDirectory;
    FLastProjekt = {};

    FStammDatenDirectory = Sub(FBasisDirectory, "STAMMDATEN");
    FAusdruckDirectory = Sub(FBasisDirectory, "AUSDRUCK");
    FLayoutDirectory = Sub(FBasisDirectory, "LAYOUT");
    FClipBlockDirectory = Sub(FBasisDirectory, "BLOCKDATEN");
    FPictureDirectory = Sub(FBasisDirectory, "PICTURE");
    FBackupStammDirectory = Sub(FBasisDirectory, "AUTOSAVE");
    FFormularDirectory = Sub(FBasisDirectory, "FOR");
    FHelpDirectory = Sub(FBasisDirectory, "HLP");
    std::string appData;
    ModulAppDataDirectory(appData);
    // The online help lives under the module's application data folder, and shares the help folder
    // when no such folder is known.
    FOnlineHelpDirectory = appData.empty() ? FHelpDirectory : Sub(appData, "HLP");

    // Both fields are caches that their getters fill while they are empty, so clearing them forces
    // a new lookup. The toolbox getter is called at once for its effect on the field, which the
    // property tree refers to directly. The local user folder waits for its first request.
    FLocalUserConfigDirectory.clear();
    FGAEBToolboxDirectory.clear();
    GAEBToolboxDirectory();
    FStlbDirectory = Sub(FBasisDirectory, "STLB");
    FStlkDirectory = FStlbDirectory;
}

// Computed on first use and kept until SetDefaults or the user branch of LoadFromStream clears the
// field. On a portable drive it is the user folder, so it must not outlive a change of user.
const std::string& TMachineConfig::LocalUserConfigDirectory() {
    if (!FLocalUserConfigDirectory.empty()) return FLocalUserConfigDirectory;
    if (PortableDriveMode) {
        FLocalUserConfigDirectory = FUserDirectory;
    } else {
        std::string path = Folder(LocalAppDataDirectory()) + GetModulInformation()->LocalUserSubPath();
        // Blanks at both ends are cut off. For "  /x " the first other character is at 2 and the
        // last at 3, which gives a length of 2. A path of nothing but blanks becomes empty.
        const size_t b = path.find_first_not_of(' ');
        const size_t e = path.find_last_not_of(' ');
        FLocalUserConfigDirectory = b == std::string::npos ? std::string() : path.substr(b, e - b + 1);
        // The folder is prepared on disk here, so merely asking for the path can change the file
        // system.
        if (!FLocalUserConfigDirectory.empty() && !FolderExists(FLocalUserConfigDirectory)) {
            PrepareDirectory(FLocalUserConfigDirectory);
        }
    }
    return FLocalUserConfigDirectory;
}

// Looks the path up in the product ini under the toolbox's class id. An empty result is not
// remembered as an answer, so the ini is read again on each call until it yields a path.
const std::string& TMachineConfig::GAEBToolboxDirectory() {
    if (!FGAEBToolboxDirectory.empty()) return FGAEBToolboxDirectory;
    const std::string productIni = GetAvaIniPath();
    if (productIni.empty()) return FGAEBToolboxDirectory;
    TKwIniFile ini(productIni);
    FGAEBToolboxDirectory = Folder(ini.ReadString(kGaebToolboxSection, TGuidEx::ToString(GaebToolboxClassId()), ""));
    return FGAEBToolboxDirectory;
}

// Moves a path from one base folder to another, without regard to letter case. "/Old/Prj/a.txt"
// with "/old" and "/new" gives "/new/Prj/a.txt". A path that does not contain the old base comes
// back unchanged, and an empty one becomes the new base.
std::string TMachineConfig::ExchangePath(const std::string& Path, const std::string& aOldPath,
                                         const std::string& aNewPath) {
    // An empty old base is ruled out beforehand, since an empty search text is found at position 0
    // and would put the new base in front of every path.
    const size_t at = aOldPath.empty() ? std::string::npos : AnsiUpperCase(Path).find(AnsiUpperCase(aOldPath));
    if (at == std::string::npos) return Path.empty() ? aNewPath : Path;
    std::string rest = Path;
    rest.erase(at, aOldPath.size());
    // One leading delimiter is dropped because Folder already supplies the one between the new
    // base and the rest.
    if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.erase(0, 1);
    return Folder(aNewPath) + rest;
}

// Appends the folders that lack the wanted access and leaves earlier entries in Items alone. Plain
// read checks the program folder, read-write checks the data folders without the program folder,
// and any other mask checks nothing.
void TMachineConfig::EnumNoValidAccess(std::vector<std::string>* Items, uint32_t DesiredAccess) {
    if (!Items) return;
    std::vector<const std::string*> folders;
    if (DesiredAccess == kFileGenericRead) {
        folders = {&FProgrammdirectory};
    } else if (DesiredAccess == kFileGenericReadWrite) {
        folders = {&FSysDictionaryDirectory, &FClipDirectory,        &FKatalogDirectory,    &FAusdruckDirectory,
                   &FMachineStammDirectory,  &FSysDormikDirectory,   &FUserStammDirectory,  &FObjektstammDirectory,
                   &FSystemDirectory,        &FLayoutDirectory,      &FClipBlockDirectory,  &FBasisDirectory,
                   &FPictureDirectory,       &FSysStammDirectory,    &FExtObjektDirectory,  &FBackupStammDirectory,
                   &FStammDatenDirectory,    &FFormularDirectory,    &FObjektDirectory,     &FMachineDirectory,
                   &FUserDirectory,          &FHelpDirectory,        &FOnlineHelpDirectory, &FStlkDirectory,
                   &FStlbDirectory};
    }
    for (const std::string* folder : folders) {
        // The granted rights must match the whole request, so a folder that can be read but not
        // written is listed for read-write.
        if (GrantedFileAccess(*folder, DesiredAccess) != DesiredAccess) Items->push_back(*folder);
    }
}

// Goes back to the defaults first, so values loaded before are lost. Of all the folders, the
// machine folder is the one made here, and failing to make it raises the configuration error.
void TMachineConfig::CreateDirectories() {
    SetDefaults();
    if (!FMachineDirectory.empty() && !fileDirectoryExists(FMachineDirectory) &&
        !fileForceDirectories(FMachineDirectory)) {
        throw EAvaConfigError(kUnableToCreateDirectory);
    }
}

// The user folders depend on the user's name, so the defaults are derived anew before the ini
// files are laid over them. The other way round, the defaults would wipe out the loaded values.
void TMachineConfig::CurrentUserChanged() {
    TBaseConfig::CurrentUserChanged();
    SetDefaults();
    Load(TDirectoryKind::dkALL);
}

void TMachineConfig::Init2() {
    TBaseConfig::Init2();
    // The base class part runs on every call, but the defaults are set once, since a second pass
    // would discard what has been loaded in between.
    if (FInit2Done) return;
    FInit2Done = true;
    SetDefaults();
}

void TMachineConfig::BuildPropertyTree() {
    const auto& rows = TMachineConfigTree::Rows();
    // The entry at index d is the node that takes rows of depth d, with the root at index 0. After
    // row 61500 at depth 4, row 3397 at depth 3 cuts the list to the root, 2024, 2026 and 2031,
    // and so lands under 2031.
    std::vector<TPropertyTreeNode*> parents = {Tree()};
    for (const TTreeRow& row : rows) {
        TOnGetReadOnlyEvent ask;
        if (row.AskProductIni) {
            // The check is made when the event is raised, not when the tree is built. It can only
            // switch read-only on, so a row that is fixed as read-only stays so.
            ask = [this](TPropertyTreeNode*, const std::string&, bool& readOnly) {
                if (IsProductIniReadOnly()) readOnly = true;
            };
        }
        auto node = std::make_unique<TPropertyTreeNode>(row.ID, row.Link ? &(this->*row.Link) : nullptr,
                                                        row.Link ? TValueType::vtDirectory : TValueType::vtNone,
                                                        row.Expanded, row.ReadOnly, ask);
        // The plain pointer is taken before the move hands the node to its parent, because the
        // unique_ptr is empty afterwards.
        TPropertyTreeNode* added = node.get();
        parents.resize(static_cast<size_t>(row.Depth) + 1);
        parents.back()->Add(std::move(node));
        parents.push_back(added);
    }
}

// The machine file comes first because the user branch builds its fallbacks from the project stem
// folder read there, and its project folders are to win. The default kind loads nothing, although
// DoSave writes the machine file for it.
void TMachineConfig::DoLoad(TDirectoryKind Kind) {
    if (Kind == TDirectoryKind::dkMachine || Kind == TDirectoryKind::dkALL) LoadFile(GetMachineIniFileName());
    if (Kind == TDirectoryKind::dkUser || Kind == TDirectoryKind::dkALL) LoadFile(GetUserIniFileName());
}

void TMachineConfig::DoSave(TDirectoryKind Kind) {
    if (Kind == TDirectoryKind::dkMachine || Kind == TDirectoryKind::dkDefault || Kind == TDirectoryKind::dkALL) {
        SaveToFile(GetMachineIniFileName(), kMachineConfigTyp);
    }
    if (Kind == TDirectoryKind::dkUser || Kind == TDirectoryKind::dkALL) {
        SaveToFile(GetUserIniFileName(), kUserConfigTyp);
    }
}

// Accepts the old binary record or a config text. A text whose type is neither machine nor user
// changes no field.
void TMachineConfig::LoadFromStream(std::istream& Stream) {
    if (IsLegacyRecord(Stream, kLegacyMachineRecordSize)) {
        LoadLegacyRecord(Stream);
        return;
    }
    const TConfigText text(Stream);
    const std::string typ = text.Value(kConfigTypKey).value_or("");
    // A folder key: the mapped value with a delimiter, else Default.
    auto folder = [&](const char* key, const std::string& Default) {
        const std::string v = text.Value(key).value_or("");
        return v.empty() ? Default : MappedFolder(v);
    };
    if (typ == kMachineConfigTyp) {
        FSystemDirectory = folder("SystemDirectory", FSystemDirectory);
        if (!SamePath(FSystemDirectory, SyskonPath())) SetSyskonPath(FSystemDirectory);
        FBasisDirectory = folder("BasisDirectory", FBasisDirectory);
        FSysStammDirectory = folder("SysStammDirectory", FSysStammDirectory);
        FSysDictionaryDirectory = folder("SysDictionaryDirectory", FSysDictionaryDirectory);
        FSysDormikDirectory = folder("SysDormikDirectory", FSysDormikDirectory);
        FMachineStammDirectory = folder("MachineStammDirectory", FMachineStammDirectory);
        // The machine, user and TEMP folders are derived from the stem folders just read and not
        // taken from the file. Their keys are written by DirectoryValues, but editing them there
        // has no effect on loading.
        FMachineDirectory = NamedSubFolder(FMachineStammDirectory, MachineName());
        FUserStammDirectory = folder("UserStammDirectory", FUserStammDirectory);
        const std::string user = SystemInfo()->TivonCurrentUser();
        FUserDirectory = user.empty() ? FUserStammDirectory : UserFolder(user);
        FClipDirectory = Sub(FUserDirectory, "TEMP");
        FObjektstammDirectory = folder("ObjektstammDirectory", FObjektstammDirectory);
        // The fallback uses the project stem folder assigned just above, so a moved stem folder
        // carries along the project folders that have no entry of their own.
        SetObjektDirectory(folder("ObjektDirectory", ModuleProjectFolder(FObjektstammDirectory)));
        FExtObjektDirectory = folder("ExtObjektDirectory", ModuleProjectFolder(FObjektstammDirectory));
        FKatalogDirectory = folder("KatalogDirectory", Sub(FObjektstammDirectory, "BSP-KAT"));
        FStammprojektDirectory = folder("StammprojektDirectory", Sub(FObjektstammDirectory, "STAMMPROJEKT"));
        FStammDatenDirectory = folder("StammDatenDirectory", FStammDatenDirectory);
        FAusdruckDirectory = folder("AusdruckDirectory", FAusdruckDirectory);
        FLayoutDirectory = folder("LayoutDirectory", FLayoutDirectory);
        FClipBlockDirectory = folder("ClipBlockDirectory", FClipBlockDirectory);
        FPictureDirectory = folder("PictureDirectory", FPictureDirectory);
        FBackupStammDirectory = folder("BackupStammDirectory", FBackupStammDirectory);
        FFormularDirectory = folder("FormularDirectory", FFormularDirectory);
        FHelpDirectory = folder("HelpDirectory", FHelpDirectory);
        FOnlineHelpDirectory = folder("OnlineHelpDirectory", FOnlineHelpDirectory);
        FStlkDirectory = folder("StlkDirectory", Sub(FBasisDirectory, "STLB"));
        FStlbDirectory = folder("StlbDirectory", Sub(FBasisDirectory, "STLB"));
        LoadConfigKeys<TMachineConfig>(*this, kMachineKeys, text);
    } else if (typ == kUserConfigTyp) {
        SetObjektDirectory(folder("ObjektDirectory", ModuleProjectFolder(FObjektstammDirectory)));
        for (size_t i = 0; i < FLastProjekt.size(); ++i) {
            // Slot 0 is stored as LastProjekt1. These entries get no trailing delimiter, and a
            // slot without an entry is emptied, not kept.
            const std::string v = text.Value("LastProjekt" + std::to_string(i + 1)).value_or("");
            FLastProjekt[i] = v.empty() ? std::string() : UncToMappedDrivePath(v);
        }
        FExtObjektDirectory = folder("ExtObjektDirectory", ModuleProjectFolder(FObjektstammDirectory));
        FKatalogDirectory = folder("KatalogDirectory", Sub(FObjektstammDirectory, "BSP-KAT"));
        FStammprojektDirectory = folder("StammprojektDirectory", Sub(FObjektstammDirectory, "STAMMPROJEKT"));
        FLocalUserConfigDirectory.clear();
    }
}

// Takes over the folders held in the old record and rebuilds the ones derived from them. Folders
// that are neither in the record nor rebuilt below, such as the external project and online help
// folders, keep their values.
void TMachineConfig::LoadLegacyRecord(std::istream& Stream) {
    const auto r = ReadLegacyRecord<t_SyskonMachine>(Stream);
    // A record written for another program folder is ignored as a whole, unless the configuration
    // is opened for reading only.
    if (!SamePath(LegacyText(r.Programmdirectory), FProgrammdirectory) && !OnlyRead()) return;
    FProgrammdirectory = LegacyText(r.Programmdirectory);
    FSystemDirectory = LegacyText(r.SystemDirectory);
    FObjektstammDirectory = LegacyText(r.ObjektstammDirectory);
    SetObjektDirectory(LegacyText(r.ObjektDirectory));
    FKatalogDirectory = LegacyText(r.KatalogDirectory);
    FStammDatenDirectory = LegacyText(r.StammDatenDirectory);
    FBasisDirectory = LegacyText(r.BasisDirectory);
    FAusdruckDirectory = LegacyText(r.AusdruckDirectory);
    FPictureDirectory = LegacyText(r.PictureDirectory);
    FFormularDirectory = LegacyText(r.Formulardirectory);
    FHelpDirectory = LegacyText(r.Documentdirectory);
    // The other folders follow as the defaults do, without trailing delimiters.
    std::string machine;
    GetMachineName(machine);
    std::string user;
    std::string netUser;
    ReadNetUserName(user, netUser);
    FSysStammDirectory = Bare(FSystemDirectory, kSysFolderName);
    FSysDictionaryDirectory = Bare(FSysStammDirectory, "DICTIONARY");
    FSysDormikDirectory = Bare(FSysStammDirectory, "DORMIK");
    FMachineStammDirectory = Bare(FSystemDirectory, kMachineFolderName);
    FMachineDirectory = Bare(FMachineStammDirectory, SanitizePathComponent(machine));
    FUserStammDirectory = Bare(FSystemDirectory, kUserFolderName);
    FUserDirectory = netUser.empty() ? FUserStammDirectory : Bare(FUserStammDirectory, SanitizePathComponent(netUser));
    FClipDirectory = Bare(FUserDirectory, "TEMP");
    FLayoutDirectory = Bare(FBasisDirectory, "LAYOUT");
    FClipBlockDirectory = Bare(FBasisDirectory, "BLOCKDATEN");
    FBackupStammDirectory = Bare(FBasisDirectory, "AUTOSAVE");
}

// The keys and values to store for a config type, in the order they are written. An unknown type
// gives an empty list, so nothing is written for it.
std::vector<std::pair<std::string, std::string>> TMachineConfig::DirectoryValues(const std::string& ConfigTyp) {
    std::vector<std::pair<std::string, std::string>> values;
    if (ConfigTyp == kMachineConfigTyp) {
        values = {
            {"ProgrammDirectory", FProgrammdirectory},
            {"SystemDirectory", FSystemDirectory},
            {"SysStammDirectory", FSysStammDirectory},
            {"SysDictionaryDirectory", FSysDictionaryDirectory},
            {"SysDormikDirectory", FSysDormikDirectory},
            {"MachineStammDirectory", FMachineStammDirectory},
            {"MachineDirectory", FMachineDirectory},
            {"UserStammDirectory", FUserStammDirectory},
            {"UserDirectory", FUserDirectory},
            {"ObjektstammDirectory", FObjektstammDirectory},
            {"ObjektDirectory", FObjektDirectory},
            {"ExtObjektDirectory", FExtObjektDirectory},
            {"KatalogDirectory", FKatalogDirectory},
            {"StammDatenDirectory", FStammDatenDirectory},
            {"StammprojektDirectory", FStammprojektDirectory},
            {"BasisDirectory", FBasisDirectory},
            {"ClipDirectory", FClipDirectory},
            {"AusdruckDirectory", FAusdruckDirectory},
            {"LayoutDirectory", FLayoutDirectory},
            {"ClipBlockDirectory", FClipBlockDirectory},
            {"PictureDirectory", FPictureDirectory},
            {"BackupStammDirectory", FBackupStammDirectory},
            {"FormularDirectory", FFormularDirectory},
            {"HelpDirectory", FHelpDirectory},
            {"OnlineHelpDirectory", FOnlineHelpDirectory},
            {"StlkDirectory", FStlkDirectory},
            {"StlbDirectory", FStlbDirectory},
        };
    } else if (ConfigTyp == kUserConfigTyp) {
        values.emplace_back("ObjektDirectory", FObjektDirectory);
        for (size_t i = 0; i < FLastProjekt.size(); ++i) {
            values.emplace_back("LastProjekt" + std::to_string(i + 1), FLastProjekt[i]);
        }
        values.emplace_back("ExtObjektDirectory", FExtObjektDirectory);
        values.emplace_back("KatalogDirectory", FKatalogDirectory);
        values.emplace_back("StammprojektDirectory", FStammprojektDirectory);
        // This goes through the getter because the field may still be empty, so saving the user
        // part can also create the local folder.
        values.emplace_back("LocalUserDirectory", LocalUserConfigDirectory());
    }
    return values;
}

void TMachineConfig::WriteToIni(TCustomIniFile& Ini, const std::string& ConfigTyp) {
    for (const auto& [key, value] : DirectoryValues(ConfigTyp)) {
        // An emptied project slot has its key deleted, so that an older project does not reappear
        // on the next load. Other folders are written even when empty. The rfind from position 0
        // is a test for the prefix.
        if (value.empty() && key.rfind("LastProjekt", 0) == 0) {
            Ini.DeleteKey(kDirectoriesSection, key);
        } else {
            // Stored in the expanded share form, which MappedFolder turns back into the
            // drive-letter form on loading.
            Ini.WriteString(kDirectoriesSection, key, ExpandUncPath(value));
        }
    }
}

void TMachineConfig::SaveToStream(std::ostream& Stream, const std::string& ConfigTyp) {
    TStrings lines = {std::string("[") + kDirectoriesSection + "]"};
    for (const auto& [key, value] : DirectoryValues(ConfigTyp)) {
        // Unlike WriteToIni, this leaves out every empty value and writes the paths as they stand
        // in the fields, without expanding them.
        if (!value.empty()) lines.push_back(key + "=" + value);
    }
    WriteConfigLines(Stream, lines);
}

}  // namespace kw
