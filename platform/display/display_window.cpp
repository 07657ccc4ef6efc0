// The window back end is a module beside the program (mode13_window.so),
// loaded only when a window is wanted: SDL and the dozens of libraries it
// pulls in stay out of headless and terminal runs.
#include "console.h"
#include "display.h"
#include "displays.h"
#include "keyboard.h"
#include "machine.h"
#include "screenshot.h"
#include "watchdog.h"
#include "window_callbacks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace pc {

namespace {

// Ends the program as a terminal that went away does (a hang-up), after
// finishing the recording. The window is gone: nothing is drawn any more.
[[noreturn]] void window_lost(const char* line) {
    watchdog::leave_library();
    std::fprintf(stderr, "%s\n", line);
    end_program(exit_display_lost);
}

constexpr window::Callbacks window_callbacks{
    press_key,
    type_ctrl_break,
    press_pause,
    print_screen,
    machine::toggle_capture,
    machine::switch_program,
    press_close,
    window_lost,
};

// The module's display with every call into it marked for the watchdog:
// SDL and Xlib wait for the X server with no deadline of their own.
class WatchedDisplay final : public Display {
  public:
    explicit WatchedDisplay(std::unique_ptr<Display> display) : display_(std::move(display)) {}
    ~WatchedDisplay() override {
        watchdog::LibraryCall call;
        display_.reset();
    }
    void present(const Picture& picture) override {
        watchdog::LibraryCall call;
        display_->present(picture);
    }
    void poll() override {
        watchdog::LibraryCall call;
        display_->poll();
    }
    bool owns_terminal() const override { return display_->owns_terminal(); }
    void show_paused(bool paused) override {
        watchdog::LibraryCall call;
        display_->show_paused(paused);
    }
    void show_notice(std::string_view text) override {
        watchdog::LibraryCall call;
        display_->show_notice(text);
    }
    void show_program(std::string_view name) override {
        watchdog::LibraryCall call;
        display_->show_program(name);
    }

  private:
    std::unique_ptr<Display> display_;
};

} // namespace

OpenedDisplay open_window_display(const WindowSettings& settings) {
    const std::string path = module_path(window::module_file_name);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return Refusal{std::string("cannot load the window module: ") + dlerror()};
    auto open = reinterpret_cast<window::OpenFunction>(dlsym(module, window::open_function_name));
    if (open == nullptr) return Refusal{path + " has no " + window::open_function_name};
    const std::string title = std::string(program_invocation_short_name) + " - mode13";
    // The window's class is its desktop entry's StartupWMClass, so docks group them.
    for (const char* hint : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"})
        setenv(hint, ("mode13-" + std::string(program_invocation_short_name)).c_str(), 0);
    const window::Options options{settings.scaling, settings.fullscreen, title.c_str()};
    watchdog::start();
    // The module stays loaded to the end: its code runs the display's
    // destruction and, at exit, its own.
    OpenedDisplay display = [&] {
        watchdog::LibraryCall call;
        return open(window_callbacks, options);
    }();
    if (!display) return display;
    return std::make_unique<WatchedDisplay>(std::move(*display));
}

} // namespace pc
