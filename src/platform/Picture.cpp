/*
 * Keeps a picture as one vector of rows, top row first. SetSize, Assign and Clear change both
 * sides and the vector together, so that it holds width times height pixels, which Pixel and
 * SetPixel rely on after their range check.
 */
#include "Picture.h"

#include <cstddef>

namespace kw {

void TKwPicture::SetSize(int32_t Width, int32_t Height)
{
    width_ = Width > 0 ? Width : 0;
    height_ = Height > 0 ? Height : 0;
    // 5 x 0 becomes 0 x 0, so an empty picture has no leftover side.
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u);
}

uint32_t TKwPicture::Pixel(int32_t X, int32_t Y) const
{
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(Y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(X)];
}

void TKwPicture::SetPixel(int32_t X, int32_t Y, uint32_t Argb)
{
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return;
    pixels_[static_cast<std::size_t>(Y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(X)] = Argb;
}

void TKwPicture::Assign(const TKwPicture& Source)
{
    if (&Source == this) return;
    width_ = Source.width_;
    height_ = Source.height_;
    pixels_ = Source.pixels_;
}

void TKwPicture::Clear()
{
    width_ = height_ = 0;
    pixels_.clear();
}

}  // namespace kw
