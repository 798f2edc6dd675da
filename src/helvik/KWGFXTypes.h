// The colour of the graphics exports: blue, green, red, alpha bytes in this order, which
// read as a little-endian 32-bit number give 0xAARRGGBB. Plain value type; any thread.
#pragma once

#include <cstdint>

namespace kw {

struct TARGB {
    uint8_t b;
    uint8_t g;
    uint8_t r;
    uint8_t a;

    // The four bytes as a little-endian 32-bit number (the key of colour tables).
    constexpr uint32_t AsInt() const
    {
        return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
    }
    static constexpr TARGB FromInt(uint32_t v)
    {
        return TARGB{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
};
static_assert(sizeof(TARGB) == 4);

}  // namespace kw
