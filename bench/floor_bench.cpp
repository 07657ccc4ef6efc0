#include "vga.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The floor every frame is measured against: one copy of as many bytes as a
// frame writes, the whole framebuffer. `bytes` says how many, for
// yardsticks.sh to check.
void floor_memcpy64000(benchmark::State& state) {
    static decltype(pc::framebuffer) from{}, to{};
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    if (to != from) state.SkipWithError("the copy is not the frame");
    state.counters["bytes"] = static_cast<double>(to.size());
}
BENCHMARK(floor_memcpy64000)->Name("floor/memcpy64000");

} // namespace
