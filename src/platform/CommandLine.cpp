#include "CommandLine.h"

#include <mutex>
#include <optional>

#include "Files.h"

namespace kw {

namespace {

std::mutex g_mu;
std::vector<std::string> g_args;  // guarded by g_mu
// The process's own arguments, read once on first use: they do not change while it runs.
std::optional<std::vector<std::string>> g_processArgs;  // guarded by g_mu

// The kernel's copy of the arguments, NUL after each; empty when it cannot be read.
std::string RawCommandLine()
{
    std::string raw;
    int32_t fd = -1;
    if (FileOpen("/proc/self/cmdline", FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, fd) != 0)
        return raw;
    char buf[4096];
    size_t done = 0;
    while (FileRead(fd, buf, sizeof buf, done) == ERROR_SUCCESS && done > 0) raw.append(buf, done);
    FileClose(fd);
    return raw;
}

std::vector<std::string> ProcessArgs()
{
    const std::string raw = RawCommandLine();
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw, start, end - start);
        start = end + 1;
    }
    return args;
}

}  // namespace

void SetCommandLine(std::vector<std::string> args)
{
    std::lock_guard lock(g_mu);
    g_args = std::move(args);
}

std::vector<std::string> GetCommandLine()
{
    std::lock_guard lock(g_mu);
    if (!g_args.empty()) return g_args;
    if (!g_processArgs) g_processArgs = ProcessArgs();
    return *g_processArgs;
}

int ParamCount()
{
    const auto args = GetCommandLine();
    return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string ParamStr(int i)
{
    const auto args = GetCommandLine();
    if (i < 0 || static_cast<std::size_t>(i) >= args.size()) return {};
    return args[static_cast<std::size_t>(i)];
}

}  // namespace kw
