#include "window_scale.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// One picture drawn into a window's pixels, every pixel once: the CPU's
// share of showing a frame, by scaling and window size. The plain way for
// comparison: nearest neighbour, a lookup for every pixel.
void window_draw(benchmark::State& state, pc::window::Scaling scaling) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    static std::array<std::uint8_t, 64000> picture{};
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::uint32_t, 256> colours{};
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x010203u;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    pc::window::Scaler scaler;
    scaler.resize(scaling, width, height);
    for (auto _ : state) {
        scaler.draw(picture, colours, pixels.data(), width * 4);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void plain_nearest(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    static std::array<std::uint8_t, 64000> picture{};
    std::array<std::uint32_t, 256> colours{};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* source = picture.data() + y * 200 / height * 320;
            std::uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x) row[x] = colours[source[x * 320 / width]];
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({960, 720})->Args({1920, 1080})->Args({3840, 2880});
}

BENCHMARK_CAPTURE(window_draw, sharp, pc::window::Scaling::sharp)
    ->Name("window/sharp")
    ->Apply(sizes);
BENCHMARK_CAPTURE(window_draw, crt, pc::window::Scaling::crt)->Name("window/crt")->Apply(sizes);
BENCHMARK_CAPTURE(window_draw, integer, pc::window::Scaling::integer)
    ->Name("window/integer")
    ->Apply(sizes);
BENCHMARK_CAPTURE(window_draw, nearest, pc::window::Scaling::nearest)
    ->Name("window/nearest")
    ->Apply(sizes);
BENCHMARK(plain_nearest)->Name("window/plain_loop_nearest")->Apply(sizes);

} // namespace
