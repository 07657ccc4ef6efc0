// The fire's loops for AVX-512 (compiled with -mavx512bw -mavx512vl).
#include "fire_kernels.h"

namespace fire::avx512 {
#include "fire_kernels.inc"
} // namespace fire::avx512
