// The point transform for the baseline of the target.
#include "transform_kernels.h"
#include "wrap16.h"

namespace spin3d::baseline {
#include "transform_kernels.inc"
} // namespace spin3d::baseline
