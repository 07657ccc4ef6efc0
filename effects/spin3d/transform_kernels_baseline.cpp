// The point transform for the baseline of the target.
#include "transform_kernels.h"
#include "wrap16.h"

namespace spin3d::baseline {
#include "transform_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace spin3d::baseline
