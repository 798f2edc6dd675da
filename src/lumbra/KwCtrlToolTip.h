// The tool tips of a rafter-plan page: one tool per control, shown by the view.
// Sheet thread only.
#pragma once

#include <string_view>

#include "SparrenplanViews.h"

namespace kw::lumbra {

class KwCtrlToolTip {
public:
    KwCtrlToolTip() = default;
    KwCtrlToolTip(const KwCtrlToolTip&) = delete;
    KwCtrlToolTip& operator=(const KwCtrlToolTip&) = delete;

    void Create(IPageView& view) noexcept { view_ = &view; }
    // Registers control id with its text. False before Create.
    bool AddTool(int id, std::string_view textUtf8);
    int ToolCount() const noexcept { return tools_; }

private:
    IPageView* view_ = nullptr;
    int tools_ = 0;
};

}  // namespace kw::lumbra
