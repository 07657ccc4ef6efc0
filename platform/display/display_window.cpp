#include "colour.h"
#include "display.h"
#include "key_positions.h"
#include "keyboard.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace pc {

namespace {

// The 320x200 picture fills a 4:3 screen, as on a VGA monitor.
constexpr int aspect_width = 320, aspect_height = 240;
constexpr int default_scale = 3;

// SDL numbers its layout-independent key positions by USB HID usage.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64);

class WindowDisplay final : public Display {
  public:
    bool open(std::string& error) {
        // The platform handles SIGINT (Ctrl-Break) and SIGTERM itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // SDL's software renderer is the cheapest way to scale one small
        // texture; a user's SDL_RENDER_DRIVER still wins over this default.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
        // ...drawing straight into the window, not through a GL texture.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        // Name the video driver the environment points at, so that SDL does
        // not try (and complain about) the others; SDL_VIDEODRIVER still wins.
        auto set = [](const char* name) {
            const char* value = SDL_getenv(name);
            return value != nullptr && *value != '\0';
        };
        bool asked_for = set("SDL_VIDEODRIVER"), wayland = set("WAYLAND_DISPLAY"),
             x11 = set("DISPLAY");
        if (!asked_for && !wayland && !x11) {
            error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        if (!wayland) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(error);
        video_started_ = true;
        // Without a display SDL falls back to drivers that show nothing; that
        // is no window, unless the user asked for one of them by name.
        std::string_view driver = SDL_GetCurrentVideoDriver();
        if (!asked_for && (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
            error = "no display to open a window on (SDL found only its '" + std::string(driver) +
                    "' driver)";
            return false;
        }
        // The program's own name: "fire2x2 - mode13".
        const std::string title = std::string(program_invocation_short_name) + " - mode13";
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   aspect_width * default_scale, aspect_height * default_scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) return fail(error);
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) return fail(error);
        return true;
    }

    ~WindowDisplay() override {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The picture is scaled here, nearest neighbour, into a texture of the
    // size it takes on screen, so the renderer only copies it: far cheaper
    // than letting a software renderer stretch it every frame.
    void present(const Picture& picture) override {
        if (!fit_texture()) return;
        const auto rgb = palette_rgb8(picture.palette);
        std::array<std::uint32_t, 256> argb;
        for (std::size_t i = 0; i < argb.size(); ++i)
            argb[i] = 0xFF000000u | std::uint32_t{rgb[i].r} << 16 | std::uint32_t{rgb[i].g} << 8 |
                      rgb[i].b;
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
        auto* out = static_cast<std::uint8_t*>(pixels);
        const std::size_t row_bytes = static_cast<std::size_t>(area_.w) * 4;
        int previous_source_row = -1;
        for (int y = 0; y < area_.h; ++y, out += pitch) {
            int source_row = y * screen_height / area_.h;
            if (source_row == previous_source_row) {
                std::memcpy(out, out - pitch, row_bytes);
                continue;
            }
            previous_source_row = source_row;
            const std::uint8_t* source = picture.pixels.data() + source_row * screen_width;
            auto* row = reinterpret_cast<std::uint32_t*>(out);
            if (area_.w % screen_width == 0) {
                // A whole number of screen pixels a picture pixel: no lookup of columns.
                const int repeat = area_.w / screen_width;
                for (int x = 0; x < screen_width; ++x)
                    row = std::fill_n(row, repeat, argb[source[x]]);
            } else {
                for (int x = 0; x < area_.w; ++x)
                    row[x] = argb[source[source_column_[static_cast<std::size_t>(x)]]];
            }
        }
        SDL_UnlockTexture(texture_);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &area_);
        SDL_RenderPresent(renderer_);
    }

    void poll() override {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT)
                type_key({0x01, 0x1B}); // closing ends it like a key
            else if (event.type == SDL_KEYDOWN)
                key_down(event.key.keysym);
        }
    }

  private:
    static void key_down(const SDL_Keysym& key) {
        bool ctrl = (key.mod & KMOD_CTRL) != 0;
        if (ctrl &&
            (key.scancode == SDL_SCANCODE_PAUSE || key.scancode == SDL_SCANCODE_SCROLLLOCK)) {
            type_ctrl_break();
            return;
        }
        bool shift = (key.mod & KMOD_SHIFT) != 0;
        bool caps = (key.mod & KMOD_CAPS) != 0;
        if (auto scan = scan_for_usb_usage(key.scancode)) press_key(*scan, shift, ctrl, caps);
    }

    // The largest 4:3 area centred in the window; the texture follows its
    // size, so it is made anew only when the window changes size.
    bool fit_texture() {
        int width = 0, height = 0;
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0)
            return false;
        SDL_Rect area{0, 0, width, width * aspect_height / aspect_width};
        if (area.h > height) area = {0, 0, height * aspect_width / aspect_height, height};
        area.w = std::max(area.w, 1);
        area.h = std::max(area.h, 1);
        area.x = (width - area.w) / 2;
        area.y = (height - area.h) / 2;
        bool same_size = texture_ != nullptr && area.w == area_.w && area.h == area_.h;
        area_ = area;
        if (same_size) return true;
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        // XRGB, as X11 windows are: the renderer's copy is then a plain one.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     area_.w, area_.h);
        if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        source_column_.resize(static_cast<std::size_t>(area_.w));
        for (int x = 0; x < area_.w; ++x)
            source_column_[static_cast<std::size_t>(x)] = x * screen_width / area_.w;
        return texture_ != nullptr;
    }

    bool fail(std::string& error) {
        error = SDL_GetError();
        return false;
    }

    bool video_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Rect area_{};
    std::vector<int> source_column_; // screen column -> picture column
};

} // namespace

std::unique_ptr<Display> open_window_display(std::string& error) {
    auto display = std::make_unique<WindowDisplay>();
    if (!display->open(error)) return nullptr;
    return display;
}

} // namespace pc
