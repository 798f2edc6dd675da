// The point type of the geometry the roof and O2C exports pass around, with its vector
// arithmetic. Plain value type; any thread.
#pragma once

#include <bit>
#include <cmath>

namespace kw::HalderPublicTypes {

// x, y, z as three doubles (24 bytes); the same storage is addressable as v[0..2].
struct TPoint3d {
    union {
        struct {
            double x, y, z;
        };
        double v[3];
    };
};
static_assert(sizeof(TPoint3d) == 24 && std::endian::native == std::endian::little,
              "TPoint3d is copied byte for byte from client arrays");

constexpr TPoint3d Point3d(double x, double y, double z)
{
    TPoint3d p{};
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}
constexpr TPoint3d Add(const TPoint3d& a, const TPoint3d& b) { return Point3d(a.x + b.x, a.y + b.y, a.z + b.z); }
constexpr TPoint3d Subtract(const TPoint3d& a, const TPoint3d& b) { return Point3d(a.x - b.x, a.y - b.y, a.z - b.z); }
constexpr TPoint3d CrossProduct(const TPoint3d& a, const TPoint3d& b)
{
    return Point3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
constexpr TPoint3d Scale(const TPoint3d& a, double f) { return Point3d(a.x * f, a.y * f, a.z * f); }
constexpr TPoint3d Scale(double f, const TPoint3d& a) { return Scale(a, f); }
constexpr TPoint3d Negate(const TPoint3d& a) { return Point3d(-a.x, -a.y, -a.z); }
constexpr double DotProduct(const TPoint3d& a, const TPoint3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr double LengthSquared(const TPoint3d& a) { return DotProduct(a, a); }
inline double Length(const TPoint3d& a) { return std::sqrt(LengthSquared(a)); }
inline double Distance(const TPoint3d& a, const TPoint3d& b) { return Length(Subtract(a, b)); }

}  // namespace kw::HalderPublicTypes
