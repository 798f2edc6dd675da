// Test doubles of the rafter-plan sheet: a recording host (the three callbacks), a fake view
// of a page's controls and a scripted runner that plays the user's actions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kw_PSSparrenplan.h"
#include "SparrenplanViews.h"

namespace kw::lumbra::test {

// The host's side: every callback is logged as "format <value>", "parse <text>",
// "notify <handle>". Format answers with the value's "%g" text (or formatText when set);
// parse answers strtod + parseOffset unless parseWrites is false.
struct RecordingHost {
    std::vector<std::string> calls;
    std::string formatText;
    bool useFormatText = false;
    bool parseWrites = true;
    double parseOffset = 0.0;

    // Installs the host's callbacks with unitFactor and unitKind; resets on destruction.
    RecordingHost(double unitFactor = 1000.0, int16_t unitKind = 0);
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
};

class ScriptedRunner;

class FakePageView final : public IPageView {
public:
    FakePageView(ScriptedRunner& runner, int page) : runner_(runner), page_(page) {}
    AnsiString GetText(int id) override { return texts[id]; }
    void SetText(int id, const AnsiString& text) override { texts[id] = text; }
    bool GetCheck(int id) override { return checks[id]; }
    void SetCheck(int id, bool checked) override { checks[id] = checked; }
    void Enable(int id, bool on) override { enabled[id] = on; }
    void FocusAndSelect(int id) override;
    void SetToolTip(int id, std::string_view utf8) override { toolTips.emplace_back(id, std::string(utf8)); }
    bool HasDrawing(int bitmapId) override { return bitmapId == 106 || bitmapId == 109; }
    void ShowDrawing(int id, int bitmapId, int width, int height) override
    {
        drawing = {id, bitmapId, width, height};
    }

    std::map<int, AnsiString> texts;
    std::map<int, bool> checks;
    std::map<int, bool> enabled;
    std::vector<std::pair<int, std::string>> toolTips;
    std::array<int, 4> drawing{};
    int selected = 0;

private:
    ScriptedRunner& runner_;
    int page_;
};

// Runs the sheet by a script of user actions; focus moves synchronously, and leaving a page
// deactivates it before the focused edit's loss is handled (the order of the GTK front-end).
class ScriptedRunner final : public ISheetRunner {
public:
    using Script = std::function<TKwSheetEnd(ScriptedRunner&)>;
    explicit ScriptedRunner(Script script = {}) : script_(std::move(script)) {}

    TKwSheetEnd RunModal(Kw_PSSparrenplan& sheet) override;
    IPageView& PageView(int index) override;
    void ActivatePage(int index) override;
    void MessageBox(std::string_view text, std::string_view caption, TKwMessageIcon icon) override;
    uintptr_t WindowHandle() override { return kWindow; }
    void HideButton(int id) override { hidden.push_back(id); }
    int ButtonPlace(int id) override;
    void SetButtonPlace(int id, int place) override;

    // The user's actions.
    void Activate(int page);
    void Type(int id, const std::string& cp1252);
    void Focus(int id);
    void Click(int id);

    FakePageView& View(int page) { return *views_[static_cast<std::size_t>(page)]; }
    Kw_PSSparrenplan& Sheet() { return *sheet_; }
    // Moves the focus to edit id of page (0 = nothing), reporting the loss of the old edit.
    void MoveFocus(int page, int id);
    int FocusedId() const { return focus_.second; }

    static constexpr uintptr_t kWindow = 0x5A17;
    bool notShown = false;
    std::vector<std::string> messages;  // "caption: text"
    std::vector<int> hidden;
    std::vector<int> buttonRow{IDOK, IDCANCEL, ID_APPLY_NOW};

private:
    Script script_;
    Kw_PSSparrenplan* sheet_ = nullptr;
    std::array<std::unique_ptr<FakePageView>, 2> views_;
    std::pair<int, int> focus_{-1, 0};
};

// The page of the sheet's tables that holds control id.
int PageOf(int id);

}  // namespace kw::lumbra::test
