// The drawing control's state.
#include "KwCtrlBitmap.h"

namespace kw::lumbra {

void CKwCtrlBitmap::Attach(IPageView& view, int controlId) noexcept
{
    view_ = &view;
    controlId_ = controlId;
}

bool CKwCtrlBitmap::SetMappedBitmap(int id, int width, int height)
{
    bitmapId_ = 0;
    width_ = 0;
    height_ = 0;
    // Id 0 stands for no drawing and is therefore refused.
    bool made = view_ && id != 0 && width >= 0 && height >= 0 && view_->HasDrawing(id);
    if (made) {
        bitmapId_ = id;
        width_ = width;
        height_ = height;
    }
    // The view is also told of a failure, with id 0 and size 0 x 0, so it learns that the earlier
    // drawing was dropped.
    if (view_)
        view_->ShowDrawing(controlId_, bitmapId_, width_, height_);
    return made;
}

}  // namespace kw::lumbra
