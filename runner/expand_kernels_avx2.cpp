// Field-to-screen widening for AVX2 (compiled with -mavx2).
#include "expand_kernels.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace runner::avx2 {
constexpr bool whole_rows_in_registers = false;
#include "expand_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace runner::avx2
