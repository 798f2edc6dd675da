// Another user of the same machine, for tests of shared folders: a step runs in a forked
// child that has dropped to an unprivileged user and group, as a second person planting files
// in a folder open to all. Needs root; tests skip with OtherUserMissing() otherwise.
// Header-only; call from the test thread before other threads exist.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace kwtest {

// The user and group the child becomes.
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

// Why another user cannot be played here; empty when it can.
inline std::string OtherUserMissing()
{
    return ::geteuid() == 0 ? std::string() : std::string("playing another user needs root");
}

// Runs step as the other user; true when it returned true. The child only makes system calls
// and ends with _exit, so nothing of the test's state runs twice.
inline bool AsOtherUser(const std::function<bool()>& step)
{
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kOtherGid) == 0 && ::setuid(kOtherUid) == 0;
        ::_exit(dropped && step() ? 0 : 1);
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kwtest
