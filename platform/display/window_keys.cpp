#include "window_keys.h"

#include "key_positions.h"

namespace pc::window {

// SDL numbers its layout-independent key positions by USB HID usage.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64);

KeyAction map_key(SDL_Scancode scancode, std::uint16_t mod, bool repeat) {
    const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0, caps = (mod & KMOD_CAPS) != 0;
    // Ctrl+Pause sends Break; Ctrl+Scroll Lock did the same on the PC.
    if (ctrl && (scancode == SDL_SCANCODE_PAUSE || scancode == SDL_SCANCODE_SCROLLLOCK))
        return {Action::ctrl_break};
    // The front end's own keys and Pause do nothing more when held down.
    if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))
        return {repeat ? Action::none : Action::fullscreen};
    if (scancode == SDL_SCANCODE_PRINTSCREEN) return {repeat ? Action::none : Action::print_screen};
    // Ctrl+F5 beside Print Screen, which desktops take for themselves;
    // Ctrl+Alt+F5 is the session's (a text console), never ours.
    if (ctrl && !alt && scancode == SDL_SCANCODE_F5)
        return {repeat ? Action::none : shift ? Action::capture : Action::print_screen};
    if (ctrl && !alt && !shift && scancode == SDL_SCANCODE_PAGEDOWN)
        return {repeat ? Action::none : Action::next_program};
    if (ctrl && !alt && !shift && scancode == SDL_SCANCODE_PAGEUP)
        return {repeat ? Action::none : Action::previous_program};
    if (scancode == SDL_SCANCODE_PAUSE) return {repeat ? Action::none : Action::pause};
    if (auto scan = scan_for_usb_usage(scancode)) return {Action::key, *scan, shift, ctrl, caps};
    return {};
}

} // namespace pc::window
