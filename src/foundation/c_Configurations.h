// The base of the three settings objects (system, machine, user): folder layout below the system
// folder, the load and save protocol with its states, the process-wide cache of each file's text
// and time, the typed value setters and the small codecs the settings files use. The objects are
// process-wide singletons used on the embedding program's thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ColorText.h"
#include "ErrorClasses.h"
#include "KwCustomIniFile.h"
#include "KwPtrns.h"
#include "LeField.h"
#include "PathInfo.h"
#include "QTypen.h"
#include "UiHook.h"
#include "c_PropertyTreeNode.h"
#include "kw_com.h"

namespace kw {

enum class TConfigState : uint8_t { cfgLoading, cfgSaving, cfgModified };
using TConfigStates = TSet<TConfigState, 2>;

// Which file a Load or Save means (dkALL: all of the object's files).
enum class TDirectoryKind : uint8_t { dkNONE, dkMachine, dkUser, dkALL, dkSys, dkDefault };

inline constexpr const char* kUnableToCreateDirectory = "Unable to create directory";
// Shown (with the key name only) when a stored secret cannot be decoded.
inline constexpr const char* kUndecodableValueFormat = "The stored value of \"%s\" cannot be decoded";

// Fixed names of the installation's folders and files (found in any letter case on disk).
inline constexpr const char* kSysFolderName = "SYS";
inline constexpr const char* kMachineFolderName = "MACHINE";
inline constexpr const char* kUserFolderName = "USER";
inline constexpr const char* kTemplateUserName = "Vorgabe";
inline constexpr const char* kSysIniName = "Q_System.ini";
inline constexpr const char* kMachineIniName = "Q_Machine.ini";
inline constexpr const char* kUserIniName = "Q_User.ini";
// The extension a saved settings file gets.
inline constexpr const char* kSavedIniExtension = ".INI";
inline constexpr const char* kGlobalsSection = "Globals";
inline constexpr const char* kConfigTypKey = "ConfigTyp";

// Window messages sent to every form after the user and the system settings were written.
inline constexpr uint32_t kUserConfigSavedMessage = 3061;
inline constexpr uint32_t kSysConfigWrittenMessage = 3062;

// The mask ScrambleText combines every UTF-16 unit with. A setting of the process that the
// embedding program may change before any settings are read or written; stored passwords of an
// installation depend on it.
inline constexpr uint8_t kDefaultScrambleMask = 0x1B;
void SetScrambleMask(uint8_t Mask) noexcept;
uint8_t GetScrambleMask() noexcept;

// The installation's default administrator password: only the embedding program provides it;
// empty until then.
void SetDefaultAdminPassword(const std::string& Password);
std::string GetDefaultAdminPassword();

// folder + name with the name found in any letter case inside the folder (the given spelling when
// none exists); "" for an empty folder.
std::string ConfigFilePath(const std::string& Folder, const std::string& Name);
// folder + name + delimiter for a sub-folder of a configuration folder, found as above; "" for an
// empty folder.
std::string ConfigSubFolder(const std::string& Folder, const std::string& Name);
// folder + the workstation or user name made safe as a path component + delimiter, the name
// taken as it is written (two names that differ in case are two folders); "" for an empty
// folder.
std::string NamedSubFolder(const std::string& Folder, const std::string& Name);

// One file's entry in the process-wide cache: its last known time and its last known content.
class TFileCacheItem {
public:
    TFileTime LastWriteTime() const { return FLastWriteTime; }
    void SetLastWriteTime(TFileTime Value) { FLastWriteTime = Value; }
    // The content (the memory stream of the entry).
    std::string& MS() { return FMS; }

private:
    TFileTime FLastWriteTime = 0;
    std::string FMS;
};

// The unit's shut-down step: frees the file cache.
void ConfigurationsFinalization() noexcept;

class TBaseConfig : public TKwSingleton {
public:
    // The registered instance of T; stores the system folder (with a trailing delimiter when not
    // empty) at every creation. Creates no folder.
    template <class T>
    static T* Create(const std::string& ASysConPath) {
        T* config = TKwSingleton::Create<T>();
        static_cast<TBaseConfig*>(config)->FSyskonPath = ASysConPath.empty() ? std::string() : WithDelimiter(ASysConPath);
        return config;
    }

    // BuildPropertyTree, then SetDefaults.
    void Init();
    // The load and save protocol: States and the tree's change marks around DoLoad/DoSave.
    void Load(TDirectoryKind Kind);
    void Save(TDirectoryKind Kind);

    // The product ini (its full name when it exists, else ""), its update with the current system
    // folder, and whether it may be written.
    std::string GetAvaIniPath();
    void WriteAvaIni();
    bool IsProductIniReadOnly();

    bool Modified() const { return FStates.Contains(TConfigState::cfgModified); }
    void SetModified(bool Value);
    const std::string& SyskonPath() const { return FSyskonPath; }
    // Nothing for the same folder; "" clears it; else stores it with a trailing delimiter and
    // calls CreateDirectories (which may raise EAvaConfigError).
    void SetSyskonPath(const std::string& Value);
    bool OnlyRead() const { return FOnlyRead; }
    void SetOnlyRead(bool Value) { FOnlyRead = Value; }
    TConfigStates States() const { return FStates; }
    const std::string& AvaVersionAsString() const { return FAvaVersionAsString; }
    void SetAvaVersionAsString(const std::string& Value) { FAvaVersionAsString = Value; }
    int32_t AvaVersionAsInt() const { return FAvaVersionAsInt; }
    void SetAvaVersionAsInt(int32_t Value) { FAvaVersionAsInt = Value; }
    TPropertyTreeNode* Tree() const { return FTree.get(); }
    const std::string& SystemUserName() const { return FSystemUserName; }
    const std::string& MachineName() const { return FMachineName; }

    // Value, or Default when Value is empty.
    static std::string SubstEmptyString(const std::string& Value, const std::string& Default);
    // The low 8 bits of ModulKeyToInteger(Value) as a Boolean; Default for an empty Value.
    static bool SubstEmptyBool(const std::string& Value, bool Default);
    // A colour name or number; Default for an empty or unreadable Value.
    static TColor SubstEmptyColor(const std::string& Value, TColor Default);

    // The typed setters: Link receives ADefault, then a non-empty Value converted to the type.
    static void SetValue(int32_t& Link, const std::string& Value, int32_t ADefault);
    static void SetValue(int16_t& Link, const std::string& Value, int16_t ADefault);
    static void SetValue(char16_t& Link, const std::string& Value, char16_t ADefault);
    static void SetValue(uint8_t& Link, const std::string& Value, uint8_t ADefault);
    static void SetValue(double& Link, const std::string& Value, double ADefault);
    static void SetValue(TTraceCategories& Link, const std::string& Value, TTraceCategories ADefault);
    static void SetValue(std::string& Link, const std::string& Value, const std::string& ADefault);
    static void SetValue(bool& Link, const std::string& Value, bool ADefault);
    static void SetColorValue(TColor& Link, const std::string& Value, TColor ADefault);
    static void SetValue(GUID& Link, const std::string& Value, const GUID& ADefault);

    static bool AsBoolean(uint8_t B) { return B != 0; }
    // X when Eps < |X| < 1/Eps, else 0.
    static double ValidDouble(double Eps, double X);
    static TTraceCategories TraceCategoriesFromText(const std::string& Text);
    static std::string TraceCategoriesToText(const TTraceCategories& Categories);
    // User and password packed into one Base64 text ("" when either is empty), and back: the
    // outputs change only when the text has the packed form.
    static std::string EncodeUserPassword(const std::string& User, const std::string& Password);
    static void DecodeUserPassword(const std::string& Text, std::string& User, std::string& Password);
    // Every UTF-16 unit combined with the scramble mask; applying it twice restores the text.
    static std::string ScrambleText(const std::string& Text);
    static void BroadcastToForms(uint32_t Msg, intptr_t WParam, intptr_t LParam, HWND Except);
    // The escaped text of a stored password resolved; nullopt when it is malformed, which is
    // shown naming the key only (never the value).
    static std::optional<std::string> UnescapedValue(const std::string& Text, const std::string& Key);
    // The names of a set text: one leading "[" and one trailing "]" removed, the rest split at
    // "," with blanks trimmed; and the names joined back as "[name,name]".
    static std::vector<std::string> SetTextNames(const std::string& Text);
    static std::string SetNamesToText(const std::vector<std::string>& Names);

    std::string GetMachineDir() const;
    std::string GetMachineIniFileName() const;
    // Clears the change mark of every node of the tree.
    void ClearChanged();

    // The file cache: entries are added when missing. Names are full paths as ConfigFilePath
    // builds them.
    static std::string& FileCacheStream(const std::string& FileName);
    static TFileTime CachedFileTime(const std::string& FileName);
    static void RememberFileTime(const std::string& FileName);
    // The file's last-write time; 0 when it cannot be read.
    static TFileTime GetLocalFileTime(const std::string& FileName);
    // 0 equal, 1 when Current is older, -1 when Current is newer.
    static int CompareFileTimes(TFileTime Cached, TFileTime Current);
    // True when the stream holds exactly Size bytes without a line "[Globals]"; the position is
    // kept.
    static bool IsLegacyRecord(std::istream& Stream, int64_t Size);

    // Slots 2-18.
    virtual std::string GetSysIniFileName();
    virtual std::string GetUserIniFileName();
    virtual void CreateDirectories() {}
    virtual void CurrentUserChanged() {}
    virtual void BuildPropertyTree() = 0;
    virtual void SetDefaults() = 0;
    virtual void DoLoad(TDirectoryKind Kind) = 0;
    virtual void DoSave(TDirectoryKind Kind) = 0;
    virtual void SaveToFile(const std::string& FileName, const std::string& ConfigTyp);
    virtual void LoadFromStream(std::istream& Stream) = 0;
    virtual void SaveToStream(std::ostream& Stream, const std::string& ConfigTyp) = 0;
    virtual void WriteToIni(TCustomIniFile& Ini, const std::string& ConfigTyp) = 0;
    virtual std::string GetUserConfigDirectory();
    virtual std::string GetTemplateDir();
    virtual std::string ConfigFileName() = 0;
    virtual void Init2() {}
    // Whether the file changed on disk since it was last loaded or saved.
    virtual bool Updated();

protected:
    void AllocResources() override;
    void FreeResources() override;

    // Loads the file (copied from the template folder first when missing and a template exists)
    // through its cache entry; nothing when it still does not exist.
    void LoadFile(const std::string& FileName);
    // The user's own file holds the user's scrambled passwords: it is created readable by the
    // user only. The shared machine file keeps the usual mode.
    bool IsUserIniFile(const std::string& FileName);

    static std::string WithDelimiter(const std::string& Path);

    std::string FSyskonPath;

private:
    bool FOnlyRead = false;
    std::unique_ptr<TPropertyTreeNode> FTree;
    TConfigStates FStates;
    std::string FSystemUserName;
    std::string FMachineName;
    std::string FAvaVersionAsString;
    int32_t FAvaVersionAsInt = 0;
};

}  // namespace kw
