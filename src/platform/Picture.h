// A picture in memory: width, height and 32-bit pixels (0xAARRGGBB, rows from the top). The
// branding record hands pictures out through it; decoders of picture files fill it. One thread
// at a time per picture.
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

class TKwPicture {
public:
    TKwPicture() = default;
    TKwPicture(const TKwPicture&) = delete;
    TKwPicture& operator=(const TKwPicture&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Resizes to Width x Height pixels, all transparent black; a negative size counts as 0.
    void SetSize(int32_t Width, int32_t Height);
    // The pixel at (X, Y); 0 outside the picture.
    uint32_t Pixel(int32_t X, int32_t Y) const;
    // Sets the pixel at (X, Y); nothing outside the picture.
    void SetPixel(int32_t X, int32_t Y, uint32_t Argb);
    // Makes this picture a copy of Source.
    void Assign(const TKwPicture& Source);
    // Back to an empty picture.
    void Clear();

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

}  // namespace kw
