/*
 * Turns points into screen positions in wrapping 16-bit arithmetic. The tables hold sines and
 * cosines scaled by 256; fixmul applies them and divides the scale out again, and project brings
 * the rotated point onto the screen. A whole cloud goes through a kernel picked for the processor.
 */
#include "transform.h"

#include "transform_kernels.h"
#include "wrap16.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace spin3d {

using pc::add16;
using pc::div16;
using pc::mul16;
using pc::neg16;
using pc::sub16;

namespace {

// Nearest integer, exact halves away from zero (std::round's rule).
std::int16_t round_half_away(double v) {
    return static_cast<std::int16_t>(std::round(v));
}

// Projects one coordinate: (v * 256 wrapped) / depth + centre, in 16 bits.
std::int16_t project(std::int16_t v, std::int16_t depth, std::int16_t centre) {
    const std::int16_t divisor = depth == 0 ? std::int16_t{1} : depth;
    // With the centre at 160, v = 50 lands on 12800 / 160 + 160 = 240 at depth 160, and on 182 at
    // depth 560.
    return add16(div16(mul16(v, 256), divisor), centre);
}

} // namespace

TrigTables make_trig_tables() {
    TrigTables tables{};
    for (int i = 0; i < 256; ++i) {
        const double angle = static_cast<double>(2 * i) * std::numbers::pi / 256.0;
        tables.sin[static_cast<std::size_t>(i)] = round_half_away(256.0 * std::sin(angle));
        tables.cos[static_cast<std::size_t>(i)] = round_half_away(256.0 * std::cos(angle));
    }
    return tables;
}

std::int16_t fixmul(std::int16_t table_entry, std::int16_t coordinate) {
    // Coordinates up to 127 in size survive a table entry of 256; 128 gives 32768, which wraps and
    // comes out as -128.
    return div16(mul16(table_entry, coordinate), 256);
}

ScreenPoint transform_point(const Point& p, Angles angles, std::int16_t distance,
                            const TrigTables& tables) {
    const std::int16_t sin_a = tables.sin[angles.x], cos_a = tables.cos[angles.x];
    const std::int16_t sin_b = tables.sin[angles.y], cos_b = tables.cos[angles.y];
    const std::int16_t sin_g = tables.sin[angles.z], cos_g = tables.cos[angles.z];

    // About the x axis.
    const std::int16_t y1 = sub16(fixmul(cos_a, p.y), fixmul(sin_a, p.z));
    const std::int16_t z1 = add16(fixmul(sin_a, p.y), fixmul(cos_a, p.z));
    // About the y axis.
    const std::int16_t x2 = add16(fixmul(cos_b, p.x), fixmul(sin_b, z1));
    // x is negated before the product because wrapping makes the order matter: with sin_b 256 and
    // x 128 this term is -128, while negating the product's result would give 128.
    const std::int16_t z2 = add16(fixmul(sin_b, neg16(p.x)), fixmul(cos_b, z1));
    // About the z axis.
    const std::int16_t x3 = sub16(fixmul(cos_g, x2), fixmul(sin_g, y1));
    const std::int16_t y3 = add16(fixmul(sin_g, x2), fixmul(cos_g, y1));

    const std::int16_t depth = add16(z2, distance);
    return {project(x3, depth, 160), project(y3, depth, 100), depth};
}

void transform_points(std::span<const Point> points, Angles angles, std::int16_t distance,
                      const TrigTables& tables, std::span<ScreenPoint> screen_points) {
    // The kernel gets bare pointers and one count, so the output must have room for every point.
    assert(screen_points.size() >= points.size());
    // Picked once, on the first frame, for the processor it runs on.
    static const TransformFunction transform = pc::fastest<TransformFunction>(transform_variants);
    transform(points.data(), points.size(), angles, distance, tables, screen_points.data());
}

} // namespace spin3d
