/*
 * Turns the boxes, dialogs, exceptions and window messages that the program sends through the UI
 * hook into UiCall records in one list, and takes the answers from queues a test filled
 * beforehand. The query methods return copies made under the mutex, so later calls do not change
 * what a test already holds. The same mutex guards the queues, the flags and the handlers.
 * Handlers are copied under it and run after its release, so they may call back into the recorder.
 */
#include "UiRecorder.h"

namespace kwtest {

// SetUiHook returns the hook that was installed before, and the destructor puts it back. Recorders
// may therefore nest, but must end in reverse order, or the inner one would reinstall a recorder
// that is already gone.
UiRecorder::UiRecorder() { previous_ = kw::SetUiHook(this); }

UiRecorder::~UiRecorder() { kw::SetUiHook(previous_); }

void UiRecorder::Script(std::initializer_list<int> answers)
{
    std::lock_guard lock(mu_);
    // Appends, so Script({1}) followed by Script({2, 3}) answers 1, 2, 3.
    script_.insert(script_.end(), answers.begin(), answers.end());
}

void UiRecorder::SetActiveWindow(kw::HWND w)
{
    std::lock_guard lock(mu_);
    active_ = w;
}

std::vector<UiCall> UiRecorder::Calls() const
{
    std::lock_guard lock(mu_);
    return calls_;
}

std::vector<std::string> UiRecorder::Texts() const
{
    std::lock_guard lock(mu_);
    std::vector<std::string> texts;
    // Window messages carry numbers and no text, so they are skipped; a check-list dialog adds its
    // caption.
    for (const auto& c : calls_)
        if (c.kind != UiCall::kFormMessage && c.kind != UiCall::kPostedMessage &&
            c.kind != UiCall::kSentMessage)
            texts.push_back(c.text);
    return texts;
}

void UiRecorder::ScriptChecks(std::vector<bool> checked)
{
    std::lock_guard lock(mu_);
    checks_.push_back(std::move(checked));
}

void UiRecorder::SetTerminated(bool terminated)
{
    std::lock_guard lock(mu_);
    terminated_ = terminated;
}

void UiRecorder::Clear()
{
    std::lock_guard lock(mu_);
    // Window, terminated flag, handlers and the count of pending-message calls survive a Clear.
    calls_.clear();
    script_.clear();
    checks_.clear();
}

int UiRecorder::NextAnswer(int fallback)
{
    // The caller must hold mu_, which is not recursive, so locking again here would deadlock.
    // Message boxes, dialogs and check lists draw from this one queue in the order in which they
    // appear.
    if (script_.empty()) return fallback;
    const int a = script_.front();
    script_.pop_front();
    return a;
}

int UiRecorder::MessageBox(kw::HWND owner, std::string_view text, std::string_view caption, uint32_t flags)
{
    std::lock_guard lock(mu_);
    UiCall c;
    c.kind = UiCall::kMessageBox;
    c.owner = owner;
    c.text = text;
    c.caption = caption;
    c.flags = flags;
    c.answer = NextAnswer(kw::DefaultMessageBoxResult(flags));
    calls_.push_back(c);
    return c.answer;
}

int UiRecorder::MessageDlg(std::string_view text, kw::TMsgDlgType type, kw::TMsgDlgButtons buttons, int /*helpCtx*/)
{
    std::lock_guard lock(mu_);
    UiCall c;
    c.kind = UiCall::kMessageDlg;
    c.text = text;
    c.flags = buttons;
    c.type = type;
    c.answer = NextAnswer(kw::DefaultMessageDlgResult(buttons));
    calls_.push_back(c);
    return c.answer;
}

void UiRecorder::ShowException(std::string_view message)
{
    std::lock_guard lock(mu_);
    UiCall c;
    c.kind = UiCall::kException;
    c.text = message;
    calls_.push_back(c);
}

int UiRecorder::CheckListDialog(const kw::TCheckListDialog& dialog, std::vector<bool>& checked)
{
    std::lock_guard lock(mu_);
    UiCall c;
    c.kind = UiCall::kCheckList;
    c.owner = dialog.owner;
    c.text = dialog.caption;
    c.checkList = dialog;
    c.answer = NextAnswer(kw::mrCancel);
    // Resizes the caller's vector and drops its old states, so a cancelled dialog leaves all boxes
    // unchecked.
    checked.assign(dialog.items.size(), false);
    // A set of states is used up by an OK alone: after the answers cancel and OK, the second
    // dialog gets the first set.
    if (c.answer == kw::mrOk && !checks_.empty()) {
        const std::vector<bool>& states = checks_.front();
        // With three items and the states {true} the result is true, false, false; surplus states
        // are ignored.
        for (std::size_t i = 0; i < checked.size() && i < states.size(); ++i) checked[i] = states[i];
        checks_.pop_front();
    }
    calls_.push_back(c);
    return c.answer;
}

void UiRecorder::OnPendingMessages(std::function<void()> handler)
{
    std::lock_guard lock(mu_);
    pendingHandler_ = std::move(handler);
}

int UiRecorder::PendingMessageCalls() const
{
    std::lock_guard lock(mu_);
    return pendingCalls_;
}

void UiRecorder::ProcessPendingMessages()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(mu_);
        ++pendingCalls_;
        // The copy keeps the running function alive even if the handler installs another one
        // through OnPendingMessages.
        handler = pendingHandler_;
    }
    if (handler) handler();
}

bool UiRecorder::ApplicationTerminated()
{
    std::lock_guard lock(mu_);
    return terminated_;
}

kw::HWND UiRecorder::ActiveWindow()
{
    std::lock_guard lock(mu_);
    return active_;
}

void UiRecorder::PerformOnForms(uint32_t message, intptr_t wParam, intptr_t lParam, kw::HWND except)
{
    UiCall call;
    call.kind = UiCall::kFormMessage;
    call.owner = except;
    call.flags = message;
    call.wParam = wParam;
    call.lParam = lParam;
    std::lock_guard lock(mu_);
    calls_.push_back(call);
}

void UiRecorder::PostToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    UiCall call;
    call.kind = UiCall::kPostedMessage;
    call.flags = message;
    call.wParam = wParam;
    call.lParam = lParam;
    std::lock_guard lock(mu_);
    calls_.push_back(call);
}

std::vector<UiCall> UiRecorder::PostedMessages() const { return CallsOf(UiCall::kPostedMessage); }

// Takes the lock itself, so it must not be called with mu_ held.
std::vector<UiCall> UiRecorder::CallsOf(UiCall::Kind kind) const
{
    std::lock_guard lock(mu_);
    std::vector<UiCall> out;
    for (const auto& c : calls_)
        if (c.kind == kind) out.push_back(c);
    return out;
}

intptr_t UiRecorder::SendToMainForm(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    UiCall call;
    call.kind = UiCall::kSentMessage;
    call.flags = message;
    call.wParam = wParam;
    call.lParam = lParam;
    std::function<void(uint32_t, intptr_t, intptr_t)> handler;
    {
        std::lock_guard lock(mu_);
        // Recorded before the handler runs, so a handler that asks for SentMessages finds its own
        // message there.
        calls_.push_back(call);
        handler = sentHandler_;
    }
    if (handler) handler(message, wParam, lParam);
    return 0;
}

void UiRecorder::OnSentMessage(std::function<void(uint32_t, intptr_t, intptr_t)> handler)
{
    std::lock_guard lock(mu_);
    sentHandler_ = std::move(handler);
}

std::vector<UiCall> UiRecorder::SentMessages() const { return CallsOf(UiCall::kSentMessage); }

std::vector<uint32_t> UiRecorder::FormMessages() const
{
    std::lock_guard lock(mu_);
    std::vector<uint32_t> out;
    for (const auto& c : calls_)
        if (c.kind == UiCall::kFormMessage) out.push_back(c.flags);
    return out;
}

}  // namespace kwtest
