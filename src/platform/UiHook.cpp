/*
 * Routes each request to the user through the hook that is current at that moment. The free
 * functions call UiHook(), which yields the installed hook or, when the pointer is null, a single
 * HeadlessUi. The headless answers are computed by the Default*Result functions, written as one
 * line by LogLine and returned without waiting for anyone. The hook pointer and the application
 * handle are atomics, while the title and the log each have a mutex; no function here holds both
 * mutexes at once.
 */
#include "UiHook.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "Files.h"

namespace kw {

namespace {

HeadlessUi& TheHeadlessUi()
{
    // Built on the first call; the language makes that initialisation safe when several threads
    // arrive together.
    static HeadlessUi ui;
    return ui;
}

std::atomic<IUiHook*> g_hook{nullptr};
std::atomic<HWND> g_appHandle{0};
std::mutex g_titleMu;
std::string g_title;  // guarded by g_titleMu
std::mutex g_logMu;

// One log line per call: line breaks of the text are written as \r and \n.
std::string OneLine(std::string_view s)
{
    // Without this, a message holding a line break would look like several log entries.
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void WriteAll(int fd, const std::string& line)
{
    // write may take only part of the line, so the loop continues from where it stopped. An error
    // or a zero result ends it and drops the rest, as logging reports no failure to its caller.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void LogLine(const std::string& line)
{
    // Held over both outputs, so lines from different threads do not mix and keep the same order
    // on stderr and in the file.
    std::lock_guard lock(g_logMu);
    WriteAll(STDERR_FILENO, line);
    // The log file is named by whoever runs us, in a folder others may write to: only a
    // regular file of ours is written (a link, a pipe or another user's file at the name is
    // refused at once, and the line only goes to stderr); a new file is private to the user.
    if (const char* path = std::getenv("KW_UI_LOG"); path && *path) FileAppendPrivate(path, line);
}

const char* DlgTypeName(TMsgDlgType t)
{
    switch (t) {
    case TMsgDlgType::mtWarning: return "warning";
    case TMsgDlgType::mtError: return "error";
    case TMsgDlgType::mtInformation: return "information";
    case TMsgDlgType::mtConfirmation: return "confirmation";
    case TMsgDlgType::mtCustom: return "custom";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "?";
}

}  // namespace

// These base versions are not pure, so a hook that implements only the required methods still
// behaves as a program without forms.
void IUiHook::PerformOnForms(uint32_t, intptr_t, intptr_t, HWND) {}
void IUiHook::PostToMainForm(uint32_t, intptr_t, intptr_t) {}
intptr_t IUiHook::SendToMainForm(uint32_t, intptr_t, intptr_t) { return 0; }
int IUiHook::ScreenWidth() { return kHeadlessScreenWidth; }
int IUiHook::ScreenHeight() { return kHeadlessScreenHeight; }
int IUiHook::ScreenPixelsPerInch() { return kHeadlessScreenPixelsPerInch; }

// The exchange makes replacing the hook and learning the previous one a single step. It does not
// wait for calls already running in the old hook, so that object must stay alive until they have
// returned.
IUiHook* SetUiHook(IUiHook* hook) noexcept { return g_hook.exchange(hook, std::memory_order_acq_rel); }

IUiHook& UiHook() noexcept
{
    IUiHook* h = g_hook.load(std::memory_order_acquire);
    return h ? *h : TheHeadlessUi();
}

int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t flags)
{
    return UiHook().MessageBox(owner, text, caption, flags);
}

int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)
{
    return UiHook().MessageDlg(text, type, buttons, helpCtx);
}

void ShowExceptionDialog(std::string_view message) { UiHook().ShowException(message); }

HWND GetActiveWindow() { return UiHook().ActiveWindow(); }
void PostToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam) { UiHook().PostToMainForm(message, wParam, lParam); }
intptr_t SendToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    return UiHook().SendToMainForm(message, wParam, lParam);
}

int CheckListDialog(const TCheckListDialog& dialog, std::vector<bool>& checked)
{
    return UiHook().CheckListDialog(dialog, checked);
}

bool ApplicationTerminated() { return UiHook().ApplicationTerminated(); }

int IUiHook::CheckListDialog(const TCheckListDialog& dialog, std::vector<bool>& checked)
{
    std::string line = "[ui] check list " + OneLine(dialog.caption) + ":";
    for (const std::string& item : dialog.items) line += " [ ] " + OneLine(item);
    LogLine(line + " (answer " + std::to_string(mrCancel) + ")\n");
    // The states are reset on cancel too, so the caller finds one entry per item whatever the
    // vector held before.
    checked.assign(dialog.items.size(), false);
    return mrCancel;
}

HWND GetApplicationHandle() noexcept { return g_appHandle.load(); }
void SetApplicationHandle(HWND handle) noexcept { g_appHandle.store(handle); }

std::string GetApplicationTitle()
{
    // The title is returned as a copy made under the lock; a reference could be read while another
    // thread assigns a new title.
    std::lock_guard lock(g_titleMu);
    return g_title;
}

void SetApplicationTitle(std::string_view title)
{
    std::lock_guard lock(g_titleMu);
    g_title = title;
}

// The low four bits select the row and the default-button bits the column. Flags 0x104 give row 4
// and column 1, so IDNO; 0x201 gives row 1 and column 2, which is empty, so the first button,
// IDOK.
int DefaultMessageBoxResult(uint32_t flags) noexcept
{
    static constexpr int kButtons[7][3] = {
        {IDOK, 0, 0},                          // MB_OK
        {IDOK, IDCANCEL, 0},                   // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},          // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},               // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                      // MB_YESNO
        {IDRETRY, IDCANCEL, 0},                // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},    // MB_CANCELTRYCONTINUE
    };
    uint32_t type = flags & MB_TYPEMASK;
    if (type > 6) type = 0;  // unknown sets show OK, as the system box does
    const uint32_t index = (flags & MB_DEFMASK) >> 8;
    // MB_DEFBUTTON4 gives index 3, past the three columns, so the range must be tested before the
    // table is read. A zero marks an unused place, which works because no button ID is 0.
    if (index < 3 && kButtons[type][index] != 0) return kButtons[type][index];
    return kButtons[type][0];
}

// Yes, No and Cancel together give mrYes; No and Cancel without Yes give mrNo, because mbNo comes
// first in the table. The order of the entries decides, so a new button belongs at its place in
// that order.
int DefaultMessageDlgResult(TMsgDlgButtons buttons) noexcept
{
    if (buttons & mbOK) return mrOk;
    if (buttons & mbYes) return mrYes;
    if (buttons & mbRetry) return mrRetry;
    static constexpr struct {
        TMsgDlgButtons button;
        int result;
    } kOrder[] = {{mbNo, mrNo},       {mbCancel, mrCancel}, {mbAbort, mrAbort},     {mbIgnore, mrIgnore},
                  {mbAll, mrAll},     {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}, {mbHelp, mrHelp},
                  {mbClose, mrClose}};
    for (const auto& b : kOrder) {
        if (buttons & b.button) return b.result;
    }
    return mrNone;
}

int HeadlessUi::MessageBox(HWND /*owner*/, std::string_view text, std::string_view caption, uint32_t flags)
{
    const int result = DefaultMessageBoxResult(flags);
    char head[64];
    // Only the numbers go through the fixed buffer; caption and text may have any length and are
    // joined as strings below. Flags 0x24 produce "[ui] message box (flags 0x24, answer 6) "
    // before the caption.
    std::snprintf(head, sizeof head, "[ui] message box (flags 0x%X, answer %d) ", flags, result);
    LogLine(head + OneLine(caption) + ": " + OneLine(text) + "\n");
    return result;
}

int HeadlessUi::MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/)
{
    const int result = DefaultMessageDlgResult(buttons);
    char head[96];
    std::snprintf(head, sizeof head, "[ui] message dialog (%s, buttons 0x%X, answer %d): ", DlgTypeName(type), buttons,
                  result);
    LogLine(head + OneLine(text) + "\n");
    return result;
}

void HeadlessUi::ShowException(std::string_view message)
{
    // GetApplicationTitle has released its lock by the time LogLine takes the log lock. There is
    // no button to choose here, so the line carries no answer.
    LogLine("[ui] exception dialog " + OneLine(GetApplicationTitle()) + ": " + OneLine(message) + "\n");
}

}  // namespace kw
