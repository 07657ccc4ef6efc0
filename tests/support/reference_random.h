// The PC's random generator written out from its documented rule, so that
// tests expect numbers the rule gives rather than what the code under test
// happens to return: the seed is the time of day in hundredths, the state
// steps as state * 1103515245 + 12345 modulo 2^32, and random(n) is the high
// half of the state scaled to 0..n-1.
#pragma once

#include <cstdint>

namespace test {

constexpr std::uint32_t seed_of_clock(int hours, int minutes, int seconds, int hundredths) {
    return static_cast<std::uint32_t>(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths);
}

struct ReferenceRandom {
    std::uint32_t state;
    constexpr std::uint16_t next(std::uint16_t n) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint16_t>(((state >> 16) * std::uint32_t{n}) >> 16);
    }
};

} // namespace test
