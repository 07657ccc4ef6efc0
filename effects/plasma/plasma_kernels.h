// The plasma drawn straight onto the screen, built once per instruction set
// (plasma_kernels.inc, by mode13_isa_variants); plasma_render_screen runs
// the fastest variant the processor has, and the tests run them all.
#pragma once

#include "isa.h"
#include "plasma.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace plasma {

// The screen from the cosine table `cosine` (256 entries) and `phases`,
// each cell 2 x cell_height pixels.
using RenderScreenFunction = void (*)(const std::uint8_t* cosine, std::uint8_t* screen,
                                      int cell_height, Phases phases);

} // namespace plasma

// Each set's render_screen and their table, render_screen_variants, written by
// mode13_isa_variants.
#include "plasma_kernels_variants.h"
