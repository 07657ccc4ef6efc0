// What the Windows products share: a window, the console
// (VGA_DISPLAY=terminal) or nothing (VGA_DISPLAY=none), screenshots and
// captures through the Windows Imaging Component, the process's own pace and
// signals; its text on standard output byte for byte.
#include "host.h"
#include "native_display.h"

#include "display_console.h"
#include "display_win32.h"
#include "displays.h"
#include "recorders.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <io.h>

namespace pc::native {

namespace {

// CR LF is the programs' own: no translation of "\n" on the way out.
const bool binary_output = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

std::string screenshot_path(const std::string& name, const Settings& settings) {
    std::error_code ec;
    std::filesystem::path folder(reinterpret_cast<const char8_t*>(settings.screenshot_dir.c_str()));
    if (folder.empty()) folder = std::filesystem::current_path(ec);
    const std::u8string path = (folder / name).u8string();
    return {path.begin(), path.end()};
}

} // namespace

std::unique_ptr<Display> open_display(const Settings& settings, std::string& refusal) {
    if (settings.display == DisplayKind::window || settings.display == DisplayKind::automatic) {
        std::string error;
        const WindowSettings window{static_cast<int>(settings.scale), settings.fullscreen};
        auto display = windows::open_window(window, error);
        if (!display) refusal = "VGA_DISPLAY: no window can open: " + error;
        return display;
    }
    if (settings.display == DisplayKind::terminal) {
        std::string error;
        auto display = windows::open_console(settings.terminal, error);
        if (!display) refusal = "VGA_DISPLAY: no terminal display: " + error;
        return display;
    }
    return open_headless_display();
}

bool keep_screenshot(const Picture& picture, const std::string& name, const Settings& settings,
                     std::string& where) {
    const std::string path = screenshot_path(name, settings);
    if (!write_png_file(path, picture, where)) return false;
    where = path;
    return true;
}

std::unique_ptr<Recorder> open_capture(RecordKind kind, const std::string& name,
                                       const Settings& settings, std::string& where) {
    const std::string path = screenshot_path(name, settings);
    // The run's own VGA_RECORD takes its name at the end: never a capture's.
    const std::string& avoid = settings.record_path;
    std::unique_ptr<Recorder> recorder;
    if (kind == RecordKind::gif)
        recorder = open_capture_gif(path, avoid, where);
    else if (where = video_unavailable(kind); where.empty())
        recorder = open_capture_mp4(path, avoid, where);
    else
        where += "; VGA_CAPTURE=gif records a GIF";
    if (!recorder) return nullptr;
    where = path;
    return recorder;
}

Pace pace(const Settings& settings) {
    return asked_pace(settings);
}

// The console's events come on a thread of their own, which has told the
// machine by the time this looks again.
bool wait_for_signal() {
    Sleep(100);
    return true;
}

bool catches_signals() {
    return true;
}

} // namespace pc::native
