#include "platform/display.h"

namespace pc {

std::unique_ptr<Display> open_terminal_display(std::string& error) {
    error = "the terminal display is not built yet";
    return nullptr;
}

} // namespace pc
