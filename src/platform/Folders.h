// The well-known folders. Each is found in this order: a value set in the process
// (SetKnownFolder), an environment variable, a default. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace kw {

enum class TKnownFolder {
    Temp,           // TMPDIR, else kDefaultTempFolder
    CommonAppData,  // KW_COMMON_APPDATA, else kDefaultCommonAppDataFolder
    Windows,        // KW_WINDOWS_DIR, else kDefaultWindowsFolder
    UserData,       // XDG_DATA_HOME, else $HOME/.local/share, else the home of the account
    UserConfig,     // XDG_CONFIG_HOME, else $HOME/.config (home as for UserData), else empty
};

inline constexpr char kDefaultTempFolder[] = "/tmp";
// Where the installations of all users keep their shared settings.
inline constexpr char kDefaultCommonAppDataFolder[] = "/var/lib";
// Where system-wide settings files are read from when they are named without folder.
inline constexpr char kDefaultWindowsFolder[] = "/etc";

// The folder without trailing '/'. Environment values that are empty or not absolute
// are ignored (a relative folder would depend on the working folder).
std::string GetKnownFolder(TKnownFolder folder);
// Sets the in-process value; an empty text removes it.
void SetKnownFolder(TKnownFolder folder, std::string_view path);

// The user's home: $HOME when absolute, else the home of the account; empty when neither
// is known.
std::string GetHomeFolder();

// The process's current working folder without trailing '/' (the root stays "/"); empty
// when it cannot be told (removed, or too long).
std::string GetCurrentFolder();
// The path itself when absolute, else the path taken from the current folder; empty when
// it is relative and the current folder cannot be told.
std::string AbsoluteFromCurrentFolder(std::string_view path);

inline std::string GetTempFolder() { return GetKnownFolder(TKnownFolder::Temp); }
inline std::string GetCommonAppDataFolder() { return GetKnownFolder(TKnownFolder::CommonAppData); }
inline std::string GetWindowsFolder() { return GetKnownFolder(TKnownFolder::Windows); }
inline std::string GetUserDataFolder() { return GetKnownFolder(TKnownFolder::UserData); }
inline std::string GetUserConfigFolder() { return GetKnownFolder(TKnownFolder::UserConfig); }

}  // namespace kw
