// The point transform for AVX2 (compiled with -mavx2).
#include "transform_kernels.h"
#include "wrap16.h"

namespace spin3d::avx2 {
#include "transform_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace spin3d::avx2
