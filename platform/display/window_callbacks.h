// Between the programs and the window back end, which lives in a module of
// its own (mode13_window.so beside the programs) so that only a run that
// opens a window loads SDL. The module calls back into the PC through this
// table alone and shares no other symbol with the program.
#pragma once

#include "display.h"
#include "module_path.h"
#include "outcome.h"

#include <cstdint>
#include <memory>

namespace pc::window {

struct Callbacks {
    // A key of the PC's keyboard, by scan code, with its modifiers.
    void (*press_key)(std::uint8_t scan, bool shift, bool ctrl, bool caps_lock);
    void (*ctrl_break)();
    void (*pause)();
    void (*print_screen)();
    // Ctrl+Shift+F5: a capture starts, or the one running stops.
    void (*capture)();
    // Ctrl+PageDown (+1) and Ctrl+PageUp (-1): another program in this window.
    void (*switch_program)(int step);
    // The window was closed: ends the program like a key, paused or not.
    void (*close)();
    // The display server went away: `line` says so; does not return.
    void (*lost)(const char* line);
};

struct Options {
    int scaling;     // a window::Scaling
    bool fullscreen; // desktop fullscreen from the start
    const char* title;
};

// The module's one entry point: the window, or why none opened. It is
// C++ on both sides, built by one compiler: its types cross as they are.
using OpenFunction = Outcome<std::unique_ptr<Display>> (*)(const Callbacks& callbacks,
                                                           const Options& options);
inline constexpr const char* open_function_name = "mode13_open_window";
inline constexpr const char* module_file_name = "mode13_window.so";

} // namespace pc::window
