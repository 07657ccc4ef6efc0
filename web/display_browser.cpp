// The browser build's display: each picture goes into the page's canvas
// (Module.canvas, 320x200, scaled by CSS), keys come from the page's keydown
// events, queued by a listener until the program polls.
#include "display_browser.h"

#include "colour.h"
#include "display.h"
#include "key_positions.h"
#include "keyboard.h"
#include "machine.h"
#include "notice.h"
#include "retrace_clock.h"

#include <emscripten.h>

#include <array>
#include <cctype>
#include <string_view>

namespace pc {

namespace {

// Modifier bits of a queued key, as browser_next_key reports them.
constexpr int shift_bit = 1, ctrl_bit = 2, caps_bit = 4;

// clang-format off
EM_JS(void, browser_open, (), {
    const context = Module.canvas.getContext('2d');
    // Notices go on a canvas of their own over the picture, so that the
    // picture (which the page saves) never holds them.
    const overlay = document.createElement('canvas');
    overlay.width = 320;
    overlay.height = 200;
    overlay.className = 'notice';
    overlay.style.cssText = 'position: absolute; inset: 0; width: 100%; height: 100%; ' +
                            'pointer-events: none; background: transparent';
    Module.canvas.after(overlay);
    const overlayContext = overlay.getContext('2d');
    Module.screen = {context, image: context.createImageData(320, 200), keys: [], overlay,
                     overlayContext, overlayImage: overlayContext.createImageData(320, 200),
                     notices: []};
    // The page's own actions (its Print Screen) put their notices here.
    Module.screen.notice = text => Module.screen.notices.push(String(text));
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

// The page says the PC is held (Pause) or goes on.
EM_JS(void, browser_show_paused, (int held), {
    if (Module.onPause) Module.onPause(held !== 0);
});

// The notice layer: `rgba` (320x200) over the picture, or nothing (null).
EM_JS(void, browser_show_notice_layer, (const std::uint8_t* rgba), {
    const screen = Module.screen;
    if (rgba === 0) {
        screen.overlayContext.clearRect(0, 0, 320, 200);
        return;
    }
    screen.overlayImage.data.set(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
    screen.overlayContext.putImageData(screen.overlayImage, 0, 0);
});

// The oldest notice the page asked for into `text`; false when none.
EM_JS(int, browser_next_notice, (char* text, int size), {
    const notice = Module.screen.notices.shift();
    if (notice === undefined) return 0;
    stringToUTF8(notice, text, size);
    return 1;
});

EM_JS(void, browser_close, (), {
    window.removeEventListener('keydown', Module.screen.onKeyDown);
    Module.screen.keys = [];
    Module.screen.overlay.remove();
});
// clang-format on

// One browser key press typed into the keyboard buffer.
void type_browser_key(std::string_view code, int modifiers) {
    const bool shift = (modifiers & shift_bit) != 0, ctrl = (modifiers & ctrl_bit) != 0,
               caps = (modifiers & caps_bit) != 0;
    if (ctrl && (code == "Pause" || code == "ScrollLock")) {
        type_ctrl_break();
        return;
    }
    if (code == "Pause") {
        press_pause();
        return;
    }
    // Ctrl+Shift+F5 asks for a capture, which a page cannot make: the
    // machine says so. (Ctrl+F5 is the page's, page.js.)
    if (ctrl && shift && code == "F5") {
        machine::toggle_capture();
        return;
    }
    // KeyboardEvent.code names the key's position.
    if (auto scan = scan_for_code(code)) press_key(*scan, shift, ctrl, caps);
}

class BrowserDisplay final : public Display {
  public:
    BrowserDisplay() { browser_open(); }
    ~BrowserDisplay() override { browser_close(); }

    void present(const Picture& picture) override {
        const auto rgb = palette_rgb8(picture.palette);
        std::array<std::uint32_t, 256> rgba; // ImageData bytes R, G, B, A
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = 0xFF000000u | std::uint32_t{rgb[i].b} << 16 | std::uint32_t{rgb[i].g} << 8 |
                      rgb[i].r;
        for (std::size_t i = 0; i < framebuffer_size; ++i) pixels_[i] = rgba[picture.pixels[i]];
        browser_present(reinterpret_cast<const std::uint8_t*>(pixels_.data()));
    }

    void poll() override {
        std::array<char, 32> code{};
        for (int modifiers; (modifiers = browser_next_key(code.data(), code.size())) >= 0;)
            type_browser_key(code.data(), modifiers);
        std::array<char, 64> text{};
        while (browser_next_notice(text.data(), text.size()) != 0) show_notice(text.data());
        if (notice_shown_ && monotonic_ns() >= notice_until_ns_) {
            notice_shown_ = false;
            browser_show_notice_layer(nullptr);
        }
    }

    void show_paused(bool paused) override { browser_show_paused(paused ? 1 : 0); }

    // White on black in the layer over the picture, a font pixel a picture pixel.
    void show_notice(std::string_view text) override {
        notice_layer_.fill(0);
        notice::draw(text,
                     {reinterpret_cast<std::uint8_t*>(notice_layer_.data()), 320 * 4, 320, 200},
                     notice::margin, notice::margin, 1, 1, 0xFFFFFFFFu, 0xFF000000u);
        browser_show_notice_layer(reinterpret_cast<const std::uint8_t*>(notice_layer_.data()));
        notice_shown_ = true;
        notice_until_ns_ = monotonic_ns() + notice::shown_ms * 1'000'000;
    }

  private:
    static inline std::array<std::uint32_t, framebuffer_size> pixels_{};
    static inline std::array<std::uint32_t, framebuffer_size> notice_layer_{};
    bool notice_shown_ = false;
    std::uint64_t notice_until_ns_ = 0;
};

} // namespace

std::unique_ptr<Display> open_browser_display() {
    return std::make_unique<BrowserDisplay>();
}

} // namespace pc
