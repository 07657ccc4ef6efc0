#include "console.h"

#include "host.h"
#include "machine.h"

namespace pc {

void write_text(std::string_view bytes) {
    if (machine::text_screen_hidden()) {
        machine::hold_text(bytes);
        return;
    }
    host().write_text(bytes);
}

void end_program(int code) {
    // A recording that could not be finished is a setting not honoured.
    if (!machine::shut_down()) code = exit_bad_setting;
    // A signal that ended the wait for a terminal or a file while shutting
    // down ends the program as it would have at any other time.
    if (const int signal = machine::termination_signal(); signal != 0) code = 128 + signal;
    end_through_host(code);
}

} // namespace pc
