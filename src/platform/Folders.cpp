/*
 * Finds the folders the program reads and writes its data in. GetKnownFolder looks in the table of
 * set values first and leaves the rest to Lookup, which reads the environment afresh at each call,
 * so a changed variable shows at once. The mutex covers that table alone and is let go before
 * Lookup runs. A folder that cannot be told comes back as empty text, so callers test for that.
 */
#include "Folders.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "PathText.h"
#include "SystemNames.h"

namespace kw {

namespace {

// Must match the number of TKnownFolder values, which index g_override directly: a folder added
// there without raising this would reach past the array.
constexpr int kFolderCount = 5;

std::mutex g_mu;
std::string g_override[kFolderCount];  // guarded by g_mu

// An environment folder, or empty when unset, empty or relative.
std::string EnvFolder(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    return StripTrailingSlashes(v);
}

}  // namespace

std::string GetHomeFolder()
{
    std::string home = EnvFolder("HOME");
    if (!home.empty()) return home;
    // rfind from position 0 can match only at the start, so this accepts absolute homes alone.
    if (auto account = CurrentUserAccount(); account && account->home.rfind('/', 0) == 0) {
        return StripTrailingSlashes(account->home);
    }
    return {};
}

namespace {

std::string Lookup(TKnownFolder folder)
{
    switch (folder) {
    case TKnownFolder::Temp: {
        std::string f = EnvFolder("TMPDIR");
        return f.empty() ? kDefaultTempFolder : f;
    }
    case TKnownFolder::CommonAppData: {
        std::string f = EnvFolder("KW_COMMON_APPDATA");
        return f.empty() ? kDefaultCommonAppDataFolder : f;
    }
    case TKnownFolder::Windows: {
        std::string f = EnvFolder("KW_WINDOWS_DIR");
        return f.empty() ? kDefaultWindowsFolder : f;
    }
    case TKnownFolder::UserData: {
        std::string f = EnvFolder("XDG_DATA_HOME");
        if (!f.empty()) return f;
        const std::string home = GetHomeFolder();
        // Without any home the user's data stays in the temporary folder.
        return home.empty() ? Lookup(TKnownFolder::Temp) : JoinPath(home, ".local/share");
    }
    case TKnownFolder::UserConfig: {
        std::string f = EnvFolder("XDG_CONFIG_HOME");
        if (!f.empty()) return f;
        const std::string home = GetHomeFolder();
        return home.empty() ? std::string() : JoinPath(home, ".config");
    }
    }
    return {};
}

}  // namespace

std::string GetKnownFolder(TKnownFolder folder)
{
    {
        std::lock_guard lock(g_mu);
        // The reference holds only under the lock; the return copies the text before the lock
        // goes.
        const std::string& set = g_override[static_cast<int>(folder)];
        if (!set.empty()) return set;
    }
    return Lookup(folder);
}

void SetKnownFolder(TKnownFolder folder, std::string_view path)
{
    std::lock_guard lock(g_mu);
    g_override[static_cast<int>(folder)] = path.empty() ? std::string() : StripTrailingSlashes(path);
}

std::string GetCurrentFolder()
{
    char buf[PATH_MAX];
    // Linux can report a folder outside the process's root as "(unreachable)/...", so success
    // alone does not mean an absolute path.
    if (!::getcwd(buf, sizeof buf) || buf[0] != '/') return {};
    return StripTrailingSlashes(buf);
}

std::string AbsoluteFromCurrentFolder(std::string_view path)
{
    if (!path.empty() && path.front() == '/') return std::string(path);
    const std::string current = GetCurrentFolder();
    return current.empty() ? std::string() : JoinPath(current, path);
}

}  // namespace kw
