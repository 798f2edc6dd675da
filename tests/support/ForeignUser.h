// Steps a second, unprivileged user of the machine takes: planting files, folders and links
// in a folder we share with them. Each step runs in a forked child that drops to that user,
// so only root can run them; tests skip with a message otherwise. Header-only; one test
// thread, before other threads exist.
#pragma once

#include <cerrno>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwtest {

// The other user (the usual "nobody").
inline constexpr uid_t kForeignUid = 65534;
inline constexpr gid_t kForeignGid = 65534;

// Why this process cannot act as another user, empty when it can.
inline std::string ForeignUserUnavailable()
{
    return ::geteuid() == 0 ? std::string() : std::string("needs root to act as another user");
}

// Runs step as kForeignUid in a forked child (nothing of this process runs twice: the child
// ends with _exit, so step should only make system calls). True when the child became that
// user and step returned true; false when fork or waiting for the child fails.
inline bool AsForeignUser(const std::function<bool()>& step)
{
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(kForeignGid) == 0 && ::setuid(kForeignUid) == 0 &&
                        step();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lets the other user reach the test's temp folder (search rights only) and makes shared, a
// folder in it, open to all (no sticky bit, as shared project folders usually are). False
// when a chmod fails.
inline bool ShareWithForeignUser(const std::string& tempFolder, const std::string& shared)
{
    return ::chmod(tempFolder.c_str(), 0711) == 0 && ::chmod(shared.c_str(), 0777) == 0;
}

}  // namespace kwtest
