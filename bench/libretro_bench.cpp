// The libretro core's cost a frame: the picture turned into the front end's
// XRGB8888 words (with the palette as before, and turning every picture as
// palrot's does), each way of converting alone, and the least any of them
// can cost, writing the 256000 bytes of the front end's frame; then one
// whole retro_run of fire2x2 (the switch to the program's stack and back,
// its step, the picture, silence) with a front end that does nothing, to set
// against fire/step_2x2.
#include "display.h"
#include "display_libretro.h"
#include "silent_front_end.h"
#include "vga.h"
#include "displays.h"

#include <benchmark/benchmark.h>
#include <libretro.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

void fill_picture() {
    for (std::size_t i = 0; i < pc::framebuffer.size(); ++i)
        pc::framebuffer[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
}

void libretro_present(benchmark::State& state) {
    fill_picture();
    const pc::Picture picture{pc::framebuffer, pc::power_on_palette()};
    const auto display = pc::open_libretro_display();
    for (auto _ : state) {
        display->present(picture);
        benchmark::DoNotOptimize(pc::libretro_frame().data());
        benchmark::ClobberMemory();
    }
}

void libretro_present_turning_palette(benchmark::State& state) {
    fill_picture();
    std::array<pc::Palette, 2> palettes{pc::power_on_palette(), pc::power_on_palette()};
    for (std::size_t i = 1; i < 256; ++i) palettes[1][i] = palettes[0][256 - i];
    const auto display = pc::open_libretro_display();
    std::size_t turn = 0;
    for (auto _ : state) {
        display->present({pc::framebuffer, palettes[turn ^= 1]});
        benchmark::DoNotOptimize(pc::libretro_frame().data());
        benchmark::ClobberMemory();
    }
}

void libretro_xrgb(benchmark::State& state, pc::XrgbVariant variant) {
    if (!pc::xrgb_variant_runs(variant)) {
        state.SkipWithError("the processor lacks it");
        return;
    }
    fill_picture();
    std::array<std::uint32_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::uint32_t>(i * 0x010203u);
    static std::array<std::uint32_t, pc::framebuffer_size> out{};
    for (auto _ : state) {
        pc::indices_to_xrgb(variant, pc::framebuffer, table, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void libretro_write_only(benchmark::State& state) {
    static std::array<std::uint32_t, pc::framebuffer_size> out{};
    for (auto _ : state) {
        std::memset(out.data(), 0x11, sizeof out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

bool pixel_format_only(unsigned command, void*) {
    return command == RETRO_ENVIRONMENT_SET_PIXEL_FORMAT;
}
void libretro_retro_run_fire2x2(benchmark::State& state) {
    void* core = dlopen(MODE13_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    if (core == nullptr) {
        state.SkipWithError(dlerror());
        return;
    }
    silent_front_end::start_without_content(core, pixel_format_only);
    const auto run = silent_front_end::entry<void (*)()>(core, "retro_run");
    for (int warm = 0; warm < 200; ++warm) run(); // the fire well alight
    for (auto _ : state) run();
    silent_front_end::stop(core);
}

} // namespace

BENCHMARK(libretro_present)->Name("libretro/present");
BENCHMARK(libretro_present_turning_palette)->Name("libretro/present_turning_palette");
BENCHMARK_CAPTURE(libretro_xrgb, plain, pc::XrgbVariant::plain)->Name("libretro/xrgb_plain");
BENCHMARK_CAPTURE(libretro_xrgb, vbmi, pc::XrgbVariant::avx512_vbmi)
    ->Name("libretro/xrgb_avx512_vbmi");
BENCHMARK(libretro_write_only)->Name("libretro/write_256000_bytes");
BENCHMARK(libretro_retro_run_fire2x2)->Name("libretro/retro_run_fire2x2");
