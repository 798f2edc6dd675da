/*
 * Translates access masks into faccessat probes for the effective user, unless an installed
 * checker answers instead.
 */
#include "FileAccessCheck.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace kw {

namespace {

struct Right {
    uint32_t mask;
    int mode;
};
constexpr Right kRights[] = {
    {FILE_GENERIC_READ, R_OK},
    {FILE_GENERIC_WRITE, W_OK},
    {FILE_GENERIC_EXECUTE, X_OK},
};

TFileAccessChecker g_systemChecker;
std::atomic<TFileAccessChecker*> g_checker{nullptr};

}  // namespace

bool TFileAccessChecker::Check(const std::string& Path, uint32_t DesiredAccess, uint32_t& GrantedAccess)
{
    GrantedAccess = 0;
    // A path that cannot be reached means no check ran: false, where a denied right gives true
    // with 0 granted.
    if (Path.empty() || ::faccessat(AT_FDCWD, Path.c_str(), F_OK, AT_EACCESS) != 0) return false;
    for (const Right& r : kRights) {
        // The masks share bits, so only a full match counts: 0x120089 (read) and 0x120116 (write)
        // have 0x120000 in common, and a read request must not probe for write.
        if ((DesiredAccess & r.mask) != r.mask) continue;
        if (::faccessat(AT_FDCWD, Path.c_str(), r.mode, AT_EACCESS) != 0) return true;  // denied: 0
    }
    GrantedAccess = DesiredAccess;
    return true;
}

TFileAccessChecker* SetFileAccessChecker(TFileAccessChecker* checker) noexcept
{
    return g_checker.exchange(checker);
}

bool FileAccessCheck(const std::string& Path, uint32_t DesiredAccess, uint32_t& GrantedAccess)
{
    TFileAccessChecker* c = g_checker.load(std::memory_order_acquire);
    return (c ? *c : g_systemChecker).Check(Path, DesiredAccess, GrantedAccess);
}

}  // namespace kw
