// The process-exit hook: the library never ends the process by itself; fatal stops call
// KwExitProcess, which tests replace with a hook that throws. Any thread.
#pragma once

namespace kw {

// A hook either throws or does not return; if it returns, the default exit follows.
using TProcessExitHook = void (*)(int code);

// Installs a hook and returns the previous one; nullptr restores the default, which
// flushes the C streams and ends the process at once (no atexit handlers, no static
// destructors) with the given code.
TProcessExitHook SetProcessExitHook(TProcessExitHook hook) noexcept;

[[noreturn]] void KwExitProcess(int code);

}  // namespace kw
