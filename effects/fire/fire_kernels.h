// The fire's update pass, built once per instruction set (fire_kernels.inc,
// by mode13_isa_variants); fire_update runs the fastest variant the
// processor has, and the tests run them all.
#pragma once

#include "isa.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fire {

// One pass over cells [width, end) of a field `width` cells wide.
using UpdateFunction = void (*)(std::uint8_t* field, std::size_t width, std::size_t end,
                                std::uint8_t decay);

namespace baseline {
void update(std::uint8_t* field, std::size_t width, std::size_t end, std::uint8_t decay);
// The set its file is compiled for: its table entry names this one.
pc::Isa built_for();
} // namespace baseline
namespace avx2 {
void update(std::uint8_t* field, std::size_t width, std::size_t end, std::uint8_t decay);
pc::Isa built_for();
} // namespace avx2
namespace avx512 {
void update(std::uint8_t* field, std::size_t width, std::size_t end, std::uint8_t decay);
pc::Isa built_for();
} // namespace avx512

inline constexpr std::array update_variants {
    pc::IsaVariant<UpdateFunction>{pc::Isa::baseline, baseline::update},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
        pc::IsaVariant<UpdateFunction>{pc::Isa::avx2, avx2::update},
        pc::IsaVariant<UpdateFunction>{pc::Isa::avx512, avx512::update},
#endif
};

} // namespace fire
