// palrot's two pieces of work without the retrace wait: one turn of the
// palette copy, and the whole line pattern drawn through the graphics
// library (712 lines and two captions) into the framebuffer.
#include "effects/palrot/palrot.h"
#include "platform/bgi.h"
#include "platform/bgi_driver_file.h"
#include "platform/vga.h"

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

std::int16_t answer_0() {
    return 0;
}

// Opens the library headless on a driver file written to a scratch folder.
bool open_graphics(benchmark::State& state) {
    setenv("VGA_DISPLAY", "none", 0);
    const auto folder = std::filesystem::temp_directory_path() / "mode13_bench_bgi";
    std::filesystem::create_directories(folder);
    std::array<std::uint8_t, pc::driver_file_max_size> bytes{};
    const std::size_t size = pc::encode_driver_file(pc::vga256_driver(), bytes);
    std::FILE* file = std::fopen((folder / "VGA256.BGI").c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot write the driver file");
        return false;
    }
    std::fwrite(bytes.data(), 1, size, file);
    std::fclose(file);
    pc::installuserdriver("VGA256", answer_0);
    std::int16_t driver = pc::detect_driver;
    std::int16_t mode = 0;
    pc::initgraph(driver, mode, folder.string());
    if (pc::graphresult() != pc::grOk) {
        state.SkipWithError("initgraph failed");
        return false;
    }
    return true;
}

void palrot_draw_line_pattern(benchmark::State& state) {
    if (!open_graphics(state)) return;
    for (auto _ : state) {
        palrot::draw_line_pattern();
        benchmark::DoNotOptimize(pc::framebuffer.data());
        benchmark::ClobberMemory();
    }
    pc::closegraph();
}

// One full-screen diagonal from far outside: the clipping's cost.
void bgi_line_long_clipped(benchmark::State& state) {
    if (!open_graphics(state)) return;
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
