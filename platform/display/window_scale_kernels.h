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

} // namespace pc::window

// Each set's mix_rows and mix_columns and their tables, written by
// mode13_isa_variants.
#include "window_scale_kernels_variants.h"
