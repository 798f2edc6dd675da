// The geometry types of the Collada export: its own 2-D and 3-D points and its vector,
// each plain doubles copied byte for byte from client arrays. Any thread.
#pragma once

#include <bit>

#include "KwOutsideAbi.h"

namespace kw::KWCollada {

struct TPoint2d {
    double x, y;
};
struct TPoint3d {
    double x, y, z;
};
// The library's own vector type: passed to it by value.
using TColladaVector = ::KwColladaVector;
static_assert(sizeof(TPoint2d) == 16 && sizeof(TPoint3d) == 24 && sizeof(TColladaVector) == 24);
static_assert(std::endian::native == std::endian::little, "client arrays are little-endian");

}  // namespace kw::KWCollada
