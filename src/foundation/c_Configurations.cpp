/*
 * Keeps the settings files below the system folder in step with the objects that hold their
 * values, while derived classes supply the actual contents. Load goes through DoLoad, and LoadFile
 * passes a file's bytes by way of the cache to LoadFromStream. SaveToFile collects what WriteToIni
 * writes and puts that text back into the cache. Updated compares disk and cache, so both paths
 * must store text and time under the same resolved name. An empty system folder makes the file
 * names built here empty too, and LoadFile ignores an empty name.
 */
#include "c_Configurations.h"

#include <atomic>
#include <istream>
#include <map>
#include <mutex>
#include <sstream>

#include "Base64.h"
#include "ConvertError.h"
#include "EscapedString.h"
#include "FileLib.h"
#include "Files.h"
#include "Format.h"
#include "FixedNames.h"
#include "KwCustomIniFile.h"
#include "PathText.h"
#include "PrivateProfile.h"
#include "QUtils.h"
#include "QUtils_Guid.h"
#include "QUtils_Modul.h"
#include "SamePath.h"
#include "SameText.h"
#include "SysErrorMessage.h"
#include "TextCodec.h"
#include "c_KwIniFiles.h"
#include "ProjectDataServices.h"
#include "QUtils_Files.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "c_SystemInfo.h"
#include "c_syskon.h"

namespace kw {

namespace {

// One byte can be swapped atomically; the password below is a string, whose copying needs the
// mutex instead.
std::atomic<uint8_t> g_scrambleMask{kDefaultScrambleMask};
std::mutex g_adminPasswordMu;
std::string g_defaultAdminPassword;  // guarded by g_adminPasswordMu

// The file cache: full file name -> entry. Names come resolved (ConfigFilePath), so one file has
// one entry whatever the letter case its callers wrote.
std::map<std::string, std::unique_ptr<TFileCacheItem>>* g_fileCache = nullptr;

// Creates the map on first use and the entry on first request. Entries sit behind pointers in a
// map, so a returned reference survives later insertions and ends only with
// ConfigurationsFinalization. There is no lock here: callers must stay on one thread.
TFileCacheItem& CacheEntry(const std::string& FileName) {
    if (!g_fileCache) g_fileCache = new std::map<std::string, std::unique_ptr<TFileCacheItem>>();
    auto& slot = (*g_fileCache)[FileName];
    if (!slot) slot = std::make_unique<TFileCacheItem>();
    return *slot;
}

// A folder of that name does not count as a file, and an empty name is answered without asking the
// system.
bool FileExists(const std::string& FileName) {
    TPathStat st;
    return !FileName.empty() && PathStat(FileName, st) == 0 && !st.isFolder;
}

// Keeps the trailing slash, so that FolderOf + NameOf gives the name back: "a/b.ini" splits into
// "a/" and "b.ini". Without a slash the folder is empty.
std::string FolderOf(const std::string& FileName) {
    const size_t slash = FileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

std::string NameOf(const std::string& FileName) {
    const size_t slash = FileName.find_last_of('/');
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// The file name with its extension replaced (the name part only).
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
    const std::string name = NameOf(FileName);
    // The dot is searched in the name part only; a dot in a folder name must not be cut: "/a.b/Q"
    // with ".INI" becomes "/a.b/Q.INI".
    const size_t dot = name.find_last_of('.');
    return FolderOf(FileName) + (dot == std::string::npos ? name : name.substr(0, dot)) + Extension;
}

// The whole content of a file; raises EAvaConfigError with the system's text when it cannot be
// read.
std::string ReadWholeFile(const std::string& FileName) {
    std::string bytes;
    if (int code = ProfileReadFileBytes(FileName, bytes)) {
        throw EAvaConfigError(SysErrorMessage(static_cast<uint32_t>(code)));
    }
    return bytes;
}

// The position in this table is the ordinal of the category, and both text conversions cast
// between the two. The assertion below checks the number of names but not their order, so a new
// category must be put at the same place in the enum and here.
constexpr const char* kTraceCategoryNames[] = {
    "tcAll", "tcDBRead", "tcDBWrite", "tcDBLock", "tcDBFlush", "tcStreamLock",
    "tcScreen", "tcWinMsg", "tcBookmark", "tcProject", "tcStorage", "tcActions",
};
static_assert(std::size(kTraceCategoryNames) == static_cast<size_t>(TTraceCategory::tcActions) + 1);

// The packed form is marker, user, marker, password. EncodeUserPassword and DecodeUserPassword
// share these markers; changing one makes texts that are already stored unreadable.
constexpr const char* kUserMarker = "%user%\r";
constexpr const char* kPasswordMarker = "%pwd%\r";

std::string Trimmed(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

void SetScrambleMask(uint8_t Mask) noexcept { g_scrambleMask.store(Mask); }
uint8_t GetScrambleMask() noexcept { return g_scrambleMask.load(); }

void SetDefaultAdminPassword(const std::string& Password) {
    std::lock_guard lock(g_adminPasswordMu);
    g_defaultAdminPassword = Password;
}

// Returns a copy made under the lock, so a later SetDefaultAdminPassword cannot change the string
// while the caller reads it.
std::string GetDefaultAdminPassword() {
    std::lock_guard lock(g_adminPasswordMu);
    return g_defaultAdminPassword;
}

std::string ConfigFilePath(const std::string& Folder, const std::string& Name) {
    if (Folder.empty()) return {};
    return ResolveFixedName(Folder, Name);
}

std::string ConfigSubFolder(const std::string& Folder, const std::string& Name) {
    if (Folder.empty()) return {};
    return ResolveFixedName(Folder, Name) + "/";
}

std::string NamedSubFolder(const std::string& Folder, const std::string& Name) {
    if (Folder.empty()) return {};
    return AddBackslash(Folder) + SanitizePathComponent(Name) + "/";
}

// References handed out by FileCacheStream end here. The pointer is reset so that a later
// CacheEntry builds a new map instead of using the deleted one.
void ConfigurationsFinalization() noexcept {
    delete g_fileCache;
    g_fileCache = nullptr;
}

// ---- TBaseConfig ------------------------------------------------------------------------------

void TBaseConfig::AllocResources() {
    TKwSingleton::AllocResources();
    std::string user;
    ReadNetUserName(user, FSystemUserName);
    GetMachineName(FMachineName);
    FTree = std::make_unique<TPropertyTreeNode>(-1, nullptr, TValueType::vtNone, true, false);
    FTree->SetIsRoot(true);
    FStates = {};
}

void TBaseConfig::FreeResources() {
    TKwSingleton::FreeResources();
    FTree.reset();
}

// The order matters: SetDefaults runs on the tree that BuildPropertyTree has set up.
void TBaseConfig::Init() {
    BuildPropertyTree();
    SetDefaults();
}

void TBaseConfig::Load(TDirectoryKind Kind) {
    // Marks are cleared only when no load is running already, so a Load called from within DoLoad
    // leaves the marks set so far.
    if (!FStates.Contains(TConfigState::cfgLoading)) ClearChanged();
    FStates.Include(TConfigState::cfgLoading);
    try {
        DoLoad(Kind);
    } catch (...) {
        // The states are restored before the exception goes on; otherwise the object would count
        // as loading for good and the next Load would skip ClearChanged.
        FStates.Exclude(TConfigState::cfgLoading).Exclude(TConfigState::cfgModified);
        throw;
    }
    FStates.Exclude(TConfigState::cfgLoading).Exclude(TConfigState::cfgModified);
}

void TBaseConfig::Save(TDirectoryKind Kind) {
    // A read-only object returns without an error, so the caller cannot tell from Save that
    // nothing was written.
    if (FOnlyRead) return;
    FStates.Include(TConfigState::cfgSaving);
    try {
        DoSave(Kind);
        // Runs only after DoSave has returned; when it raises, the change marks in the tree stay.
        ClearChanged();
    } catch (...) {
        FStates.Exclude(TConfigState::cfgSaving).Exclude(TConfigState::cfgModified);
        throw;
    }
    FStates.Exclude(TConfigState::cfgSaving).Exclude(TConfigState::cfgModified);
}

// The namespace prefix is needed here and in IsProductIniReadOnly: without it the member would
// call itself without end.
std::string TBaseConfig::GetAvaIniPath() { return kw::GetAvaIniPath(); }

void TBaseConfig::WriteAvaIni() { kw::WriteAvaIni(FSyskonPath); }

bool TBaseConfig::IsProductIniReadOnly() { return kw::IsProductIniReadOnly(); }

void TBaseConfig::SetModified(bool Value) {
    if (Value) {
        FStates.Include(TConfigState::cfgModified);
    } else {
        FStates.Exclude(TConfigState::cfgModified);
    }
}

void TBaseConfig::SetSyskonPath(const std::string& Value) {
    // The second test compares emptiness separately, so a change between no folder and some folder
    // is carried out whatever SamePath says about an empty path.
    if (SamePath(Value, FSyskonPath) && Value.empty() == FSyskonPath.empty()) return;
    if (Value.empty()) {
        FSyskonPath.clear();
        return;
    }
    // Stored before the call because CreateDirectories takes no argument and has to find the new
    // folder in the field. If it raises, the new path remains set.
    FSyskonPath = WithDelimiter(Value);
    CreateDirectories();
}

std::string TBaseConfig::WithDelimiter(const std::string& Path) { return AddBackslash(Path); }

std::string TBaseConfig::SubstEmptyString(const std::string& Value, const std::string& Default) {
    return Value.empty() ? Default : Value;
}

bool TBaseConfig::SubstEmptyBool(const std::string& Value, bool Default) {
    if (Value.empty()) return Default;
    // Only the low byte decides: a converted value of 256 gives false, 257 and -1 give true.
    return (ModulKeyToInteger(Value) & 0xFF) != 0;
}

TColor TBaseConfig::SubstEmptyColor(const std::string& Value, TColor Default) {
    if (Value.empty()) return Default;
    return TryStringToColor(Value).value_or(Default);
}

void TBaseConfig::SetValue(int32_t& Link, const std::string& Value, int32_t ADefault) {
    Link = ADefault;
    if (!Value.empty()) Link = ModulKeyToInteger(Value);
}

void TBaseConfig::SetValue(int16_t& Link, const std::string& Value, int16_t ADefault) {
    Link = ADefault;
    // Keeps the low 16 bits instead of limiting the range: a converted value of 40000 is stored as
    // -25536.
    if (!Value.empty()) Link = static_cast<int16_t>(ModulKeyToInteger(Value) & 0xFFFF);
}

void TBaseConfig::SetValue(char16_t& Link, const std::string& Value, char16_t ADefault) {
    Link = ADefault;
    if (!Value.empty()) Link = Utf8ToUtf16(Value).front();
}

void TBaseConfig::SetValue(uint8_t& Link, const std::string& Value, uint8_t ADefault) {
    Link = ADefault;
    if (!Value.empty()) Link = static_cast<uint8_t>(ModulKeyToInteger(Value) & 0xFF);
}

void TBaseConfig::SetValue(double& Link, const std::string& Value, double ADefault) {
    Link = ADefault;
    if (!Value.empty()) Link = StrToFloatDot(Value);
}

void TBaseConfig::SetValue(TTraceCategories& Link, const std::string& Value, TTraceCategories ADefault) {
    Link = ADefault;
    if (!Value.empty()) Link = TraceCategoriesFromText(Value);
}

void TBaseConfig::SetValue(std::string& Link, const std::string& Value, const std::string& ADefault) {
    Link = SubstEmptyString(Value, ADefault);
}

void TBaseConfig::SetValue(bool& Link, const std::string& Value, bool ADefault) {
    Link = SubstEmptyBool(Value, ADefault);
}

void TBaseConfig::SetColorValue(TColor& Link, const std::string& Value, TColor ADefault) {
    Link = SubstEmptyColor(Value, ADefault);
}

// Text that cannot be read as a GUID ends in the default, like an empty one; no exception reaches
// the caller.
void TBaseConfig::SetValue(GUID& Link, const std::string& Value, const GUID& ADefault) {
    Link = ADefault;
    if (Value.empty()) return;
    try {
        Link = TGuidEx::FromString(Value);
    } catch (...) {
        Link = ADefault;
    }
}

double TBaseConfig::ValidDouble(double Eps, double X) {
    const double a = X < 0 ? -X : X;
    // Both bounds are exclusive. With Eps = 0.001 the value 500 passes, while 0.001, 1000 and 0
    // give 0. NaN fails the comparisons and gives 0 as well, and an Eps of 1 or more lets nothing
    // through.
    return Eps < a && a < 1 / Eps ? X : 0;
}

std::vector<std::string> TBaseConfig::SetTextNames(const std::string& Text) {
    std::vector<std::string> names;
    std::string_view rest(Text);
    if (!rest.empty() && rest.front() == '[') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
    // An empty item between two commas is kept as an empty name, but nothing is added after a
    // final comma: "[a, ,b,]" gives "a", "" and "b".
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        names.push_back(Trimmed(rest.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return names;
}

std::string TBaseConfig::SetNamesToText(const std::vector<std::string>& Names) {
    std::string text;
    for (const std::string& name : Names) text += (text.empty() ? "" : ",") + name;
    return "[" + text + "]";
}

TTraceCategories TBaseConfig::TraceCategoriesFromText(const std::string& Text) {
    TTraceCategories result;
    for (const std::string& item : SetTextNames(Text)) {
        for (size_t ord = 0; ord < std::size(kTraceCategoryNames); ++ord) {
            // Names are matched by SameText, and an unknown name is skipped without a message, so
            // it is missing when the set is written back.
            if (SameText(item, kTraceCategoryNames[ord])) {
                result.Include(static_cast<TTraceCategory>(ord));
                break;
            }
        }
    }
    return result;
}

std::string TBaseConfig::TraceCategoriesToText(const TTraceCategories& Categories) {
    std::vector<std::string> names;
    for (size_t ord = 0; ord < std::size(kTraceCategoryNames); ++ord) {
        if (Categories.Contains(static_cast<TTraceCategory>(ord))) names.emplace_back(kTraceCategoryNames[ord]);
    }
    return SetNamesToText(names);
}

std::string TBaseConfig::EncodeUserPassword(const std::string& User, const std::string& Password) {
    // Packing needs both parts; with one of them empty the result is empty text, which
    // DecodeUserPassword leaves without effect.
    if (User.empty() || Password.empty()) return {};
    return Base64EncodeBytes(Utf8ToCp1252(kUserMarker + User + kPasswordMarker + Password));
}

void TBaseConfig::DecodeUserPassword(const std::string& Text, std::string& User, std::string& Password) {
    const std::string decoded = Cp1252ToUtf8(Base64DecodeBytes(Text));
    const std::string_view userMarker(kUserMarker);
    const std::string_view passwordMarker(kPasswordMarker);
    // Text without the leading marker leaves both outputs as the caller set them, so callers
    // should give them a value first.
    if (decoded.compare(0, userMarker.size(), userMarker) != 0) return;
    const size_t marker = decoded.find(passwordMarker);
    // A marker directly after the first one would mean an empty user, which is refused. For user
    // "bob" the first marker takes 7 characters, so the second stands at 10; the user is the 3
    // characters from 7 and the password starts at 16.
    if (marker == std::string::npos || marker <= userMarker.size()) return;
    User = decoded.substr(userMarker.size(), marker - userMarker.size());
    Password = decoded.substr(marker + passwordMarker.size());
}

std::string TBaseConfig::ScrambleText(const std::string& Text) {
    std::u16string units = Utf8ToUtf16(Text);
    const char16_t mask = GetScrambleMask();
    // The mask has 8 bits, so the high byte of each unit stays and surrogate pairs remain pairs,
    // which the way back to UTF-8 relies on. With the default 0x1B, "A" (0x41) becomes "Z" (0x5A),
    // and a second pass gives "A" again.
    for (char16_t& u : units) u = static_cast<char16_t>(u ^ mask);
    return Utf16ToUtf8(units);
}

std::optional<std::string> TBaseConfig::UnescapedValue(const std::string& Text, const std::string& Key) {
    try {
        return EscapedToStr(Text);
    } catch (const std::exception&) {
        EAvaConfigError e(Format(kUndecodableValueFormat, {Key}));
        ShowExceptionAt(e, "c_Configurations");
        return std::nullopt;
    }
}

void TBaseConfig::BroadcastToForms(uint32_t Msg, intptr_t WParam, intptr_t LParam, HWND Except) {
    UiHook().PerformOnForms(Msg, WParam, LParam, Except);
}

std::string TBaseConfig::GetMachineDir() const {
    if (FSyskonPath.empty()) return {};
    return NamedSubFolder(ConfigSubFolder(FSyskonPath, kMachineFolderName), FMachineName);
}

std::string TBaseConfig::GetMachineIniFileName() const { return ConfigFilePath(GetMachineDir(), kMachineIniName); }

void TBaseConfig::ClearChanged() {
    // The tree exists only between AllocResources and FreeResources; outside that span there is
    // nothing to clear.
    if (!FTree) return;
    struct Walk {
        static void Clear(TPropertyTreeNode& node) {
            for (int32_t i = 0; i < node.Count(); ++i) {
                node.Items(i)->SetChanged(false);
                Clear(*node.Items(i));
            }
        }
    };
    Walk::Clear(*FTree);
}

std::string& TBaseConfig::FileCacheStream(const std::string& FileName) { return CacheEntry(FileName).MS(); }

TFileTime TBaseConfig::CachedFileTime(const std::string& FileName) {
    // A file not seen before gets its present time as the cached one, so the time alone never
    // reports it as changed. Its cached text is still empty, and Updated finds the difference
    // there.
    if (!g_fileCache || !g_fileCache->count(FileName)) CacheEntry(FileName).SetLastWriteTime(GetLocalFileTime(FileName));
    return CacheEntry(FileName).LastWriteTime();
}

void TBaseConfig::RememberFileTime(const std::string& FileName) {
    CacheEntry(FileName).SetLastWriteTime(GetLocalFileTime(FileName));
}

TFileTime TBaseConfig::GetLocalFileTime(const std::string& FileName) {
    TPathStat st;
    if (FileName.empty() || PathStat(FileName, st) != 0) return 0;
    return st.writeTime;
}

// Compares the high and then the low halves as unsigned numbers, which orders the times like one
// unsigned 64-bit comparison. The low halves count only when the high ones are equal.
int TBaseConfig::CompareFileTimes(TFileTime Cached, TFileTime Current) {
    const auto cachedHigh = static_cast<uint32_t>(Cached >> 32);
    const auto currentHigh = static_cast<uint32_t>(Current >> 32);
    if (cachedHigh != currentHigh) return currentHigh < cachedHigh ? 1 : -1;
    const auto cachedLow = static_cast<uint32_t>(Cached);
    const auto currentLow = static_cast<uint32_t>(Current);
    if (cachedLow == currentLow) return 0;
    return currentLow < cachedLow ? 1 : -1;
}

bool TBaseConfig::IsLegacyRecord(std::istream& Stream, int64_t Size) {
    const std::streampos position = Stream.tellg();
    Stream.seekg(0, std::ios::end);
    const std::streamoff size = Stream.tellg();
    Stream.seekg(0, std::ios::beg);
    bool result = false;
    // The size is checked first, so the content is read and decoded only for a stream of exactly
    // the expected length.
    if (size == Size) {
        std::string bytes(static_cast<size_t>(size), '\0');
        Stream.read(bytes.data(), size);
        result = true;
        for (const std::string& line : SplitTextLines(ProfileDecodeText(bytes))) {
            if (SameText(line, "[Globals]")) {
                result = false;
                break;
            }
        }
    }
    // The state is cleared before seeking, since seekg does nothing on a stream whose last read
    // failed and the caller's position would be lost.
    Stream.clear();
    Stream.seekg(position);
    return result;
}

std::string TBaseConfig::GetSysIniFileName() {
    return ConfigFilePath(ConfigSubFolder(FSyskonPath, kSysFolderName), kSysIniName);
}

std::string TBaseConfig::GetUserIniFileName() { return ConfigFilePath(GetUserConfigDirectory(), kUserIniName); }

std::string TBaseConfig::GetUserConfigDirectory() {
    // The user is asked for on each call, so the folder and the user file name follow a change of
    // the current user without any update here.
    const std::string user = SystemInfo()->TivonCurrentUser();
    if (FSyskonPath.empty() || user.empty()) return {};
    return NamedSubFolder(ConfigSubFolder(FSyskonPath, kUserFolderName), user);
}

std::string TBaseConfig::GetTemplateDir() {
    if (FSyskonPath.empty()) return {};
    return ConfigSubFolder(ConfigSubFolder(FSyskonPath, kUserFolderName), kTemplateUserName);
}

bool TBaseConfig::IsUserIniFile(const std::string& FileName) {
    return SamePath(FileName, GetUserIniFileName());
}

void TBaseConfig::LoadFile(const std::string& FileName) {
    if (FileName.empty()) return;
    if (!FileExists(FileName)) {
        const std::string templateFile = ConfigFilePath(GetTemplateDir(), NameOf(FileName));
        // The target folder is created only when there is a template to copy. If creating it
        // fails, no error is raised: the file is still missing and the check below ends the load.
        if (FileExists(templateFile) && fileForceDirectories(FolderOf(FileName))) {
            if (int32_t code = fileCopy(templateFile, FileName, true,
                                        IsUserIniFile(FileName) ? kFileCreateOwnerOnly : 0)) {
                throw EAvaConfigError(SysErrorMessage(static_cast<uint32_t>(code)));
            }
        }
    }
    if (!FileExists(FileName)) return;
    // This reference stays valid while RememberFileTime looks up the same entry. The stream works
    // on its own copy of the text, so LoadFromStream cannot alter the cache.
    std::string& cached = FileCacheStream(FileName);
    cached = ReadWholeFile(FileName);
    RememberFileTime(FileName);
    std::istringstream stream(cached);
    LoadFromStream(stream);
}

void TBaseConfig::SaveToFile(const std::string& FileName, const std::string& ConfigTyp) {
    const std::string saved = ChangeFileExt(FileName, kSavedIniExtension);
    // Resolves the name again after the extension changed: if the folder holds "Q_User.ini", that
    // spelling is used rather than a second file "Q_User.INI", and the cache entry is the one
    // LoadFile filled.
    const std::string name = ConfigFilePath(FolderOf(saved), NameOf(saved));
    TKwMemIniFile ini(name);
    // Makes a failed write arrive as an exception, which the handler below shows; the caller of
    // SaveToFile gets none from UpdateFile.
    ini.SetRaiseExceptions(true);
    ini.SetCreateOwnerOnly(IsUserIniFile(FileName));
    ini.WriteString(kGlobalsSection, kConfigTypKey, ConfigTyp);
    WriteToIni(ini, ConfigTyp);
    TStrings lines;
    ini.GetStrings(lines);
    try {
        ini.UpdateFile();
        RememberFileTime(name);
    } catch (std::exception& e) {
        ShowExceptionAt(e, "c_Configurations(2472)");
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // Stored as Windows-1252 bytes with CR LF line ends, because Updated compares this text byte
    // for byte with the raw file.
    FileCacheStream(name) = Utf8ToCp1252(text);
}

bool TBaseConfig::Updated() {
    const std::string name = ConfigFileName();
    const TFileTime current = GetLocalFileTime(name);
    const TFileTime cached = CachedFileTime(name);
    // A different time in either direction counts as a change, so an older file put back is
    // noticed, and so is a deleted one, whose time reads as 0.
    if (CompareFileTimes(cached, current) != 0) return true;
    try {
        const std::string bytes = FileExists(name) ? ReadWholeFile(name) : std::string();
        // With equal times the content decides, which catches a rewrite that kept the time. A
        // missing file counts as empty text.
        return bytes != FileCacheStream(name);
    } catch (std::exception& e) {
        ShowExceptionAt(e, "c_Configurations(3610)");
        // A file that cannot be read is reported to the user and counts as unchanged.
        return false;
    }
}

}  // namespace kw
