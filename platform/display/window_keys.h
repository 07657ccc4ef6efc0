// The window's keys: an SDL key press as the PC or the front end takes it.
// Hotkeys (Alt+Enter, Print Screen or Ctrl+F5, Ctrl+Shift+F5, Ctrl+PageDown
// and Ctrl+PageUp) belong to the front end and never reach the PC's keyboard
// buffer; Pause holds the PC, Ctrl+Pause is Ctrl-Break.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

namespace pc::window {

enum class Action {
    none,
    key,
    ctrl_break,
    pause,
    print_screen,
    fullscreen,
    capture,          // start or stop a recording
    next_program,     // in the reel: the next of the registry's programs
    previous_program, // and the one before
};

struct KeyAction {
    Action action = Action::none;
    std::uint8_t scan = 0; // for Action::key: the PC scan code, with its modifiers
    bool shift = false, ctrl = false, caps = false;
};

// What pressing `scancode` with modifiers `mod` does; `repeat` for the
// keyboard's own repeats, which only typing keys take.
KeyAction map_key(SDL_Scancode scancode, std::uint16_t mod, bool repeat);

} // namespace pc::window
