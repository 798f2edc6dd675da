/*
 * Answers each name query from a list of sources and takes the first one that is not empty.
 * FromSetOrEnv covers the sources that the three names share, and the getters add their own system
 * lookup where there is one. The set values live in g_set, and g_mu is held only while they are
 * read or written.
 */
#include "SystemNames.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include "PathText.h"

namespace kw {

namespace {

struct Names {
    std::string computer, user, remote;
};

std::mutex g_mu;
Names g_set;  // guarded by g_mu

// The member pointer selects the name. An empty set value or an empty variable counts as absent,
// so the search goes on.
std::optional<std::string> FromSetOrEnv(const std::string Names::*field, const char* env)
{
    {
        std::lock_guard lock(g_mu);
        if (!(g_set.*field).empty()) return SanitizePathComponent(g_set.*field);
    }
    if (const char* v = std::getenv(env); v && *v) return SanitizePathComponent(v);
    return std::nullopt;
}

void Set(std::string Names::*field, std::string_view value)
{
    std::lock_guard lock(g_mu);
    g_set.*field = value;
}

}  // namespace

std::optional<std::string> GetComputerName()
{
    if (auto n = FromSetOrEnv(&Names::computer, "KW_MACHINE_NAME")) return n;
    // The array is zeroed and its last byte is withheld from gethostname, so the name stays
    // terminated even when it is cut.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return std::nullopt;
    std::string name(host);
    // The Windows form of the name: up to the first '.', at most 15 characters.
    name = name.substr(0, name.find('.')).substr(0, kComputerNameMaxLength);
    // A host name that starts with '.' leaves nothing after the cut.
    if (name.empty()) return std::nullopt;
    return SanitizePathComponent(name);
}

void SetComputerName(std::string_view name) { Set(&Names::computer, name); }

std::optional<std::string> GetUserName()
{
    if (auto n = FromSetOrEnv(&Names::user, "KW_USER_NAME")) return n;
    if (auto account = CurrentUserAccount(); account && !account->name.empty()) {
        return SanitizePathComponent(account->name);
    }
    return std::nullopt;
}

void SetUserName(std::string_view name) { Set(&Names::user, name); }

std::optional<std::string> GetRemoteSessionClientName()
{
    return FromSetOrEnv(&Names::remote, "KW_REMOTE_CLIENT");
}

void SetRemoteSessionClientName(std::string_view name) { Set(&Names::remote, name); }

std::optional<TUserAccount> CurrentUserAccount()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit; the fixed size then applies.
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384u, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    // The fields point into buf, which dies on return, so they are copied into strings here.
    return TUserAccount{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace kw
