// One plasma frame without the retrace wait: the field rendered from the
// phases, then expanded into a 64000-byte screen as present_field would.
#include "direct_mode.h"
#include "plasma.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

void plasma_step(benchmark::State& state, int height, int cell_height) {
    plasma::build_plasma_table();
    static std::array<std::uint8_t, plasma::field_width * 200> field;
    static std::array<std::uint8_t, 64000> screen;
    plasma::Phases phases{17, 200, 93, 141};
    for (auto _ : state) {
        plasma::plasma_render(field, height, phases);
        frame::expand_field(field, plasma::field_width, height, 2, cell_height, screen);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
        phases = plasma::advance_phases(phases);
    }
}

// The render alone, to tell its share from the copy's.
void plasma_render_2x1(benchmark::State& state) {
    plasma::build_plasma_table();
    static std::array<std::uint8_t, plasma::field_width * 200> field;
    plasma::Phases phases{17, 200, 93, 141};
    for (auto _ : state) {
        plasma::plasma_render(field, 200, phases);
        benchmark::DoNotOptimize(field.data());
        benchmark::ClobberMemory();
        phases = plasma::advance_phases(phases);
    }
}

void plasma_step_2x2(benchmark::State& state) {
    plasma_step(state, 100, 2);
}
void plasma_step_2x1(benchmark::State& state) {
    plasma_step(state, 200, 1);
}

} // namespace

BENCHMARK(plasma_step_2x2)->Name("plasma/step_2x2");
BENCHMARK(plasma_step_2x1)->Name("plasma/step_2x1");
BENCHMARK(plasma_render_2x1)->Name("plasma/render_2x1");
