#include "settings.h"

#include "system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

// Values longer than this are cut in messages, which say how long they were.
constexpr std::size_t longest_shown_value = 60;

// The length of the printable UTF-8 character at the start of `text`, or 0
// when it starts with a control byte (C0, DEL, or C1 as U+0080..U+009F),
// a stray or overlong byte, or a character cut off.
std::size_t printable_character(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x20 || first == 0x7F) return 0;
    if (first < 0x80) return 1;
    const std::size_t length = first >= 0xF0 && first <= 0xF4   ? 4
                               : first >= 0xE0 && first <= 0xEF ? 3
                               : first >= 0xC2 && first <= 0xDF ? 2
                                                                : 0;
    if (length == 0 || text.size() < length) return 0;
    char32_t code = first & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // Line and paragraph separators and the bidirectional overrides would
    // break the line or reorder it on screen.
    const bool unprintable = code < 0xA0 || (code >= 0x2028 && code <= 0x202E) ||
                             (code >= 0x2066 && code <= 0x2069) ||
                             (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
    return overlong || unprintable ? 0 : length;
}

void append_escaped(std::string& out, unsigned char byte) {
    constexpr std::string_view hex = "0123456789abcdef";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

// `value` in quotes, as it can stand in a one-line message: what is not
// printable as \xHH, a backslash doubled, and a long value cut at a
// character's end with its length said.
std::string quoted(std::string_view value) {
    std::string q(1, '\'');
    std::size_t at = 0;
    while (at < value.size() && at < longest_shown_value) {
        const std::size_t length = printable_character(value.substr(at));
        if (length == 0) {
            append_escaped(q, static_cast<unsigned char>(value[at++]));
            continue;
        }
        if (value[at] == '\\') q += '\\';
        q.append(value.substr(at, length));
        at += length;
    }
    q += '\'';
    if (at < value.size()) q += "... (" + std::to_string(value.size()) + " bytes)";
    return q;
}

// The file recording a name asks for by its ending, in any case: off when
// none (a bare ".gif" names no file).
RecordKind file_kind(std::string_view v) {
    constexpr std::pair<std::string_view, RecordKind> endings[] = {
        {".gif", RecordKind::gif},
        {".mkv", RecordKind::mkv},
        {".mp4", RecordKind::mp4},
        {".webm", RecordKind::webm},
    };
    for (auto [ending, kind] : endings) {
        if (v.size() <= ending.size()) continue;
        std::string tail(v.substr(v.size() - ending.size()));
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == ending) return kind;
    }
    return RecordKind::off;
}

// Exactly two decimal digits, at most `max`.
std::optional<int> two_digits(std::string_view v, int max) {
    if (v.size() != 2 || v[0] < '0' || v[0] > '9' || v[1] < '0' || v[1] > '9') return std::nullopt;
    int n = (v[0] - '0') * 10 + (v[1] - '0');
    if (n > max) return std::nullopt;
    return n;
}

} // namespace

std::string parse_display(std::string_view value, Settings& settings) {
    if (value == "window")
        settings.display = DisplayKind::window;
    else if (value == "terminal")
        settings.display = DisplayKind::terminal;
    else if (value == "none")
        settings.display = DisplayKind::none;
    else
        return "VGA_DISPLAY: " + quoted(value) + " is not one of window, terminal, none";
    return {};
}

std::string parse_terminal(std::string_view value, Settings& settings) {
    if (value == "sixel")
        settings.terminal = TerminalKind::sixel;
    else if (value == "kitty")
        settings.terminal = TerminalKind::kitty;
    else if (value == "blocks")
        settings.terminal = TerminalKind::blocks;
    else
        return "VGA_TERMINAL: " + quoted(value) + " is not one of sixel, kitty, blocks";
    return {};
}

std::string parse_pace(std::string_view value, Settings& settings) {
    if (value == "real")
        settings.pace = Pace::real;
    else if (value == "none")
        settings.pace = Pace::none;
    else
        return "VGA_PACE: " + quoted(value) + " is not one of real, none";
    return {};
}

std::string parse_keys(std::string_view value, Settings& settings) {
    std::vector<ScriptedKey> keys;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        std::string_view item = value.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        std::size_t colon = item.find(':');
        auto bad = [&](std::string_view why) {
            return "VGA_KEYS: " + quoted(item) + " " + std::string(why) +
                   " (items are N:KEY, separated by commas)";
        };
        if (colon == std::string_view::npos || colon == 0) return bad("is not N:KEY");
        std::uint32_t retrace = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + colon, retrace);
        if (ec != std::errc{} || end != item.data() + colon) return bad("has no retrace number N");
        std::string_view name = item.substr(colon + 1);
        if (is_ctrl_break_name(name))
            keys.push_back({retrace, ScriptedKey::Kind::ctrl_break, {}});
        else if (is_pause_name(name))
            keys.push_back({retrace, ScriptedKey::Kind::pause, {}});
        else if (auto key = key_by_name(name))
            keys.push_back({retrace, ScriptedKey::Kind::key, *key});
        else
            return bad("names no key");
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    std::stable_sort(keys.begin(), keys.end(), [](const ScriptedKey& a, const ScriptedKey& b) {
        return a.retrace < b.retrace;
    });
    settings.keys = std::move(keys);
    return {};
}

std::string parse_clock(std::string_view value, Settings& settings) {
    auto bad = "VGA_CLOCK: " + quoted(value) + " is not a time of day HH:MM:SS.hh";
    if (value.size() != 11 || value[2] != ':' || value[5] != ':' || value[8] != '.') return bad;
    auto h = two_digits(value.substr(0, 2), 23), m = two_digits(value.substr(3, 2), 59),
         s = two_digits(value.substr(6, 2), 59), hh = two_digits(value.substr(9, 2), 99);
    if (!h || !m || !s || !hh) return bad;
    settings.clock = TimeOfDay{*h, *m, *s, *hh};
    return {};
}

std::string parse_record(std::string_view value, Settings& settings) {
    std::error_code ec;
    if (value.ends_with('/') || std::filesystem::is_directory(std::string(value), ec)) {
        settings.record = RecordKind::png_folder;
    } else if (RecordKind kind = file_kind(value); kind != RecordKind::off) {
        settings.record = kind;
    } else {
        return "VGA_RECORD: " + quoted(value) +
               " is neither a folder (ending in /) nor a .gif, .mkv, .mp4 or .webm file";
    }
    settings.record_path = value;
    return {};
}

std::string parse_scale(std::string_view value, Settings& settings) {
    if (value == "sharp")
        settings.scale = Scale::sharp;
    else if (value == "integer")
        settings.scale = Scale::integer;
    else if (value == "nearest")
        settings.scale = Scale::nearest;
    else if (value == "crt")
        settings.scale = Scale::crt;
    else
        return "VGA_SCALE: " + quoted(value) + " is not one of sharp, integer, nearest, crt";
    return {};
}

namespace {

std::string parse_switch(const char* name, std::string_view value, bool& on) {
    if (value != "0" && value != "1")
        return std::string(name) + ": " + quoted(value) + " is not 0 or 1";
    on = value == "1";
    return {};
}

} // namespace

std::string parse_fullscreen(std::string_view value, Settings& settings) {
    return parse_switch("VGA_FULLSCREEN", value, settings.fullscreen);
}

std::string parse_stats(std::string_view value, Settings& settings) {
    return parse_switch("VGA_STATS", value, settings.stats);
}

std::string parse_screenshot_dir(std::string_view value, Settings& settings) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::string(value), ec))
        return "VGA_SCREENSHOT_DIR: " + quoted(value) + " is not a folder";
    settings.screenshot_dir = value;
    return {};
}

namespace {

constexpr std::pair<std::string_view, RecordKind> capture_kinds[] = {
    {"mp4", RecordKind::mp4},
    {"mkv", RecordKind::mkv},
    {"webm", RecordKind::webm},
    {"gif", RecordKind::gif},
};

} // namespace

std::string parse_capture(std::string_view value, Settings& settings) {
    for (auto [ending, kind] : capture_kinds) {
        if (value != ending) continue;
        settings.capture = kind;
        return {};
    }
    return "VGA_CAPTURE: " + quoted(value) + " is not one of mp4, mkv, webm, gif";
}

std::string_view capture_ending(RecordKind kind) {
    for (auto [ending, k] : capture_kinds)
        if (k == kind) return ending;
    return {};
}

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printable_character(text.substr(at));
        if (length == 0) {
            append_escaped(out, static_cast<unsigned char>(text[at++]));
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

namespace {

using Parser = std::string (*)(std::string_view, Settings&);
struct Variable {
    const char* name;
    Parser parse;
    bool is_path; // a relative one in the settings file is taken from the home folder
};
constexpr std::array<Variable, 11> variables = {{
    {"VGA_DISPLAY", parse_display, false},
    {"VGA_TERMINAL", parse_terminal, false},
    {"VGA_PACE", parse_pace, false},
    {"VGA_KEYS", parse_keys, false},
    {"VGA_CLOCK", parse_clock, false},
    {"VGA_RECORD", parse_record, true},
    {"VGA_SCALE", parse_scale, false},
    {"VGA_FULLSCREEN", parse_fullscreen, false},
    {"VGA_STATS", parse_stats, false},
    {"VGA_SCREENSHOT_DIR", parse_screenshot_dir, true},
    {"VGA_CAPTURE", parse_capture, false},
}};

// A settings file longer than this is no settings file.
constexpr std::size_t longest_settings_file = 64 * 1024;

std::string variable_names() {
    std::string names;
    for (const Variable& v : variables) names += (names.empty() ? "" : ", ") + std::string(v.name);
    return names;
}

// The whole file at `path` into `text`: "" when done or when there is no
// such file (`text` stays empty), else why not. Opened without blocking, so
// that a FIFO put there is refused rather than waited on.
std::string read_small_file(const std::string& path, std::string& text) {
    const int fd = system::open_for_reading(path.c_str());
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? "" : std::strerror(errno);
    struct stat about {};
    std::string error;
    if (::fstat(fd, &about) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(about.st_mode)) {
        error = "not a regular file";
    } else if (static_cast<std::size_t>(about.st_size) > longest_settings_file) {
        error = "longer than " + std::to_string(longest_settings_file / 1024) + " kB";
    } else {
        text.resize(static_cast<std::size_t>(about.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = std::strerror(errno);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    return error;
}

struct FileValue {
    std::string value; // empty: not in the file
    std::size_t line = 0;
};

// The values the settings file at `path` gives, by the index of their
// variable: "" when it has none or is good, else the line to print.
std::string read_settings_file(const std::string& path,
                               std::array<FileValue, variables.size()>& values) {
    const std::string shown = visible(path);
    std::string text;
    if (std::string error = read_small_file(path, text); !error.empty())
        return shown + ": cannot read the settings file: " + error;
    const char* home = std::getenv("HOME");
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        line.remove_prefix(first);
        const std::string where = shown + ":" + std::to_string(number) + ": ";
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return where + quoted(line) + " is not VGA_NAME=value";
        const std::string_view name = line.substr(0, equals);
        const auto known = std::find_if(variables.begin(), variables.end(),
                                        [&](const Variable& v) { return name == v.name; });
        if (known == variables.end())
            return where + quoted(name) + " is not a setting (" + variable_names() + ")";
        std::string value(line.substr(equals + 1));
        if (known->is_path && !value.empty() && value[0] != '/' && home != nullptr && *home != '\0')
            value = std::string(home) + "/" + value;
        // Every value is checked here, even one the environment overrides.
        Settings scratch;
        if (!value.empty())
            if (std::string error = known->parse(value, scratch); !error.empty())
                return where + error;
        values[static_cast<std::size_t>(known - variables.begin())] = {std::move(value), number};
    }
    return {};
}

} // namespace

std::string settings_file_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/mode13/settings";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.config/mode13/settings";
    return {};
}

std::string read_settings(Settings& settings) {
    std::array<FileValue, variables.size()> from_file;
    if (const std::string path = settings_file_path(); !path.empty())
        if (std::string error = read_settings_file(path, from_file); !error.empty()) return error;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const char* value = std::getenv(variables[i].name);
        if (value == nullptr || *value == '\0') value = from_file[i].value.c_str();
        if (*value == '\0') continue;
        if (std::string error = variables[i].parse(value, settings); !error.empty()) return error;
    }
    return {};
}

} // namespace pc
