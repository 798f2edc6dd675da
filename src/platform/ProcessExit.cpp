/*
 * One atomic slot holds the hook; an exit calls it first and falls through to the default ending
 * when it returns.
 */
#include "ProcessExit.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace kw {

namespace {
std::atomic<TProcessExitHook> g_exitHook{nullptr};
}

TProcessExitHook SetProcessExitHook(TProcessExitHook hook) noexcept { return g_exitHook.exchange(hook); }

void KwExitProcess(int code)
{
    if (TProcessExitHook hook = g_exitHook.load()) {
        hook(code);
    }
    // _exit skips the stdio flush, so buffered output would be lost without this call.
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace kw
