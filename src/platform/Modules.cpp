#include "Modules.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
