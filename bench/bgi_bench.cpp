// palrot's two pieces of work: one frame as the program runs it headless
// (the turn of its palette copy, the retrace, the DAC written), and the
// whole line pattern drawn through the graphics library (712 lines and two
// captions) into the framebuffer, once at start.
#include "bgi.h"
#include "bgi_driver_file.h"
#include "palrot.h"
#include "vga.h"

#include "graphics_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

void palrot_frame(benchmark::State& state) {
    if (!bench::open_graphics(state)) return;
    palrot::palrot.effect_setup();
    const pc::Palette first = pc::dac_palette();
    for (auto _ : state) {
        palrot::palrot.effect_step();
        benchmark::ClobberMemory();
    }
    // Entries 1..255 have turned once a frame, entry 0 stayed.
    const auto turns = static_cast<std::size_t>(state.iterations() % 255);
    const pc::Palette& now = pc::dac_palette();
    bool turned = now[0] == first[0];
    for (std::size_t k = 1; k < 256; ++k)
        turned = turned && now[k] == first[(k - 1 + 255 - turns) % 255 + 1];
    pc::closegraph();
    if (!turned) state.SkipWithError("the DAC did not turn once a frame");
}

void palrot_draw_line_pattern(benchmark::State& state) {
    if (!bench::open_graphics(state)) return;
    for (auto _ : state) {
        palrot::draw_line_pattern();
        benchmark::DoNotOptimize(pc::framebuffer.data());
        benchmark::ClobberMemory();
    }
    pc::closegraph();
}

// One full-screen diagonal from far outside: the clipping's cost.
void bgi_line_long_clipped(benchmark::State& state) {
    if (!bench::open_graphics(state)) return;
    pc::setcolor(15);
    for (auto _ : state) {
        pc::line(-32768, -32000, 32767, 31000);
        benchmark::ClobberMemory();
    }
    pc::closegraph();
}

} // namespace

BENCHMARK(palrot_frame)->Name("palrot/frame");
BENCHMARK(palrot_draw_line_pattern)->Name("palrot/draw_line_pattern");
BENCHMARK(bgi_line_long_clipped)->Name("bgi/line_long_clipped");
