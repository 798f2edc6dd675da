// Whether the current process may read, write or execute a file, in the access masks of the
// system the framework was written for. The default asks the file system for the effective
// user's rights; tests install a checker of their own (a process running as root is granted
// everything). Any thread; an installed checker must be thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The generic file rights as access masks.
inline constexpr uint32_t FILE_GENERIC_READ = 0x120089;
inline constexpr uint32_t FILE_GENERIC_WRITE = 0x120116;
inline constexpr uint32_t FILE_GENERIC_EXECUTE = 0x1200A0;
inline constexpr uint32_t FILE_ALL_ACCESS = 0x1F01FF;

class TFileAccessChecker {
public:
    virtual ~TFileAccessChecker() = default;
    // Checks the rights of DesiredAccess on an existing file or folder. True when the check ran:
    // GrantedAccess is then DesiredAccess when every generic right asked for (read, write,
    // execute) is granted, else 0. False when the check could not run (GrantedAccess 0).
    virtual bool Check(const std::string& Path, uint32_t DesiredAccess, uint32_t& GrantedAccess);
};

// Installs a checker (borrowed; it must outlive its use) and returns the previous one; nullptr
// returns to the system's.
TFileAccessChecker* SetFileAccessChecker(TFileAccessChecker* checker) noexcept;
// The installed checker's answer.
bool FileAccessCheck(const std::string& Path, uint32_t DesiredAccess, uint32_t& GrantedAccess);

}  // namespace kw
