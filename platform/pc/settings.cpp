/*
 * Turns the text of the environment and of an optional settings file into a Settings.
 * read_settings has setting_values gather one string per row of settings_table, the environment's
 * before the file's, and then runs the row's own parser on each string that is not empty. The
 * parsers write to the Settings only once a value is accepted, and otherwise return a one-line
 * reason. The first refusal stops the work and passes up unchanged to the caller of read_settings.
 */
#include "settings.h"

#include "escaped.h"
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

// `value` in quotes, as it can stand in a one-line message: what is not
// printable as \xHH, a backslash doubled, and a long value cut at a
// character's end with its length said.
std::string quoted(std::string_view value) {
    std::string q(1, '\'');
    std::size_t at = 0;
    // The limit counts bytes of the value, not of the quoted text, and is tested only between
    // characters: a three-byte character that starts at byte 59 is still copied whole, and the cut
    // comes at 62.
    while (at < value.size() && at < longest_shown_value) {
        const std::size_t length = printable_length(value.substr(at));
        if (length == 0) {
            // One byte at a time, so that the scan picks up again at the very next byte, which may
            // begin a printable character.
            append_hex_escape(q, static_cast<unsigned char>(value[at++]));
            continue;
        }
        // Doubled so that a backslash the user typed can't be taken for the start of a \xHH
        // escape.
        if (value[at] == '\\') q += '\\';
        q.append(value.substr(at, length));
        at += length;
    }
    q += '\'';
    // Bytes are left over only when the loop stopped at the limit, so a value of exactly 60 bytes
    // is shown whole with no length.
    if (at < value.size()) q += "... (" + std::to_string(value.size()) + " bytes)";
    return q;
}

// The file recording a name asks for by its ending, in any case: off when
// none (a bare ".gif" names no file).
RecordKind file_kind(std::string_view v) {
    for (const RecordFormat& format : record_formats) {
        // The name needs at least one character before the dot and the ending. This also keeps the
        // subtraction on the next line from wrapping below zero for a short name.
        if (v.size() <= format.ending.size() + 1) continue;
        std::string tail(v.substr(v.size() - format.ending.size() - 1));
        // Only this copy is lowered, so "RUN.GIF" matches "gif" while the caller's path keeps its
        // case. The cast to unsigned char matters because tolower is undefined for negative
        // values.
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == "." + std::string(format.ending)) return format.kind;
    }
    return RecordKind::off;
}

// The endings of record_formats for a message: "gif, mkv, mp4, webm" with
// `before` each and `last` before the last.
std::string format_endings(std::string_view before, std::string_view last) {
    // With "." and " or ", the endings gif, mkv, mp4 and webm read ".gif, .mkv, .mp4 or .webm";
    // with "" and ", " they make a plain list.
    std::string out;
    for (std::size_t i = 0; i < record_formats.size(); ++i) {
        if (i > 0) out += i + 1 == record_formats.size() ? last : ", ";
        out += before;
        out += record_formats[i].ending;
    }
    return out;
}

// Exactly two decimal digits, at most `max`.
std::optional<int> two_digits(std::string_view v, int max) {
    if (v.size() != 2 || v[0] < '0' || v[0] > '9' || v[1] < '0' || v[1] > '9') return std::nullopt;
    int n = (v[0] - '0') * 10 + (v[1] - '0');
    if (n > max) return std::nullopt;
    return n;
}

} // namespace

// The words match exactly, case included: "Window" is refused. The same holds for the other
// parsers that choose from a list of words.
Outcome<> parse_display(std::string_view value, Settings& settings) {
    if (value == "window")
        settings.display = DisplayKind::window;
    else if (value == "terminal")
        settings.display = DisplayKind::terminal;
    else if (value == "none")
        settings.display = DisplayKind::none;
    else
        return Refusal{"VGA_DISPLAY: " + quoted(value) + " is not one of window, terminal, none"};
    return {};
}

Outcome<> parse_terminal(std::string_view value, Settings& settings) {
    if (value == "sixel")
        settings.terminal = TerminalKind::sixel;
    else if (value == "kitty")
        settings.terminal = TerminalKind::kitty;
    else if (value == "blocks")
        settings.terminal = TerminalKind::blocks;
    else
        return Refusal{"VGA_TERMINAL: " + quoted(value) + " is not one of sixel, kitty, blocks"};
    return {};
}

Outcome<> parse_pace(std::string_view value, Settings& settings) {
    if (value == "real")
        settings.pace = Pace::real;
    else if (value == "none")
        settings.pace = Pace::none;
    else
        return Refusal{"VGA_PACE: " + quoted(value) + " is not one of real, none"};
    return {};
}

Outcome<> parse_keys(std::string_view value, Settings& settings) {
    // Collected apart from the settings, so that a bad item late in the list leaves the keys
    // already there untouched.
    std::vector<ScriptedKey> keys;
    std::size_t start = 0;
    // The test is <= so that a trailing comma is noticed: after "5:a," start equals the size, the
    // item is empty, and it is refused as not N:KEY. The loop leaves through the break once an
    // item has no comma after it.
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        std::string_view item = value.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // The first colon ends the number, so a key's name may itself hold a colon. It can't hold
        // a comma, which has already split the items.
        std::size_t colon = item.find(':');
        auto bad = [&](std::string_view why) {
            return Refusal{"VGA_KEYS: " + quoted(item) + " " + std::string(why) +
                           " (items are N:KEY, separated by commas)"};
        };
        if (colon == std::string_view::npos || colon == 0) return bad("is not N:KEY");
        std::uint32_t retrace = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + colon, retrace);
        // The number must fill everything before the colon. "1x:a" stops early, "-1:a" has a sign
        // that an unsigned number doesn't take, and "4294967296:a" is too large for 32 bits; all
        // three are refused here.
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
    // The items may be written in any order. A stable sort keeps those of one retrace as written:
    // 20:b,10:a,10:c becomes 10:a,10:c,20:b.
    std::stable_sort(keys.begin(), keys.end(), [](const ScriptedKey& a, const ScriptedKey& b) {
        return a.retrace < b.retrace;
    });
    settings.keys = std::move(keys);
    return {};
}

Outcome<> parse_clock(std::string_view value, Settings& settings) {
    auto bad = "VGA_CLOCK: " + quoted(value) + " is not a time of day HH:MM:SS.hh";
    // With the length and the separators fixed, each field sits at a known offset: "09:05:30.25"
    // is cut into 9, 5, 30 and 25. A short form such as "9:05" is refused.
    if (value.size() != 11 || value[2] != ':' || value[5] != ':' || value[8] != '.')
        return Refusal{bad};
    auto h = two_digits(value.substr(0, 2), 23), m = two_digits(value.substr(3, 2), 59),
         s = two_digits(value.substr(6, 2), 59), hh = two_digits(value.substr(9, 2), 99);
    if (!h || !m || !s || !hh) return Refusal{bad};
    settings.clock = TimeOfDay{*h, *m, *s, *hh};
    return {};
}

Outcome<> parse_record(std::string_view value, Settings& settings) {
    std::error_code ec;
    // The folder test comes first, so an existing folder named "run.gif" takes pictures and is not
    // mistaken for a file. A name that ends in / counts as a folder even before it exists. With ec
    // a failed lookup counts as no folder instead of throwing.
    if (value.ends_with('/') || std::filesystem::is_directory(std::string(value), ec)) {
        settings.record = RecordKind::png_folder;
    } else if (RecordKind kind = file_kind(value); kind != RecordKind::off) {
        settings.record = kind;
    } else {
        return Refusal{"VGA_RECORD: " + quoted(value) +
                       " is neither a folder (ending in /) nor a " + format_endings(".", " or ") +
                       " file"};
    }
    settings.record_path = value;
    return {};
}

Outcome<> parse_scale(std::string_view value, Settings& settings) {
    if (value == "sharp")
        settings.scale = Scale::sharp;
    else if (value == "integer")
        settings.scale = Scale::integer;
    else if (value == "nearest")
        settings.scale = Scale::nearest;
    else if (value == "crt")
        settings.scale = Scale::crt;
    else
        return Refusal{"VGA_SCALE: " + quoted(value) +
                       " is not one of sharp, integer, nearest, crt"};
    return {};
}

namespace {

// The name is passed in only for the message; `on` keeps its old value when the text is refused.
Outcome<> parse_switch(const char* name, std::string_view value, bool& on) {
    if (value != "0" && value != "1")
        return Refusal{std::string(name) + ": " + quoted(value) + " is not 0 or 1"};
    on = value == "1";
    return {};
}

} // namespace

Outcome<> parse_fullscreen(std::string_view value, Settings& settings) {
    return parse_switch("VGA_FULLSCREEN", value, settings.fullscreen);
}

Outcome<> parse_stats(std::string_view value, Settings& settings) {
    return parse_switch("VGA_STATS", value, settings.stats);
}

Outcome<> parse_screenshot_dir(std::string_view value, Settings& settings) {
    // A folder not there yet is made when the first screenshot is saved.
    std::error_code ec;
    // A path that can't be looked up counts as not there, and is accepted at this point.
    if (std::filesystem::exists(std::string(value), ec) &&
        !std::filesystem::is_directory(std::string(value), ec))
        return Refusal{"VGA_SCREENSHOT_DIR: " + quoted(value) + " is not a folder"};
    settings.screenshot_dir = value;
    return {};
}

Outcome<> parse_capture(std::string_view value, Settings& settings) {
    for (const RecordFormat& format : record_formats) {
        // The ending is compared as it stands, without a dot and with its case: "gif" passes,
        // ".gif" and "GIF" don't.
        if (value != format.ending) continue;
        settings.capture = format.kind;
        return {};
    }
    return Refusal{"VGA_CAPTURE: " + quoted(value) + " is not one of " + format_endings("", ", ")};
}

Outcome<> parse_dev_memory(std::string_view value, Settings& settings) {
    // From 16 MiB, which a program needs to start, to 1 TiB.
    std::uint64_t mib = 0;
    // The conversion runs before the test for "none", which is harmless: it fails there and leaves
    // mib at 0. Checking `end` refuses a number with something after it, such as "64M".
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mib);
    if (value == "none") {
        // 0 stands for none. It can't be confused with a size, since a written 0 is below 16 and
        // refused.
        settings.dev_memory_mib = 0;
    } else if (ec != std::errc() || end != value.data() + value.size() || mib < 16 ||
               mib > (std::uint64_t{1} << 20)) {
        return Refusal{"VGA_DEV_MEMORY: " + quoted(value) +
                       " is not a size in MiB (16 to 1048576) or none"};
    } else {
        settings.dev_memory_mib = mib;
    }
    return {};
}

// Empty for a kind that record_formats doesn't list.
std::string_view capture_ending(RecordKind kind) {
    for (const RecordFormat& format : record_formats)
        if (format.kind == kind) return format.ending;
    return {};
}

// The pointer is into settings_table itself, and read_settings_file relies on that to work out the
// row's index by subtraction.
const Setting* find_setting(std::string_view name) {
    for (const Setting& setting : settings_table)
        if (setting.name == name) return &setting;
    return nullptr;
}

namespace {

// A settings file longer than this is no settings file.
constexpr std::size_t longest_settings_file = 64 * 1024;

std::string variable_names() {
    std::string names;
    for (const Setting& s : settings_table)
        names += (names.empty() ? "" : ", ") + std::string(s.name);
    return names;
}

// The whole file at `path`: empty when there is no such file, or why not.
// Opened without blocking, so that a FIFO put there is refused rather than
// waited on. The reason is the system's words alone.
Outcome<std::string> read_small_file(const std::string& path) {
    const int fd = system::open_for_reading(path.c_str());
    // No file, or a path that runs through something that isn't a folder, is the ordinary case of
    // having no settings file. Any other failure, such as a lack of permission, is refused so that
    // settings aren't silently ignored.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome<std::string>(std::string())
                                                   : Refusal{std::strerror(errno)};
    struct stat about {};
    // The reason is kept as text at once, because the close below may change errno. Every branch
    // falls through to that one close, so the descriptor isn't leaked on a refusal.
    std::string text, error;
    if (::fstat(fd, &about) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(about.st_mode)) {
        error = "not a regular file";
    } else if (static_cast<std::size_t>(about.st_size) > longest_settings_file) {
        error = "longer than " + std::to_string(longest_settings_file / 1024) + " kB";
    } else {
        text.resize(static_cast<std::size_t>(about.st_size));
        std::size_t done = 0;
        // One read may return less than was asked for, so it repeats until the size seen by fstat
        // is reached. A signal only causes another try; 0 means the file ended sooner.
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = std::strerror(errno);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Drops the unread tail if the file shrank after fstat, which would otherwise remain as
        // NUL bytes.
        text.resize(done);
    }
    ::close(fd);
    if (!error.empty()) return Refusal{error};
    return text;
}

// The values the settings file at `path` gives, by their row in
// settings_table (none when there is no file), or the line to print.
Outcome<> read_settings_file(const std::string& path, SettingValues& values) {
    const std::string shown = escaped(path);
    const Outcome<std::string> read = read_small_file(path);
    if (!read) return Refusal{shown + ": cannot read the settings file: " + read.reason()};
    const std::string& text = *read;
    const system::HomeFolder home = system::home_folder();
    std::size_t number = 0;
    // A newline at the very end starts no extra line, since `at` then equals the size.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++number;
        // Lets a file with CRLF line ends work; the CR would otherwise become part of the value.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        line.remove_prefix(first);
        const std::string where = shown + ":" + std::to_string(number) + ": ";
        // Split at the first =, so a value may hold more of them. Blanks around it are not
        // trimmed: "VGA_PACE = real" is refused, because the name looked up is "VGA_PACE " with
        // its space.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return Refusal{where + quoted(line) + " is not VGA_NAME=value"};
        const std::string_view name = line.substr(0, equals);
        const Setting* known = find_setting(name);
        if (known == nullptr)
            return Refusal{where + quoted(name) + " is not a setting (" + variable_names() + ")"};
        std::string value(line.substr(equals + 1));
        // A value is a C string to whatever takes it: a NUL would cut it.
        if (value.find('\0') != std::string::npos)
            return Refusal{where + std::string(known->name) + ": " +
                           quoted(std::string_view(value)) + " holds a NUL byte"};
        // A relative path in the file is taken from the home folder: "shots" with home /home/u
        // becomes /home/u/shots. A path from the environment is left as written. This comes before
        // the parse, so that the parser checks the path that will really be used.
        if (known->is_path && !value.empty() && !system::is_absolute_path(value)) {
            if (home.folder.empty())
                return Refusal{where + std::string(known->name) + ": " +
                               quoted(std::string_view(value)) + " is relative, and there is no " +
                               std::string(home.variable) + " to take it from"};
            value = home.folder + "/" + value;
        }
        // Every value is checked here, even one the environment overrides.
        Settings scratch;
        // An empty value is not parsed, but it is stored: "VGA_PACE=" is valid and stands for no
        // value.
        if (!value.empty())
            if (const Outcome<> parsed = known->parse(value, scratch); !parsed)
                return Refusal{where + parsed.reason()};
        // A later line for the same setting replaces an earlier one, and an empty one clears it.
        // Only the text is kept; read_settings parses it again into the real settings.
        values[static_cast<std::size_t>(known - settings_table.data())] = std::move(value);
    }
    return {};
}

} // namespace

std::string settings_file_path() {
    return system::settings_file_path();
}

Outcome<> setting_values(SettingValues& values) {
    // Filled apart from `values`, which therefore stays as it was when the file is refused. A bad
    // file is refused even if the environment sets every variable.
    SettingValues from_file;
    if (const std::string path = settings_file_path(); !path.empty())
        if (Outcome<> read = read_settings_file(path, from_file); !read) return read;
    for (std::size_t i = 0; i < settings_table.size(); ++i) {
        const char* value = std::getenv(std::string(settings_table[i].name).c_str());
        // An empty variable counts as one that isn't set, so VGA_PACE= in the environment falls
        // back to the file's value and does not clear it.
        values[i] =
            value != nullptr && *value != '\0' ? std::string(value) : std::move(from_file[i]);
    }
    return {};
}

// The values are matched to the fields by position, so their order here must follow the struct's.
// getenv gives null for a variable that isn't set.
Surroundings surroundings() {
    return {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
            std::getenv("TERM"),    std::getenv("COLORTERM"),
            std::getenv("TMUX"),    std::getenv("STY")};
}

// Rows are parsed in table order straight into the caller's settings. If one is refused, the rows
// before it have already taken effect, so the settings are complete only when the outcome is done.
Outcome<> read_settings(Settings& settings) {
    SettingValues values;
    if (Outcome<> read = setting_values(values); !read) return read;
    for (std::size_t i = 0; i < settings_table.size(); ++i) {
        // Skipping an empty value leaves the field as the caller passed it in, which is how
        // defaults survive.
        if (values[i].empty()) continue;
        if (Outcome<> parsed = settings_table[i].parse(values[i], settings); !parsed) return parsed;
    }
    return {};
}

} // namespace pc
