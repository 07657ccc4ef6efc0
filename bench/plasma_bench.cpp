// One plasma frame without the retrace wait, drawn into a 64000-byte screen
// as the programs draw it.
#include "direct_mode.h"
#include "plasma.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

void plasma_step(benchmark::State& state, int cell_height) {
    plasma::build_plasma_table();
    static std::array<std::uint8_t, 64000> screen;
    plasma::Phases phases{17, 200, 93, 141};
    for (auto _ : state) {
        plasma::plasma_render_screen(screen, cell_height, phases);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
        phases = plasma::advance_phases(phases);
    }
}

// The field alone, as the tests and the page's previews render it.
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
    plasma_step(state, 2);
}
void plasma_step_2x1(benchmark::State& state) {
    plasma_step(state, 1);
}

} // namespace

BENCHMARK(plasma_step_2x2)->Name("plasma/step_2x2");
BENCHMARK(plasma_step_2x1)->Name("plasma/step_2x1");
BENCHMARK(plasma_render_2x1)->Name("plasma/render_2x1");
