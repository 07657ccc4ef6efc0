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

std::unique_ptr<Display> open_display(const Settings& settings, std::string& refusal) {
    std::string error;
    std::unique_ptr<Display> display;
    const WindowSettings window{static_cast<int>(settings.scale), settings.fullscreen};
    // In a session (`mode13 dev`) its window shows the pictures, whatever
    // VGA_DISPLAY says: it outlives this run.
    for (const Session& session : sessions())
        if (display = session.open_display(refusal); display || !refusal.empty()) return display;
    if (settings.display == DisplayKind::window) {
        display = open_window_display(window, error);
        if (!display)
            refusal =
                "VGA_DISPLAY: no window can open: " + no_window_because(surroundings(), error);
    } else if (settings.display == DisplayKind::terminal) {
        display = open_terminal_display(settings.terminal, error);
        if (!display) refusal = "VGA_DISPLAY: no terminal to draw in: " + error;
    } else if (settings.display == DisplayKind::automatic) {
        // A window where one can open, else the terminal, else nothing.
        const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
        const Surroundings around = surroundings();
        const bool window_wanted = set(around.display) || set(around.wayland_display);
        std::string window_error;
        if (window_wanted) display = open_window_display(window, window_error);
        const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
        // A desktop's user expects a window: one line says why none came,
        // before a terminal display takes the screen.
        if (window_wanted && !display)
            host().write_error(
                std::string(program_invocation_short_name) +
                ": no window: " + escaped(no_window_because(around, window_error)) +
                (terminal ? "; drawing in the terminal instead" : "; running without a display"));
        if (!display && terminal) display = open_terminal_display(settings.terminal, error);
    }
    if (!display && refusal.empty()) display = open_headless_display();
    return display;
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

bool keep_screenshot(const Picture& picture, const std::string& name, const Settings& settings,
                     std::string& where) {
    std::string path = screenshot_path(name, settings);
    if (!write_png_file(path, picture, where)) return false;
    where = path;
    return true;
}

// A capture beside the screenshots, through the recorders VGA_RECORD uses,
// under a name that is free (never the one the run's VGA_RECORD will take).
std::unique_ptr<Recorder> open_capture(RecordKind kind, const std::string& name,
                                       const Settings& settings, std::string& where) {
    const std::string path = screenshot_path(name, settings);
    const bool one_file =
        settings.record != RecordKind::off && settings.record != RecordKind::png_folder;
    auto recorder = open_capture_recording(kind, path, one_file ? settings.record_path : "", where);
    if (recorder) where = path;
    return recorder;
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
