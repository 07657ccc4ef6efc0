// The VGA's vertical retrace as a function of time: retrace k begins
// k * 800 * 449 pixel clocks of 25.175 MHz after the mode switch.
#pragma once

#include <cstdint>

namespace pc {

// Nanoseconds from the mode switch to the start of retrace k, exact to the
// nanosecond and free of overflow for years.
constexpr std::uint64_t retrace_start_ns(std::uint64_t k) {
    constexpr std::uint64_t per_25175 = 359'200'000'000; // ns of 25175 retraces
    return k / 25'175 * per_25175 + k % 25'175 * per_25175 / 25'175;
}

// The last retrace that has begun by `ns` after the mode switch.
constexpr std::uint64_t retrace_at_ns(std::uint64_t ns) {
    std::uint64_t k = ns / 14'268'124; // a slight over-estimate of the period
    while (retrace_start_ns(k + 1) <= ns) ++k;
    return k;
}

// The monotonic clock in nanoseconds, and a sleep until a time on it.
std::uint64_t monotonic_ns();
void sleep_until_ns(std::uint64_t ns);

} // namespace pc
