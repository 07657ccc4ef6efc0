#include "random.h"

#include "machine.h"
#include "reset.h"

namespace pc {

namespace {
// The generator's whole state; 0 at power-on.
struct RandomState {
    std::uint32_t lcg = 0;
};
RandomState state;
} // namespace

std::uint32_t seed_for_time(int hours, int minutes, int seconds, int hundredths) {
    return static_cast<std::uint32_t>(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths);
}

void set_random_seed(std::uint32_t seed) {
    state.lcg = seed;
}

void randomize() {
    auto t = machine::time_of_day();
    set_random_seed(seed_for_time(t.hours, t.minutes, t.seconds, t.hundredths));
}

namespace {

constexpr std::uint32_t next_state(std::uint32_t s) {
    return s * 1103515245u + 12345u; // wraps modulo 2^32 by its type
}

// The high half is the well-mixed one; scaling it keeps 0..n-1 even.
constexpr std::uint16_t scaled(std::uint32_t s, std::uint16_t n) {
    return static_cast<std::uint16_t>(((s >> 16) * std::uint32_t{n}) >> 16);
}

} // namespace

std::uint16_t random(std::uint16_t n) {
    state.lcg = next_state(state.lcg);
    return scaled(state.lcg, n);
}

void random_fill(std::span<std::uint8_t> out, std::uint16_t n) {
    std::uint32_t s = state.lcg;
    for (std::uint8_t& v : out) {
        s = next_state(s);
        v = static_cast<std::uint8_t>(scaled(s, n));
    }
    state.lcg = s;
}

void reset_random() {
    state = {};
}

} // namespace pc
