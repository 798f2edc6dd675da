#include "Modules.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kw {

namespace {

thread_local std::string t_lastError;

std::mutex g_ownPathMu;
std::string g_ownPath;  // guarded by g_ownPathMu

void SetError(const char* fallback)
{
    const char* e = dlerror();
    t_lastError = e ? e : fallback;
}

// The loader opens the file before it can tell it is no module, and an open of a pipe
// waits for a writer: anything that exists and is not a regular file is refused first.
// A missing file is left to the loader, whose text says so.
bool ExistsAsOtherThanFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Why path is not one the loader may be given; empty when it is.
std::string RefusalOf(const std::string& path)
{
    if (path.empty() || path.find('/') == std::string::npos) return "module name without folder refused: " + path;
    // A relative path would load whatever the working folder holds at that moment.
    if (path.front() != '/') return "module path not absolute refused: " + path;
    if (path.find('\0') != std::string::npos) return "module name contains a NUL character";
    if (ExistsAsOtherThanFile(path)) return "not a module file: " + path;
    return {};
}

}  // namespace

namespace {

// Modules loaded through a checked descriptor. The loader knows such a module by the name
// /proc/self/fd/N and matches later loads by that name first: the descriptor stays open while
// the module is loaded through it, so N names no other file meanwhile. A number whose name
// may outlive its descriptor (the module stayed loaded through another load) is never used
// again.
struct TTrustedLoad {
    HMODULE Module;
    int Fd;
    int Loads;
};
std::mutex g_trustedMu;
std::map<std::pair<dev_t, ino_t>, TTrustedLoad> g_trusted;  // guarded by g_trustedMu
std::set<int> g_burnedFds;                                  // guarded by g_trustedMu

std::string FdName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool TrustedOwner(const struct stat& st)
{
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Moves fd off the numbers whose names the loader may still know; -1 when it cannot.
int UnburnedFd(int fd)
{
    std::vector<int> skipped;
    while (fd >= 0 && g_burnedFds.count(fd) != 0) {
        skipped.push_back(fd);
        fd = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
    }
    for (const int s : skipped) ::close(s);
    return fd;
}

}  // namespace

HMODULE LoadTrustedModule(std::string_view folder, std::string_view name)
{
    const std::string f(folder), n(name);
    if (f.empty() || f.front() != '/' || n.empty() || n.find('/') != std::string::npos ||
        f.find('\0') != std::string::npos || n.find('\0') != std::string::npos) {
        t_lastError = "module path refused: " + f + "/" + n;
        return nullptr;
    }
    const int dirFd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        t_lastError = "module folder cannot be opened: " + f;
        return nullptr;
    }
    struct stat st{};
    if (::fstat(dirFd, &st) != 0 || !TrustedOwner(st)) {
        ::close(dirFd);
        t_lastError = "module folder is another user's or writable by others: " + f;
        return nullptr;
    }
    // No link and no pipe: O_NONBLOCK keeps a FIFO from holding the open.
    int fd = ::openat(dirFd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dirFd);
    if (fd < 0) {
        t_lastError = (errno == ELOOP ? "module file is a link: " : "module file cannot be opened: ") + f + "/" + n;
        return nullptr;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TrustedOwner(st)) {
        ::close(fd);
        t_lastError = (S_ISREG(st.st_mode) ? "module file is another user's or writable by others: "
                                           : "module file is not a regular file: ") +
                      f + "/" + n;
        return nullptr;
    }

    std::lock_guard lock(g_trustedMu);
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (auto it = g_trusted.find(id); it != g_trusted.end()) {
        // Loaded through an earlier descriptor of the same file: one more load of it.
        ::close(fd);
        dlerror();
        void* h = dlopen(FdName(it->second.Fd).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            SetError("the module cannot be loaded");
            return nullptr;
        }
        ++it->second.Loads;
        return h;
    }
    fd = UnburnedFd(fd);
    if (fd < 0) {
        t_lastError = "no descriptor left to load the module";
        return nullptr;
    }
    dlerror();
    void* h = dlopen(FdName(fd).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        SetError("the module cannot be loaded");
        ::close(fd);
        return nullptr;
    }
    g_trusted.emplace(id, TTrustedLoad{h, fd, 1});
    return h;
}

namespace {

// Accounts for one released load of a module loaded through a descriptor.
void ReleaseTrustedLoad(HMODULE module)
{
    std::lock_guard lock(g_trustedMu);
    for (auto it = g_trusted.begin(); it != g_trusted.end(); ++it) {
        if (it->second.Module != module) continue;
        if (--it->second.Loads > 0) return;
        const int fd = it->second.Fd;
        g_trusted.erase(it);
        // Still loaded through another load: the loader keeps knowing the name.
        if (void* still = dlopen(FdName(fd).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
            dlclose(still);
            g_burnedFds.insert(fd);
        } else {
            dlerror();
        }
        ::close(fd);
        return;
    }
}

}  // namespace

HMODULE LoadModule(std::string_view path)
{
    const std::string p(path);
    if (std::string refusal = RefusalOf(p); !refusal.empty()) {
        t_lastError = std::move(refusal);
        return nullptr;
    }
    dlerror();
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) SetError("the module cannot be loaded");
    return h;
}

void* BindFunction(HMODULE module, const char* name)
{
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

bool ReleaseModule(HMODULE module)
{
    if (!module) return true;
    dlerror();
    if (dlclose(module) != 0) {
        SetError("the module cannot be released");
        return false;
    }
    ReleaseTrustedLoad(module);
    return true;
}

bool IsModuleLoaded(std::string_view path)
{
    const std::string p(path);
    if (!RefusalOf(p).empty()) return false;
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!h) {
        dlerror();
        return false;
    }
    dlclose(h);  // drops the reference the probe added
    return true;
}

std::string LastModuleError() { return t_lastError; }

namespace {

// The loader reports the main program under the name it was started by (relative to a
// working folder that may have changed since), so it is recognised by its segments.
bool InMainProgram(const void* address)
{
    struct Probe {
        uintptr_t address;
        bool found;
    } probe{reinterpret_cast<uintptr_t>(address), false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* p = static_cast<Probe*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (p->address >= start && p->address < start + ph.p_memsz) p->found = true;
            }
            return 1;  // the main program is always the first entry
        },
        &probe);
    return probe.found;
}

}  // namespace

std::string ModulePathOf(const void* address)
{
    char resolved[PATH_MAX];
    if (InMainProgram(address)) {
        return realpath("/proc/self/exe", resolved) ? std::string(resolved) : std::string();
    }
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string();
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string OwnModulePath()
{
    {
        std::lock_guard lock(g_ownPathMu);
        if (!g_ownPath.empty()) return g_ownPath;
    }
    return ModulePathOf(reinterpret_cast<const void*>(&OwnModulePath));
}

void SetOwnModulePath(std::string_view path)
{
    std::lock_guard lock(g_ownPathMu);
    g_ownPath = path;
}

}  // namespace kw

namespace kw {

std::vector<std::string> LibrarySearchFolders()
{
    std::vector<std::string> folders;
    const char* value = std::getenv("KW_DLL_PATH");
    if (value == nullptr) return folders;
    std::string_view rest(value);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        if (!part.empty() && part.front() == '/') folders.emplace_back(part);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

}  // namespace kw
