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

Outcome<std::unique_ptr<Display>> open_display(const Settings& settings) {
    if (settings.display == DisplayKind::window || settings.display == DisplayKind::automatic) {
        const WindowSettings window{static_cast<int>(settings.scale), settings.fullscreen};
        OpenedDisplay display = windows::open_window(window);
        if (!display) return Refusal{"VGA_DISPLAY: no window can open: " + display.reason()};
        return display;
    }
    if (settings.display == DisplayKind::terminal) {
        OpenedDisplay display = windows::open_console(settings.terminal);
        if (!display) return Refusal{"VGA_DISPLAY: no terminal display: " + display.reason()};
        return display;
    }
    return open_headless_display();
}

Outcome<std::string> keep_screenshot(const Picture& picture, const std::string& name,
                                     const Settings& settings) {
    std::string path = screenshot_path(name, settings);
    if (Outcome<> written = write_png_file(path.c_str(), picture); !written)
        return Refusal{written.reason()};
    return path;
}

Outcome<Capture> open_capture(RecordKind kind, const std::string& name, const Settings& settings) {
    std::string path = screenshot_path(name, settings);
    // The run's own VGA_RECORD takes its name at the end: never a capture's.
    const std::string& avoid = settings.record_path;
    if (kind != RecordKind::gif)
        if (Outcome<> can = can_record_video(kind); !can)
            return Refusal{can.reason() + "; VGA_CAPTURE=gif records a GIF"};
    OpenedRecorder recorder =
        kind == RecordKind::gif ? open_capture_gif(path, avoid) : open_capture_mp4(path, avoid);
    if (!recorder) return Refusal{recorder.reason()};
    return Capture{std::move(*recorder), std::move(path)};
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
