// The fire's loops for the baseline of the target.
#include "fire_kernels.h"

namespace fire::baseline {
#include "fire_kernels.inc"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace fire::baseline
