// The fire's loops for AVX2 (compiled with -mavx2).
#include "fire_kernels.h"

namespace fire::avx2 {
#include "fire_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace fire::avx2
