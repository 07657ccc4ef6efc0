// The display back ends of this folder, one file each, for the hosts that
// open them: a new back end here adds its opener below and its file to
// CMakeLists.txt, and the host that offers it calls it. A port's own back
// end is declared in its own room.
#pragma once

#include "display.h"
#include "outcome.h"
#include "settings.h"

#include <memory>
#include <string>
#include <string_view>

namespace pc {

// How a window shows the picture (VGA_SCALE, VGA_FULLSCREEN).
struct WindowSettings {
    int scaling;     // 0 sharp, 1 integer, 2 nearest, 3 crt
    bool fullscreen; // desktop fullscreen from the start
};

using OpenedDisplay = Outcome<std::unique_ptr<Display>>;

// Shows nothing and types nothing.
std::unique_ptr<Display> open_headless_display();
// An SDL window, from the module beside the program; refused where none
// can open.
OpenedDisplay open_window_display(const WindowSettings& settings);
// The picture in the terminal on standard output, keys from standard input;
// refused where that is not a terminal.
// `kind` says how it draws (automatic: as the terminal's answers allow).
OpenedDisplay open_terminal_display(TerminalKind kind);

} // namespace pc
