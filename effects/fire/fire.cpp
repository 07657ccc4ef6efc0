/*
 * Runs a heat field through a fixed cycle: update in place, show, then reseed the two hidden rows,
 * so new heat first reaches the picture one frame later. Each variant is a Program instance with
 * its own static field, while all share one palette and one update routine. Setup must come before
 * the first step, as it loads the palette and clears the field.
 */
#include "fire.h"

#include "colour.h"
#include "direct_mode.h"
#include "fire_kernels.h"
#include "random.h"

#include <array>

namespace fire {

namespace {

// Nearest integer of num / den, exact halves rounding up.
constexpr std::uint8_t rounded(int num, int den) {
    // Doubling both terms keeps the half exact in integers: 84 / 8 = 10.5 gives (168 + 8) / 16 =
    // 11. Needs num >= 0, because division truncates toward zero.
    return static_cast<std::uint8_t>((2 * num + den) / (2 * den));
}

// The ramps fill entries 0..95 in order through the shared index e; the rest stay white.
constexpr pc::Palette make_fire_palette() {
    pc::Palette p{};
    std::size_t e = 0;
    for (int i = 0; i < 8; ++i) p[e++] = {0, 0, static_cast<std::uint8_t>(2 * i)};
    for (int i = 0; i < 8; ++i)
        p[e++] = {static_cast<std::uint8_t>(2 * i), 0, static_cast<std::uint8_t>(16 - 2 * i)};
    // Red climbs from 16 to 61 at i = 23, so the next ramp's 63 continues it.
    for (int i = 0; i < 24; ++i)
        p[e++] = {static_cast<std::uint8_t>(rounded(47 * i, 24) + 16), 0, 0};
    for (int i = 0; i < 32; ++i) p[e++] = {63, rounded(31 * i, 16), 0};
    for (int i = 0; i < 24; ++i) p[e++] = {63, 63, rounded(21 * i, 8)};
    while (e < p.size()) p[e++] = {63, 63, 63};
    return p;
}

constexpr pc::Palette palette = make_fire_palette();

// Each variant's field lives for the whole run, hidden rows included.
template<const Variant& V>
struct Program {
    static inline std::array<std::uint8_t, static_cast<std::size_t>(V.width*(V.height + 2))>
        field{};

    static void setup() {
        write_fire_palette();
        field.fill(0);
    }
    // The first frame updates an all-zero field, because seeding comes last.
    static void step() {
        fire_update(field, V.width, V.height, V.decay);
        runner::present_field(field, V.width, V.height, V.cell_width, V.cell_height);
        fire_seed(field, V.width, V.height, V.seed_range);
    }
};

} // namespace

pc::Palette fire_palette() {
    return palette;
}

void write_fire_palette() {
    pc::dac_write_block(0, 256, pc::palette_bytes(palette));
}

void fire_update(std::span<std::uint8_t> field, int width, int height, std::uint8_t decay) {
    // Picked once, on the first frame, for the processor it runs on.
    static const UpdateFunction update = pc::fastest<UpdateFunction>(update_variants);
    const std::size_t w = static_cast<std::size_t>(width);
    // The end is exclusive: for 80 x 50 it is 80 * 51 = 4080, leaving the last hidden row outside
    // the pass.
    update(field.data(), w, w * static_cast<std::size_t>(height + 1), decay);
}

void fire_seed(std::span<std::uint8_t> field, int width, int height, std::uint16_t seed_range) {
    // Row H from the left, then row H + 1: one draw per cell, in that order.
    pc::random_fill(field.subspan(static_cast<std::size_t>(width * height),
                                  static_cast<std::size_t>(2 * width)),
                    seed_range);
}

void fire_step_into(const Variant& v, std::span<std::uint8_t> field,
                    std::span<std::uint8_t, 64000> screen) {
    // Same order as Program::step, but on the caller's field, which must hold width * (height + 2)
    // cells.
    fire_update(field, v.width, v.height, v.decay);
    runner::expand_field(field, v.width, v.height, v.cell_width, v.cell_height, screen);
    fire_seed(field, v.width, v.height, v.seed_range);
}

const runner::Effect fire4x4{Program<variant_4x4>::setup, Program<variant_4x4>::step};
const runner::Effect fire2x4{Program<variant_2x4>::setup, Program<variant_2x4>::step};
const runner::Effect fire2x2{Program<variant_2x2>::setup, Program<variant_2x2>::step};
const runner::Effect fire2x1{Program<variant_2x1>::setup, Program<variant_2x1>::step};

} // namespace fire
