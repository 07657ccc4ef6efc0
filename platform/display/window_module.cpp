// The window back end (SDL2), built as the module mode13_window.so. Without
// a GPU the picture is scaled here straight into the window's own surface,
// every pixel written once; with one, only the 320x200 picture is uploaded
// and the GPU scales it.
#include "notice.h"
#include "window_callbacks.h"
#include "window_keys.h"
#include "window_scale.h"
#include "window_x11.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace pc::window {

namespace {

constexpr int default_width = 960, default_height = 720;
constexpr int picture_width = 320, picture_height = 200;
// The pointer hides in a window after this long without moving.
constexpr Uint64 pointer_idle_ms = 2000;
// The notice's colours, light grey on black as the PC's text screen.
constexpr std::uint32_t notice_ink = 0xFFFFFFu, notice_paper = 0x000000u;

// The module's link to the program and to the display server, for the
// process's one window at a time: set as a window opens (mode13_open_window,
// open), and never reset, since a server gone is gone for the process.
struct ModuleState {
    const Callbacks* host = nullptr;
    std::string server_name;
    // Set once the display server has gone: SDL is not called again.
    bool gone = false;
};
ModuleState module;

void on_connection_lost(bool server_runs) {
    module.gone = true;
    const std::string line =
        std::string(program_invocation_short_name) + ": the X server " + module.server_name +
        (server_runs ? " closed the window's connection (a client killed it)" : " went away") +
        "; the window is gone";
    module.host->lost(line.c_str());
}

bool variable_set(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0';
}

// A software GL (Mesa's llvmpipe, softpipe, swrast) scales slower than the
// CPU does it here: only a real GPU gets the picture to scale. Whether there
// is one is told by the kernel's render nodes and the names of their
// drivers, not by a GL context, whose software driver alone costs more than
// the rest of the start.
bool hardware_gpu() {
    std::error_code ec;
    for (const auto& node : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = node.path().filename().string();
        // One this user cannot open leaves Mesa its software driver.
        if (!name.starts_with("renderD") || access(node.path().c_str(), R_OK | W_OK) != 0) continue;
        // Virtual devices with no rendering of their own.
        const std::string driver =
            std::filesystem::read_symlink("/sys/class/drm/" + name + "/device/driver", ec)
                .filename()
                .string();
        if (driver != "vgem" && driver != "vkms") return true;
    }
    return false;
}

class WindowDisplay final : public pc::Display {
  public:
    Outcome<> open(const Options& options) {
        scaling_ = static_cast<Scaling>(options.scaling);
        title_ = options.title;
        // The platform handles SIGINT (Ctrl-Break) and SIGTERM itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window's own surface, not a texture behind it; SDL's hints still win.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        // Name the video driver the environment points at, so that SDL does
        // not try (and complain about) the others; SDL_VIDEODRIVER still wins.
        bool asked_for = variable_set("SDL_VIDEODRIVER"), wayland = variable_set("WAYLAND_DISPLAY"),
             x11 = variable_set("DISPLAY");
        if (!asked_for && !wayland && !x11)
            return Refusal{"neither DISPLAY nor WAYLAND_DISPLAY is set"};
        if (!wayland) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail();
        video_started_ = true;
        // Without a display SDL falls back to drivers that show nothing; that
        // is no window, unless the user asked for one of them by name.
        std::string_view driver = SDL_GetCurrentVideoDriver();
        if (!asked_for && (driver == "offscreen" || driver == "dummy" || driver == "evdev"))
            return Refusal{"no display to open a window on (SDL found only its '" +
                           std::string(driver) + "' driver)"};
        if (driver == "x11") {
            const char* name = SDL_getenv("DISPLAY");
            module.server_name = name != nullptr ? name : "";
            watch_x_connection(on_connection_lost);
        }
        // A renderer named by the user, or a real GPU: the GPU scales.
        use_renderer_ = variable_set("SDL_RENDER_DRIVER") || hardware_gpu();
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   default_width, default_height, flags);
        if (window_ == nullptr) return fail();
        if (driver == "x11") watch_x_window(window_);
        if (use_renderer_ && !open_renderer()) return fail();
        if (driver == "x11" && !use_renderer_) shared_ = open_shared_images();
        // The server gives a fullscreen window its size after mapping it:
        // wait for that, so that the first pictures are not drawn twice.
        if (options.fullscreen) {
            SDL_Rect bounds{};
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds);
            for (int tries = 0; tries < 100; ++tries) {
                SDL_PumpEvents();
                int w = 0, h = 0;
                SDL_GetWindowSize(window_, &w, &h);
                if (w == bounds.w && h == bounds.h) break;
                SDL_Delay(10);
            }
        }
        // The first picture must meet the first retrace: everything a
        // picture needs is made now, before the program's clock starts.
        last_pixels_.fill(0);
        last_palette_.fill(0xFF000000u);
        last_motion_ms_ = SDL_GetTicks64();
        draw();
        // And shown: a server busy with a new window takes longer than a
        // retrace to copy a large first picture.
        settle_x_requests();
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);
        return {};
    }

    ~WindowDisplay() override {
        if (module.gone) return;
        if (destroyed_ || x_window_destroyed()) {
            // Destroyed by another client: SDL would hide the window first
            // and wait for its unmapping, which under a window manager
            // never comes. The connection ends with the process.
            if (shared_) close_shared_images();
            settle_x_requests();
            return;
        }
        if (shared_) close_shared_images();
        if (target_ != nullptr) SDL_DestroyTexture(target_);
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        settle_x_requests();
        if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void present(const Picture& picture) override {
        if (module.gone || destroyed_) return;
        std::array<std::uint32_t, 256> palette;
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb6& c = picture.palette[i];
            palette[i] = 0xFF000000u | std::uint32_t{dac_to_8bit(c.r)} << 16 |
                         std::uint32_t{dac_to_8bit(c.g)} << 8 | dac_to_8bit(c.b);
        }
        // Only the rows that changed are drawn and sent again; a new
        // palette may change any.
        int top = 0, bottom = picture_height - 1;
        if (palette == last_palette_) {
            auto row = [&](int y) { return picture.pixels.data() + y * picture_width; };
            auto same = [&](int y) {
                return std::memcmp(row(y), last_pixels_.data() + y * picture_width,
                                   picture_width) == 0;
            };
            while (top <= bottom && same(top)) ++top;
            if (top > bottom) return; // the picture on the window already
            while (same(bottom)) --bottom;
        }
        std::copy(picture.pixels.begin(), picture.pixels.end(), last_pixels_.begin());
        last_palette_ = palette;
        draw(top, bottom, false);
    }

    void poll() override {
        if (module.gone) return;
        bool redraw = false;
        SDL_Event event;
        while (!module.gone && SDL_PollEvent(&event) != 0) {
            if (x_window_destroyed(event)) {
                break;
            } else if (event.type == SDL_QUIT) {
                module.host->close();
            } else if (event.type == SDL_KEYDOWN) {
                key_down(event.key.keysym, event.key.repeat != 0);
            } else if (event.type == SDL_MOUSEMOTION) {
                last_motion_ms_ = SDL_GetTicks64();
            } else if (event.type == SDL_WINDOWEVENT) {
                // A new size or an uncovered window: the held picture again,
                // also while the PC is paused and shows no new one.
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_EXPOSED)
                    redraw = true;
            }
        }
        if (module.gone) return;
        if (x_window_destroyed()) {
            // Another client destroyed the window: the end, as closing it is.
            if (!destroyed_) module.host->close();
            destroyed_ = true;
            return;
        }
        if (!notice_.empty() && SDL_GetTicks64() >= notice_until_ms_) {
            notice_.clear();
            redraw = true;
        }
        show_pointer_while_moving();
        if (redraw) draw();
    }

    void show_paused(bool paused) override {
        if (module.gone || destroyed_) return;
        const bool changed = paused != paused_;
        paused_ = paused;
        SDL_SetWindowTitle(window_, paused ? (title_ + " (paused)").c_str() : title_.c_str());
        if (changed) draw(); // the mark, or the picture without it
    }

    void show_notice(std::string_view text) override {
        if (module.gone) return;
        notice_ = text;
        notice_until_ms_ = SDL_GetTicks64() + notice::shown_ms;
        draw();
    }

    void show_program(std::string_view name) override {
        title_ = std::string(name) + " - mode13";
        show_paused(paused_);
    }

  private:
    void key_down(const SDL_Keysym& key, bool repeat) {
        KeyAction a = map_key(key.scancode, key.mod, repeat);
        switch (a.action) {
        case Action::none: break;
        case Action::key: module.host->press_key(a.scan, a.shift, a.ctrl, a.caps); break;
        case Action::ctrl_break: module.host->ctrl_break(); break;
        case Action::pause: module.host->pause(); break;
        case Action::print_screen: module.host->print_screen(); break;
        case Action::capture: module.host->capture(); break;
        case Action::next_program: module.host->switch_program(1); break;
        case Action::previous_program: module.host->switch_program(-1); break;
        case Action::fullscreen:
            fullscreen_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(window_, fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            break;
        }
    }

    // The pointer shows only in a window and only while it moves: hidden in
    // fullscreen, and after pointer_idle_ms without motion.
    void show_pointer_while_moving() {
        const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        const bool shown = !fullscreen && SDL_GetTicks64() - last_motion_ms_ < pointer_idle_ms;
        if (shown != pointer_shown_) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
        pointer_shown_ = shown;
    }

    // The notice over the picture, else the mark that the PC is paused.
    std::string_view shown_notice() const {
        if (!notice_.empty()) return notice_;
        return paused_ ? notice::paused_mark : std::string_view{};
    }

    void draw_notice_on(std::uint8_t* pixels, int pitch, int width, int height, const Area& area,
                        int red, int green, int blue) {
        const std::string_view text = shown_notice();
        if (text.empty()) return;
        auto native = [&](std::uint32_t rgb) {
            return (rgb >> 16 & 0xFF) << red | (rgb >> 8 & 0xFF) << green | (rgb & 0xFF) << blue;
        };
        const notice::Place p = notice::place(area.x, area.y, area.width, area.height);
        notice::draw(text, {pixels, pitch, width, height}, p.x, p.y, p.kx, p.ky, native(notice_ink),
                     native(notice_paper));
    }

    // The GPU's way: the box, then the font's pixels, as rectangles.
    void render_notice(const Area& area) {
        const std::string_view text = shown_notice();
        if (text.empty()) return;
        const notice::Place p = notice::place(area.x, area.y, area.width, area.height);
        const notice::Size size = notice::box_size(text);
        SDL_SetRenderDrawColor(renderer_, notice_paper >> 16, notice_paper >> 8 & 0xFF,
                               notice_paper & 0xFF, 255);
        SDL_Rect box{p.x, p.y, size.width * p.kx, size.height * p.ky};
        SDL_RenderFillRect(renderer_, &box);
        // The text drawn once at one screen pixel a font pixel, then scaled.
        std::vector<std::uint32_t> cells(static_cast<std::size_t>(size.width * size.height));
        notice::draw(text,
                     {reinterpret_cast<std::uint8_t*>(cells.data()), size.width * 4, size.width,
                      size.height},
                     0, 0, 1, 1, 1u, 0u);
        SDL_SetRenderDrawColor(renderer_, notice_ink >> 16, notice_ink >> 8 & 0xFF,
                               notice_ink & 0xFF, 255);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                if (cells[static_cast<std::size_t>(y * size.width + x)] != 0) {
                    SDL_Rect r{p.x + x * p.kx, p.y + y * p.ky, p.kx, p.ky};
                    SDL_RenderFillRect(renderer_, &r);
                }
    }

    // crt's scanlines the GPU's way: black over the darker rows.
    void render_scanlines(const Area& area) {
        if (scaling_ != Scaling::crt) return;
        shades_.resize(static_cast<std::size_t>(area.height));
        map_shades(200, area.height, shades_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        for (int y = 0; y < area.height; ++y) {
            const int shade = shades_[static_cast<std::size_t>(y)];
            if (shade >= 256) continue;
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, static_cast<Uint8>(255 - shade));
            SDL_RenderDrawLine(renderer_, area.x, area.y + y, area.x + area.width - 1, area.y + y);
        }
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    }

    bool open_renderer() {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) return false;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, 320, 200);
        if (texture_ == nullptr) return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        return true;
    }

    // Picture rows `top` to `bottom` changed; `whole`: the window needs all.
    void draw(int top = 0, int bottom = picture_height - 1, bool whole = true) {
        if (use_renderer_)
            draw_by_renderer();
        else if (!shared_ || !draw_on_shared_image(top, bottom, whole))
            draw_on_surface(top, bottom, whole);
    }

    // The palette as the window's pixels, each channel at its shift.
    std::array<std::uint32_t, 256> window_colours(int red, int green, int blue) const {
        std::array<std::uint32_t, 256> colours;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            std::uint32_t c = last_palette_[i];
            colours[i] = (c >> 16 & 0xFF) << red | (c >> 8 & 0xFF) << green | (c & 0xFF) << blue;
        }
        return colours;
    }

    // The window rows to draw and send, after fitting the scaler to the window.
    std::pair<int, int> rows_to_draw(int width, int height, int top, int bottom, bool whole) {
        if (width != drawn_width_ || height != drawn_height_ || scaling_ != drawn_scaling_)
            whole = true;
        drawn_width_ = width;
        drawn_height_ = height;
        drawn_scaling_ = scaling_;
        if (!scaler_.resize(scaling_, width, height)) return {0, 0};
        return whole ? std::pair{0, height} : scaler_.rows_showing(top, bottom);
    }

    // X11's way: into one of two shared images while the server copies the
    // other. False when there is none to draw into: SDL's surface then.
    bool draw_on_shared_image(int top, int bottom, bool whole) {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        SharedImage image{};
        if (!next_shared_image(width, height, image)) {
            shared_ = false;
            close_shared_images();
            drawn_width_ = 0;
            return false;
        }
        auto [first, end] = rows_to_draw(width, height, top, bottom, whole || image.whole);
        if (first >= end) return true;
        scaler_.draw_rows(last_pixels_,
                          window_colours(image.red_shift, image.green_shift, image.blue_shift),
                          image.pixels, image.pitch, first, end);
        draw_notice_on(image.pixels, image.pitch, width, height, scaler_.area(), image.red_shift,
                       image.green_shift, image.blue_shift);
        show_shared_image(first, end);
        return true;
    }

    void draw_on_surface(int top, int bottom, bool whole) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        const SDL_PixelFormat* f = surface->format;
        if (f->BytesPerPixel != 4) {
            // A window that is not 32-bit: let a renderer convert from now on.
            use_renderer_ = open_renderer();
            if (use_renderer_) draw_by_renderer();
            return;
        }
        // A new surface (the window's size changed) holds nothing yet.
        if (surface != drawn_surface_) whole = true;
        drawn_surface_ = surface;
        auto [first, end] = rows_to_draw(surface->w, surface->h, top, bottom, whole);
        if (first >= end) return;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        std::uint8_t* pixels = static_cast<std::uint8_t*>(surface->pixels);
        scaler_.draw_rows(last_pixels_, window_colours(f->Rshift, f->Gshift, f->Bshift), pixels,
                          surface->pitch, first, end);
        draw_notice_on(pixels, surface->pitch, surface->w, surface->h, scaler_.area(), f->Rshift,
                       f->Gshift, f->Bshift);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        const SDL_Rect rows{0, first, surface->w, end - first};
        SDL_UpdateWindowSurfaceRects(window_, &rows, 1);
    }

    // The GPU's way: the picture as a 320x200 texture; sharp and integer
    // first to a whole multiple of it, nearest, then smoothly to the area.
    void draw_by_renderer() {
        int width = 0, height = 0;
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0)
            return;
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
        for (int y = 0; y < 200; ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < 320; ++x) row[x] = last_palette_[last_pixels_[y * 320 + x]];
        }
        SDL_UnlockTexture(texture_);
        Area a = fit_area(scaling_, width, height);
        SDL_Rect area{a.x, a.y, a.width, a.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        int kx = std::max(1, a.width / 320), ky = std::max(1, a.height / 200);
        if (scaling_ == Scaling::nearest || (kx * 320 == a.width && ky * 200 == a.height)) {
            SDL_RenderCopy(renderer_, texture_, nullptr, &area);
        } else {
            if (target_ == nullptr || target_width_ != kx * 320 || target_height_ != ky * 200) {
                if (target_ != nullptr) SDL_DestroyTexture(target_);
                target_width_ = kx * 320;
                target_height_ = ky * 200;
                target_ =
                    SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      target_width_, target_height_);
                if (target_ != nullptr) SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
            }
            if (target_ != nullptr && SDL_SetRenderTarget(renderer_, target_) == 0) {
                SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
                SDL_RenderCopy(renderer_, target_, nullptr, &area);
            } else {
                SDL_RenderCopy(renderer_, texture_, nullptr, &area);
            }
        }
        render_scanlines(a);
        render_notice(a);
        SDL_RenderPresent(renderer_);
    }

    static Refusal fail() { return Refusal{SDL_GetError()}; }

    Scaling scaling_ = Scaling::sharp;
    std::string title_;
    bool video_started_ = false, use_renderer_ = false, fullscreen_ = false, paused_ = false;
    bool destroyed_ = false; // by another client
    bool shared_ = false;    // drawing into shared images of our own
    // What the window holds: the size last drawn at, SDL's surface.
    int drawn_width_ = 0, drawn_height_ = 0;
    Scaling drawn_scaling_ = Scaling::sharp;
    const SDL_Surface* drawn_surface_ = nullptr;
    // The notice over the picture, until SDL's clock reaches notice_until_ms_.
    std::string notice_;
    Uint64 notice_until_ms_ = 0;
    Uint64 last_motion_ms_ = 0;
    bool pointer_shown_ = true;
    std::vector<std::uint16_t> shades_; // crt's rows the GPU's way
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* target_ = nullptr;
    int target_width_ = 0, target_height_ = 0;
    Scaler scaler_;
    // The picture last shown, its palette as 0xAARRGGBB.
    std::array<std::uint8_t, 64000> last_pixels_{};
    std::array<std::uint32_t, 256> last_palette_{};
};

} // namespace

} // namespace pc::window

// extern "C" for its name alone, which the program looks up.
extern "C" __attribute__((visibility("default"))) pc::Outcome<std::unique_ptr<pc::Display>>
mode13_open_window(const pc::window::Callbacks& host, const pc::window::Options& options) {
    pc::window::module.host = &host;
    auto display = std::make_unique<pc::window::WindowDisplay>();
    if (pc::Outcome<> opened = display->open(options); !opened) return pc::Refusal{opened.reason()};
    return display;
}
