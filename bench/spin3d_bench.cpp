// spin3d's frames: one as the program runs it headless, on the default
// cloud it loads (the motion, the transform, the retrace, the clear and
// the crosses); and for a full cloud of 500 points, the most a point file
// holds, the transform alone, the clear and crosses alone (through the
// graphics library's putpixel), and both as one frame without the retrace.
#include "bgi.h"
#include "bgi_driver_file.h"
#include "spin3d.h"
#include "vga.h"

#include "graphics_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using spin3d::Point;
using spin3d::ScreenPoint;

// 500 points spread through the safe range.
std::array<Point, 500> full_cloud() {
    std::array<Point, 500> cloud{};
    std::uint32_t seed = 1;
    for (Point& p : cloud) {
        do {
            const auto next = [&] {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<std::int16_t>(static_cast<int>(seed >> 24) - 128);
            };
            p = {next(), next(), next()};
        } while (!spin3d::in_safe_range(p));
    }
    return cloud;
}

void spin3d_transform_500(benchmark::State& state) {
    const auto cloud = full_cloud();
    const spin3d::TrigTables tables = spin3d::make_trig_tables();
    std::array<ScreenPoint, 500> screen{};
    spin3d::Angles angles{1, 2, 3};
    for (auto _ : state) {
        angles = spin3d::advance_angles(angles);
        spin3d::transform_points(cloud, angles, 256, tables, screen);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}

void spin3d_draw_500(benchmark::State& state) {
    if (!bench::open_graphics(state)) return;
    const auto cloud = full_cloud();
    std::array<ScreenPoint, 500> screen{};
    spin3d::transform_points(cloud, {10, 20, 30}, 256, spin3d::make_trig_tables(), screen);
    for (auto _ : state) {
        spin3d::clear_screen(pc::framebuffer);
        spin3d::draw_crosses(screen);
        benchmark::DoNotOptimize(pc::framebuffer.data());
        benchmark::ClobberMemory();
    }
    pc::closegraph();
}

void spin3d_frame_500(benchmark::State& state) {
    if (!bench::open_graphics(state)) return;
    const auto cloud = full_cloud();
    const spin3d::TrigTables tables = spin3d::make_trig_tables();
    std::array<ScreenPoint, 500> screen{};
    spin3d::Angles angles{1, 2, 3};
    spin3d::Motion motion = spin3d::start_motion;
    for (auto _ : state) {
        motion = spin3d::advance_motion(motion);
        angles = spin3d::advance_angles(angles);
        spin3d::transform_points(cloud, angles, motion.distance, tables, screen);
        spin3d::clear_screen(pc::framebuffer);
        spin3d::draw_crosses(screen);
        benchmark::DoNotOptimize(pc::framebuffer.data());
        benchmark::ClobberMemory();
    }
    pc::closegraph();
}

// The program's own set-up and step, the point file read from the folder
// the programs start in, as they read it.
void spin3d_frame(benchmark::State& state) {
    if (!bench::open_graphics(state)) return;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(MODE13_PROGRAM_FOLDER);
    spin3d::spin3d.effect_setup();
    std::filesystem::current_path(before);
    for (auto _ : state) {
        spin3d::spin3d.effect_step();
        benchmark::DoNotOptimize(pc::framebuffer.data());
        benchmark::ClobberMemory();
    }
    const auto lit = std::count_if(pc::framebuffer.begin(), pc::framebuffer.end(),
                                   [](std::uint8_t pixel) { return pixel != 0; });
    pc::closegraph();
    // A cross is five pixels; crosses that cover each other light fewer.
    state.counters["lit"] = static_cast<double>(lit);
    if (lit == 0) state.SkipWithError("the frame drew nothing");
}

} // namespace

BENCHMARK(spin3d_frame)->Name("spin3d/frame");
BENCHMARK(spin3d_transform_500)->Name("spin3d/transform_500");
BENCHMARK(spin3d_draw_500)->Name("spin3d/clear_and_draw_500");
BENCHMARK(spin3d_frame_500)->Name("spin3d/frame_500");
