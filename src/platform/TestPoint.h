// Named test points: code that tests need to stop at a precise moment (to pause a worker
// process there or to kill it) calls TestPoint("name"). Without an installed hook it does
// nothing. Any thread; the hook must be thread-safe.
#pragma once

namespace kw {

using TTestPointHook = void (*)(const char* name);

// Installs a hook and returns the previous one; nullptr switches test points off.
TTestPointHook SetTestPointHook(TTestPointHook hook) noexcept;

// Calls the installed hook with the point's name.
void TestPoint(const char* name);

}  // namespace kw
