#include "random.h"

#include "clones.h"
#include "machine.h"
#include "reset.h"

#include <array>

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

namespace {

// k steps at once: s -> s * multiplier + increment, the composition of k
// single steps, so lanes k apart can each step on their own.
struct Jump {
    std::uint32_t multiplier = 1, increment = 0;
};
constexpr Jump jump(int steps) {
    Jump j;
    for (int k = 0; k < steps; ++k) {
        j.multiplier *= 1103515245u;
        j.increment = j.increment * 1103515245u + 12345u;
    }
    return j;
}

constexpr std::size_t lanes = 16;
constexpr Jump lane_jump = jump(lanes);

} // namespace

// Lane l holds the state of draw i + l; all lanes jump 16 draws a round, so
// the rounds vectorise instead of waiting on one multiply-add chain.
PC_AVX2_CLONES void random_fill(std::span<std::uint8_t> out, std::uint16_t n) {
    std::uint32_t s = state.lcg;
    std::size_t i = 0;
    if (out.size() >= lanes) {
        std::array<std::uint32_t, lanes> lane;
        for (auto& l : lane) l = s = next_state(s);
        for (; i + lanes <= out.size(); i += lanes) {
            for (std::size_t l = 0; l < lanes; ++l)
                out[i + l] = static_cast<std::uint8_t>(scaled(lane[l], n));
            s = lane[lanes - 1];
            for (auto& l : lane) l = l * lane_jump.multiplier + lane_jump.increment;
        }
    }
    for (; i < out.size(); ++i) {
        s = next_state(s);
        out[i] = static_cast<std::uint8_t>(scaled(s, n));
    }
    state.lcg = s;
}

void reset_random() {
    state = {};
}

} // namespace pc
