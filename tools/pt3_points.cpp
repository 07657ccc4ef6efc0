// The point pipeline of pt3: a cloud of coordinates fitted into the safe
// range as whole numbers, duplicates dropped, thinned evenly over space.
#include "pt3_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace pt3 {

using spin3d::Point;

namespace {

// `v` within -limit..limit (NaN as 0) as a point coordinate: a cast of a
// value out of range would be undefined.
std::int16_t clamped_to_int16(double v, double limit) {
    if (std::isnan(v)) return 0;
    const double bound = std::min(limit, 32767.0);
    return static_cast<std::int16_t>(std::clamp(v, -bound, bound));
}

// Where the scale comes from coordinates that lost bits (denormals, a box
// far thinner than its distance from the origin), rounding can leave a point
// a step outside the sphere: it steps in, its largest coordinate first.
Point within_sphere(Point p, double radius) {
    const auto limit = static_cast<std::int64_t>(radius * radius);
    while (spin3d::squared_radius(p) > limit) {
        std::int16_t* largest = &p.x;
        for (std::int16_t* c : {&p.y, &p.z})
            if (std::abs(*c) > std::abs(*largest)) largest = c;
        *largest = static_cast<std::int16_t>(*largest - (*largest > 0 ? 1 : -1));
    }
    return p;
}

std::uint64_t point_key(const Point& p) {
    return (std::uint64_t{static_cast<std::uint16_t>(p.x)} << 32) |
           (std::uint64_t{static_cast<std::uint16_t>(p.y)} << 16) |
           std::uint64_t{static_cast<std::uint16_t>(p.z)};
}

// Cells of a cubic grid of `cell` units that hold at least one point, each
// with the indices of its points, in the order the cells are first met.
std::vector<std::vector<std::size_t>> occupied_cells(const std::vector<Point>& points,
                                                     double cell) {
    std::unordered_map<std::uint64_t, std::size_t> cell_index;
    std::vector<std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto at = [&](std::int16_t v) {
            return static_cast<std::uint64_t>(std::floor((v + 32768.0) / cell));
        };
        const std::uint64_t key =
            (at(points[i].x) << 42) | (at(points[i].y) << 21) | at(points[i].z);
        const auto [it, added] = cell_index.try_emplace(key, cells.size());
        if (added) cells.emplace_back();
        cells[it->second].push_back(i);
    }
    return cells;
}

// At most `limit` points spread over space: the finest grid whose occupied
// cells number no more than `limit`, one point per cell (the one nearest the
// mean of the cell's points).
std::vector<Point> thin_by_grid(const std::vector<Point>& points, std::size_t limit) {
    if (points.size() <= limit) return points;
    // Points are whole numbers: a cell below 1 unit separates them all, one of
    // 65536 holds them all.
    double coarse = 65536, fine = 0.5;
    std::vector<std::vector<std::size_t>> best = occupied_cells(points, coarse);
    for (int step = 0; step < 40; ++step) {
        const double cell = std::sqrt(coarse * fine);
        auto cells = occupied_cells(points, cell);
        if (cells.size() <= limit) {
            coarse = cell;
            if (cells.size() >= best.size()) best = std::move(cells);
        } else {
            fine = cell;
        }
    }
    std::vector<Point> thinned;
    thinned.reserve(best.size());
    for (const auto& cell : best) {
        Vec3 mean{0, 0, 0};
        for (const std::size_t i : cell) {
            mean.x += points[i].x, mean.y += points[i].y, mean.z += points[i].z;
        }
        const double n = static_cast<double>(cell.size());
        mean = {mean.x / n, mean.y / n, mean.z / n};
        const auto nearest = std::min_element(cell.begin(), cell.end(), [&](auto a, auto b) {
            const auto d = [&](const Point& p) {
                return std::hypot(p.x - mean.x, p.y - mean.y, p.z - mean.z);
            };
            return d(points[a]) < d(points[b]);
        });
        thinned.push_back(points[*nearest]);
    }
    return thinned;
}

std::int64_t squared_distance(const Point& a, const Point& b) {
    const std::int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

double spread(int i, double step) {
    const double v = i * step;
    return v - std::floor(v);
}

bool is_finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Moves the bounding box's centre to the origin and scales so the farthest
// point lies `radius` units out; truncation toward zero keeps every point
// within that radius. Every coordinate must be finite. The cloud is first
// scaled by a power of two (exact) so that no coordinate exceeds 1: then no
// sum or distance can overflow, whatever the model's units.
std::vector<Point> fit_to_radius(const std::vector<Vec3>& cloud, double radius) {
    if (cloud.empty()) return {};
    double largest = 0;
    for (const Vec3& v : cloud)
        largest = std::max({largest, std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    int exponent = 0;
    std::frexp(largest, &exponent);
    const auto unit = [&](const Vec3& v) {
        return Vec3{std::ldexp(v.x, -exponent), std::ldexp(v.y, -exponent),
                    std::ldexp(v.z, -exponent)};
    };
    Vec3 low = unit(cloud.front()), high = low;
    for (const Vec3& c : cloud) {
        const Vec3 v = unit(c);
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    const Vec3 centre{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    double farthest = 0;
    for (const Vec3& c : cloud) {
        const Vec3 v = unit(c);
        farthest = std::max(farthest, std::hypot(v.x - centre.x, v.y - centre.y, v.z - centre.z));
    }
    const double scale = farthest > 0 ? radius / farthest : 0;
    const auto quantize = [&](double v, double c) {
        return clamped_to_int16(std::trunc((v - c) * scale), radius);
    };
    std::vector<Point> points;
    points.reserve(cloud.size());
    for (const Vec3& c : cloud) {
        const Vec3 v = unit(c);
        points.push_back(within_sphere(
            {quantize(v.x, centre.x), quantize(v.y, centre.y), quantize(v.z, centre.z)}, radius));
    }
    return points;
}

// The points in their order, each value once.
std::vector<Point> without_duplicates(const std::vector<Point>& points) {
    std::unordered_set<std::uint64_t> seen;
    std::vector<Point> unique;
    for (const Point& p : points)
        if (seen.insert(point_key(p)).second) unique.push_back(p);
    return unique;
}

// Exactly `limit` points (or all, if fewer) spread evenly: a grid first cuts
// a large cloud down to a few thousand, then each next point taken is the one
// farthest from all taken so far, starting with the farthest from the origin.
std::vector<Point> thin_evenly(const std::vector<Point>& points, std::size_t limit) {
    if (points.size() <= limit) return points;
    const std::vector<Point> candidates = thin_by_grid(points, 8 * limit);
    if (candidates.size() <= limit) return candidates;
    std::vector<std::int64_t> gap(candidates.size(), std::numeric_limits<std::int64_t>::max());
    std::vector<Point> taken;
    std::size_t next = static_cast<std::size_t>(std::distance(
        candidates.begin(),
        std::max_element(candidates.begin(), candidates.end(), [](const Point& a, const Point& b) {
            return spin3d::squared_radius(a) < spin3d::squared_radius(b);
        })));
    while (taken.size() < limit) {
        taken.push_back(candidates[next]);
        for (std::size_t i = 0; i < candidates.size(); ++i)
            gap[i] = std::min(gap[i], squared_distance(candidates[i], candidates[next]));
        next = static_cast<std::size_t>(
            std::distance(gap.begin(), std::max_element(gap.begin(), gap.end())));
    }
    return taken;
}

} // namespace pt3
