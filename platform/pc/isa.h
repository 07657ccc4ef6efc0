// Instruction sets a hot loop is built for. A loop is compiled once for each
// (the same source, the compiler vectorising it for that set) and the fastest
// one the processor runs is picked when the program loads; every variant
// gives the same bytes, which the tests check side by side.
#pragma once

#include <span>
#include <string_view>

namespace pc {

enum class Isa { baseline, avx2, avx512 };

// Whether this processor runs code built for `isa`.
bool cpu_runs(Isa isa);
std::string_view isa_name(Isa isa);

// One compiled variant of a loop.
template<class Function>
struct IsaVariant {
    Isa isa;
    Function function;
};

// The last variant of `variants` (they go from the plainest up) that the
// processor runs; the first is the baseline, which every processor runs.
template<class Function>
Function fastest(std::span<const IsaVariant<Function>> variants) {
    for (auto v = variants.rbegin(); v != variants.rend(); ++v)
        if (cpu_runs(v->isa)) return v->function;
    return variants.front().function;
}

} // namespace pc
