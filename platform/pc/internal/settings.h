// The software PC's settings, read from the environment once at start:
// VGA_DISPLAY, VGA_TERMINAL, VGA_PACE, VGA_KEYS, VGA_CLOCK, VGA_RECORD,
// VGA_SCALE, VGA_FULLSCREEN, VGA_STATS, VGA_SCREENSHOT_DIR, VGA_CAPTURE and
// VGA_DEV_MEMORY,
// and from the settings file where the environment leaves one out. Each parser returns an
// empty string on success, else the line to print.
#pragma once

#include "keyboard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class DisplayKind { automatic, window, terminal, none };
enum class Pace { real, none };
// A folder of PNGs, one GIF, or a video: FFV1 in Matroska, H.264 in MP4,
// VP9 in WebM.
enum class RecordKind { off, png_folder, gif, mkv, mp4, webm };
// How the terminal display draws: asking the terminal, or as told.
enum class TerminalKind { automatic, sixel, kitty, blocks };
enum class Scale { sharp, integer, nearest, crt };

// A key of the script, typed as retrace `retrace` begins (0: before start).
struct ScriptedKey {
    enum class Kind { key, ctrl_break, pause };
    std::uint32_t retrace;
    Kind kind;
    Key key;
};

struct TimeOfDay {
    int hours, minutes, seconds, hundredths;
};

struct Settings {
    DisplayKind display = DisplayKind::automatic;
    TerminalKind terminal = TerminalKind::automatic;
    std::optional<Pace> pace;      // unset: real, but none when headless
    std::vector<ScriptedKey> keys; // in typing order
    std::optional<TimeOfDay> clock;
    RecordKind record = RecordKind::off;
    std::string record_path;
    Scale scale = Scale::sharp;
    bool fullscreen = false;
    bool stats = false;
    std::string screenshot_dir; // empty: the current folder
    // What Ctrl+Shift+F5 records into the screenshot folder.
    RecordKind capture = RecordKind::mp4;
    // The memory a program run by `mode13 dev` may take, in MiB; 0: no limit.
    std::uint64_t dev_memory_mib = 1024;
};

// The pace VGA_PACE asks for: real, but none when headless, unless it says.
inline Pace asked_pace(const Settings& settings) {
    return settings.pace.value_or(settings.display == DisplayKind::none ? Pace::none : Pace::real);
}

std::string parse_display(std::string_view value, Settings& settings);
std::string parse_terminal(std::string_view value, Settings& settings);
std::string parse_pace(std::string_view value, Settings& settings);
std::string parse_keys(std::string_view value, Settings& settings);
std::string parse_clock(std::string_view value, Settings& settings);
std::string parse_record(std::string_view value, Settings& settings);
std::string parse_scale(std::string_view value, Settings& settings);
std::string parse_fullscreen(std::string_view value, Settings& settings);
std::string parse_stats(std::string_view value, Settings& settings);
std::string parse_screenshot_dir(std::string_view value, Settings& settings);
std::string parse_capture(std::string_view value, Settings& settings);
std::string parse_dev_memory(std::string_view value, Settings& settings);
// A capture's file name ending: "mp4", "mkv", "webm" or "gif".
std::string_view capture_ending(RecordKind kind);

// `text` fit for a one-line message on a terminal: every control byte, and
// every byte that is not part of a printable UTF-8 character, as \xHH.
std::string visible(std::string_view text);

// The settings file: $XDG_CONFIG_HOME/mode13/settings where that is an
// absolute path, else ~/.config/mode13/settings; "" without a home.
std::string settings_file_path();

// All of them, each from the environment or else from the settings file
// (VGA_NAME=value lines, # comments); the first error as one line, else "".
std::string read_settings(Settings& settings);

} // namespace pc
