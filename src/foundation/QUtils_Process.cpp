/*
 * Connects the framework to the error callback, the UI hook, the debugger state and the open
 * projects. The two currency functions ask the project manager for a project and have a fallback
 * when there is none: the base currency for an id, currency -1 for an amount.
 */
#include "QUtils_Process.h"

#include "ConfigValues.h"
#include "Exception.h"
#include "ProcessState.h"
#include "ProjectDataServices.h"
#include "QUtils_Files.h"
#include "QVars.h"
#include "SamePath.h"
#include "UiHook.h"

namespace kw {

TReportErrorCallback ReportErrorCallback = nullptr;

void ReportErrorHook(const std::string& Msg)
{
    if (!ReportErrorCallback) return;
    // A named object is needed because the callback takes a non-const reference; it must not keep
    // that reference after returning.
    Exception e(Msg);
    ReportErrorCallback(e);
}

void ProcessPendingMessages() { UiHook().ProcessPendingMessages(); }

bool DebugHookActive() { return DebuggerAttached(); }

bool IsUmbrelBrowserModul() { return CurrentModul == t_Modul::UMBRELBrowser; }

bool IsDrevikModul() { return CurrentModul == t_Modul::Drevik; }

int16_t GetIdWaehrungForPath(const std::string& APath)
{
    IConfigValues& config = ConfigValues();
    // Both sides get a closing backslash, so its presence in only one of them does not matter.
    if (SamePath(AddBackslash(APath), AddBackslash(config.ObjektDirectory()))) {
        TProjectManager& manager = ProjectManager();
        if (TProjectInfo* active = manager.ActiveProject()) return active->ProjectData().IdWaehrung();
        if (TProjectInfo* project = manager.GetProject(APath)) return project->ProjectData().IdWaehrung();
    }
    return config.IdBasisWae();
}

void ConvertWaeBetrag(const t_WaeBetrag& Src, const std::string& ProjectPath, t_WaeBetrag& Dst)
{
    // Src and Dst must be different objects, because Dst's currency is overwritten before Src's is
    // compared.
    Dst.Betrag = Src.Betrag.get();
    Dst.IdWaehrung = static_cast<int16_t>(-1);
    TProjectInfo* project = ProjectManager().GetProject(ProjectPath);
    if (!project) return;
    const int16_t currency = project->ProjectData().IdWaehrung();
    if (Src.IdWaehrung.get() == currency) {
        Dst.IdWaehrung = currency;
        return;
    }
    // A project without a converter keeps the amount with currency -1.
    if (ComPtr<IAvaUiValueConverter> converter = project->Converter()) {
        converter->ConvertToProjectCurrency(Src, true, Dst);
    }
}

}  // namespace kw
