// The model of the rafter-plan property sheet: its two pages, the active page, the text
// member of the sheet's own message, the set-up at first display and the focus guard of the
// pages' validation. Lives for one modal run on the sheet's thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "AnsiString.h"
#include "Kw_PPPage.h"
#include "SparrenplanViews.h"

namespace kw::lumbra {

// The sheet's message that puts its text member into the current edit (parameter 13).
inline constexpr uint32_t WM_KW_SETEDITTEXT = 1338;
inline constexpr uintptr_t kKwSetEditTextParam = 13;

class Kw_PSSparrenplan {
public:
    explicit Kw_PSSparrenplan(ISheetRunner& runner, int startPage = 0);
    Kw_PSSparrenplan(const Kw_PSSparrenplan&) = delete;
    Kw_PSSparrenplan& operator=(const Kw_PSSparrenplan&) = delete;

    // The caption, UTF-8.
    std::string_view Caption() const noexcept;
    static constexpr int PageCount() noexcept { return 2; }
    Kw_PPSparren& Sparren() noexcept { return sparren_; }
    Kw_PPPfetten& Pfetten() noexcept { return pfetten_; }
    // Page index (0 rafters, 1 purlins). Requires 0 <= index < PageCount().
    Kw_PPPage& Page(int index) noexcept;
    int ActivePage() const noexcept { return active_; }
    AnsiString& TextMember() noexcept { return text_; }

    // First display: shows the start page, hides Apply, puts Cancel at Apply's place and OK
    // at Cancel's, then tells the host the sheet's window.
    void OnInitDialog();
    // The sheet is switching to page index: the active page is deactivated and the new one
    // shown (initialised on its first display). Returns true.
    bool OnPageChanging(int index);
    // Makes page index the active page through the runner.
    void SetActivePage(int index);
    // OK pressed: the active page's controls are exchanged into its members.
    void OnOK();
    // The sheet's own messages; returns the message result (0).
    intptr_t OnUserMessage(uint32_t message, uintptr_t wParam);

    // For the pages: the syntax-error box, and a refocus whose own focus loss elsewhere is
    // not validated again (two bad edits would otherwise hand the focus back and forth).
    void ShowSyntaxError();
    void Refocus(IPageView& view, int id);
    // True when the focus loss of edit id was caused by a refocus of another edit.
    bool IsRefocusLoss(int id) noexcept;

private:
    ISheetRunner& runner_;
    Kw_PPSparren sparren_;
    Kw_PPPfetten pfetten_;
    int active_;
    AnsiString text_;
    int refocusTarget_ = 0;
};

}  // namespace kw::lumbra
