// The process's debugger-output channel: every debug line of the framework goes through
// OutputDebugString to one sink, stderr by default, replaceable by a hook (tests record).
// Any thread; an installed hook must be thread-safe.
#pragma once

#include <string_view>

namespace kw {

class IDebugOutput {
public:
    virtual ~IDebugOutput() = default;
    // One message (UTF-8, without line end).
    virtual void Write(std::string_view text) = 0;
};

// Installs a sink (borrowed; it must outlive its use) and returns the one installed before
// (nullptr for the default); nullptr restores the default, which writes the text and a line
// end to stderr.
IDebugOutput* SetDebugOutput(IDebugOutput* sink) noexcept;

// Sends one message to the current sink. Never throws.
void OutputDebugString(std::string_view text) noexcept;

// Breaking into an attached debugger: the hook runs when one is installed; without one (the
// default: no debugger attached) nothing happens. Returns the previous hook.
using TDebuggerBreakHook = void (*)();
TDebuggerBreakHook SetDebuggerBreakHook(TDebuggerBreakHook hook) noexcept;
void DebuggerBreak() noexcept;

}  // namespace kw
