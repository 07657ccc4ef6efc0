// The cosine-sum plasma: every cell of a 160-column field is the 8-bit sum of
// four cosine-table entries, two indexed by counters that step along the row,
// two by counters that step down the column; four phases drift every frame.
#pragma once

#include "direct_mode.h"
#include "vga.h"

#include <array>
#include <cstdint>
#include <span>

namespace plasma {

inline constexpr int field_width = 160;

// The four 8-bit phases of one frame; all arithmetic on them wraps at 256.
struct Phases {
    std::uint8_t p1, p2, p3, p4;
    friend constexpr bool operator==(const Phases&, const Phases&) = default;
};

// Per-frame phase steps: s1 and s3 are added, s2 and s4 subtracted.
inline constexpr Phases phase_steps{2, 1, 3, 2};

// Fills all 256 entries of the effect's cosine table plasma_cos:
// 128 + 128 cos(i pi / 128), truncated toward zero and kept within 1..255.
void build_plasma_table();
// plasma_cos as it stands, for tests.
const std::array<std::uint8_t, 256>& cosine_table();

// Entry `index` of the plasma palette: a closed loop magenta, yellow, cyan,
// blue, back to magenta, in four runs of 64.
constexpr pc::Rgb6 plasma_palette_entry(std::uint8_t index) {
    const auto i = static_cast<std::uint8_t>(index % 64);
    const auto down = static_cast<std::uint8_t>(63 - i);
    switch (index / 64) {
    case 0: return {63, i, down};
    case 1: return {down, 63, i};
    case 2: return {0, down, 63};
    default: return {i, 0, 63};
    }
}

// Writes the whole plasma palette to the DAC in one block from entry 0.
void write_plasma_palette();

// Fills rows 0..height-1 of `field` (160 cells a row) from plasma_cos:
// cell (y, x) = C[p1 - x] + C[p2 + x] + C[p3 + y] + C[p4 + 2y], all mod 256.
void plasma_render(std::span<std::uint8_t> field, int height, Phases phases);

// The same field drawn straight onto a 320 x 200 screen, each cell 2 x
// cell_height pixels (cell_height 1 or 2): what plasma_render and then
// expand_field draw, in one pass.
void plasma_render_screen(std::span<std::uint8_t, 64000> screen, int cell_height, Phases phases);

// The phases of the next frame: p1 + 2, p2 - 1, p3 + 3, p4 - 2.
constexpr Phases advance_phases(Phases p) {
    return {static_cast<std::uint8_t>(p.p1 + phase_steps.p1),
            static_cast<std::uint8_t>(p.p2 - phase_steps.p2),
            static_cast<std::uint8_t>(p.p3 + phase_steps.p3),
            static_cast<std::uint8_t>(p.p4 - phase_steps.p4)};
}

// The phases the next step will render with.
Phases current_phases();

// The two programs: 160 x 100 cells of 2 x 2 pixels, 160 x 200 of 2 x 1.
extern const runner::Effect plasma2x2;
extern const runner::Effect plasma2x1;

} // namespace plasma
