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

namespace baseline {
void render_screen(const std::uint8_t* cosine, std::uint8_t* screen, int cell_height,
                   Phases phases);
// The set its file is compiled for: its table entry names this one.
pc::Isa built_for();
} // namespace baseline
namespace avx2 {
void render_screen(const std::uint8_t* cosine, std::uint8_t* screen, int cell_height,
                   Phases phases);
pc::Isa built_for();
} // namespace avx2
namespace avx512 {
void render_screen(const std::uint8_t* cosine, std::uint8_t* screen, int cell_height,
                   Phases phases);
pc::Isa built_for();
} // namespace avx512

inline constexpr std::array render_screen_variants {
    pc::IsaVariant<RenderScreenFunction>{pc::Isa::baseline, baseline::render_screen},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
        pc::IsaVariant<RenderScreenFunction>{pc::Isa::avx2, avx2::render_screen},
        pc::IsaVariant<RenderScreenFunction>{pc::Isa::avx512, avx512::render_screen},
#endif
};

} // namespace plasma
