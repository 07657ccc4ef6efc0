// The point transform over a whole cloud, built once per instruction set
// (transform_kernels.inc, by mode13_isa_variants); transform_points runs the
// fastest variant the processor has, and the tests run them all.
#pragma once

#include "isa.h"
#include "transform.h"
#include "wrap16.h"

#include <array>
#include <cstddef>

namespace spin3d {

using TransformFunction = void (*)(const Point* points, std::size_t count, Angles angles,
                                   std::int16_t distance, const TrigTables& tables,
                                   ScreenPoint* out);

namespace baseline {
void transform(const Point* points, std::size_t count, Angles angles, std::int16_t distance,
               const TrigTables& tables, ScreenPoint* out);
// The set its file is compiled for: its table entry names this one.
pc::Isa built_for();
} // namespace baseline
namespace avx2 {
void transform(const Point* points, std::size_t count, Angles angles, std::int16_t distance,
               const TrigTables& tables, ScreenPoint* out);
pc::Isa built_for();
} // namespace avx2
namespace avx512 {
void transform(const Point* points, std::size_t count, Angles angles, std::int16_t distance,
               const TrigTables& tables, ScreenPoint* out);
pc::Isa built_for();
} // namespace avx512

inline constexpr std::array transform_variants {
    pc::IsaVariant<TransformFunction>{pc::Isa::baseline, baseline::transform},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
        pc::IsaVariant<TransformFunction>{pc::Isa::avx2, avx2::transform},
        pc::IsaVariant<TransformFunction>{pc::Isa::avx512, avx512::transform},
#endif
};

} // namespace spin3d
