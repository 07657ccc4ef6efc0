/*
 * Times the fire effect whole and in pieces: a complete step, the update with its seeding, the
 * seeding alone, the widening of cells to pixels, and the update kernel once per instruction set.
 * Fields are allocated before the timed loop, and the benchmarks that seed the fire fix the random
 * generator there, so repeated calls start from the same state. Inside the loop DoNotOptimize and
 * ClobberMemory make the compiler treat the written bytes as read; without them it could drop the
 * work. The fixed variants are registered by macro, the instruction-set ones by a loop that runs
 * before main.
 */
#include "direct_mode.h"
#include "fire.h"
#include "fire_kernels.h"
#include "random.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// One whole fire step, update + copy to the screen + seeding, from a fire
// that has burnt for a while.
void fire_step(benchmark::State& state, fire::Variant v) {
    // The two rows beyond the height are the hidden ones: 2x1 has 160 x 200 cells, so 160 * 202 =
    // 32320 bytes.
    std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)), 0);
    static std::array<std::uint8_t, 64000> screen{};
    pc::set_random_seed(1);
    // The warm-up stays outside the timed loop, so the cost of a young, mostly empty field is not
    // measured.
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

// The step's three parts apart: the update pass, the widening to the screen
// and the seeding of the two hidden rows.
void fire_update(benchmark::State& state, fire::Variant v) {
    std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)), 0);
    pc::set_random_seed(1);
    for (auto _ : state) {
        // Seeding is timed along with the update, hence the names below; subtract fire/seed_2x1 to
        // estimate the 2x1 update alone.
        fire::fire_seed(field, v.width, v.height, v.seed_range);
        fire::fire_update(field, v.width, v.height, v.decay);
        benchmark::DoNotOptimize(field.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(fire_update, 4x4, fire::variant_4x4)->Name("fire/update_and_seed_4x4");
BENCHMARK_CAPTURE(fire_update, 2x1, fire::variant_2x1)->Name("fire/update_and_seed_2x1");

// The update pass of fire2x1 in each instruction set's build.
void fire_update_isa(benchmark::State& state, std::size_t variant) {
    const auto [isa, update] = fire::update_variants[variant];
    // Must come before the kernel is called: instructions the processor lacks would end the whole
    // process, while a skip only marks this benchmark.
    if (!pc::cpu_runs(isa)) return state.SkipWithError("not run by this processor");
    const fire::Variant v = fire::variant_2x1;
    std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)), 0);
    pc::set_random_seed(1);
    const auto w = static_cast<std::size_t>(v.width);
    for (auto _ : state) {
        fire::fire_seed(field, v.width, v.height, v.seed_range);
        // The third argument is the offset where the last row starts, 160 * 201 = 32160 for 2x1.
        update(field.data(), w, w * static_cast<std::size_t>(v.height + 1), v.decay);
        benchmark::DoNotOptimize(field.data());
        benchmark::ClobberMemory();
    }
}
// The variable exists for its initializer, which registers one benchmark per table entry before
// main looks up the names.
[[maybe_unused]] const bool registered_isa = [] {
    for (std::size_t i = 0; i < fire::update_variants.size(); ++i) {
        const std::string name{pc::isa_name(fire::update_variants[i].isa)};
        benchmark::RegisterBenchmark(("fire/update_and_seed_2x1_" + name).c_str(), fire_update_isa,
                                     i);
    }
    return true;
}();

void fire_seed(benchmark::State& state, fire::Variant v) {
    std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)), 0);
    pc::set_random_seed(1);
    for (auto _ : state) {
        fire::fire_seed(field, v.width, v.height, v.seed_range);
        benchmark::DoNotOptimize(field.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(fire_seed, 2x1, fire::variant_2x1)->Name("fire/seed_2x1");

void expand(benchmark::State& state, fire::Variant v) {
    std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)), 7);
    static std::array<std::uint8_t, 64000> screen{};
    for (auto _ : state) {
        runner::expand_field(field, v.width, v.height, v.cell_width, v.cell_height, screen);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(expand, 4x4, fire::variant_4x4)->Name("runner/expand_4x4");
BENCHMARK_CAPTURE(expand, 2x4, fire::variant_2x4)->Name("runner/expand_2x4");
BENCHMARK_CAPTURE(expand, 2x2, fire::variant_2x2)->Name("runner/expand_2x2");
BENCHMARK_CAPTURE(expand, 2x1, fire::variant_2x1)->Name("runner/expand_2x1");

} // namespace
