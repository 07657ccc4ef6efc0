#include "fire.h"
#include "random.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One whole fire step, update + copy to the screen + seeding, from a fire
// that has burnt for a while.
void fire_step(benchmark::State& state, fire::Variant v) {
    std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)), 0);
    static std::array<std::uint8_t, 64000> screen{};
    pc::set_random_seed(1);
    for (int i = 0; i < 300; ++i) fire::fire_step_into(v, field, screen);
    for (auto _ : state) {
        fire::fire_step_into(v, field, screen);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(fire_step, 4x4, fire::variant_4x4)->Name("fire/step_4x4");
BENCHMARK_CAPTURE(fire_step, 2x4, fire::variant_2x4)->Name("fire/step_2x4");
BENCHMARK_CAPTURE(fire_step, 2x2, fire::variant_2x2)->Name("fire/step_2x2");
BENCHMARK_CAPTURE(fire_step, 2x1, fire::variant_2x1)->Name("fire/step_2x1");

} // namespace
