// Opens the graphics library headless for benchmarks, on a driver file
// written to a scratch folder of its own.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// False (and the benchmark skipped with the reason) when it cannot open.
bool open_graphics(benchmark::State& state);

} // namespace bench
