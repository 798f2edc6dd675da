// The one door to the user: message boxes, message dialogs and the exception dialog go
// through an installable hook, as do the active window and the application handle. The
// headless default answers each box with its default button and logs the text (stderr
// and the file named by KW_UI_LOG). Any thread; the hook itself must be thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Window handles are 32-bit tokens, as the host passes them.
using HWND = uint32_t;

// Message box flags and results (Windows numbers).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFBUTTON4 = 0x300;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
inline constexpr uint32_t MB_APPLMODAL = 0x0000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Message dialogs: kind, button set (bit mask) and modal results.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

using TMsgDlgButtons = uint32_t;
inline constexpr TMsgDlgButtons mbYes = 1u << 0;
inline constexpr TMsgDlgButtons mbNo = 1u << 1;
inline constexpr TMsgDlgButtons mbOK = 1u << 2;
inline constexpr TMsgDlgButtons mbCancel = 1u << 3;
inline constexpr TMsgDlgButtons mbAbort = 1u << 4;
inline constexpr TMsgDlgButtons mbRetry = 1u << 5;
inline constexpr TMsgDlgButtons mbIgnore = 1u << 6;
inline constexpr TMsgDlgButtons mbAll = 1u << 7;
inline constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
inline constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
inline constexpr TMsgDlgButtons mbHelp = 1u << 10;
inline constexpr TMsgDlgButtons mbClose = 1u << 11;

inline constexpr int mrNone = 0;
inline constexpr int mrOk = IDOK;
inline constexpr int mrCancel = IDCANCEL;
inline constexpr int mrAbort = IDABORT;
inline constexpr int mrRetry = IDRETRY;
inline constexpr int mrIgnore = IDIGNORE;
inline constexpr int mrYes = IDYES;
inline constexpr int mrNo = IDNO;
inline constexpr int mrClose = 8;
inline constexpr int mrHelp = 9;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// A modal dialog of check boxes (unchecked at start) above a panel of buttons, with the
// layout figures of the form it stands for (pixels). Shown by IUiHook::CheckListDialog.
struct TCheckListDialog {
    HWND owner = 0;                    // the form it is centred on
    std::string caption;
    std::vector<std::string> items;    // one check box each, in order
    std::vector<std::string> buttons;  // left to right; the last one is OK, the one before Cancel
    int itemLeft = 0;
    int itemTop = 0;                   // of the first box
    int itemPitch = 0;                 // from one box's top to the next
    int itemWidth = 0;
    int panelHeight = 0;               // the button panel at the bottom
    int clientHeight = 0;
};

class IUiHook {
public:
    virtual ~IUiHook() = default;
    // Texts are UTF-8. Returns the ID* of the chosen button.
    virtual int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t flags) = 0;
    // Returns the mr* of the chosen button.
    virtual int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) = 0;
    // The application's standard exception dialog for an exception with this message.
    virtual void ShowException(std::string_view message) = 0;
    // The calling thread's active window; 0 when none.
    virtual HWND ActiveWindow() = 0;
    // Delivers a window message synchronously to every form of the application except
    // `except` (0 excepts none), in the application's form order. Headless: there are no forms.
    virtual void PerformOnForms(uint32_t message, intptr_t wParam, intptr_t lParam, HWND except);
    // Posts a window message to the application's main window when there is one (returns at
    // once; the main window handles it later). Headless: there is no main window.
    virtual void PostToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam);
    // Sends a window message to the application's main window and returns once it was handled,
    // with the handler's result, so lParam may point at the caller's data; 0 when there is no
    // main window (headless: there is none, nothing is sent).
    virtual intptr_t SendToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam);
    // The screen's size in pixels and its vertical pixels per logical inch.
    virtual int ScreenWidth();
    virtual int ScreenHeight();
    virtual int ScreenPixelsPerInch();

    // --- check-list dialog and application state -------------------------------------
    // Shows the dialog; returns mrOk or mrCancel and, for mrOk, the boxes' states in order
    // in checked (one per item). The default logs the dialog and answers mrCancel.
    virtual int CheckListDialog(const TCheckListDialog& dialog, std::vector<bool>& checked);
    // True while the application object is terminating. The default: false.
    virtual bool ApplicationTerminated() { return false; }
    // Dispatches the thread's waiting window messages. The default: none wait, nothing to do.
    virtual void ProcessPendingMessages() {}
};

// The screen of the headless default.
inline constexpr int kHeadlessScreenWidth = 1024;
inline constexpr int kHeadlessScreenHeight = 768;
inline constexpr int kHeadlessScreenPixelsPerInch = 96;

// Installs a hook (borrowed; it must outlive its use) and returns the one installed
// before (nullptr for the headless default); nullptr restores the headless one.
IUiHook* SetUiHook(IUiHook* hook) noexcept;
IUiHook& UiHook() noexcept;

int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t flags);
int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx = 0);
void ShowExceptionDialog(std::string_view message);
HWND GetActiveWindow();
void PostToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam);
intptr_t SendToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam);
int CheckListDialog(const TCheckListDialog& dialog, std::vector<bool>& checked);
bool ApplicationTerminated();

// The application object's window handle (owner of the library's dialogs), 0 at start.
HWND GetApplicationHandle() noexcept;
void SetApplicationHandle(HWND handle) noexcept;
// The application title, caption of the exception dialog.
std::string GetApplicationTitle();
void SetApplicationTitle(std::string_view title);

// What the headless default answers: the box's default button (MB_DEFBUTTONn of its
// button set, the first button when n is beyond the set).
int DefaultMessageBoxResult(uint32_t flags) noexcept;
// The dialog's default button: OK, else Yes, else Retry, else the first button of the
// set in mb* order; mrNone for an empty set.
int DefaultMessageDlgResult(TMsgDlgButtons buttons) noexcept;

// The headless default: answers with the default button and writes one line per call to
// stderr and, when KW_UI_LOG names a file, appends it there.
class HeadlessUi : public IUiHook {
public:
    int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t flags) override;
    int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) override;
    void ShowException(std::string_view message) override;
    HWND ActiveWindow() override { return 0; }
};

}  // namespace kw
