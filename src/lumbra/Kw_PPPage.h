// The models of the rafters and purlins pages: one data member per control (an integer per
// check box, a CP1252 text per edit), the current edit and the leaving flag, driven by the
// page's control table over a view of its controls. Sheet thread only.
#pragma once

#include <vector>

#include "AnsiString.h"
#include "KwCtrlBitmap.h"
#include "KwCtrlToolTip.h"
#include "SparrenplanControls.h"
#include "SparrenplanViews.h"

namespace kw::lumbra {

class Kw_PPPage {
public:
    explicit Kw_PPPage(const TKwPageDef& def);
    Kw_PPPage(const Kw_PPPage&) = delete;
    Kw_PPPage& operator=(const Kw_PPPage&) = delete;

    const TKwPageDef& Def() const noexcept { return def_; }
    void SetSheet(Kw_PSSparrenplan* sheet) noexcept { sheet_ = sheet; }

    // Data members by control id. Require an id of the page's table of the right kind.
    AnsiString& Text(int id);
    const AnsiString& Text(int id) const;
    int32_t& Check(int id);
    int32_t Check(int id) const;

    // First display: members into the controls, the drawing, enabling by the check boxes and
    // one tool tip per edit in string order. Returns true. The view must outlive the page's use.
    bool OnInitDialog(IPageView& view);
    // Page deactivation: sets the leaving flag and exchanges the controls into the members.
    bool OnKillActive();
    // A check box was clicked: its edits follow its state.
    void OnCheckClicked(int id);
    // An edit lost the focus: it becomes the current edit and is validated.
    void OnEditKillFocus(int id);
    // Repairs decimal commas in the edit's text and checks its syntax; a syntax error is
    // reported in a message box and the edit is focused again. Returns true when it passed.
    bool ValidateEdit(int id);
    // Controls into members (true) or members into controls (false); nothing before display.
    void UpdateData(bool saveAndValidate);

    bool Shown() const noexcept { return view_ != nullptr; }
    bool Leaving() const noexcept { return leaving_; }
    // The edit that last lost the focus; 0 for none yet.
    int CurrentEdit() const noexcept { return currentEdit_; }
    const CKwCtrlBitmap& Drawing() const noexcept { return bitmap_; }
    const KwCtrlToolTip& ToolTip() const noexcept { return toolTip_; }

private:
    struct Member {
        int32_t check = 0;
        AnsiString text;
    };
    std::size_t IndexOf(int id, TKwControlKind kind) const;
    void EnableEditsOf(int boxId, bool enabled);

    const TKwPageDef& def_;
    std::vector<Member> members_;
    Kw_PSSparrenplan* sheet_ = nullptr;
    IPageView* view_ = nullptr;
    int currentEdit_ = 0;
    bool leaving_ = false;
    CKwCtrlBitmap bitmap_;
    KwCtrlToolTip toolTip_;
};

class Kw_PPSparren : public Kw_PPPage {
public:
    Kw_PPSparren() : Kw_PPPage(kKwSparrenPage) {}
};

class Kw_PPPfetten : public Kw_PPPage {
public:
    Kw_PPPfetten() : Kw_PPPage(kKwPfettenPage) {}
};

// Comma repair of an edit text: the first ',' becomes '.', a second one too, and a third
// one ends the text. Returns the repaired text.
AnsiString RepairDecimalCommas(const AnsiString& text);
// The syntax test on the text before repair: a digit, '.' or '-' must come before any
// letter or listed sign. Returns true when the text passes.
bool PassesSyntaxTest(const AnsiString& text);

}  // namespace kw::lumbra
