// VGA_DISPLAY=terminal in a Windows console (display_console.cpp).
#pragma once

#include "display.h"
#include "displays.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc::windows {

// The picture in the console on standard output, keys from standard input
// (the console, or a pipe); refused with why where that cannot be.
OpenedDisplay open_console(TerminalKind kind);

} // namespace pc::windows
