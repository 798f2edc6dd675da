// The frame around every pass that reads a database that may be damaged (conversions, rebuilds,
// the key check of a first opener): a fatal stop of the key engine inside it raises
// ERepairFatalStop instead of ending the process, so that the pass fails and the caller repairs.
// The kernel's one thread.
#pragma once

#include "ProcessExit.h"
#include "Exception.h"

namespace kw {

class ERepairFatalStop : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void ThrowRepairFatalStop(int code);

class TRepairExitScope {
public:
    TRepairExitScope() : FPrevious(SetProcessExitHook(&ThrowRepairFatalStop)) {}
    ~TRepairExitScope() { SetProcessExitHook(FPrevious); }
    TRepairExitScope(const TRepairExitScope&) = delete;
    TRepairExitScope& operator=(const TRepairExitScope&) = delete;

private:
    TProcessExitHook FPrevious;
};

}  // namespace kw
