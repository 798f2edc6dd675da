/*
 * Keeps one process-wide hook in an atomic pointer; TestPoint loads it once and calls that same
 * copy.
 */
#include "TestPoint.h"

#include <atomic>

namespace kw {

namespace {
std::atomic<TTestPointHook> g_hook{nullptr};
}

TTestPointHook SetTestPointHook(TTestPointHook hook) noexcept
{
    return g_hook.exchange(hook);
}

void TestPoint(const char* name)
{
    if (const TTestPointHook hook = g_hook.load(std::memory_order_acquire)) hook(name);
}

}  // namespace kw
