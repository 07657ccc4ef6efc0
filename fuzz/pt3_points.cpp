// pt3's point pipeline on any coordinates, NaN, infinities, denormals and
// the largest doubles among them: fitted to the radius, without duplicates,
// thinned. Every point comes out within the radius, none twice, as many as
// asked for or all there are, each one of those fitted.
#include "fuzz.h"

#include "pt3_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>

namespace fuzz {

namespace {

using spin3d::Point;

auto key(const Point& p) {
    return std::tuple{p.x, p.y, p.z};
}

double next_double(Input& in) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= std::uint64_t{in.byte()} << (8 * k);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Inside the cube of +-radius, and inside the sphere of `radius` too.
void check_within(const std::vector<Point>& points, int radius, bool sphere) {
    for (const Point& p : points) {
        check(std::abs(p.x) <= radius && std::abs(p.y) <= radius && std::abs(p.z) <= radius,
              "a coordinate beyond the radius");
        if (sphere)
            check(spin3d::squared_radius(p) <= std::int64_t{radius} * radius,
                  "a point beyond the radius");
    }
}

std::vector<std::uint8_t> bytes_of(const std::vector<double>& values, std::uint8_t radius,
                                   std::uint8_t limit) {
    std::vector<std::uint8_t> out{radius, limit};
    for (const double v : values) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    }
    return out;
}

} // namespace

void init() {}

std::vector<std::vector<std::uint8_t>> seeds() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double big = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    return {
        bytes_of({0, 0, 0, 1, 1, 1, -1, 2, 0.5}, 119, 200),
        bytes_of({nan, 0, 0, 1, 2, 3, 4, 5, 6}, 119, 200),
        bytes_of({inf, -inf, 0, 1e308, 1.7e308, 0, -big, big, tiny}, 99, 2),
        bytes_of({1e-300, 2e-300, 3e-300, -1e-300, 0, tiny, 5, 5, 5}, 0, 1),
    };
}

} // namespace fuzz

// Input: the radius (1..120) and the number of points wanted (1..500), then
// x, y, z as doubles, 8 bytes each.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    Input in({data, size});
    const int radius = 1 + in.byte() % 120;
    const auto limit = static_cast<std::size_t>(1 + (in.byte() * 2) % 500);
    std::vector<pt3::Vec3> cloud, finite;
    while (!in.empty() && cloud.size() < 400) {
        const pt3::Vec3 v{next_double(in), next_double(in), next_double(in)};
        cloud.push_back(v);
        // Written out here, not with the function convert uses: all three.
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) finite.push_back(v);
        check(pt3::is_finite(v) == (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)),
              "a coordinate that is not finite taken for one");
    }

    // Unfiltered, as a cloud might come: nothing undefined, every
    // coordinate still within the radius.
    check_within(pt3::fit_to_radius(cloud, radius), radius, false);

    // As convert runs it: the finite vertices only.
    const std::vector<Point> fitted = pt3::fit_to_radius(finite, radius);
    check(fitted.size() == finite.size(), "a point lost in the fitting");
    check_within(fitted, radius, true);
    const std::vector<Point> unique = pt3::without_duplicates(fitted);
    std::set<std::tuple<std::int16_t, std::int16_t, std::int16_t>> fitted_set;
    for (const Point& p : fitted) fitted_set.insert(key(p));
    check(unique.size() == fitted_set.size(), "duplicates left, or points lost");
    for (std::size_t i = 0; i < unique.size(); ++i)
        check(fitted_set.contains(key(unique[i])), "a point that was not fitted");

    const std::vector<Point> thinned = pt3::thin_evenly(unique, limit);
    check(thinned.size() == std::min(limit, unique.size()), "not as many points as asked for");
    std::set<std::tuple<std::int16_t, std::int16_t, std::int16_t>> taken;
    for (const Point& p : thinned) {
        check(fitted_set.contains(key(p)), "a thinned point that was not fitted");
        check(taken.insert(key(p)).second, "a point taken twice");
    }
    return 0;
}
