// pt3's point pipeline, apart from reading models and writing files: a
// cloud of coordinates in any units fitted into the safe range as whole
// numbers, duplicates dropped, thinned evenly over space.
#pragma once

#include "point_file.h"

#include <cstddef>
#include <vector>

namespace pt3 {

struct Vec3 {
    double x, y, z;
};

// The fractional part of i times `step`: an even spread over [0, 1).
double spread(int i, double step);

// All three coordinates finite: not NaN, not infinite.
bool is_finite(const Vec3& v);

// Centres the cloud's bounding box on the origin and scales it so that the
// farthest point lies `radius` units out, each coordinate cut toward zero
// (and kept within +-radius, NaN as 0): no point lies beyond `radius`.
// Meant for finite coordinates of any size.
std::vector<spin3d::Point> fit_to_radius(const std::vector<Vec3>& cloud, double radius);

// The points in their order, each value once.
std::vector<spin3d::Point> without_duplicates(const std::vector<spin3d::Point>& points);

// Exactly `limit` points (or all, if fewer), spread evenly over space.
std::vector<spin3d::Point> thin_evenly(const std::vector<spin3d::Point>& points, std::size_t limit);

} // namespace pt3
