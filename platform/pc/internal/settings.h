// The software PC's settings, one row each in settings_table, read from the
// environment once at start and from the settings file where the
// environment leaves one out. Each parser is done, or refused with the line
// to print.
#pragma once

#include "keyboard.h"
#include "outcome.h"

#include <array>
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
    // What Ctrl+Shift+F5 records into the screenshot folder; unset: MP4.
    std::optional<RecordKind> capture;
    // The memory a program run by `mode13 dev` may take, in MiB; 0: no limit.
    std::uint64_t dev_memory_mib = 1024;
};

// The pace VGA_PACE asks for: real, but none when headless, unless it says.
inline Pace asked_pace(const Settings& settings) {
    return settings.pace.value_or(settings.display == DisplayKind::none ? Pace::none : Pace::real);
}

// What Ctrl+Shift+F5 records: MP4, unless VGA_CAPTURE says.
inline RecordKind asked_capture(const Settings& settings) {
    return settings.capture.value_or(RecordKind::mp4);
}

// A setting's parser, one a row of settings_table: done, or refused with
// the line to print.
using ParseSetting = Outcome<>(std::string_view value, Settings& settings);
ParseSetting parse_display, parse_terminal, parse_pace, parse_keys, parse_clock, parse_record,
    parse_scale, parse_fullscreen, parse_stats, parse_screenshot_dir, parse_capture,
    parse_dev_memory;
using SettingParser = ParseSetting*;

// A setting, as everything that reads or offers one sees it: the programs,
// the dev host, both launchers, the tests and the fuzz target iterate this
// table, and a test holds the README's and the manual page's tables to it.
struct Setting {
    std::string_view name; // the variable, and its name in the settings file
    SettingParser parse;
    // A relative path is taken from the home folder in the settings file
    // and from the caller's folder by the launchers.
    bool is_path;
    // The launchers' flag for one run: "--stats" sets 1, "--scale=MODE" sets
    // what follows the "="; empty: none.
    std::string_view flag;
    std::string_view description; // one line of at most 58 characters (the usage's)
};

inline constexpr std::array<Setting, 12> settings_table{{
    {"VGA_DISPLAY", parse_display, false, "--display=KIND", "window, terminal or none (headless)"},
    {"VGA_TERMINAL", parse_terminal, false, "--terminal=KIND",
     "how the terminal display draws: sixel, kitty or blocks"},
    {"VGA_PACE", parse_pace, false, "--pace=KIND",
     "real (70.086 Hz of wall-clock time) or none (at once)"},
    {"VGA_KEYS", parse_keys, false, "", "keys typed by script, N:KEY[,N:KEY...]"},
    {"VGA_CLOCK", parse_clock, false, "", "the time of day HH:MM:SS.hh that randomize reads"},
    {"VGA_RECORD", parse_record, true, "--record=PATH",
     "record every frame: a folder/, .gif, .mkv, .mp4 or .webm"},
    {"VGA_SCALE", parse_scale, false, "--scale=MODE",
     "how the window scales: sharp, integer, nearest or crt"},
    {"VGA_FULLSCREEN", parse_fullscreen, false, "--fullscreen", "1: the window starts fullscreen"},
    {"VGA_STATS", parse_stats, false, "--stats", "1: a line of frame statistics at the end"},
    {"VGA_SCREENSHOT_DIR", parse_screenshot_dir, true, "",
     "the folder screenshots and captures save into"},
    {"VGA_CAPTURE", parse_capture, false, "", "what Ctrl+Shift+F5 records: mp4, mkv, webm or gif"},
    {"VGA_DEV_MEMORY", parse_dev_memory, false, "",
     "mode13 dev: the effect's memory in MiB, or none"},
}};

// The row of the setting named `name`, or nullptr.
const Setting* find_setting(std::string_view name);

// The recording formats of a file, for VGA_RECORD (by the file's ending)
// and VGA_CAPTURE (by the ending alone).
struct RecordFormat {
    RecordKind kind;
    std::string_view ending; // without its dot
};
inline constexpr std::array<RecordFormat, 4> record_formats{{
    {RecordKind::gif, "gif"},
    {RecordKind::mkv, "mkv"},
    {RecordKind::mp4, "mp4"},
    {RecordKind::webm, "webm"},
}};

// A capture's file name ending: "mp4", "mkv", "webm" or "gif".
std::string_view capture_ending(RecordKind kind);

// The settings file: $XDG_CONFIG_HOME/mode13/settings where that is an
// absolute path, else ~/.config/mode13/settings; "" without a home
// (where the system keeps it: system.h).
std::string settings_file_path();

// Each setting's value, by its row in settings_table: the environment's,
// else the settings file's (VGA_NAME=value lines, # comments; a relative
// path made the home folder's), else empty. Refused with the first
// refusal as one line (every value of the file is checked, even one the
// environment overrides).
using SettingValues = std::array<std::string, settings_table.size()>;
Outcome<> setting_values(SettingValues& values);

// All of them, as setting_values gives them, parsed into `settings`.
Outcome<> read_settings(Settings& settings);

// What a run reads of its environment besides the settings: where a window
// can open and what the terminal is. Each is nullptr where unset.
struct Surroundings {
    const char* display;         // DISPLAY
    const char* wayland_display; // WAYLAND_DISPLAY
    const char* term;            // TERM
    const char* colorterm;       // COLORTERM
    const char* tmux;            // TMUX
    const char* sty;             // STY (screen)
};
Surroundings surroundings();

} // namespace pc
