// The drawing control of a rafter-plan page: which drawing it shows at which pixel size.
// Painting is the view's; this keeps the state and the rules. Sheet thread only.
#pragma once

#include "SparrenplanViews.h"

namespace kw::lumbra {

class CKwCtrlBitmap {
public:
    CKwCtrlBitmap() = default;
    CKwCtrlBitmap(const CKwCtrlBitmap&) = delete;
    CKwCtrlBitmap& operator=(const CKwCtrlBitmap&) = delete;

    // Binds the control id of view; required before SetMappedBitmap.
    void Attach(IPageView& view, int controlId) noexcept;
    // Drops an earlier drawing and shows drawing id at width x height. False, with no
    // drawing kept, when the view has no such drawing or a size is negative.
    bool SetMappedBitmap(int id, int width, int height);
    bool HasBitmap() const noexcept { return bitmapId_ != 0; }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }

private:
    IPageView* view_ = nullptr;
    int controlId_ = 0;
    int bitmapId_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace kw::lumbra
