// A scripted user for tests: installs itself as the UI hook while it lives, records
// every box and dialog, and answers from a script (the default button once the script
// is used up). Thread-safe, so a worker thread may show boxes too.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "UiHook.h"

namespace kwtest {

struct UiCall {
    enum Kind { kMessageBox, kMessageDlg, kException, kFormMessage, kPostedMessage, kSentMessage, kCheckList };
    Kind kind = kMessageBox;
    kw::HWND owner = 0;        // message box; the excepted form of a form message
    std::string text;          // message text (UTF-8)
    std::string caption;       // message box only
    uint32_t flags = 0;        // MB_* of a box, mb* buttons of a dialog, a message's number
    intptr_t wParam = 0;       // form, posted and sent messages only
    intptr_t lParam = 0;
    kw::TMsgDlgType type = kw::TMsgDlgType::mtCustom;  // dialog only
    int answer = 0;            // what was answered
    kw::TCheckListDialog checkList;  // check-list dialog only (text = its caption)
};

class UiRecorder : public kw::IUiHook {
public:
    UiRecorder();
    ~UiRecorder() override;
    UiRecorder(const UiRecorder&) = delete;
    UiRecorder& operator=(const UiRecorder&) = delete;

    // Answers for the next boxes and dialogs, in order.
    void Script(std::initializer_list<int> answers);
    void SetActiveWindow(kw::HWND w);
    // Box states the next check-list dialogs answer with OK, in order (unchecked once used up).
    void ScriptChecks(std::vector<bool> checked);
    // What ApplicationTerminated answers.
    void SetTerminated(bool terminated);
    // Runs for each ProcessPendingMessages, as a message handler would (called without the
    // recorder's lock held).
    void OnPendingMessages(std::function<void()> handler);
    int PendingMessageCalls() const;

    std::vector<UiCall> Calls() const;
    // Texts of all boxes, dialogs and exceptions, in order.
    std::vector<std::string> Texts() const;
    void Clear();

    int MessageBox(kw::HWND owner, std::string_view text, std::string_view caption, uint32_t flags) override;
    int MessageDlg(std::string_view text, kw::TMsgDlgType type, kw::TMsgDlgButtons buttons, int helpCtx) override;
    void ShowException(std::string_view message) override;
    kw::HWND ActiveWindow() override;
    void PerformOnForms(uint32_t message, intptr_t wParam, intptr_t lParam, kw::HWND except) override;
    // Numbers of the form messages so far, in order.
    std::vector<uint32_t> FormMessages() const;
    // Records a message posted to the main window (the recorder plays one).
    void PostToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam) override;
    // The messages posted to the main window so far, in order.
    std::vector<UiCall> PostedMessages() const;
    // Records a message sent to the main window and runs the handler set by OnSentMessage
    // (without the recorder's lock held) while lParam's data is still the sender's; answers 0.
    intptr_t SendToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam) override;
    void OnSentMessage(std::function<void(uint32_t message, intptr_t wParam, intptr_t lParam)> handler);
    // The messages sent to the main window so far, in order.
    std::vector<UiCall> SentMessages() const;
    int CheckListDialog(const kw::TCheckListDialog& dialog, std::vector<bool>& checked) override;
    bool ApplicationTerminated() override;
    void ProcessPendingMessages() override;

private:
    int NextAnswer(int fallback);
    std::vector<UiCall> CallsOf(UiCall::Kind kind) const;

    mutable std::mutex mu_;
    std::deque<int> script_;
    std::vector<UiCall> calls_;
    std::deque<std::vector<bool>> checks_;
    kw::HWND active_ = 0;
    bool terminated_ = false;
    std::function<void()> pendingHandler_;
    std::function<void(uint32_t, intptr_t, intptr_t)> sentHandler_;
    int pendingCalls_ = 0;
    kw::IUiHook* previous_ = nullptr;
};

}  // namespace kwtest
