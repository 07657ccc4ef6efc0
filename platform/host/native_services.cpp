// What the native products share: the display VGA_DISPLAY asks for,
// screenshots and captures beside each other, and the process's own pace
// and signals.
#include "native_display.h"

#include "displays.h"
#include "escaped.h"
#include "host.h"
#include "recorders.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace pc {

namespace native {

namespace {

// Why no window opened, naming the display that was asked: the window
// module's own reason says which video driver failed, not where.
std::string no_window_because(const Surroundings& around, const std::string& error) {
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    std::string asked;
    if (set(around.display)) asked = std::string("the X display '") + around.display + "'";
    if (set(around.wayland_display))
        asked += std::string(asked.empty() ? "" : " and ") + "the Wayland display '" +
                 around.wayland_display + "'";
    if (asked.empty()) return error;
    return asked + " did not answer (" + error + ")";
}

} // namespace

Outcome<std::unique_ptr<Display>> open_display(const Settings& settings) {
    const WindowSettings window{static_cast<int>(settings.scale), settings.fullscreen};
    // A session's display, whatever VGA_DISPLAY says: it outlives this run.
    for (const Session& session : sessions())
        if (OpenedDisplay display = session.open_display(); !display || *display) return display;
    if (settings.display == DisplayKind::window) {
        OpenedDisplay display = open_window_display(window);
        if (!display)
            return Refusal{"VGA_DISPLAY: no window can open: " +
                           no_window_because(surroundings(), display.reason())};
        return display;
    }
    if (settings.display == DisplayKind::terminal) {
        OpenedDisplay display = open_terminal_display(settings.terminal);
        if (!display) return Refusal{"VGA_DISPLAY: no terminal to draw in: " + display.reason()};
        return display;
    }
    if (settings.display == DisplayKind::automatic) {
        // A window where one can open, else the terminal, else nothing.
        const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
        const Surroundings around = surroundings();
        const bool window_wanted = set(around.display) || set(around.wayland_display);
        const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
        if (window_wanted) {
            OpenedDisplay display = open_window_display(window);
            if (display) return display;
            // A desktop's user expects a window: one line says why none came,
            // before a terminal display takes the screen.
            host().write_error(
                std::string(program_invocation_short_name) +
                ": no window: " + escaped(no_window_because(around, display.reason())) +
                (terminal ? "; drawing in the terminal instead" : "; running without a display"));
        }
        if (terminal) {
            OpenedDisplay display = open_terminal_display(settings.terminal);
            if (display) return display;
        }
    }
    return open_headless_display();
}

Pace pace(const Settings& settings) {
    return asked_pace(settings);
}

// A PNG in the folder the program was started from: VGA_SCREENSHOT_DIR,
// which ./mode13 run sets to the caller's, else the current folder.
namespace {

// A folder VGA_SCREENSHOT_DIR names that is not there yet is made here, at
// the first save into it; if it cannot be, the save says why.
std::string screenshot_path(const std::string& name, const Settings& settings) {
    std::error_code ec;
    std::filesystem::path folder = settings.screenshot_dir;
    // In a session the program runs in its build folder: the session's instead.
    for (const Session& session : sessions())
        if (const char* own = session.screenshot_folder(); folder.empty() && own) folder = own;
    if (folder.empty())
        folder = std::filesystem::current_path(ec);
    else
        std::filesystem::create_directories(folder, ec);
    return (folder / name).string();
}

} // namespace

Outcome<std::string> keep_screenshot(const Picture& picture, const std::string& name,
                                     const Settings& settings) {
    std::string path = screenshot_path(name, settings);
    if (Outcome<> written = write_png_file(path.c_str(), picture); !written)
        return Refusal{written.reason()};
    return path;
}

// A capture beside the screenshots, through the recorders VGA_RECORD uses,
// under a name that is free (never the one the run's VGA_RECORD will take).
Outcome<Capture> open_capture(RecordKind kind, const std::string& name, const Settings& settings) {
    std::string path = screenshot_path(name, settings);
    const bool one_file =
        settings.record != RecordKind::off && settings.record != RecordKind::png_folder;
    OpenedRecorder recorder =
        open_capture_recording(kind, path, one_file ? settings.record_path : "");
    if (!recorder) return Refusal{recorder.reason()};
    return Capture{std::move(*recorder), std::move(path)};
}

bool wait_for_signal() {
    sigset_t none;
    sigemptyset(&none);
    sigsuspend(&none);
    return true;
}

bool catches_signals() {
    return true;
}

} // namespace native

} // namespace pc
