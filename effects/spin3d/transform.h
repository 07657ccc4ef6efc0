// The point transform: sine and cosine tables in 8.8 fixed point, rotation
// about the x, y and z axes by 8-bit angles, a push into depth and a
// perspective projection onto the 320x200 screen, all in 16-bit integers.
#pragma once

#include "point_file.h"

#include <array>
#include <cstdint>
#include <span>

namespace spin3d {

struct TrigTables {
    std::array<std::int16_t, 256> sin; // 256 * sin(2 pi i / 256), rounded
    std::array<std::int16_t, 256> cos;
};

struct Angles {
    std::uint8_t x, y, z; // 256 steps a full turn
    friend constexpr bool operator==(const Angles&, const Angles&) = default;
};

// Screen column, row and depth of one transformed point.
struct ScreenPoint {
    std::int16_t column, row, depth;
    friend constexpr bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Both tables, computed in double precision, halves rounded away from zero.
TrigTables make_trig_tables();

// Table entry times coordinate, wrapped to 16 bits, divided by 256 toward zero.
std::int16_t fixmul(std::int16_t table_entry, std::int16_t coordinate);

// Rotates `p` about x, then y, then z, adds `distance` to the depth and
// projects it with focal length 256 onto (160, 100). A depth of 0 is
// projected as if it were 1, so no point divides by zero.
ScreenPoint transform_point(const Point& p, Angles angles, std::int16_t distance,
                            const TrigTables& tables);

// transform_point for every point, into the entry of the same index.
void transform_points(std::span<const Point> points, Angles angles, std::int16_t distance,
                      const TrigTables& tables, std::span<ScreenPoint> screen_points);

} // namespace spin3d
