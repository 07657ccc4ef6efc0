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
    if (scancode == SDL_SCANCODE_PAUSE) return {repeat ? Action::none : Action::pause};
    if (auto scan = scan_for_usb_usage(scancode)) return {Action::key, *scan, shift, ctrl, caps};
    return {};
}

} // namespace pc::window
