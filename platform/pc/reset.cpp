#include "reset.h"

#include "bgi.h"

namespace pc {

void reset_machine() {
    // The library first: an open graph closes through a mode switch, which
    // needs the machine as it stands.
    reset_graphics_library();
    machine::reset();
    reset_vga();
    reset_keyboard();
    reset_random();
}

} // namespace pc
