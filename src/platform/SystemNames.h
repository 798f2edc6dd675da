// Names of this machine and of the current user, the id of this process, and whether the
// process runs in a remote session. Each comes from a value set in the process, then an environment
// variable, then the system. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The longest computer name the system gives (the Windows form of a host name).
inline constexpr std::size_t kComputerNameMaxLength = 15;

// The computer's name (KW_MACHINE_NAME, else the host name up to its first '.' and cut to
// kComputerNameMaxLength), made safe as a path component; nullopt when the system does not
// tell it.
std::optional<std::string> GetComputerName();
void SetComputerName(std::string_view name);  // empty removes the value

// The user's name (KW_USER_NAME, else the account of the effective user id), made safe as
// a path component; nullopt when it cannot be told.
std::optional<std::string> GetUserName();
void SetUserName(std::string_view name);  // empty removes the value

// The computer name of the client of a remote session (KW_REMOTE_CLIENT), nullopt when
// the process does not run in one, which is the default.
std::optional<std::string> GetRemoteSessionClientName();
inline bool IsRemoteSession() { return GetRemoteSessionClientName().has_value(); }
// Sets the remote client's name; an empty text removes the value.
void SetRemoteSessionClientName(std::string_view name);

// The system's account entry of the effective user id, fields as the user database holds
// them (not sanitised); nullopt when it has none.
struct TUserAccount {
    std::string name;
    std::string home;
};
std::optional<TUserAccount> CurrentUserAccount();

// The id of the calling process, as the system numbers it.
uint32_t GetCurrentProcessId();

}  // namespace kw
