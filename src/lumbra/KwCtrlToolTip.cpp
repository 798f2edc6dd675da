// The tool tips of a page.
#include "KwCtrlToolTip.h"

namespace kw::lumbra {

bool KwCtrlToolTip::AddTool(int id, std::string_view textUtf8)
{
    if (!view_)
        return false;
    view_->SetToolTip(id, textUtf8);
    ++tools_;
    return true;
}

}  // namespace kw::lumbra
