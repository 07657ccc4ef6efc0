// The browser build's display: each picture goes into the page's canvas
// (Module.canvas, 320x200, scaled by CSS), keys come from the page's keydown
// events, queued by a listener until the program polls.
#include "platform/display.h"
#include "platform/keyboard.h"

#include <emscripten.h>

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace pc {

namespace {

// Modifier bits of a queued key, as browser_next_key reports them.
constexpr int shift_bit = 1, ctrl_bit = 2, caps_bit = 4;

// clang-format off
EM_JS(void, browser_open, (), {
    const context = Module.canvas.getContext('2d');
    Module.screen = {context, image: context.createImageData(320, 200), keys: []};
    Module.screen.onKeyDown = event => {
        // Browser shortcuts on the Meta key stay the browser's.
        if (event.metaKey) return;
        event.preventDefault();
        Module.screen.keys.push({
            code: event.code,
            modifiers: (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                       (event.getModifierState('CapsLock') ? 4 : 0)});
    };
    window.addEventListener('keydown', Module.screen.onKeyDown);
});

EM_JS(void, browser_present, (const std::uint8_t* rgba), {
    const screen = Module.screen;
    screen.image.data.set(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
    screen.context.putImageData(screen.image, 0, 0);
    if (Module.onFrame) Module.onFrame();
});

// The oldest queued key: its KeyboardEvent.code into `code`, the modifier
// bits as the result; -1 when none is waiting.
EM_JS(int, browser_next_key, (char* code, int size), {
    const key = Module.screen.keys.shift();
    if (key === undefined) return -1;
    stringToUTF8(key.code, code, size);
    return key.modifiers;
});

EM_JS(void, browser_close, (), {
    window.removeEventListener('keydown', Module.screen.onKeyDown);
    Module.screen.keys = [];
});
// clang-format on

// KeyboardEvent.code, the layout-independent key position, to PC scan codes.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 76> scan_codes{{
    {"Escape", 0x01},      {"Digit1", 0x02},      {"Digit2", 0x03},       {"Digit3", 0x04},
    {"Digit4", 0x05},      {"Digit5", 0x06},      {"Digit6", 0x07},       {"Digit7", 0x08},
    {"Digit8", 0x09},      {"Digit9", 0x0A},      {"Digit0", 0x0B},       {"Minus", 0x0C},
    {"Equal", 0x0D},       {"Backspace", 0x0E},   {"Tab", 0x0F},          {"KeyQ", 0x10},
    {"KeyW", 0x11},        {"KeyE", 0x12},        {"KeyR", 0x13},         {"KeyT", 0x14},
    {"KeyY", 0x15},        {"KeyU", 0x16},        {"KeyI", 0x17},         {"KeyO", 0x18},
    {"KeyP", 0x19},        {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C},
    {"NumpadEnter", 0x1C}, {"KeyA", 0x1E},        {"KeyS", 0x1F},         {"KeyD", 0x20},
    {"KeyF", 0x21},        {"KeyG", 0x22},        {"KeyH", 0x23},         {"KeyJ", 0x24},
    {"KeyK", 0x25},        {"KeyL", 0x26},        {"Semicolon", 0x27},    {"Quote", 0x28},
    {"Backquote", 0x29},   {"Backslash", 0x2B},   {"KeyZ", 0x2C},         {"KeyX", 0x2D},
    {"KeyC", 0x2E},        {"KeyV", 0x2F},        {"KeyB", 0x30},         {"KeyN", 0x31},
    {"KeyM", 0x32},        {"Comma", 0x33},       {"Period", 0x34},       {"Slash", 0x35},
    {"Space", 0x39},       {"F1", 0x3B},          {"F2", 0x3C},           {"F3", 0x3D},
    {"F4", 0x3E},          {"F5", 0x3F},          {"F6", 0x40},           {"F7", 0x41},
    {"F8", 0x42},          {"F9", 0x43},          {"F10", 0x44},          {"Home", 0x47},
    {"ArrowUp", 0x48},     {"PageUp", 0x49},      {"ArrowLeft", 0x4B},    {"ArrowRight", 0x4D},
    {"End", 0x4F},         {"ArrowDown", 0x50},   {"PageDown", 0x51},     {"Insert", 0x52},
    {"Delete", 0x53},      {"F11", 0x85},         {"F12", 0x86},          {"IntlBackslash", 0x56},
}};

// One browser key press typed into the keyboard buffer.
void type_browser_key(std::string_view code, int modifiers) {
    const bool shift = (modifiers & shift_bit) != 0, ctrl = (modifiers & ctrl_bit) != 0,
               caps = (modifiers & caps_bit) != 0;
    if (ctrl && (code == "Pause" || code == "ScrollLock")) {
        type_ctrl_break();
        return;
    }
    for (auto [name, scan] : scan_codes) {
        if (name != code) continue;
        press_key(scan, shift, ctrl, caps);
        return;
    }
}

class BrowserDisplay final : public Display {
  public:
    BrowserDisplay() { browser_open(); }
    ~BrowserDisplay() override { browser_close(); }

    void present(const Picture& picture) override {
        std::array<std::uint32_t, 256> rgba; // ImageData bytes R, G, B, A
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            const Rgb6& c = picture.palette[i];
            rgba[i] = 0xFF000000u | std::uint32_t{dac_to_8bit(c.b)} << 16 |
                      std::uint32_t{dac_to_8bit(c.g)} << 8 | dac_to_8bit(c.r);
        }
        for (std::size_t i = 0; i < framebuffer_size; ++i) pixels_[i] = rgba[picture.pixels[i]];
        browser_present(reinterpret_cast<const std::uint8_t*>(pixels_.data()));
    }

    void poll() override {
        std::array<char, 32> code{};
        for (int modifiers; (modifiers = browser_next_key(code.data(), code.size())) >= 0;)
            type_browser_key(code.data(), modifiers);
    }

  private:
    static inline std::array<std::uint32_t, framebuffer_size> pixels_{};
};

} // namespace

std::unique_ptr<Display> open_browser_display() {
    return std::make_unique<BrowserDisplay>();
}

} // namespace pc
