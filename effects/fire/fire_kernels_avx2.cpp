// The fire's loops for AVX2 (compiled with -mavx2).
#include "fire_kernels.h"

namespace fire::avx2 {
#include "fire_kernels.inc"
} // namespace fire::avx2
