// The debugger-output channel of the programs (OutputDebugString): one sink, stderr by
// default, replaceable by a hook that tests record. Any thread; the hook must be
// thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kw {

using TDebugOutputHook = std::function<void(std::string_view line)>;

// Writes one line to the sink.
void OutputDebugString(std::string_view line);
// Installs a hook (empty: back to stderr) and returns the one installed before.
TDebugOutputHook SetDebugOutputHook(TDebugOutputHook hook);

}  // namespace kw
