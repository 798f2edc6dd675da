// Picture files made in tests: device-independent bitmaps of any supported depth and JPEG
// images encoded with the JPEG library. Single-threaded test use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kwtest {

// A DIB (40-byte info header, bottom-up rows) of width x height at bitCount bits. For 1, 4 and
// 8 bits, pixel(x, y) gives the palette index and palette holds 0x00RRGGBB entries (written
// as given, so a test may pass fewer than the depth allows); for 16 (5-5-5), 24 and 32 bits it
// gives 0x00RRGGBB. fileHeader: a "BM" file header in front.
std::string MakeBitmap(int width, int height, int bitCount, const std::function<uint32_t(int, int)>& pixel,
                       const std::vector<uint32_t>& palette = {}, bool fileHeader = false);

// A JPEG image of one colour (0x00RRGGBB), baseline or progressive.
std::string MakeJpeg(int width, int height, uint32_t rgb, bool progressive = false);

}  // namespace kwtest
