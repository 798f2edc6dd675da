// The 4 by 4 single-precision matrix of the visualisation libraries, row after row.
// Plain value type; any thread.
#pragma once

namespace kw {

struct MAT_44 {
    float m[4][4];
};
static_assert(sizeof(MAT_44) == 64);

// 1.0 on the diagonal, 0.0 elsewhere.
constexpr void SetIdentityMatrix(MAT_44& mat)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) mat.m[r][c] = r == c ? 1.0f : 0.0f;
}

}  // namespace kw
