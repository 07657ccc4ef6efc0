#include "command_line.h"

#include <string>

namespace pc {

namespace {
std::string tail;
}

void set_command_line(int argc, char** argv) {
    tail.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
}

std::string_view command_tail() {
    return tail;
}

} // namespace pc
