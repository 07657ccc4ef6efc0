/*
 * Keeps the arguments as one string; the view command_tail returns holds only until the next set
 * or reset.
 */
#include "command_line.h"

#include "reset.h"
#include "system.h"

#include <string>

namespace pc {

namespace {
// What main handed over; empty at power-on.
struct CommandLineState {
    std::string tail;
};
CommandLineState state;
} // namespace

void set_command_line(int argc, char** argv) {
    system::arguments_as_utf8(argc, argv);
    state.tail.clear();
    // Starting at 1 leaves out argv[0], so a bare call gives an empty tail.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) state.tail += ' ';
        state.tail += argv[i];
    }
}

std::string_view command_tail() {
    return state.tail;
}

void reset_command_line() {
    state = {};
}

} // namespace pc
