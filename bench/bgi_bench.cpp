// palrot's two pieces of work without the retrace wait: one turn of the
// palette copy, and the whole line pattern drawn through the graphics
// library (712 lines and two captions) into the framebuffer.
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

void palrot_rotate_palette(benchmark::State& state) {
    palrot::PaletteBuffer palette{};
    for (std::size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<std::uint8_t>(k & 63);
    for (auto _ : state) {
        palrot::rotate_palette_entries(palette);
        benchmark::DoNotOptimize(palette.data());
        benchmark::ClobberMemory();
    }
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

BENCHMARK(palrot_rotate_palette)->Name("palrot/rotate_palette");
BENCHMARK(palrot_draw_line_pattern)->Name("palrot/draw_line_pattern");
BENCHMARK(bgi_line_long_clipped)->Name("bgi/line_long_clipped");
