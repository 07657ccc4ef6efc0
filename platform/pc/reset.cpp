#include "reset.h"

#include <array>
#include <cstddef>

namespace pc {

namespace {

// The libraries above the PC that reset with it. Constant-initialised, so
// that a library may ask before main, in any order of start-up.
struct ResetState {
    std::array<void (*)(), 4> libraries{};
    std::size_t count = 0;
};
constinit ResetState reset_state;

} // namespace

bool reset_also(void (*reset)()) {
    if (reset_state.count == reset_state.libraries.size()) return false;
    reset_state.libraries[reset_state.count++] = reset;
    return true;
}

void reset_machine() {
    // The run ends first, then the libraries: an open graph closes through a
    // mode switch, which needs the machine started (and by now with nothing
    // to show, record or end).
    machine::end_run();
    for (std::size_t i = 0; i < reset_state.count; ++i) reset_state.libraries[i]();
    machine::reset();
    reset_vga();
    reset_keyboard();
    reset_random();
    reset_command_line();
}

} // namespace pc
