// Field-to-screen widening for AVX-512 (compiled with -mavx512bw -mavx512vl).
#include "expand_kernels.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace runner::avx512 {
constexpr bool whole_rows_in_registers = true;
#include "expand_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace runner::avx512
