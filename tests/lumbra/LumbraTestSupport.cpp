// Test doubles of the rafter-plan sheet.
#include "LumbraTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "LumbraSettings.h"

namespace kw::lumbra::test {

namespace {

// The callbacks get no context argument, so they find the live host here. Only one RecordingHost
// may exist at a time: a second would take over the pointer, and its destructor would clear it.
RecordingHost* g_host = nullptr;

std::string Number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

int HostFormat(double value, const char** outText)
{
    g_host->calls.push_back("format " + Number(value));
    // The text handed out lives in the host's own formatText, so the pointer holds only until that
    // string changes or the host is destroyed.
    if (!g_host->useFormatText)
        g_host->formatText = Number(value);
    *outText = g_host->formatText.c_str();
    return 1;
}

int HostParse(char** textRef, double* outValue)
{
    g_host->calls.push_back(std::string("parse ") + *textRef);
    if (g_host->parseWrites)
        *outValue = std::strtod(*textRef, nullptr) + g_host->parseOffset;
    return 1;
}

int HostNotify(uintptr_t window)
{
    g_host->calls.push_back("notify " + std::to_string(window));
    return 1;
}

}  // namespace

RecordingHost::RecordingHost(double unitFactor, int16_t unitKind)
{
    g_host = this;
    InitSparrenplan(unitFactor, unitKind, HostFormat, HostParse, HostNotify);
}

RecordingHost::~RecordingHost()
{
    // The settings are reset first, so that no installed callback is left that would reach through
    // the null pointer.
    ResetSparrenplanSettings();
    g_host = nullptr;
}

std::vector<std::string> RecordingHost::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const auto& call : calls)
        if (call.rfind(prefix, 0) == 0)
            out.push_back(call);
    return out;
}

void FakePageView::FocusAndSelect(int id)
{
    selected = id;
    runner_.MoveFocus(page_, id);
}

int PageOf(int id)
{
    if (ControlIndex(kKwSparrenPage, id) >= 0)
        return 0;
    if (ControlIndex(kKwPfettenPage, id) >= 0)
        return 1;
    throw std::invalid_argument("no such control");
}

TKwSheetEnd ScriptedRunner::RunModal(Kw_PSSparrenplan& sheet)
{
    if (notShown)
        return TKwSheetEnd::NotShown;
    sheet_ = &sheet;
    sheet.OnInitDialog();
    const TKwSheetEnd end = script_ ? script_(*this) : TKwSheetEnd::Cancel;
    if (end == TKwSheetEnd::OK)
        sheet.OnOK();
    return end;
}

IPageView& ScriptedRunner::PageView(int index)
{
    auto& view = views_[static_cast<std::size_t>(index)];
    // A view is made on the first request and then kept, so its texts and checks survive page
    // changes. View() dereferences the slot directly and needs this to have happened.
    if (!view)
        view = std::make_unique<FakePageView>(*this, index);
    return *view;
}

void ScriptedRunner::ActivatePage(int index)
{
    sheet_->OnPageChanging(index);
}

void ScriptedRunner::MessageBox(std::string_view text, std::string_view caption, TKwMessageIcon icon)
{
    EXPECT_EQ(icon, TKwMessageIcon::Error);
    messages.push_back(std::string(caption) + ": " + std::string(text));
}

int ScriptedRunner::ButtonPlace(int id)
{
    return static_cast<int>(std::find(buttonRow.begin(), buttonRow.end(), id) - buttonRow.begin());
}

void ScriptedRunner::SetButtonPlace(int id, int place)
{
    // The place counts in the row without the button: moving IDCANCEL to 2 in OK, Cancel, Apply
    // gives OK, Apply, Cancel. The id must be in the row, since erase needs an existing element.
    buttonRow.erase(std::find(buttonRow.begin(), buttonRow.end(), id));
    buttonRow.insert(buttonRow.begin() + place, id);
}

void ScriptedRunner::MoveFocus(int page, int id)
{
    const auto old = focus_;
    // The new focus is stored before the loss is reported, because the handler may call
    // FocusAndSelect and re-enter this method. The focus it chooses then stands instead of being
    // overwritten.
    focus_ = {page, id};
    if (old.second != 0 && old != focus_)
        sheet_->Page(old.first).OnEditKillFocus(old.second);
}

void ScriptedRunner::Activate(int page)
{
    const int old = sheet_->ActivePage();
    sheet_->OnPageChanging(page);
    // Focus is dropped only if it was on the page being left; -1 and 0 stand for no page and no
    // edit.
    if (focus_.first == old && old != page)
        MoveFocus(-1, 0);
}

void ScriptedRunner::Type(int id, const std::string& cp1252)
{
    View(PageOf(id)).texts[id] = AnsiString(cp1252);
}

void ScriptedRunner::Focus(int id)
{
    MoveFocus(PageOf(id), id);
}

void ScriptedRunner::Click(int id)
{
    const int page = PageOf(id);
    // The box changes before the click is reported, so a handler that reads GetCheck gets the new
    // state.
    View(page).checks[id] = !View(page).checks[id];
    sheet_->Page(page).OnCheckClicked(id);
}

}  // namespace kw::lumbra::test
