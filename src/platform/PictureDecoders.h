// Decoders of the picture formats that outside files carry (device-independent bitmaps and
// JPEG images) into a TKwPicture. The bytes come from outside: every header field, size and
// offset is checked, and a damaged or oversized image is refused, never guessed. Any thread
// (each call works on its own picture).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Picture.h"

namespace kw {

// Largest picture decoded: each side, and the pixel count (width x height).
inline constexpr int32_t kPictureMaxDimension = 16384;
inline constexpr int64_t kPictureMaxPixels = 16ll * 1024 * 1024;
// Largest number of scans a progressive JPEG may have (a damaged file can hold endless scans).
inline constexpr int kJpegMaxScans = 256;

// A bitmap: a DIB (info header of 40, 52, 56, 108 or 124 bytes, then masks or palette, then
// the rows) or a bitmap file ("BM" file header in front of the DIB). Uncompressed 1, 4, 8,
// 16, 24 or 32 bits per pixel, 16 and 32 bits also with bit-field masks; bottom-up rows.
// Returns true and fills Picture (opaque pixels); false for anything else, Picture untouched.
bool DecodeBitmap(const uint8_t* Data, std::size_t Size, TKwPicture& Picture);

// A JPEG image (baseline or progressive; grey or colour). Warnings of the decoder (a corrupt
// or cut stream) count as failure. Returns true and fills Picture (opaque pixels); false
// otherwise, Picture untouched.
bool DecodeJpeg(const uint8_t* Data, std::size_t Size, TKwPicture& Picture);

}  // namespace kw
