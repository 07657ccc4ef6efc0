// VGA_DISPLAY=terminal in a Windows console (display_console.cpp).
#pragma once

#include "display.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc::windows {

// The picture in the console on standard output, keys from standard input
// (the console, or a pipe); nullptr and `error` set where that cannot be.
std::unique_ptr<Display> open_console(TerminalKind kind, std::string& error);

} // namespace pc::windows
