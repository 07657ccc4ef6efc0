// Field-to-screen widening for the baseline of the target.
#include "expand_kernels.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace runner::baseline {
constexpr bool whole_rows_in_registers = false;
#include "expand_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace runner::baseline
