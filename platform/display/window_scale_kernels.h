// The byte-wise mixing of the window's scaling, built once per instruction
// set (window_scale_kernels.inc, by mode13_isa_variants); the scaler runs
// the fastest variant the processor has, and the tests run them all.
#pragma once

#include "isa.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc::window {

// A row of `a` towards a row of `b` by t / 256, byte by byte, into `out`.
using MixRowsFunction = void (*)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                 std::size_t bytes, unsigned t);
// The same with a weight for each byte.
using MixColumnsFunction = void (*)(const std::uint8_t* a, const std::uint8_t* b,
                                    const std::uint8_t* weights, std::uint8_t* out,
                                    std::size_t bytes);

namespace baseline {
void mix_rows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes,
              unsigned t);
void mix_columns(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* weights,
                 std::uint8_t* out, std::size_t bytes);
// The set its file is compiled for: its table entries name this one.
Isa built_for();
} // namespace baseline
namespace avx2 {
void mix_rows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes,
              unsigned t);
void mix_columns(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* weights,
                 std::uint8_t* out, std::size_t bytes);
Isa built_for();
} // namespace avx2
namespace avx512 {
void mix_rows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes,
              unsigned t);
void mix_columns(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* weights,
                 std::uint8_t* out, std::size_t bytes);
Isa built_for();
} // namespace avx512

inline constexpr std::array mix_rows_variants {
    IsaVariant<MixRowsFunction>{Isa::baseline, baseline::mix_rows},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
        IsaVariant<MixRowsFunction>{Isa::avx2, avx2::mix_rows},
        IsaVariant<MixRowsFunction>{Isa::avx512, avx512::mix_rows},
#endif
};
inline constexpr std::array mix_columns_variants {
    IsaVariant<MixColumnsFunction>{Isa::baseline, baseline::mix_columns},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
        IsaVariant<MixColumnsFunction>{Isa::avx2, avx2::mix_columns},
        IsaVariant<MixColumnsFunction>{Isa::avx512, avx512::mix_columns},
#endif
};

} // namespace pc::window
