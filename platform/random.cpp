#include "platform/random.h"

#include "platform/machine.h"

namespace pc {

namespace {
std::uint32_t state = 0;
}

std::uint32_t seed_for_time(int hours, int minutes, int seconds, int hundredths) {
    return static_cast<std::uint32_t>(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths);
}

void set_random_seed(std::uint32_t seed) {
    state = seed;
}

void randomize() {
    auto t = machine::time_of_day();
    set_random_seed(seed_for_time(t.hours, t.minutes, t.seconds, t.hundredths));
}

std::uint16_t random(std::uint16_t n) {
    state = state * 1103515245u + 12345u; // wraps modulo 2^32 by its type
    // The high half is the well-mixed one; scaling it keeps 0..n-1 even.
    return static_cast<std::uint16_t>(((state >> 16) * std::uint32_t{n}) >> 16);
}

} // namespace pc
