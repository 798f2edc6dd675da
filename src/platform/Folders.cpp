#include "Folders.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include "PathText.h"

namespace kw {

namespace {

constexpr int kFolderCount = 4;

std::mutex g_mu;
std::string g_override[kFolderCount];  // guarded by g_mu

// An environment folder, or empty when unset, empty or relative.
std::string EnvFolder(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    return StripTrailingSlashes(v);
}

std::string HomeFolder()
{
    std::string home = EnvFolder("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384u, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return StripTrailingSlashes(found->pw_dir);
    }
    return {};
}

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
        const std::string home = HomeFolder();
        // Without any home the user's data stays in the temporary folder.
        return home.empty() ? Lookup(TKnownFolder::Temp) : JoinPath(home, ".local/share");
    }
    }
    return {};
}

}  // namespace

std::string GetKnownFolder(TKnownFolder folder)
{
    {
        std::lock_guard lock(g_mu);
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

}  // namespace kw
