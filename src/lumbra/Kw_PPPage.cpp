// The rafters and purlins page models.
#include "Kw_PPPage.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "Kw_PSSparrenplan.h"
#include "LumbraStrings.h"

namespace kw::lumbra {

namespace {

// The signs a number may start with, and the letters and signs that must not come before
// them (CP1252 bytes; the list holds a space and the German umlauts).
constexpr std::string_view kNumberStart = "0123456789.-";
// The literal is split after \xDC and \xFC because the hex escape would otherwise take in the A or
// a that follows.
constexpr std::string_view kNotBeforeNumber =
    "QWERTZUIOP\xDC" "ASDFGHJKL\xD6\xC4YXCVBNMqwertzuiop\xFC" "asdfghjkl\xF6\xE4yxcvbnm,;:_#'<>!\xA7$%&()=?*+/ {[]}\xB4`^\xB0";

}  // namespace

// "1,5" becomes "1.5", and "1,2,3,4" becomes "1.2.3", since the third comma and everything after
// it are cut off.
AnsiString RepairDecimalCommas(const AnsiString& text)
{
    std::string s = text.bytes();
    const std::size_t length = s.size();
    const std::size_t first = s.find(',');
    if (first == std::string::npos)
        return text;
    s[first] = '.';
    if (first + 1 < length) {
        const std::size_t second = s.find(',', first + 1);
        if (second != std::string::npos) {
            s[second] = '.';
            if (second + 1 < length) {
                const std::size_t third = s.find(',', second + 1);
                if (third != std::string::npos)
                    s.resize(third);
            }
        }
    }
    return AnsiString(std::move(s));
}

bool PassesSyntaxTest(const AnsiString& text)
{
    const std::string_view s = text.bytes();
    const std::size_t b = s.find_first_of(kNumberStart);
    const std::size_t c = s.find_first_of(kNotBeforeNumber);
    // Only the order of the first hits counts: "12a" passes with b = 0 and c = 2, while "a12" and
    // " 5" fail because a listed sign comes first. An empty text fails for want of a number start.
    return b != std::string_view::npos && (c == std::string_view::npos || c > b);
}

// The page keeps a reference to def, so the table must outlive it. members_ runs parallel to
// def.controls, and one index serves both.
Kw_PPPage::Kw_PPPage(const TKwPageDef& def) : def_(def), members_(def.controls.size()) {}

std::size_t Kw_PPPage::IndexOf(int id, TKwControlKind kind) const
{
    const int index = ControlIndex(def_, id);
    if (index < 0 || def_.controls[static_cast<std::size_t>(index)].kind != kind)
        throw std::invalid_argument("no such control on this page");
    return static_cast<std::size_t>(index);
}

AnsiString& Kw_PPPage::Text(int id)
{
    return members_[IndexOf(id, TKwControlKind::Edit)].text;
}

const AnsiString& Kw_PPPage::Text(int id) const
{
    return members_[IndexOf(id, TKwControlKind::Edit)].text;
}

int32_t& Kw_PPPage::Check(int id)
{
    return members_[IndexOf(id, TKwControlKind::CheckBox)].check;
}

int32_t Kw_PPPage::Check(int id) const
{
    return members_[IndexOf(id, TKwControlKind::CheckBox)].check;
}

void Kw_PPPage::UpdateData(bool saveAndValidate)
{
    if (!view_)
        return;
    for (std::size_t i = 0; i < def_.controls.size(); ++i) {
        const TKwControlDef& control = def_.controls[i];
        Member& member = members_[i];
        // Every control that is not a check box is exchanged as text.
        if (control.kind == TKwControlKind::CheckBox) {
            if (saveAndValidate)
                member.check = view_->GetCheck(control.id) ? 1 : 0;
            else
                view_->SetCheck(control.id, member.check != 0);
        } else if (saveAndValidate) {
            member.text = view_->GetText(control.id);
        } else {
            view_->SetText(control.id, member.text);
        }
    }
}

void Kw_PPPage::EnableEditsOf(int boxId, bool enabled)
{
    for (const TKwControlDef& control : def_.controls)
        if (control.enabledBy == boxId)
            view_->Enable(control.id, enabled);
}

bool Kw_PPPage::OnInitDialog(IPageView& view)
{
    // The view is stored first because UpdateData does nothing without it.
    view_ = &view;
    UpdateData(false);
    bitmap_.Attach(view, def_.drawingId);
    bitmap_.SetMappedBitmap(def_.bitmapId, kKwDrawingWidth, kKwDrawingHeight);
    for (const TKwControlDef& control : def_.controls)
        if (control.kind == TKwControlKind::CheckBox)
            EnableEditsOf(control.id, Check(control.id) != 0);
    toolTip_.Create(view);
    std::vector<const TKwControlDef*> edits;
    for (const TKwControlDef& control : def_.controls)
        if (control.toolTipId != 0)
            edits.push_back(&control);
    // Pointers are sorted, so the control table itself keeps its order, on which the indexes of
    // members_ depend.
    std::sort(edits.begin(), edits.end(),
              [](const TKwControlDef* a, const TKwControlDef* b) { return a->toolTipId < b->toolTipId; });
    for (const TKwControlDef* control : edits)
        toolTip_.AddTool(control->id, LoadKwString(control->toolTipId));
    return true;
}

bool Kw_PPPage::OnKillActive()
{
    // ValidateEdit reads this flag to bring the page back after a syntax error; it stays set until
    // such an error has been reported.
    leaving_ = true;
    UpdateData(true);
    return true;
}

void Kw_PPPage::OnCheckClicked(int id)
{
    if (!view_)
        return;
    // Called only for its check: an id that is not a check box of this page raises
    // std::invalid_argument.
    IndexOf(id, TKwControlKind::CheckBox);
    // The state comes from the view, since the member still holds the value of the last exchange.
    EnableEditsOf(id, view_->GetCheck(id));
}

void Kw_PPPage::OnEditKillFocus(int id)
{
    IndexOf(id, TKwControlKind::Edit);
    // For a loss that the sheet claims as its own refocusing, the current edit stays as it is and
    // nothing is validated.
    if (!view_ || (sheet_ && sheet_->IsRefocusLoss(id)))
        return;
    currentEdit_ = id;
    ValidateEdit(id);
}

bool Kw_PPPage::ValidateEdit(int id)
{
    if (!view_)
        return true;
    // All controls are read, not just this edit, because the write-back below covers the whole
    // page and would otherwise replace newer input with old members.
    UpdateData(true);
    AnsiString& text = Text(id);
    // The test looks at the text as the user left it, before the repair.
    const bool passed = PassesSyntaxTest(text);
    // text refers to the member itself, so the write-back shows the repaired text, even when the
    // test failed.
    text = RepairDecimalCommas(text);
    UpdateData(false);
    // Without a sheet there is nobody to report the error, so the caller only gets the result.
    if (passed || !sheet_)
        return passed;
    sheet_->ShowSyntaxError();
    // When the page was being left, it is made active again before its edit gets the focus.
    if (leaving_)
        sheet_->SetActivePage(def_.index);
    sheet_->Refocus(*view_, id);
    leaving_ = false;
    return false;
}

}  // namespace kw::lumbra
