// The Windows build: a window (or nothing, VGA_DISPLAY=none), PNG folders and
// screenshots through the Windows Imaging Component; the program is the
// process, its text on standard output byte for byte.
#include "program_host.h"

#include "display_win32.h"
#include "displays.h"
#include "host.h"
#include "host_process.h"
#include "recording_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <io.h>

namespace pc {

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

std::unique_ptr<Display> open_display(const Settings& settings, std::string& refusal) {
    if (settings.display == DisplayKind::window || settings.display == DisplayKind::automatic) {
        std::string error;
        const WindowSettings window{static_cast<int>(settings.scale), settings.fullscreen};
        auto display = windows::open_window(window, error);
        if (!display) refusal = "VGA_DISPLAY: no window can open: " + error;
        return display;
    }
    if (settings.display == DisplayKind::terminal) {
        refusal = "VGA_DISPLAY: this build has no terminal display yet; use none";
        return nullptr;
    }
    return open_headless_display();
}

std::unique_ptr<Recorder> open_recorder(const Settings& settings, std::string& refusal) {
    // A capture asked of a format this system cannot record is refused
    // now, not when Ctrl+Shift+F5 is pressed.
    if (settings.capture && *settings.capture != RecordKind::gif)
        if (std::string why = video_unavailable(*settings.capture); !why.empty()) {
            refusal = "VGA_CAPTURE: " + why + "; gif it records";
            return nullptr;
        }
    return open_recording(settings.record, settings.record_path, refusal);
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

bool switch_program(int) {
    return false;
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

void before_retrace(std::uint32_t, Pace) {}

bool catches_signals() {
    return true;
}

constexpr Host windows_host{
    .open_display = open_display,
    .open_recorder = open_recorder,
    .keep_screenshot = keep_screenshot,
    .open_capture = open_capture,
    .switch_program = switch_program,
    .pace = pace,
    .wait_for_signal = wait_for_signal,
    .before_retrace = before_retrace,
    .catches_signals = catches_signals,
    .write_text = process::write_text,
    .write_error = process::write_error,
    .end = process::end,
};

} // namespace

void use_program_host() {
    set_host(windows_host);
}

} // namespace pc
