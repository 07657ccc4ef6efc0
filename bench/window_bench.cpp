#include "window_scale.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// One picture drawn into a window's pixels, every pixel once: the CPU's
// share of showing a frame, by scaling and window size, beside the plainest
// loop that does the same.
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
    state.counters["bytes"] = static_cast<double>(pixels.size());
}

// The plainest honest loop: which picture column and row each window column
// and row shows, worked out once, then a lookup a pixel. The picture it
// drew is checked against the rule, a division a pixel, once the clock has
// stopped.
void plain_nearest(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    static std::array<std::uint8_t, 64000> picture{};
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::uint32_t, 256> colours{};
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x010203u;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::vector<std::uint32_t> column_of(static_cast<std::size_t>(width)),
        row_of(static_cast<std::size_t>(height));
    for (int x = 0; x < width; ++x)
        column_of[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(x * 320 / width);
    for (int y = 0; y < height; ++y)
        row_of[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(y * 200 / height * 320);
    for (auto _ : state) {
        std::uint32_t* row = pixels.data();
        for (const std::uint32_t start : row_of) {
            const std::uint8_t* source = picture.data() + start;
            for (std::size_t x = 0; x < column_of.size(); ++x)
                row[x] = colours[source[column_of[x]]];
            row += width;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<std::size_t>(y * width + x)] !=
                colours[picture[static_cast<std::size_t>(y * 200 / height * 320 +
                                                         x * 320 / width)]])
                return state.SkipWithError("a pixel is not the nearest picture pixel");
    state.counters["bytes"] = static_cast<double>(pixels.size() * sizeof(std::uint32_t));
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
