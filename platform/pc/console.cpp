#include "console.h"

#include "host.h"
#include "machine.h"

namespace pc {

void write_text(std::string_view bytes) {
    if (machine::text_screen_hidden()) {
        machine::hold_text(bytes);
        return;
    }
    host::write_text(bytes);
}

void end_program(int code) {
    machine::shut_down();
    host::end(code);
}

} // namespace pc
