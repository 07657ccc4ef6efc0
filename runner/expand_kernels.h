// Widening a field of cells to the screen, built once per instruction set
// (expand_kernels.inc, by mode13_isa_variants); expand_field runs the
// fastest variant the processor has, and the tests run them all.
#pragma once

#include "isa.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace runner {

// Rows [0, height) of a field `width` cells wide, each cell cell_width x
// cell_height pixels, onto a 320-pixel-wide screen from its top.
using ExpandFunction = void (*)(const std::uint8_t* field, int width, int height, int cell_width,
                                int cell_height, std::uint8_t* screen);

} // namespace runner

// Each set's expand and their table, expand_variants, written by
// mode13_isa_variants.
#include "expand_kernels_variants.h"
