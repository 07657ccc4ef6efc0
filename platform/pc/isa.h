// Instruction sets a hot loop is built for. A loop is compiled once for each
// (the same source, the compiler vectorising it for that set) and the fastest
// one the processor runs is picked when the program loads; every variant
// gives the same bytes, which the tests check side by side.
#pragma once

#include <span>
#include <string_view>

namespace pc {

enum class Isa { baseline, avx2, avx512 };

// The set the file that includes this is compiled for, as the compiler's own
// macros say (a namespace-scope constexpr: each file has its own). Each
// variant's file answers it beside its loops, so that a table entry can be
// checked against the file its function was built in.
constexpr Isa compiled_isa =
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    Isa::avx512;
#elif defined(__AVX2__)
    Isa::avx2;
#else
    Isa::baseline;
#endif

// Whether this processor runs code built for `isa`.
bool cpu_runs(Isa isa);
std::string_view isa_name(Isa isa);

// Whether `fastest` may pick `isa`: the processor runs it and it is no wider
// than the set MODE13_ISA names, where it names one (read once, here only).
// A value that is no set, or a set the processor does not run, ends the
// program with one line naming the variable, exit code 78.
bool may_pick(Isa isa);

// One compiled variant of a loop.
template<class Function>
struct IsaVariant {
    Isa isa;
    Function function;
};

// The last variant of `variants` (they go from the plainest up) that may be
// picked; the first is the baseline, which every processor runs.
template<class Function>
Function fastest(std::span<const IsaVariant<Function>> variants) {
    for (auto v = variants.rbegin(); v != variants.rend(); ++v)
        if (may_pick(v->isa)) return v->function;
    return variants.front().function;
}

} // namespace pc
