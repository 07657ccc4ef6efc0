// The fire's loops for AVX-512 (compiled with -mavx512bw -mavx512vl).
#include "fire_kernels.h"

namespace fire::avx512 {
#include "fire_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace fire::avx512
