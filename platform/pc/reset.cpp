#include "reset.h"

#include "bgi.h"

namespace pc {

void reset_machine() {
    // The run ends first, then the library: an open graph closes through a
    // mode switch, which needs the machine started (and by now with nothing
    // to show, record or end).
    machine::end_run();
    reset_graphics_library();
    machine::reset();
    reset_vga();
    reset_keyboard();
    reset_random();
    reset_command_line();
}

} // namespace pc
