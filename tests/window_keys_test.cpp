// The window's keys, from SDL's key positions to what reaches the PC: every
// key the README lists, what it types, and the front end's own keys, which
// type nothing.
#include "keyboard.h"
#include "window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::window::Action;

// One key as a program reads it. A character key has scan 0 and its character in ch, so A gives
// {0, 'a'}; an extended key has ch 0 and its code in scan, so F1 gives {0x3B, 0}. The members are
// filled by position, so their order has to match the braces in typed and in the tests.
struct Typed {
    std::uint8_t scan, ch;
    friend bool operator==(const Typed&, const Typed&) = default;
};

// What pressing `scancode` with `mod` leaves in the PC's keyboard buffer.
std::vector<Typed> typed(SDL_Scancode scancode, std::uint16_t mod) {
    // The buffer outlives each call, so a key left by an earlier case would otherwise be counted
    // as this one's.
    pc::clear_keyboard();
    // The repeat flag is fixed at false, so the result is that of a first press, even when the
    // calling case is about a held key.
    auto a = pc::window::map_key(scancode, mod, false);
    // Shift, Ctrl and Caps Lock come from map_key's result, not straight from mod, so both steps
    // are tested together. Any other action presses nothing and the returned vector is empty.
    if (a.action == Action::key) pc::press_key(a.scan, a.shift, a.ctrl, a.caps);
    std::vector<Typed> keys;
    // Reading until the buffer is empty makes a key that types twice show up as a longer vector.
    // An extended key's second byte is taken in the same pass, so the pair makes one entry.
    while (pc::key_pressed()) {
        std::uint8_t ch = pc::read_key();
        // An extended key comes as 0, then its scan code.
        keys.push_back({ch == 0 ? pc::read_key() : std::uint8_t{0}, ch});
    }
    return keys;
}

struct KeyCase {
    SDL_Scancode scancode;
    std::uint16_t mod;
    std::uint8_t ch;   // what read_key gives first
    // Compared with map_key's result in every case, including those where ch is not 0.
    std::uint8_t scan; // the PC key's scan code, which read_key gives next where ch is 0
};

TEST(WindowKeys, EveryListedKeyTypesWhatThePcKeyTypes) {
    // Caps Lock and Shift together cancel out, giving 'a' again. F1 to F10 run without a gap from
    // 0x3B to 0x44, but F11 and F12 are 0x85 and 0x86, so they can't be reached by counting on
    // from F10.
    const std::vector<KeyCase> cases{
        {SDL_SCANCODE_A, 0, 'a', 0x1E},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 'A', 0x1E},
        {SDL_SCANCODE_A, KMOD_CAPS, 'A', 0x1E},
        {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 'a', 0x1E},
        {SDL_SCANCODE_A, KMOD_LCTRL, 0x01, 0x1E},
        {SDL_SCANCODE_Z, 0, 'z', 0x2C},
        {SDL_SCANCODE_M, KMOD_RSHIFT, 'M', 0x32},
        {SDL_SCANCODE_1, 0, '1', 0x02},
        {SDL_SCANCODE_1, KMOD_LSHIFT, '!', 0x02},
        {SDL_SCANCODE_0, KMOD_LSHIFT, ')', 0x0B},
        {SDL_SCANCODE_9, 0, '9', 0x0A},
        {SDL_SCANCODE_MINUS, KMOD_LSHIFT, '_', 0x0C},
        {SDL_SCANCODE_EQUALS, 0, '=', 0x0D},
        {SDL_SCANCODE_LEFTBRACKET, KMOD_LSHIFT, '{', 0x1A},
        {SDL_SCANCODE_SEMICOLON, KMOD_LSHIFT, ':', 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0, '\'', 0x28},
        {SDL_SCANCODE_GRAVE, KMOD_LSHIFT, '~', 0x29},
        {SDL_SCANCODE_BACKSLASH, 0, '\\', 0x2B},
        {SDL_SCANCODE_COMMA, KMOD_LSHIFT, '<', 0x33},
        {SDL_SCANCODE_PERIOD, 0, '.', 0x34},
        {SDL_SCANCODE_SLASH, KMOD_LSHIFT, '?', 0x35},
        {SDL_SCANCODE_RETURN, 0, 0x0D, 0x1C},
        {SDL_SCANCODE_KP_ENTER, 0, 0x0D, 0x1C},
        {SDL_SCANCODE_ESCAPE, 0, 0x1B, 0x01},
        {SDL_SCANCODE_BACKSPACE, 0, 0x08, 0x0E},
        {SDL_SCANCODE_TAB, 0, 0x09, 0x0F},
        {SDL_SCANCODE_SPACE, 0, ' ', 0x39},
        {SDL_SCANCODE_UP, 0, 0, 0x48},
        {SDL_SCANCODE_DOWN, 0, 0, 0x50},
        {SDL_SCANCODE_LEFT, 0, 0, 0x4B},
        {SDL_SCANCODE_RIGHT, 0, 0, 0x4D},
        {SDL_SCANCODE_HOME, 0, 0, 0x47},
        {SDL_SCANCODE_END, 0, 0, 0x4F},
        {SDL_SCANCODE_PAGEUP, 0, 0, 0x49},
        {SDL_SCANCODE_PAGEDOWN, 0, 0, 0x51},
        {SDL_SCANCODE_INSERT, 0, 0, 0x52},
        {SDL_SCANCODE_DELETE, 0, 0, 0x53},
        {SDL_SCANCODE_F1, 0, 0, 0x3B},
        {SDL_SCANCODE_F2, 0, 0, 0x3C},
        {SDL_SCANCODE_F3, 0, 0, 0x3D},
        {SDL_SCANCODE_F4, 0, 0, 0x3E},
        {SDL_SCANCODE_F5, 0, 0, 0x3F},
        {SDL_SCANCODE_F6, 0, 0, 0x40},
        {SDL_SCANCODE_F7, 0, 0, 0x41},
        {SDL_SCANCODE_F8, 0, 0, 0x42},
        {SDL_SCANCODE_F9, 0, 0, 0x43},
        {SDL_SCANCODE_F10, 0, 0, 0x44},
        {SDL_SCANCODE_F11, 0, 0, 0x85},
        {SDL_SCANCODE_F12, 0, 0, 0x86},
        // Alt with a key that is not a hotkey types the key.
        {SDL_SCANCODE_X, KMOD_LALT, 'x', 0x2D},
        // F5 and the page keys are hotkeys only with Ctrl alone.
        {SDL_SCANCODE_F5, KMOD_LSHIFT, 0, 0x3F},
        {SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LALT, 0, 0x3F},
        {SDL_SCANCODE_PAGEDOWN, KMOD_LSHIFT, 0, 0x51},
    };
    for (const auto& c : cases) {
        // The modifiers print as one decimal number: left Ctrl with left Alt is 64 + 256, shown as
        // "mod 320".
        SCOPED_TRACE(std::string(SDL_GetScancodeName(c.scancode)) + " mod " +
                     std::to_string(c.mod));
        // Checked on map_key directly because typed drops the scan code of a character key: a
        // wrong code that still typed the right character would pass the comparison below.
        EXPECT_EQ(pc::window::map_key(c.scancode, c.mod, false).scan, c.scan);
        const std::uint8_t then = c.ch == 0 ? c.scan : 0;
        // The expected vector has exactly one entry, so a key that types nothing or types twice
        // fails as well as one that types the wrong thing.
        EXPECT_EQ(typed(c.scancode, c.mod), (std::vector<Typed>{{then, c.ch}}));
    }
}

struct ActionCase {
    SDL_Scancode scancode;
    std::uint16_t mod;
    // Handed to map_key as its third argument: true stands for a key still held down, false for
    // its first press.
    bool repeat;
    Action action;
};

TEST(WindowKeys, FrontEndKeysAreNotTyped) {
    // Shift leaves Pause as it is while either Ctrl turns it into ctrl_break; Scroll Lock does
    // something only with Ctrl.
    const std::vector<ActionCase> cases{
        {SDL_SCANCODE_PAUSE, 0, false, Action::pause},
        {SDL_SCANCODE_PAUSE, KMOD_LSHIFT, false, Action::pause},
        {SDL_SCANCODE_PAUSE, KMOD_LCTRL, false, Action::ctrl_break},
        {SDL_SCANCODE_PAUSE, KMOD_RCTRL, false, Action::ctrl_break},
        {SDL_SCANCODE_SCROLLLOCK, KMOD_LCTRL, false, Action::ctrl_break},
        {SDL_SCANCODE_SCROLLLOCK, 0, false, Action::none},
        {SDL_SCANCODE_PRINTSCREEN, 0, false, Action::print_screen},
        {SDL_SCANCODE_F5, KMOD_LCTRL, false, Action::print_screen},
        {SDL_SCANCODE_F5, KMOD_RCTRL, false, Action::print_screen},
        {SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LSHIFT, false, Action::capture},
        {SDL_SCANCODE_F5, KMOD_RCTRL | KMOD_RSHIFT, false, Action::capture},
        {SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, false, Action::next_program},
        {SDL_SCANCODE_PAGEUP, KMOD_RCTRL, false, Action::previous_program},
        {SDL_SCANCODE_RETURN, KMOD_LALT, false, Action::fullscreen},
        {SDL_SCANCODE_RETURN, KMOD_RALT, false, Action::fullscreen},
        {SDL_SCANCODE_KP_ENTER, KMOD_LALT, false, Action::fullscreen},
        // Held down, the front end's keys and Pause act once.
        {SDL_SCANCODE_PAUSE, 0, true, Action::none},
        {SDL_SCANCODE_PRINTSCREEN, 0, true, Action::none},
        {SDL_SCANCODE_F5, KMOD_LCTRL, true, Action::none},
        {SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LSHIFT, true, Action::none},
        {SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, true, Action::none},
        {SDL_SCANCODE_RETURN, KMOD_LALT, true, Action::none},
        // A held typing key repeats as the PC's keyboard did.
        {SDL_SCANCODE_A, 0, true, Action::key},
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, false, Action::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetScancodeName(c.scancode)) + " mod " +
                     std::to_string(c.mod) + (c.repeat ? " repeat" : ""));
        EXPECT_EQ(pc::window::map_key(c.scancode, c.mod, c.repeat).action, c.action);
        // The held A is left out because it does type. For the other repeat cases typed maps a
        // first press, so this shows that the key's first press types nothing either, while the
        // line above covers the held one.
        if (c.action != Action::key) {
            EXPECT_EQ(typed(c.scancode, c.mod), std::vector<Typed>{});
        }
    }
}

} // namespace
