#include "random.h"

#include "machine.h"
#include "random_kernels.h"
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

std::uint16_t random(std::uint16_t n) {
    state.lcg = next_state(state.lcg);
    return scaled(state.lcg, n);
}

void random_fill(std::span<std::uint8_t> out, std::uint16_t n) {
    // Picked once, on the first call, for the processor it runs on.
    static const FillFunction fill = fastest<FillFunction>(fill_variants);
    state.lcg = fill(state.lcg, out.data(), out.size(), n);
}

void reset_random() {
    state = {};
}

} // namespace pc
