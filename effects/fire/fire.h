// The fire: a field of heat values whose two hidden bottom rows get random
// heat every frame; each shown cell becomes the cooled average of the four
// cells below it. Heat is the palette index, seen through the fire palette.
#pragma once

#include "direct_mode.h"
#include "vga.h"

#include <cstdint>
#include <span>

namespace fire {

// The constants that tell the four fire programs apart.
struct Variant {
    int width, height;           // shown cells; the field stores height + 2 rows
    int cell_width, cell_height; // pixels a cell
    std::uint8_t decay;          // cooling per frame, 1 or 2
    std::uint16_t seed_range;    // hidden cells get random(seed_range)
};

inline constexpr Variant variant_4x4{80, 50, 4, 4, 2, 192};
inline constexpr Variant variant_2x4{160, 50, 2, 4, 2, 192};
inline constexpr Variant variant_2x2{160, 100, 2, 2, 1, 192};
inline constexpr Variant variant_2x1{160, 200, 2, 1, 1, 256};

extern const runner::Effect fire4x4;
extern const runner::Effect fire2x4;
extern const runner::Effect fire2x2;
extern const runner::Effect fire2x1;

// The 256 entries of the fire palette, black through blue, red, orange and
// yellow to white.
pc::Palette fire_palette();
// Computes the fire palette and writes it to the DAC from entry 0.
void write_fire_palette();

// One update pass in place over a field of width x (height + 2) cells.
void fire_update(std::span<std::uint8_t> field, int width, int height, std::uint8_t decay);
// Fills both hidden rows with random(seed_range), row by row from the left.
void fire_seed(std::span<std::uint8_t> field, int width, int height, std::uint16_t seed_range);

// The effect of one variant, also for benchmarks: one whole step without the
// retrace wait, drawing into `screen`.
void fire_step_into(const Variant& variant, std::span<std::uint8_t> field,
                    std::span<std::uint8_t, 64000> screen);

} // namespace fire
