#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The floor every frame is measured against: one 64000-byte copy.
void floor_memcpy64000(benchmark::State& state) {
    static std::array<std::uint8_t, 64000> from{}, to{};
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(floor_memcpy64000)->Name("floor/memcpy64000");

} // namespace
