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
    machine::shut_down();
    std::fflush(stdout);
    std::exit(code);
}

} // namespace pc
