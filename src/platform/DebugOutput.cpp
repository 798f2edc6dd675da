/*
 * Routes debug text and break requests through two atomically swapped hooks; a null one means
 * stderr for text and nothing for a break.
 */
#include "DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace kw {

namespace {

std::atomic<IDebugOutput*> g_sink{nullptr};
std::atomic<TDebuggerBreakHook> g_break{nullptr};

}  // namespace

IDebugOutput* SetDebugOutput(IDebugOutput* sink) noexcept { return g_sink.exchange(sink, std::memory_order_acq_rel); }

void OutputDebugString(std::string_view text) noexcept
{
    // Loaded once for both test and call, so a concurrent swap cannot null it in between.
    if (IDebugOutput* sink = g_sink.load(std::memory_order_acquire)) {
        try {
            sink->Write(text);
        } catch (...) {
            // a failing sink loses the line, never the caller
        }
        return;
    }
    // The view need not end in NUL, so its length goes along as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

TDebuggerBreakHook SetDebuggerBreakHook(TDebuggerBreakHook hook) noexcept
{
    return g_break.exchange(hook, std::memory_order_acq_rel);
}

void DebuggerBreak() noexcept
{
    if (TDebuggerBreakHook hook = g_break.load(std::memory_order_acquire)) {
        try {
            hook();
        } catch (...) {
            // a failing hook is ignored
        }
    }
}

}  // namespace kw
