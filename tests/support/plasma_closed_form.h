// The plasma field in closed form, for the tests that link the plasma: a
// cell from the four phases through the cosine table (itself checked entry
// by entry against literal values).
#pragma once

#include "plasma.h"

#include <cstdint>

namespace test {

inline int plasma_cos_at(int i) {
    return plasma::cosine_table()[static_cast<std::size_t>(i & 255)];
}

// cell (y, x) = C[p1 - x] + C[p2 + x] + C[p3 + y] + C[p4 + 2y], mod 256.
inline std::uint8_t closed_form(plasma::Phases p, int y, int x) {
    return static_cast<std::uint8_t>((plasma_cos_at(p.p1 - x) + plasma_cos_at(p.p2 + x) +
                                      plasma_cos_at(p.p3 + y) + plasma_cos_at(p.p4 + 2 * y)) &
                                     255);
}

} // namespace test
