// The point transform over a whole cloud, built once per instruction set
// (transform_kernels.inc, by mode13_isa_variants); transform_points runs the
// fastest variant the processor has, and the tests run them all.
#pragma once

#include "isa.h"
#include "transform.h"
#include "wrap16.h"

#include <array>
#include <cstddef>

namespace spin3d {

using TransformFunction = void (*)(const Point* points, std::size_t count, Angles angles,
                                   std::int16_t distance, const TrigTables& tables,
                                   ScreenPoint* out);

} // namespace spin3d

// Each set's transform and their table, transform_variants, written by
// mode13_isa_variants.
#include "transform_kernels_variants.h"
