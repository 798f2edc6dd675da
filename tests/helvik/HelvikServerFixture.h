// The fixture of the tests that drive the program Helvik through worker clients: private
// socket, per-user and all-users folders, and helpers to run the program and to see a
// process end. One test thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ComLocalServer.h"
#include "Helvik_TLB.h"
#include "HelvikTestSupport.h"
#include "PrivateProfile.h"
#include "WorkerClient.h"

extern char** environ;

namespace kw {

// Runs the program (by default the built one) with arg and returns its exit status.
inline int RunHelvik(const std::string& arg, std::string program = KW_HELVIK_PATH)
{
    std::string a = arg;
    char* argv[] = {program.data(), a.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the process ends within the limit (a guard against a hang, not a sleep).
inline bool Ends(int pid)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;  // gone already
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, 60000);
    ::close(fd);
    return n == 1;
}

// Private folders of one test: sockets, per-user and all-users data; no library path.
class HelvikServerTest : public ::testing::Test {
protected:
    HelvikServerTest()
        : runtime_("XDG_RUNTIME_DIR", MakeFolder("run")),
          data_("XDG_DATA_HOME", MakeFolder("data")),
          common_("KW_COMMON_APPDATA", MakeFolder("common")),
          path_("KW_DLL_PATH", nullptr)
    {
    }
    std::string MakeFolder(const std::string& name)
    {
        const std::string f = dir_.file(name);
        std::filesystem::create_directory(f);
        ::chmod(f.c_str(), 0700);
        return f;
    }
    kwtest::TempDir dir_;
    kwtest::ScopedEnv runtime_, data_, common_, path_;
};

}  // namespace kw
