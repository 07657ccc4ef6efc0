#include "console.h"

#include "machine.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

void write_text(std::string_view bytes) {
    if (machine::text_screen_hidden()) {
        machine::hold_text(bytes);
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void end_program(int code) {
    // A recording that could not be finished is a setting not honoured.
    if (!machine::shut_down()) code = exit_bad_setting;
    std::fflush(stdout);
    std::exit(code);
}

} // namespace pc
