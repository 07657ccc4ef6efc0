// The fire's update pass, built once per instruction set (fire_kernels.inc,
// by mode13_isa_variants); fire_update runs the fastest variant the
// processor has, and the tests run them all.
#pragma once

#include "isa.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fire {

// One pass over cells [width, end) of a field `width` cells wide.
using UpdateFunction = void (*)(std::uint8_t* field, std::size_t width, std::size_t end,
                                std::uint8_t decay);

} // namespace fire

// Each set's update and their table, update_variants, written by
// mode13_isa_variants.
#include "fire_kernels_variants.h"
