// The rafter-plan sheet model.
#include "Kw_PSSparrenplan.h"

#include "LumbraSettings.h"
#include "LumbraStrings.h"

namespace kw::lumbra {

// Keeps the state of one modal sheet: the active page, the text for the sheet's own message and
// the edit that gets the focus back. The runner calls in at first display, on page changes and on
// OK, and the work goes on to the page at active_. A page is initialised on its first display, so
// Shown() is tested before its controls are used.
Kw_PSSparrenplan::Kw_PSSparrenplan(ISheetRunner& runner, int startPage) : runner_(runner), active_(startPage)
{
    sparren_.SetSheet(this);
    pfetten_.SetSheet(this);
}

std::string_view Kw_PSSparrenplan::Caption() const noexcept
{
    return LoadKwString(IDS_SHEET_CAPTION);
}

Kw_PPPage& Kw_PSSparrenplan::Page(int index) noexcept
{
    return index == 0 ? static_cast<Kw_PPPage&>(sparren_) : static_cast<Kw_PPPage&>(pfetten_);
}

void Kw_PSSparrenplan::OnInitDialog()
{
    Kw_PPPage& start = Page(active_);
    if (!start.Shown())
        start.OnInitDialog(runner_.PageView(active_));
    // Both places are read before a button moves. With OK, Cancel and Apply at 0, 1 and 2, Cancel
    // goes to 2 and OK to 1; reading Cancel's place after its move would send OK to 2 as well.
    const int applyPlace = runner_.ButtonPlace(ID_APPLY_NOW);
    const int cancelPlace = runner_.ButtonPlace(IDCANCEL);
    runner_.HideButton(ID_APPLY_NOW);
    runner_.SetButtonPlace(IDCANCEL, applyPlace);
    runner_.SetButtonPlace(IDOK, cancelPlace);
    NotifyHost(runner_.WindowHandle());
}

bool Kw_PSSparrenplan::OnPageChanging(int index)
{
    if (index < 0 || index >= PageCount())
        return false;
    if (index != active_ && Page(active_).Shown())
        Page(active_).OnKillActive();
    active_ = index;
    Kw_PPPage& page = Page(index);
    if (!page.Shown())
        page.OnInitDialog(runner_.PageView(index));
    return true;
}

void Kw_PSSparrenplan::SetActivePage(int index)
{
    runner_.ActivatePage(index);
}

void Kw_PSSparrenplan::OnOK()
{
    if (Page(active_).Shown())
        Page(active_).OnKillActive();
}

intptr_t Kw_PSSparrenplan::OnUserMessage(uint32_t message, uintptr_t wParam)
{
    if (message != WM_KW_SETEDITTEXT || wParam != kKwSetEditTextParam)
        return 0;
    Kw_PPPage& page = Page(active_);
    const int edit = page.CurrentEdit();
    // Before any edit lost the focus there is no edit to take the text: nothing happens.
    if (edit == 0 || !page.Shown())
        return 0;
    page.Text(edit) = text_;
    page.UpdateData(false);
    page.ValidateEdit(edit);
    // The text is used up only here; the early returns above leave it in place.
    text_.clear();
    return 0;
}

void Kw_PSSparrenplan::ShowSyntaxError()
{
    runner_.MessageBox(LoadKwString(IDS_SYNTAX_ERROR), LoadKwString(IDS_ERROR_CAPTION), TKwMessageIcon::Error);
}

void Kw_PSSparrenplan::Refocus(IPageView& view, int id)
{
    refocusTarget_ = id;
    view.FocusAndSelect(id);
}

bool Kw_PSSparrenplan::IsRefocusLoss(int id) noexcept
{
    if (refocusTarget_ == 0)
        return false;
    // After Refocus(view, 1023), a loss reported for 1024 returns true and keeps the guard. The
    // loss of 1023 itself ends the guard and returns false, so that edit is validated as usual.
    if (refocusTarget_ == id) {
        refocusTarget_ = 0;
        return false;
    }
    return true;
}

}  // namespace kw::lumbra
