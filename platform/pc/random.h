// The pseudo-random generator: a 32-bit linear congruential generator of our
// own, so one seed gives the same numbers on every compiler and library.
#pragma once

#include <cstdint>
#include <span>

namespace pc {

// Seeds the generator from the time of day (VGA_CLOCK when set).
void randomize();
// 0..n-1, n from 1 to 65535.
std::uint16_t random(std::uint16_t n);
// out.size() draws of random(n), n from 1 to 256, in order: the same numbers
// as that many calls, with the generator's state kept in a register.
void random_fill(std::span<std::uint8_t> out, std::uint16_t n);

// For tests and tools: the seed that randomize would take for a time of day.
std::uint32_t seed_for_time(int hours, int minutes, int seconds, int hundredths);
void set_random_seed(std::uint32_t seed);

} // namespace pc
