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

namespace baseline {
void expand(const std::uint8_t* field, int width, int height, int cell_width, int cell_height,
            std::uint8_t* screen);
// The set its file is compiled for: its table entry names this one.
pc::Isa built_for();
} // namespace baseline
namespace avx2 {
void expand(const std::uint8_t* field, int width, int height, int cell_width, int cell_height,
            std::uint8_t* screen);
pc::Isa built_for();
} // namespace avx2
namespace avx512 {
void expand(const std::uint8_t* field, int width, int height, int cell_width, int cell_height,
            std::uint8_t* screen);
pc::Isa built_for();
} // namespace avx512

inline constexpr std::array expand_variants {
    pc::IsaVariant<ExpandFunction>{pc::Isa::baseline, baseline::expand},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
        pc::IsaVariant<ExpandFunction>{pc::Isa::avx2, avx2::expand},
        pc::IsaVariant<ExpandFunction>{pc::Isa::avx512, avx512::expand},
#endif
};

} // namespace runner
