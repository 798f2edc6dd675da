// QUtils' services around errors, the message queue, the debugger, the running module and the
// currency of a project path. Called on the thread that uses the framework.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "QTypen.h"
#include "c_ModuleInstance.h"

namespace kw {

// Receives the errors ReportErrorHook reports; empty at load, assigned only by the embedding
// program.
using TReportErrorCallback = void (*)(std::exception& E);
extern TReportErrorCallback ReportErrorCallback;

// Hands a temporary Exception with Msg to ReportErrorCallback when one is assigned (it is freed
// afterwards, also when the callback raises); nothing otherwise.
void ReportErrorHook(const std::string& Msg);

// Removes and dispatches the thread's waiting window messages through the UI hook; the headless
// default has no message queue and returns at once.
void ProcessPendingMessages();
// True while a debugger is attached to the process.
bool DebugHookActive();

// CurrentModul is UMBRELBrowser / Drevik.
bool IsUmbrelBrowserModul();
bool IsDrevikModul();

// The currency id of a project path: for the current project folder (ObjektDirectory) that of
// the active project, else of the project opened for the path; for every other path, and when
// none is found, the base currency IdBasisWae. Paths compare as the same file (SamePath).
int16_t GetIdWaehrungForPath(const std::string& APath);
// Dst := Src's amount with currency -1; with a project opened for ProjectPath, its currency when
// Src already has it, else the project's converter's conversion (nothing without a converter).
void ConvertWaeBetrag(const t_WaeBetrag& Src, const std::string& ProjectPath, t_WaeBetrag& Dst);

}  // namespace kw
