#include "plasma.h"

#include "colour.h"
#include "plasma_kernels.h"
#include "random.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace plasma {

namespace {

// The effect's state, alive for the whole run: the cosine table and the
// phases of the next frame.
struct PlasmaState {
    std::array<std::uint8_t, 256> plasma_cos{};
    Phases phases{};
};

PlasmaState state;

} // namespace

void build_plasma_table() {
    for (int i = 0; i < 256; ++i) {
        const double theta = (2.0 * i * std::numbers::pi) / 256.0;
        // Truncation toward zero keeps entries 64 and 192 at 128 whatever the
        // sign of the tiny cosine there; the clamp keeps 0 -> 255, 128 -> 1.
        const auto t = static_cast<int>(std::trunc(128.0 * std::cos(theta)));
        const int limited = t < -127 ? -127 : (t > 127 ? 127 : t);
        state.plasma_cos[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(128 + limited);
    }
}

void write_plasma_palette() {
    pc::Palette palette{};
    for (std::size_t index = 0; index < palette.size(); ++index)
        palette[index] = plasma_palette_entry(static_cast<std::uint8_t>(index));
    pc::dac_write_block(0, 256, pc::palette_bytes(palette));
}

void plasma_render(std::span<std::uint8_t> field, int height, Phases phases) {
    assert(height >= 0 && field.size() >= static_cast<std::size_t>(field_width * height));
    // The two column terms are the same in every row: sum them once a frame,
    // so that a cell costs one 8-bit add of the row's term.
    std::array<std::uint8_t, field_width> column_terms;
    std::uint8_t a1 = phases.p1;
    std::uint8_t a2 = phases.p2;
    for (auto& term : column_terms) {
        term = static_cast<std::uint8_t>(state.plasma_cos[a1] + state.plasma_cos[a2]);
        --a1;
        ++a2;
    }
    std::uint8_t a3 = phases.p3;
    std::uint8_t a4 = phases.p4;
    std::uint8_t* row = field.data();
    for (int y = 0; y < height; ++y) {
        const auto row_term =
            static_cast<std::uint8_t>(state.plasma_cos[a3] + state.plasma_cos[a4]);
        for (int x = 0; x < field_width; ++x) {
            row[x] =
                static_cast<std::uint8_t>(column_terms[static_cast<std::size_t>(x)] + row_term);
        }
        row += field_width;
        ++a3;
        a4 = static_cast<std::uint8_t>(a4 + 2);
    }
}

void plasma_render_screen(std::span<std::uint8_t, 64000> screen, int cell_height, Phases phases) {
    // Picked once, on the first frame, for the processor it runs on.
    static const RenderScreenFunction render =
        pc::fastest<RenderScreenFunction>(render_screen_variants);
    render(state.plasma_cos.data(), screen.data(), cell_height, phases);
}

namespace {

std::uint8_t draw_phase() {
    return static_cast<std::uint8_t>(pc::random(256));
}

void setup() {
    build_plasma_table();
    write_plasma_palette();
    // Separate statements: the four draws must happen in this order.
    state.phases.p1 = draw_phase();
    state.phases.p2 = draw_phase();
    state.phases.p3 = draw_phase();
    state.phases.p4 = draw_phase();
}

// The picture is drawn as the retrace begins; the phases move after it.
void step(int cell_height) {
    pc::wait_retrace();
    plasma_render_screen(pc::framebuffer, cell_height, state.phases);
    state.phases = advance_phases(state.phases);
}

void step_2x2() {
    step(2);
}
void step_2x1() {
    step(1);
}

} // namespace

Phases current_phases() {
    return state.phases;
}

const std::array<std::uint8_t, 256>& cosine_table() {
    return state.plasma_cos;
}

const runner::Effect plasma2x2{setup, step_2x2};
const runner::Effect plasma2x1{setup, step_2x1};

} // namespace plasma
