// The libretro core's display: each picture is turned into XRGB8888 words at
// once (the program goes on drawing after it), which the core hands to the
// front end at the end of its frame. Key events may come from another of
// the front end's threads, so they wait in a small queue until poll.
#include "display_libretro.h"

#include "colour.h"
#include "display.h"
#include "key_positions.h"
#include "keyboard.h"

#include <libretro.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace pc {

namespace {

// libretro's key codes (layout-independent on the front ends that matter:
// the unshifted key of the US layout) to the PC's key-position names.
constexpr std::array<std::pair<unsigned, std::string_view>, 76> positions{{
    {RETROK_ESCAPE, "Escape"},
    {RETROK_1, "Digit1"},
    {RETROK_2, "Digit2"},
    {RETROK_3, "Digit3"},
    {RETROK_4, "Digit4"},
    {RETROK_5, "Digit5"},
    {RETROK_6, "Digit6"},
    {RETROK_7, "Digit7"},
    {RETROK_8, "Digit8"},
    {RETROK_9, "Digit9"},
    {RETROK_0, "Digit0"},
    {RETROK_MINUS, "Minus"},
    {RETROK_EQUALS, "Equal"},
    {RETROK_BACKSPACE, "Backspace"},
    {RETROK_TAB, "Tab"},
    {RETROK_q, "KeyQ"},
    {RETROK_w, "KeyW"},
    {RETROK_e, "KeyE"},
    {RETROK_r, "KeyR"},
    {RETROK_t, "KeyT"},
    {RETROK_y, "KeyY"},
    {RETROK_u, "KeyU"},
    {RETROK_i, "KeyI"},
    {RETROK_o, "KeyO"},
    {RETROK_p, "KeyP"},
    {RETROK_LEFTBRACKET, "BracketLeft"},
    {RETROK_RIGHTBRACKET, "BracketRight"},
    {RETROK_RETURN, "Enter"},
    {RETROK_KP_ENTER, "NumpadEnter"},
    {RETROK_a, "KeyA"},
    {RETROK_s, "KeyS"},
    {RETROK_d, "KeyD"},
    {RETROK_f, "KeyF"},
    {RETROK_g, "KeyG"},
    {RETROK_h, "KeyH"},
    {RETROK_j, "KeyJ"},
    {RETROK_k, "KeyK"},
    {RETROK_l, "KeyL"},
    {RETROK_SEMICOLON, "Semicolon"},
    {RETROK_QUOTE, "Quote"},
    {RETROK_BACKQUOTE, "Backquote"},
    {RETROK_BACKSLASH, "Backslash"},
    {RETROK_z, "KeyZ"},
    {RETROK_x, "KeyX"},
    {RETROK_c, "KeyC"},
    {RETROK_v, "KeyV"},
    {RETROK_b, "KeyB"},
    {RETROK_n, "KeyN"},
    {RETROK_m, "KeyM"},
    {RETROK_COMMA, "Comma"},
    {RETROK_PERIOD, "Period"},
    {RETROK_SLASH, "Slash"},
    {RETROK_SPACE, "Space"},
    {RETROK_F1, "F1"},
    {RETROK_F2, "F2"},
    {RETROK_F3, "F3"},
    {RETROK_F4, "F4"},
    {RETROK_F5, "F5"},
    {RETROK_F6, "F6"},
    {RETROK_F7, "F7"},
    {RETROK_F8, "F8"},
    {RETROK_F9, "F9"},
    {RETROK_F10, "F10"},
    {RETROK_HOME, "Home"},
    {RETROK_UP, "ArrowUp"},
    {RETROK_PAGEUP, "PageUp"},
    {RETROK_LEFT, "ArrowLeft"},
    {RETROK_RIGHT, "ArrowRight"},
    {RETROK_END, "End"},
    {RETROK_DOWN, "ArrowDown"},
    {RETROK_PAGEDOWN, "PageDown"},
    {RETROK_INSERT, "Insert"},
    {RETROK_DELETE, "Delete"},
    {RETROK_F11, "F11"},
    {RETROK_F12, "F12"},
    {RETROK_OEM_102, "IntlBackslash"},
}};

// Run by the compiler alone: a misspelt name in the table stops the build instead of leaving a key
// that does nothing.
constexpr bool every_position_known() {
    for (const auto& [keycode, code] : positions)
        if (!scan_for_code(code)) return false;
    return true;
}
static_assert(every_position_known(), "a name the PC's key-position table lacks");

// A search from the front of the table, short enough for key presses. A keycode without a row
// gives nullopt, and libretro_key_action then returns a default KeyAction.
std::optional<std::uint8_t> scan_for_keycode(unsigned keycode) {
    for (const auto& [k, code] : positions)
        if (k == keycode) return scan_for_code(code);
    return std::nullopt;
}

// The one converted picture, written by present and clear_libretro_frame and read through
// libretro_frame. queue_lock does not cover it, so these must not run at the same time on
// different threads.
std::array<std::uint32_t, framebuffer_size> frame{};

// Held as the front end gave it; translation waits until poll, so the thread that delivers keys
// only stores two numbers.
struct KeyEvent {
    unsigned keycode;
    std::uint16_t modifiers;
};
// Presses only; a 33rd waiting before the program polls is dropped.
std::mutex queue_lock;
// Slots 0 to queued - 1 hold the waiting presses, oldest first, and what lies beyond is stale.
// Both variables are touched only under queue_lock.
std::array<KeyEvent, 32> queue{};
std::size_t queued = 0;

void forget_keys() {
    std::lock_guard lock(queue_lock);
    queued = 0;
}

class LibretroDisplay final : public Display {
  public:
    // The queue is static and outlives any one display, so presses left from an earlier one would
    // otherwise reach the next program.
    LibretroDisplay() { forget_keys(); }

    void present(const Picture& picture) override {
        std::array<std::uint32_t, 256> xrgb;
        // The palette is converted once per picture, so that each pixel then costs only a table
        // lookup.
        const auto rgb = palette_rgb8(picture.palette);
        // Red goes in bits 16 to 23, green in 8 to 15, blue in 0 to 7, and the top byte stays 0:
        // 255, 128, 0 becomes 0x00FF8000.
        for (std::size_t i = 0; i < xrgb.size(); ++i)
            xrgb[i] = std::uint32_t{rgb[i].r} << 16 | std::uint32_t{rgb[i].g} << 8 | rgb[i].b;
        const std::uint8_t* in = picture.pixels.data();
        std::uint32_t* out = frame.data();
        // A pixel is one byte, so it cannot index past the 256 entries. Words follow one another
        // with no gap between rows.
        for (std::size_t i = 0; i < framebuffer_size; ++i) out[i] = xrgb[in[i]];
    }

    void poll() override {
        // The waiting presses are copied out and the lock released before any is acted on, so a
        // key event arriving meanwhile waits only for the copy.
        std::array<KeyEvent, queue.size()> taken;
        std::size_t n = 0;
        {
            std::lock_guard lock(queue_lock);
            n = queued;
            std::copy_n(queue.begin(), n, taken.begin());
            queued = 0;
        }
        // Oldest first, so the program gets the keys in the order they were queued. An action of
        // any other kind than the three below is passed over.
        for (std::size_t i = 0; i < n; ++i) {
            const KeyAction action = libretro_key_action(taken[i].keycode, taken[i].modifiers);
            if (action.kind == KeyAction::Kind::ctrl_break)
                type_ctrl_break();
            else if (action.kind == KeyAction::Kind::pause)
                press_pause();
            else if (action.kind == KeyAction::Kind::press)
                press_key(action.scan, action.shift, action.ctrl, action.caps);
        }
    }
};

} // namespace

// A view of the static buffer, not a copy: the next present or clear changes what it shows.
std::span<const std::uint32_t, framebuffer_size> libretro_frame() {
    return frame;
}

void clear_libretro_frame() {
    frame.fill(0);
}

void libretro_key_event(bool down, unsigned keycode, std::uint16_t modifiers) {
    // Releases are dropped here and so take no room in the queue.
    if (!down) return;
    std::lock_guard lock(queue_lock);
    // When the queue is full the new press is lost and the earlier ones keep their places.
    if (queued < queue.size()) queue[queued++] = {keycode, modifiers};
}

// Depends on its arguments and the constant table alone, so it needs no lock. The order of the
// tests matters: Ctrl+Pause has to be caught before plain Pause.
KeyAction libretro_key_action(unsigned keycode, std::uint16_t modifiers) {
    const bool ctrl = (modifiers & RETROKMOD_CTRL) != 0;
    // Ctrl+Pause is Ctrl-Break, as is Ctrl+Scroll Lock and the Break key
    // some layouts give Ctrl+Pause.
    if (keycode == RETROK_BREAK ||
        (ctrl && (keycode == RETROK_PAUSE || keycode == RETROK_SCROLLOCK)))
        return {KeyAction::Kind::ctrl_break};
    if (keycode == RETROK_PAUSE) return {KeyAction::Kind::pause};
    const auto scan = scan_for_keycode(keycode);
    // Scroll Lock without Ctrl ends here, for instance, as it has no row in the table.
    if (!scan) return {};
    return {KeyAction::Kind::press, *scan, (modifiers & RETROKMOD_SHIFT) != 0, ctrl,
            (modifiers & RETROKMOD_CAPSLOCK) != 0};
}

// The caller owns the display, but the picture and the key queue are static and shared, so two
// displays open at once would overwrite each other's picture and take each other's keys.
std::unique_ptr<Display> open_libretro_display() {
    return std::make_unique<LibretroDisplay>();
}

} // namespace pc
