// Many draws of the generator at once, built once per instruction set
// (random_kernels.inc, by mode13_isa_variants); random_fill runs the fastest
// variant the processor has, and the tests run them all.
#pragma once

#include "isa.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// The generator's rule, which random and every variant follow. Of internal
// linkage: each file, built for its own set, has its own copy.
namespace {

constexpr std::uint32_t next_state(std::uint32_t s) {
    return s * 1103515245u + 12345u; // wraps modulo 2^32 by its type
}

// The high half is the well-mixed one; scaling it keeps 0..n-1 even.
constexpr std::uint16_t scaled(std::uint32_t s, std::uint16_t n) {
    return static_cast<std::uint16_t>(((s >> 16) * std::uint32_t{n}) >> 16);
}

// k steps at once: s -> s * multiplier + increment, the composition of k
// single steps, so lanes k apart can each step on their own.
struct Jump {
    std::uint32_t multiplier = 1, increment = 0;
};
constexpr Jump jump(std::size_t steps) {
    Jump j;
    for (std::size_t k = 0; k < steps; ++k) {
        j.multiplier *= 1103515245u;
        j.increment = j.increment * 1103515245u + 12345u;
    }
    return j;
}

} // namespace

// `count` draws of 0..n-1 (n from 1 to 256) into `out`, from the state
// `lcg`; returns the state after them.
using FillFunction = std::uint32_t (*)(std::uint32_t lcg, std::uint8_t* out, std::size_t count,
                                       std::uint16_t n);

} // namespace pc

// Each set's fill and their table, fill_variants, written by
// mode13_isa_variants.
#include "random_kernels_variants.h"
