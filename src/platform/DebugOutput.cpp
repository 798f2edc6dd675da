#include "DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace kw {

namespace {
std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}
TDebugOutputHook& Hook()
{
    static TDebugOutputHook hook;
    return hook;
}
}  // namespace

void OutputDebugString(std::string_view line)
{
    TDebugOutputHook hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        hook = Hook();
    }
    if (hook) {
        hook(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

TDebugOutputHook SetDebugOutputHook(TDebugOutputHook hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    TDebugOutputHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

}  // namespace kw
