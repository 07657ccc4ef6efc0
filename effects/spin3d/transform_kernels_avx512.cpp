// The point transform for AVX-512 (compiled with -mavx512bw -mavx512vl).
#include "transform_kernels.h"
#include "wrap16.h"

namespace spin3d::avx512 {
#include "transform_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace spin3d::avx512
