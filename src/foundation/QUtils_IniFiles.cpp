/*
 * Takes the message texts of both ini classes from cLoadStr and shows errors in the module dialog
 * for one, a system-modal box for the other.
 */
#include "QUtils_IniFiles.h"

#include "QUtils_Modul.h"
#include "UiHook.h"

namespace kw {

std::string TKwIniFile::GetErrorText(int32_t Id) { return cLoadStr(Id); }

void TKwIniFile::ShowError(const std::string& Msg) { ModulMessageDlg(Msg, 0, 'E'); }

std::string TKwMemIniFile::GetErrorText(int32_t Id) { return cLoadStr(Id); }

void TKwMemIniFile::ShowError(const std::string& Msg)
{
    MessageBox(0, Msg, kMemIniErrorCaption, MB_SYSTEMMODAL | MB_ICONERROR);
}

}  // namespace kw
